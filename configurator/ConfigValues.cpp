#include "ConfigValues.h"
#include "TempControllerModels.h"
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cmath>

namespace ConfigValues {

namespace {

QStringList ConfigNumberedEntries(int first, int last, const QString& prefix = QString()) {
    QStringList entries;
    for (int n = first; n <= last; ++n) entries << prefix + QString::number(n);
    return entries;
}

Typed ConfigRefuse(const QString& refusal) { return Typed{std::nullopt, refusal}; }
Typed ConfigTake(const QString& text) { return Typed{text, QString()}; }

// The configurator's list is the model table's rows, in its order; each writes its Port where
// the model's class reads it.
std::array<TempRow, TempControllerCount> ConfigTempRows() {
    std::array<TempRow, TempControllerCount> rows;
    for (size_t i = 0; i < rows.size(); ++i) {
        const TempControllerModel& m = TempControllerModels::All[i];
        rows[i] = {QString::fromLatin1(m.ConfigEntry), QString::number(m.Type), m.ItcModel ? QString::number(m.ItcModel) : QString(),
                   m.Subsection()};
    }
    return rows;
}
const std::array<TempRow, TempControllerCount> kConfigTempRows = ConfigTempRows();

// A whole number from first to last, for a typed list text.
std::optional<qint64> ConfigWholeIn(const QString& text, qint64 first, qint64 last) {
    const std::optional<qint64> n = WholeNumber(text);
    if (!n || *n < first || *n > last) return std::nullopt;
    return n;
}

} // namespace

std::optional<qint64> WholeNumber(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    if (ok) return n;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15) return std::nullopt;
    return static_cast<qint64>(d);
}

std::optional<double> Number(const QString& text) {
    QString t = text.trimmed();
    // One decimal sign, either way round; a second one (a thousands mark) is not a number here.
    if (t.count(QLatin1Char(',')) + t.count(QLatin1Char('.')) > 1) return std::nullopt;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!plain.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

QString NumberText(double value) {
    if (value == 0.0) return QStringLiteral("0");   // also -0
    return QString::number(value, 'g', 15);
}

std::optional<bool> Bool(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok) return v != 0.0;
    return std::nullopt;
}

QString BoolText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

QStringList HubPortEntries() { return ConfigNumberedEntries(1, 32); }
QStringList CardTypeEntries() {
    return {QStringLiteral("PCA3 card"), QStringLiteral("Trump PCI"), QStringLiteral("No card"),
            QStringLiteral("MCA3/MCAFADC"), QStringLiteral("Nexaport-B"), QStringLiteral("Dummy")};
}
QStringList FocusAddressEntries() { return {QStringLiteral("72"), QStringLiteral("74"), QStringLiteral("76"), QStringLiteral("78")}; }
QStringList TempControllerEntries() {
    QStringList entries;
    for (const TempRow& row : kConfigTempRows) entries << row.Entry;
    return entries;
}
QStringList TempPortEntries() { return ConfigNumberedEntries(1, 10); }
QStringList StagePortEntries() { return QStringList{QStringLiteral("PCI card")} + ConfigNumberedEntries(1, 20, QStringLiteral("COM")); }
QStringList BaudRateEntries() { return {QStringLiteral("9600"), QStringLiteral("57600")}; }
QStringList PolariserAddressEntries() { return {QStringLiteral("0"), QStringLiteral("64"), QStringLiteral("66"), QStringLiteral("68")}; }

std::optional<int> HubPortIndex(const QString& stored) {
    const std::optional<qint64> n = ConfigWholeIn(stored, 1, 32);
    if (!n) return std::nullopt;
    return static_cast<int>(*n - 1);
}
QString HubPortText(int index) { return QString::number(index + 1); }
Typed HubPortTyped(const QString& typed) {
    const std::optional<qint64> n = ConfigWholeIn(typed, 1, 32);
    if (!n) return ConfigRefuse(QStringLiteral("The hub port must be a port number from 1 to 32."));
    return ConfigTake(QString::number(*n));
}

std::optional<int> CardTypeIndex(const QString& stored) {
    const std::optional<qint64> n = WholeNumber(stored);
    if (!n) return std::nullopt;
    if (*n >= 0 && *n <= 4) return static_cast<int>(*n);
    if (*n == 99) return 5;
    return std::nullopt;
}
QString CardTypeText(int index) { return index >= 5 ? QStringLiteral("99") : QString::number(index); }

std::optional<int> FocusAddressIndex(const QString& stored) {
    const std::optional<qint64> a = ConfigWholeIn(stored, 72, 78);
    if (!a) return std::nullopt;
    return static_cast<int>(std::nearbyint(static_cast<double>(*a - 72) / 2.0));
}
QString FocusAddressText(int index) { return QString::number(index * 2 + 72); }
Typed FocusAddressTyped(const QString& typed) {
    const std::optional<qint64> a = WholeNumber(typed);
    if (!a || !FocusAddressEntries().contains(QString::number(*a)))
        return ConfigRefuse(QStringLiteral("A focus mount address must be 72, 74, 76 or 78."));
    return ConfigTake(QString::number(*a));
}

std::optional<int> PolariserAddressIndex(const QString& stored) {
    const std::optional<qint64> a = WholeNumber(stored);
    if (!a) return std::nullopt;
    const qsizetype i = PolariserAddressEntries().indexOf(QString::number(*a));
    if (i < 0) return std::nullopt;
    return static_cast<int>(i);
}

const TempRow& TempControllerRow(int index) { return kConfigTempRows[std::clamp(index, 0, TempControllerCount - 1)]; }

std::optional<int> TempControllerIndex(const QString& storedType, const QString& storedModel) {
    const std::optional<qint64> type = WholeNumber(storedType);
    if (!type) return std::nullopt;
    const std::optional<qint64> model = WholeNumber(storedModel);
    for (size_t i = 0; i < TempControllerModels::All.size(); ++i) {
        const TempControllerModel& m = TempControllerModels::All[i];
        // A type with models is found by its stored Model too.
        if (m.Type == *type && (m.ItcModel == 0 || model == m.ItcModel)) return static_cast<int>(i);
    }
    return std::nullopt;
}

QString TempPortSection(const QString& storedType) {
    const std::optional<qint64> type = WholeNumber(storedType);
    const TempControllerModel* m = type && *type > 0 && *type <= TempControllerModels::HighestType()
                                       ? TempControllerModels::OfType(static_cast<qint32>(*type))
                                       : nullptr;
    return m ? m->Subsection() : QString();
}

std::optional<int> TempPortIndex(const QString& stored) {
    const std::optional<qint64> n = ConfigWholeIn(stored, 1, 10);
    if (!n) return std::nullopt;
    return static_cast<int>(*n - 1);
}
QString TempPortText(int index) { return QString::number(index + 1); }
Typed TempPortTyped(const QString& typed) {
    const std::optional<qint64> n = ConfigWholeIn(typed, 1, 10);
    if (!n) return ConfigRefuse(QStringLiteral("The temperature controller's port must be a port number from 1 to 10."));
    return ConfigTake(QString::number(*n));
}

std::optional<int> StagePortIndex(const QString& stored) {
    const std::optional<qint64> n = ConfigWholeIn(stored, 0, 20);
    if (!n) return std::nullopt;
    return static_cast<int>(*n);
}
QString StagePortText(int index) { return QString::number(index); }
Typed StagePortTyped(const QString& typed) {
    const QString t = typed.trimmed();
    const qsizetype entry = StagePortEntries().indexOf(t.toUpper() == QLatin1String("PCI CARD") ? QStringLiteral("PCI card") : t.toUpper());
    if (entry >= 0) return ConfigTake(QString::number(entry));
    if (const std::optional<qint64> n = ConfigWholeIn(t, 0, 20)) return ConfigTake(QString::number(*n));
    return ConfigRefuse(QStringLiteral("The stage port must be \"PCI card\" or a port from COM1 to COM20."));
}

std::optional<QString> BaudRateShown(const QString& stored) {
    const std::optional<qint64> n = WholeNumber(stored);
    if (!n || *n < 0) return std::nullopt;
    return QString::number(*n);
}
Typed BaudRateTyped(const QString& typed) {
    const std::optional<qint64> n = ConfigWholeIn(typed, 1, 0x7fffffff);
    if (!n) return ConfigRefuse(QStringLiteral("The stage baud rate must be a whole number above 0."));
    return ConfigTake(QString::number(*n));
}

std::optional<int> StageControllerIndex(const QString& stored) {
    if (stored == QLatin1String("Marzhauser")) return 0;
    if (stored == QLatin1String("Prior")) return 1;
    return std::nullopt;
}
QString StageControllerText(int index) { return index == 1 ? QStringLiteral("Prior") : QStringLiteral("Marzhauser"); }

Typed BacklashTyped(const QString& typed) {
    const std::optional<double> v = Number(typed);
    if (!v) return ConfigRefuse(QStringLiteral("A stage backlash must be a number."));
    return ConfigTake(NumberText(*v));
}

Typed GratingTyped(const QString& typed) {
    const std::optional<qint64> n = ConfigWholeIn(typed, -2147483647 - 1, 2147483647);
    if (!n) return ConfigRefuse(QStringLiteral("A monochromator's grating must be a whole number."));
    return ConfigTake(QString::number(*n));
}

Typed DecimalTyped(const QString& typed, const QString& what) {
    const std::optional<double> v = Number(typed);
    if (!v) return ConfigRefuse(what + QStringLiteral(" must be a number."));
    QString t = typed.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return ConfigTake(t);
}

std::optional<RamanKind> RamanKindShown(const QString& storedPresent, const QString& storedType) {
    const std::optional<bool> present = Bool(storedPresent);
    if (!present) return std::nullopt;
    if (!*present) return RamanKind{};
    const std::optional<qint64> type = WholeNumber(storedType);
    if (type == 0) return RamanKind{true, false};
    if (type == 1) return RamanKind{false, true};
    return std::nullopt;
}

} // namespace ConfigValues
