// General routines of the global module: object and control tests, numbers, bits and bytes,
// text helpers.
#include "MGlobalsRoutines.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "Prompt.h"
#include "Vb.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>
#include <cmath>
#include <cstdlib>

namespace MGlobals {

namespace {

// The decimal text of a number with at most `significant` significant digits and no
// exponent (so rounding on the text always sees the digits after the point).
QString DecimalText(double v, int significant)
{
    // Zero and non-finite values return before the digit count, since log10 of them has no finite
    // floor.
    if (v == 0.0)
        return QStringLiteral("0");
    if (!std::isfinite(v))
        return QString::number(v);
    // With 7 significant digits, 123.456789 has exponent 2, so 4 decimals give 123.4568. The value
    // 0.000123 has exponent -4, so 10 decimals print 0.0001230000, and stripping turns that into
    // 0.000123.
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(v))));
    const int decimals = std::clamp(significant - 1 - exponent, 0, 350);
    QString text = QString::number(v, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

enum class RoundOutcome { Unchanged, Rounded, NotANumber };

// Rounds a decimal text to n digits after the point, halves away from zero, carrying into the
// whole number where needed. A text without a point, or with no more than n digits after it,
// is left as it is.
RoundOutcome RoundDecimalText(const QString& text, int n, QString& result)
{
    // Returns early when there is no point or no digit past n to drop. Whitespace after the digits
    // is counted here, which is why the captured fraction is checked again below.
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0 || text.size() - dot - 1 <= n)
        return RoundOutcome::Unchanged;

    // Accepts an optional sign, optional whole digits, a point and at least one fraction digit,
    // with whitespace around them. Any other text that reaches this point is NotANumber.
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?)(\\d*)\\.(\\d+)\\s*$"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return RoundOutcome::NotANumber;
    const QString sign = m.captured(1);
    const QString whole = m.captured(2);
    const QString fraction = m.captured(3);
    if (fraction.size() <= n)
        return RoundOutcome::Unchanged;

    // Only the first dropped digit decides, and the sign is added back afterwards, so halves round
    // away from zero. With n = 1, 9.96 gives the digits 99; the carry makes them 00 and prepends
    // 1, giving 10.0. With n = 0, 2.5 gives 3 with no point.
    QString digits = whole + fraction.left(n);
    if (fraction.at(n) >= QLatin1Char('5')) {
        qsizetype i = digits.size() - 1;
        for (; i >= 0; --i) {
            if (digits.at(i) == QLatin1Char('9')) {
                digits[i] = QLatin1Char('0');
            } else {
                digits[i] = QChar(digits.at(i).unicode() + 1);
                break;
            }
        }
        if (i < 0)
            digits.prepend(QLatin1Char('1'));
    }
    QString intPart = digits.left(digits.size() - n);
    const QString fracPart = digits.right(n);
    // Drop leading zeros of the whole number but keep one digit.
    while (intPart.size() > 1 && intPart.at(0) == QLatin1Char('0'))
        intPart.remove(0, 1);
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");

    // A result made only of zeros drops its sign, so -0.04 at one decimal becomes 0.0. A leading +
    // is never kept.
    bool allZero = true;
    for (QChar c : intPart + fracPart)
        if (c != QLatin1Char('0')) { allZero = false; break; }

    result = (allZero || sign == QLatin1String("+") ? QString() : sign) + intPart;
    if (n > 0)
        result += QLatin1Char('.') + fracPart;
    return RoundOutcome::Rounded;
}

// Orders two values of any kind: numbers as numbers, everything else by its text.
// Returns <0, 0 or >0.
int CompareValues(const QVariant& a, const QVariant& b)
{
    // Pairs that QVariant cannot order fall back to a case-sensitive comparison of their texts.
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Greater)
        return 1;
    if (order == QPartialOrdering::Equivalent)
        return 0;
    return QString::compare(a.toString(), b.toString());
}

// Logs the routine and the offending value before the fatal route, so the fatal box shows this
// line as its reason.
[[noreturn]] void WordOutOfRange(const char* routine, qint32 l)
{
    MDebug::LogMessage(QStringLiteral("MGlobals.") + QLatin1String(routine) +
                           QStringLiteral(": value out of range 0 to 65535: ") + Vb::CStr(l),
                       MDebug::Critical);
    FatalError(QString());
    std::abort(); // FatalError with the closing flag does not return
}

// Carries the Overflow number and the routine's name, for SetBit and ToggleBit to throw.
AppError ByteOverflow(const char* routine)
{
    return AppError(VbErr::Overflow, QStringLiteral("MGlobals.") + QLatin1String(routine), QStringLiteral("Overflow"));
}

} // namespace

// ---- Object and control tests ---------------------------------------------------------------

bool IsChecked(const QCheckBox* box) { return box && box->checkState() == Qt::Checked; }
// A null box or a partly checked box is neither checked nor unchecked.
bool IsUnchecked(const QCheckBox* box) { return box && box->checkState() == Qt::Unchecked; }
Qt::CheckState BoolToCheckValue(bool value) { return value ? Qt::Checked : Qt::Unchecked; }

// ---- Numbers --------------------------------------------------------------------------------

QVariant MaxValue(const QVariant& a, const QVariant& b) { return CompareValues(a, b) >= 0 ? a : b; }
// When the two values compare equal, both MaxValue and MinValue return the first argument.
QVariant MinValue(const QVariant& a, const QVariant& b) { return CompareValues(a, b) <= 0 ? a : b; }

// Binary values are first written as decimal text, with 7 significant digits for a float and 15
// for a double, and that text is what gets rounded. So 2.675f, stored as 2.67499995, prints as
// 2.675 and rounds to 2.68 at two decimals. Negative decimals count as 0. Any other type shows a
// box and returns an empty QVariant.
QVariant ArithRound(const QVariant& value, qint16 decimals)
{
    const int n = qMax<int>(decimals, 0);
    const int type = value.typeId();
    QString text;
    if (type == QMetaType::Float)
        text = DecimalText(static_cast<double>(value.toFloat()), 7);
    else if (type == QMetaType::Double)
        text = DecimalText(value.toDouble(), 15);
    else if (type == QMetaType::QString)
        text = value.toString();
    else {
        Ui::Prompt::Current().MsgBox(QStringLiteral("ArithRound function passed an invalid type!"), Ui::OKOnly);
        return QVariant();
    }

    QString rounded;
    switch (RoundDecimalText(text, n, rounded)) {
    case RoundOutcome::Unchanged:
        // Nothing needed rounding, so the caller gets its own value back rather than one rebuilt
        // from text.
        return value;
    case RoundOutcome::NotANumber:
        Ui::Prompt::Current().MsgBox(QStringLiteral("Error: ") + Vb::CStr(VbErr::TypeMismatch) +
                                         QStringLiteral(" -- Type mismatch"),
                                     Ui::OKOnly);
        return QVariant();
    case RoundOutcome::Rounded:
        break;
    }
    // The rounded text is converted back to the input's type, so a string stays a string.
    if (type == QMetaType::Float)
        return QVariant(rounded.toFloat());
    if (type == QMetaType::Double)
        return QVariant(rounded.toDouble());
    return QVariant(rounded);
}

// Zero and negative inputs are taken as 1.01, and 1 is taken as 1.1, so none of them gives minus
// infinity, NaN or 0.
double Log10(double n)
{
    if (n <= 0.0)
        n = 1.01;
    else if (n == 1.0)
        n = 1.1;
    return std::log10(n);
}

// The result is rounded to the nearest integer after adding 1, not truncated: 100 gives 3, and 0,
// negative numbers and 1 all give 1 through Log10's substitutions.
qint16 NumberOfDigits(qint32 n)
{
    return static_cast<qint16>(std::nearbyint(Log10(static_cast<double>(n)) + 1.0));
}

double PowerOfTen(double x) { return std::pow(10.0, x); }

// generateDouble lies in [0, 1), so the floor covers low..high inclusive when low <= high. For 1
// and 6, r = 0.999 gives floor(6.994) = 6.
qint16 RandomInteger(qint16 low, qint16 high)
{
    const double r = QRandomGenerator::global()->generateDouble();
    return Vb::CInt(std::floor((static_cast<double>(high) - low + 1.0) * r + low));
}

// Truncates toward zero through the 15-digit text, so -2.7 gives -2, while 2.9999999999999996
// prints as 3 and gives 3.
qint16 IntegerPartOf(double value)
{
    const QString text = DecimalText(value, 15);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? text : text.left(dot);
    return Vb::CInt(whole == QLatin1String("-") || whole.isEmpty() ? QStringLiteral("0") : whole);
}

// ---- Bits and bytes -------------------------------------------------------------------------

quint8 SetBit(qint32 bit, quint8 byte)
{
    // Bit 0 is the least significant bit. Out-of-range bits throw here and in ToggleBit, while
    // ClearBit returns the byte unchanged and TestBit returns 0.
    if (bit < 0 || bit > 7)
        throw ByteOverflow("SetBit");
    return static_cast<quint8>(byte | (1u << bit));
}

quint8 ClearBit(qint32 bit, quint8 byte)
{
    if (bit < 0 || bit > 7)
        return byte; // no bit of the byte is touched
    return static_cast<quint8>(byte & ~(1u << bit));
}

quint8 ToggleBit(qint32 bit, quint8 byte)
{
    if (bit < 0 || bit > 7)
        throw ByteOverflow("ToggleBit");
    return static_cast<quint8>(byte ^ (1u << bit));
}

quint8 TestBit(qint32 bit, quint8 byte)
{
    if (bit < 0 || bit > 7)
        return 0;
    return (byte >> bit) & 1u;
}

// The value is read as unsigned 16 bits, so -1 gives 0xFF for both bytes, and 0x1234 gives 0x34
// here and 0x12 from HighByte.
quint8 LowByte(qint16 n) { return static_cast<quint8>(static_cast<quint16>(n) & 0xFFu); }
quint8 HighByte(qint16 n) { return static_cast<quint8>(static_cast<quint16>(n) >> 8); }

// Inputs outside 0..65535 end the program; otherwise the result is l / 256, so 4660 (0x1234) gives
// 18 (0x12).
qint32 HiWord(qint32 l)
{
    if (l < 0 || l > 65535)
        WordOutOfRange("HiWord", l);
    return l / 256;
}

// Uses the same range rule; 4660 gives 4660 % 256 = 52 (0x34).
qint32 LoWord(qint32 l)
{
    if (l < 0 || l > 65535)
        WordOutOfRange("LoWord", l);
    return l % 256;
}

// Writes the most significant bit first, so 5 gives 00000101.
QString ByteToBinary(quint8 byte)
{
    QString text(8, QLatin1Char('0'));
    for (int bit = 7; bit >= 0; --bit)
        if (byte & (1u << bit))
            text[7 - bit] = QLatin1Char('1');
    return text;
}

// ---- Text -----------------------------------------------------------------------------------

bool HasInvalidFileNameChars(const QString& text)
{
    // Only these nine characters count, and empty text gives false.
    static const QString invalid = QStringLiteral("\\/:*?\"<>|");
    for (QChar c : text)
        if (invalid.contains(c))
            return true;
    return false;
}

// Id128 gives 32 hex digits with no braces or hyphens, and WithBraces gives the braced, hyphenated
// form; both are upper-cased. A null UUID gives an empty text.
QString NewGUIDString(bool strip)
{
    const QUuid id = QUuid::createUuid();
    if (id.isNull())
        return QString();
    return id.toString(strip ? QUuid::Id128 : QUuid::WithBraces).toUpper();
}

// Rewrites the caller's path in place, eliding its middle to fit the width, and returns the same
// text. A negative width counts as 0.
QString CompactPath(QString& path, int widthPixels, const QFontMetrics& metrics)
{
    path = metrics.elidedText(path, Qt::ElideMiddle, qMax(widthPixels, 0));
    return path;
}

// Counts below 1024 are shown bare, counts below 1048576 in Kb, and larger ones in Mb, each with
// one or two decimals and the exact count after it: 1536 gives 1.5Kb (1536 bytes).
QString FormatBytes(qint64 count)
{
    if (count < 1024)
        return Vb::CStr(count) + QStringLiteral(" bytes");
    if (count < 1048576)
        return Vb::Format(static_cast<double>(count) / 1024.0, QStringLiteral("0.0#")) + QStringLiteral("Kb (") +
               Vb::CStr(count) + QStringLiteral(" bytes)");
    return Vb::Format(static_cast<double>(count) / 1048576.0, QStringLiteral("0.0#")) + QStringLiteral("Mb (") +
           Vb::CStr(count) + QStringLiteral(" bytes)");
}

} // namespace MGlobals
