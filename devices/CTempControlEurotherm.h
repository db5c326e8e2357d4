#pragma once
// The 8100TW temperature controller (type 1): a Modbus RTU slave at address 1 on the window's
// temperature port, 9600 baud, 8N1. Temperatures are whole degrees in signed 16-bit
// registers: 1 the process value, 2 the set point; register 279 is written 1 at start-up and
// 0 at release. Every reply is checked (address, function code, CRC, length) before its value
// is believed.
#include "CTempControl.h"
#include <QByteArray>
#include <memory>

class CommControlPort;

class CEurotherm : public ITempController {
public:
    static const QString Name;          // the device's display name and the port's owner
    static constexpr quint8 Address = 1;
    static constexpr quint16 RegProcessValue = 1;
    static constexpr quint16 RegSetPoint = 2;
    static constexpr quint16 RegRemote = 279;
    static constexpr float LowestTarget = -70.0f;
    static constexpr float HighestTarget = 100.0f;

    CEurotherm(Serial::CommControl& com, ICOMPortManager& ports);
    ~CEurotherm() override;

    bool InitOK() const override { return fInitOK; }
    qint32 ControllerType() const override { return TempControllerEurotherm; }
    QString ControllerName() const override { return Name; }
    QString ClassName() const override { return QStringLiteral("CEurotherm"); }
    qint32 ControllerPort() const override;
    void SetControllerPort(qint32 port) override;
    float MinTemp() const override;
    void SetMinTemp(float celsius) override;
    float MaxTemp() const override;
    void SetMaxTemp(float celsius) override;
    std::optional<float> CurrentTemp() override;
    std::optional<float> TargetTemp() override;
    bool SetTargetTemp(float celsius) override;

    // How long a reply may take from the write (2 s on the program's clock, times the process's
    // reply time-out factor, ReplyTimeout.h).
    qint64 ReplyTimeoutMs = 2000;
    bool AbortComms() const { return fAbortComms; }
    QByteArray LastReply() const { return abReply; }

private:
    enum class Outcome { Ok, Exception, Failed };
    // One request and its checked reply; expectReply false sends without waiting.
    Outcome SendString(const QByteArray& request, bool expectReply);
    std::optional<qint16> ReadRegister(quint16 reg);

    Serial::CommControl& m_com;
    ICOMPortManager& m_ports;
    std::unique_ptr<CommControlPort> m_port;
    qint32 iPort = -1;
    bool fInitOK = false;
    bool fAbortComms = false;
    bool fHere = false;
    QByteArray abReply;
    qint16 iLastValue = 0;
};
