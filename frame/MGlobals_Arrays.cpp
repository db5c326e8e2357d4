// General routines of the global module: curve arrays and byte/long conversion.
#include "MGlobalsRoutines.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "Vb.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace MGlobals {

namespace Detail {

// Logs both arrays' lower and upper bounds as one critical line, then calls FatalError with no
// message, so the fatal box shows that logged line as its reason.
void ArrayBoundsMismatch(qint32 lowerA, qint32 lowerB, qint32 upperA, qint32 upperB)
{
    MDebug::LogMessage(QStringLiteral("MGlobals.AddArrays: array bounds do not match! i1L=") + Vb::CStr(lowerA) +
                           QStringLiteral(", i2L=") + Vb::CStr(lowerB) + QStringLiteral(", i1U=") + Vb::CStr(upperA) +
                           QStringLiteral(", i2U=") + Vb::CStr(upperB),
                       MDebug::Critical);
    FatalError(QString());
    std::abort(); // FatalError with the closing flag does not return
}

} // namespace Detail

// Only a variant list or a string list is accepted; anything else is logged and ends the program.
// Each element is compared with the one before it, so a list of zero or one element counts as
// equal, and [1, 1, 2] stops at the pair (1, 2). A pair that QVariant cannot order counts as
// unequal.
bool IsEqual(const QVariant& items)
{
    const int type = items.typeId();
    if (type != QMetaType::QVariantList && type != QMetaType::QStringList) {
        MDebug::LogMessage(QStringLiteral("MGlobals.IsEqual: vItems is not an array!"), MDebug::Critical);
        FatalError(QString());
        return false;
    }
    const QVariantList list = items.toList();
    for (qsizetype i = 1; i < list.size(); ++i)
        if (QVariant::compare(list.at(i), list.at(i - 1)) != QPartialOrdering::Equivalent)
            return false;
    return true;
}

VbArray<float> ShiftArray(const VbArray<float>& a, qint16 n)
{
    if (!a.IsDimensioned() || n == 0)
        return a;
    const qint32 lower = a.LBound();
    const qint32 upper = a.UBound();
    VbArray<float> shifted(lower, upper);
    if (n > 0) {
        // Element lower + k goes to lower + n - 1 + k, so a shift of 1 leaves everything in place.
        const qint64 first = static_cast<qint64>(lower) + n - 1;
        for (qint64 k = 0; lower + k <= upper && first + k <= upper; ++k)
            shifted(static_cast<qint32>(first + k)) = a(static_cast<qint32>(lower + k));
    } else {
        // The elements from index abs(n) on fill the array from its lower bound.
        const qint64 source = -static_cast<qint64>(n);
        for (qint64 k = 0; lower + k <= upper; ++k) {
            const qint64 from = source + k;
            if (from >= lower && from <= upper)
                shifted(static_cast<qint32>(lower + k)) = a(static_cast<qint32>(from));
        }
    }
    return shifted;
}

// The curve whose peak comes earlier is moved later by the gap, and the other is returned as it
// is. Shift is positive when A moved, negative when B moved, and 0 when both peaks share an index.
// Peaks at 10 in A and 14 in B give Shift 4 and A passed through ShiftArray with 5.
PeakMatchedPair MatchPeaks(const VbArray<float>& a, const VbArray<float>& b)
{
    auto peakOf = [](const VbArray<float>& c) {
        float maximum = std::numeric_limits<float>::lowest();
        // Starting from the lowest float and the lower bound, an array with no element above that
        // floor reports its lower bound as the peak, or 0 when it has no elements.
        qint32 index = c.IsDimensioned() && c.Count() > 0 ? c.LBound() : 0;
        FindMaxSingle(c, maximum, index);
        return index;
    };
    // ShiftArray counts its move from 1: a move by d channels passes d + 1.
    auto moved = [](const VbArray<float>& c, qint32 d) {
        return ShiftArray(c, static_cast<qint16>(std::min<qint32>(d + 1, std::numeric_limits<qint16>::max())));
    };
    PeakMatchedPair pair{a, b, 0};
    const qint32 pa = peakOf(a), pb = peakOf(b);
    if (pa < pb) {
        pair.Shift = pb - pa;
        pair.A = moved(a, pair.Shift);
    } else if (pb < pa) {
        pair.Shift = -(pa - pb);
        pair.B = moved(b, pa - pb);
    }
    return pair;
}

namespace {
// The first element strictly above the running maximum wins; the caller's maximum is a floor.
template <typename T>
void FindMax(const VbArray<T>& a, T& maximum, qint32& index)
{
    // An undimensioned array leaves the caller's maximum and index untouched; on equal values the
    // earliest index stays.
    if (!a.IsDimensioned())
        return;
    for (qint32 i = a.LBound(); i <= a.UBound(); ++i) {
        if (a(i) > maximum) {
            maximum = a(i);
            index = i;
        }
    }
}
}

void FindMaxSingle(const VbArray<float>& a, float& maximum, qint32& index) { FindMax(a, maximum, index); }

void FindMaxLong(const VbArray<qint32>& a, qint32& maximum, qint32& index) { FindMax(a, maximum, index); }


// Bytes are packed four to a value, least significant first, and a short last group gets zero high
// bytes: 01 02 03 04 05 gives 0x04030201 and 0x00000005. Empty input yields bounds 0..-1; a byte
// array not starting at 0 ends the program.
VbArray<qint32> ConvertByteToLong(const VbArray<quint8>& bytes)
{
    if (!bytes.IsDimensioned() || bytes.Count() == 0)
        return VbArray<qint32>(0, -1);
    if (bytes.LBound() != 0) {
        MDebug::LogMessage(
            QStringLiteral("MGlobals.ConvertByteToLong: ConvertByteToLong passed a non 0-based byte array!"),
            MDebug::Critical);
        FatalError(QString());
        return VbArray<qint32>();
    }
    const qint32 count = (bytes.Count() + 3) / 4;
    VbArray<qint32> values(0, count - 1);
    for (qint32 i = 0; i < count; ++i) {
        quint32 v = 0;
        for (qint32 b = 0; b < 4; ++b) {
            const qint32 at = i * 4 + b;
            if (at < bytes.Count())
                v |= static_cast<quint32>(bytes(at)) << (8 * b);
        }
        values(i) = static_cast<qint32>(v);
    }
    return values;
}

// Each value becomes four bytes, lowest first, in a 0-based array whatever the source's bounds,
// because the source is read through its storage from position 0.
VbArray<quint8> ConvertLongToByte(const VbArray<qint32>& values)
{
    const qint32 count = values.Count();
    VbArray<quint8> bytes(0, count * 4 - 1);
    for (qint32 i = 0; i < count; ++i) {
        const quint32 v = static_cast<quint32>(values.Values()[static_cast<size_t>(i)]);
        for (qint32 b = 0; b < 4; ++b)
            bytes(i * 4 + b) = static_cast<quint8>((v >> (8 * b)) & 0xFFu);
    }
    return bytes;
}

} // namespace MGlobals
