// A click on a hardware-tree node changes what the node shows: the click guard (only the node
// pressed last acts), group nodes that only open and close, and the acquisition nodes: presets,
// TAC range, delays, the detector module, the time expander, the LED source and the laser.
// The optics, shutters, turret, Raman and microscope nodes follow in
// AFMain_HardwareClicksOptics.cpp.
#include "AFMain.h"
#include "AFMain_ModeHost.h"
#include "ModeRow.h"
#include "AFMain_DeviceWindows.h"
#include "FBrevita.h"
#include "FSyncMode.h"
#include "RunGuard.h"
#include "CDAQCard.h"
#include "CKVHub.h"
#include "HardwareTreeModel.h"
#include "HardwareTreeSupport.h"
#include "HwClickSupport.h"
#include "IKVHub.h"
#include "ITDCCardRole.h"
#include "ILightSource.h"
#include "ITavorin.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MTDC.h"
#include "NumberEntry.h"
#include "Prompt.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "WindowInstruments.h"
#include <cmath>
#include <limits>

using namespace Vb;

namespace HwClick {

void SetText(AFMain& w, const QString& key, const QString& text) {
    if (HardwareNode* n = w.HardwareTree().Find(key)) {
        n->Text = text;
        w.HardwareTree().NotifyChanged();
    }
}

void SetImage(AFMain& w, const QString& key, const QString& image) {
    if (w.HardwareTree().Exists(key)) w.HardwareTree().SetImage(key, image);
}

std::optional<double> AskNumber(const QString& prompt, const QString& title, const QString& defaultText, double min, double max,
                                 const QString& unit) {
    NumberEntry::Limits limits;
    limits.Min = min;
    limits.Max = max;
    limits.Whole = true;
    limits.Unit = unit;
    return NumberEntry::Ask(prompt, title, defaultText, limits);
}

bool StartsWithNumber(const QString& text) {
    QString s = text;
    s.remove(QLatin1Char(' ')).remove(QLatin1Char('\t')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    qsizetype i = 0;
    if (i < s.size() && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-'))) ++i;
    if (i < s.size() && s.at(i) == QLatin1Char('.')) ++i;
    if (i < s.size() && s.at(i).isDigit() && s.at(i).unicode() < 128) return true;
    // "&H1F" and "&O17": the radix forms Val reads.
    if (i != 0 || s.size() < 3 || s.at(0) != QLatin1Char('&')) return false;
    const QChar radix = s.at(1).toUpper(), digit = s.at(2).toUpper();
    if (radix == QLatin1Char('H')) return QStringLiteral("0123456789ABCDEF").contains(digit);
    return radix == QLatin1Char('O') && QStringLiteral("01234567").contains(digit);
}

std::optional<double> AskPreset(const QString& prompt, const QString& title, const QString& defaultText) {
    for (;;) {
        const std::optional<QString> answer = Ui::Prompt::Current().InputBox(prompt, title, defaultText);
        if (!answer || answer->isEmpty()) return std::nullopt;
        if (StartsWithNumber(*answer)) return Val(*answer);
        MDebug::Log(QStringLiteral("AFMain.tvHardware_NodeClick: ") + title + QStringLiteral(" refused \"") + *answer +
                        QStringLiteral("\""),
                    MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("\"") + *answer + QStringLiteral("\" is not a number. ") + prompt + QLatin1Char('.'),
                                     Ui::Exclamation, title);
    }
}

qint32 AsLong(double v) {
    if (!std::isfinite(v)) return 0;
    const double r = std::nearbyint(v);
    if (r < static_cast<double>(std::numeric_limits<qint32>::min()) || r > static_cast<double>(std::numeric_limits<qint32>::max()))
        return 0;
    return CLng(v);
}

qint16 AsInteger(double v) {
    if (!std::isfinite(v)) return 0;
    const double r = std::nearbyint(v);
    if (r < -32768.0 || r > 32767.0) return 0;
    return CInt(v);
}

void NotAvailable(const QString& what) {
    Ui::Prompt::Current().MsgBox(what + QStringLiteral(" is not available in this build."), Ui::Information,
                                 VersionInfo::Title());
}

} // namespace HwClick

using namespace HwClick;

namespace {

qint32 Clamp(qint32 v, qint32 lo, qint32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A laser that cannot say whether it is connected counts as not connected.
bool TavorinConnected(AFMain& w) {
    ITavorin& t = Tavorin(w);
    return Read([&] { return t.fConnected(); }, false);
}

qint32 ActiveCardType(AFMain& w) { return w.DAQCard ? w.DAQCard->ActiveCardType() : DAQCardType::NoCard; }
ITDCCardRole* TDCCard(AFMain& w) { return w.DAQCard ? w.DAQCard->TDCCard() : nullptr; }


void SaveTCSPCSetting(const char* key, qint32 value) {
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\TCSPC"), QString::fromLatin1(key), value);
}

// The caption and image of BVPOWER from the state read back from the hub; a state that cannot
// be read leaves them as they are.
void ShowBrevitaOutput(AFMain& w, IKVHub& hub) {
    Step([&] {
        const bool on = hub.BVPowerOn();
        SetText(w, QStringLiteral("BVPOWER"), on ? QStringLiteral("Output: On") : QStringLiteral("Output: Off"));
        SetImage(w, QStringLiteral("BVPOWER"), on ? QStringLiteral("POWERON") : QStringLiteral("POWEROFF"));
    });
}

} // namespace

void AFMain::tvHardware_MouseDown(const QString& hitKey) {
    HitNodeKey = hitKey;
    if (hitKey.isEmpty()) HardwareTree().SetSelected(QString());
}

namespace {

// The guard, the group toggle and the action of a click.
void NodeClickSteps(AFMain& w, const QString& key) {
    HardwareTreeModel& tree = w.HardwareTree();
    // A click reported for a node other than the one under the last mouse-down (the control
    // also reports one when the selection moves without the mouse) does nothing.
    bool act = false;
    if (w.fForceNodeClick) {
        w.fForceNodeClick = false;
        act = true;
    } else {
        const HardwareNode* hit = w.HitNodeKey.isEmpty() ? nullptr : tree.Find(w.HitNodeKey);
        const HardwareNode* node = tree.Find(key);
        act = hit && node && hit->Text == node->Text;
    }
    if (act && tree.Exists(key)) {
        if (!tree.Children(key).isEmpty()) {
            Step([&] { tree.SetExpanded(key, !tree.Node(key).Expanded); });
        } else if (!Read([&] { return w.DAQCard && w.DAQCard->IsRunning(); }, true)) {
            // (a card that cannot say whether it runs is left alone)
            // A node's action talks to the hardware and waits for it with the event loop
            // running: it holds the run guard, so a second click, or Start, meanwhile is refused
            // instead of starting a second action beside it.
            std::optional<RunGuard> busy = RunGuard::TryAcquire();
            if (!busy) {
                Log(QStringLiteral("AFMain.tvHardware_NodeClick: another operation is running, %1 is not acted on").arg(key),
                    MDebug::Warning);
                const bool turret = key == QLatin1String("TURRET");
                Ui::Prompt::Current().MsgBox(turret ? QStringLiteral("The turret cannot be moved while another operation is running.")
                                                    : QStringLiteral("This cannot be changed while another operation is running."),
                                             Ui::Information,
                                             turret ? QStringLiteral("Sample Turret") : VersionInfo::Title());
                return;
            }
            RunHardwareNodeAction(w, key);
        }
    }
}

} // namespace

void AFMain::tvHardware_NodeClick(const QString& key) {
    Log(QStringLiteral("AFMain.tvHardware_NodeClick: Node.Key = ") + key);
    // What the click saves is the user's change, named by the node's caption ("RT Preset").
    const HardwareNode* node = HardwareTree().Find(key);
    MGlobals::UserSettingChange change(node ? node->Text.section(QLatin1Char(':'), 0, 0).trimmed() : key);
    // Every step of a click skips its own failures; this is the last line of defence, so that
    // nothing a click raises reaches the event loop (which would end the program).
    try {
        NodeClickSteps(*this, key);
    } catch (const AppError& e) {
        Log(QStringLiteral("AFMain.tvHardware_NodeClick: error %1 (%2): %3").arg(e.Number).arg(e.Source, e.Description),
            MDebug::Warning);
    } catch (const std::exception& e) {
        Log(QStringLiteral("AFMain.tvHardware_NodeClick: error: ") + QString::fromLocal8Bit(e.what()), MDebug::Warning);
    }
    // The click's writes, and the box of what they could not keep.
    change.End();
    HardwareTree().SetSelected(QString());
}

namespace HwClick {

void ClickRTPreset(AFMain& w) {
    const QString def = w.DAQCard ? Read([&] { return CStr(w.DAQCard->rtpreset()); }, QString()) : QString();
    const auto answer = AskPreset(QStringLiteral("Please enter a run time preset in seconds (enter 0 for no preset)"),
                                  QStringLiteral("Run Time Preset"), def);
    if (!answer) return;
    const qint32 v = Clamp(AsLong(*answer), 0, 3600000);
    Step([&] { if (w.DAQCard) w.DAQCard->setRTPreset(v); });
    SetText(w, QStringLiteral("RTPRESET"), QStringLiteral("RT Preset: ") + CStr(v) + QStringLiteral(" seconds"));
    if (PresentRow(w).KeepsTCSPCPresets && w.DAQCard)
        Step([&] { SaveTCSPCSetting("RTPreset", w.DAQCard->rtpreset()); });
}

void ClickPeakPreset(AFMain& w) {
    const QString def = w.DAQCard ? Read([&] { return CStr(w.DAQCard->PeakPreset()); }, QString()) : QString();
    const auto answer = AskPreset(QStringLiteral("Please enter a peak preset in counts (enter 0 for no preset)"),
                                  QStringLiteral("Peak Preset"), def);
    if (!answer) return;
    qint32 v = AsLong(*answer);
    if (ActiveCardType(w) == DAQCardType::TDC) {
        // The TDC card counts in 16 bits: 0 means "as high as it goes", -1 means no preset.
        // Every other negative answer is taken as "no preset" too rather than passed on: the
        // card has no meaning for a negative count.
        if (v > 65500 || v == 0) v = 65500;
        else if (v < 0) v = 0;
    } else {
        v = Clamp(v, 0, 16777200);
    }
    Step([&] { if (w.DAQCard) w.DAQCard->setPeakPreset(v); });
    SetText(w, QStringLiteral("PEAKPRESET"), QStringLiteral("Peak Preset: ") + CStr(v) + QStringLiteral(" counts"));
    if (PresentRow(w).KeepsTCSPCPresets && w.DAQCard)
        Step([&] { SaveTCSPCSetting("PeakPreset", w.DAQCard->PeakPreset()); });
}

void ClickSweepsPreset(AFMain& w) {
    const QString def = w.DAQCard ? Read([&] { return CStr(w.DAQCard->SweepsPreset()); }, QString()) : QString();
    const auto answer = AskPreset(QStringLiteral("Please enter a sweeps preset in counts (enter 0 for no preset)"),
                                  QStringLiteral("Sweeps Preset"), def);
    if (!answer) return;
    const qint32 v = Clamp(AsLong(*answer), 0, 2000000000);
    Step([&] { if (w.DAQCard) w.DAQCard->setSweepsPreset(v); });
    SetText(w, QStringLiteral("TDCMCS"), QStringLiteral("Sweep Preset: ") + CStr(v) + QStringLiteral(" sweeps"));
}

void ClickNsDelay(AFMain& w) {
    IKVHub& hub = Hub(w);
    const QString def = Read([&] { return CStr(hub.NsDelay()); }, QString());
    const auto answer = AskNumber(QStringLiteral("Please enter a value for the nanosecond delays (0-95)"),
                                  QStringLiteral("Nanosecond Delays"), def, 0, 95, QStringLiteral("ns"));
    if (!answer) return;
    const qint32 v = AsInteger(*answer);
    Step([&] { Hub(w).SetNsDelay(v); });
    // The node shows the delay the hub keeps: one it did not take (gone, or refused) leaves the
    // one before it, and a hub that cannot be read leaves the node as it was.
    const qint32 kept = Read([&] { return hub.NsDelay(); }, -1);
    if (kept >= 0) SetText(w, QStringLiteral("NSDELAY"), QStringLiteral("Coaxial Delay: ") + CStr(kept) + QStringLiteral("ns"));
}

void ClickMRV(AFMain& w) {
    IKVHub& hub = Hub(w);
    bool present = false;
    Step([&] { present = hub.MRV_IsPresent(); });
    if (!present) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("The MRV-04 detector is no longer attached to the system."),
                                     Ui::Information, QStringLiteral("MRV-04 Control"));
        return;
    }
    Step([&] { DeviceWindows::ShowMRV(w); });
}

void ClickBiasAmp(AFMain& w) {
    const HardwareNode* n = w.HardwareTree().Find(QStringLiteral("BIASAMP"));
    const bool on = n && n->Tag.toString() == QLatin1String("ON");
    Step([&] { if (on) w.BiasAmpOFF(); else w.BiasAmpON(); });
}

void ClickTACRange(AFMain& w) {
    Step([&] { DeviceWindows::ShowTACRange(w); });
    IKVHub& hub = Hub(w);
    if (ActiveCardType(w) != DAQCardType::TDC) {
        QString rangeStr;
        Step([&] { rangeStr = TimeRangeText(w); });
        SetText(w, QStringLiteral("TACRANGE"), QStringLiteral("TAC Range: ") + rangeStr);
        Step([&] { w.UpdateInfoBar(); });
        return;
    }
    QString caption;
    if (Step([&] { caption = HwTree::MeasurementRangeCaption(w); })) SetText(w, QStringLiteral("TACRANGE"), caption);
    // The time per channel of the new range (TCAL panel).
    Step([&] { w.UpdateTCalValue(); });

    double r = 0.0;
    Step([&] { r = TimeRangeNs(w); });
    HardwareTreeModel& tree = w.HardwareTree();
    if (!MTDC::IsMCSRange(r)) {
        if (tree.Exists(QStringLiteral("CHROMIVO"))) Step([&] { w.RemoveNodeGroup(QStringLiteral("CHROMIVO")); });
        Step([&] { if (ITDCCardRole* tdc = TDCCard(w)) tdc->ConfigureMCSmode(r); });
        while (tree.Exists(QStringLiteral("TDCMCS"))) tree.Remove(QStringLiteral("TDCMCS"));
        if (!TavorinConnected(w) && Read([&] { return hub.BrevitaPresent(); }, false))
            Step([&] { w.AddBrevitaNodes(); });
    } else {
        Step([&] { hub.SetBVPowerOn(false); });
        if (tree.Exists(QStringLiteral("BREVITA"))) Step([&] { w.RemoveNodeGroup(QStringLiteral("BREVITA")); });
        Step([&] { w.AddChromivoNodes(); });
        Step([&] { if (ITDCCardRole* tdc = TDCCard(w)) tdc->ConfigureMCSmode(r); });
        if (!tree.Exists(QStringLiteral("TDCMCS")) && tree.Exists(QStringLiteral("PEAKPRESET"))) {
            Step([&] {
                const qint32 sweeps = w.DAQCard ? w.DAQCard->SweepsPreset() : 0;
                tree.InsertBefore(QStringLiteral("PEAKPRESET"), QStringLiteral("TDCMCS"),
                                  QStringLiteral("Sweep Preset: ") + CStr(sweeps) + QStringLiteral(" sweeps"),
                                  QStringLiteral("SWEEPS"));
            });
        }
    }
    Step([&] { if (ITDCCardRole* tdc = TDCCard(w)) tdc->TDC_Initialise(); });
    // The synchronisation window's view belongs to the old range.
    Step([] { FSyncMode::UnloadLoaded(); });
    Step([&] { w.UpdateInfoBar(); });
}

void ClickBrevitaDialog(AFMain& w, qint32 focusOn) {
    Step([&] { DeviceWindows::ShowBrevita(w, focusOn); });
    if (focusOn == 2) {
        IKVHub& hub = Hub(w);
        qint32 delay = 0;
        Step([&] { delay = hub.BVDelay(); });
        SetText(w, QStringLiteral("BVDELAY"), QStringLiteral("Sync Delay: ") + CStr(delay) + QStringLiteral("ns"));
    }
}

void ClickBrevitaOutput(AFMain& w) {
    IKVHub& hub = Hub(w);
    bool on = false;
    if (!Step([&] { on = hub.BVPowerOn(); })) {
        // Whether to switch on or off is unknown: the output is left as it is.
        return;
    }
    if (on) {
        // Switching off never needs the password.
        Step([&] { hub.SetBVPowerOn(false); });
        ShowBrevitaOutput(w, hub);
        return;
    }
    // A password setting that cannot be read counts as set: the output is never switched on
    // past a password.
    if (!Read([&] { return hub.HasBVPassword(); }, true)) {
        Step([&] { hub.SetBVPowerOn(true); });
        ShowBrevitaOutput(w, hub);
        return;
    }
    // The LED window asks for the password before it switches the output on.
    Step([&] { DeviceWindows::ShowBrevita(w, FBrevita::FocusPassword); });
}

void ClickTavorinPower(AFMain& w) {
    ITavorin& tav = Tavorin(w);
    Step([&] { tav.SetPower(!tav.Power()); });
    QString status;
    Step([&] { status = tav.Status(); });
    SetText(w, QStringLiteral("TAVOPOWER"), QStringLiteral("Enable: ") + status);
    SetImage(w, QStringLiteral("TAVOPOWER"), status == QLatin1String("On") ? QStringLiteral("POWERON") : QStringLiteral("POWEROFF"));
}

void ClickTavorinDialog(AFMain& w, const QString& key) {
    if (TavorinConnected(w)) {
        Step([&] { DeviceWindows::ShowTavorin(w); });
    }
    ITavorin& tav = Tavorin(w);
    if (key == QLatin1String("TAVORATE")) {
        QString rate;
        Step([&] { rate = tav.RepetitionRateStr(99); });
        SetText(w, key, QStringLiteral("Repetition Rate: ") + rate);
    } else {
        qint32 delay = 0;
        Step([&] { delay = tav.Delay(); });
        SetText(w, key, QStringLiteral("Delay: ") + CStr(delay) + QStringLiteral(" ns"));
    }
}

void ClickTriggerPulse(AFMain& w, const QString& key) {
    ILightSource& ls = LightSource(w);
    // Delay and duration are percentages of one period: together never more than 100.
    if (key == QLatin1String("CVDELAY")) {
        const auto answer = AskNumber(QStringLiteral("Please enter the trigger pulse delay (0-100%)"),
                                      QStringLiteral("Trigger Delay"), Read([&] { return CStr(ls.Delay()); }, QString()), 0, 100,
                                      QStringLiteral("%"));
        if (!answer) return;
        const qint32 d = AsLong(*answer);
        Step([&] { if (d + ls.Duration() > 100) ls.SetDuration(100 - d); });
        Step([&] { ls.SetDelay(d); });
        Step([&] { SetText(w, QStringLiteral("CVDELAY"), QStringLiteral("Delay: ") + CStr(ls.Delay()) + QStringLiteral("%")); });
        Step([&] {
            if (ls.DurationEdit())
                SetText(w, QStringLiteral("CVDURATION"), QStringLiteral("Duration: ") + CStr(ls.Duration()) + QStringLiteral("%"));
        });
    } else {
        const auto answer = AskNumber(QStringLiteral("Please enter the trigger pulse duration (0-100%)"),
                                      QStringLiteral("Trigger Duration"), Read([&] { return CStr(ls.Duration()); }, QString()), 0, 100,
                                      QStringLiteral("%"));
        if (!answer) return;
        const qint32 u = AsLong(*answer);
        Step([&] { if (u + ls.Delay() > 100) ls.SetDelay(100 - u); });
        Step([&] { ls.SetDuration(u); });
        SetText(w, QStringLiteral("CVDURATION"), QStringLiteral("Duration: ") + CStr(u) + QStringLiteral("%"));
        Step([&] { SetText(w, QStringLiteral("CVDELAY"), QStringLiteral("Delay: ") + CStr(ls.Delay()) + QStringLiteral("%")); });
    }
    if (ActiveCardType(w) == DAQCardType::TDC) {
        Step([&] {
            if (ITDCCardRole* tdc = TDCCard(w)) tdc->ConfigureMCSmode(TimeRangeNs(w));
        });
    }
}

void RunHardwareNodeAction(AFMain& w, const QString& nodeKey) {
    const QString key = nodeKey.toUpper();
    if (key == QLatin1String("RTPRESET")) ClickRTPreset(w);
    else if (key == QLatin1String("PEAKPRESET")) ClickPeakPreset(w);
    else if (key == QLatin1String("TDCMCS")) ClickSweepsPreset(w);
    else if (key == QLatin1String("TACRANGE")) ClickTACRange(w);
    else if (key == QLatin1String("NSDELAY")) ClickNsDelay(w);
    else if (key == QLatin1String("MRV")) ClickMRV(w);
    else if (key == QLatin1String("BIASAMP")) ClickBiasAmp(w);
    else if (key == QLatin1String("QVSCD")) ClickDetectorBias(w);
    else if (key == QLatin1String("BVRATE")) ClickBrevitaDialog(w, 0);
    else if (key == QLatin1String("BVPOWER")) ClickBrevitaOutput(w);
    else if (key == QLatin1String("BVDELAY")) ClickBrevitaDialog(w, 2);
    else if (key == QLatin1String("TAVOPOWER")) ClickTavorinPower(w);
    else if (key == QLatin1String("TAVORATE") || key == QLatin1String("TAVODELAY")) ClickTavorinDialog(w, key);
    else if (key == QLatin1String("QVXE")) ClickXenonLamp(w);
    else if (key == QLatin1String("CVDELAY") || key == QLatin1String("CVDURATION")) ClickTriggerPulse(w, key);
    else if (!RunOpticsNodeAction(w, key))
        Log(QStringLiteral("AFMain.tvHardware_NodeClick: Case Else, Node.Key = ") + nodeKey, MDebug::Warning);
}

} // namespace HwClick
