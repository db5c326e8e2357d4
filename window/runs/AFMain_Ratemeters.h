#pragma once
// The background rate meters' rules that hold whatever the window shows: the channel labels,
// which hub TDC rate meter serves a channel, the number and ratio texts, the accepted rate
// period and the counter board's set-up for one gate period.
#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>
#include <vector>

class StatusPanel;

namespace RateMeters {

// The panel text's prefix of channel 1..6 ("Start Rate: ", ...); SAFE mode renames 4 and 5.
QString Prefix(int channel, bool safeMode);
// The hub TDC card's rate meter that channel 1..6 reads; -1 for a channel it does not serve.
int HubMeter(int channel);
// A rate as the panels show it: whole, with digit grouping.
QString RateText(qint32 reading);
// The TAC ratio (percent) as the ALPHA panel shows it ("002.22%").
QString RatioText(double alpha);
// 100 x the smaller / the larger of the start and stop readings; none when both are 0.
std::optional<double> TACRatio(qint32 start, qint32 stop);
// The ALPHA panel as it is while nothing feeds it: hidden, with its first text, tip and look, so
// that no ratio of an earlier measurement or of stopped meters stays on show.
void ClearRatioPanel(StatusPanel& alpha);
// The rate period the meters run at for the period in the settings (seconds).
qint32 AcceptedPeriod(qint32 period, bool hubTDC);

// One counter-board call of the set-up: the routine, the counter (the signal for
// Select_Signal) and its two codes (the second unused where the routine takes one).
struct CounterStep {
    QString Routine;
    quint32 Counter = 0;
    quint32 A = 0;
    quint32 B = 0;
    bool operator==(const CounterStep&) const = default;
};
// The calls that set the enabled channels' counters and the gate up for the next period: each
// channel counts its input while counter 0's single pulse is high, which starts a tenth of a
// period after programming and lasts one period.
std::vector<CounterStep> GateSequence(const std::array<bool, 6>& channels, qint32 period, double timebase);
// Makes one call on the board in use.
void Run(const CounterStep& step);

} // namespace RateMeters
