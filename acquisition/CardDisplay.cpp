#include "CardDisplay.h"
#include "ICardHost.h"
#include "IGraph.h"
#include "Vb.h"
#include <algorithm>
#include <cmath>

namespace CardDisplay {

Peak FindPeak(const VbArray<float>& curve) {
    Peak p;
    if (curve.Count() == 0) return p;
    const float* v = curve.data();
    const qint32 n = curve.Count();
    // The maximum first, in four independent lanes (this runs on every poll tick over up to
    // 8192 channels), then the first channel that holds it. NaN never wins.
    float m[4] = {v[0], v[0], v[0], v[0]};
    qint32 k = 0;
    for (; k + 4 <= n; k += 4)
        for (int lane = 0; lane < 4; ++lane) m[lane] = v[k + lane] > m[lane] ? v[k + lane] : m[lane];
    for (; k < n; ++k) m[0] = v[k] > m[0] ? v[k] : m[0];
    float maximum = m[0];
    for (int lane = 1; lane < 4; ++lane) maximum = m[lane] > maximum ? m[lane] : maximum;
    qint32 best = 0;
    while (best < n && !(v[best] == maximum)) ++best;
    if (best == n) best = 0;   // every value NaN
    p.Maximum = v[best];
    p.Channel = curve.LBound() + best;
    return p;
}

QString PeakText(qint32 channel, float maximum) {
    // Counts are whole numbers and read as such at any size, as the spectra's peaks do; a
    // float's own text would turn to an exponent from eight digits on. A fraction keeps its text.
    const bool whole = std::isfinite(maximum) && maximum == std::trunc(maximum) && std::fabs(maximum) < 1e18f;
    const QString value = whole ? QString::number(static_cast<qint64>(maximum)) : Vb::CStr(maximum);
    return QStringLiteral("Peak: ") + Vb::CStr(channel) + QStringLiteral(";") + value + QStringLiteral("  ");
}

QString DeadTimeText(double percent) {
    return QStringLiteral("Deadtime: ") + Vb::Format(percent, QStringLiteral("000")) + QStringLiteral("%");
}

void UpdateLiveYAxis(ICardHost& host, float maximum, LiveMaximum& live) {
    IGraphAxis& y = host.Graph().YAxis();
    if (host.AllTracesView()) {
        y.AutoScaleNow();
    } else if (y.Log()) {
        y.SetMaximum(host.GetMax(maximum));
    } else {
        if (live.ResetRequested) {
            live.Value = 0;
            live.ResetRequested = false;
        }
        if (maximum >= static_cast<float>(live.Value)) {
            // Whole number, halves to even, as the live maximum is a Long.
            live.Value = static_cast<qint32>(std::nearbyint(static_cast<double>(maximum) * 1.3));
            y.SetMaximum(live.Value);
        }
    }
    host.FixYLog();
}

void PollDeadTime(ICardHost& host, DeadTimeMeter& meter, const std::function<float()>& runTime, const std::function<float()>& liveTime) {
    if (++meter.PollCount < 10) return;
    meter.PollCount = 0;
    const float real = runTime();
    const float live = liveTime();
    if (real > meter.LastReal) {
        const double dead = 100.0 - (static_cast<double>(live) - meter.LastLive) / (static_cast<double>(real) - meter.LastReal) * 100.0;
        meter.Percent = std::clamp(dead, 0.0, 100.0);
    }
    meter.LastReal = real;
    meter.LastLive = live;
    host.SetStatusPanelText(QStringLiteral("DEADTIME"), DeadTimeText(meter.Percent));
}

} // namespace CardDisplay
