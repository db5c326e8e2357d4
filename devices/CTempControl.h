#pragma once
// The program's one temperature controller. It hides which serial controller is fitted behind
// ITempController, polls the current temperature on a timer and raises Temperature (every
// tick, also for a failed read) and TargetReached (only for a valid reading equal to the
// kept target, while RaiseTargetEvent is on).
#include "ITempControl.h"
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class ICOMPortManager;
class ITempReplyBuffer;
class QTimer;
namespace Serial { class CommControl; }

// Controller kinds, stored as Settings\TempControl Type; the model table
// (frame/TempControllerModelRows.h) says which the program knows and where each keeps its settings.
enum ETempControllerType : qint32 {
    TempControllerNone = 0,
    TempControllerEurotherm = 1,     // the 8100TW over Modbus RTU
    TempControllerCryostat = 2,
    TempControllerWaterBath = 3,
    TempControllerThermoArctic = 4,  // the circulator
};

// What every controller class offers. Readings that failed are nullopt; a target write
// reports whether the device took it.
class ITempController {
public:
    virtual ~ITempController() = default;
    virtual bool InitOK() const = 0;
    virtual qint32 ControllerType() const = 0;
    virtual QString ControllerName() const = 0;
    // The class name the log names it by (CEurotherm ...).
    virtual QString ClassName() const = 0;
    virtual qint32 ControllerPort() const = 0;
    virtual void SetControllerPort(qint32 port) = 0;
    virtual float MinTemp() const = 0;
    virtual void SetMinTemp(float celsius) = 0;
    virtual float MaxTemp() const = 0;
    virtual void SetMaxTemp(float celsius) = 0;
    virtual std::optional<float> CurrentTemp() = 0;
    virtual std::optional<float> TargetTemp() = 0;
    virtual bool SetTargetTemp(float celsius) = 0;
};

namespace TempControllers {

inline const QString App = QStringLiteral("Kestrova");
inline const QString Section = QStringLiteral("Settings\\TempControl");

// The program-wide Debug switch (Settings\TempControl Debug, read when CTempControl is made):
// controllers then answer from the settings instead of the device.
bool& DebugSwitch();

// Where a controller's settings live and how its line is set.
struct PortPlan {
    QString ClassName;       // CEurotherm ...
    QString ControllerName;  // owner of the port and title of the boxes
    QString Subsection;      // Settings\TempControl\Eurotherm ...
    QString LineSettings;    // "9600,N,8,1"
    bool BoxWhenNoneFree = true;
};

// The port resolution every controller runs at its start: the saved Port, or one the user
// picks; claimed for the controller, saved, and set on the serial control. nullopt when the
// controller cannot have a port (logged, and boxed as the plan says).
std::optional<qint32> ResolvePort(const PortPlan& plan, ICOMPortManager& ports, Serial::CommControl& com);

} // namespace TempControllers

class CTempControl : public QObject, public ITempControl {
    Q_OBJECT
public:
    using ControllerFactory =
        std::function<std::unique_ptr<ITempController>(qint32 type, Serial::CommControl* com, ICOMPortManager* ports)>;
    struct Surroundings {
        Serial::CommControl* Com = nullptr;     // the window's TempCOM
        ICOMPortManager* Ports = nullptr;
        ControllerFactory MakeController;       // empty: the controller classes of this build
        // Where the port's replies collect for the cryostat (null: it keeps its own).
        std::shared_ptr<ITempReplyBuffer> Replies;
    };

    explicit CTempControl(Surroundings links, QObject* parent = nullptr);
    ~CTempControl() override;

    // The class of a type code of the model table, by the model's settings key (nullptr: not a
    // type of the table, or no class here for its key).
    static std::unique_ptr<ITempController> MakeBuiltIn(qint32 type, Serial::CommControl* com, ICOMPortManager* ports,
                                                        ITempReplyBuffer* replies = nullptr);

    // ---- ITempControl
    bool InitOK() const override { return fInitOK; }
    QString CurrentTempStr() const override;
    bool PollEnabled() const override { return fPollEnabled; }
    float TargetTemp() const override { return rTargetTemp; }
    bool RaiseTargetEvent() const override { return fRaiseTargetEvent; }
    qint32 ControllerType() const override { return eType; }
    QString ControllerTypeAsString() const override;
    qint32 ControllerPort() const override;
    void SetControllerPort(qint32 port) override;
    qint32 MinTemp() const override;
    qint32 MaxTemp() const override;
    void SetMinTemp(qint32 celsius) override;
    void SetMaxTemp(qint32 celsius) override;
    std::optional<float> CurrentTemp() override;
    std::optional<float> LastReading() const override { return m_lastReading; }
    bool SetTargetTemp(float celsius) override;
    void SetRaiseTargetEvent(bool on) override;
    void SetPollEnabled(bool on) override;
    qint32 PollInterval() const override { return iPollInterval; }
    void SetPollInterval(qint32 seconds) override;
    void UpdateNow() override;

    bool ControllerPortReassigned() const { return fPortReassigned; }
    qint32 ControllerPortNew() const { return iNewPort; }
    ITempController* Controller() const { return m_controller.get(); }
    // The poll timer's state, for the window's status and for tests.
    bool PollTimerActive() const;
    qint32 PollTimerIntervalMs() const;

    // Events, raised in this order within one tick.
    std::function<void(std::optional<float>)> Temperature;
    std::function<void(float)> TargetReached;

private:
    void tmrPoll_ThatTime();
    // The timer's period for PollInterval: 0 (stopped) for 0, else at least one second.
    qint32 PollPeriodMs() const;
    // Polling on: the timer runs at that period, or stays stopped for an interval of 0.
    void RunPollTimer();

    Surroundings m_links;
    std::unique_ptr<ITempController> m_controller;
    QTimer* tmrPoll = nullptr;
    qint32 eType = TempControllerNone;
    bool fInitOK = false;
    float rTargetTemp = 0.0f;
    bool fRaiseTargetEvent = false;
    qint32 iPollInterval = 5;
    bool fWriteLogLines = true;
    bool fPortReassigned = false;
    qint32 iNewPort = 0;
    // Polling is on: the timer alone cannot say so while a tick holds it stopped.
    bool fPollEnabled = false;
    bool fInTick = false;
    bool fPollSwitchedOffInTick = false;
    std::optional<float> m_lastReading;
};
