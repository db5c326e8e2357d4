#pragma once
// The TAC's time calibration file (.cal): single-byte text with CR LF line ends, one line per
// TAC range ("<range>;<ns per channel>", 50 ns to 2 ms in order) and an optional sixteenth
// line with the biased amplifier's divider. Numbers are written and read with the user's
// decimal sign. Only the order of the lines gives the range: the names in front of the
// semicolons are written for people and ignored when read.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

template <typename T> class VbArray;

namespace TimeCalFile {

constexpr int RangeCount = 15;
// Larger files are refused before they are read: a calibration file is a few hundred bytes.
constexpr qint64 MaxFileBytes = 64 * 1024;
// Fewer than 15 non-empty lines.
constexpr qint32 ErrPastEnd = 62;

// "50ns" ... "2ms": the name written in front of line n's value (n = 1..15).
QString RangeName(int n);
// The span in ns of the range of line n (50 ... 2000000); 0 outside 1..15.
double RangeSpanNs(int n);
// The line (1..15) that holds the calibration of a time range of the given span; 0 when the
// file has no line for it (a span of the hub TDC card between the TAC's ranges).
int LineOfSpan(double ns);

struct Content {
    std::array<float, RangeCount> Values{};  // ns per channel of ranges 1..15 (index 0 = range 1)
    std::optional<float> Divider;             // the sixteenth line, when it is not empty
    QStringList Lines;                        // the 15 value lines as read, for the log
};

// Reads the file's text: empty lines before and between the 15 value lines are skipped; the
// line right after the 15th is the divider when it is not empty. The value of a line is the
// text behind its first semicolon (the whole line without one), blanks around it removed.
// Raises ErrPastEnd for fewer than 15 value lines and 13 for a value that is not a number.
Content Parse(const QByteArray& bytes);

// The file's text from the base table (indices 1..15); the divider line only when the divider
// is not 0.
QByteArray Compose(const VbArray<float>& base, float divider);

} // namespace TimeCalFile
