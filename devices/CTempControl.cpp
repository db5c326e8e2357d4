/*
 * Builds and drives the program's single temperature controller. The constructor reads the type
 * code from settings and makes the matching controller class, through the injected factory or
 * MakeBuiltIn. If that controller initialises, it restores a cryostat's target, reads the set
 * point and starts the poll timer from the saved interval and switches. Every controller class
 * runs ResolvePort as its shared port step at its start. Each tick stops the timer, reads the
 * temperature, raises the events and lets TickEnd restart the timer; fInTick and
 * fPollSwitchedOffInTick settle calls to SetPollEnabled made from inside a tick.
 */
#include "CTempControl.h"
#include "ErrorBoundary.h"
#include "CTempControlBath.h"
#include "CTempControlCryostat.h"
#include "CTempControlEurotherm.h"
#include "CommControl.h"
#include "ICOMPortManager.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "Prompt.h"
#include "TempControllerModels.h"
#include "Vb.h"
#include <QTimer>

using MDebug::Log;
using namespace TempControllers;

namespace {

// Appended by CurrentTempStr after the reading or after the no-reading text, with a space on each
// side.
const QString kUnit = QStringLiteral(" °C ");

// VB-style True/False text used only in log lines.
QString TF(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

// These two read and write keys directly under App and Section; each controller's own subsection
// is reached through its PortPlan instead.
QString TempSetting(const QString& key, const QVariant& def) { return MGlobals::GetSetting(App, Section, key, def); }
void SaveTempSetting(const QString& key, const QVariant& value) { MGlobals::SaveSetting(App, Section, key, value); }

// Settings hold numbers with '.', whatever the user's decimal sign.
float SettingSingle(const QString& key, float def) {
    return static_cast<float>(MGlobals::GetSettingNumber(App, Section, key, def));
}

} // namespace

// A function-local static, created on first use and shared by every caller; the constructor sets
// it from the Debug setting.
bool& TempControllers::DebugSwitch() {
    static bool on = false;
    return on;
}

// The saved port is first checked without asking the user. If it fails and no port is unassigned,
// resolution stops at once. If it fails but some port is free, the user is told a list follows and
// the port is validated again with true. Example: saved port 2 is taken and one port is free, so
// the second call yields the user's choice.
std::optional<qint32> TempControllers::ResolvePort(const PortPlan& plan, ICOMPortManager& ports, Serial::CommControl& com) {
    const QString name = plan.ClassName + QStringLiteral(".Class_Initialize: ");
    // Port 2 is used when no Port is saved for this controller's subsection.
    const qint32 saved = Vb::CInt(MGlobals::GetSetting(App, plan.Subsection, QStringLiteral("Port"), 2));
    Log(name + QStringLiteral("iPort = %1").arg(saved));
    qint32 port = ports.ValidateCOMPort(saved, false);
    if (port < 0) {
        if (ports.NumberOfUnassignedPorts() <= 0) {
            Log(name + QStringLiteral("could not resolve COM port, cannot continue."), MDebug::Warning);
            // The BoxWhenNoneFree flag only controls whether the user sees a box here; the log
            // line and the nullopt result come either way.
            if (plan.BoxWhenNoneFree)
                Ui::Prompt::Current().MsgBox(
                    App + QStringLiteral(" could not resolve the COM port to use with this device, this device will not be available"),
                    Ui::Exclamation, plan.ControllerName);
            return std::nullopt;
        }
        Log(name + QStringLiteral("initial COM port unavailable, but others are available so retrying..."));
        Ui::Prompt::Current().MsgBox(QStringLiteral("Please choose which COM port the temperature controller is connected to "
                                                    "from the following list (shown when you click OK)"),
                                     Ui::OKOnly, App);
        port = ports.ValidateCOMPort(saved, true);
        // The manager's "none free" answers are not ports either.
        if (port < 0 || port >= ICOMPortManager::NoFreePortInUse) {
            Log(name + QStringLiteral("user did not choose a valid COM port, cannot continue"), MDebug::Warning);
            Ui::Prompt::Current().MsgBox(
                App + QStringLiteral(" could not resolve the COM port to use with this device, this device will not be available"),
                Ui::Exclamation, plan.ControllerName);
            return std::nullopt;
        }
        Log(name + QStringLiteral("new COM port is %1").arg(port));
    }
    // Reached with either the valid saved port or the user's new choice. The port is claimed in
    // the manager under ControllerName, saved back so a new choice becomes next start's saved
    // port, and only then set on the line.
    ports.AssignPort(port, plan.ControllerName);
    MGlobals::SaveSetting(App, plan.Subsection, QStringLiteral("Port"), port);
    com.SetCommPort(port);
    com.SetSettings(plan.LineSettings);
    return port;
}

std::unique_ptr<ITempController> CTempControl::MakeBuiltIn(qint32 type, Serial::CommControl* com, ICOMPortManager* ports,
                                                         ITempReplyBuffer* replies) {
    // Every maker below takes com and ports as references, so both must exist; only replies may be
    // null.
    if (!com || !ports) {
        Log(QStringLiteral("CTempControl.Class_Initialize: no serial port for the temperature controller"), MDebug::Warning);
        return nullptr;
    }
    // OfType gives null for a type code the model table does not hold.
    const TempControllerModel* model = TempControllerModels::OfType(type);
    if (!model) return nullptr;
    // One maker per settings key of the model table: a model the table gains without a class
    // here makes no controller, and the load says the controller did not start.
    using Maker = std::unique_ptr<ITempController> (*)(Serial::CommControl&, ICOMPortManager&, ITempReplyBuffer*);
    // A static table built once; the lambdas capture nothing, so they convert to the plain Maker
    // function pointer.
    static const struct {
        const char* Key;
        Maker Make;
    } kTempMakers[] = {
        {"Eurotherm", [](Serial::CommControl& c, ICOMPortManager& p, ITempReplyBuffer*) -> std::unique_ptr<ITempController> {
             return std::make_unique<CEurotherm>(c, p);
         }},
        {"Cryostat", [](Serial::CommControl& c, ICOMPortManager& p, ITempReplyBuffer* r) -> std::unique_ptr<ITempController> {
             return std::make_unique<CCryostat>(c, p, r);
         }},
        {"WaterBath", [](Serial::CommControl& c, ICOMPortManager& p, ITempReplyBuffer*) -> std::unique_ptr<ITempController> {
             return std::make_unique<CWaterBath>(c, p);
         }},
        {"ThermoArctic", [](Serial::CommControl& c, ICOMPortManager& p, ITempReplyBuffer*) -> std::unique_ptr<ITempController> {
             return std::make_unique<CThermoArctic>(c, p);
         }},
    };
    // The first maker whose key equals the model's settings key is used; only the cryostat's maker
    // passes the reply buffer on.
    for (const auto& maker : kTempMakers)
        if (qstrcmp(maker.Key, model->Key) == 0) return maker.Make(*com, *ports, replies);
    return nullptr;
}

CTempControl::CTempControl(Surroundings links, QObject* parent) : QObject(parent), m_links(std::move(links)) {
    // What the controller's start keeps (its port, its poll, its target event) is one write of
    // the settings file, not one a record.
    MGlobals::OneSettingsWrite startRecords;
    Log(QStringLiteral("CTempControl.Class_Initialize: ..."));
    // The Debug switch is set before any controller is made, so the controller created below
    // already sees it.
    DebugSwitch() = MGlobals::GetSettingBool(Section, QStringLiteral("Debug"), false);
    Log(QStringLiteral("CTempControl.Class_Initialize: Debug = ") + TF(DebugSwitch()));
    fWriteLogLines = MGlobals::GetSettingBool(Section, QStringLiteral("WriteLogLines"), true);
    // A missing Type reads as 0, TempControllerNone, leaving no controller and fInitOK false.
    eType = Vb::CLng(TempSetting(QStringLiteral("Type"), 0));
    if (eType == TempControllerNone) {
        Log(QStringLiteral("CTempControl.Class_Initialize: unknown temperature controller, cannot initialise"), MDebug::Warning);
        return;
    }
    if (!TempControllerModels::OfType(eType)) {
        Log(QStringLiteral("CTempControl.Class_Initialize: Case Else, eType = %1").arg(eType), MDebug::Warning);
        return;
    }
    // An injected factory takes precedence over MakeBuiltIn and is given no reply buffer.
    m_controller = m_links.MakeController ? m_links.MakeController(eType, m_links.Com, m_links.Ports)
                                          : MakeBuiltIn(eType, m_links.Com, m_links.Ports, m_links.Replies.get());
    if (!m_controller) {
        Log(QStringLiteral("CTempControl.Class_Initialize: controller did not init and will not be available"));
        return;
    }
    Log(QStringLiteral("CTempControl.Class_Initialize: controller is ") + m_controller->ControllerName() + QStringLiteral(" (") +
        m_controller->ClassName() + QStringLiteral(")"));
    // The controller's InitOK is read only here; the result is kept for the object's whole life.
    fInitOK = m_controller->InitOK();
    if (fInitOK) {
        Log(QStringLiteral("CTempControl.Class_Initialize: controller initialised OK"));
        if (m_controller->ControllerType() == TempControllerCryostat) {
            Log(QStringLiteral("CTempControl.Class_Initialize: restoring previous target temperature"));
            // The cryostat alone gets its saved TargetTemp back; it falls back to MinTemp(), which
            // already reads the controller just made.
            m_controller->SetTargetTemp(SettingSingle(QStringLiteral("TargetTemp"), static_cast<float>(MinTemp())));
        }
        // A set point that could not be read leaves the target at 0 until one is set.
        rTargetTemp = m_controller->TargetTemp().value_or(0.0f);
        // The timer exists only for a controller that initialised; every poll member checks
        // tmrPoll for null, so after a failed start they do nothing.
        tmrPoll = new QTimer(this);
        tmrPoll->setObjectName(QStringLiteral("tmrPoll"));
        connect(tmrPoll, &QTimer::timeout, this,
                [this] { ErrorBoundary::Run(QStringLiteral("CTempControl.tmrPoll_Timer"), [this] { tmrPoll_ThatTime(); }); });
        // The interval is set before enabling, so SetPollEnabled starts the timer with the saved
        // period; SetPollInterval alone only restarts a timer that is already active. Each setter
        // also saves its value back.
        SetPollInterval(Vb::CInt(TempSetting(QStringLiteral("PollInterval"), 5)));
        SetPollEnabled(MGlobals::GetSettingBool(Section, QStringLiteral("PollEnabled"), false));
        SetRaiseTargetEvent(MGlobals::GetSettingBool(Section, QStringLiteral("RaiseTargetEvent"), false));
    } else {
        Log(QStringLiteral("CTempControl.Class_Initialize: controller did not init and will not be available"));
        Ui::Prompt::Current().MsgBox(App + QStringLiteral(" could not initialise your temperature controller, it will not be available."),
                                     Ui::Exclamation, App);
    }
    Log(QStringLiteral("CTempControl.Class_Initialize: OK"));
}

// The timer is deleted before the controller is released, so no tick can reach a controller that
// is gone.
CTempControl::~CTempControl() {
    Log(QStringLiteral("CTempControl.Class_Terminate: ..."));
    delete tmrPoll;
    tmrPoll = nullptr;
    m_controller.reset();
    Log(QStringLiteral("CTempControl.Class_Terminate: OK"));
}

QString CTempControl::CurrentTempStr() const {
    // const is cast away because reading the temperature queries the device and updates
    // m_lastReading.
    auto* self = const_cast<CTempControl*>(this);
    const std::optional<float> t = self->CurrentTemp();
    return (t ? Vb::CStr(*t) : QStringLiteral("No reading")) + kUnit;
}

QString CTempControl::ControllerTypeAsString() const { return m_controller ? m_controller->ControllerName() : QString(); }

// The port comes from the serial control, not the controller, and is 0 when there is none.
qint32 CTempControl::ControllerPort() const { return m_links.Com ? m_links.Com->CommPort() : 0; }

void CTempControl::SetControllerPort(qint32 port) {
    // The new port and the reassigned flag are recorded even with no controller; the window reads
    // them through ControllerPortReassigned and ControllerPortNew.
    if (m_controller) m_controller->SetControllerPort(port);
    fPortReassigned = true;
    iNewPort = port;
}

qint32 CTempControl::MinTemp() const { return m_controller ? Vb::CInt(m_controller->MinTemp()) : 0; }
qint32 CTempControl::MaxTemp() const { return m_controller ? Vb::CInt(m_controller->MaxTemp()) : 0; }
void CTempControl::SetMinTemp(qint32 celsius) { if (m_controller) m_controller->SetMinTemp(static_cast<float>(celsius)); }
void CTempControl::SetMaxTemp(qint32 celsius) { if (m_controller) m_controller->SetMaxTemp(static_cast<float>(celsius)); }

std::optional<float> CTempControl::CurrentTemp() {
    if (!m_controller) return std::nullopt;
    m_lastReading = m_controller->CurrentTemp();
    return m_lastReading;
}

// The target is checked against the whole-degree limits from MinTemp and MaxTemp. Example: with
// limits 5 to 95, 96.5 returns false with nothing written or saved, while 20.5 is sent to the
// device.
bool CTempControl::SetTargetTemp(float celsius) {
    if (!m_controller) return false;
    const qint32 lo = MinTemp();
    const qint32 hi = MaxTemp();
    if (celsius < static_cast<float>(lo) || celsius > static_cast<float>(hi)) {
        Log(QStringLiteral("CTempControl.TargetTemp: passed temperature is outside range, target = ") + Vb::CStr(celsius) +
                QStringLiteral(", range is %1 to %2").arg(lo).arg(hi),
            MDebug::Warning);
        return false;
    }
    const bool written = m_controller->SetTargetTemp(celsius);
    if (written)
        Log(QStringLiteral("CTempControl.TargetTemp: target temperature set to ") + Vb::CStr(celsius) + QStringLiteral(", OK"));
    else
        Log(QStringLiteral("CTempControl.TargetTemp: the controller did not take the target ") + Vb::CStr(celsius),
            MDebug::Warning);
    // The target is kept even when the device was out of reach: the next poll shows how far
    // the sample is from it, and the caller was told the write failed.
    rTargetTemp = celsius;
    // QString::number writes the value with '.', matching how SettingSingle reads it back whatever
    // the user's decimal sign.
    if (DebugSwitch()) SaveTempSetting(QStringLiteral("DebugTargetTemp"), QString::number(celsius));
    SaveTempSetting(QStringLiteral("TargetTemp"), QString::number(celsius));
    return written;
}

void CTempControl::SetRaiseTargetEvent(bool on) {
    fRaiseTargetEvent = on;
    SaveTempSetting(QStringLiteral("RaiseTargetEvent"), on);
}

qint32 CTempControl::PollPeriodMs() const {
    // 0 is the stopped timer; anything else polls at most once a second, never on every pass
    // of the event loop.
    if (iPollInterval == 0) return 0;
    // Example: an interval of 5 gives 5000 ms, and an interval of -3 gives qMax(-3,1)*1000 = 1000
    // ms.
    return qMax(iPollInterval, 1) * 1000;
}

void CTempControl::RunPollTimer() {
    const qint32 ms = PollPeriodMs();
    // fPollEnabled follows the period, so an interval of 0 reads as polling off even right after
    // SetPollEnabled(true).
    fPollEnabled = ms != 0;
    if (!tmrPoll) return;
    if (ms == 0) tmrPoll->stop();
    else tmrPoll->start(ms);
}

void CTempControl::SetPollEnabled(bool on) {
    // This flag is set before any branch, so TickEnd will not restart a timer that an event
    // handler switched off during the tick.
    if (fInTick && !on) fPollSwitchedOffInTick = true;
    if (!on) {
        fPollEnabled = false;
        if (tmrPoll) tmrPoll->stop();
    } else if (fInTick) {
        fPollEnabled = true;   // the tick starts the timer when it ends
    } else {
        RunPollTimer();
    }
    {
        // The poll's state as the program last set it (paused while a dialog is open); the
        // user's own choice is saved where they make it.
        const MGlobals::ProgramSettingWrite state;
        // Saved whether the call turned polling on or off, inside the ProgramSettingWrite scope.
        SaveTempSetting(QStringLiteral("PollEnabled"), on);
    }
    Log(QStringLiteral("CTempControl.PollEnabled: poll timer is ") + (on ? QStringLiteral("enabled") : QStringLiteral("disabled")));
}

void CTempControl::SetPollInterval(qint32 seconds) {
    iPollInterval = seconds;
    // While a tick holds the timer stopped it is inactive, and TickEnd's RunPollTimer then picks
    // up the new interval.
    if (tmrPoll && tmrPoll->isActive()) RunPollTimer();
    SaveTempSetting(QStringLiteral("PollInterval"), seconds);
    Log(QStringLiteral("CTempControl.PollInterval: interval set to %1 seconds").arg(seconds));
}

bool CTempControl::PollTimerActive() const { return tmrPoll && tmrPoll->isActive(); }
qint32 CTempControl::PollTimerIntervalMs() const { return tmrPoll ? tmrPoll->interval() : 0; }

// Runs a tick at once; the tick stops and restarts the timer, so the next timed poll comes a full
// period later. Nothing happens during a tick or without a controller.
void CTempControl::UpdateNow() { tmrPoll_ThatTime(); }

void CTempControl::tmrPoll_ThatTime() {
    // A tick that fires inside another tick's exchange would only meet a busy line.
    if (fInTick || !m_controller) return;
    fInTick = true;
    fPollSwitchedOffInTick = false;
    // Stopped for the length of the exchange, so the timer cannot queue another tick while the
    // device is being read.
    if (tmrPoll) tmrPoll->stop();
    // However the tick ends, also when the controller or an event handler raises, the next
    // tick must be let in and the timer run on: a tick that failed once would otherwise end
    // polling for good.
    struct TickEnd {
        CTempControl& Self;
        ~TickEnd() {
            Self.fInTick = false;
            // Polling runs after every tick, unless someone switched it off while this one waited.
            if (!Self.fPollSwitchedOffInTick) Self.RunPollTimer();
        }
    } end{*this};
    const std::optional<float> reading = m_controller->CurrentTemp();
    // The reading is stored before any event runs, so handlers that call LastReading see this
    // tick's value.
    m_lastReading = reading;
    if (Temperature) Temperature(reading);
    // Only a real reading can say the sample is at the target.
    if (reading && *reading == rTargetTemp && fRaiseTargetEvent && TargetReached) TargetReached(*reading);
    if (fWriteLogLines)
        Log(QStringLiteral("CTempControl.tmrPoll_ThatTime: current temperature is ") +
            (reading ? Vb::CStr(*reading) : QStringLiteral("(no reading)")) + QStringLiteral(" degC"));
}
