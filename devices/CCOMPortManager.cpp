/*
 * Tracks which COM ports this computer has and which device has claimed each one, and opens and
 * closes ports on behalf of devices. The constructor fills the valid-port set once, from the map
 * held by Serial::HeldSerialComm when there is one, otherwise by enumerating the values under
 * SerialCommKey. Every later query builds the name "COM<n>" from a number and looks it up in that
 * set or in the assignment map. ValidateCOMPort may open a chooser dialog through ChooseAnother.
 * GetFirstPort and GetNextPort share one cursor in m_enumerating and m_lastPort. OpenPort limits
 * error boxes to one per port per user action using m_openErrorShownIn.
 */
#include "CCOMPortManager.h"
#include "AppError.h"
#include "AppPaths.h"
#include "ComMap.h"
#include "CRegistry.h"
#include "ErrorBoundary.h"
#include "FChooseCOMPort.h"
#include "MDebug.h"
#include "Prompt.h"
#include "WaitUntil.h"
#include <QDialog>
#include <algorithm>

using MDebug::Log;

const QString CCOMPortManager::SerialCommKey = QStringLiteral("HARDWARE\\DEVICEMAP\\SERIALCOMM");

namespace {
// Counting, enumeration and listing scan only ports 1 to 255, so a name in the set that is outside
// that range, or not of the form COM<n>, is never counted.
constexpr int kFirstPort = 1;
constexpr int kLastPort = 255;
// The error number that OpenPort handles with the device-unavailable messages; every other number
// gets the generic box.
constexpr qint32 kDeviceUnavailable = 68;
const QString kUnavailableText = QStringLiteral("The COM port assignment is incorrect, this device is unavailable.");
}

CCOMPortManager::CCOMPortManager()
{
    Log(QStringLiteral("CCOMPortManager.Class_Initialize: ..."));
    QStringList portNames;
    if (const std::optional<QMap<int, QString>> held = Serial::HeldSerialComm(AppPaths::Registry())) {
        // The settings refused this start's map: the ports found at this start, not the ones
        // an earlier start left in the settings.
        for (const int n : held->keys()) portNames << Key(n);
    } else {
        CRegistry reg;
        reg.SetClassKey(CRegistry::HKEY_LOCAL_MACHINE);
        reg.SetSectionKey(SerialCommKey);
        VbArray<QString> names;
        qint32 count = 0;
        // names is filled from index 1 up to count. Each value's data, not its name, is taken as
        // the port name, with an empty string set as the default.
        reg.EnumerateValues(names, count);
        for (qint32 i = 1; i <= count; ++i) {
            reg.SetValueKey(names(i));
            reg.SetDefault(QString());
            portNames << reg.Value().toString();
        }
    }
    if (!portNames.isEmpty()) {
        Log(QStringLiteral("CCOMPortManager.Class_Initialize: there are %1 ports implemented in this system").arg(portNames.size()));
        for (const QString& portName : portNames) {
            Log(QStringLiteral("CCOMPortManager.Class_Initialize: adding %1 to the valid ports collection").arg(portName));
            // Stored upper-case because Key always produces an upper-case "COM", so a map entry
            // written as "com3" still matches.
            m_validPorts.insert(portName.toUpper());
        }
    } else {
        Log(QStringLiteral("CCOMPortManager.Class_Initialize: there appear to be no COM ports implemented in this system!"),
            MDebug::Warning);
    }
    ListPortsToLogfile();
    Log(QStringLiteral("CCOMPortManager.Class_Initialize: OK"));
}

CCOMPortManager::~CCOMPortManager()
{
    Log(QStringLiteral("CCOMPortManager.Class_Terminate: ..."));
    Log(QStringLiteral("CCOMPortManager.Class_Terminate: nothing to do on terminate"));
    Log(QStringLiteral("CCOMPortManager.Class_Terminate: OK"));
}

// Key(3) gives "COM3". A number outside 1 to 255 still produces a name, which simply matches
// nothing in the valid set.
QString CCOMPortManager::Key(int port) { return QStringLiteral("COM%1").arg(port); }

int CCOMPortManager::NumberOfPorts() const
{
    // Counts by scanning 1 to 255 rather than taking the set's size, so set entries that are not
    // COM1 to COM255 are left out.
    int n = 0;
    for (int p = kFirstPort; p <= kLastPort; ++p)
        n += IsPortValid(p) ? 1 : 0;
    return n;
}

// The difference of two counts. An assignment is counted whether or not its port is in the valid
// set.
int CCOMPortManager::NumberOfUnassignedPorts() const { return NumberOfPorts() - int(m_assigned.size()); }

bool CCOMPortManager::IsPortValid(int port) const { return m_validPorts.contains(Key(port)); }

bool CCOMPortManager::IsPortAssigned(int port) const { return m_assigned.contains(Key(port)); }

QString CCOMPortManager::PortAssignedAs(int port) const
{
    // An unassigned port returns an empty string and writes a warning to the log.
    const auto it = m_assigned.constFind(Key(port));
    if (it != m_assigned.cend())
        return it.value();
    Log(QStringLiteral("CCOMPortManager.PortAssignedAs: port %1 is NOT assigned!").arg(port), MDebug::Warning);
    return QString();
}

int CCOMPortManager::ValidateCOMPort(int port, bool getValidIfRequired)
{
    Log(QStringLiteral("CCOMPortManager.ValidateCOMPort: iPort = %1, fGetValidIfReqd = %2...")
            .arg(port)
            .arg(getValidIfRequired ? QStringLiteral("True") : QStringLiteral("False")));
    // Returns the given number when the port is valid and free. Otherwise it returns PortInUse or
    // PortNotImplemented, or, when getValidIfRequired is set, whatever ChooseAnother gives. For
    // example, port 3 held by another device with getValidIfRequired false returns PortInUse.
    int result = port;
    if (IsPortValid(port)) {
        if (!IsPortAssigned(port)) {
            Log(QStringLiteral("CCOMPortManager.ValidateCOMPort: given port is valid and free"));
        } else {
            Log(QStringLiteral("CCOMPortManager.ValidateCOMPort: the port is already in use by ") + m_assigned.value(Key(port)),
                MDebug::Warning);
            result = getValidIfRequired ? ChooseAnother(NoFreePortInUse) : PortInUse;
        }
    } else {
        Log(QStringLiteral("CCOMPortManager.ValidateCOMPort: port (%1) is not implemented!").arg(port), MDebug::Warning);
        if (getValidIfRequired) {
            Log(QStringLiteral("CCOMPortManager.ValidateCOMPort: fGetValidIfReqd = True, choosing another port..."));
            result = ChooseAnother(NoFreePortNotImplemented);
        } else {
            result = PortNotImplemented;
        }
    }
    Log(QStringLiteral("CCOMPortManager.ValidateCOMPort: OK"));
    return result;
}

int CCOMPortManager::ChooseAnother(int fallback)
{
    // The dialog opens only when at least one valid port is unassigned; otherwise the fallback
    // code tells the caller why no choice was offered.
    if (NumberOfUnassignedPorts() <= 0) {
        Log(QStringLiteral("CCOMPortManager.ValidateCOMPort: there are no free COM ports on this PC!"), MDebug::Warning);
        return fallback;
    }
    FChooseCOMPort dialog(this);
    const int shown = Ui::Prompt::Current().ShowModal(dialog);
    // Both an explicit cancel and any result other than Accepted count as cancellation.
    if (dialog.Cancelled() || shown != QDialog::Accepted) {
        Log(QStringLiteral("CCOMPortManager.ValidateCOMPort: user cancelled the new COM port assignment"));
        return UserCancelled;
    }
    Log(QStringLiteral("CCOMPortManager.ValidateCOMPort: user chose port %1").arg(dialog.SelectedPort()));
    // The chosen port is returned but not assigned; the caller still has to call AssignPort.
    return dialog.SelectedPort();
}

bool CCOMPortManager::AssignPort(int port, const QString& assignedTo)
{
    const QString key = Key(port);
    // A claimed port is never taken over, even by the same owner name; UnassignPort has to come
    // first.
    if (m_assigned.contains(key)) {
        Log(QStringLiteral("CCOMPortManager.AssignPort: port %1 is ALREADY assigned to (%2), failed to assign to (%3)")
                .arg(port)
                .arg(m_assigned.value(key), assignedTo),
            MDebug::Warning);
        ListPortsToLogfile();
        return false;
    }
    Log(QStringLiteral("CCOMPortManager.AssignPort: assigning port %1 as %2").arg(port).arg(assignedTo));
    m_assigned.insert(key, assignedTo);
    ListPortsToLogfile();
    return true;
}

void CCOMPortManager::UnassignPort(int port)
{
    const QString key = Key(port);
    // Unassigning a free port only logs a warning and leaves the state unchanged.
    if (m_assigned.contains(key)) {
        Log(QStringLiteral("CCOMPortManager.UnassignPort: unassigning port %1 (%2)").arg(port).arg(m_assigned.value(key)));
        m_assigned.remove(key);
    } else {
        Log(QStringLiteral("CCOMPortManager.UnassignPort: port %1 is NOT assigned!").arg(port), MDebug::Warning);
    }
    ListPortsToLogfile();
}

int CCOMPortManager::NextValidFrom(int port)
{
    // Starts no lower than port 1. A valid port found here becomes GetNextPort's cursor. Running
    // off the end resets the cursor, so further GetNextPort calls return -1.
    for (int p = std::max(port, kFirstPort); p <= kLastPort; ++p) {
        if (IsPortValid(p)) {
            m_enumerating = true;
            m_lastPort = p;
            return p;
        }
    }
    m_enumerating = false;
    m_lastPort = -1;
    return -1;
}

int CCOMPortManager::GetFirstPort() { return NextValidFrom(kFirstPort); }

int CCOMPortManager::GetNextPort()
{
    // There is no cursor to continue from before GetFirstPort or after the scan has ended. With
    // valid ports 1 and 4: GetFirstPort gives 1, GetNextPort gives 4, and the next call gives -1.
    if (!m_enumerating || m_lastPort < 0)
        return -1;
    return NextValidFrom(m_lastPort + 1);
}

void CCOMPortManager::ListPortsToLogfile() const
{
    Log(QStringLiteral("CCOMPortManager.ListPortsToLogfile: ..."));
    bool any = false;
    for (int p = kFirstPort; p <= kLastPort; ++p) {
        if (!IsPortValid(p))
            continue;
        any = true;
        const auto it = m_assigned.constFind(Key(p));
        if (it != m_assigned.cend())
            Log(QStringLiteral("CCOMPortManager.ListPortsToLogfile: port %1 is assigned to %2").arg(p).arg(it.value()));
        else
            Log(QStringLiteral("CCOMPortManager.ListPortsToLogfile: port %1 is not assigned (free)").arg(p));
    }
    if (!any)
        Log(QStringLiteral("CCOMPortManager.ListPortsToLogfile: no valid ports!"));
    Log(QStringLiteral("CCOMPortManager.ListPortsToLogfile: OK"));
}

void CCOMPortManager::OpenPort(ICommPort& port)
{
    const int n = port.CommPort();
    // An unassigned port is still opened; the log line is the only effect.
    if (!IsPortAssigned(n))
        Log(QStringLiteral("CCOMPortManager.OpenPort: port %1 is not assigned, opening anyway").arg(n));
    // An already open port needs nothing, and any earlier error record for it is kept.
    if (port.PortOpen())
        return;
    try {
        port.SetPortOpen(true);
        // A successful open clears the port's record, so its next failure shows a box again, even
        // within the same action.
        m_openErrorShownIn.remove(n);
        // The control may report the open state a little later; a port that never opens is
        // left to the device's own command time-out.
        if (waitUntil([&port] { return port.PortOpen(); }, nullptr, OpenCloseTimeoutMs) == WaitResult::TimedOut)
            Log(QStringLiteral("CCOMPortManager.OpenPort: port %1 did not report open").arg(n), MDebug::Warning);
    } catch (const AppError& e) {
        // Decided before the message is chosen, so every branch follows the same once-per-action
        // rule.
        const bool box = FirstOpenErrorOfAction(n);
        // That error is split by whether the port is in the valid set: a known port points at the
        // device, an unknown port at a wrong assignment.
        if (e.Number == kDeviceUnavailable && IsPortValid(n)) {
            // The port is one this computer has, so the assignment is right: what is gone is the
            // device behind it (switched off, unplugged, or its adapter removed during the run).
            Log(QStringLiteral("CCOMPortManager.OpenPort: the device on port %1 does not answer, the port cannot be opened").arg(n),
                MDebug::Warning);
            if (box)
                Ui::Prompt::Current().MsgBox(QStringLiteral("The device on COM%1 does not answer: its port cannot be opened. "
                                                            "Check that it is switched on and connected.")
                                                 .arg(n),
                                             Ui::Information, QStringLiteral("COM Port Error"));
        } else if (e.Number == kDeviceUnavailable) {
            Log(QStringLiteral("CCOMPortManager.OpenPort: the COM port assignment is incorrect, this device is unavailable."),
                MDebug::Warning);
            if (box) Ui::Prompt::Current().MsgBox(kUnavailableText, Ui::Information, QStringLiteral("COM Port Error"));
        } else {
            Log(QStringLiteral("CCOMPortManager.OpenPort: error: %1, %2").arg(e.Number).arg(e.Description), MDebug::Warning);
            if (box)
                Ui::Prompt::Current().MsgBox(QStringLiteral("%1, %2").arg(e.Number).arg(e.Description), Ui::Exclamation,
                                             QStringLiteral("Error"));
        }
        if (!box) Log(QStringLiteral("CCOMPortManager.OpenPort: port %1 was reported in this action already, no box").arg(n));
    }
}

bool CCOMPortManager::FirstOpenErrorOfAction(int port)
{
    const quint64 action = ErrorBoundary::OutermostEntry();
    // Outside any entry (start-up code, a direct call) every failure is its own report.
    if (action == 0) return true;
    // Same port and same action: no box. A failure in a different action overwrites the stored
    // action. Example: port 5 fails twice in action 7, giving a box and then only a log line; it
    // fails again in action 8 and shows a box.
    const auto it = m_openErrorShownIn.constFind(port);
    if (it != m_openErrorShownIn.cend() && it.value() == action) return false;
    m_openErrorShownIn.insert(port, action);
    return true;
}

void CCOMPortManager::ClosePort(ICommPort& port)
{
    const int n = port.CommPort();
    if (!IsPortAssigned(n))
        Log(QStringLiteral("CCOMPortManager.ClosePort: port & %1 is not assigned, closing anyway").arg(n));
    // Closing a port that is already closed does nothing.
    if (!port.PortOpen())
        return;
    port.SetPortOpen(false);
    // A timeout is only logged; the method does not raise.
    if (waitUntil([&port] { return !port.PortOpen(); }, nullptr, OpenCloseTimeoutMs) == WaitResult::TimedOut)
        Log(QStringLiteral("CCOMPortManager.ClosePort: port %1 did not report closed").arg(n), MDebug::Warning);
}
