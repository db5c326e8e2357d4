/*
 * Converts between numbers, text and dates following BASIC-style rules. It parses text strictly
 * and locale-aware for CInt, CLng, CSng, CDbl and CBool, and leniently for Val. It rounds to 16-
 * and 32-bit integers half to even and renders numbers either as general text (CStr) or through
 * user patterns (Format). One process-wide NumberLocale, replaced by SetLocale and read by both
 * parsing and formatting, supplies the decimal, thousands, date and time separators and the
 * short-date pattern. Number output passes through DecimalDigits (significant digits plus a
 * decimal exponent), which RoundDigits rounds before GeneralText or FormatSection lays it out.
 * Failures are thrown as AppError with an Overflow or TypeMismatch code.
 */
#include "Vb.h"

#include "AppError.h"

#include <QLocale>

#include <cerrno>
#include <charconv>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

namespace Vb {

namespace {

// The function-local static is built on first use and shared by every caller, so a SetLocale call
// changes the separators seen by all later parses and formats.
NumberLocale& LocaleStorage() {
    static NumberLocale s;
    return s;
}

// Both raisers are [[noreturn]], which lets callers such as RadixValue and the QVariant CBool end
// on a raise without a following return.
[[noreturn]] void RaiseOverflow() {
    throw AppError(VbErr::Overflow, QStringLiteral("Kestrova"), QStringLiteral("Overflow"));
}

[[noreturn]] void RaiseTypeMismatch() {
    throw AppError(VbErr::TypeMismatch, QStringLiteral("Kestrova"), QStringLiteral("Type mismatch"));
}

// Halves to even whatever rounding mode another library may have left behind.
double RoundHalfEven(double v) {
    // nearbyint follows the current rounding mode, so under FE_TONEAREST 2.5 gives 2 and 3.5 gives
    // 4. Any other mode is switched only for this one call and then restored, leaving the caller's
    // mode as it was.
    const int mode = std::fegetround();
    if (mode == FE_TONEAREST)
        return std::nearbyint(v);
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    std::fesetround(mode);
    return r;
}

// strtod in the "C" locale: Qt sets the process locale from the environment, and a user's
// LC_NUMERIC must not change how the program reads numbers.
double StrtodC(const std::string& text, bool* outOfRange) {
    // The handle is created once and kept for the process lifetime; strtod_l with it always takes
    // '.' as the decimal point.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // errno is cleared first so that an ERANGE left by an earlier call is not read as this call's
    // result. Only overflow to infinity counts as out of range: "1e400" is flagged, while an
    // underflow such as "1e-400" also sets ERANGE but returns a tiny or zero value that passes
    // through unflagged.
    errno = 0;
    const double v = strtod_l(text.c_str(), nullptr, cLocale);
    *outOfRange = (errno == ERANGE) && std::isinf(v);
    return v;
}

// "&H" and "&O" numbers: a value that fits 16 bits is an Integer (so &HFFFF is -1), one that
// fits 32 bits a Long (&HFFFFFFFF is -1); a trailing '&' makes it a Long (&HFFFF& is 65535).
double RadixValue(quint64 value, bool forceLong) {
    // Examples: 0xFFFF not forced becomes quint16 65535, reinterpreted as qint16 -1; 0x10000 takes
    // the Long path and stays 65536; 0xFFFFFFFF becomes qint32 -1. With forceLong, 0xFFFF skips
    // the first branch and stays 65535.
    if (!forceLong && value <= 0xFFFFu)
        return static_cast<double>(static_cast<qint16>(static_cast<quint16>(value)));
    if (value <= 0xFFFFFFFFu)
        return static_cast<double>(static_cast<qint32>(static_cast<quint32>(value)));
    RaiseOverflow();
}

// Hex letters are accepted in either case. The final comparison rejects any digit not valid in the
// radix, so for octal '8', '9' and all letters give -1, which ends the digit run in ReadRadix.
int DigitValue(QChar c, int radix) {
    const char16_t u = c.unicode();
    int d = -1;
    if (u >= '0' && u <= '9')
        d = u - '0';
    else if (u >= 'a' && u <= 'f')
        d = u - 'a' + 10;
    else if (u >= 'A' && u <= 'F')
        d = u - 'A' + 10;
    return d < radix ? d : -1;
}

// Reads "&H..." / "&O..." at position i (pointing at '&'). Returns false when there is no
// radix prefix. *end receives the position after the number; *digits how many digits it had.
bool ReadRadix(const QString& s, qsizetype i, double* value, qsizetype* end, int* digits) {
    // At least two characters are needed from i, so a lone trailing "&" is not a radix prefix.
    if (i + 1 >= s.size() || s.at(i) != QLatin1Char('&'))
        return false;
    const QChar p = s.at(i + 1).toUpper();
    int radix = 0;
    if (p == QLatin1Char('H'))
        radix = 16;
    else if (p == QLatin1Char('O'))
        radix = 8;
    else
        return false;
    qsizetype k = i + 2;
    // acc never exceeds 0xFFFFFFFF before a multiply by at most 16, so the quint64 cannot wrap.
    // The check raises Overflow on the first digit that passes 32 bits: "&H100000000" fails on its
    // ninth digit.
    quint64 acc = 0;
    int n = 0;
    for (; k < s.size(); ++k) {
        const int d = DigitValue(s.at(k), radix);
        if (d < 0)
            break;
        acc = acc * static_cast<quint64>(radix) + static_cast<quint64>(d);
        if (acc > 0xFFFFFFFFu)
            RaiseOverflow();
        ++n;
    }
    // A '&' counts only directly after the digits. With no digits the reported value is 0 but the
    // result is still true; callers use *digits to tell "&H" apart from "&H0".
    bool forceLong = false;
    if (k < s.size() && s.at(k) == QLatin1Char('&')) {
        forceLong = true;
        ++k;
    }
    *value = n > 0 ? RadixValue(acc, forceLong) : 0.0;
    *end = k;
    *digits = n;
    return true;
}

bool IsDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// A whole text as a number with the user's separators; false when it is not one.
bool ParseLocaleNumber(const QString& text, double* out) {
    // The whole trimmed text must form one number, otherwise the result is false and *out is left
    // unchanged.
    const QString s = text.trimmed();
    if (s.isEmpty())
        return false;
    const NumberLocale& loc = LocaleStorage();
    // The radix form must have digits and must reach the end of the text, so "&H" and "&H1G" are
    // rejected.
    if (s.at(0) == QLatin1Char('&')) {
        double v = 0;
        qsizetype end = 0;
        int digits = 0;
        if (!ReadRadix(s, 0, &v, &end, &digits) || digits == 0 || end != s.size())
            return false;
        *out = v;
        return true;
    }
    std::string clean;
    qsizetype i = 0;
    // Whitespace (by QChar::isSpace) is allowed between the sign and the digits, so "- 12" reads
    // as -12. A '+' adds nothing to the clean text.
    if (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')) {
        if (s.at(i) == QLatin1Char('-'))
            clean.push_back('-');
        ++i;
        while (i < s.size() && s.at(i).isSpace())
            ++i;
    }
    // mantissaDigits counts digits on both sides of the decimal separator. The thousands separator
    // is skipped only after a digit and only when it differs from the decimal one. With ',' and
    // '.', "1,234.5" becomes "1234.5"; the grouping positions are not checked, so "1,,2" reads as
    // 12.
    int mantissaDigits = 0;
    // Integer part; the thousands separator may appear between digits.
    while (i < s.size()) {
        const QChar c = s.at(i);
        if (IsDigit(c)) {
            clean.push_back(static_cast<char>(c.unicode()));
            ++mantissaDigits;
        } else if (c == loc.Thousands && c != loc.Decimal && mantissaDigits > 0) {
            // skipped
        } else {
            break;
        }
        ++i;
    }
    // The user's decimal separator is rewritten as '.' because StrtodC reads the clean text in the
    // C locale.
    if (i < s.size() && s.at(i) == loc.Decimal) {
        clean.push_back('.');
        ++i;
        while (i < s.size() && IsDigit(s.at(i))) {
            clean.push_back(static_cast<char>(s.at(i).unicode()));
            ++mantissaDigits;
            ++i;
        }
    }
    // At least one digit is required on either side, so ".", "-" and "+," all fail here.
    if (mantissaDigits == 0)
        return false;
    // Any trailing character other than an exponent letter fails the parse, e.g. "12abc". 'D' is
    // accepted like 'E' and normalised to 'e'. An exponent without digits ("1e") or followed by
    // more text also fails.
    if (i < s.size()) {
        const QChar e = s.at(i).toUpper();
        if (e != QLatin1Char('E') && e != QLatin1Char('D'))
            return false;
        clean.push_back('e');
        ++i;
        if (i < s.size() && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-'))) {
            clean.push_back(static_cast<char>(s.at(i).unicode()));
            ++i;
        }
        int expDigits = 0;
        while (i < s.size() && IsDigit(s.at(i))) {
            clean.push_back(static_cast<char>(s.at(i).unicode()));
            ++expDigits;
            ++i;
        }
        if (expDigits == 0 || i != s.size())
            return false;
    }
    // Too-large values raise Overflow rather than returning false, so "1e999" is an overflow and
    // not a type mismatch.
    bool outOfRange = false;
    const double v = StrtodC(clean, &outOfRange);
    if (outOfRange)
        RaiseOverflow();
    *out = v;
    return true;
}

// Every string conversion (CInt, CLng, CSng, CDbl, CBool) goes through here, which turns a failed
// strict parse into TypeMismatch.
double LocaleNumberOrRaise(const QString& s) {
    double v = 0;
    if (!ParseLocaleNumber(s, &v))
        RaiseTypeMismatch();
    return v;
}

// ---- decimal digit strings -------------------------------------------------------------------

// A finite number as significant decimal digits: value = 0.d1d2d3... * 10^(Exp10 + 1),
// i.e. d1 is the digit of 10^Exp10. Digits is empty for zero.
struct DecimalDigits {
    // Digits never holds leading zeros and, after TrimTrailingZeros, no trailing zeros. Example:
    // 123.45 is Digits "12345" with Exp10 2. The sign is kept apart, so rounding only ever works
    // on magnitudes.
    bool Negative = false;
    std::string Digits;
    int Exp10 = 0;

    // Trailing zeros add nothing because Exp10 anchors the first digit. Resetting Exp10 when the
    // digits empty gives zero a single form, though Negative may still be set.
    void TrimTrailingZeros() {
        while (!Digits.empty() && Digits.back() == '0')
            Digits.pop_back();
        if (Digits.empty())
            Exp10 = 0;
    }
};

// Parses the output of to_chars in scientific form: "-d.ddde+XX".
DecimalDigits FromScientific(const char* first, const char* last) {
    // The digits around the point are collected and the text after 'e' becomes Exp10. Example:
    // "-1.23000000000000e+02" gives Negative, Digits "123" after trimming, Exp10 2. All-zero
    // digits (0.0 or -0.0) become empty Digits with Exp10 0.
    DecimalDigits d;
    const char* p = first;
    if (p < last && *p == '-') {
        d.Negative = true;
        ++p;
    }
    for (; p < last && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            d.Digits.push_back(*p);
    if (p < last && *p == 'e')
        d.Exp10 = std::atoi(std::string(p + 1, last).c_str());
    // strip leading zeros (only for zero itself)
    std::size_t lead = 0;
    while (lead < d.Digits.size() && d.Digits[lead] == '0')
        ++lead;
    if (lead == d.Digits.size()) {
        d.Digits.clear();
        d.Exp10 = 0;
    } else {
        d.Digits.erase(0, lead);
        d.Exp10 -= static_cast<int>(lead);
    }
    d.TrimTrailingZeros();
    return d;
}

// The double rounded (correctly, from its exact binary value) to 15 significant digits.
DecimalDigits DoubleDigits(double v) {
    char buf[64];
    // In scientific form, precision 14 means one digit before the point plus 14 after, i.e. 15
    // significant digits. Example: 0.1 gives "1.00000000000000e-01", which becomes Digits "1" with
    // Exp10 -1.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    return FromScientific(buf, r.ptr);
}

// The shortest decimal text that reads back as the same float ("0.1" for 0.1f).
DecimalDigits FloatDigits(float v) {
    char buf[64];
    // Without a precision, to_chars writes the shortest text that round-trips, e.g. 16777216.0f
    // gives "1.6777216e+07".
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    return FromScientific(buf, r.ptr);
}

// Keeps the first `keep` digits (keep may be <= 0), rounding the dropped part half away from
// zero on the decimal digits themselves.
void RoundDigits(DecimalDigits& d, int keep) {
    // When keep covers all digits there is nothing to drop. A negative keep means every digit lies
    // below the kept position, so the value becomes zero. With keep 0, only the first digit
    // decides: Digits "7", Exp10 -1 (0.7) rounds up to Digits "1", Exp10 0 (1).
    if (d.Digits.empty() || keep >= static_cast<int>(d.Digits.size()))
        return;
    if (keep < 0) {
        d.Digits.clear();
        d.Exp10 = 0;
        return;
    }
    // Only the first dropped digit decides rounding. Carries run left through '9's, e.g. "1995"
    // keep 3 gives "200", trimmed to "2". When every kept digit was '9', a new leading '1' is
    // added and Exp10 rises: "999" keep 2 gives "100", trimmed to "1" one decade higher.
    const bool up = d.Digits[static_cast<std::size_t>(keep)] >= '5';
    d.Digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int k = keep - 1;
        while (k >= 0 && d.Digits[static_cast<std::size_t>(k)] == '9') {
            d.Digits[static_cast<std::size_t>(k)] = '0';
            --k;
        }
        if (k >= 0) {
            ++d.Digits[static_cast<std::size_t>(k)];
        } else {
            d.Digits.insert(d.Digits.begin(), '1');
            d.Exp10 += 1;
        }
    }
    d.TrimTrailingZeros();
}

// Examples: (5, true, 2) gives "+05"; (-123, true, 2) gives "-123", since minDigits only pads and
// never truncates.
QString ExponentText(int e, bool alwaysSign, int minDigits) {
    QString out;
    if (e < 0)
        out += QLatin1Char('-');
    else if (alwaysSign)
        out += QLatin1Char('+');
    QString n = QString::number(std::abs(e));
    while (n.size() < minDigits)
        n.prepend(QLatin1Char('0'));
    return out + n;
}

// General number text with `precision` significant digits. Fixed notation while the decimal
// exponent X satisfies -5 < X < precision (as printf's %G decides), else "d.dddE+XX".
QString GeneralText(DecimalDigits d, int precision) {
    // Examples at precision 15: 1234.5 has x=3 and prints "1234.5" with the locale's decimal; 100
    // prints "100" by padding zeros; 0.0001 (x=-4) prints "0.0001"; 0.00001 (x=-5) and 1e15 (x=15)
    // switch to "1E-05" and "1E+15". The check comes after rounding, so a carry into a new decade
    // is honoured.
    RoundDigits(d, precision);
    // Zero after rounding prints "0" with no sign, so -0.0 prints "0".
    if (d.Digits.empty())
        return QStringLiteral("0");
    const QChar dec = LocaleStorage().Decimal;
    QString out;
    if (d.Negative)
        out += QLatin1Char('-');
    const int x = d.Exp10;
    const QString digits = QString::fromLatin1(d.Digits.data(), static_cast<qsizetype>(d.Digits.size()));
    if (x < -4 || x >= precision) {
        out += digits.at(0);
        if (digits.size() > 1) {
            out += dec;
            out += digits.mid(1);
        }
        out += QLatin1Char('E');
        out += ExponentText(x, true, 2);
        return out;
    }
    if (x >= 0) {
        if (digits.size() <= x + 1) {
            out += digits;
            out += QString(x + 1 - digits.size(), QLatin1Char('0'));
        } else {
            out += digits.left(x + 1);
            out += dec;
            out += digits.mid(x + 1);
        }
    } else {
        out += QLatin1Char('0');
        out += dec;
        out += QString(-x - 1, QLatin1Char('0'));
        out += digits;
    }
    return out;
}

// Only infinity carries a sign; every NaN prints "NaN".
QString NonFiniteText(double v) {
    if (std::isnan(v))
        return QStringLiteral("NaN");
    return v < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
}

// ---- Format ----------------------------------------------------------------------------------

enum class TokKind { Digit, Point, Comma, Exponent, Percent, Literal };

// One pattern token. Digits keep '0' or '#', an exponent keeps its sign character in Ch and the
// 'E'/'e' as written in Text, and literals keep their merged text.
struct Tok {
    TokKind Kind;
    QChar Ch;       // Digit: '0' or '#'; Exponent: '+' or '-'
    QString Text;   // Literal
};

// Once an exponent is seen, '.' and ',' become literals. 'E' or 'e' counts as an exponent only
// when a sign follows, so in "0E0" the E is literal text. A backslash makes the next character
// literal, and a backslash at the very end is dropped. A quote takes text up to the next quote or,
// when there is none, to the end.
QList<Tok> Tokenize(const QString& section) {
    QList<Tok> toks;
    // Adjacent literal pieces are merged into one token, so emission appends them in a single
    // step.
    auto literal = [&](const QString& t) {
        if (!toks.isEmpty() && toks.back().Kind == TokKind::Literal)
            toks.back().Text += t;
        else
            toks.append({TokKind::Literal, QChar(), t});
    };
    bool seenExponent = false;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            toks.append({TokKind::Digit, c, {}});
        } else if (c == QLatin1Char('.') && !seenExponent) {
            toks.append({TokKind::Point, c, {}});
        } else if (c == QLatin1Char(',') && !seenExponent) {
            toks.append({TokKind::Comma, c, {}});
        } else if (c == QLatin1Char('%')) {
            toks.append({TokKind::Percent, c, {}});
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && !seenExponent &&
                   i + 1 < section.size() &&
                   (section.at(i + 1) == QLatin1Char('+') || section.at(i + 1) == QLatin1Char('-'))) {
            toks.append({TokKind::Exponent, section.at(i + 1), c});
            seenExponent = true;
            ++i;
        } else if (c == QLatin1Char('\\')) {
            if (i + 1 < section.size()) {
                literal(section.at(i + 1));
                ++i;
            }
        } else if (c == QLatin1Char('"')) {
            const qsizetype close = section.indexOf(QLatin1Char('"'), i + 1);
            const qsizetype end = close < 0 ? section.size() : close;
            literal(section.mid(i + 1, end - i - 1));
            // Setting i to the closing quote lets the loop's increment step past it.
            i = end;
        } else {
            literal(c);
        }
    }
    return toks;
}

// A separator goes before each position where the remaining digit count is a multiple of 3:
// "1234567" becomes "1,234,567" with ',', and "123" gets none.
QString GroupThousands(const QString& digits, QChar sep) {
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += sep;
        out += digits.at(i);
    }
    return out;
}

// Format passes a non-negative magnitude; showMinus only prefixes '-'. A first pass over the
// tokens works out the layout, the value is then scaled, rounded and split into integer and
// fraction digits, and a second pass walks the tokens again to emit them.
QString FormatSection(double value, const QList<Tok>& toks, bool showMinus) {
    const NumberLocale& loc = LocaleStorage();

    // Layout of the placeholders.
    int intCount = 0, fracCount = 0, expCount = 0;
    int firstIntZero = -1;      // index among integer placeholders of the first '0'
    int lastFracZero = -1;      // index among fraction placeholders of the last '0'
    // The count of '0' exponent placeholders sets the minimum exponent width; '#' placeholders add
    // no width.
    int expZeros = 0;
    bool hasPoint = false, hasExp = false, grouping = false, percent = false;
    int scaleCommas = 0;        // commas right before the point (or the end) divide by 1000
    QChar expSign;
    {
        // pendingCommas counts commas since the last integer digit. A comma followed by another
        // integer digit turns on grouping, while commas left just before the point, the exponent
        // or the end scale the value down by 1000 each. "#,##0" groups; "0,," divides by
        // 1,000,000; "#,##0,.00" both groups and divides once.
        int pendingCommas = 0;
        bool digitSeen = false;
        for (const Tok& t : toks) {
            switch (t.Kind) {
            case TokKind::Digit:
                if (hasExp) {
                    ++expCount;
                    if (t.Ch == QLatin1Char('0'))
                        ++expZeros;
                } else if (hasPoint) {
                    if (t.Ch == QLatin1Char('0'))
                        lastFracZero = fracCount;
                    ++fracCount;
                } else {
                    // Commas before the first digit never turn on grouping, because digitSeen is
                    // still false.
                    if (pendingCommas > 0 && digitSeen)
                        grouping = true;
                    pendingCommas = 0;
                    if (t.Ch == QLatin1Char('0') && firstIntZero < 0)
                        firstIntZero = intCount;
                    ++intCount;
                    digitSeen = true;
                }
                break;
            case TokKind::Point:
                // Only the first point counts. A later Point token is skipped here and also in
                // emission.
                if (!hasPoint && !hasExp) {
                    hasPoint = true;
                    if (digitSeen)
                        scaleCommas = pendingCommas;
                    pendingCommas = 0;
                }
                break;
            case TokKind::Comma:
                if (!hasPoint && !hasExp)
                    ++pendingCommas;
                break;
            case TokKind::Exponent:
                hasExp = true;
                expSign = t.Ch;
                if (!hasPoint && digitSeen)
                    scaleCommas = pendingCommas;
                pendingCommas = 0;
                break;
            case TokKind::Percent:
                percent = true;
                break;
            case TokKind::Literal:
                break;
            }
        }
        // Trailing commas after the last digit with no point or exponent, e.g. "0,", become the
        // scale.
        if (!hasPoint && !hasExp && digitSeen)
            scaleCommas = pendingCommas;
    }

    // Any number of '%' tokens multiplies by 100 once, though each '%' is still printed.
    if (percent)
        value *= 100.0;
    for (int i = 0; i < scaleCommas; ++i)
        value /= 1000.0;

    DecimalDigits d = DoubleDigits(value);
    // minInt is the number of placeholders from the first integer '0' rightward: "#0" gives 1,
    // "##" gives 0, so zero formatted with "##" has an empty integer part. minFrac keeps fraction
    // digits up to the last '0': "0.0#" keeps at least one.
    const int minInt = firstIntZero < 0 ? 0 : intCount - firstIntZero;
    const int minFrac = lastFracZero + 1;

    QString intDigits;   // whole number part, without leading zeros except the padding
    QString fracDigits;
    int exponent = 0;
    if (hasExp) {
        // lead is at least 1, so a mantissa digit exists even with no integer placeholder.
        // Example: 1234.5 with "0.00E+00" rounds to "123" with exponent 3, giving "1.23E+03". With
        // "##0.0E+0", lead is 3: "1235" and exponent 3-2=1 give "123.5E+1". Zero keeps exponent 0
        // and all-zero digits.
        const int lead = std::max(1, intCount);
        RoundDigits(d, lead + fracCount);
        if (!d.Digits.empty())
            exponent = d.Exp10 - (lead - 1);
        // Padding with '0' supplies the mantissa positions that the significant digits do not
        // reach.
        std::string all = d.Digits;
        all.resize(static_cast<std::size_t>(lead + fracCount), '0');
        intDigits = QString::fromLatin1(all.data(), lead);
        fracDigits = QString::fromLatin1(all.data() + lead, fracCount);
        // Leading zeros of the mantissa only survive where a '0' asks for them.
        while (intDigits.size() > minInt && intDigits.startsWith(QLatin1Char('0')))
            intDigits.remove(0, 1);
    } else {
        // Keep the digits down to 10^-fracCount.
        RoundDigits(d, d.Exp10 + 1 + fracCount);
        // Rounding kept digits down to 10^-fracCount, e.g. 3.14159 with two places gives "314".
        // For 0.006 with two places keep is 0, which rounds up to 0.01. For 0.004 it rounds down
        // to zero, and for 0.0004 keep is -1, which clears the digits.
        const std::string& s = d.Digits;
        const int x = d.Exp10;
        // Integer digits cover positions 10^x down to 10^0 only, so they stay empty when x<0 or
        // the value is zero; padding comes later from minInt. Positions past the stored digits
        // print '0', e.g. Digits "12" with Exp10 3 gives "1200".
        for (int p = x; p >= 0 && !s.empty(); --p) {
            const int idx = x - p;
            intDigits += QLatin1Char(idx < static_cast<int>(s.size()) ? s[static_cast<std::size_t>(idx)] : '0');
        }
        // Fraction position 10^p maps to digit index x-p. Indexes before the first digit or past
        // the last one print '0', e.g. 0.05 (Exp10 -2) gives "05".
        for (int p = -1; p >= -fracCount; --p) {
            const int idx = x - p;
            fracDigits += QLatin1Char((!s.empty() && idx >= 0 && idx < static_cast<int>(s.size()))
                                          ? s[static_cast<std::size_t>(idx)] : '0');
        }
    }
    while (intDigits.size() < minInt)
        intDigits.prepend(QLatin1Char('0'));
    // Optional '#' fraction digits lose their trailing zeros, but never below the count of
    // minFrac.
    while (fracDigits.size() > minFrac && fracDigits.endsWith(QLatin1Char('0')))
        fracDigits.chop(1);

    // Emit.
    QString out;
    // The minus sign goes before everything, including leading literals.
    if (showMinus)
        out += QLatin1Char('-');
    int intIndex = 0, fracIndex = 0, expIndex = 0;
    bool inFrac = false, inExp = false;
    // With grouping, the whole grouped integer part is written at the first integer placeholder,
    // and the other placeholders add nothing. Example: 1234.5 with "#,##0.00" gives "1,234.50".
    const QString groupedInt = grouping ? GroupThousands(intDigits, loc.Thousands) : QString();
    // Only the magnitude of the exponent is printed here; its sign is written at the Exponent
    // token.
    const QString expText = hasExp ? QString::number(std::abs(exponent)) : QString();
    QString expPadded = expText;
    while (expPadded.size() < expZeros)
        expPadded.prepend(QLatin1Char('0'));
    for (const Tok& t : toks) {
        switch (t.Kind) {
        case TokKind::Digit:
            if (inExp) {
                // All exponent digits come out at the first placeholder.
                if (expIndex == 0)
                    out += expPadded;
                ++expIndex;
            } else if (inFrac) {
                if (fracIndex < fracDigits.size())
                    out += fracDigits.at(fracIndex);
                ++fracIndex;
            } else {
                if (grouping) {
                    if (intIndex == 0)
                        out += groupedInt;
                } else {
                    // Fill from the right: placeholder k gets the digit that lines up with it,
                    // the first placeholder also takes any digits beyond the pattern's width.
                    const qsizetype fromRight = intCount - 1 - intIndex;
                    // Example: with three placeholders and intDigits "12345", placeholder 0 has
                    // pos 2 and writes "123", then the others write '4' and '5'. With "5", only
                    // the last placeholder writes. Literals between placeholders therefore fall
                    // between the aligned digits, as in "00-00".
                    const qsizetype pos = intDigits.size() - 1 - fromRight;
                    if (intIndex == 0 && pos >= 0)
                        out += intDigits.left(pos + 1);
                    else if (pos >= 0)
                        out += intDigits.at(pos);
                }
                ++intIndex;
            }
            break;
        case TokKind::Point:
            if (!inFrac && !inExp) {
                // A pattern with no integer placeholder, e.g. ".00", still shows a non-empty
                // integer part before the point, so 12.5 gives "12.50".
                if (intCount == 0 && !intDigits.isEmpty())
                    out += intDigits;
                out += loc.Decimal;
                inFrac = true;
            }
            break;
        case TokKind::Comma:
            break;
        case TokKind::Exponent:
            // The same holds for an exponent pattern with no integer placeholder. The mantissa
            // digit is written just before the 'E' unless a point already wrote it.
            if (intCount == 0 && !inFrac && !intDigits.isEmpty())
                out += intDigits;
            out += t.Text;
            // '-' appears whenever the exponent is negative; '+' appears only for "E+" patterns,
            // so "E-" leaves a positive exponent unsigned.
            if (exponent < 0)
                out += QLatin1Char('-');
            else if (t.Ch == QLatin1Char('+'))
                out += QLatin1Char('+');
            inExp = true;
            // After the exponent, every digit placeholder feeds the exponent rather than the
            // fraction.
            inFrac = false;
            break;
        case TokKind::Percent:
            out += QLatin1Char('%');
            break;
        case TokKind::Literal:
            out += t.Text;
            break;
        }
    }
    // An exponent token with no digit placeholders after it still prints the exponent value,
    // unpadded.
    if (hasExp && expCount == 0)
        out += expText;
    // A pattern without any integer placeholder or point still shows the number.
    if (intCount == 0 && !hasPoint && !hasExp && !intDigits.isEmpty())
        out += intDigits;
    return out;
}

// Splits on ';' outside double quotes. Quotes and escapes stay in each section so that Tokenize
// can still read them. Example: "0.00;(0.00);\"zero\"" gives three sections. The result always has
// at least one section, even for an empty pattern.
QStringList SplitSections(const QString& pattern) {
    QStringList sections;
    QString cur;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        // An escaped character is consumed together with its backslash, so an escaped quote does
        // not toggle quoting and an escaped ';' does not split.
        if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            cur += c;
            cur += pattern.at(++i);
            continue;
        }
        if (c == QLatin1Char(';') && !quoted) {
            sections << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    sections << cur;
    return sections;
}

// Names are matched case-insensitively. Each name maps to a fixed pattern run through Format,
// except "general number", which uses CStr; *handled false means the pattern is an ordinary one.
QString NamedNumberFormat(double v, const QString& pattern, bool* handled) {
    *handled = true;
    const QString p = pattern.toLower();
    if (p == QLatin1String("general number"))
        return CStr(v);
    if (p == QLatin1String("fixed"))
        return Format(v, QStringLiteral("0.00"));
    if (p == QLatin1String("standard"))
        return Format(v, QStringLiteral("#,##0.00"));
    if (p == QLatin1String("percent"))
        return Format(v, QStringLiteral("0.00%"));
    if (p == QLatin1String("scientific"))
        return Format(v, QStringLiteral("0.00E+00"));
    *handled = false;
    return {};
}

} // namespace

// ---- locale ----------------------------------------------------------------------------------

const NumberLocale& Locale() { return LocaleStorage(); }

// The whole NumberLocale is copied over the shared one and takes effect for every later call.
void SetLocale(const NumberLocale& locale) { LocaleStorage() = locale; }

// ---- conversions -----------------------------------------------------------------------------

qint16 CInt(double v) {
    // NaN is treated as overflow. Rounding to even happens before the range check: 32767.5 rounds
    // to 32768 and overflows, while -32768.5 rounds to -32768 and fits. Infinities fail the range
    // check.
    if (std::isnan(v))
        RaiseOverflow();
    const double r = RoundHalfEven(v);
    if (r < -32768.0 || r > 32767.0)
        RaiseOverflow();
    return static_cast<qint16>(r);
}

qint32 CLng(double v) {
    if (std::isnan(v))
        RaiseOverflow();
    // The same rules on the 32-bit range, e.g. 2.5 gives 2 and 2147483647.5 overflows.
    const double r = RoundHalfEven(v);
    if (r < -2147483648.0 || r > 2147483647.0)
        RaiseOverflow();
    return static_cast<qint32>(r);
}

// Text that is not a number raises TypeMismatch; a number out of range raises Overflow in the
// numeric overload.
qint16 CInt(const QString& s) { return CInt(LocaleNumberOrRaise(s)); }

qint32 CLng(const QString& s) { return CLng(LocaleNumberOrRaise(s)); }

// A finite double beyond float range becomes infinite in the cast and raises Overflow, e.g. 1e39.
// Values too small for float turn into a subnormal or zero without error.
float CSng(double v) {
    if (!std::isfinite(v))
        RaiseOverflow();
    const float f = static_cast<float>(v);
    if (!std::isfinite(f))
        RaiseOverflow();
    return f;
}

float CSng(const QString& s) { return CSng(LocaleNumberOrRaise(s)); }

double CDbl(const QString& s) { return LocaleNumberOrRaise(s); }

// "True" and "False" are matched case-insensitively after trimming. Any other text must parse as a
// number, and nonzero means true; so "2" is true and "yes" raises TypeMismatch.
bool CBool(const QString& s) {
    const QString t = s.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    return LocaleNumberOrRaise(t) != 0.0;
}

// Empty variants are false, numbers are compared with zero, and strings and byte arrays (read as
// Latin-1) go through the text rules. Any other type, such as a date, raises TypeMismatch.
bool CBool(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        return false;   // an empty value is False
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return v.toLongLong() != 0;
    case QMetaType::Float:
    case QMetaType::Double:
        return v.toDouble() != 0.0;
    case QMetaType::QString:
        return CBool(v.toString());
    case QMetaType::QByteArray:
        return CBool(QString::fromLatin1(v.toByteArray()));
    default:
        RaiseTypeMismatch();
    }
}

// ---- Val -------------------------------------------------------------------------------------

double Val(const QString& text) {
    // Blanks, tabs and line feeds are ignored everywhere, also between the digits.
    QString s;
    // Val reads the longest leading number and never raises TypeMismatch; only Overflow can
    // escape. Because whitespace is removed first, "1 2 3" reads as 123. Only '.' serves as the
    // decimal point, whatever the locale, and thousands separators end the number.
    s.reserve(text.size());
    for (const QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') &&
            c != QLatin1Char('\r'))
            s += c;
    if (s.isEmpty())
        return 0.0;
    // Text after the radix digits is ignored: "&HFF" gives 255 and "&HFFFFzz" gives -1. A prefix
    // with no digits gives 0, and an unknown prefix such as "&X" gives 0.
    if (s.at(0) == QLatin1Char('&')) {
        double v = 0;
        qsizetype end = 0;
        int digits = 0;
        if (ReadRadix(s, 0, &v, &end, &digits))
            return v;
        return 0.0;
    }
    std::string clean;
    qsizetype i = 0;
    // Only a single leading sign is read, so "--5" has no digits and yields 0.
    if (s.at(0) == QLatin1Char('-') || s.at(0) == QLatin1Char('+')) {
        if (s.at(0) == QLatin1Char('-'))
            clean.push_back('-');
        ++i;
    }
    int mantissa = 0;
    while (i < s.size() && IsDigit(s.at(i))) {
        clean.push_back(static_cast<char>(s.at(i).unicode()));
        ++mantissa;
        ++i;
    }
    if (i < s.size() && s.at(i) == QLatin1Char('.')) {
        clean.push_back('.');
        ++i;
        while (i < s.size() && IsDigit(s.at(i))) {
            clean.push_back(static_cast<char>(s.at(i).unicode()));
            ++mantissa;
            ++i;
        }
    }
    // Text with no leading digits, such as "abc", "-" or ".", yields 0.
    if (mantissa == 0)
        return 0.0;
    // The exponent is appended only when it has digits: "12e" reads as 12, "1.5D3" as 1500, and
    // "12x" as 12.
    if (i < s.size()) {
        const QChar e = s.at(i).toUpper();
        if (e == QLatin1Char('E') || e == QLatin1Char('D')) {
            std::string exp = "e";
            qsizetype k = i + 1;
            if (k < s.size() && (s.at(k) == QLatin1Char('+') || s.at(k) == QLatin1Char('-'))) {
                exp.push_back(static_cast<char>(s.at(k).unicode()));
                ++k;
            }
            int expDigits = 0;
            while (k < s.size() && IsDigit(s.at(k))) {
                exp.push_back(static_cast<char>(s.at(k).unicode()));
                ++expDigits;
                ++k;
            }
            if (expDigits > 0)
                clean += exp;
        }
    }
    // Too-large values raise Overflow, e.g. "1e400".
    bool outOfRange = false;
    const double v = StrtodC(clean, &outOfRange);
    if (outOfRange)
        RaiseOverflow();
    return v;
}

// ---- CStr ------------------------------------------------------------------------------------

QString CStr(float v) {
    // Seven significant digits of the float's shortest text: 0.1f gives "0.1". 16777216.0f rounds
    // to "1677722" with x=7 ≥ 7, so it prints "1.677722E+07".
    if (!std::isfinite(v))
        return NonFiniteText(v);
    return GeneralText(FloatDigits(v), 7);
}

// Fifteen significant digits hide binary noise: 0.1+0.2 rounds to "0.3".
QString CStr(double v) {
    if (!std::isfinite(v))
        return NonFiniteText(v);
    return GeneralText(DoubleDigits(v), 15);
}

// Plain decimal digits with no locale separators.
QString CStr(qint64 v) { return QString::number(v); }

QString CStr(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }

// An empty variant gives an empty string. Signed and unsigned integers print as plain digits, and
// every other type uses QVariant::toString.
QString CStr(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::Bool:
        return CStr(v.toBool());
    case QMetaType::Float:
        return CStr(v.toFloat());
    case QMetaType::Double:
        return CStr(v.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return QString::number(v.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return QString::number(v.toULongLong());
    case QMetaType::QString:
        return v.toString();
    default:
        return v.toString();
    }
}

// ---- Format ----------------------------------------------------------------------------------

QString Format(double v, const QString& pattern) {
    // Non-finite values ignore the pattern, an empty pattern gives CStr's text, and named formats
    // are checked before sections are split.
    if (!std::isfinite(v))
        return NonFiniteText(v);
    if (pattern.isEmpty())
        return CStr(v);
    bool named = false;
    const QString n = NamedNumberFormat(v, pattern, &named);
    if (named)
        return n;
    // Example: "0.00;(0.00)" with -1.5 uses the second section on the magnitude and gives
    // "(1.50)"; without that section the result is "-1.50". The zero section applies only to an
    // exact zero, so a value that merely rounds to zero uses the positive or negative section.
    const QStringList sections = SplitSections(pattern);
    // positive;negative;zero - an empty or missing section falls back to the first.
    if (v == 0.0 && sections.size() >= 3 && !sections.at(2).isEmpty())
        return FormatSection(0.0, Tokenize(sections.at(2)), false);
    if (v < 0 && sections.size() >= 2 && !sections.at(1).isEmpty())
        return FormatSection(-v, Tokenize(sections.at(1)), false);
    // -0.0 compares equal to 0.0 and is not below zero, so it never gets a minus sign.
    return FormatSection(std::fabs(v), Tokenize(sections.at(0)), v < 0);
}

// to_chars without a format writes the float's shortest round-trip text; from_chars reads that
// text back as the nearest double, so 0.1f becomes the double 0.1.
QString Format(float v, const QString& pattern) {
    if (!std::isfinite(v))
        return NonFiniteText(v);
    // Through the float's shortest text, so 0.1f formats as 0.1 and not 0.100000001.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    double asDouble = 0;
    std::from_chars(buf, r.ptr, asDouble);
    return Format(asDouble, pattern);
}

// ---- dates -----------------------------------------------------------------------------------

QString DatePatternFromQt(const QString& qtFormat) {
    // Translates a Qt date format into this file's pattern syntax. 'd' and 'y' are kept, 'M'
    // becomes 'm', and quoted text and every other character are backslash-escaped so that they
    // print literally. Example: "dd.MM.yyyy" becomes "dd\.mm\.yyyy". A '/' is escaped too, so it
    // prints as '/' and not as the locale's date separator.
    QString out;
    for (qsizetype i = 0; i < qtFormat.size(); ++i) {
        const QChar c = qtFormat.at(i);
        if (c == QLatin1Char('d') || c == QLatin1Char('y')) {
            out += c;
        } else if (c == QLatin1Char('M')) {
            out += QLatin1Char('m');
        } else if (c == QLatin1Char('\'')) {
            // 'text' is literal; '' is one quote.
            const qsizetype close = qtFormat.indexOf(QLatin1Char('\''), i + 1);
            const qsizetype end = close < 0 ? qtFormat.size() : close;
            const QString text = qtFormat.mid(i + 1, end - i - 1);
            // An empty quoted pair ('') writes one escaped quote; otherwise each quoted character
            // is escaped in turn.
            for (const QChar t : text.isEmpty() && close == i + 1 ? QString(QLatin1Char('\'')) : text) {
                out += QLatin1Char('\\');
                out += t;
            }
            i = end;
        } else {
            out += QLatin1Char('\\');
            out += c;
        }
    }
    return out;
}

QString FormatDateTime(const QDateTime& t, const QString& pattern) {
    const NumberLocale& loc = LocaleStorage();
    // "Short Date" is replaced by the locale's pattern. "dd/mm/yyyy" is used when that pattern is
    // empty or is itself "Short Date", which would otherwise recurse without end.
    if (pattern.compare(QLatin1String("Short Date"), Qt::CaseInsensitive) == 0) {
        const bool usable = !loc.ShortDate.isEmpty() && loc.ShortDate.compare(pattern, Qt::CaseInsensitive) != 0;
        return FormatDateTime(t, usable ? loc.ShortDate : QStringLiteral("dd/mm/yyyy"));
    }
    const QDate date = t.date();
    const QTime time = t.time();

    enum class Kind { Year4, Year2, DayOfYear, Month, Minute, MonthName, MonthLong, Day,
                      DayName, DayLong, Hour, Second, Literal, TimeSep, DateSep };
    struct Part { Kind K; int Width; QString Text; };
    QList<Part> parts;
    auto literal = [&](const QString& s) {
        if (!parts.isEmpty() && parts.back().K == Kind::Literal)
            parts.back().Text += s;
        else
            parts.append({Kind::Literal, 0, s});
    };
    // Runs of one letter, in either case, form one field. Over-long runs are capped and the rest
    // is read again: "yyyyyy" gives a four-digit year then a two-digit one, "mmmmm" a long month
    // name then a one-digit month, and a lone "y" is the day of the year.
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        const QChar lc = c.toLower();
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern.at(i + run).toLower() == lc)
            ++run;
        if (lc == QLatin1Char('y')) {
            if (run >= 4) { parts.append({Kind::Year4, 4, {}}); run = 4; }
            else if (run >= 2) { parts.append({Kind::Year2, 2, {}}); run = 2; }
            else parts.append({Kind::DayOfYear, 1, {}});
        } else if (lc == QLatin1Char('m')) {
            if (run >= 4) { parts.append({Kind::MonthLong, 4, {}}); run = 4; }
            else if (run == 3) parts.append({Kind::MonthName, 3, {}});
            else parts.append({Kind::Month, static_cast<int>(run), {}});
        } else if (lc == QLatin1Char('d')) {
            if (run >= 4) { parts.append({Kind::DayLong, 4, {}}); run = 4; }
            else if (run == 3) parts.append({Kind::DayName, 3, {}});
            else parts.append({Kind::Day, static_cast<int>(run), {}});
        } else if (lc == QLatin1Char('h')) {
            // Hour, minute and second runs cap at two, so "hhh" gives a two-digit hour and then a
            // one-digit one.
            run = std::min<qsizetype>(run, 2);
            parts.append({Kind::Hour, static_cast<int>(run), {}});
        } else if (lc == QLatin1Char('n')) {
            run = std::min<qsizetype>(run, 2);
            parts.append({Kind::Minute, static_cast<int>(run), {}});
        } else if (lc == QLatin1Char('s')) {
            run = std::min<qsizetype>(run, 2);
            parts.append({Kind::Second, static_cast<int>(run), {}});
        } else if (c == QLatin1Char(':')) {
            run = 1;
            parts.append({Kind::TimeSep, 0, {}});
        } else if (c == QLatin1Char('/')) {
            run = 1;
            parts.append({Kind::DateSep, 0, {}});
        } else if (c == QLatin1Char('\\')) {
            run = 1;
            if (i + 1 < pattern.size()) {
                literal(pattern.at(i + 1));
                run = 2;
            }
        } else if (c == QLatin1Char('"')) {
            const qsizetype close = pattern.indexOf(QLatin1Char('"'), i + 1);
            const qsizetype end = close < 0 ? pattern.size() : close;
            literal(pattern.mid(i + 1, end - i - 1));
            // The run covers the closing quote. With no closing quote it runs past the end, which
            // ends the loop.
            run = end - i + 1;
        } else {
            run = 1;
            literal(c);
        }
        i += run;
    }

    // "m"/"mm" means minutes right after an hour or right before seconds (separators between
    // them do not count).
    auto isField = [](Kind k) {
        return k != Kind::Literal && k != Kind::TimeSep && k != Kind::DateSep;
    };
    // Examples: in "hh:mm" the 'mm' follows an hour, and in "mm:ss" it precedes seconds, so both
    // become minutes. In "dd/mm" the 'mm' stays a month. Literals and separators between fields
    // are skipped when looking for neighbours.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i].K != Kind::Month)
            continue;
        qsizetype p = i - 1;
        while (p >= 0 && !isField(parts[p].K))
            --p;
        qsizetype n = i + 1;
        while (n < parts.size() && !isField(parts[n].K))
            ++n;
        if ((p >= 0 && parts[p].K == Kind::Hour) || (n < parts.size() && parts[n].K == Kind::Second))
            parts[i].K = Kind::Minute;
    }

    // Month and day names come from the C locale, so they are English whatever the NumberLocale
    // holds.
    const QLocale c = QLocale::c();
    // A width of 2 or more zero-pads to that width (year 5 as "yyyy" gives "0005"); a width of 1
    // prints without padding.
    auto num = [](int v, int width) {
        return width >= 2 ? QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0')) : QString::number(v);
    };
    QString out;
    for (const Part& p : parts) {
        switch (p.K) {
        case Kind::Year4: out += num(date.year(), 4); break;
        case Kind::Year2: out += num(date.year() % 100, 2); break;
        case Kind::DayOfYear: out += QString::number(date.dayOfYear()); break;
        case Kind::Month: out += num(date.month(), p.Width); break;
        case Kind::MonthName: out += c.monthName(date.month(), QLocale::ShortFormat); break;
        case Kind::MonthLong: out += c.monthName(date.month(), QLocale::LongFormat); break;
        case Kind::Day: out += num(date.day(), p.Width); break;
        case Kind::DayName: out += c.dayName(date.dayOfWeek(), QLocale::ShortFormat); break;
        case Kind::DayLong: out += c.dayName(date.dayOfWeek(), QLocale::LongFormat); break;
        case Kind::Hour: out += num(time.hour(), p.Width); break;
        case Kind::Minute: out += num(time.minute(), p.Width); break;
        case Kind::Second: out += num(time.second(), p.Width); break;
        case Kind::TimeSep: out += loc.TimeSeparator; break;
        case Kind::DateSep: out += loc.DateSeparator; break;
        case Kind::Literal: out += p.Text; break;
        }
    }
    return out;
}

} // namespace Vb
