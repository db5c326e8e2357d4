#pragma once
// The global module's toolbox: tests on objects and check boxes, number and bit helpers,
// array helpers for curve data, text helpers, and small window and process helpers.
#include "VbArray.h"
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>
#include <algorithm>

class QCheckBox;
class QFontMetrics;
class QRect;
class QWidget;

namespace MGlobals {

// ---- Object and control tests ---------------------------------------------------------------

// True when the reference is set (raw pointers, smart pointers, QPointer).
template <typename P>
bool IsSomething(const P& reference) { return static_cast<bool>(reference); }
template <typename P>
bool IsNothing(const P& reference) { return !IsSomething(reference); }

// Checked / unchecked; the grey (partially checked) state is neither. A null box is neither.
bool IsChecked(const QCheckBox* box);
bool IsUnchecked(const QCheckBox* box);
// Qt::Checked for True, Qt::Unchecked for False.
Qt::CheckState BoolToCheckValue(bool value);

// Enables or disables every control inside the frame (frames among them with their own
// contents), then the frame itself.
void EnableFrame(QWidget* frame, bool enabled);
bool IsFrameEnabled(const QWidget* frame);

// Development-only branches of the callers never run in the delivered program.
constexpr bool InDesignEnvironment() { return false; }

// ---- Numbers --------------------------------------------------------------------------------

// a when a >= b, else b (a on a tie).
template <typename T>
T MaxValue(const T& a, const T& b) { return a >= b ? a : b; }
// a when a <= b, else b (a on a tie).
template <typename T>
T MinValue(const T& a, const T& b) { return a <= b ? a : b; }
// Values of any kind: numbers compare as numbers, other values by their text.
QVariant MaxValue(const QVariant& a, const QVariant& b);
QVariant MinValue(const QVariant& a, const QVariant& b);

// The value rounded to n decimals on its decimal text, halves away from zero with carry
// (2.5 -> 3, -2.5 -> -3, 0.196 with n = 2 -> 0.2). Float, Double and text keep their type;
// any other type shows "ArithRound function passed an invalid type!" and gives an invalid value.
QVariant ArithRound(const QVariant& value, qint16 decimals);

inline bool IsEven(qint64 n) { return n % 2 == 0; }
// round(log10(n') + 1), ties to even, with n' = 1.01 for n <= 0 and 1.1 for n = 1.
qint16 NumberOfDigits(qint32 n);
// log10 with the same guard as NumberOfDigits.
double Log10(double n);
double PowerOfTen(double x);
// Int((high - low + 1) x random + low), random uniform in [0, 1).
qint16 RandomInteger(qint16 low, qint16 high);
// The whole-number part of the value's decimal text.
qint16 IntegerPartOf(double value);
template <typename T, typename N>
void AddToValue(T& variable, const N& n) { variable = static_cast<T>(variable + n); }
template <typename T, typename N>
void SubtractFromValue(T& variable, const N& n) { variable = static_cast<T>(variable - n); }

// ---- Bits and bytes (bit numbers count from 0) ----------------------------------------------

// Bit numbers outside 0..7 raise error 6 (Overflow) where the result would leave the byte.
quint8 SetBit(qint32 bit, quint8 byte);
quint8 ClearBit(qint32 bit, quint8 byte);
quint8 ToggleBit(qint32 bit, quint8 byte);
// 1 when the bit is set, else 0.
quint8 TestBit(qint32 bit, quint8 byte);
quint8 LowByte(qint16 n);
// The high byte of the 16-bit pattern (negative numbers keep their bit pattern).
quint8 HighByte(qint16 n);
// l in 0..65535: l \ 256 and l mod 256. Out of range logs and makes the fatal report.
qint32 HiWord(qint32 l);
qint32 LoWord(qint32 l);
// Eight characters "0"/"1", most significant bit first.
QString ByteToBinary(quint8 byte);
// Four bytes per 32-bit integer, little-endian, both arrays indexed from 0. A byte array that
// does not start at 0 logs and makes the fatal report. A short last group is padded with 0.
VbArray<qint32> ConvertByteToLong(const VbArray<quint8>& bytes);
VbArray<quint8> ConvertLongToByte(const VbArray<qint32>& values);

// ---- Arrays ---------------------------------------------------------------------------------

template <typename T>
qint32 NumberOfElements(const VbArray<T>& a) { return a.IsDimensioned() ? a.UBound() - a.LBound() + 1 : 0; }

// True when the array has no first element.
template <typename T>
bool IsArrayEmpty(const VbArray<T>& a) { return a.Count() == 0; }

// True when every element equals the one before it.
template <typename T>
bool IsEqual(const VbArray<T>& a)
{
    for (size_t i = 1; i < a.Values().size(); ++i)
        if (!(a.Values()[i] == a.Values()[i - 1]))
            return false;
    return true;
}
// A list held in a variant; anything else logs "MGlobals.IsEqual: vItems is not an array!" and
// makes the fatal report.
bool IsEqual(const QVariant& items);

namespace Detail {
[[noreturn]] void ArrayBoundsMismatch(qint32 lowerA, qint32 lowerB, qint32 upperA, qint32 upperB);
}

// A copy of a with b(i) added to each a(i). Bounds that differ log and make the fatal report.
template <typename T>
VbArray<float> AddArrays(const VbArray<float>& a, const VbArray<T>& b)
{
    if (a.LBound() != b.LBound() || a.UBound() != b.UBound())
        Detail::ArrayBoundsMismatch(a.LBound(), b.LBound(), a.UBound(), b.UBound());
    VbArray<float> sum = a;
    for (qint32 i = a.LBound(); i <= a.UBound(); ++i)
        sum(i) = sum(i) + static_cast<float>(b(i));
    return sum;
}

// A copy in reverse element order, with the same bounds.
template <typename T>
VbArray<T> ReverseArray(const VbArray<T>& a)
{
    VbArray<T> r = a;
    std::reverse(r.Values().begin(), r.Values().end());
    return r;
}

// A new array with the same bounds: n = 0 and n = 1 copy; n > 1 moves the elements from the
// lower bound on to lower bound + n - 1 on; n < 0 takes the elements from index abs(n) on and
// puts them from the lower bound on. Places left over are 0.
VbArray<float> ShiftArray(const VbArray<float>& a, qint16 n);

// The display copies of a SAFE pair with their peaks matched: the curve whose first maximum
// lies in the earlier channel is moved up by the difference, so that both maxima land in the
// same channel; the other is copied as it is. Shift is the number of channels A moved (> 0) or
// B moved (< 0), 0 when the peaks already match. The run's live view, its completion and an
// item click all draw a pair through this one rule.
struct PeakMatchedPair {
    VbArray<float> A, B;
    qint32 Shift = 0;
};
PeakMatchedPair MatchPeaks(const VbArray<float>& a, const VbArray<float>& b);

// Walks the array from the lower bound up; an element strictly greater than maximum becomes
// the maximum and its index the index (the first of equal maxima wins; the starting maximum is
// a floor).
void FindMaxSingle(const VbArray<float>& a, float& maximum, qint32& index);
void FindMaxLong(const VbArray<qint32>& a, qint32& maximum, qint32& index);

template <typename T>
VbArray<T> CopyArray(const VbArray<T>& a) { return a; }

// ---- Text -----------------------------------------------------------------------------------

// True when the text holds any of \ / : * ? " < > |
bool HasInvalidFileNameChars(const QString& text);
// A new GUID as text in braces with dashes (38 characters, upper-case hexadecimal), or with
// strip the 32 hexadecimal digits alone; empty when none can be made.
QString NewGUIDString(bool strip = false);
// The path shortened with an ellipsis in its middle so that it fits the width in pixels when
// drawn with the metrics' font on one line. The path is changed in place and returned.
QString CompactPath(QString& path, int widthPixels, const QFontMetrics& metrics);
// Below 1024: "n bytes"; below 1 MiB: "x.xKb (n bytes)"; else "x.xMb (n bytes)".
QString FormatBytes(qint64 count);

// ---- Windows and processes ------------------------------------------------------------------

// Gives a framed widget a thin static edge (True) or a sunken client edge (False) and redraws
// it. Widgets without a frame are left alone.
void SetWindowEdge(QWidget* window, bool staticEdge);
// Takes the Close command away from the window: the title-bar close button goes and the window
// system can no longer close it (the program still can).
void RemoveCloseItem(QWidget* form);
// True when the form (or the second form, when given) is the active window and not minimised.
bool IsFormActive(const QWidget* form, const QWidget* secondForm = nullptr);
// True when the rectangle lies wholly inside the desktop (all screens' available area).
bool IsWindowOnDesktop(const QRect& rect);
bool IsWindowOnDesktop(const QWidget* window);
// Starts the program with its arguments (no shell) and waits until it ends, keeping the event
// loop running. Returns the exit code, or -1 when it could not be started or crashed.
int RunAndWait(const QString& program, const QStringList& arguments = {});

// A font as the program describes it: face, whole points, bold and italic.
struct FontDescription {
    QString FaceName;
    qint32 Size = 0;
    bool Bold = false;
    bool Italic = false;
};
// Filled by GetSystemFonts from the desktop's fonts.
extern FontDescription MessageFont;
extern FontDescription MenuFont;
extern FontDescription CaptionFont;
extern FontDescription StatusFont;
void GetSystemFonts();

} // namespace MGlobals
