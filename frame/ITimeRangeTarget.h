#pragma once
// What takes the measurement's time range: the hub's TAC, or the hub's TDC card when that is
// the acquisition card. The load picks one; the time-range window sets the range through it,
// and whoever needs the present range (the window's procedures, through TimeRangeNs(w), its
// captions, through TimeRangeText(w), the time-range window for the entry to select) or the
// width of a channel (the time calibration, a completed decay) asks it, never the hub's TAC,
// so nothing finds a range again by comparing times in ns. The one question asked of a
// range's length, whether it is past the TCSPC ranges, has its limit in one place
// (MTDC::IsMCSRange).
#include <QString>
#include <QtGlobal>

class ITimeRangeTarget {
public:
    virtual ~ITimeRangeTarget() = default;
    // Selects one of the target's own ranges: the TAC's ranges 1..15 (50 ns .. 2 ms), the hub
    // TDC card's TimeRangeTable entries.
    virtual void SetTimeRange(qint32 index) = 0;
    // The present range in ns (0: none known).
    virtual double TimeRangeNs() = 0;
    // ns per channel of the present range at the card's present number of channels (0: not
    // known, or the range is not calibrated).
    virtual double NsPerChannel() = 0;
    // The present range as the target's own index, the one SetTimeRange takes (the TAC's
    // 1..15, 0 for none; the hub TDC card's table entry, -1 for none).
    virtual qint32 TimeRangeIndex() = 0;
    // The present range as the captions show it ("200ns", "1.6us"; empty: none known).
    virtual QString TimeRangeText() = 0;
};
