#pragma once
// The two circulating baths (19200 baud, 8N1, degrees C): the NESLAB RTE7 water bath (type 3,
// binary frames with a checksum) and the Arctic circulator (type 4, ASCII commands ended by
// CR LF). Neither asks the user anything when the device is silent: the failure is logged and
// the member reports it; the next call tries again.
#include "CTempControl.h"
#include <QByteArray>
#include <memory>

class CommControlPort;

// What both baths share: the port, the guarded exchange and the limits of their subsection.
class CBathController : public ITempController {
public:
    ~CBathController() override;
    bool InitOK() const override { return fInitOK; }
    qint32 ControllerPort() const override;
    void SetControllerPort(qint32 port) override;
    float MinTemp() const override;
    void SetMinTemp(float celsius) override;
    float MaxTemp() const override;
    void SetMaxTemp(float celsius) override;
    bool CommsFailed() const { return fCommsFailed; }
    QByteArray LastReply() const { return m_reply; }

    // How long a reply may take from the write, on the program's clock (times the process's
    // reply time-out factor, ReplyTimeout.h).
    qint64 ReplyTimeoutMs = 2000;

protected:
    CBathController(Serial::CommControl& com, ICOMPortManager& ports, QString className, QString subsection);
    // The start-up both share: the port, then a first reading (skipped with the Debug switch).
    // False when no port could be had.
    bool Start(const QString& name);
    // Sends and, when awaited, gathers the reply until complete(reply) or the time-out; true
    // when a complete reply came (or none was awaited).
    bool SendString(const QByteArray& bytes, bool awaitReply, const std::function<bool(const QByteArray&)>& complete);
    void LogLine(const QString& text, int level = 2) const;   // only with WriteLoglines on
    // The exchange's WriteLoglines lines after the class name: the command sent, what came
    // back, and the result. The bath's by default.
    virtual QString SendingLine(const QByteArray& bytes) const;
    virtual QString ReceivedLine() const = 0;
    virtual QString ReturningLine(bool result) const;

    Serial::CommControl& m_com;
    ICOMPortManager& m_ports;
    std::unique_ptr<CommControlPort> m_port;
    QString m_class;
    QString m_subsection;
    QByteArray m_reply;
    qint32 iPort = -1;
    bool fInitOK = false;
    bool fCommsFailed = false;
    bool fHere = false;
    bool fWriteLogLines = true;
};

class CWaterBath : public CBathController {
public:
    static const QString Name;
    CWaterBath(Serial::CommControl& com, ICOMPortManager& ports);
    ~CWaterBath() override;
    qint32 ControllerType() const override { return TempControllerWaterBath; }
    QString ControllerName() const override { return Name; }
    QString ClassName() const override { return QStringLiteral("CWaterBath"); }
    std::optional<float> CurrentTemp() override;
    std::optional<float> TargetTemp() override;
    bool SetTargetTemp(float celsius) override;

    // Frames: CA, address 00 01, command, data count, data, checksum (the inverse of the
    // 8-bit sum of address through data).
    static QByteArray Frame(quint8 command, const QByteArray& data = QByteArray());
    // The set-point data: tenths of a degree, rounded halves to even, 16-bit two's complement.
    static QByteArray SetPointData(float celsius);
    // The value of a 9-byte reply to the command, or nullopt when it is not one (lead byte,
    // address, command, count or checksum wrong, or another length).
    static std::optional<float> ReplyValue(quint8 command, const QByteArray& reply);

protected:
    QString ReceivedLine() const override;

private:
    // A reading; its reply bytes are logged always or only with WriteLoglines on.
    std::optional<float> Read(quint8 command, const QString& member, bool alwaysLogReply);
    void LogReplyBytes(const QString& member) const;
};

class CThermoArctic : public CBathController {
public:
    static const QString Name;
    CThermoArctic(Serial::CommControl& com, ICOMPortManager& ports);
    ~CThermoArctic() override;
    qint32 ControllerType() const override { return TempControllerThermoArctic; }
    QString ControllerName() const override { return Name; }
    QString ClassName() const override { return QStringLiteral("CThermoArctic"); }
    std::optional<float> CurrentTemp() override;
    std::optional<float> TargetTemp() override;
    bool SetTargetTemp(float celsius) override;

    // The number that follows the tag in a reply ("T1" at once, "SP" three characters on),
    // rounded to one decimal; nullopt when the tag or the number is missing.
    static std::optional<float> ValueAfter(const QString& reply, const QString& tag, int skip);
    // "W SP " and the target's shortest decimal text with a point.
    static QString SetPointCommand(float celsius);

protected:
    QString SendingLine(const QByteArray& bytes) const override;
    QString ReceivedLine() const override;
    QString ReturningLine(bool result) const override;

private:
    bool Command(const QString& text, bool awaitReply);
    QString ReplyText() const;

    bool fStarted = false;   // "W GO 1" went out: "W RR -1" follows at release
};
