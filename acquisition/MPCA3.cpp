// MPCA3: start-up, presets, sizes, times, start and stop, the poll and the SAFE segments.
#include "MPCA3.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FSplash.h"
#include "ICardHost.h"
#include "IPca3Lib.h"
#include "MDebug.h"
#include "MGlobals.h"
#include "MGlobalsFatal.h"
#include "Prompt.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <algorithm>
#include <cmath>

using MDebug::Log;

namespace {
// The settings section, under the program's title, where the PCA3 values are kept.
const QString kPca3Section = QStringLiteral("DAQCard\\PCA3");
const QString kCardBox = QStringLiteral("PCA3 DAQ Card");

// Saves one PCA3 value under the program's title and the PCA3 section.
void SavePca3Setting(const QString& key, const QVariant& value) { MGlobals::SaveSetting(VersionInfo::Title(), kPca3Section, key, value); }

// The accepted conversion gains are the six powers of two from 256 to 8192. Any other value is
// rejected.
bool ValidGain(qint32 gain) {
    switch (gain) {
    case 256: case 512: case 1024: case 2048: case 4096: case 8192:
        return true;
    default:
        return false;
    }
}
}

// The host is borrowed, not owned. It supplies SAFE mode, the current plot and item, the tree
// items and the display.
MPCA3::MPCA3(ICardHost& host) : m_host(host) {}

MPCA3::~MPCA3() = default;

// Read from the host on every call and never stored, so a change of mode on the host is seen at
// once.
bool MPCA3::SAFEMode() const { return m_host.SAFEMode(); }

// ---- Start-up -------------------------------------------------------------------------------

bool MPCA3::InitFailed(const QString& text, qint32 code) {
    // Hides the splash screen, if one is showing, so the box is visible. The splash returns only
    // if it still exists afterwards. Returning false lets Init end with `return InitFailed(...)`.
    Log(text, MDebug::Critical);
    const bool splash = FSplash::Current() != nullptr;
    if (splash) FSplash::HideForMessage();
    Ui::Prompt::Current().MsgBox(QStringLiteral("Could not initialise PCA3 card\n\nError code = ") + Vb::CStr(code) +
                                     QStringLiteral(" [Card not found]\n\nApplication may terminate"),
                                 Ui::Critical, QStringLiteral("PCA3 Card Failure"));
    MDebug::CloseLog();
    if (splash && FSplash::Current()) FSplash::ShowAgain();
    return false;
}

// Unlike InitFailed, this ends through MGlobals::FatalEnd. The callers in Init do not return after
// calling it.
void MPCA3::FatalInit(const QString& logText) {
    Log(logText, MDebug::Critical);
    Ui::Prompt::Current().MsgBox(QStringLiteral("Fatal error during PCA3 card initialisation."), Ui::Critical, QStringLiteral("DAQ Card Init"));
    MGlobals::FatalEnd();
}

bool MPCA3::Init() {
    Log(QStringLiteral("MPCA3.Init: ..."), MDebug::Information);
    // The library is created once, on the first Init, and kept. Every other method checks m_lib
    // and reports failure, or does nothing, while it is null.
    if (!m_lib) m_lib = Pca3LibFactory::Create();
    IPca3Lib& lib = *m_lib;
    // The steps run in order, and each must succeed before the next: select the card, set up DMR,
    // reset, set the mode and read the ADC size. A failure at select, reset, mode or size ends
    // Init with false; a DMR set-up failure goes through FatalInit.
    qint32 i = lib.SelectDev(5, 528, 0);
    if (i != IPca3Lib::ErrNone) return InitFailed(QStringLiteral("MPCA3.Init: failed to select PCA3 card, check card installed correctly"), i);
    i = lib.SetDMRSetup(0, 0);
    if (i != IPca3Lib::ErrNone) FatalInit(QStringLiteral("MPCA3.Init: (i<>ERR_NONE) at fSAFEMode check"));
    i = lib.ResetCard();
    if (i != IPca3Lib::ErrNone) return InitFailed(QStringLiteral("MPCA3.Init: failed to reset PCA3 card, check card installed correctly"), i);
    i = lib.SetMode(1, 0, 0);
    if (i != IPca3Lib::ErrNone) return InitFailed(QStringLiteral("MPCA3.Init: failed to set card into PHA mode"), i);
    // m_cardSize receives the ADC's channel count. The poll, SAFE_GetData and GetData later size
    // their buffers from it.
    i = lib.GetADCSize(m_cardSize);
    if (i != IPca3Lib::ErrNone) return InitFailed(QStringLiteral("MPCA3.Init: failed to get ADC size from card"), i);

    // One group the size of the ADC. A failure here is only logged.
    if (lib.SetGroup(1, m_cardSize) != IPca3Lib::ErrNone) Log(QStringLiteral("MPCA3.Init: failed to set group (num,size)"), MDebug::Warning);
    qint32 segment = 0, groupSize = 0;
    i = lib.GetGroup(segment, groupSize);
    if (i != IPca3Lib::ErrNone) FatalInit(QStringLiteral("MPCA3.Init: error at getgroup, ires=") + Vb::CStr(i));
    // The number of groups is logged as 16384 / groupSize, guarded against zero. For example, a
    // groupSize of 1024 logs 16.
    Log(QStringLiteral("MPCA3.Init: using segment ") + Vb::CStr(segment) + QStringLiteral(" of memory group ") +
            Vb::CStr(groupSize != 0 ? 16384 / groupSize : 0) + QStringLiteral(" (") + Vb::CStr(groupSize) + QStringLiteral(")"),
        MDebug::Information);

    // Outside SAFE mode, the gain comes from the stored ADC setting, which defaults to the card
    // size, and the offset is set to 0. In SAFE mode the gain is left alone and SAFE_Init sets up
    // the segments instead.
    if (!SAFEMode()) {
        const qint32 gain = Vb::CLng(Vb::Val(MGlobals::GetSetting(VersionInfo::Title(), kPca3Section, QStringLiteral("ADC"), m_cardSize)));
        if (lib.SetConvGain(gain) != IPca3Lib::ErrNone) Log(QStringLiteral("MPCA3.Init: failed to set conversion gain"), MDebug::Warning);
        if (lib.SetADCOffset(0) != IPca3Lib::ErrNone) Log(QStringLiteral("MPCA3.Init: failed to set ADC offset"), MDebug::Warning);
    }
    // A 75-byte buffer for the library to fill. The text up to the first NUL is logged, or the
    // whole buffer if there is none.
    QByteArray version(75, ' ');
    if (lib.GetHWVer(version) != IPca3Lib::ErrNone) {
        Log(QStringLiteral("MPCA3.Init: failed to retrieve hardware version string"), MDebug::Warning);
    } else {
        const qsizetype nul = version.indexOf('\0');
        Log(QStringLiteral("MPCA3.Init: version string: ") + QString::fromLatin1(nul < 0 ? version : version.left(nul)), MDebug::Information);
    }
    // The card is erased on every Init. SAFE_Init is then told not to erase again.
    EraseCard();
    if (SAFEMode()) SAFE_Init(false);
    Log(QStringLiteral("MPCA3.Init: OK"), MDebug::Information);
    return true;
}

void MPCA3::SAFE_Init(bool eraseFirst) {
    if (!m_lib) return;
    // Any failure in the DMR set-up is fatal. Without a library nothing is set up.
    qint32 i = m_lib->SetDMRSetup(4, SegmentSize);
    if (i != IPca3Lib::ErrNone) FatalInit(QStringLiteral("MPCA3.SAFE_Init: fatal error while init'ing DMRmode, ") + Vb::CStr(i));
    i = m_lib->SetDMREnables(15);
    if (i != IPca3Lib::ErrNone) FatalInit(QStringLiteral("MPCA3.SAFE_Init: fatal error while init'ing DMRmode (2), ") + Vb::CStr(i));
    if (eraseFirst) EraseCard();
}

// Only the peak preset is saved here. SetRTPreset saves the run-time preset each time it is set.
void MPCA3::Term() { SavePca3Setting(QStringLiteral("PeakPreset"), m_peakPreset); }

// ---- Presets ----------------------------------------------------------------------------------

void MPCA3::ApplyPresetLogic() {
    if (!m_lib) return;
    // Card presets are on when either preset is non-zero. For example, an RT preset of 0 and a
    // peak preset of 5000 turn them on.
    const bool on = m_rtPreset != 0 || m_peakPreset != 0;
    if (m_lib->SetPreset(on ? 1 : 0) != IPca3Lib::ErrNone)
        Log(on ? QStringLiteral("MPCA3: Failed to turn presets on") : QStringLiteral("MPCA3: Failed to turn presets off"), MDebug::Warning);
}

void MPCA3::SetRTPreset(qint32 seconds) {
    // With no library, the outcome is treated as ErrHard.
    const qint32 i = m_lib ? m_lib->SetRealPreset(seconds) : IPca3Lib::ErrHard;
    if (i == IPca3Lib::ErrNone)
        m_rtPreset = seconds;
    else if (i == IPca3Lib::ErrHard)
        Log(QStringLiteral("MPCA3: Failed to set RT preset"), MDebug::Warning);
    else
        Log(QStringLiteral("MPCA3: Set RT preset returned ERR_INRANGE"), MDebug::Warning);
    SavePca3Setting(QStringLiteral("RTPreset"), seconds);
    ApplyPresetLogic();
}

qint32 MPCA3::RTPreset() {
    qint32 seconds = m_rtPreset;
    if (!m_lib || m_lib->GetRealPreset(seconds) != IPca3Lib::ErrNone) {
        Log(QStringLiteral("MPCA3: Failed to get RT preset from card"), MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("Failed to retrieve RT preset from DAQ card"), Ui::Exclamation, kCardBox);
        seconds = m_rtPreset;
    }
    m_rtPreset = seconds;
    ApplyPresetLogic();
    return seconds;
}

void MPCA3::SetPeakPreset(qint32 counts) {
    // The peak preset is never sent to the card. It is stored and saved, then checked in software
    // by StartAcquire and PollCard against the curve's maximum.
    m_peakPreset = counts;
    SavePca3Setting(QStringLiteral("PeakPreset"), counts);
    ApplyPresetLogic();
}

void MPCA3::SetPeakViolated(bool violated) {
    Log(QStringLiteral("MPCA3.SetPeakViolated: if there's no explanation above this line then it's an error"), MDebug::Warning);
    // Logs the warning on every call, then records the flag.
    m_peakReached = violated;
}

// ---- Sizes ------------------------------------------------------------------------------------

qint16 MPCA3::ADCCGain() {
    qint32 gain = 0;
    // On failure, a box is shown and 1024 is returned. StartAcquire and GetData size their buffers
    // from this result, so an unreadable card gives 1024 channels.
    if (!m_lib || m_lib->GetConvGain(gain) != IPca3Lib::ErrNone) {
        Log(QStringLiteral("MPCA3: failed to get ADC conversion gain"), MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("Failed to retrieve ADC conversion gain from DAQ card"), Ui::Exclamation, kCardBox);
        return 1024;
    }
    return static_cast<qint16>(gain);
}

void MPCA3::SetADCCGain(qint16 gain) {
    qint32 used = gain;
    // An invalid gain is replaced by 1024. For example, 3000 becomes 1024 before it reaches the
    // card.
    if (!ValidGain(used)) {
        Log(QStringLiteral("MPCA3.[Let]ADCCGain: passed an out-of-range conv gain (defaulting to 1K): ") + Vb::CStr(gain), MDebug::Warning);
        used = 1024;
    }
    if (!m_lib || m_lib->SetConvGain(used) != IPca3Lib::ErrNone) {
        Log(QStringLiteral("MPCA3: failed to set ADC conversion gain"), MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("Failed to set ADC conversion gain on DAQ card"), Ui::Exclamation, kCardBox);
    }
}

// ---- Times ------------------------------------------------------------------------------------

bool MPCA3::CardClock(bool live, float& seconds) {
    qint32 s = 0, h = 0;
    // The live or real clock, chosen by `live`. With no library, the outcome is treated as
    // ErrHard.
    const qint32 i = !m_lib ? IPca3Lib::ErrHard : live ? m_lib->GetElapsedLive(s, h) : m_lib->GetElapsedReal(s, h);
    if (i != IPca3Lib::ErrNone) {
        Log(live ? QStringLiteral("MPCA3: Failed to get the live time from the card") : QStringLiteral("MPCA3: Failed to get run time from card"),
            MDebug::Warning);
        seconds = 0.0f;
        return false;
    }
    // Whole seconds plus hundredths: s = 12 and h = 34 give 12.34.
    seconds = static_cast<float>(s + h / 100.0);
    return true;
}

float MPCA3::RunTimes(qint32 plot) const {
    // A plot with no entry reads as 0, and no entry is inserted.
    const auto it = m_runTimes.find(plot);
    return it == m_runTimes.end() ? 0.0f : it->second;
}

float MPCA3::LiveTimes(qint32 plot) const {
    const auto it = m_liveTimes.find(plot);
    return it == m_liveTimes.end() ? 0.0f : it->second;
}

// The card's clocks count the present run until the host stops it (also after the card
// stopped itself at its preset): they have not reached the tables before that.
float MPCA3::RunTime() {
    // The stored total for the current plot, plus the card's clock while a run is open or the card
    // is acquiring. For example, 30.0 stored plus 4.5 on the card gives 34.5. After StopCard folds
    // the clock into the table, neither condition holds, so the time is not counted twice.
    float seconds = RunTimes(m_host.CurrentPlotIndex());
    float card = 0.0f;
    if ((m_runOpen || IsRunning()) && CardClock(false, card)) seconds += card;
    return seconds;
}

float MPCA3::LiveTime() {
    float seconds = LiveTimes(m_host.CurrentPlotIndex());
    float card = 0.0f;
    if ((m_runOpen || IsRunning()) && CardClock(true, card)) seconds += card;
    return seconds;
}

// Overwrites the current plot's entry; it does not add to it.
void MPCA3::SetRunTime(float seconds) { m_runTimes[m_host.CurrentPlotIndex()] = seconds; }
void MPCA3::SetLiveTime(float seconds) { m_liveTimes[m_host.CurrentPlotIndex()] = seconds; }

// One decimal place: 34.5 gives "34.5s elapsed  ".
QString MPCA3::RunTimeStr() { return Vb::Format(RunTime(), QStringLiteral("0.0")) + QStringLiteral("s elapsed  "); }

// ---- Erase, start and stop ------------------------------------------------------------------

bool MPCA3::EraseCard() {
    Log(QStringLiteral("MPCA3.EraseCard: ..."), MDebug::Information);
    if (!m_lib) return false;
    IPca3Lib& lib = *m_lib;
    // ZeroCard is called in both modes, but its status is checked only outside SAFE mode.
    const qint32 zero = lib.ZeroCard();
    bool ok = true;
    // Clears the real and live clocks of segments 1 to 16. A real-time failure breaks at once; a
    // live-time failure ends the loop after that segment through the loop condition.
    if (SAFEMode()) {
        Log(QStringLiteral("MPCA3.EraseCard: SAFE mode, clearing all real and live times"), MDebug::Information);
        // All 16 segments, though only four are enabled: none keeps a clock from an earlier set-up.
        for (qint32 s = 1; s <= 16 && ok; ++s) {
            qint32 i = lib.SetDMRElapsedReal(s, 0);
            if (i != IPca3Lib::ErrNone) {
                Log(QStringLiteral("MPCA3.EraseCard: failed to erase DMR elapsed real times, i = ") + Vb::CStr(i), MDebug::Warning);
                ok = false;
                break;
            }
            i = lib.SetDMRElapsedLive(s, 0);
            if (i != IPca3Lib::ErrNone) {
                Log(QStringLiteral("MPCA3.EraseCard: failed to erase DMR elapsed live times, i = ") + Vb::CStr(i), MDebug::Warning);
                ok = false;
            }
        }
    } else if (zero != IPca3Lib::ErrNone) {
        Log(QStringLiteral("MPCA3.EraseCard: failed to erase the daq card"), MDebug::Warning);
        ok = false;
    } else if (lib.SetElapsedReal(0, 0) != IPca3Lib::ErrNone) {
        Log(QStringLiteral("MPCA3.EraseCard: erased card but could not set the run time"), MDebug::Warning);
        ok = false;
    } else if (lib.SetElapsedLive(0, 0) != IPca3Lib::ErrNone) {
        Log(QStringLiteral("MPCA3.EraseCard: erased card, cleared RT but could not clear live time"), MDebug::Warning);
        ok = false;
    } else {
        // ResetRequested is set only when all three clears succeed outside SAFE mode.
        m_live.ResetRequested = true;
        Log(QStringLiteral("MPCA3.EraseCard: PCA3 card erased successfully"), MDebug::Information);
    }
    // "OK" is logged whatever happened; the return value carries the outcome.
    Log(QStringLiteral("MPCA3.EraseCard: OK"), MDebug::Information);
    return ok;
}

bool MPCA3::StartAcquire(qint32 first, qint32 last) {
    if (!m_lib) return false;
    // 1024 when the card cannot be read, as ADCCGain falls back to it.
    const qint32 adc = ADCCGain();
    if (SAFEMode()) {
        if (!m_balancerRunning) {
            // The card's preset of segment 2 is compared against that segment's elapsed clock.
            const qint32 preset = SAFE_RTPreset(2);
            // The card layer's preset, less what the current item already has.
            const std::shared_ptr<CTreeItem> item =
                m_host.CurrentItemHandle() ? m_host.TreeItemStore().ItemData(m_host.CurrentItemHandle()) : nullptr;
            const qint32 total = m_rtPreset;
            // The time left for the item. For example, a total of 600 and an item real time of 450
            // leave 150.
            const qint32 remaining = Vb::CLng(static_cast<double>(total) - (item ? item->RealTime() : 0.0f));
            // Refuses when segment 2 has reached its card preset, or when a total is set and
            // nothing remains. Both the item and its paired item are then marked unable to
            // acquire.
            if ((preset != 0 && DMRRealTime(2) >= preset) || (total > 0 && remaining <= 0)) {
                Ui::Prompt::Current().MsgBox(QStringLiteral("Runtime preset already reached, acquisition cannot start."), Ui::Information,
                                             QStringLiteral("Start Acquisition"));
                if (item) item->SetCanAcquire(false);
                qint32 current = m_host.CurrentItemHandle();
                const qint32 paired = MGlobals::GetPairedItem(current);
                if (const std::shared_ptr<CTreeItem> other = paired ? m_host.TreeItemStore().ItemData(paired) : nullptr)
                    other->SetCanAcquire(false);
                return false;
            }
            // Without a run-time preset the segments count until stopped.
            SetSAFE_RTPreset(1, total > 0 ? remaining : 0);
            // Segments 2 to 4 each read back the preset of the segment before. When the card
            // accepts every write, all four carry segment 1's value.
            for (qint32 s = 2; s <= 4; ++s) SetSAFE_RTPreset(s, SAFE_RTPreset(s - 1));
        }
        // The segment enables are set again at every start, and a failure here is fatal.
        const qint32 i = m_lib->SetDMREnables(15);
        if (i != IPca3Lib::ErrNone) {
            Log(QStringLiteral("MPCA3.StartAcquire: i = ") + Vb::CStr(i), MDebug::Information);
            MGlobals::FatalError(QString());
        }
    } else {
        // A fresh item has no curve yet and starts from zeros; a curve of another size (an
        // item measured at another ADC size, or read from a file) cannot be added to.
        if (m_preload.Count() == 0) {
            // An empty preload becomes zeros on channels 1..adc.
            m_preload = VbArray<float>(1, adc);
        } else if (m_preload.LBound() != 1 || m_preload.UBound() != adc) {
            Log(QStringLiteral("MPCA3.StartAcquire: the item holds ") + Vb::CStr(m_preload.Count()) + QStringLiteral(" channels, the ADC ") +
                    Vb::CStr(adc) + QStringLiteral("; acquisition not started"),
                MDebug::Warning);
            Ui::Prompt::Current().MsgBox(QStringLiteral("The data of this item have ") + Vb::CStr(m_preload.Count()) +
                                             QStringLiteral(" channels, but the PCA3 card's ADC size is ") + Vb::CStr(adc) +
                                             QStringLiteral(" channels.\n\nSet the ADC size to match, or start a new measurement; acquisition did not start."),
                                         Ui::Exclamation, QStringLiteral("DAQ Stopped"));
            return false;
        }
        // The peak preset is checked against the preload before the card starts, so an item
        // already over it never starts.
        if (m_peakPreset != 0 && CardDisplay::FindPeak(m_preload).Maximum > static_cast<float>(m_peakPreset)) {
            Ui::Prompt::Current().MsgBox(QStringLiteral("The peak preset has already been reached, acquisition did not start"), Ui::OKOnly,
                                         QStringLiteral("DAQ Stopped"));
            return false;
        }
        m_peakReached = false;
    }
    if (m_lib->SetAcquire(1) != IPca3Lib::ErrNone) {
        Log(QStringLiteral("MPCA3: Failed to start daq card acquire!"), MDebug::Warning);
        return false;
    }
    // Set only after the card has accepted the start. StopCard, RunTime and LiveTime rely on it.
    m_runOpen = true;
    // The buffer holds channels 1..adc, or first..last when both are given; -1 in either one means
    // the full range.
    m_cardBuffer = (first == -1 || last == -1) ? VbArray<qint32>(1, adc) : VbArray<qint32>(first, last);
    return true;
}

bool MPCA3::IsRunning() {
    qint32 status = 0;
    // A failed status read counts as not running.
    if (!m_lib || m_lib->GetAcquire(status) != IPca3Lib::ErrNone) return false;
    return status == 1;
}

bool MPCA3::StopCard() {
    const bool acquiring = IsRunning();
    // Answers false when the card is not acquiring and no run is open.
    if (!acquiring && !m_runOpen) return false;
    bool result = true;
    // The card is stopped only if it is still acquiring. The clocks are still summed whenever a
    // run is open, including when the card stopped itself at its preset.
    if (acquiring && m_lib->SetAcquire(0) != IPca3Lib::ErrNone) {
        Log(QStringLiteral("MPCA3: Failed to stop daq card acquisition!"), MDebug::Warning);
        result = false;
    }
    if (m_runOpen) {
        m_runOpen = false;
        const qint32 plot = m_host.CurrentPlotIndex();
        float real = 0.0f, live = 0.0f;
        // A failed clock read leaves 0, so nothing is added for it.
        CardClock(false, real);
        CardClock(true, live);
        Log(QStringLiteral("CDAQCard.MPCA3.StopAcquire: summing run times:"), MDebug::Information);
        Log(QStringLiteral("::RunTimes(") + Vb::CStr(plot) + QStringLiteral(") + RealRunTime = ") + Vb::CStr(RunTimes(plot)) + QStringLiteral("+") +
                Vb::CStr(real),
            MDebug::Information);
        // The card's times are added to the current plot's totals; the clocks themselves are
        // cleared only by EraseCard.
        m_runTimes[plot] = RunTimes(plot) + real;
        Log(QStringLiteral("::LiveTimes(") + Vb::CStr(plot) + QStringLiteral(") + RealLiveTime = ") + Vb::CStr(LiveTimes(plot)) + QStringLiteral("+") +
                Vb::CStr(live),
            MDebug::Information);
        m_liveTimes[plot] = LiveTimes(plot) + live;
    }
    return result;
}

// ---- The poll -----------------------------------------------------------------------------------

void MPCA3::PollCard() {
    if (!m_lib) return;
    CardDisplay::PollDeadTime(m_host, m_deadTime, [this] { return RunTime(); }, [this] { return LiveTime(); });

    // One element per card channel, with a negative size clamped to 0.
    std::vector<qint32> card(static_cast<size_t>(std::max(m_cardSize, 0)), 0);
    const qint32 i = m_lib->GetChan(card);
    // After a failed read, the buffer keeps its earlier contents and is still shown below.
    if (i != IPca3Lib::ErrNone) {
        Log(i == IPca3Lib::ErrHard ? QStringLiteral("MPCA3: GetData failed [ERR_HARD]") : QStringLiteral("MPCA3: GetData failed [ERR_INRANGE]"),
            MDebug::Warning);
    } else if (m_cardBuffer.Count() > 0) {
        const qint32 lo = m_cardBuffer.LBound();
        // Copies the first min(buffer size, card size) channels, starting at card channel 0, into
        // the buffer from its lower bound. For example, a buffer of 100..199 receives card
        // channels 0..99.
        const qint32 n = std::min<qint32>(m_cardBuffer.Count(), static_cast<qint32>(card.size()));
        for (qint32 k = 0; k < n; ++k) m_cardBuffer(lo + k) = card[static_cast<size_t>(k)];
        // The whole buffer is reversed when the host shows X reversed.
        if (m_host.ReverseX()) std::reverse(m_cardBuffer.begin(), m_cardBuffer.end());
    }
    // Nothing is shown before the first start has sized the buffer.
    if (m_cardBuffer.Count() == 0) return;

    const CardDisplay::Peak peak = PreloadCard::ShowLive(m_host, m_preload, m_cardBuffer, m_live);

    // The peak preset is enforced here in software: the run is stopped and the preset marked
    // reached.
    if (m_peakPreset != 0 && peak.Maximum > static_cast<float>(m_peakPreset)) {
        StopCard();
        m_peakReached = true;
    }
}

// ---- SAFE segments ------------------------------------------------------------------------------

VbArray<qint32> MPCA3::SAFE_GetData() {
    // A 0-based buffer of m_cardSize channels, at least one. Any read failure ends the program
    // through FatalEnd.
    VbArray<qint32> data(0, std::max(m_cardSize, 1) - 1);
    const qint32 i = m_lib ? m_lib->GetChan(data.Values()) : IPca3Lib::ErrHard;
    if (i != IPca3Lib::ErrNone) {
        Log(QStringLiteral("MPCA3.SAFE_GetData: fatal error getting data in SAFE mode, iRes = ") + Vb::CStr(i), MDebug::Information);
        Ui::Prompt::Current().MsgBox(QStringLiteral("Fatal error during SAFE mode acquire."), Ui::Critical, QStringLiteral("SAFE Mode"));
        MGlobals::FatalEnd();
    }
    return data;
}

void MPCA3::SAFE_SetData(qint32 promptHandle, qint32 decayHandle) {
    auto curveOf = [this](qint32 handle) {
        // A handle of 0, or an item that does not exist, gives an empty curve, which the check
        // below treats as fatal.
        const std::shared_ptr<CTreeItem> item = handle ? m_host.TreeItemStore().ItemData(handle) : nullptr;
        VbArray<float> curve = item ? item->Data() : VbArray<float>();
        // A pair not measured yet has no curves (a balancing run marks it valid without
        // giving it any): its halves start from zero.
        if (item && curve.Count() == 0) curve = VbArray<float>(1, SegmentSize);
        // Reversed when the host shows X reversed, so the card receives the curve in the same
        // order GetChan read it.
        if (m_host.ReverseX() && curve.Count() > 0) curve = MGlobals::ReverseArray(curve);
        return curve;
    };
    const VbArray<float> prompt = curveOf(promptHandle);
    const VbArray<float> decay = curveOf(decayHandle);
    auto check = [](const VbArray<float>& curve, const QString& which) {
        // Each curve must have exactly SegmentSize channels starting at 1. Anything else is fatal.
        if (curve.Count() == SegmentSize && curve.LBound() == 1) return;
        Log(QStringLiteral("MPCA3.SAFE_SetData: ") + which, MDebug::Information);
        MGlobals::FatalError(QString());
    };
    check(prompt, QStringLiteral("[1]"));
    check(decay, QStringLiteral("[2]"));
    // Prompt channel k goes to card channel 1023 + k and decay channel k to 2047 + k. The channels
    // before 1024 stay zero, and channels 0 to 3071 are written in one call.
    std::vector<qint32> channels(3 * SegmentSize, 0);
    for (qint32 k = 1; k <= SegmentSize; ++k) {
        channels[static_cast<size_t>(1023 + k)] = Vb::CLng(prompt(k));
        channels[static_cast<size_t>(2047 + k)] = Vb::CLng(decay(k));
    }
    const qint32 i = m_lib ? m_lib->SetChannels(0, 3071, channels.data()) : IPca3Lib::ErrHard;
    if (i != IPca3Lib::ErrNone) Log(QStringLiteral("MPCA3.SAFE_SetData: failed to set the data back onto the card, i = ") + Vb::CStr(i), MDebug::Warning);
}

void MPCA3::SetSegmentValue(const QString& what, SegmentWrite write, qint32 segment, qint32 seconds) {
    // Calls the given IPca3Lib member through the pointer. A failure, or a missing library, is
    // only logged with its name and segment.
    if (!m_lib || (m_lib.get()->*write)(segment, seconds) != IPca3Lib::ErrNone)
        Log(QStringLiteral("MPCA3.") + what + QStringLiteral(" failed for channel ") + Vb::CStr(segment), MDebug::Warning);
}

qint32 MPCA3::SegmentValue(const QString& what, SegmentRead read, qint32 segment) {
    qint32 seconds = 0;
    // A failed read gives 0, so StartAcquire reads it as no preset, or as no elapsed time.
    if (!m_lib || (m_lib.get()->*read)(segment, seconds) != IPca3Lib::ErrNone) {
        Log(QStringLiteral("MPCA3.") + what + QStringLiteral(" failed for channel ") + Vb::CStr(segment), MDebug::Warning);
        return 0;
    }
    return seconds;
}

void MPCA3::SAFE_RealTime(qint32 segment, qint32 seconds) {
    SetSegmentValue(QStringLiteral("SAFE_RealTime: SetDMRElapsedReal"), &IPca3Lib::SetDMRElapsedReal, segment, seconds);
}

qint32 MPCA3::DMRRealTime(qint32 segment) {
    return SegmentValue(QStringLiteral("DMRRealTime: GetDMRElapsedReal"), &IPca3Lib::GetDMRElapsedReal, segment);
}

qint32 MPCA3::SAFE_RTPreset(qint32 segment) {
    return SegmentValue(QStringLiteral("SAFE_RTPreset: GetDMRRealPreset"), &IPca3Lib::GetDMRRealPreset, segment);
}

void MPCA3::SetSAFE_RTPreset(qint32 segment, qint32 seconds) {
    SetSegmentValue(QStringLiteral("SAFE_RTPreset: SetDMRRealPreset"), &IPca3Lib::SetDMRRealPreset, segment, seconds);
}

// ---- Reads outside a run ------------------------------------------------------------------------

VbArray<qint32> MPCA3::GetData() {
    // A 1-based result of m_cardSize channels, at least one. It stays all zeros when the read
    // fails.
    VbArray<qint32> out(1, std::max(m_cardSize, 1));
    std::vector<qint32> card(static_cast<size_t>(std::max(m_cardSize, 0)), 0);
    if (!m_lib || m_lib->GetChan(card) != IPca3Lib::ErrNone) return out;
    // Copies min(ADCCGain(), card size) channels. ADCCGain may itself show a box and fall back to
    // 1024.
    const qint32 n = std::min<qint32>(ADCCGain(), static_cast<qint32>(card.size()));
    for (qint32 i = 0; i < n; ++i) out(i + 1) = card[static_cast<size_t>(i)];
    return out;
}

bool MPCA3::GetSelectData(qint32 first, qint32 last) {
    // One element per requested channel. A negative span, where last < first, gives an empty
    // request.
    std::vector<qint32> channels(static_cast<size_t>(std::max(last - first + 1, 0)), 0);
    const qint32 i = m_lib ? m_lib->GetSelectChan(channels, first, last) : IPca3Lib::ErrHard;
    if (i != IPca3Lib::ErrNone) {
        const QString head = QStringLiteral("MPCA3: GetSelectData(") + Vb::CStr(first) + QStringLiteral(",") + Vb::CStr(last) + QStringLiteral(") failed ");
        if (i == IPca3Lib::ErrSafeArray)
            Log(head + QStringLiteral("[ERR_SAFEARRAY]"), MDebug::Warning);
        else if (i == IPca3Lib::ErrInRange)
            Log(head + QStringLiteral("[ERR_INRANGE]"), MDebug::Warning);
        else
            Log(head + QStringLiteral("[ERR_HARD]"), MDebug::Warning);
        return false;
    }
    // Only channels inside the buffer's bounds are kept. For example, with a buffer of 1..1024 a
    // request for 1000..1100 stores only 1000..1024.
    for (qint32 k = 0; k < static_cast<qint32>(channels.size()); ++k) {
        const qint32 element = first + k;
        if (m_cardBuffer.Count() > 0 && element >= m_cardBuffer.LBound() && element <= m_cardBuffer.UBound())
            m_cardBuffer(element) = channels[static_cast<size_t>(k)];
    }
    return true;
}

qint32 MPCA3::GetPresetMode() {
    qint32 value = 0;
    // 0 without a library. The library's status is not checked.
    if (m_lib) m_lib->GetPreset(value);
    return value;
}

// ---- Registration -------------------------------------------------------------------------------

std::unique_ptr<ICardDriver> MakePCA3Driver(ICardHost& host) { return std::make_unique<MPCA3>(host); }

// Registers the factory under key 0 of the card-driver registry.
void RegisterPCA3Driver() { CardDriverRegistry::Register(0, MakePCA3Driver); }
