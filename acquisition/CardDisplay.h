#pragma once
// The parts of a card poll that every card shares: the peak of the live curve, the "PEAK" and
// "DEADTIME" panel texts and the live Y-axis rule. The card drivers use them too.
#include "VbArray.h"
#include <QString>
#include <QtGlobal>
#include <functional>

class ICardHost;

namespace CardDisplay {

// Maximum of a curve and its channel (the array's own index; the first of equal maxima wins).
// An empty curve gives 0 at channel 0.
struct Peak {
    float Maximum = 0.0f;
    qint32 Channel = 0;
};
Peak FindPeak(const VbArray<float>& curve);

// "Peak: <channel>;<maximum>  ", a whole maximum as a whole number however large.
QString PeakText(qint32 channel, float maximum);
// "Deadtime: <percent as 000>%"
QString DeadTimeText(double percent);

// The live Y maximum kept across ticks, and the request to restart it (ResetMaxFlag).
struct LiveMaximum {
    qint32 Value = 0;
    bool ResetRequested = false;
};

// Y axis after a poll: in the all-traces view auto-scaled once; on a log axis its maximum from
// GetMax; else the live maximum grows to 1.3 x the curve's maximum whenever
// the curve reaches it (a reset request starts it again from 0); then the Y minimum by the
// axis type.
void UpdateLiveYAxis(ICardHost& host, float maximum, LiveMaximum& live);

// The dead time measured across polls: every tenth poll reads the run and live clocks (in that
// order) and, when the run clock moved on, takes the share of it the live clock lost (0 .. 100
// %); the "DEADTIME" panel shows it.
struct DeadTimeMeter {
    float LastReal = 0.0f, LastLive = 0.0f;
    qint32 PollCount = 0;
    double Percent = 0.0;
};
void PollDeadTime(ICardHost& host, DeadTimeMeter& meter, const std::function<float()>& runTime, const std::function<float()>& liveTime);

} // namespace CardDisplay
