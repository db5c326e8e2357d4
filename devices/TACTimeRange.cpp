/*
 * Maps a time range 1..15 to the TAC's range code and multiplier code through the fixed table
 * above, and maps a pair of codes back to its range. SetTimeRange sends the codes to the hub,
 * stores the range in the settings and sets MGlobals::TACRangeIndex, which NsPerChannel then uses
 * as the row of the calibration table. The other getters ask the hub each time, so they report
 * what the TAC now holds.
 */
#include "TACTimeRange.h"
#include "IKVHub.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "VersionInfo.h"
#include <array>

namespace {
// Range code and multiplier code of ranges 1..15 (50 ns, 100 ns, 200 ns, 500 ns ... 2 ms).
constexpr std::array<std::pair<qint32, qint32>, 15> kCodes{{
    {1, 1}, {2, 1}, {4, 1}, {1, 2}, {2, 2}, {4, 2}, {1, 4}, {2, 4},
    {4, 4}, {1, 8}, {2, 8}, {4, 8}, {1, 16}, {2, 16}, {4, 16},
}};
}

std::pair<qint32, qint32> TACTimeRange::Codes(qint32 index) {
    // Any index outside 1..15 gives {0, 0}; SetTimeRange takes that as "no range" because every
    // entry has a range code of at least 1. Example: Codes(4) reads kCodes[3], which is {1, 2}.
    if (index < 1 || index > static_cast<qint32>(kCodes.size())) return {0, 0};
    return kCodes[static_cast<size_t>(index - 1)];
}

qint32 TACTimeRange::IndexOf(qint32 rangeCode, qint32 mulCode) {
    // A linear search over the 15 entries; each pair appears once, so the first match is the only
    // one. Example: IndexOf(2, 4) matches kCodes[7] and returns 8.
    for (size_t i = 0; i < kCodes.size(); ++i)
        if (kCodes[i] == std::pair<qint32, qint32>{rangeCode, mulCode}) return static_cast<qint32>(i) + 1;
    return 0;
}

void TACTimeRange::SetTimeRange(qint32 index) {
    const auto [range, mul] = Codes(index);
    if (range == 0) {
        MDebug::LogMessage(QStringLiteral("TACTimeRange.SetTimeRange: the TAC has no range ") + QString::number(index), MDebug::Warning);
        return;
    }
    // The hub gets the codes first; the setting and the global index are written only for a range
    // that has codes.
    m_hub.SetTACRange(range, mul);
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings"), QStringLiteral("LastTAC"), index);
    // NsPerChannel reads the calibration row through this global, so after this line it gives the
    // new range's width.
    MGlobals::TACRangeIndex = static_cast<qint16>(index);
}

double TACTimeRange::TimeRangeNs() { return m_hub.GetTACRange(); }

double TACTimeRange::NsPerChannel() {
    const auto& t = MGlobals::TCalTable;
    const qint32 i = MGlobals::TACRangeIndex;
    // A calibration table that is not dimensioned, or a range index outside its bounds, gives 0
    // rather than reading outside the table.
    return t.IsDimensioned() && i >= t.LBound() && i <= t.UBound() ? static_cast<double>(t(i)) : 0.0;
}

// Built from the hub's present codes, so a range set on the hub by other code is reported too;
// codes that no entry has give 0.
qint32 TACTimeRange::TimeRangeIndex() { return IndexOf(m_hub.tacrange(), m_hub.TACMul()); }

QString TACTimeRange::TimeRangeText() { return m_hub.GetTACRangeStr(); }
