// The hardware-tree refresh (captions from the devices, the hub, the card and the current
// item; the light-source groups again) and the time expander node BIASAMP.
#include "CKVHub.h"
#include "AFMain_ModeHost.h"
#include "ModeRow.h"
#include "HardwareTreeSupport.h"
#include "ICardDriver.h"
#include "MGlobalsFatal.h"
#include "Registry.h"
#include "Tool.h"
#include "ToolBarModel.h"

using namespace HwTree;

namespace {

// Writes a shutter caption; false (and the fatal line) for a state without one. An error
// state also shows the ERROR picture, which later captions keep.
bool RefreshShutter(HardwareTreeModel& t, const QString& key, qint32 state, const QString& object) {
    const QString text = ShutterText(state);
    if (text.isEmpty()) {
        Log(QStringLiteral("AFMain.UpdateHardwareTree: Case Else, ") + object + QStringLiteral(".Shutter = ") + QString::number(state), 0);
        MGlobals::FatalError(QString());
        return false;
    }
    t.SetText(key, text);
    if (state == -1) t.SetImage(key, QStringLiteral("ERROR"));
    return true;
}

qint32 RefreshSettingInt(const QString& section, const QString& key, qint32 def) {
    return Vb::CInt(Vb::CStr(Setting(section, key, def)));
}

} // namespace

void AFMain::UpdateHardwareTree() {
    if (!isVisible()) return;
    // The refresh reads a few dozen settings (the hub's focus mounts, the sources, the card);
    // a map refreshes at every point, so the settings file is looked at once for all of them.
    const Reg::ReadBatch settingsOnce;
    HardwareTreeModel& t = HardwareTree();
    const quint64 captions = t.CaptionRevision();
    IDevices& dev = Devices(*this);
    IKVHub& hub = Hub(*this);
    ITavorin& laser = Tavorin(*this);
    IQV* qv = QV(*this);
    ICelvista* cv = Celvista(*this);
    const ModeRow& row = PresentRow(*this);

    // Up to the LED values a failure ends the refresh; from there on a failing step is skipped.
    bool skipFailures = false;
    const auto step = [&](const std::function<void()>& fn) {
        if (!skipFailures) return fn();
        TryStep(fn);
    };
    // A step's caption. A node the last build did not make fails the step; once failing steps
    // are skipped, it is skipped without raising (the LED's nodes while the laser stands in for
    // it, at every point of a map). False when nothing was written.
    const auto stepCaption = [&](const QString& key, const QString& text) {
        if (skipFailures && !t.Exists(key)) return false;
        t.SetText(key, text);
        return true;
    };

    try {
        if (!cv || cv->RamanType() == 0) {
            static const char* const monoKeys[] = {"EXMONO", "EM1MONO", "EM2MONO"};
            for (qint32 df = 1; df <= 3; ++df)
                if (dev.Valid(df))
                    t.SetText(QString::fromLatin1(monoKeys[df - 1]),
                              MGlobals::DeviceName(df, false) +
                                  (dev.Enabled(df) ? QStringLiteral(": ") + Num(dev.Pos(df)) + QStringLiteral("nm")
                                                   : QStringLiteral(": manual control")));
        }
        static const char* const mopolKeys[] = {"EXMOPOL", "EM1MOPOL", "EM2MOPOL"};
        for (qint32 df = 4; df <= 6; ++df)
            if (dev.Valid(df))
                t.SetText(QString::fromLatin1(mopolKeys[df - 4]),
                          MGlobals::DeviceName(df, false) +
                              (dev.IsMopolIn(df) ? QStringLiteral(": ") + Num(dev.Pos(df)) + QStringLiteral(" degrees")
                                                 : QStringLiteral(": out of beam path")));
        if (dev.Valid(7)) t.SetText(QStringLiteral("TURRET"), QStringLiteral("Sample Turret: Position ") + Num(dev.Pos(7)));

        if (hub.HubPresent() && hub.HubValid()) {
            if (abarMain) {
                Tool* focusScan = abarMain->FindTool(QStringLiteral("FocusScan"));
                if (focusScan) {
                    focusScan->SetVisible(hub.AnyFocusPresent());
                    if (Tool* sep = abarMain->FindTool(QStringLiteral("Focus Scan Separator"))) sep->SetVisible(focusScan->Visible());
                }
            }
            static const char* const focusKeys[] = {"EXFOCUS", "EM1FOCUS", "EM2FOCUS", "EX2FOCUS"};
            static const char* const focusNames[] = {"Excitation Focus: ", "Emission 1 Focus: ", "Emission 2 Focus: ",
                                                     "Excitation 2 Focus: "};
            for (qint32 mount = 1; mount <= 4; ++mount)
                if (hub.FocusPresent(mount))
                    t.SetText(QString::fromLatin1(focusKeys[mount - 1]),
                              QString::fromLatin1(focusNames[mount - 1]) + Vb::Format(hub.FocusPos(mount), QStringLiteral("0")) +
                                  QStringLiteral("%"));
        }

        const bool anyMono = dev.Valid(1) || dev.Valid(2) || dev.Valid(3);
        if (qv && anyMono && !RefreshShutter(t, QStringLiteral("QVSHUTTER"), qv->Shutter(), QStringLiteral("QV"))) return;
        if (cv && cv->RamanType() != 1 && anyMono &&
            !RefreshShutter(t, QStringLiteral("RAMANSHUTTER"), cv->Shutter(), QStringLiteral("Celvista")))
            return;
        const auto scdCaption = [&] {
            if (qv && qv->SCDPresent())
                t.SetText(QStringLiteral("QVSCD"),
                          qv->scdName() + QStringLiteral(" Detector HV: ") + QString::number(qv->SCDBias()) + QStringLiteral(" volts"));
        };
        scdCaption();

        if (cv) {
            const qint32 df = t.Node(QStringLiteral("FILTER")).Tag.toInt();
            const qint32 ramanType = cv->RamanType();
            t.SetText(QStringLiteral("FILTER"), QStringLiteral("ND Filter: ") + Num(dev.FilterValue(df)));
            if (cv->NumberOfGratings() > 0 && ramanType != 1)
                t.SetText(QStringLiteral("GRATING"), QStringLiteral("Grating: ") + QString::number(dev.Grating(df)) + QStringLiteral("g/mm"));
            // The build makes this node only on the microscope system; elsewhere the count alone
            // must not end the refresh.
            if (cv->NumberOfEmissionFilters() > 1 && t.Exists(QStringLiteral("EMISSION FILTER")))
                t.SetText(QStringLiteral("EMISSION FILTER"), QStringLiteral("Emission filter: ") + cv->ActiveEmissionFilterName());
            if (cv->NumberOfDiscreteSlits() > 1 && ramanType != 1)
                t.SetText(QStringLiteral("SLIT"), QStringLiteral("Slit: ") + Num(dev.SlitSize(df)) + Micro() + QStringLiteral("m"));
            if (cv->NumberOfDiscreteHoles() > 1)
                t.SetText(QStringLiteral("HOLE"), QStringLiteral("Hole: ") + Num(dev.HoleSize(df)) + Micro() + QStringLiteral("m"));
            if (cv->NumberOfEdgeFilters() > 1)
                t.SetText(QStringLiteral("EDGE_FILTER"), QStringLiteral("Edge filter: ") + cv->ActiveEdgeFilterName());
            if (ramanType == 1)
                t.SetText(QStringLiteral("CELVISTA MIVANTIS VISU"),
                          QStringLiteral("Microscope mode: ") +
                              (cv->MicroscopeMode() == 1 ? QStringLiteral("Time resolved") : QStringLiteral("Image")));
        }

        const bool ledModes = row.LedGroup != ModeRow::LedGroupShown::Never;
        // Whether the LED is lit, as the LED values below read it.
        bool ledOn = false;
        if (hub.BrevitaPresent() && ledModes) {
            skipFailures = true;
            step([&] { stepCaption(QStringLiteral("BVRATE"), QStringLiteral("Repetition Rate: ") + hub.GetBVRateStr()); });
            step([&] {
                stepCaption(QStringLiteral("BVDELAY"), QStringLiteral("Sync Delay: ") + QString::number(hub.BVDelay()) + QStringLiteral("ns"));
            });
            step([&] {
                const bool on = hub.BVPowerOn();
                ledOn = on;
                if (stepCaption(QStringLiteral("BVPOWER"), on ? QStringLiteral("Output: On") : QStringLiteral("Output: Off")))
                    t.SetImage(QStringLiteral("BVPOWER"), on ? QStringLiteral("POWERON") : QStringLiteral("POWEROFF"));
            });
        }

        step([&] {
            const bool longRange = LongTDCRange(*this);
            const bool ledGroup = !longRange && hub.BrevitaPresent() && ledModes;
            // A group that is not there has nothing to remove (and nothing to log at every point).
            const auto drop = [&](const QString& group) {
                if (t.Exists(group)) RemoveNodeGroup(group);
            };
            if (longRange) {
                drop(QStringLiteral("BREVITA"));
                AddChromivoNodes();
            } else {
                drop(QStringLiteral("CHROMIVO"));
                if (ledGroup && !laser.fConnected()) AddBrevitaNodes();
            }
            if (laser.fConnected()) {
                AddTavorinNodes();
                // The laser takes the LED's place, but not while the LED is lit: its group, and
                // so its output node, stays (after the laser's) until it is switched off.
                if (ledGroup && ledOn) AddBrevitaNodes();
                else drop(QStringLiteral("BREVITA"));
            }
        });

        using Refreshed = ModeRow::RefreshedCaptions;
        if (row.Refreshed == Refreshed::Timing) {
            step([&] {
                if (hub.DelaysPresent())
                    t.SetText(QStringLiteral("NSDELAY"), QStringLiteral("Coaxial Delay: ") + QString::number(hub.NsDelay()) + QStringLiteral("ns"));
            });
            step([&] {
                if (!hub.TACPresent()) return;
                const QString range = TimeRangeText(*this);
                t.SetText(QStringLiteral("TACRANGE"), QStringLiteral("TAC Range: ") + range);
                if (hub.fHubIsUSB() || (laser.fConnected() && laser.EffectiveRange() >= 1))
                    t.SetText(QStringLiteral("TACRANGE"), HwTree::MeasurementRangeCaption(*this));
            });
            step([&] {
                t.SetText(QStringLiteral("RTPRESET"),
                          QStringLiteral("RT Preset: ") + QString::number(DAQCard ? DAQCard->rtpreset() : 0) + QStringLiteral(" seconds"));
            });
            step([&] {
                t.SetText(QStringLiteral("PEAKPRESET"),
                          QStringLiteral("Peak Preset: ") + QString::number(DAQCard ? DAQCard->PeakPreset() : 0) + QStringLiteral(" counts"));
            });
            step(scdCaption);
        }

        const auto mcsGroup = [&](void (*captions)(AFMain&, QString&, QString&, QString&, QString&), bool fastSweeps) {
            QString dwell, chan, sweeps, peak;
            captions(*this, dwell, chan, sweeps, peak);
            if (fastSweeps) sweeps = FastMcsRefreshSweeps(*this);
            t.SetText(QStringLiteral("MCS_DWELL"), dwell);
            t.SetText(QStringLiteral("MCS_CHAN"), chan);
            t.SetText(QStringLiteral("MCS_SWEEPS"), sweeps);
            t.SetText(QStringLiteral("MCS_PEAK"), peak);
        };
        if (row.Refreshed == Refreshed::CounterBoardMcs) step([&] { mcsGroup(&McsCaptions, false); });
        if (row.Refreshed == Refreshed::FastMcs) step([&] { mcsGroup(&FastMcsCaptions, true); });
        if (row.Refreshed == Refreshed::Mca3Mcs) {
            Log(QStringLiteral("AFMain.UpdateHardwareTree: (CurrentMode = EMode.MCA3MCS)"));
            step([&] { mcsGroup(&Mca3McsCaptions, false); });
        }
    } catch (const AppError& e) {
        // A node the last build did not make, or a device that failed: the refresh ends here.
        // It is logged and not passed on: the refresh is called from event handlers, timers and
        // dialogs all over the program, where an error let out would reach the event loop and
        // end the program, for the sake of captions that the next refresh writes again.
        Log(QStringLiteral("AFMain.UpdateHardwareTree: ") + e.Description, 1);
        return;
    } catch (const std::exception& e) {
        Log(QStringLiteral("AFMain.UpdateHardwareTree: ") + QString::fromLocal8Bit(e.what()), 1);
        return;
    }
    // A caption that grew (a longer range, a polariser out of the beam) shows whole.
    if (t.CaptionRevision() != captions) FitLeftPane();
}

// ---------------------------------------------------------------- time expander

void AFMain::InitBiasAmp() {
    IKVHub& hub = Hub(*this);
    if (!hub.HubPresent() || !hub.BiasedAmpPresent()) return;
    HardwareTreeModel& t = HardwareTree();
    try {
        t.Add(QStringLiteral("KVHUB"), QStringLiteral("BIASAMP"), QStringLiteral("Time Expander (OFF)"), QStringLiteral("RANGE"));
        t.SetTag(QStringLiteral("BIASAMP"), QStringLiteral("OFF"));
    } catch (const AppError&) {
        // already there, or no acquisition group
    }
    try {
        if (hub.BiasedAmpOn()) BiasAmpON();
        else BiasAmpOFF();
    } catch (const AppError&) {
    }
}

void AFMain::BiasAmpON() {
    IKVHub& hub = Hub(*this);
    Log(QStringLiteral("AFMain.BiasAmpON: BIASAMP switching on/in"));
    hub.SetBiasedAmpOn(true);
    Log(QStringLiteral("AFMain.BiasAmpON: BIASAMP setting LLD/ULD"));
    const double adc = DAQCard ? DAQCard->ADCSize() : 0;
    const qint32 inLLD = RefreshSettingInt(QStringLiteral("KVHub\\BiasedAmp"), QStringLiteral("InLLD"), 5);
    const qint32 inULD = RefreshSettingInt(QStringLiteral("KVHub\\BiasedAmp"), QStringLiteral("InULD"), 95);
    const qint32 lld = Vb::CLng(adc / 100.0 * inLLD);
    const qint32 uld = Vb::CLng(adc / 100.0 * inULD);
    switch (TreeCardType(*this)) {
    case DAQCardType::Trump:
        if (DAQCard) DAQCard->SetTrumpLLD(lld);
        if (DAQCard) DAQCard->SetTrumpULD(uld);
        break;
    case DAQCardType::MCA3:
        if (IMCA3Driver* mca3 = DAQCard ? DAQCard->MCA3Driver() : nullptr) {
            mca3->SetLLD(static_cast<qint16>(lld));
            mca3->SetULD(static_cast<qint16>(uld));
        }
        break;
    default:
        Log(QStringLiteral("AFMain.BiasAmpON: setting L/ULD: Card type is not Trump or MCA3"), 1);
        break;
    }
    HideBiasMarkers();
    MGlobals::UpdateTCal();
    HardwareTreeModel& t = HardwareTree();
    t.SetText(QStringLiteral("BIASAMP"), QStringLiteral("Time Expander (ON)"));
    t.SetTag(QStringLiteral("BIASAMP"), QStringLiteral("ON"));
}

void AFMain::BiasAmpOFF() {
    IKVHub& hub = Hub(*this);
    Log(QStringLiteral("AFMain.BiasAmpOFF: BIASAMP switching off/out"));
    hub.SetBiasedAmpOn(false);
    Log(QStringLiteral("AFMain.BiasAmpOFF: BIASAMP setting LLD/ULD"));
    switch (TreeCardType(*this)) {
    case DAQCardType::Trump: {
        const qint32 adc = DAQCard ? DAQCard->ADCSize() : 0;
        const qint32 lld = RefreshSettingInt(QStringLiteral("KVHub\\BiasedAmp"), QStringLiteral("LLD"), 40);
        const qint32 uld = RefreshSettingInt(QStringLiteral("DAQCard\\TrumpPCI"), QStringLiteral("ULD"), 8000);
        if (adc <= 0) throw AppError(VbErr::DivisionByZero, QStringLiteral("AFMain"), QStringLiteral("Division by zero"));
        const qint32 scale = 8192 / adc;
        if (scale == 0) throw AppError(VbErr::DivisionByZero, QStringLiteral("AFMain"), QStringLiteral("Division by zero"));
        if (DAQCard) DAQCard->SetTrumpLLD(lld);
        if (DAQCard) DAQCard->SetTrumpULD(uld / scale);
        break;
    }
    case DAQCardType::MCA3:
        if (IMCA3Driver* mca3 = DAQCard ? DAQCard->MCA3Driver() : nullptr) {
            mca3->SetLLD(static_cast<qint16>(RefreshSettingInt(QStringLiteral("DAQCard\\MCA3"), QStringLiteral("LLD"), 16)));
            mca3->SetULD(static_cast<qint16>(RefreshSettingInt(QStringLiteral("DAQCard\\MCA3"), QStringLiteral("ULD"), 8000)));
        }
        break;
    default:
        Log(QStringLiteral("AFMain.BiasAmpOFF: set LLD/ULD: no Trump card or MCA3 card present"), 1);
        break;
    }
    ShowBiasAmpLimits();
    MGlobals::UpdateTCal();
    HardwareTreeModel& t = HardwareTree();
    t.SetText(QStringLiteral("BIASAMP"), QStringLiteral("Time Expander (OFF)"));
    t.SetTag(QStringLiteral("BIASAMP"), QStringLiteral("OFF"));
}
