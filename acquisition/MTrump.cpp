// MTrump: the command routine, start-up, start and stop, data reads, the poll, times and
// presets, discriminators and gain.
#include "MTrump.h"
#include "FSplash.h"
#include "ICardHost.h"
#include "IMcbcio.h"
#include "MDebug.h"
#include "MGlobals.h"
#include "MGlobalsFatal.h"
#include "MUMCBI.h"
#include "Prompt.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QThread>
#include <algorithm>
#include <cmath>

using MDebug::Log;

namespace {
const QString kTrumpSection = QStringLiteral("DAQCard\\TrumpPCI");
constexpr qint32 kResponseLength = 100;

// Settings are stored under the application title and this section. Values come back as strings,
// so callers run them through Vb::Val before using them as numbers.
QString TrumpSetting(const QString& key, const QVariant& defaultValue) { return MGlobals::GetSetting(VersionInfo::Title(), kTrumpSection, key, defaultValue); }
void SaveTrumpSetting(const QString& key, const QVariant& value) { MGlobals::SaveSetting(VersionInfo::Title(), kTrumpSection, key, value); }
// Pads to three decimal digits. TrumpComm joins two of these after a "%", so macro 0 and micro 6
// become the status "%000006".
QString Code3(qint32 v) { return QStringLiteral("%1").arg(v, 3, 10, QLatin1Char('0')); }
// START and STOP are both judged by these two status strings. TrumpStart tests "%000006" on its
// own, before it applies this check.
bool StartedStatus(const QString& status) { return status == QStringLiteral("%000000") || status == QStringLiteral("%000005"); }
}

// A single static waiter is returned by reference, so assigning to it changes how every later
// Wait()(ms) call waits. The default sleeps the calling thread and does nothing for zero or
// negative milliseconds.
std::function<void(qint32)>& MTrump::Wait() {
    static std::function<void(qint32)> wait = [](qint32 ms) {
        if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
    };
    return wait;
}

MTrump::MTrump(ICardHost& host) : m_host(host) {}

MTrump::~MTrump() = default;

// ---- Detector and commands ------------------------------------------------------------------

qint32 MTrump::OpenDetector(bool showBox) {
    // The library object is made on the first open and reused from then on.
    if (!m_lib) m_lib = McbcioFactory::Create();
    IMcbcio& lib = *m_lib;
    // Each open starts the library up. CloseDetector, or the failure path below, runs the matching
    // MIOCleanup.
    lib.MIOStartup();
    if (lib.MIOIsDetector(0)) lib.MIOCloseDetector(0);
    // A zero handle means the open failed. Any other value is returned to the caller, who must
    // close it.
    const qint32 handle = lib.MIOOpenDetector(1, QString(), QString());
    if (handle != 0) return handle;
    // TrumpInit's probe passes false, because a failure is expected there and should only be
    // logged.
    if (showBox)
        Ui::Prompt::Current().MsgBox(QStringLiteral("Failed to open communications with the DAQ card.\n\nResults may be unreliable, you should "
                                                    "save any current data and restart the application."),
                                     Ui::Critical, QStringLiteral("Trump DAQ Card"));
    Log(QStringLiteral("MTrump.OpenDetector: [MIOOpenDetector] failed."), MDebug::Warning);
    lib.MIOCleanup();
    return 0;
}

// When useModuleHandle is set, the passed handle is ignored. The handle kept in m_hDet by
// TrumpStart or TrumpGetData is closed instead and zeroed, so later reads see that no channel is
// open.
void MTrump::CloseDetector(qint32 handle, bool useModuleHandle) {
    if (!m_lib) return;
    if (useModuleHandle) {
        handle = m_hDet;
        m_hDet = 0;
    }
    // Cleanup runs even when the handle is not a detector, which balances the MIOStartup of the
    // open.
    if (m_lib->MIOIsDetector(handle)) m_lib->MIOCloseDetector(handle);
    m_lib->MIOCleanup();
}

// Every command opens its own detector, sends, and closes again. It returns true only when MIOComm
// answers 1; only then are m_response and m_return replaced. On a failure both keep the previous
// command's values, so a caller must check the result before parsing them.
bool MTrump::TrumpComm(const QString& command) {
    const qint32 hDet = OpenDetector(true);
    bool result = false;
    if (hDet != 0) {
        IMcbcio& lib = *m_lib;
        QByteArray response(kResponseLength, '\0');
        qint32 length = 0;
        // The library writes the reply into this fixed buffer of kResponseLength bytes.
        const qint32 answered = lib.MIOComm(hDet, command, QString(), QString(), kResponseLength, response, length);
        qint32 macro = 0, micro = 0;
        // The error pair is read after every call, successful or not. On success it becomes
        // m_return, which callers compare with status strings such as "%000000".
        const qint32 errorClass = lib.MIOGetLastError(macro, micro);
        const QString status = QStringLiteral("%") + Code3(macro) + Code3(micro);
        if (answered == 1) {
            // The reply ends at the first NUL. If there is none, all 100 bytes are kept.
            const qsizetype nul = response.indexOf('\0');
            m_response = QString::fromLatin1(nul < 0 ? response : response.left(nul));
            m_return = status;
            result = true;
        } else if (errorClass == MUMCBI::MIOEMCB) {
            Ui::Prompt::Current().MsgBox(QStringLiteral("Trump card error [detector rejected command]"), Ui::Critical, QStringLiteral("DAQ Card Error"));
            Log(QStringLiteral("MTrump.TrumpComm: lError = MIOEMCB [detector rejected command]: sStatus = ") + status + QStringLiteral(": sCmd = ") +
                    command,
                MDebug::Critical);
        } else if (errorClass == MUMCBI::MIOEINVALID || errorClass == MUMCBI::MIOEIO) {
            const QString text = MUMCBI::ErrorText(errorClass, macro, micro);
            Ui::Prompt::Current().MsgBox(text, Ui::Critical, QStringLiteral("DAQ Card Error"));
            const QString what = errorClass == MUMCBI::MIOEINVALID ? QStringLiteral("MIOEINVALID [invalid function parameter]")
                                                                   : QStringLiteral("MIOEIO [comms or network error]");
            Log(QStringLiteral("MTrump.TrumpComm: lError = ") + what + QStringLiteral(": sStatus = ") + status + QStringLiteral(": sCmd = ") + command,
                MDebug::Critical);
            Log(QStringLiteral("MTrump.TrumpComm: MIOErrorString = ") + text, MDebug::Information);
            if (errorClass == MUMCBI::MIOEIO) {
                QString macroName;
                // These names only make the log readable. Any other macro code is logged as
                // unknown.
                switch (macro) {
                case 4: macroName = QStringLiteral("MIOEMEM"); break;
                case 5: macroName = QStringLiteral("MIOENOTAUTH"); break;
                case 8: macroName = QStringLiteral("MIOENOCONTEXT"); break;
                case -3: macroName = QStringLiteral("MIOEMACCOMM"); break;
                case -2: macroName = QStringLiteral("MIOEMACTIMEOUT"); break;
                case -1: macroName = QStringLiteral("MIOEMACCLOSED"); break;
                default: break;
                }
                if (macroName.isEmpty())
                    Log(QStringLiteral("MTrump.TrumpComm: MIOEIO error: unknown Macro code!"), MDebug::Critical);
                else
                    Log(QStringLiteral("MTrump.TrumpComm: MIOEIO error: Macro = ") + macroName, MDebug::Information);
            }
        }
    } else {
        Log(QStringLiteral("MTrump.TrumpComm: OpenDetector returned hDet = 0"), MDebug::Warning);
    }
    // The close runs on every path, also when the open gave 0, so each TrumpComm ends with
    // MIOCleanup.
    CloseDetector(hDet, false);
    return result;
}

// The splash is hidden so the message box is not covered. It is shown again only if it still
// exists once the box closes.
void MTrump::CommunicationWarning() {
    const bool splash = FSplash::Current() != nullptr;
    if (splash) FSplash::HideForMessage();
    Ui::Prompt::Current().MsgBox(QStringLiteral("There has been an error communicating with the Trump PCI DAQ card.\n\n"
                                                "The application will continue but results may be unreliable."),
                                 Ui::Exclamation, QStringLiteral("Trump DAQ Error"));
    if (splash && FSplash::Current()) FSplash::ShowAgain();
}

// Both parse the last reply from its third character on: ten characters here, five in ShortNumber.
// Vb::Val reads the leading number. They only mean anything right after a TrumpComm that
// succeeded.
qint64 MTrump::LongNumber() const { return static_cast<qint64>(Vb::Val(m_response.mid(2, 10))); }
qint32 MTrump::ShortNumber() const { return static_cast<qint32>(Vb::Val(m_response.mid(2, 5))); }

// ---- Start-up -------------------------------------------------------------------------------

bool MTrump::TrumpInit() {
    Log(QStringLiteral("MTrump.TrumpInit: ..."), MDebug::Information);
    Log(QStringLiteral("MTrump.TrumpInit: SWITCH_TRUE_AND_LIVE_PRESETS = False"), MDebug::Information);
    Log(QStringLiteral("MTrump.TrumpInit: [UMCBI 6.0.9 expecting error] opening detector"), MDebug::Information);
    // Probe with no message box, since a failure here is expected and only logged.
    const qint32 probe = OpenDetector(false);
    Log(QStringLiteral("MTrump.TrumpInit: [error?] hDet = ") + Vb::CStr(probe), MDebug::Information);
    // The probe only wakes the library; the commands open their own detector.
    if (probe != 0) CloseDetector(probe, false);

    // The delay setting is in seconds: the default 0.5 becomes Wait()(500).
    const double delay = Vb::Val(TrumpSetting(QStringLiteral("StartupDelay"), QStringLiteral("0.5")));
    Wait()(Vb::CLng(delay * 1000.0));

    // A failed exchange returns false after a warning. A reply with the wrong status below ends
    // the application instead.
    if (!TrumpComm(QStringLiteral("SHOW_VERSION"))) {
        CommunicationWarning();
        return false;
    }
    if (m_return != QStringLiteral("%000000")) {
        const QString rule(64, QLatin1Char('-'));
        Log(rule, MDebug::Information);
        Log(QStringLiteral("| Trump card  - wrong version information, cannot initialise."), MDebug::Critical);
        Log(QStringLiteral("| m_sReturn = ") + m_return, MDebug::Information);
        Log(QStringLiteral("| m_sResponse = ") + m_response, MDebug::Information);
        Log(rule, MDebug::Information);
        Ui::Prompt::Current().MsgBox(QStringLiteral("Trump card returned wrong version information.\n\n"), Ui::Critical,
                                     QStringLiteral("Failed to initialise Trump card"));
        MGlobals::FatalEnd();
    }
    m_pci = false;
    // The prefix of the version reply tells PCI from ISA. m_pci then gates every discriminator
    // command through DiscriminatorComm.
    if (m_response.startsWith(QStringLiteral("$FPTRU"))) {
        m_pci = true;
        Log(QStringLiteral("MTrump.TrumpInit: DAQ card is a Trump-PCI"), MDebug::Information);
    } else if (m_response.startsWith(QStringLiteral("$FTRMP"))) {
        Log(QStringLiteral("MTrump.TrumpInit: DAQ card is a Trump-ISA"), MDebug::Information);
    } else {
        Log(QStringLiteral("MTrump.TrumpInit: unrecognised DAQ card!"), MDebug::Critical);
        MGlobals::FatalError(QStringLiteral("The DAQ card in this PC is unsupported."));
    }

    const qint32 hDet = OpenDetector(true);
    // The detector length is the largest allowed ADC size. If the open fails it is 0, and the
    // clamp below then forces adc to 0.
    m_maxChan = hDet != 0 ? m_lib->MIOGetDetLength(hDet) : 0;
    Log(QStringLiteral("MTrump.TrumpInit: TRUMP_MAX_CHAN is ") + Vb::CStr(m_maxChan), MDebug::Information);
    Log(QStringLiteral("MTrump.TrumpInit: closing detector..."), MDebug::Information);
    CloseDetector(hDet, false);
    Log(QStringLiteral("MTrump.TrumpInit: detector closed."), MDebug::Information);

    // The ADC setting defaults to the maximum. Anything below 256 or above the maximum falls back
    // to the maximum, so a stored 128 with m_maxChan 8192 becomes 8192.
    qint32 adc = Vb::CLng(Vb::Val(TrumpSetting(QStringLiteral("ADC"), m_maxChan)));
    Log(QStringLiteral("MTrump.TrumpInit: iADC is ") + Vb::CStr(adc), MDebug::Information);
    if (adc < 256 || adc > m_maxChan) adc = m_maxChan;
    Log(QStringLiteral("MTrump.TrumpInit: SET_GAIN_CONVERSION ") + Vb::CStr(adc), MDebug::Information);
    // The result of this command is not checked. m_dataSize is taken from what the card reports
    // back, and a difference from adc is only logged as a warning.
    TrumpComm(QStringLiteral("SET_GAIN_CONVERSION ") + Vb::CStr(adc));
    Log(QStringLiteral("MTrump.TrumpInit: SET_GAIN_CONVERSION OK"), MDebug::Information);
    Log(QStringLiteral("MTrump.TrumpInit: SHOW_GAIN_CONVERSION"), MDebug::Information);
    TrumpComm(QStringLiteral("SHOW_GAIN_CONVERSION"));
    // If SHOW_GAIN_CONVERSION failed, this parses the previous reply instead.
    m_dataSize = ShortNumber();
    Log(QStringLiteral("MTrump.TrumpInit: SHOW_GAIN_CONVERSION OK, TRUMP_DATA_SIZE = ") + Vb::CStr(m_dataSize), MDebug::Information);
    if (m_dataSize != adc) Log(QStringLiteral("MTrump.TrumpInit: iADC <> TRUMP_DATA_SIZE!"), MDebug::Warning);

    // The setting defaults to true, so the discriminators are skipped only when it is set to
    // false. ISA cards always skip them.
    if (!MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("DEBUG_SET_ULD_LLD"), true)) {
        Log(QStringLiteral("MTrump.TrumpInit: DEBUG_SET_ULD_LLD is False, skipping LLD/ULD init."), MDebug::Information);
    } else if (m_pci) {
        // The discriminators are fractions of the data size. With 8192 channels the defaults give
        // LLD 8192*0.0048828125 = 40 and ULD 8192*0.9765625 = 8000.
        const double lldRatio = Vb::Val(TrumpSetting(QStringLiteral("LLDRatio"), QStringLiteral("0.0048828125")));
        const double uldRatio = Vb::Val(TrumpSetting(QStringLiteral("ULDRatio"), QStringLiteral("0.9765625")));
        Log(QStringLiteral("MTrump.TrumpInit: rLLDRatio = ") + Vb::CStr(lldRatio), MDebug::Information);
        Log(QStringLiteral("MTrump.TrumpInit: rULDRatio = ") + Vb::CStr(uldRatio), MDebug::Information);
        Log(QStringLiteral("MTrump.TrumpInit: setting LLD..."), MDebug::Information);
        SetLLD(Vb::CLng(m_dataSize * lldRatio));
        Log(QStringLiteral("MTrump.TrumpInit: LLD set OK"), MDebug::Information);
        Log(QStringLiteral("MTrump.TrumpInit: setting ULD..."), MDebug::Information);
        SetULD(Vb::CLng(m_dataSize * uldRatio));
        Log(QStringLiteral("MTrump.TrumpInit: ULD set OK"), MDebug::Information);
        Log(QStringLiteral("MTrump.TrumpInit: SET_OFFSET_FINE..."), MDebug::Information);
        TrumpComm(QStringLiteral("SET_OFFSET_FINE 2048"));
        Log(QStringLiteral("MTrump.TrumpInit: SET_OFFSET_FINE OK"), MDebug::Information);
    }
    Log(QStringLiteral("MTrump.TrumpInit: CLEAR_PRESETS..."), MDebug::Information);
    // Presets are cleared and the ROI is set to span 0..m_dataSize, with no result checked.
    TrumpComm(QStringLiteral("CLEAR_PRESETS"));
    Log(QStringLiteral("MTrump.TrumpInit: CLEAR_PRESETS OK"), MDebug::Information);
    Log(QStringLiteral("MTrump.TrumpInit: SET_ROI 0, ") + Vb::CStr(m_dataSize) + QStringLiteral("..."), MDebug::Information);
    TrumpComm(QStringLiteral("SET_ROI 0,") + Vb::CStr(m_dataSize));
    Log(QStringLiteral("MTrump.TrumpInit: SET_ROI OK"), MDebug::Information);

    // The peak preset is read here and saved back by Term.
    m_peakPreset = Vb::CLng(Vb::Val(TrumpSetting(QStringLiteral("PeakPreset"), 0)));
    Log(QStringLiteral("MTrump.TrumpInit: pPeakPreset = ") + Vb::CStr(m_peakPreset), MDebug::Information);
    Log(QStringLiteral("MTrump.TrumpInit: OK"), MDebug::Information);
    return true;
}

void MTrump::Term() { SaveTrumpSetting(QStringLiteral("PeakPreset"), m_peakPreset); }

// ---- Start, stop, erase ---------------------------------------------------------------------

bool MTrump::TrumpStart(qint32 first, qint32 last) {
    // The preload is reshaped to 1..m_dataSize whenever its size or lower bound differs, so
    // FindPeak and ShowLive work on an array that matches the card buffer.
    if (m_preload.Count() != m_dataSize || (m_preload.Count() > 0 && m_preload.LBound() != 1)) m_preload = VbArray<float>(1, m_dataSize);
    // Start is refused when the preload peak is strictly above the preset. PollCard, in contrast,
    // stops at equal or above.
    if (m_peakPreset != 0 && m_preload.Count() > 0 && CardDisplay::FindPeak(m_preload).Maximum > static_cast<float>(m_peakPreset)) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("The peak preset has already been reached, acquisition did not start"), Ui::OKOnly,
                                     QStringLiteral("DAQ Stopped"));
        return false;
    }
    m_peakReached = false;
    if (!TrumpComm(QStringLiteral("START"))) {
        CommunicationWarning();
        return false;
    }
    // The card answers START with this status when the run time preset has already been reached,
    // and nothing starts.
    if (m_return == QStringLiteral("%000006")) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("Run time preset has already been reached, acquisition did not start"), Ui::OKOnly,
                                     QStringLiteral("DAQ Stopped"));
        return false;
    }
    if (!StartedStatus(m_return)) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("Failed to start acquisition with the TrumpPCI card."), Ui::Exclamation,
                                     QStringLiteral("Trump DAQ Error"));
        Log(QStringLiteral("TrumpStart failed: ") + m_return, MDebug::Warning);
        return false;
    }
    // The detector opened here stays open in m_hDet for PollCard's reads, which pass open = false.
    // TrumpStop closes it, and failing to open it is fatal.
    m_hDet = OpenDetector(true);
    if (m_hDet == 0) {
        Log(QStringLiteral("MTrump.TrumpStart: Could not open detector"), MDebug::Critical);
        MGlobals::FatalError(QStringLiteral("Could not connect to the Trump card."));
    }
    // -1 for either bound selects the whole 1..m_dataSize. m_cardBuffer gets the same bounds as
    // m_raw.
    const bool whole = first == -1 || last == -1;
    m_raw = whole ? VbArray<qint32>(1, m_dataSize) : VbArray<qint32>(first, last);
    m_cardBuffer = m_raw;
    return true;
}

bool MTrump::TrumpStop() {
    if (!TrumpComm(QStringLiteral("STOP"))) {
        CommunicationWarning();
        return false;
    }
    // STOP is accepted on the same two statuses as START, and only then is the kept handle closed.
    if (StartedStatus(m_return)) {
        CloseDetector(0, true);
        return true;
    }
    Ui::Prompt::Current().MsgBox(QStringLiteral("Failed to stop acquisition with the TrumpPCI card."), Ui::Exclamation, QStringLiteral("Trump DAQ Error"));
    Log(QStringLiteral("TrumpStop failed: ") + m_return, MDebug::Warning);
    return false;
}

bool MTrump::TrumpErase() {
    if (!TrumpComm(QStringLiteral("CLEAR"))) {
        CommunicationWarning();
        return false;
    }
    // The CLEAR is also flagged in m_live through ResetRequested.
    m_live.ResetRequested = true;
    return true;
}

bool MTrump::IsRunning() {
    if (!TrumpComm(QStringLiteral("SHOW_ACTIVE"))) {
        CommunicationWarning();
        return false;
    }
    // The card counts as running only when the SHOW_ACTIVE reply starts with "$C00001". A failed
    // exchange reports false.
    return m_response.startsWith(QStringLiteral("$C00001"));
}

void MTrump::DEBUGTriggerPeakPreset() {
    Log(QStringLiteral("MTrump.DEBUGTriggerPeakPreset: DEBUG function called"), MDebug::Information);
    Ui::Prompt::Current().MsgBox(QStringLiteral("MTrump.DEBUGTriggerPeakPreset: this is a DEBUG function and should not be called"),
                                 Ui::Information, QStringLiteral("DEBUG"));
    // The flag is set before the stop, as PollCard does when the preset is reached.
    m_peakReached = true;
    TrumpStop();
}

bool MTrump::ClearData() { return TrumpErase(); }

bool MTrump::ClearCounter() {
    if (TrumpComm(QStringLiteral("CLEAR_COUNTER"))) return true;
    CommunicationWarning();
    return false;
}

void MTrump::SetRTPresetTicks(qint64 ticks) {
    if (!TrumpComm(QStringLiteral("SET_TRUE_PRESET ") + Vb::CStr(ticks))) CommunicationWarning();
}

qint64 MTrump::RTPresetTicks() {
    if (TrumpComm(QStringLiteral("SHOW_TRUE_PRESET"))) return LongNumber();
    CommunicationWarning();
    return 0;
}

void MTrump::SetLTPresetTicks(qint64 ticks) {
    if (TrumpComm(QStringLiteral("SET_LIVE_PRESET ") + Vb::CStr(ticks))) return;
    Log(QStringLiteral("MTrump.[Let].LTPresetTicks: fail"), MDebug::Warning);
    CommunicationWarning();
}

qint64 MTrump::LTPresetTicks() {
    if (TrumpComm(QStringLiteral("SHOW_LIVE_PRESET"))) return LongNumber();
    Log(QStringLiteral("MTrump.[Get].LTPresetTicks: fail"), MDebug::Warning);
    CommunicationWarning();
    return 0;
}

qint32 MTrump::GainConversion() {
    if (TrumpComm(QStringLiteral("SHOW_GAIN_CONVERSION"))) return ShortNumber();
    CommunicationWarning();
    return 0;
}

qint32 MTrump::OffsetFine() {
    if (!TrumpComm(QStringLiteral("SHOW_OFFSET_FINE"))) {
        CommunicationWarning();
        return 0;
    }
    // The fine offset reply is scaled back: 2048, as set by TrumpInit, gives 2048/14.625 - 140 =
    // 0.03, which CLng rounds to 0.
    return Vb::CLng(Vb::CLng(static_cast<double>(ShortNumber())) / 14.625 - 140.0);
}

// The first value is the peak preset and the second the true preset, both as raw numbers from the
// reply. A failure leaves zeros, or only the first value filled.
std::pair<qint64, qint64> MTrump::ShowPresets() {
    std::pair<qint64, qint64> out{0, 0};
    if (!TrumpComm(QStringLiteral("SHOW_PEAK_PRESET"))) {
        CommunicationWarning();
        return out;
    }
    out.first = LongNumber();
    if (!TrumpComm(QStringLiteral("SHOW_TRUE_PRESET"))) {
        CommunicationWarning();
        return out;
    }
    out.second = LongNumber();
    return out;
}

// ---- Data -----------------------------------------------------------------------------------

void MTrump::TrumpGetData(qint32 first, qint32 last, bool open) {
    // Both discriminators are read before every data read, each over its own open and close. On an
    // ISA card both come back 0 and a warning is logged each time.
    const qint32 lld = LLD();
    const qint32 uld = ULD();
    // With open set, the read uses a handle of its own and closes it at the end. Otherwise it
    // relies on m_hDet from TrumpStart.
    if (open) m_hDet = OpenDetector(true);
    if (m_hDet == 0) {
        Log(QStringLiteral("MTrump.TrumpGetData: hDet = 0 - no detector comms channel available!"), MDebug::Warning);
        return;
    }
    // first must lie inside m_raw, whose bounds TrumpStart sets. Otherwise nothing is read and the
    // buffer keeps its last values.
    if (m_raw.Count() == 0 || first < m_raw.LBound() || first > m_raw.UBound()) {
        Log(QStringLiteral("MTrump.TrumpGetData: channel ") + Vb::CStr(first) + QStringLiteral(" is outside the card buffer"), MDebug::Warning);
    } else {
        qint32 returned = 0;
        quint32 dataMask = 0, roiMask = 0;
        // The count is capped so the read starting at m_raw(first) cannot run past m_raw's upper
        // bound.
        const qint32 count = std::min(last - 1, m_raw.UBound() - first + 1);
        if (m_lib->MIOGetData(m_hDet, first, count, &m_raw(first), returned, dataMask, roiMask, QString()) != 0) {
            // Channels outside m_cardBuffer's bounds are skipped, so a count larger than the
            // buffer writes nothing out of range.
            for (qint32 i = first; i <= first + returned; ++i) {
                if (i < m_cardBuffer.LBound() || i > m_cardBuffer.UBound()) continue;
                // Each value keeps only the bits in the data mask the library returned.
                m_cardBuffer(i) = static_cast<qint32>(static_cast<quint32>(m_raw(i)) & dataMask);
            }
            // Only a window the discriminators really set clips the counts: a card without
            // them (both 0), or a window with nothing inside, keeps every channel.
            if (uld > lld && !(lld == 0 && uld == 0)) {
                for (qint32 i = m_cardBuffer.LBound(); i <= std::min(lld, m_cardBuffer.UBound()); ++i) m_cardBuffer(i) = 0;
                for (qint32 i = std::max(uld, m_cardBuffer.LBound()); i <= m_cardBuffer.UBound(); ++i) m_cardBuffer(i) = 0;
            }
        } else {
            const QString text = MUMCBI::MIOErrorString(*m_lib);
            Log(QStringLiteral("MTrump.TrumpGetData: failed, MIOErrorString = ") + text, MDebug::Warning);
            Ui::Prompt::Current().MsgBox(VersionInfo::Title() + QStringLiteral(" failed to retrieve data from the DAQ card.\n\nError string = ") + text,
                                         Ui::Exclamation, VersionInfo::Title());
        }
    }
    // Closes the handle opened above and zeroes m_hDet.
    if (open) CloseDetector(0, true);
}

// Each poll updates the dead time, reads all channels over the handle kept since TrumpStart, and
// shows them over the preload. It stops the card once the shown peak reaches the preset.
void MTrump::PollCard() {
    CardDisplay::PollDeadTime(m_host, m_deadTime, [this] { return RunTime(); }, [this] { return LiveTime(); });
    TrumpGetData(1, m_dataSize, false);
    if (m_cardBuffer.Count() == 0) return;
    // The buffer is reversed in place so the display gets time reversed. The next read overwrites
    // it in card order again.
    if (m_host.ReverseX()) std::reverse(m_cardBuffer.begin(), m_cardBuffer.end());
    const CardDisplay::Peak peak = PreloadCard::ShowLive(m_host, m_preload, m_cardBuffer, m_live);
    if (m_peakPreset != 0 && peak.Maximum >= static_cast<float>(m_peakPreset)) {
        TrumpStop();
        m_peakReached = true;
    }
}

// ---- Times and presets ----------------------------------------------------------------------

float MTrump::RunTime() {
    if (!TrumpComm(QStringLiteral("SHOW_TRUE"))) {
        CommunicationWarning();
        return 0.0f;
    }
    // Times are counted in ticks of 1/50 s, so a reply of 500 means 10 s.
    return static_cast<float>(LongNumber() / 50.0);
}

float MTrump::LiveTime() {
    if (!TrumpComm(QStringLiteral("SHOW_LIVE"))) {
        CommunicationWarning();
        return 0.0f;
    }
    return static_cast<float>(LongNumber() / 50.0);
}

void MTrump::SetRunTime(float seconds) {
    // Seconds become ticks: 2.5 s is sent as 125.
    if (!TrumpComm(QStringLiteral("SET_TRUE ") + Vb::CStr(Vb::CLng(static_cast<double>(seconds) * 50.0)))) CommunicationWarning();
}

void MTrump::SetLiveTime(float seconds) {
    if (!TrumpComm(QStringLiteral("SET_LIVE ") + Vb::CStr(Vb::CLng(static_cast<double>(seconds) * 50.0)))) CommunicationWarning();
}

QString MTrump::RunTimeStr() {
    if (!TrumpComm(QStringLiteral("SHOW_TRUE"))) {
        CommunicationWarning();
        return QString();
    }
    return Vb::Format(LongNumber() / 50.0, QStringLiteral("0.0")) + QStringLiteral("s elapsed  ");
}

void MTrump::SetTrumpRTPreset(qint32 seconds) {
    // The preset goes to the card in ticks, seconds*50, so 60 s is 3000. The setting is saved even
    // when the command fails.
    if (!TrumpComm(QStringLiteral("SET_TRUE_PRESET ") + Vb::CStr(static_cast<qint64>(seconds) * 50))) {
        CommunicationWarning();
        SaveTrumpSetting(QStringLiteral("RTPreset"), seconds);
        return;
    }
    // The log names the preset the card holds, read back; a map sets the same one at every
    // point, which is said (and asked of the card) once, and again when it changes.
    if (m_loggedRTPreset != seconds)
        Log(QStringLiteral("MTrump.TrumpRTPreset: set RT preset to ") + Vb::CStr(TrumpRTPreset()), MDebug::Information);
    // Remembered, so a run of identical calls logs and reads back only once.
    m_loggedRTPreset = seconds;
    SaveTrumpSetting(QStringLiteral("RTPreset"), seconds);
}

qint32 MTrump::TrumpRTPreset() {
    if (!TrumpComm(QStringLiteral("SHOW_TRUE_PRESET"))) {
        CommunicationWarning();
        return 0;
    }
    return Vb::CLng(LongNumber() / 50.0);
}

void MTrump::SetTrumpLTPreset(qint32 seconds) {
    if (!TrumpComm(QStringLiteral("SET_LIVE_PRESET ") + Vb::CStr(static_cast<qint64>(seconds) * 50))) {
        Log(QStringLiteral("MTrump.[Let].TrumpLTPreset: fail"), MDebug::Warning);
        CommunicationWarning();
        return;
    }
    // Unlike the RT preset, every call reads the preset back and logs it.
    Log(QStringLiteral("MTrump.TrumpLTPreset: set LT preset to ") + Vb::CStr(TrumpLTPreset()), MDebug::Information);
    SaveTrumpSetting(QStringLiteral("LTPreset"), seconds);
}

qint32 MTrump::TrumpLTPreset() {
    if (!TrumpComm(QStringLiteral("SHOW_LIVE_PRESET"))) {
        Log(QStringLiteral("MTrump.[Get].TrumpLTPreset: fail"), MDebug::Warning);
        CommunicationWarning();
        return 0;
    }
    return Vb::CLng(LongNumber() / 50.0);
}

void MTrump::SetPeakPreset(qint32 counts) {
    m_peakPreset = counts;
    // Logged only when the value changes. The setting is saved on every call.
    if (m_loggedPeakPreset != counts)
        Log(QStringLiteral("MTrump.TrumpRTPreset: set peak preset to ") + Vb::CStr(counts), MDebug::Information);
    m_loggedPeakPreset = counts;
    SaveTrumpSetting(QStringLiteral("PeakPreset"), counts);
}

qint32 MTrump::TrumpGetIntegral(qint32 first, qint32 last) {
    // -1 means up to the last channel, and both ends are clamped to 1..m_dataSize. So (0, -1) with
    // 8192 channels asks for 1..8192, and a range that collapses to first >= last is refused.
    if (last == -1) last = m_dataSize;
    first = std::max(first, 1);
    last = std::min(last, m_dataSize);
    if (first >= last) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("TrumpGetIntegral: Start channel is >= stop channel, how?"));
        return 0;
    }
    if (!TrumpComm(QStringLiteral("SHOW_INTEGRAL ") + Vb::CStr(first) + QStringLiteral(",") + Vb::CStr(last))) {
        CommunicationWarning();
        return 0;
    }
    return static_cast<qint32>(LongNumber());
}

// ---- Gain and discriminators ----------------------------------------------------------------

bool MTrump::TrumpSetADC(qint32 n) {
    // Only these sizes, 0 among them, are passed to the card.
    switch (n) {
    case 0: case 256: case 512: case 1024: case 2048: case 4096: case 8192:
        break;
    default:
        Ui::Prompt::Current().MsgBox(QStringLiteral("TrumpSetADC: invalid ADC size: ") + Vb::CStr(n));
        return false;
    }
    if (!TrumpComm(QStringLiteral("SET_GAIN_CONVERSION ") + Vb::CStr(n))) {
        CommunicationWarning();
        return false;
    }
    // m_dataSize changes only after the card accepted the size. m_raw keeps its old bounds until
    // the next TrumpStart.
    m_dataSize = n;
    return true;
}

// ISA cards get no command at all, only a log line and false.
bool MTrump::DiscriminatorComm(const QString& name, const QString& command) {
    if (!m_pci) {
        Log(QStringLiteral("MTrump.") + name + QStringLiteral(": Trump-ISA card does not support this property!"), MDebug::Warning);
        return false;
    }
    if (!TrumpComm(command)) {
        CommunicationWarning();
        return false;
    }
    return true;
}

// kept is updated only when the reply was read. On failure this returns 0 while kept holds its
// earlier value.
qint32 MTrump::ShowDiscriminator(const QString& name, qint32& kept) {
    if (!DiscriminatorComm(name, QStringLiteral("SHOW_") + name)) return 0;
    kept = ShortNumber();
    return kept;
}

void MTrump::SetDiscriminator(const QString& name, qint32 channel, qint32& kept) {
    if (!DiscriminatorComm(name, QStringLiteral("SET_") + name + QStringLiteral(" ") + Vb::CStr(channel))) return;
    Log(QStringLiteral("MTrump.") + name + QStringLiteral(": ") + Vb::CStr(channel) + QStringLiteral(" OK"), MDebug::Information);
    // Stored only after the card accepted the command.
    kept = channel;
}

qint32 MTrump::LLD() { return ShowDiscriminator(QStringLiteral("LLD"), m_lld); }

void MTrump::SetLLD(qint32 channel) { SetDiscriminator(QStringLiteral("LLD"), channel, m_lld); }

qint32 MTrump::ULD() { return ShowDiscriminator(QStringLiteral("ULD"), m_uld); }

void MTrump::SetULD(qint32 channel) { SetDiscriminator(QStringLiteral("ULD"), channel, m_uld); }

// ---- Registration ---------------------------------------------------------------------------

std::unique_ptr<ICardDriver> MakeTrumpDriver(ICardHost& host) { return std::make_unique<MTrump>(host); }

// The factory is registered under the id 1.
void RegisterTrumpDriver() { CardDriverRegistry::Register(1, MakeTrumpDriver); }
