// MTDC: start and stop, the item's data, the 100 ms transfer (correction, binning, prescale
// fold, stall reset) and the poll.
#include "AppError.h"
#include "ICardHost.h"
#include "IGraph.h"
#include "ITDCCardHost.h"
#include "ITdcServer.h"
#include "MDebug.h"
#include "MGlobals.h"
#include "MTDC.h"
#include "Prompt.h"
#include "Vb.h"
#include "TdcRateMeters.h"
#include "VersionInfo.h"
#include <QTimer>
#include <algorithm>
#include <cmath>

using MDebug::Log;

namespace {
const QString kTdcTransferSection = QStringLiteral("DAQCard\\HubB");

inline qint64 Round(double v) { return static_cast<qint64>(std::nearbyint(v)); }
}

// ---- The item's data ------------------------------------------------------------------------------

void MTDC::LoadItemData(const VbArray<float>& curve) {
    // Items hold reversed curves while the window shows time reversed; the card gets its own
    // order back.
    const VbArray<float> data = m_host.ReverseX() ? MGlobals::ReverseArray(curve) : curve;
    if (data.Count() != m_adcSize) {
        const QString text = QStringLiteral("usbDAQ.Data: size mismatch between passed array and card array");
        Log(text, MDebug::Critical);
        MGlobals::FatalError(text);
    }
    if (data.LBound() != 1 && !m_host.ModeFacts().CurveFromAnyIndex) {
        const QString text = QStringLiteral("usbDAQ.Data: lower bound of arCardData <> 1, this should not happen!");
        Log(text, MDebug::Critical);
        MGlobals::FatalError(text);
    }
    const float* v = data.data();
    for (qint32 j = 0; j < m_adcSize; ++j) m_preload[static_cast<size_t>(j)] = m_histogram[static_cast<size_t>(j)] = Round(v[j]);
}

VbArray<float> MTDC::GetData() {
    VbArray<float> out(1, m_adcSize);
    float* v = out.data();
    for (qint32 i = 0; i < m_adcSize; ++i) v[i] = static_cast<float>(m_histogram[static_cast<size_t>(i)]);
    return m_host.ReverseX() ? MGlobals::ReverseArray(out) : out;
}

bool MTDC::StoppedData(VbArray<float>& curve) {
    curve = GetData();
    return true;
}

bool MTDC::EraseCard() {
    if (m_server) {
        try {
            m_server->ClearHistogram();
        } catch (const AppError& e) {
            Log(QStringLiteral("usbDAQ.EraseCard: ") + e.Description, MDebug::Warning);
        }
    }
    m_realTimeOffsetMs = m_liveTimeOffset = 0;
    std::fill(m_histogram.begin(), m_histogram.end(), 0);
    std::fill(m_preload.begin(), m_preload.end(), 0);
    std::fill(m_raw.begin(), m_raw.end(), 0);
    return true;
}

// ---- Start and stop ---------------------------------------------------------------------------------

bool MTDC::StartAcquire() {
    if (!m_server) {
        Log(QStringLiteral("usbDAQ.StartAcquire: the card is not connected"), MDebug::Warning);
        return false;
    }
    Ui::Prompt& prompt = Ui::Prompt::Current();
    try {
        ITdcServer& s = *m_server;
        if (MGlobals::GetSettingBool(kTdcTransferSection, QStringLiteral("ResetOnStart"), true)) s.ResetCard(1);
        // The card counts all the time: a start clears it and drains at once the block that
        // may still hold counts from before the clear. Draining it now rather than dropping the
        // first timed transfer keeps the run's own first 100 ms (a run shorter than one
        // transfer period would otherwise keep nothing at all).
        s.ClearHistogram();
        s.ReadHistogramBlock();
        std::fill(m_raw.begin(), m_raw.end(), 0);

        if (!s.IsCalibrationLocked()) {
            Log(QStringLiteral("usbDAQ.StartAcquire: Calibration lock failure. Temperature is ") + Vb::Format(BoardTemperature(), QStringLiteral("0.0")),
                MDebug::Information);
            if (prompt.MsgBox(QStringLiteral("Nexaport-B calibration lock failure, do you wish to continue with acquisition?"),
                              Ui::YesNo + Ui::Exclamation, QStringLiteral("Warning")) == Ui::No)
                return false;
        }
        if (!isPhosMirrorInPosition()) {
            prompt.MsgBox(QStringLiteral("Phosphorimeter mirror position does not match settings"), Ui::OKOnly);
            return false;
        }
    } catch (const AppError& e) {
        Log(QStringLiteral("usbDAQ.StartAcquire: ") + e.Description, MDebug::Warning);
        return false;
    }

    m_stallCount = 0;
    m_countsSeen = false;
    m_transferTimer->start();

    const qint64 maximum = m_histogram.empty() ? 0 : *std::max_element(m_histogram.begin(), m_histogram.end());
    if (m_peakPreset != 0 && maximum > m_peakPreset) {
        // The transfer timer stays set; its transfers do nothing while the card is stopped.
        prompt.MsgBox(QStringLiteral("The peak preset has already been reached, acquisition did not start"), Ui::OKOnly, QStringLiteral("DAQ Stopped"));
        return false;
    }
    m_peakReached = false;
    m_runTimeReached = false;
    if (m_running) Log(QStringLiteral("usbDAQ.StartAcquire: request to start the card when it's already running"), MDebug::Warning);
    m_running = true;
    m_shown.Valid = false;  // the run's first poll shows its curve whatever was shown before

    // With the laser's clock divided, the X axis shows one laser period.
    if (m_tdcHost) {
        const ITDCCardHost::LaserPrescale laser = m_tdcHost->Laser();
        if (laser.ClockDiv > 1) {
            const double t = m_tdcHost->NsPerChannel();
            if (t > 0.0 && laser.RepetitionRate > 0.0) {
                m_tdcHost->SetXAxisRange(0.0, static_cast<double>(Round(1e9 / t / laser.RepetitionRate)));
                m_tdcHost->UpdateInfoBar();
            }
        }
    }
    return true;
}

bool MTDC::StopAcquire() {
    m_transferTimer->stop();
    if (!m_running) Log(QStringLiteral("usbDAQ.StopAcquire: request to stop the card when it's already stopped"), MDebug::Warning);
    // The card kept counting since the last timed transfer: those counts belong to this run,
    // and the item takes the histogram right after the stop, so they are fetched now.
    if (m_running) StoreBlock();
    m_running = false;
    return true;
}

// ---- The 100 ms transfer ----------------------------------------------------------------------------

void MTDC::Transfer() {
    DMAstoreHistogram();
    CheckRunTimePreset();
}

qint32 MTDC::TransferInterval() const { return m_transferTimer->isActive() ? m_transferTimer->interval() : 0; }

MTDC::FoldParameters MTDC::CurrentFold() {
    FoldParameters f;
    if (!m_tdcHost) return f;
    const ITDCCardHost::LaserPrescale laser = m_tdcHost->Laser();
    if (!laser.Connected || laser.ClockDiv <= 1) return f;
    const double t = m_tdcHost->NsPerChannel();
    // Without a channel width or a repetition rate there is no period to fold on.
    if (!(t > 0.0) || !(laser.RepetitionRate > 0.0)) return f;
    f.ClockDiv = laser.ClockDiv;
    f.StartChannel = static_cast<double>(Round(laser.PrescaleStartNs / t));
    f.Periods = std::max(1, laser.PrescaleNumRanges);
    f.PeriodChannels = 1e9 / t / laser.RepetitionRate;
    return f;
}

const float* MTDC::ActiveCurve() const {
    if (!m_correctionOn || m_rangeIndex < 0 || m_rangeIndex > 1) return nullptr;
    const std::vector<float>& curve = m_curves[static_cast<size_t>(m_rangeIndex)];
    return curve.size() == static_cast<size_t>(MaxChannels) ? curve.data() : nullptr;
}

float MTDC::CorrectionValue(qint32 channel, qint32 curve) const {
    if (curve < 1 || curve > 2 || channel < 0 || channel >= MaxChannels) return 0.0f;
    const std::vector<float>& c = m_curves[static_cast<size_t>(curve - 1)];
    return c.empty() ? 0.0f : c[static_cast<size_t>(channel)];
}

bool MTDC::AddBlock(const std::vector<qint32>& block, const FoldParameters& fold) {
    if (block.empty()) return true;
    const qint32 U = static_cast<qint32>(block.size()) - 1;
    if (U >= RawChannels) return false;
    std::copy(block.begin(), block.end(), m_raw.begin());
    const qint32* raw = m_raw.data();
    qint64* hist = m_histogram.data();
    const qint32 adc = m_adcSize;
    const qint32 B = adc > 4095 ? 1 : static_cast<qint32>(Round(4096.0 / adc));
    const float* curve = ActiveCurve();
    // A raw channel corrected by its divisor (the channel past the curves stays as it is).
    auto corrected = [&](qint32 i) -> qint64 {
        const float c = (curve && i < MaxChannels) ? curve[i] : 0.0f;
        return c != 0.0f ? Round(static_cast<double>(raw[i]) / static_cast<double>(c)) : raw[i];
    };

    // Sums of B consecutive channels of `src` (blocks starting at or below U - B) into the
    // histogram; divided by the mean divisor of the block when `divide`.
    auto binned = [&](auto&& value, bool divide) -> bool {
        if (U - B < 0) return true;
        if ((U - B) / B >= adc) return false;
        for (qint32 kB = 0; kB <= U - B; kB += B) {
            qint64 sum = 0;
            double divisors = 0.0;
            for (qint32 j = kB; j < kB + B; ++j) {
                sum += value(j);
                if (divide && j < MaxChannels) divisors += curve[j];
            }
            const double mean = divisors / B;
            hist[kB / B] += (divide && mean != 0.0) ? Round(static_cast<double>(sum) / mean) : sum;
        }
        return true;
    };

    if (fold.ClockDiv <= 1) {
        if (B == 1) {
            if (U >= adc) return false;
            for (qint32 i = 0; i <= U; ++i) hist[i] += corrected(i);
            return true;
        }
        return binned([&](qint32 j) -> qint64 { return raw[j]; }, curve != nullptr);
    }

    // Prescale fold: the laser fires every ClockDiv-th pulse of the clock, so the histogram
    // holds R periods side by side; fold them onto the first. The period and the start are in
    // displayed channels, and a raw channel is 1/B of one. Indices past the block are skipped.
    const double period = fold.PeriodChannels * B;
    const qint64 start = Round(fold.StartChannel * B);
    const qint32 periodChannels = static_cast<qint32>(std::max<qint64>(0, Round(period)));
    if (B == 1 && U >= adc) return false;
    m_fold.assign(static_cast<size_t>(std::max(periodChannels, U) + 1), 0);
    for (qint32 r = 0; r < fold.Periods; ++r) {
        const qint64 offset = start + Round(r * period);
        for (qint32 j = 0; j <= periodChannels; ++j) {
            const qint64 idx = offset + j;
            if (idx < 0 || idx > U) continue;
            m_fold[static_cast<size_t>(j)] += corrected(static_cast<qint32>(idx));
        }
    }
    if (B == 1) {
        for (qint32 i = 0; i <= U; ++i) hist[i] += m_fold[static_cast<size_t>(i)];
        return true;
    }
    // The folded channels are already corrected.
    return binned([&](qint32 j) -> qint64 { return m_fold[static_cast<size_t>(j)]; }, false);
}

void MTDC::DMAstoreHistogram() {
    if (!m_running || !m_server) return;
    if (StoreBlock()) StallTest();
}

bool MTDC::StoreBlock() {
    if (!m_server) return false;
    std::vector<qint32> block;
    try {
        block = m_server->ReadHistogramBlock();
    } catch (const AppError& e) {
        Log(QStringLiteral("usbDAQ.DMAstoreHistogram: ") + e.Description, MDebug::Information);
        return false;
    }
    if (!AddBlock(block, CurrentFold())) {
        Log(QStringLiteral("usbDAQ.DMAstoreHistogram: range error ") + Vb::CStr(m_adcSize - 1) + QStringLiteral(" vs ") +
                Vb::CStr(static_cast<qint32>(block.size()) - 1),
            MDebug::Information);
        return false;
    }
    return true;
}

void MTDC::StallTest() {
    // A card whose detector input still counts photons but that stores nothing, twice running
    // after it had stored counts, has stalled: it is reset. The stop meter, not the sync: with
    // the laser pulsing and the sample dark (shutter closed) nothing is stored either, and
    // that is no stall.
    try {
        ITdcServer& s = *m_server;
        const qint32 photons = s.ReadRate(TdcRateMeter::Stop);
        const qint32 stored = s.ReadRate(TdcRateMeter::Hits);
        if (stored > 0) m_countsSeen = true;
        if (photons <= 0) return;
        if (stored != 0 || !m_countsSeen) {
            m_stallCount = 0;
            return;
        }
        if (++m_stallCount < 2) return;
        s.HoldForReset(true);
        s.ResetCard(2);
        s.HoldForReset(false);
        Log(QStringLiteral("usbDAQ.DMAstoreHistogram: reset issued after histogram stall"), MDebug::Information);
        m_stallCount = 0;
        m_countsSeen = false;
    } catch (const AppError& e) {
        Log(QStringLiteral("usbDAQ.DMAstoreHistogram: ") + e.Description, MDebug::Information);
    }
}

void MTDC::CheckRunTimePreset() {
    if (!m_server) return;
    try {
        if (m_server->RealTimePresetReached()) m_runTimeReached = true;
    } catch (const AppError& e) {
        Log(QStringLiteral("usbDAQ.RealTimePresetReached: ") + e.Description, MDebug::Warning);
    }
}

// ---- The poll -----------------------------------------------------------------------------------------

void MTDC::Poll() {
    // The counts change only with a transfer (every 100 ms): on the ticks between, the curve,
    // its peak and the dead time on show are still right and are not worked out again.
    const bool reverse = m_host.ReverseX();
    IGraph& graph = m_host.Graph();
    if (!m_shown.Valid || reverse != m_shown.Reversed || m_deadTime != m_shown.DeadTime || m_histogram != m_shown.Histogram) {
        m_host.SetStatusPanelText(QStringLiteral("DEADTIME"), CardDisplay::DeadTimeText(m_deadTime));
        VbArray<float> live(1, m_adcSize);
        float* v = live.data();
        for (qint32 i = 0; i < m_adcSize; ++i) v[i] = static_cast<float>(m_histogram[static_cast<size_t>(i)]);
        if (reverse) live = MGlobals::ReverseArray(live);
        if (graph.HasPlot(QStringLiteral("Active"))) graph.Plot(QStringLiteral("Active")).PlotYValues(std::vector<double>(live.begin(), live.end()), 1.0, 1.0);
        m_shown.Peak = CardDisplay::FindPeak(live);
        m_host.SetInfoPanelText(QStringLiteral("PEAK"), CardDisplay::PeakText(m_shown.Peak.Channel, m_shown.Peak.Maximum));
        m_shown.Live = std::move(live);
        m_shown.Histogram = m_histogram;
        m_shown.Reversed = reverse;
        m_shown.DeadTime = m_deadTime;
        m_shown.Valid = true;
    }
    const VbArray<float>& live = m_shown.Live;
    const CardDisplay::Peak peak = m_shown.Peak;
    CardDisplay::UpdateLiveYAxis(m_host, peak.Maximum, m_live);

    // A card already stopped (its run ended at an earlier look) is not stopped again.
    if (m_peakPreset != 0 && m_running) {
        double value = peak.Maximum;
        // In the long ranges the preset may watch the channel under the cursor instead.
        if (m_rangeIndex > 10) {
            try {
                const double x = graph.Cursor(QStringLiteral("Active")).X();
                if (x > 8 && x < m_adcSize - 8) {
                    const qint32 channel = static_cast<qint32>(Round(x));
                    if (channel >= live.LBound() && channel <= live.UBound()) value = live(channel);
                }
            } catch (const AppError&) {
                // No cursor "Active": the maximum decides.
            }
        }
        if (value >= m_peakPreset) {
            StopAcquire();
            m_peakReached = true;
        }
    }
    if (m_runTimeReached && m_running) StopAcquire();
}
