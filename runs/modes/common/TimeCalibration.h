#pragma once
// The time calibration of a curve: the time range it was measured in and the width of one of
// its channels. One curve holds counts of one calibration only: counts added at another range
// or another width would sit at channels that mean other times, and the curve, its peak and
// its lifetime estimate would describe neither.
#include <QString>
#include <QtGlobal>

class CTreeItem;

struct TimeCalibration {
    double RangeNs = 0.0;       // 0: not known (a curve read from a file or copied)
    float NsPerChannel = 0.0f;  // 0: not known (an uncalibrated range)

    // What the item's counts were measured with.
    static TimeCalibration Of(const CTreeItem& item);

    // The two calibrations are known to differ: in range, when both know theirs, or in the
    // width of a channel, when both know theirs. What one side does not know never differs.
    bool DiffersFrom(const TimeCalibration& other) const;

    // "200ns, 0.3086ns/ch", with whatever is known ("" when nothing is).
    QString Text() const;
};
