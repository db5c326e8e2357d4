#pragma once
// The hub's own TAC as the time-range target: its 15 ranges from 50 ns to 2 ms, each sent as a
// range code and a multiplier code, and the time per channel the TAC calibration gives it.
#include "ITimeRangeTarget.h"
#include <utility>

class IKVHub;

class TACTimeRange : public ITimeRangeTarget {
public:
    explicit TACTimeRange(IKVHub& hub) : m_hub(hub) {}

    // The TAC's range code and multiplier code of range 1..15 ({0, 0} outside).
    static std::pair<qint32, qint32> Codes(qint32 index);
    // The range 1..15 of a range code and multiplier code (0: no range has them).
    static qint32 IndexOf(qint32 rangeCode, qint32 mulCode);

    // Sends the range's codes to the hub, makes the range the one the calibration reads
    // (TACRangeIndex) and stores it (Settings\LastTAC). A range outside 1..15 changes nothing.
    void SetTimeRange(qint32 index) override;
    double TimeRangeNs() override;
    // The calibration table's value for the present range (0: uncalibrated).
    double NsPerChannel() override;
    // The range whose codes the hub's TAC was last set to (0: none).
    qint32 TimeRangeIndex() override;
    // The hub's text of its TAC's range.
    QString TimeRangeText() override;

private:
    IKVHub& m_hub;
};
