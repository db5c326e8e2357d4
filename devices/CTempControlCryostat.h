#pragma once
// The cryostat's temperature controller (type 2, ITC502 or ITC503): ASCII commands ended by
// CR at 9600 baud, 8N2, in kelvin on the wire and degrees C here (K = C + 273.15). Replies end
// with CR and are gathered by the temperature port's receive handler into a reply buffer
// (TempReplyFrames).
#include "CTempControl.h"
#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class CommControlPort;

// Where the replies of the temperature port collect (the window's receive handler in the
// program): cleared before each command, complete at a CR, overflowed when a reply outgrew it.
class ITempReplyBuffer {
public:
    virtual ~ITempReplyBuffer() = default;
    virtual void Clear() = 0;
    virtual bool Complete() const = 0;
    virtual bool Overflowed() const = 0;
    virtual QByteArray Reply() const = 0;
};

// The one framing of the cryostat's replies: the bytes of the port's receive events, in order,
// until a chunk ends in a CR. A reply past Capacity bytes is dropped and marked overflowed, and
// what follows it is dropped too until the next Clear, so its tail never passes for a reply.
// The window's receive handler hands its port's bytes to one (the program); a controller used
// without the window has one on the port's events (TempPortReplyBuffer).
class TempReplyFrames : public ITempReplyBuffer {
public:
    static constexpr qint32 Capacity = 255;
    // owner: the receive handler the overflow's log line names.
    explicit TempReplyFrames(QString owner) : m_owner(std::move(owner)) {}
    // The bytes of one receive event.
    void Take(const QByteArray& input);
    void Clear() override;
    bool Complete() const override { return m_complete; }
    bool Overflowed() const override { return m_overflow; }
    QByteArray Reply() const override { return m_bytes; }

private:
    QString m_owner;
    QByteArray m_bytes;
    bool m_complete = false;
    bool m_overflow = false;
};

// The framing on the port's own receive events, for a controller used without the window
// (tests, tools).
class TempPortReplyBuffer : public QObject, public TempReplyFrames {
    Q_OBJECT
public:
    explicit TempPortReplyBuffer(Serial::CommControl& com, QObject* parent = nullptr);

private:
    Serial::CommControl& m_com;
};

class CCryostat : public ITempController {
public:
    static const QString Name;
    enum Model : qint32 { ITC502 = 1, ITC503 = 2 };
    static constexpr double KelvinOffset = 273.15;
    static constexpr double LowestKelvin = 77.0;
    static constexpr double HighestKelvin = 300.0;

    // replies null: the controller keeps a buffer of its own on the port's receive events.
    CCryostat(Serial::CommControl& com, ICOMPortManager& ports, ITempReplyBuffer* replies);
    ~CCryostat() override;

    bool InitOK() const override { return fInitOK; }
    qint32 ControllerType() const override { return TempControllerCryostat; }
    QString ControllerName() const override { return Name; }
    QString ClassName() const override { return QStringLiteral("CCryostat"); }
    qint32 ControllerPort() const override;
    void SetControllerPort(qint32 port) override;
    float MinTemp() const override;
    void SetMinTemp(float celsius) override;
    float MaxTemp() const override;
    void SetMaxTemp(float celsius) override;
    std::optional<float> CurrentTemp() override;
    std::optional<float> TargetTemp() override;
    bool SetTargetTemp(float celsius) override;

    void Remote(bool on);
    void Locked(bool on);
    void HeaterAuto(bool on);
    void GasAuto(bool on);
    void GetStatus();
    bool IsRemote() const { return fRemote; }
    bool IsLocked() const { return fLocked; }
    bool IsHeaterAuto() const { return fHeaterAuto; }
    bool IsGasAuto() const { return fGasAuto; }
    bool AbortComms() const { return fAbortComms; }

    // The kelvin value of a reading reply by model (nullopt: not a reading of that model).
    static std::optional<double> ParseKelvin(qint32 model, const QString& reply);
    // The target command for a kelvin value by model ("T03000", "T300", or "T").
    static QString TargetCommand(qint32 model, double kelvin);

    // How long a reply may take from the write, on the program's clock (times the process's
    // reply time-out factor, ReplyTimeout.h).
    qint64 ReplyTimeoutMs = 2000;

private:
    // The reply text without its CR; empty when nothing (or no complete reply) came back.
    QString SendString(const QString& command);
    // GetStatus, the command of the asked state, GetStatus again (nothing after a Cancel).
    void SetState(const QString& name, const QString& command);
    std::optional<double> ReadKelvin(const QString& command);

    Serial::CommControl& m_com;
    ICOMPortManager& m_ports;
    std::unique_ptr<CommControlPort> m_port;
    std::unique_ptr<TempPortReplyBuffer> m_ownReplies;
    ITempReplyBuffer* m_replies;
    qint32 iModel = ITC502;
    qint32 iPort = -1;
    bool fInitOK = false;
    bool fAbortComms = false;
    bool fHere = false;
    bool fRemote = false;
    bool fLocked = false;
    bool fHeaterAuto = false;
    bool fGasAuto = false;
};
