#pragma once
// Number and text conversions with the semantics the program's arithmetic and files rely on:
// halves round to even, Val reads the leading number, CStr of a Single gives 7 significant
// digits and of a Double 15, Format patterns as the dialogs and files use them.
// The decimal and thousands separators come from a locale seam so tests can pin them.
#include <QString>
#include <QVariant>
#include <QDateTime>
#include <QChar>
#include <concepts>
#include <type_traits>

namespace Vb {

struct NumberLocale {
    QChar Decimal = QLatin1Char('.');
    QChar Thousands = QLatin1Char(',');
    QChar TimeSeparator = QLatin1Char(':');
    QChar DateSeparator = QLatin1Char('/');
    // The short date form, as a FormatDateTime pattern whose "/" stands for DateSeparator.
    QString ShortDate = QStringLiteral("dd/mm/yyyy");
};
// The user's regional settings. Defaults to '.', ',', ':' and '/'. Read and set on the UI
// thread (tests pin them with SetLocale).
const NumberLocale& Locale();
void SetLocale(const NumberLocale& locale);

// Round to the nearest whole number, halves to even. Out of range raises error 6 (Overflow).
qint16 CInt(double v);
qint32 CLng(double v);
// Text: the whole text (blanks around allowed) is read with the user's decimal separator and
// thousands separators in the whole part; "&H"/"&O" forms as in Val. Raises 13 when it is not
// a number.
qint16 CInt(const QString& s);
qint32 CLng(const QString& s);
float CSng(double v);            // raises 6 when out of Single range
float CSng(const QString& s);    // raises 13 when not a number
double CDbl(const QString& s);   // raises 13 when not a number
// "True"/"False" in any letter case, or a number (0 False, other True); other text raises 13.
bool CBool(const QString& s);
bool CBool(const QVariant& v);
inline bool CBool(const char* s) { return CBool(QString::fromUtf8(s)); }
inline bool CBool(double v) { return v != 0.0; }
template <std::integral T>
bool CBool(T v) { return v != 0; }

// The leading number of a text, always with '.' as decimal sign, optional sign, exponent "E" or
// "D", also "&H1F" and "&O17" (up to 16 bits signed: "&HFFFF" is -1, "&HFFFF&" 65535); 0 when
// the text begins with no number. Blanks, tabs and line feeds are skipped everywhere, also
// between the digits ("1 2" is 12). Raises 6 when the number is beyond a Double.
double Val(const QString& s);

// Text form of a value: Single 7 significant digits, Double 15, trailing zeros and a trailing
// point dropped. A Single is first taken as its shortest decimal text (0.1f is "0.1"), which is
// then rounded to 7 digits half away from zero; a Double is rounded from its exact value.
// With X the decimal exponent after rounding (d.ddd x 10^X), fixed notation is used while
// -5 < X < digits (as printf's %G), otherwise "d.dddE+XX" with at least two exponent digits:
// 0.0001 -> "0.0001", 0.00001 -> "1E-05", Single 12345678 -> "1.234568E+07", Double 1E15 -> "1E+15".
// Booleans "True"/"False"; uses the user's decimal separator, never a thousands separator.
QString CStr(float v);
QString CStr(double v);
QString CStr(qint64 v);
QString CStr(bool v);
// Every other integer type (int, short, unsigned, size_t, ...).
template <std::integral T>
    requires(!std::same_as<T, bool>)
QString CStr(T v) {
    if constexpr (std::is_signed_v<T>)
        return CStr(static_cast<qint64>(v));
    else
        return QString::number(static_cast<qulonglong>(v));
}
inline QString CStr(const QString& s) { return s; }
inline QString CStr(const char* s) { return QString::fromUtf8(s); }
// A QVariant by its type: Float as Single, Double as Double, integers, Bool, text; invalid -> "".
QString CStr(const QVariant& v);

// Number patterns: '0' digit, '#' optional digit, '.' decimal point, ',' thousands grouping
// (commas right before the point or the end divide by 1000), "E+00"/"E-00" exponents, '%'
// (times 100), "\x" and "quoted" literals, other characters literal, up to three sections
// "positive;negative;zero", and the named "Fixed", "Standard", "Percent", "Scientific",
// "General Number". Examples: "0.0", "0.00", "#.#", "0.0##", "#,##0.##", "0.0#", "00",
// "0.000E+00". The decimal point always shows when the pattern has one (5 with "#.##" is "5.",
// 0 with "#.#" is "."), as the original did.
// Rounding: the value is first written with 15 significant digits, and that decimal text is
// rounded half away from zero, so 1.235 (binary 1.23499999...) gives "1.24" with "0.00".
// The sign is decided before rounding: -0.001 with "0.00" gives "-0.00".
// Separators in the output are the user's.
QString Format(double v, const QString& pattern);
// A Single goes through its shortest text first, so 0.1f formats like 0.1.
QString Format(float v, const QString& pattern);
template <std::integral T>
QString Format(T v, const QString& pattern) { return Format(static_cast<double>(v), pattern); }
// Date and time patterns: "yyyy", "yy", "m"/"mm" (month), "mmm"/"mmmm" (English month name),
// "d"/"dd", "ddd"/"dddd" (English day name), "h"/"hh", "n"/"nn" (minutes), "s"/"ss", "y" (day
// of the year). "m"/"mm" means minutes right after an hour field or right before a seconds
// field, separators between them not counting ("hh:mm:ss", "hhmmss", "mm:ss"); elsewhere the
// month ("yymmdd", "dd/mm/yyyy"). ':' and '/' become the locale's time and date separators;
// "\x" and "quoted" text are literal, as is any other character. The whole pattern "Short Date"
// gives the user's short date form (NumberLocale::ShortDate).
QString FormatDateTime(const QDateTime& t, const QString& pattern);
// A date form as Qt's locale writes it ("dd.MM.yy", "M/d/yy") in FormatDateTime's patterns:
// M becomes m, every other character but d and y is kept as a literal ('quoted' text too).
QString DatePatternFromQt(const QString& qtFormat);

} // namespace Vb
