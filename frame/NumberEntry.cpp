#include "NumberEntry.h"
#include "CheckedField.h"
#include "MDebug.h"
#include "Prompt.h"
#include "Vb.h"
#include <QLocale>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>
#include <cmath>

namespace NumberEntry {

namespace {

QString Number(double v) { return Vb::CStr(v); }

QString PleaseEnter(const Limits& limits) {
    return QStringLiteral("Please enter a value ") + RangeText(limits) + QLatin1Char('.');
}

} // namespace

QString RangeText(const Limits& limits) {
    const QString unit = limits.Unit.isEmpty() ? QString() : QLatin1Char(' ') + limits.Unit;
    if (limits.MinExcluded) return QStringLiteral("above ") + Number(limits.Min) + QStringLiteral(" up to ") + Number(limits.Max) + unit;
    return QStringLiteral("from ") + Number(limits.Min) + QStringLiteral(" to ") + Number(limits.Max) + unit;
}

namespace {

// The number in `text` (its unit allowed behind it), read with `decimal` or a point as the
// decimal sign, not both; a point is no decimal sign where it groups digits.
std::optional<double> ParseWith(const QString& text, const QString& unit, QChar decimal, bool pointGroups) {
    QString s = text.trimmed();
    const QString u = unit.trimmed();
    if (!u.isEmpty() && s.endsWith(u, Qt::CaseInsensitive)) s = s.left(s.size() - u.size()).trimmed();
    if (pointGroups && s.contains(QLatin1Char('.'))) return std::nullopt;
    if (decimal != QLatin1Char('.')) {
        // The decimal sign or a point, not both ("1,000.5" is no number).
        if (s.contains(decimal) && s.contains(QLatin1Char('.'))) return std::nullopt;
        s.replace(decimal, QLatin1Char('.'));
    }
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!number.match(s).hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

Result CheckParsed(const QString& text, const std::optional<double>& parsed, const Limits& limits) {
    const QString typed = text.trimmed();
    if (!parsed) {
        if (typed.isEmpty()) return {std::nullopt, PleaseEnter(limits)};
        return {std::nullopt, QLatin1Char('"') + typed + QStringLiteral("\" is not a number.\n\n") + PleaseEnter(limits)};
    }
    double v = *parsed;
    if (limits.Whole) v = std::nearbyint(v);
    const bool low = limits.MinExcluded ? v <= limits.Min : v < limits.Min;
    if (low || v > limits.Max)
        return {std::nullopt, QLatin1Char('"') + typed + QStringLiteral("\" is out of range.\n\n") + PleaseEnter(limits)};
    return {v, QString()};
}

} // namespace

std::optional<double> Parse(const QString& text, const QString& unit) {
    // The user's decimal sign, or a point.
    return ParseWith(text, unit, Vb::Locale().Decimal, false);
}

Result Check(const QString& text, const Limits& limits) { return CheckParsed(text, Parse(text, limits.Unit), limits); }

Result Check(const QString& text, const Limits& limits, const QLocale& locale) {
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    const QChar sign = decimal.size() == 1 ? decimal.at(0) : QLatin1Char('.');
    return CheckParsed(text, ParseWith(text, limits.Unit, sign, group == QStringLiteral(".")), limits);
}

void Refuse(const QString& refusal, const QString& title) {
    MDebug::Log(QStringLiteral("NumberEntry: ") + title + QStringLiteral(": refused, ") + QString(refusal).replace(QStringLiteral("\n\n"), QStringLiteral(" ")),
                MDebug::Warning);
    Ui::Prompt::Current().MsgBox(refusal, Ui::OKOnly | Ui::Exclamation, title);
}

std::optional<double> Ask(const QString& prompt, const QString& title, const QString& defaultText, const Limits& limits) {
    QString shown = defaultText;
    for (;;) {
        const std::optional<QString> answer = Ui::Prompt::Current().InputBox(prompt, title, shown);
        if (!answer || answer->isEmpty()) return std::nullopt;
        const Result r = Check(*answer, limits);
        if (r.Taken()) return r.Value;
        Refuse(r.Refusal, title);
        // Asked again with the refused answer in the box, to be corrected.
        shown = *answer;
    }
}

void Reveal(QWidget* field) {
    // A field on a page that is not on show (a tab, a panel of a stack) gets its page shown.
    for (QWidget* w = field; w && !w->isWindow(); w = w->parentWidget()) {
        QWidget* parent = w->parentWidget();
        if (auto* stack = qobject_cast<QStackedWidget*>(parent)) {
            if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()); tabs && tabs->indexOf(w) >= 0) tabs->setCurrentWidget(w);
            else stack->setCurrentWidget(w);
        }
    }
}

bool CommitFields(QWidget* form) {
    if (!form) return true;
    const QList<QWidget*> children = form->findChildren<QWidget*>();
    for (QWidget* w : children) {
        auto* field = dynamic_cast<CheckedField*>(w);
        if (!field || !w->isEnabled()) continue;
        if (!field->CommitTyped()) return false;
    }
    return true;
}

QString BareText(const QLocale& locale, double value, int decimals) {
    QString text = locale.toString(value, 'f', decimals);
    text.remove(locale.groupSeparator());
    const QString point = locale.decimalPoint();
    if (text.contains(point)) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(point)) text.chop(point.size());
    }
    return text;
}

} // namespace NumberEntry
