#pragma once
// The serial-port registry: the ports this computer has (read once, at creation, from the
// registry's serial-port map, whose value data are the port names "COM<n>") and which device
// has claimed each of them. Claims are not stored: each device keeps its own port number.
#include "ICOMPortManager.h"
#include <QMap>
#include <QSet>

class CCOMPortManager : public ICOMPortManager {
public:
    // The registry key the port map lives in (under HKEY_LOCAL_MACHINE).
    static const QString SerialCommKey;
    // How long OpenPort and ClosePort wait for the control to follow the request.
    static constexpr qint64 OpenCloseTimeoutMs = 2000;

    CCOMPortManager();
    ~CCOMPortManager() override;

    int NumberOfPorts() const override;
    int NumberOfUnassignedPorts() const override;
    int ValidateCOMPort(int port, bool getValidIfRequired) override;
    bool IsPortValid(int port) const override;
    bool IsPortAssigned(int port) const override;
    QString PortAssignedAs(int port) const override;
    bool AssignPort(int port, const QString& assignedTo) override;
    void UnassignPort(int port) override;
    int GetFirstPort() override;
    int GetNextPort() override;
    void OpenPort(ICommPort& port) override;
    void ClosePort(ICommPort& port) override;
    void ListPortsToLogfile() const override;

private:
    static QString Key(int port);
    int NextValidFrom(int port);   // first valid port >= port, remembered; -1 ends the enumeration
    int ChooseAnother(int fallback);
    // True when the user is to be shown this port's opening error: the first failure of the
    // port within one action of the user (ErrorBoundary::OutermostEntry). A device whose port
    // has gone fails every command of the action the same way; one box says so.
    bool FirstOpenErrorOfAction(int port);


    QSet<QString> m_validPorts;          // upper-case port names ("COM3")
    QMap<QString, QString> m_assigned;   // upper-case port name -> owner
    bool m_enumerating = false;
    int m_lastPort = -1;
    QMap<int, quint64> m_openErrorShownIn;   // port -> the action whose box reported it
};
