/*
 * Keeps named floats in the order they were first written and turns them into a one-line XML text
 * and back. Contents writes each pair as a Property element. SetContents parses a text into a
 * fresh list, which replaces the old one only when the whole text was read. SaveObject and
 * RestoreObject hand the bag to the object's own WriteProperties or ReadProperties.
 */
#include "PropertyBag.h"
#include "AppError.h"
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cstdio>

namespace {

const QString kRoot = QStringLiteral("PropertyBag");
const QString kProperty = QStringLiteral("Property");
const QString kSource = QStringLiteral("XMLPropertyBag");

// Every parse failure leaves through here, so callers see one error number with the reason
// appended.
[[noreturn]] void Refuse(const QString& why) {
    throw AppError(XMLPropertyBag::ErrBadContents, kSource, QStringLiteral("The property bag text cannot be read: ") + why);
}

} // namespace

QString XMLPropertyBag::FormatSingle(float value) {
    char buf[32];
    // Nine digits bring any float back unchanged when read: 0.1f prints as 0.100000001.
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value));
    return QString::fromLatin1(buf);
}

void XMLPropertyBag::WriteProperty(const QString& name, float value) {
    for (auto& [n, v] : m_values)
        if (n == name) {
            v = value;
            return;
        }
    m_values.emplace_back(name, value);
}

float XMLPropertyBag::ReadProperty(const QString& name) const {
    for (const auto& [n, v] : m_values)
        if (n == name) return v;
    // A missing name and a stored 0 read alike; Contains tells them apart.
    return 0.0f;
}

bool XMLPropertyBag::Contains(const QString& name) const {
    for (const auto& entry : m_values)
        if (entry.first == name) return true;
    return false;
}

QString XMLPropertyBag::Contents() const {
    QString text;
    QXmlStreamWriter w(&text);
    w.setAutoFormatting(false);
    w.writeStartElement(kRoot);
    for (const auto& [name, value] : m_values) {
        w.writeStartElement(kProperty);
        w.writeAttribute(QStringLiteral("Name"), name);
        w.writeAttribute(QStringLiteral("Type"), QStringLiteral("Single"));
        w.writeCharacters(FormatSingle(value));
        w.writeEndElement();
    }
    w.writeEndElement();
    return text;
}

void XMLPropertyBag::SetContents(const QString& text) {
    // Cleared first and filled only at the end, so any Refuse below leaves the bag empty.
    m_values.clear();
    std::vector<std::pair<QString, float>> values;
    QXmlStreamReader r(text);
    // Refused when the text has no first element, with the reader's own error when it reports one.
    if (!r.readNextStartElement()) Refuse(r.hasError() ? r.errorString() : QStringLiteral("no element"));
    if (r.name() != kRoot) Refuse(QStringLiteral("the element is ") + r.name().toString());
    while (r.readNextStartElement()) {
        if (r.name() != kProperty) Refuse(QStringLiteral("unexpected element ") + r.name().toString());
        const QString name = r.attributes().value(QStringLiteral("Name")).toString();
        // Leaves the reader on the closing tag; an element nested in a Property sets a reader
        // error, which the break hands to the Refuse below.
        const QString valueText = r.readElementText();
        if (r.hasError()) break;
        bool ok = false;
        const double value = valueText.trimmed().toDouble(&ok);
        if (!ok) Refuse(QStringLiteral("the value of ") + name + QStringLiteral(" is not a number"));
        bool replaced = false;
        // A name repeated in the text keeps its first place and takes the later value, as
        // WriteProperty does.
        for (auto& entry : values)
            if (entry.first == name) {
                entry.second = static_cast<float>(value);
                replaced = true;
            }
        if (!replaced) values.emplace_back(name, static_cast<float>(value));
    }
    if (!r.hasError()) {
        // Nothing may follow the bag's closing tag.
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement() || (r.isCharacters() && !r.isWhitespace())) Refuse(QStringLiteral("text after the bag"));
        }
    }
    if (r.hasError()) Refuse(r.errorString());
    m_values = std::move(values);
}

void XMLPropertyBag::SaveObject(const IXMLPropertyBag& object) {
    object.WriteProperties(*this);
}
