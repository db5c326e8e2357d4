#pragma once
// The conversion log of a triggered mapping run (log.txt), as the mapping progress window reads
// it: CR LF lines of comma-separated fields; field 1 holds a time in front of a "/", field 2 a
// count, and only their digits count (a thousands separator, a unit or a decimal point is
// dropped). The second line sets how many fields every line has. A line's rate is
// 4096 x count / (time / 8), 0 when the time is 0. The last line and the piece after the last
// CR LF may still be being written and are left out; line 0 is never mapped. A line that cannot
// be read (too few fields, a number too long) is skipped: its rate is 0 and the others keep
// their places.
#include <QString>
#include <vector>

namespace MappingLog {

// A log larger than this is not read (a map of a million pixels stays well below it).
inline constexpr qint64 MaxLogBytes = 256ll * 1024 * 1024;

// The digits of a field as a number; -1 when there are too many to be one.
double Digits(const QString& field);
// The rates of lines 0 to n - 2 of a log text (n: its number of CR LF); a skipped line is
// reported in `bad` (when given) and has rate 0.
std::vector<double> Rates(const QString& text, qint32* pieces = nullptr, std::vector<bool>* bad = nullptr);
// The rows x columns map of the rates: cell (r, c) holds the rate of line c + r x columns + 1.
// Empty when there is not one full row.
std::vector<std::vector<double>> Map(const QString& text, qint32 columns);

} // namespace MappingLog

