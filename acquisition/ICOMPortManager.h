#pragma once
// The serial-port registry as the main window holds it: created first at load and released
// last at shutdown. Every serial device claims, opens and closes its port through it, so that
// two devices never share a port. Port numbers are the COM numbers 1-255 the settings keep.
#include <QString>

// The communications control as the port registry sees it: its port number and its open
// state. Opening raises AppError (68 when the device is unavailable); the state may follow a
// request later, which is why the registry waits for it.
class ICommPort {
public:
    virtual ~ICommPort() = default;
    virtual int CommPort() const = 0;
    virtual bool PortOpen() const = 0;
    virtual void SetPortOpen(bool open) = 0;
};

class ICOMPortManager {
public:
    // Results of ValidateCOMPort besides a port number.
    static constexpr int PortNotImplemented = -1;
    static constexpr int PortInUse = -2;
    static constexpr int UserCancelled = -3;
    static constexpr int NoFreePortInUse = 254;          // the port was taken and none is free
    static constexpr int NoFreePortNotImplemented = 255; // the port is missing and none is free

    virtual ~ICOMPortManager() = default;

    virtual int NumberOfPorts() const = 0;
    virtual int NumberOfUnassignedPorts() const = 0;
    // The port itself when it exists and is free; otherwise one of the results above, or,
    // when asked to, the port the user picks instead. The result is not claimed.
    virtual int ValidateCOMPort(int port, bool getValidIfRequired) = 0;
    virtual bool IsPortValid(int port) const = 0;
    virtual bool IsPortAssigned(int port) const = 0;
    virtual QString PortAssignedAs(int port) const = 0;
    virtual bool AssignPort(int port, const QString& assignedTo) = 0;
    virtual void UnassignPort(int port) = 0;
    // Valid ports in ascending order: -1 when there are no more (or no enumeration started).
    virtual int GetFirstPort() = 0;
    virtual int GetNextPort() = 0;
    virtual void OpenPort(ICommPort& port) = 0;
    virtual void ClosePort(ICommPort& port) = 0;
    virtual void ListPortsToLogfile() const = 0;
};

// No serial devices in this build: no ports, nothing to claim, nothing to open or close.
// Not final: test doubles derive from it.
class AbsentCOMPortManager : public ICOMPortManager {
public:
    int NumberOfPorts() const override { return 0; }
    int NumberOfUnassignedPorts() const override { return 0; }
    int ValidateCOMPort(int, bool getValidIfRequired) override
    {
        return getValidIfRequired ? NoFreePortNotImplemented : PortNotImplemented;
    }
    bool IsPortValid(int) const override { return false; }
    bool IsPortAssigned(int) const override { return false; }
    QString PortAssignedAs(int) const override { return QString(); }
    bool AssignPort(int, const QString&) override { return false; }
    void UnassignPort(int) override {}
    int GetFirstPort() override { return -1; }
    int GetNextPort() override { return -1; }
    void OpenPort(ICommPort&) override {}
    void ClosePort(ICommPort&) override {}
    void ListPortsToLogfile() const override {}
};
