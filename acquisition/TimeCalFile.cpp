/*
 * Reads and writes the TAC calibration text. Parse keeps the first 15 non-empty lines, takes the
 * divider from the line right after them, and converts each line with ValueOf. Compose writes the
 * 15 lines behind their RangeName, followed by the divider when there is one.
 */
#include "TimeCalFile.h"
#include "AppError.h"
#include "Cp1252.h"
#include "RegText.h"
#include "Vb.h"
#include "VbArray.h"

namespace TimeCalFile {

namespace {
const QString kSource = QStringLiteral("Kestrova.TimeCalFile");

// Takes the text behind the first semicolon, or the whole line when it has none, with blanks
// trimmed: "200ns; 0.05" gives "0.05".
float ValueOf(const QString& line) {
    const qsizetype semicolon = line.indexOf(QLatin1Char(';'));
    const QString text = (semicolon < 0 ? line : line.mid(semicolon + 1)).trimmed();
    return Vb::CSng(text);
}
} // namespace

QString RangeName(int n) {
    static const char* const names[RangeCount] = {"50ns", "100ns", "200ns", "500ns", "1us",  "2us",  "5us", "10us",
                                                  "20us", "50us",  "100us", "200us", "500us", "1ms", "2ms"};
    return n >= 1 && n <= RangeCount ? QString::fromLatin1(names[n - 1]) : QString();
}

double RangeSpanNs(int n) {
    static constexpr double spans[RangeCount] = {50,    100,    200,    500,    1000,   2000,    5000,    10000,
                                                 20000, 50000,  100000, 200000, 500000, 1000000, 2000000};
    return n >= 1 && n <= RangeCount ? spans[n - 1] : 0.0;
}

int LineOfSpan(double ns) {
    for (int n = 1; n <= RangeCount; ++n)
        if (RangeSpanNs(n) == ns) return n;
    return 0;
}

Content Parse(const QByteArray& bytes) {
    const QStringList lines = RegText::SplitLines(bytes);
    Content c;
    qsizetype next = 0;
    // Empty lines are skipped, so they never move a value onto another range's line.
    while (c.Lines.size() < RangeCount) {
        if (next >= lines.size()) throw AppError(ErrPastEnd, kSource, QStringLiteral("Input past end of file"));
        const QString& line = lines.at(next++);
        if (!line.isEmpty()) c.Lines << line;
    }
    // The end of the file here only means there is no divider.
    if (next < lines.size() && !lines.at(next).isEmpty()) c.Divider = Vb::CSng(lines.at(next).trimmed());
    for (int n = 0; n < RangeCount; ++n) c.Values[static_cast<size_t>(n)] = ValueOf(c.Lines.at(n));
    return c;
}

QByteArray Compose(const VbArray<float>& base, float divider) {
    QString text;
    for (int n = 1; n <= RangeCount; ++n) {
        // An undimensioned table or an index outside its bounds writes 0 for that range, so the
        // file always has 15 value lines.
        const float v = base.IsDimensioned() && n >= base.LBound() && n <= base.UBound() ? base(n) : 0.0f;
        text += RangeName(n) + QLatin1Char(';') + Vb::CStr(v) + QStringLiteral("\r\n");
    }
    // A divider of 0 writes no line, and Parse reads that back as no divider.
    if (divider != 0.0f) text += Vb::CStr(divider) + QStringLiteral("\r\n");
    return Cp1252::Encode(text);
}

} // namespace TimeCalFile
