// The fast multiscaler acquisition's steps: the card erased and set up, the buffer handed over,
// the card started, its status polled on a 250 ms tick until it stops, and the curve.
#include "FastMcsRun.h"
#include "Clock.h"
#include "MDebug.h"
#include "MGlobalsRoutines.h"
#include "ModeWindow.h"
#include "Vb.h"
#include "VbArray.h"
#include <algorithm>
#include <cmath>
#include <vector>

using MDebug::Log;

FastMcsRun::FastMcsRun(FastMcsAcquisition& acquisition, const Request& request)
    : m_acq(acquisition), c(acquisition.m_context), q(request), p(request.LogPrefix),
      suffix(QStringLiteral("P8") + QString::number(5 + std::clamp(acquisition.m_card, 1, 3))),
      known(acquisition.m_card >= 1 && acquisition.m_card <= 3),
      card(static_cast<MP788x::Card>(std::clamp(acquisition.m_card, 0, 3))), device(known ? MP788x::DeviceOf(card) : 0) {}

void FastMcsRun::Begin() {
    m_acq.m_stopRequest = false;
    m_acq.m_haltAskedNs = -1;
    startNs = Clock::Current().MonotonicNs();
}

bool FastMcsRun::Erase() {
    return m_acq.m_simulated || !m_acq.KnownCard(p, QStringLiteral("erasing card")) || m_acq.EraseCard(p) == 0;
}

void FastMcsRun::WriteProperties() {
    Log(p + QStringLiteral("writing the measurement properties to the card"));
    if (m_acq.m_simulated || !m_acq.KnownCard(p, QStringLiteral("writing the measurement properties"))) return;
    switch (m_acq.m_card) {
    case 1: MP7886E::SetDwellIndex(q.DwellIndex); break;
    case 2: MP7887::Setp87DwellIndex(q.DwellIndex); break;
    case 3: MP7888::Setp88DwellIndex(q.DwellIndex); break;
    }
    Log(p + QStringLiteral("card dwell index set to ") + QString::number(q.DwellIndex));
    switch (m_acq.m_card) {
    case 1: MP7886E::SetRange(q.Range); break;
    case 2: MP7887::Setp87Range(q.Range); break;
    case 3: MP7888::Setp88Range(q.Range); break;
    }
    Log(p + QStringLiteral("card range set to ") + QString::number(q.Range));
}

void FastMcsRun::LoadBuffer() {
    std::vector<qint32>& buffer = m_acq.m_buffer;
    // The buffer the card writes into: sized before the card is given it, then left alone.
    range = std::max(1, q.Range);
    buffer.assign(static_cast<size_t>(range), 0);
    Log(p + QStringLiteral("LBound(alFMCSData) = 0"));
    Log(p + QStringLiteral("UBound(alFMCSData) = ") + QString::number(range - 1));
    if (!q.Continue || !q.Preload.IsDimensioned()) return;
    Log(p + QStringLiteral("LBound(arLocData) = ") + QString::number(q.Preload.LBound()));
    Log(p + QStringLiteral("UBound(arLocData) = ") + QString::number(q.Preload.UBound()));
    for (qint32 i = 0; i < range; ++i)
        if (i + 1 >= q.Preload.LBound() && i + 1 <= q.Preload.UBound()) buffer[size_t(i)] = Vb::CLng(q.Preload(i + 1));
}

void FastMcsRun::SetSweepPreset() {
    Log(p + QStringLiteral("setting sweeps preset"));
    if (!m_acq.m_simulated && m_acq.KnownCard(p, QStringLiteral("setting card sweeps preset"))) m_acq.SetSweepPreset(q.SweepPreset);
    Log(p + QStringLiteral("card sweeps preset set to ") + QString::number(q.SweepPreset));
}

void FastMcsRun::StartCard() {
    const bool simulated = m_acq.m_simulated;
    Log(p + QStringLiteral("calling SetVBData") + suffix);
    qint32 status = 0;
    if (!simulated && m_acq.KnownCard(p, QStringLiteral("setting data array")))
        status = MP788x::Library(card).SetData(device, &m_acq.m_buffer);
    Log(p + QStringLiteral("SetVBData") + suffix + QStringLiteral(" returned ") + QString::number(status));
    Log(p + (q.Continue ? QStringLiteral("re-starting (continue)...") : QStringLiteral("starting...")));
    if (!simulated && m_acq.KnownCard(p, q.Continue ? QStringLiteral("re-starting") : QStringLiteral("starting")))
        status = MP788x::Library(card).Start(device, q.Continue ? 1 : 0);
    Log(p + QStringLiteral("StartP8x returned ") + QString::number(status));
}

void FastMcsRun::Poll() {
    display.emplace(250);
    alphaTick.emplace(5000);
    presetOn = m_acq.m_simulated || m_acq.PresetEnabled();
    wOverDwell = 1.0 / FastMcsAcquisition::GetFastMCSCal(m_acq.m_card, q.DwellIndex);
    while (!done) Pass();
}

void FastMcsRun::Pass() {
    c.Yield();
    if (m_acq.WhilePolling) m_acq.WhilePolling();
    if (!display->Due()) return;
    if (q.AnimateItem) frame = McsRun::NextFrame(c, q.AnimateItem, frame);
    const MP788x::AcqStatus st = ReadSweeps();
    ShowSweeps();
    CheckEnd(st);
    ShowBuffer();
}

MP788x::AcqStatus FastMcsRun::ReadSweeps() {
    MP788x::AcqStatus st;
    if (m_acq.m_simulated) {
        for (qint32& v : m_acq.m_buffer) ++v;
        simulatedSweeps += 1.0;
        sweeps = simulatedSweeps;
        if (q.SweepPreset != 0 && sweeps >= q.SweepPreset) done = true;
    } else if (m_acq.KnownCard(p, QStringLiteral("getting status"))) {
        st = m_acq.ReadStatus(p);
        sweeps = st.Sweeps();
    }
    return st;
}

void FastMcsRun::ShowSweeps() {
    const qint64 n = static_cast<qint64>(sweeps) + q.SweepsBefore;
    const bool total = q.SweepsTotal != 0 && (m_acq.m_card == 1 || presetOn);
    c.SetInfoPanel(QStringLiteral("RT"), total ? QStringLiteral("Sweep: ") + QString::number(n) + QStringLiteral(" of ") +
                                                     QString::number(q.SweepsTotal) + QStringLiteral("  ")
                                               : QStringLiteral("Sweep: ") + QString::number(static_cast<qint64>(sweeps)));
}

void FastMcsRun::CheckEnd(const MP788x::AcqStatus& st) {
    constexpr qint64 grace = FastMcsAcquisition::StopGraceMs;
    if (!done && q.StopFlag && *q.StopFlag && m_acq.m_haltAskedNs < 0) m_acq.Stop();
    const qint64 nowNs = Clock::Current().MonotonicNs();
    if (!done && q.TimeoutMs >= 0 && m_acq.m_haltAskedNs < 0 && nowNs - startNs >= q.TimeoutMs * 1000000) {
        Log(p + QStringLiteral("the acquisition did not end within ") + QString::number(q.TimeoutMs / 1000) +
                QStringLiteral(" s, halting the card"),
            MDebug::Warning);
        result.TimedOut = true;
        m_acq.Stop();
    }
    if (!done) {
        if (m_acq.m_simulated) done = m_acq.m_stopRequest;
        else done = !known || st.Started() == 0;
    }
    // A card that goes on reporting itself started after its halt would hold the program for
    // good: after the grace time the run ends with the counts it has.
    if (!done && m_acq.m_haltAskedNs >= 0 && nowNs - m_acq.m_haltAskedNs >= grace * 1000000) {
        Log(p + QStringLiteral("the card did not stop within ") + QString::number(grace / 1000) +
                QStringLiteral(" s of its halt, the run ends without it"),
            MDebug::Warning);
        result.StopUnconfirmed = true;
        done = true;
    }
    // The maximum found on the tick before: the preset halts the card on this one.
    if (!done && q.PeakPreset != 0 && peak >= q.PeakPreset) m_acq.Stop();
}

void FastMcsRun::ShowBuffer() {
    // The card fills the buffer on its own: the curve, its maximum and the alpha figure follow
    // it on the status tick (the last one, which ends the run, included), not on every pass of
    // the poll, which would draw and search the whole buffer hundreds of times a second.
    const std::vector<qint32>& buffer = m_acq.m_buffer;
    McsRun::PlotActive(c, std::vector<double>(buffer.begin(), buffer.end()));
    // Channel i of the buffer is channel i + 1 on the graph, in the item and in the export.
    const VbArray<qint32> data = VbArray<qint32>::FromVector(buffer, 1);
    MGlobals::FindMaxLong(data, peak, peakIndex);
    McsRun::ShowPeakAndCursor(c, peakIndex, peak);
    const double w = McsRun::LongSetting(QStringLiteral("Settings\\MCS"), QStringLiteral("W"), 10);
    const double s = std::nearbyint(sweeps);
    if (alpha.Ready(s, peak)) {
        McsRun::ShowAlpha(c, alpha.AtPeak(s, peak, w * wOverDwell), nullptr);
        if (alphaTick->Due()) alpha.Rebase(s, peak, 0.0);
    }
}

FastMcsRun::Result FastMcsRun::End() {
    m_acq.m_stopRequest = false;
    m_acq.m_haltAskedNs = -1;
    result.Sweeps = std::nearbyint(sweeps);
    result.Curve = VbArray<float>(1, range);
    for (qint32 i = 0; i < range; ++i) result.Curve(i + 1) = static_cast<float>(m_acq.m_buffer[size_t(i)]);
    return result;
}

FastMcsRun::Result FastMcsRun::Refused() const {
    Result r = NotErased();
    r.Refused = true;
    return r;
}

FastMcsRun::Result FastMcsRun::NotErased() const {
    Result r;
    r.Erased = false;
    return r;
}
