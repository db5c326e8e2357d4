/*
 * Drives one fast multiscaler acquisition and holds the helpers around it. GetFastMCSCal and
 * DwellIndexFitsUnits turn a card code and dwell index into time per channel and unit checks, and
 * FillRecords lays out a card's setting records at fixed byte offsets. An instance binds the
 * window, the card code, the simulation switch and the window's buffer. Run walks a FastMcsRun
 * through a fixed order: guard, Begin, Erase, WriteProperties, LoadBuffer, SetSweepPreset,
 * StartCard, Poll, End. m_stopRequest and m_haltAskedNs are the state that Stop and the run's
 * steps share. StartFastMCSSingleAcq reads the stored settings, runs, and turns the Result into
 * the item's fields and a curve.
 */
#include "FastMcsAcquisition.h"
#include "FastMcsRun.h"
#include "RunGuard.h"
#include "CTreeItem.h"
#include "Clock.h"
#include "MDebug.h"
#include "MGlobalsTables.h"
#include "McsState.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "TimeCalibrationPanel.h"
#include <algorithm>
#include <cmath>

using MDebug::Log;

float FastMcsAcquisition::GetFastMCSCal(qint32 card, qint32 index) {
    // std::ldexp(x, i) is x·2^i, so card 2 with index 3 gives 0.25·8 = 2 ns and card 1 or 3 with
    // index 3 gives 2·8 = 16 ns. A negative index halves instead.
    return static_cast<float>(std::ldexp(card == 2 ? 0.25 : 2.0, index));
}

float FastMcsAcquisition::MapNsPerChannel(ModeWindow& context) {
    // Index 0 when the setting is absent; the card code is the window's, not a stored one.
    const qint32 index = McsRun::LongSetting(QStringLiteral("Settings\\FastMCS"), QStringLiteral("DwellIndex"), 0);
    return GetFastMCSCal(context.Mcs().fastMCSmode, index);
}

void FastMcsAcquisition::ShowMapChannelTime(ModeWindow& context) { ShowTCalPanel(context, MapNsPerChannel(context)); }

bool FastMcsAcquisition::DwellIndexFitsUnits(qint32 index, const QString& units, qint32 card) {
    struct Span {
        const char* Unit;
        qint32 First, Last;
    };
    // The first span of each table reaches down to -1000, so any small or negative index fits the
    // smallest unit.
    static const Span p87[] = {{"ps", -1000, 1}, {"ns", 2, 11}, {"us", 12, 21}, {"ms", 22, 31}, {"s", 32, 38}};
    static const Span other[] = {{"ns", -1000, 8}, {"us", 9, 18}, {"ms", 19, 28}, {"s", 29, 35}};
    // Generic so that both arrays, of different lengths, go through one loop; it returns at the
    // first unit that matches.
    const auto fits = [&](const auto& table) {
        for (const Span& s : table)
            if (units == QLatin1String(s.Unit)) return index >= s.First && index <= s.Last;
        return false;
    };
    return card == 2 ? fits(p87) : fits(other);
}

// Takes the records by value and writes only the listed offsets, so every byte not written keeps
// what `from` held, such as what the card reported. The result is returned as a copy.
FastMcsAcquisition::Records FastMcsAcquisition::FillRecords(qint32 card, qint32 range, qint32 dwellIndex, qint32 sweeps,
                                                            qint32 startPlusStop, Records r) {
    const bool p86 = card == 1, p87 = card == 2;
    MP788x::GenSetting& a = r.Acquisition;
    // Truncated or zero-padded to the card's record size before any field is written, so the
    // offsets below stay inside it.
    a.Bytes().resize(MP788x::GenSetting::SizeFor(static_cast<MP788x::Card>(card)), '\0');
    a.SetInt32(0, range);
    a.SetInt32(4, dwellIndex);
    a.SetInt32(8, 0);
    // The range goes in at offset 0 and again at offset 12.
    a.SetInt32(12, range);
    a.SetInt32(16, p86 ? 0 : 128);
    a.SetInt32(20, 0);
    // Set to 1 here; FastMcsCardSetUp resets this field to 0 when the card refuses the records.
    a.SetInt32(28, 1);
    if (p87) {
        a.SetFloat64(32, 0.0);
        a.SetFloat64(40, 0.0);
        a.SetInt32(48, 0);
    } else {
        a.SetFloat64(32, 0.0);
        // The last integer field sits at 40 on the P7886 and at 48 on the P7888.
        a.SetInt32(p86 ? 40 : 48, 0);
    }
    MP788x::PreSetting& s = r.Sweep;
    s.SetInt32(0, 4);
    s.SetInt32(4, 0);
    s.SetInt32(8, sweeps);
    // Clears the five integers at 12, 16, 20, 24 and 28.
    for (qint32 o = 12; o < 32; o += 4) s.SetInt32(o, 0);
    MP788x::DacSetting& in = r.Inputs;
    if (p86) {
        // Only the P7886 record carries the start and stop sum, cut to 16 bits. Its thresholds and
        // levels follow at 2..8.
        in.SetInt16(0, static_cast<qint16>(startPlusStop));
        in.SetInt16(2, MP7886E::ThresholdToDAC(-0.4));
        in.SetInt16(4, MP7886E::ThresholdToDAC(-0.4));
        in.SetInt16(6, MP7886E::LevelToDAC(1.0));
        in.SetInt16(8, MP7886E::LevelToDAC(1.0));
    } else if (p87) {
        in.SetInt16(0, MP7887::ThresholdToDAC(-0.4));
        in.SetInt16(2, MP7887::ThresholdToDAC(-0.4));
        in.SetInt16(4, MP7887::LevelToDAC(0.0));
        in.SetInt16(6, MP7887::LevelToDAC(0.0));
    } else {
        // The P7888 takes the same threshold at offsets 0, 2, 4 and 6.
        for (qint32 o = 0; o < 8; o += 2) in.SetInt16(o, MP7888::ThresholdToDAC(-0.4));
    }
    r.Last.fill('\0', 8);
    MP788x::Record board(36);
    // Pads or cuts the stored board record to exactly 36 bytes, so bytes at offsets 8..15 that are
    // not rewritten below keep their earlier content.
    board.Bytes() = r.Board.leftJustified(36, '\0', true);
    board.SetFloat64(0, p87 ? 4e9 : 5e8);
    board.SetInt32(16, p87 ? 6 : 3);
    board.SetInt32(20, p86 ? 1024 : p87 ? 8192 : 16384);
    board.SetInt32(24, 2);
    board.SetInt32(28, 0);
    board.SetInt32(32, 0);
    r.Board = board.Bytes();
    return r;
}

// Holds the window and buffer by reference: both must outlive the object. The card is later given
// the buffer's address.
FastMcsAcquisition::FastMcsAcquisition(ModeWindow& context, qint32 card, bool simulated, std::vector<qint32>& buffer)
    : m_context(context), m_card(card), m_simulated(simulated), m_buffer(buffer) {}

// Card codes 1 to 3 pass. Any other code logs a warning that names the step and makes the caller
// skip it.
bool FastMcsAcquisition::KnownCard(const QString& prefix, const QString& step) const {
    if (m_card >= 1 && m_card <= 3) return true;
    Log(prefix + step + QStringLiteral(" for an unknown mode ") + QString::number(m_card), MDebug::Warning);
    return false;
}

// A nonzero status leaves the card, tells the user and is returned, and Run then ends with
// NotErased. 0 means the card is erased.
qint32 FastMcsAcquisition::EraseCard(const QString& prefix) {
    Log(prefix + QStringLiteral("erasing card..."));
    const qint32 status = MP788x::EraseCard(static_cast<MP788x::Card>(m_card));
    if (status != 0) {
        Log(prefix + QStringLiteral("erasing card: EraseP86/P88 returned ") + QString::number(status));
        MP788x::LeaveCard(static_cast<MP788x::Card>(m_card));
        Ui::Prompt::Current().MsgBox(QStringLiteral("There is a problem with the P7886/7/8 card, please save your data and restart Kestrova."),
                                     Ui::Exclamation, QStringLiteral("Fast MCS"));
        return status;
    }
    Log(prefix + QStringLiteral("erase OK"));
    return 0;
}

// The P7886, and any other code, counts as having its preset on; the P7887 and P7888 are asked.
bool FastMcsAcquisition::PresetEnabled() const {
    if (m_card == 2) return MP7887::SweepPresetEnabled();
    if (m_card == 3) return MP7888::SweepPresetEnabled();
    return true;
}

// On the P7887 and P7888, f = 0 also switches the preset off. The P7886 only takes the count, and
// other codes do nothing.
void FastMcsAcquisition::SetSweepPreset(qint32 f) {
    switch (m_card) {
    case 1: MP7886E::SetSweeps(f); break;
    case 2:
        MP7887::Setp87Sweeps(f);
        MP7887::SetSweepPresetEnabled(f != 0);
        break;
    case 3:
        MP7888::Setp88Sweeps(f);
        MP7888::SetSweepPresetEnabled(f != 0);
        break;
    default: break;
    }
}

// The P7886's status comes back unlogged. For the others every field is logged in a fixed order
// between two blank lines, and only the P7887 also logs "getting status".
MP788x::AcqStatus FastMcsAcquisition::ReadStatus(const QString& prefix) {
    if (m_card == 1) return MP7886E::GetStatus();
    const bool p87 = m_card == 2;
    if (p87) Log(prefix + QStringLiteral("getting status"));
    const MP788x::AcqStatus st = p87 ? MP7887::GetStatus() : MP7888::GetStatus();
    Log(QString());
    static const char* order[] = {"Cal0", "Cal1", "CycleCount", "MaxVal", "ROIRate", "ROISum", "RunTime",
                                  "SeqCount", "SeqSum", "Started", "StartEvents", "Sweeps", "TotalSum"};
    for (const char* name : order)
        Log(QStringLiteral("***** ") + prefix + (p87 ? QStringLiteral("p87AcqStatus.") : QStringLiteral("p88AcqStatus.")) +
            QString::fromLatin1(name) + QStringLiteral(" = ") + st.FieldText(name));
    Log(QString());
    return st;
}

void FastMcsAcquisition::Stop() {
    // Only the first call records the time. Later calls keep it, so the grace period after a halt
    // counts from the first request.
    if (m_haltAskedNs < 0) m_haltAskedNs = Clock::Current().MonotonicNs();
    if (m_simulated) {
        m_stopRequest = true;
    } else if (m_card >= 1 && m_card <= 3) {
        // A failed halt is only logged; the poll still waits for the card to report itself stopped
        // or for the grace time to end. For card 2 the log reads "HaltP87".
        const qint32 status = MP788x::Library(static_cast<MP788x::Card>(m_card)).Halt(MP788x::DeviceOf(static_cast<MP788x::Card>(m_card)));
        if (status != 0)
            Log(QStringLiteral("AFMain.StopFastMCS: HaltP8") + QString::number(5 + m_card) + QStringLiteral(" returned ") +
                    QString::number(status),
                MDebug::Warning);
    } else {
        Log(QStringLiteral("AFMain.StopFastMCS: unknow fast MCS mode ") + QString::number(m_card), MDebug::Warning);
    }
    // The shutter setting is applied on every path, including the simulated and unknown ones.
    McsRun::SetShutter(m_context, 3);
}

// Each step after a refusal or a failed erase is skipped. Both early returns carry Erased false,
// and the buffer is left as it was.
FastMcsAcquisition::Result FastMcsAcquisition::Run(const Request& q) {
    FastMcsRun run(*this, q);
    // Once the run's end was asked the card is neither erased nor started: nothing is measured.
    QString who = q.LogPrefix.trimmed();
    // "AFMain.StartFastMCSSingleAcq: " becomes "AFMain.StartFastMCSSingleAcq", the name the guard
    // knows the caller by.
    if (who.endsWith(QLatin1Char(':'))) who.chop(1);
    if (RunGuard::RefusesStart(who)) return run.Refused();
    run.Begin();
    if (!run.Erase()) return run.NotErased();
    run.WriteProperties();
    run.LoadBuffer();
    run.SetSweepPreset();
    run.StartCard();
    run.Poll();
    return run.End();
}

VbArray<float> FastMcsAcquisition::StartFastMCSSingleAcq(ModeWindow& c, CTreeItem& item, qint32 lSweeps, qint32 lPeakPreset,
                                                        const bool* stopFlag, qint64 timeoutMs, bool* gaveUp) {
    if (gaveUp) *gaveUp = false;
    const QString p = QStringLiteral("AFMain.StartFastMCSSingleAcq: ");
    const QString section = QStringLiteral("Settings\\FastMCS");
    McsState& m = c.Mcs();
    const bool simulated = McsRun::BoolSetting(section, QStringLiteral("Debug"), false);
    Log(p + QStringLiteral("..."));
    const qint32 card = m.fastMCSmode;
    qint32 index = 0, range = 0;
    if (card == 2 || card == 3) Log(p + (card == 2 ? QStringLiteral("P7887 mode") : QStringLiteral("P7888 mode")));
    // An unknown card keeps index 0 and range 0, so the panel shows a zero range and the run sizes
    // its buffer to one channel.
    if (card < 1 || card > 3) {
        Log(p + QStringLiteral("getting previous settings, Mode unknown ") + QString::number(card), MDebug::Warning);
    } else {
        index = McsRun::LongSetting(section, QStringLiteral("DwellIndex"), 0);
        Log(p + QStringLiteral("registry dwell time: ") + QString::number(index));
        m.sMCSDwellUnits = McsRun::TextSetting(section, QStringLiteral("DwellUnits"), QStringLiteral("ns"));
        Log(p + QStringLiteral("registry dwell units: ") + m.sMCSDwellUnits);
        range = McsRun::LongSetting(section, QStringLiteral("Range"), 1024);
        Log(p + QStringLiteral("registry channels: ") + QString::number(range));
    }
    // Time per channel times channels, with 2 digits. Card 1, index 0 and 1024 channels give 2 ns
    // · 1024 = 2048 ns.
    c.SetStatusPanel(QStringLiteral("TCAL"), QStringLiteral("Range: ") + MGlobals::FormatTime(GetFastMCSCal(card, index) * range, 2),
                     QString(), false, true);
    item.FMCS_iDwellIndex = static_cast<qint16>(index);
    item.FMCS_iRange = static_cast<qint16>(range);
    item.FMCS_lPeakPreset = lPeakPreset;
    c.SetMeasurementTreeEnabled(false);
    c.SetHardwareTreeEnabled(false);

    // Counts into the window's alFMCSData, which the window keeps past this call.
    FastMcsAcquisition run(c, card, simulated, m.alFMCSData);
    Request q;
    q.DwellIndex = index;
    q.Range = range;
    q.SweepPreset = lSweeps;
    q.PeakPreset = lPeakPreset;
    // The sweep panel then reads "n of lSweeps"; Continue keeps its default, so the card always
    // starts afresh.
    q.SweepsTotal = lSweeps;
    q.LogPrefix = p;
    q.StopFlag = stopFlag;
    q.TimeoutMs = timeoutMs;
    const Result r = run.Run(q);
    VbArray<float> out;
    if (r.TimedOut || r.StopUnconfirmed) {
        // Neither the point's presets nor a halt ended the card: nothing of it is a measurement.
        if (gaveUp) *gaveUp = true;
    } else if (r.Erased) {
        const qint32 done = static_cast<qint32>(r.Sweeps);
        qint32 remaining = 0;
        if (done == lSweeps) {
            Log(p + QStringLiteral("measurement complete OK"));
        } else {
            // Without a preset nothing is left to do.
            remaining = lSweeps != 0 ? lSweeps - done : 0;
            Log(p + QStringLiteral("acquisition was stopped, measurement not complete, remaining sweeps = ") + QString::number(remaining));
        }
        item.FMCS_lSweeps = done;
        item.FMCS_lSweepsRemaining = remaining;
        out = r.Curve;
    }
    // Runs on every outcome, empty curve included.
    McsRun::ResetAlpha(c);
    Log(p + QStringLiteral("OK"));
    return out;
}
