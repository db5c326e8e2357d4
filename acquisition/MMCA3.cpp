// MMCA3: connect and disconnect, start, stop, erase, the data in and out of the card, the poll,
// times, presets, size, discriminators, card mode, dwell and input types.
#include "MMCA3.h"
#include "ICardHost.h"
#include "IGraph.h"
#include "MDebug.h"
#include "MGlobals.h"
#include "Prompt.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <algorithm>
#include <cmath>

using MDebug::Log;

namespace {
// Settings section for the card's stored range, discriminator channels and presets; mode-specific
// ranges live in the Settings\FastMCS and Settings\MCA3MCS sections instead.
const QString kMca3Section = QStringLiteral("DAQCard\\MCA3");
const QString kInitFailed = QStringLiteral("Could not initialise MCA3 DAQ card");

// Settings come back as text, so each caller passes the result through Vb::Val before converting
// it to a number.
QString Mca3Setting(const QString& section, const QString& key, const QVariant& defaultValue) {
    return MGlobals::GetSetting(VersionInfo::Title(), section, key, defaultValue);
}
void SaveMca3Setting(const QString& section, const QString& key, const QVariant& value) { MGlobals::SaveSetting(VersionInfo::Title(), section, key, value); }
// With nothing stored, the range is 8192 channels. Both Connect and the Card case of
// DiscriminatorRange use this value.
qint32 StoredRange() { return Vb::CLng(Vb::Val(Mca3Setting(kMca3Section, QStringLiteral("Range"), 8192))); }
// Times pass to the library in whole ms.
double WholeMs(double seconds) { return static_cast<double>(Vb::CLng(seconds * 1000.0)); }
}

// ---- DAC code scales --------------------------------------------------------------------------

namespace Mca3 {
// Maps -2.5..+2.5 V onto codes 0..4096 and rounds with CLng. For example, -0.4 V gives 2.1/5*4096
// = 1720.32, so 1720; 0.5 V gives 2457.6, so 2458.
qint32 CodePlusMinus2V5(double volts) { return Vb::CLng((volts + 2.5) / 5.0 * 4096.0); }
qint32 CodePlusMinus10V(double volts) { return Vb::CLng((volts + 10.0) / 20.0 * 4096.0); }
qint32 Code0To10V(double volts) { return std::min(Vb::CLng(volts / 10.0 * 4096.0), 4095); }
// For example, 0.06 V gives 0.024*4096 = 98.3, so 98.
qint32 Code0To2V5(double volts) { return std::min(Vb::CLng(volts / 2.5 * 4096.0), 4095); }
// These are the inverse conversions; they do no rounding, so a code converted to volts and back
// can differ by one count.
double VoltsPlusMinus2V5(qint32 code) { return code / 4096.0 * 5.0 - 2.5; }
double VoltsPlusMinus10V(qint32 code) { return code / 4096.0 * 20.0 - 10.0; }
double Volts0To10V(qint32 code) { return code / 4096.0 * 10.0; }
double Volts0To2V5(qint32 code) { return code / 4096.0 * 2.5; }
}

// Only the host reference is kept here. The library is not made until Connect, so every call that
// uses m_lib needs Connect to have run first.
MMCA3::MMCA3(ICardHost& host) : m_host(host) {}

MMCA3::~MMCA3() = default;

// The error code is appended to the logged text. The message is what FatalError shows to the user.
void MMCA3::Fail(const QString& text, qint32 code, const QString& message) {
    Log(text + Vb::CStr(code), MDebug::Critical);
    MGlobals::FatalError(message);
}

// ---- Connection -------------------------------------------------------------------------------

bool MMCA3::Connect() {
    Log(QStringLiteral("MMCA3.Connect: ..."), MDebug::Information);
    // The factory gives an installed test library if there is one, otherwise the default.
    m_lib = Mca3LibFactory::Create();
    if (!m_lib) {
        Log(QStringLiteral("MMCA3.Connect: the card's library could not be loaded"), MDebug::Critical);
        MGlobals::FatalError(kInitFailed);
    }
    // Each of the five records is reset before its fields are filled. Fields not set here stay at
    // their zero defaults when SetMca3 sends all five records together.
    m_card = {};
    m_card.Fixed0 = 5;
    m_card.Fixed4 = 25;
    m_card.Fixed8 = 100;
    const qint32 range = StoredRange();
    Log(QStringLiteral("MMCA3.Connect: data range is ") + Vb::CStr(range), MDebug::Information);

    // Range and Range2 both carry the channel count, and SetADCSize keeps them equal. A Dwell of 7
    // reads back through DwellTimeIndex as 8, which is 200 ns.
    m_settings = {};
    m_settings.Range = range;
    m_settings.CardMode = Mca3::HistogramMode;
    m_settings.Fixed8 = 1;
    m_settings.Range2 = range;
    m_settings.Dwell = 7;
    m_settings.Fixed44 = 153;
    m_settings.Active = 1;

    m_presets = {};
    m_presets.Fixed8 = 1;
    m_presets.Fixed12 = range;

    // Both thresholds start at the NIM level (-0.4 V, code 1720). InputType 15 is the value
    // SetMCASignalType produces when both inputs are NIM.
    m_dac = {};
    m_dac.StartThreshold = Mca3::CodePlusMinus2V5(-0.4);
    m_dac.StopThreshold = Mca3::CodePlusMinus2V5(-0.4);
    m_dac.Fixed8 = Mca3::CodePlusMinus2V5(-0.4);
    m_dac.Fixed12 = Mca3::CodePlusMinus2V5(0.5);
    m_dac.Fixed20 = Mca3::CodePlusMinus10V(0.0);
    m_dac.Fixed28 = Mca3::Code0To10V(0.0);
    m_dac.InputType = 15;

    // Upper code 4095 is the 10 V end of the scale, and lower code 33 is 0.08 V. SetLLD and SetULD
    // below replace both codes.
    m_adc = {};
    m_adc.UpperCode = Mca3::Code0To10V(10.0);
    m_adc.LowerCode = Mca3::Code0To10V(0.08);
    m_adc.Fixed8 = Mca3::Code0To2V5(0.06);
    m_adc.Fixed20 = 1;
    m_adc.Fixed28 = 1024;

    // The log after this call reads TypeCode and SerialNumber from the card record, which the call
    // is given by address.
    if (const qint32 e = m_lib->SetMca3(0, &m_card, &m_settings, &m_presets, &m_dac, &m_adc))
        Fail(QStringLiteral("MMCA3.Connect: SetMca3 failed with error code "), e, kInitFailed);
    Log(QStringLiteral("MMCA3.Connect: MCA-3 type is ") + Vb::CStr(m_card.TypeCode) + QStringLiteral(", its serial number is ") +
            Vb::CStr(m_card.SerialNumber),
        MDebug::Information);
    // MCS modes are reported as supported only when the type code equals FadcTypeCode.
    m_typeCode = m_card.TypeCode;
    Log(QStringLiteral("MMCA3.Connect: MCS modes supported = ") +
            (m_typeCode == Mca3::FadcTypeCode ? QStringLiteral("True") : QStringLiteral("False")),
        MDebug::Information);

    // The discriminators are set as fractions of the stored range. With 8192 channels and the
    // default ratios 0.008 and 1, the LLD is CInt(65.5) = 66 and the ULD is 8192.
    const float lldRatio = Vb::CSng(Vb::Val(Mca3Setting(kMca3Section, QStringLiteral("LLDRatio"), 0.008)));
    const float uldRatio = Vb::CSng(Vb::Val(Mca3Setting(kMca3Section, QStringLiteral("ULDRatio"), 1)));
    Log(QStringLiteral("MMCA3.Connect: rLLDRatio =") + Vb::CStr(lldRatio), MDebug::Information);
    Log(QStringLiteral("MMCA3.Connect: rULDRatio =") + Vb::CStr(uldRatio), MDebug::Information);
    SetLLD(Vb::CInt(static_cast<double>(StoredRange()) * static_cast<double>(lldRatio)));
    SetULD(Vb::CInt(static_cast<double>(StoredRange()) * static_cast<double>(uldRatio)));

    // Active was set to 1 above. Only SetMca3, which received the record's address, can have
    // changed it.
    if (m_settings.Active != 0) {
        // The library is given the addresses of m_bound and m_second. Data and Poll read m_bound
        // directly after Status, so after any resize the buffers must be bound again, as
        // SetADCSize does.
        m_bound.assign(static_cast<size_t>(std::max(range, 0)), 0);
        m_second.assign(2, 0);
        if (const qint32 e = m_lib->SetVBDataMca3(0, 0, &m_settings, m_bound.data(), m_second.data()))
            Fail(QStringLiteral("MMCA3.Connect: SetVBDataMca3 failed with error code "), e, kInitFailed);
        // The return value of GetMca3 is the channel count; ADCSize relies on the same return
        // value.
        const qint32 got = m_lib->GetMca3(0, &m_card, &m_settings, &m_presets, &m_dac, &m_adc);
        Log(QStringLiteral("MMCA3.Connect: GetMca3 returned ") + Vb::CStr(got) + QStringLiteral(" for settings.range"), MDebug::Information);
        if (const qint32 e = m_lib->EraseMca3(0)) Fail(QStringLiteral("MMCA3.Connect: EraseMca3 failed with error code "), e, kInitFailed);
    } else {
        Log(QStringLiteral("MMCA3.Connect: setting.active is 0, card is not active!"), MDebug::Critical);
        MGlobals::FatalError(kInitFailed);
    }
    Log(QStringLiteral("MMCA3.Connect: OK"), MDebug::Information);
    return true;
}

// The library object is kept after LeaveMca3. Calling Disconnect before Connect only writes the
// log lines.
void MMCA3::Disconnect() {
    Log(QStringLiteral("MMCA3.Disconnect: ..."), MDebug::Information);
    if (m_lib) m_lib->LeaveMca3();
    Log(QStringLiteral("MMCA3.Disconnect: OK"), MDebug::Information);
}

// ---- Status, start, stop, erase ----------------------------------------------------------------

void MMCA3::Status() {
    // Before Connect, or while the card is inactive, m_status keeps its last values. RunTime,
    // LiveTime and DeadTime then report those values.
    if (m_lib && m_settings.Active != 0) m_lib->StatusMca3(0, &m_status);
}

// The status is refreshed first, so Started reflects the card at the moment of the call.
bool MMCA3::IsRunning() {
    Status();
    return m_status.Started == 1;
}

bool MMCA3::StartAcquire() {
    // The peak preset is compared with the raw buffer here, before the discriminators are applied,
    // and the comparison is strict. For example, with a preset of 500 and a highest channel of
    // exactly 500, the card still starts.
    const qint32 maximum = m_bound.empty() ? 0 : *std::max_element(m_bound.begin(), m_bound.end());
    if (m_peakPreset != 0 && maximum > m_peakPreset) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("The peak preset has already been reached, acquisition did not start"), Ui::Information,
                                     QStringLiteral("DAQ Stopped"));
        return false;
    }
    // The flag is cleared even when the card is already running, and a start on a running card
    // still returns true.
    m_peakReached = false;
    if (IsRunning()) {
        Log(QStringLiteral("MMCA3.StartAcquire: request to start the card when it's already running"), MDebug::Warning);
    } else if (const qint32 e = m_lib->StartMca3(1, 0)) {
        Fail(QStringLiteral("MMCA3.StartAcquire: StartMca3 failed with error code "), e);
    }
    return true;
}

bool MMCA3::StopAcquire() {
    if (IsRunning()) {
        if (const qint32 e = m_lib->HaltMca3(1)) {
            Fail(QStringLiteral("MMCA3.StopAcquire: HaltMca3 failed with error code "), e);
            return false;
        }
    } else {
        Log(QStringLiteral("MMCA3.StopAcquire: request to stop the card when it's already stopped"), MDebug::Warning);
    }
    return true;
}

bool MMCA3::EraseCard() {
    if (const qint32 e = m_lib->EraseMca3(0)) Fail(QStringLiteral("MMCA3.EraseCard: EraseMca3 failed with error code "), e);
    return true;
}

// ---- Data -------------------------------------------------------------------------------------

void MMCA3::LoadItemData(const VbArray<float>& curve) {
    // The curve is reversed back when the display is reversed, so m_bound always holds the card's
    // channels in card order. The curve must have exactly as many elements as the card buffer.
    const VbArray<float> copy = m_host.ReverseX() ? MGlobals::ReverseArray(curve) : curve;
    const qint32 n = MGlobals::NumberOfElements(copy);
    if (n != static_cast<qint32>(m_bound.size())) {
        Log(QStringLiteral("MMCA3.Data: size mismatch between passed array and card array"), MDebug::Critical);
        MGlobals::FatalError(QString());
    }
    // An empty curve counts as having lower bound 1, so it passes the bound check. Without
    // CurveFromAnyIndex, the curve has to start at index 1.
    const qint32 lower = n > 0 ? copy.LBound() : 1;
    if (lower != 1 && !m_host.ModeFacts().CurveFromAnyIndex) {
        Log(QStringLiteral("MMCA3.Data: lower bound of arCardData <> 1, this should not happen!"), MDebug::Critical);
        MGlobals::FatalError(QString());
    }
    // Each element is rounded with CLng into the buffer. WriteMca3 then sends the whole buffer to
    // the card.
    for (qint32 j = 0; j < n; ++j) m_bound[static_cast<size_t>(j)] = Vb::CLng(copy(lower + j));
    if (m_lib->WriteMca3(0) != 0) {
        Log(QStringLiteral("MMCA3.Data: (lRet <> 0) - failed to write data back to the MCA3 card"), MDebug::Critical);
        MGlobals::FatalError(QString());
    }
}

// This gives the raw zero-based channels: no discriminator masking and no reversal for the
// display.
VbArray<float> MMCA3::Data() {
    Status();
    VbArray<float> out;
    if (m_bound.empty()) return out;
    out.ReDim(0, static_cast<qint32>(m_bound.size()) - 1);
    for (size_t i = 0; i < m_bound.size(); ++i) out.data()[i] = static_cast<float>(m_bound[i]);
    return out;
}

VbArray<float> MMCA3::GetData() {
    const qint32 n = static_cast<qint32>(m_bound.size());
    // The result is one-based, so element k holds card channel k-1.
    VbArray<float> out(1, n);
    float* v = out.data();
    for (qint32 k = 0; k < n; ++k) v[k] = static_cast<float>(m_bound[static_cast<size_t>(k)]);
    // Channels 1 .. LLD and ULD .. the last are outside the discriminators.
    for (qint32 k = 1; k <= std::min<qint32>(m_lld, n); ++k) out(k) = 0.0f;
    // In card channels, 0..LLD-1 and ULD-1 onward are cleared. For example, with LLD 66, ULD 8192
    // and 8192 channels, card channels 0-65 and 8191 become zero. max(..., 1) keeps a ULD of 0
    // from indexing below the array.
    for (qint32 k = std::max<qint32>(m_uld, 1); k <= n; ++k) out(k) = 0.0f;
    return m_host.ReverseX() ? MGlobals::ReverseArray(out) : out;
}

void MMCA3::Poll() {
    Status();
    m_host.SetStatusPanelText(QStringLiteral("DEADTIME"), CardDisplay::DeadTimeText(m_status.DeadTime));

    const qint32 n = static_cast<qint32>(m_bound.size());
    VbArray<float> live;
    if (n > 0) {
        live.ReDim(0, n - 1);
        float* v = live.data();
        // The live view keeps zero-based channels LLD..ULD. For example, with LLD 66 it shows card
        // channels 66 to the last.
        for (qint32 i = 0; i < n; ++i) v[i] = (i < m_lld || i > m_uld) ? 0.0f : static_cast<float>(m_bound[static_cast<size_t>(i)]);
        if (m_host.ReverseX()) live = MGlobals::ReverseArray(live);
    }

    IGraph& graph = m_host.Graph();
    if (graph.HasPlot(QStringLiteral("Active")))
        graph.Plot(QStringLiteral("Active")).PlotYValues(std::vector<double>(live.begin(), live.end()), 1.0, 1.0);
    const CardDisplay::Peak peak = CardDisplay::FindPeak(live);
    // The peak channel is shown one-based.
    m_host.SetInfoPanelText(QStringLiteral("PEAK"), CardDisplay::PeakText(peak.Channel + 1, peak.Maximum));
    CardDisplay::UpdateLiveYAxis(m_host, peak.Maximum, m_live);

    // Peak preset 0 means no peak preset. A peak at or above the preset stops the card and sets
    // m_peakReached, which StartAcquire clears again.
    if (m_peakPreset != 0 && peak.Maximum >= static_cast<float>(m_peakPreset)) {
        StopAcquire();
        m_peakReached = true;
    }
}

double MMCA3::DeadTime() {
    Status();
    return m_status.DeadTime;
}

// ---- Times ------------------------------------------------------------------------------------
// The counters are written only while the card is stopped.

float MMCA3::RunTime() {
    Status();
    return static_cast<float>(m_status.RealTime);
}

float MMCA3::LiveTime() {
    Status();
    return static_cast<float>(m_status.LiveTime);
}

qint32 MMCA3::Sweeps() {
    Status();
    // The sweep count is read from the live-time slot, because SetSweeps writes it there.
    return Vb::CLng(m_status.LiveTime);
}

void MMCA3::SetRunTime(float seconds) {
    // Times are changed only while the card is stopped. IsRunning has just refreshed m_status, so
    // the time that is not being changed is written back with its current value. For example, 2.5
    // s is sent as 2500 ms.
    if (IsRunning()) return;
    m_lib->NewtimeMca3(0, WholeMs(seconds), WholeMs(m_status.LiveTime));
}

void MMCA3::SetLiveTime(float seconds) {
    if (IsRunning()) return;
    m_lib->NewtimeMca3(0, WholeMs(m_status.RealTime), WholeMs(seconds));
}

void MMCA3::SetSweeps(qint32 sweeps) {
    if (IsRunning()) return;
    // The sweep count goes into the live-time slot as it is, without the ms conversion.
    m_lib->NewtimeMca3(0, WholeMs(m_status.RealTime), static_cast<double>(sweeps));
}

// ---- Presets ----------------------------------------------------------------------------------

void MMCA3::SetPresetBit(qint32 bit, bool on) {
    // The preset record is read fresh from the card each time. Only the low eight enable bits are
    // kept, so any higher bits are written back as zero.
    m_lib->GetMca3(0, nullptr, nullptr, &m_presets, nullptr, nullptr);
    const quint8 low = static_cast<quint8>(m_presets.EnableBits & 0xFF);
    m_presets.EnableBits = on ? MGlobals::SetBit(bit, low) : MGlobals::ClearBit(bit, low);
    m_lib->SetMca3(0, nullptr, nullptr, &m_presets, nullptr, nullptr);
}

// The preset value is written before its enable bit. SetPresetBit reads the record again, so this
// new value survives that second write. A value of 0 clears the bit.
void MMCA3::SetRunTimePreset(qint32 seconds) {
    m_lib->GetMca3(0, nullptr, nullptr, &m_presets, nullptr, nullptr);
    m_presets.RunTimePreset = seconds;
    m_lib->SetMca3(0, nullptr, nullptr, &m_presets, nullptr, nullptr);
    SetPresetBit(Mca3::RunTimePresetBit, seconds != 0);
    SaveMca3Setting(kMca3Section, QStringLiteral("RTPreset"), seconds);
}

qint32 MMCA3::RunTimePreset() {
    m_lib->GetMca3(0, nullptr, nullptr, &m_presets, nullptr, nullptr);
    return Vb::CLng(m_presets.RunTimePreset);
}

void MMCA3::SetSweepsPreset(qint32 sweeps) {
    m_lib->GetMca3(0, nullptr, nullptr, &m_presets, nullptr, nullptr);
    m_presets.SweepsPreset = sweeps;
    m_lib->SetMca3(0, nullptr, nullptr, &m_presets, nullptr, nullptr);
    SetPresetBit(Mca3::SweepsPresetBit, sweeps != 0);
}

qint32 MMCA3::SweepsPreset() {
    m_lib->GetMca3(0, nullptr, nullptr, &m_presets, nullptr, nullptr);
    return Vb::CLng(m_presets.SweepsPreset);
}

// The peak preset is held only by the program and never sent to the card. Poll and StartAcquire
// check it, and the value is saved so it persists.
void MMCA3::SetPeakPreset(qint32 counts) {
    m_peakPreset = counts;
    Log(QStringLiteral("MMCA3.PeakPreset: set peak preset to ") + Vb::CStr(counts), MDebug::Information);
    SaveMca3Setting(kMca3Section, QStringLiteral("PeakPreset"), counts);
}

qint32 MMCA3::LivetimePreset() {
    Log(QStringLiteral("MMCA3.LivetimePreset: not implemented!"), MDebug::Critical);
    MGlobals::FatalError(QString());
}

void MMCA3::SetLivetimePreset(qint32) { LivetimePreset(); }

bool MMCA3::LivetimePresetEnabled() {
    Log(QStringLiteral("MMCA3.LivetimePresetEnabled: not implemented!"), MDebug::Critical);
    MGlobals::FatalError(QString());
}

void MMCA3::SetLivetimePresetEnabled(bool) { LivetimePresetEnabled(); }

// ---- Size -------------------------------------------------------------------------------------

qint16 MMCA3::ADCSize() {
    // The size is the return value of GetMca3. It is 0 before Connect has made the library.
    if (!m_lib) return 0;
    return static_cast<qint16>(m_lib->GetMca3(0, nullptr, nullptr, nullptr, nullptr, nullptr));
}

// Range and Range2 are changed together. The buffers are then allocated again at the new size and
// bound again with SetVBDataMca3, and the card is erased at the end, so earlier counts are lost.
void MMCA3::SetADCSize(qint16 size) {
    const qint32 n = size;
    m_lib->GetMca3(0, nullptr, &m_settings, nullptr, nullptr, nullptr);
    m_settings.Range = n;
    m_settings.Range2 = n;
    if (const qint32 e = m_lib->SetMca3(0, nullptr, &m_settings, nullptr, nullptr, nullptr))
        Fail(QStringLiteral("MMCA3.ADCSize: SetMca3 failed with error code "), e);
    m_bound.assign(static_cast<size_t>(std::max(n, 0)), 0);
    m_second.assign(static_cast<size_t>(std::max(n, 0)), 0);
    if (const qint32 e = m_lib->SetVBDataMca3(0, 0, &m_settings, m_bound.data(), m_second.data()))
        Fail(QStringLiteral("MMCA3.ADCSize: SetVBDataMca3 failed with error code "), e);
    // In FastMcs mode only that section is saved. Any other mode saves both the MCA3MCS range and
    // the card range that StoredRange reads.
    if (m_host.ModeFacts().RangeSetting == CardModeFacts::Mca3Range::FastMcs) {
        SaveMca3Setting(QStringLiteral("Settings\\FastMCS"), QStringLiteral("Range"), n);
    } else {
        SaveMca3Setting(QStringLiteral("Settings\\MCA3MCS"), QStringLiteral("Range"), n);
        SaveMca3Setting(kMca3Section, QStringLiteral("Range"), n);
    }
    EraseCard();
}

// ---- Discriminators ---------------------------------------------------------------------------

qint32 MMCA3::DiscriminatorRange() const {
    // The discriminators scale against the range that belongs to the current mode. Each mode
    // section defaults to 8192 channels, and Card uses the card's stored range.
    switch (m_host.ModeFacts().RangeSetting) {
    case CardModeFacts::Mca3Range::Mca3Mcs:
        return Vb::CLng(Vb::Val(Mca3Setting(QStringLiteral("Settings\\MCA3MCS"), QStringLiteral("Range"), 8192)));
    case CardModeFacts::Mca3Range::FastMcs:
        return Vb::CLng(Vb::Val(Mca3Setting(QStringLiteral("Settings\\FastMCS"), QStringLiteral("Range"), 8192)));
    case CardModeFacts::Mca3Range::Card: break;
    }
    return StoredRange();
}

namespace {
// A channel of the range as a code on the 0 to 10 V scale (0 for a negative channel).
qint32 DiscriminatorCode(qint32 channel, qint32 range) {
    // A range of 0 or less gives code 0. For example, channel 66 of 8192 is 0.0806 V, which gives
    // code 33; a channel beyond the range is capped at 4095, and a negative channel gives 0.
    if (range <= 0) return 0;
    const double volts = static_cast<double>(channel) * 10.0 / static_cast<double>(range);
    return std::max(Mca3::Code0To10V(volts), 0);
}
}

// Only the chosen code in the ADC record changes; the record is read from the card and written
// back. The channel itself, not the code, is saved and kept in m_lld or m_uld, which GetData and
// Poll use for masking.
void MMCA3::SetDiscriminator(bool lower, qint16 channel) {
    const QString name = lower ? QStringLiteral("LLD") : QStringLiteral("ULD");
    const qint32 range = DiscriminatorRange();
    Log(QStringLiteral("MMCA3.") + name + QStringLiteral(":Let:ADCsize=") + Vb::CStr(range), MDebug::Information);
    m_lib->GetMca3(0, nullptr, nullptr, nullptr, nullptr, &m_adc);
    // The record is packed: its fields are written and read by value.
    const qint32 code = DiscriminatorCode(channel, range);
    if (lower)
        m_adc.LowerCode = code;
    else
        m_adc.UpperCode = code;
    m_lib->SetMca3(0, nullptr, nullptr, nullptr, nullptr, &m_adc);
    SaveMca3Setting(kMca3Section, name, channel);
    (lower ? m_lld : m_uld) = channel;
    const qint32 written = lower ? m_adc.LowerCode : m_adc.UpperCode;
    Log(QStringLiteral("MMCA3.") + name + QStringLiteral(":Let:setting adcset.") + name + QStringLiteral(" to ") + Vb::CStr(written) +
            QStringLiteral("ch"),
        MDebug::Information);
}

void MMCA3::SetLLD(qint16 channel) { SetDiscriminator(true, channel); }

void MMCA3::SetULD(qint16 channel) { SetDiscriminator(false, channel); }

// The reads report the stored setting, not the card.
qint16 MMCA3::LLD() {
    Log(QStringLiteral("MMCA3.LLD: Get:starting..."), MDebug::Information);
    m_lib->GetMca3(0, nullptr, nullptr, nullptr, nullptr, &m_adc);
    m_lld = Vb::CInt(Vb::Val(Mca3Setting(kMca3Section, QStringLiteral("LLD"), 2)));
    Log(QStringLiteral("MMCA3.LLD:Get:LLD = ") + Vb::CStr(m_lld) + QStringLiteral("ch"), MDebug::Information);
    return m_lld;
}

qint16 MMCA3::ULD() {
    Log(QStringLiteral("MMCA3.ULD: Get:starting..."), MDebug::Information);
    m_lib->GetMca3(0, nullptr, nullptr, nullptr, nullptr, &m_adc);
    // With no stored ULD, the default is the card's current size.
    m_uld = Vb::CInt(Vb::Val(Mca3Setting(kMca3Section, QStringLiteral("ULD"), ADCSize())));
    Log(QStringLiteral("MMCA3.ULD:Get:ULD = ") + Vb::CStr(m_uld) + QStringLiteral("ch"), MDebug::Information);
    return m_uld;
}

// ---- Card mode, dwell, input types ------------------------------------------------------------

void MMCA3::SetCardMode(qint32 mode) {
    m_lib->GetMca3(0, nullptr, &m_settings, nullptr, nullptr, nullptr);
    // Mode 0 is histogram and 1 is MCS. Any other value is fatal, and the settings record is then
    // written back as it was read.
    switch (mode) {
    case 0:
        m_settings.CardMode = Mca3::HistogramMode;
        break;
    case 1:
        m_settings.CardMode = Mca3::McsMode;
        break;
    default:
        Log(QStringLiteral("MMCA3.CardMode: Case Else, eNewCardMode = ") + Vb::CStr(mode), MDebug::Critical);
        MGlobals::FatalError(QString());
    }
    m_lib->SetMca3(0, nullptr, &m_settings, nullptr, nullptr, nullptr);
}

qint32 MMCA3::CardMode() {
    m_lib->GetMca3(0, nullptr, &m_settings, nullptr, nullptr, nullptr);
    // An unrecognised mode on the card is logged and reported as histogram (0).
    if (m_settings.CardMode == Mca3::McsMode) return 1;
    if (m_settings.CardMode == Mca3::HistogramMode) return 0;
    Log(QStringLiteral("MMCA3.CardMode(get): Case Else, eCardMode = ") + Vb::CStr(m_settings.CardMode), MDebug::Critical);
    return 0;
}

void MMCA3::SetDwellTimeIndex(qint32 index) {
    m_lib->GetMca3(0, nullptr, &m_settings, nullptr, nullptr, nullptr);
    // Indices above 1 are stored less one, while 0 and 1 are stored as they are, and
    // DwellTimeIndex adds one back. For example, 5 reads back as 5, but 1 reads back as 2 and 0 as
    // 1.
    m_settings.Dwell = index > 1 ? index - 1 : index;
    m_lib->SetMca3(0, nullptr, &m_settings, nullptr, nullptr, nullptr);
}

qint32 MMCA3::DwellTimeIndex() {
    m_lib->GetMca3(0, nullptr, &m_settings, nullptr, nullptr, nullptr);
    return m_settings.Dwell + 1;
}

// There are 25 ns per index step. For example, 200 ns gives index 8, stored as Dwell 7, which
// reads back as 8 and so 200 ns.
void MMCA3::SetDwellTimeNs(double ns) { SetDwellTimeIndex(Vb::CLng(ns / 25.0)); }

double MMCA3::DwellTimeNs() { return static_cast<double>(DwellTimeIndex()) * 25.0; }

void MMCA3::SetMCASignalType(qint32 startType, qint32 stopType) {
    m_lib->GetMca3(0, nullptr, nullptr, nullptr, &m_dac, nullptr);
    const auto threshold = [](qint32 type, const QString& input) {
        switch (type) {
        case 1:
            Log(QStringLiteral("MMCA3.SetMCASignalType: ") + input + QStringLiteral("Type is TTL compatible"), MDebug::Information);
            // The TTL threshold is +2.0 V, which gives code 3686; NIM uses -0.4 V, code 1720. Any
            // other type is fatal.
            return Mca3::CodePlusMinus2V5(2.0);
        case 0:
            Log(QStringLiteral("MMCA3.SetMCASignalType: ") + input + QStringLiteral("Type is NIM "), MDebug::Information);
            return Mca3::CodePlusMinus2V5(-0.4);
        default:
            Log(QStringLiteral("MMCA3.SetMCASignalType: ") + input + QStringLiteral("Type is unknown: ") + Vb::CStr(type), MDebug::Critical);
            MGlobals::FatalError(QString());
        }
    };
    m_dac.StartThreshold = threshold(startType, QStringLiteral("Start"));
    m_dac.StopThreshold = threshold(stopType, QStringLiteral("Stop"));
    // Starting from the NIM base of 15, a TTL start adds 32 and a TTL stop adds 64. For example,
    // both inputs TTL give 111.
    m_dac.InputType = 15 + (startType == 1 ? 32 : 0) + (stopType == 1 ? 64 : 0);
    m_lib->SetMca3(0, nullptr, nullptr, nullptr, &m_dac, nullptr);
}

// ---- Factory ----------------------------------------------------------------------------------

std::unique_ptr<ICardDriver> MakeMCA3Driver(ICardHost& host) { return std::make_unique<MMCA3>(host); }

// The driver is registered under card number 3, so the registry builds an MMCA3 for that number.
void RegisterMCA3Driver() { CardDriverRegistry::Register(3, MakeMCA3Driver); }
