/*
 * Tests the COM port bookkeeping. Each test writes a serial-port map into the registry with raw
 * writes, then builds a CCOMPortManager that reads that map at creation, and checks its
 * enumeration, claims and validation. Where validation or the chooser must ask the user, a
 * Ui::ScriptedPrompt queues the answers or drives the FChooseCOMPort dialog through Drive.
 * FakeCommPort stands in for the communications control, so opening, closing and opening errors
 * can be checked without a device. SetUp makes a fatal end of the process throw ProcessEnded, so
 * the fatal path can be caught by EXPECT_THROW.
 */
#include "AppError.h"
#include "AppPaths.h"
#include "CCOMPortManager.h"
#include "Cp1252.h"
#include "FChooseCOMPort.h"
#include "MGlobalsFatal.h"
#include "QtPrinters.h"
#include "Registry.h"
#include "RegistryRawWrites.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "TestLog.h"
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Thrown by the process-end hook, so a fatal end unwinds into the test instead of ending the
// process. Code holds the exit code passed to the hook.
struct ProcessEnded {
    int Code;
};

QStringList LogLines() { return TestLogLines(); }

// Compares only the end of each log line, so anything the log writes before the message is
// ignored.
bool HasLine(const QString& tail)
{
    const QStringList lines = LogLines();
    return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.endsWith(tail); });
}

// A communications control whose open state follows a request after a delay (0: at once),
// or whose opening raises an error.
class FakeCommPort : public ICommPort {
public:
    explicit FakeCommPort(int port) : Port(port) {}
    int CommPort() const override { return Port; }
    bool PortOpen() const override { return Open; }
    // Records every request before anything else. Requests therefore lists failed opens too, and
    // stays empty when the manager never touches the control.
    void SetPortOpen(bool open) override
    {
        Requests.push_back(open);
        // Throws before Open changes, so a failed open leaves the port closed.
        if (open && RaiseOnOpen)
            throw AppError(RaiseOnOpen, QStringLiteral("MSComm"), ErrorText);
        if (DelayMs == 0)
            Open = open;
        else
            QTimer::singleShot(DelayMs, [this, open] { Open = open; });
    }
    int Port;
    bool Open = false;
    int DelayMs = 0;
    qint32 RaiseOnOpen = 0;
    QString ErrorText;
    // Each requested state, in order: true for open, false for close.
    std::vector<bool> Requests;
};

class COMPortsTest : public ::testing::Test {
protected:
    // Makes a fatal end throw ProcessEnded; TearDown removes the hook so it cannot reach later
    // tests.
    void SetUp() override { MGlobals::SetProcessEndHook([](int code) { throw ProcessEnded{code}; }); }
    void TearDown() override { MGlobals::SetProcessEndHook({}); }

    // One value of the serial-port map: the device path as the name, "COM<n>" as the data.
    void AddPort(const QString& device, const QString& name)
    {
        auto& reg = AppPaths::Registry();
        const QString key = CCOMPortManager::SerialCommKey;
        // Creates the key before writing to it. The data is the name in Latin-1, followed by a
        // closing zero byte.
        ASSERT_EQ(Reg::RawWrites(reg).CreateKey(Reg::HKEY_LOCAL_MACHINE, key), Reg::ERROR_SUCCESS);
        ASSERT_EQ(Reg::RawWrites(reg).SetValue(Reg::HKEY_LOCAL_MACHINE, key, device, 1, name.toLatin1() + '\0'), Reg::ERROR_SUCCESS);
    }
    // COM1 and COM3, the second written in lower case as some drivers do.
    void OneAndThree()
    {
        AddPort(QStringLiteral("/dev/ttyS0"), QStringLiteral("COM1"));
        // The lower-case "com3" still has to count as port 3.
        AddPort(QStringLiteral("/dev/pts/7"), QStringLiteral("com3"));
    }

    TestHome home;
    Ui::ScriptedPrompt prompt;
};

TEST_F(COMPortsTest, CreationReadsThePortMapAndEnumeratesInOrder)
{
    // COM12 is written first, yet enumeration returns 1, 3, 12, so ports come in number order
    // rather than the order they were written.
    AddPort(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("COM12"));
    OneAndThree();
    CCOMPortManager ports;
    EXPECT_EQ(ports.NumberOfPorts(), 3);
    EXPECT_EQ(ports.NumberOfUnassignedPorts(), 3);
    EXPECT_TRUE(ports.IsPortValid(3));
    EXPECT_FALSE(ports.IsPortValid(2));
    // GetNextPort before any GetFirstPort gives -1. After the last port it keeps giving -1 until
    // GetFirstPort starts over.
    EXPECT_EQ(ports.GetNextPort(), -1) << "no enumeration started";
    EXPECT_EQ(ports.GetFirstPort(), 1);
    EXPECT_EQ(ports.GetNextPort(), 3);
    EXPECT_EQ(ports.GetNextPort(), 12);
    EXPECT_EQ(ports.GetNextPort(), -1);
    EXPECT_EQ(ports.GetNextPort(), -1) << "the enumeration stays finished";
    EXPECT_EQ(ports.GetFirstPort(), 1) << "a new enumeration starts again";
    EXPECT_TRUE(HasLine(QStringLiteral("CCOMPortManager.Class_Initialize: there are 3 ports implemented in this system")));
    EXPECT_TRUE(HasLine(QStringLiteral("CCOMPortManager.Class_Initialize: adding com3 to the valid ports collection")));
    EXPECT_TRUE(HasLine(QStringLiteral("CCOMPortManager.ListPortsToLogfile: port 3 is not assigned (free)")));
}

TEST_F(COMPortsTest, AComputerWithoutPortsSaysSo)
{
    CCOMPortManager ports;
    EXPECT_EQ(ports.NumberOfPorts(), 0);
    EXPECT_EQ(ports.GetFirstPort(), -1);
    EXPECT_TRUE(HasLine(QStringLiteral(
        ":Warning - CCOMPortManager.Class_Initialize: there appear to be no COM ports implemented in this system!")));
    EXPECT_TRUE(HasLine(QStringLiteral("CCOMPortManager.ListPortsToLogfile: no valid ports!")));
}

TEST_F(COMPortsTest, ClaimsKeepTheFirstOwner)
{
    OneAndThree();
    CCOMPortManager ports;
    // The first claim wins. The second claim fails, leaves the owner unchanged and logs both
    // names.
    EXPECT_TRUE(ports.AssignPort(3, QStringLiteral("Kestrova Hub")));
    EXPECT_FALSE(ports.AssignPort(3, QStringLiteral("Temperature controller")));
    EXPECT_EQ(ports.PortAssignedAs(3), QStringLiteral("Kestrova Hub"));
    EXPECT_TRUE(HasLine(QStringLiteral("CCOMPortManager.AssignPort: port 3 is ALREADY assigned to (Kestrova Hub), failed "
                                       "to assign to (Temperature controller)")));
    EXPECT_TRUE(HasLine(QStringLiteral("CCOMPortManager.ListPortsToLogfile: port 3 is assigned to Kestrova Hub")));
    EXPECT_EQ(ports.NumberOfUnassignedPorts(), 1);
    EXPECT_EQ(ports.PortAssignedAs(1), QString());
    // Asking for the owner of an unclaimed port gives an empty string and a warning.
    EXPECT_TRUE(HasLine(QStringLiteral(":Warning - CCOMPortManager.PortAssignedAs: port 1 is NOT assigned!")));

    // Releasing port 3 makes it claimable again. Releasing port 1, which was never claimed, only
    // logs a warning.
    ports.UnassignPort(3);
    EXPECT_FALSE(ports.IsPortAssigned(3));
    EXPECT_TRUE(ports.AssignPort(3, QStringLiteral("Temperature controller")));
    ports.UnassignPort(1);
    EXPECT_TRUE(HasLine(QStringLiteral(":Warning - CCOMPortManager.UnassignPort: port 1 is NOT assigned!")));
}

// How the user answers the chooser, when it is shown.
enum class User { NotAsked, ChoosesFirst, ChoosesLast, Cancels, PressesEsc, ClosesWindow };

int Drive(QDialog& d, User user)
{
    // The prompt hands the dialog over as a QDialog; the cast reaches the chooser's own buttons
    // and list.
    auto& dialog = dynamic_cast<FChooseCOMPort&>(d);
    dialog.show();
    switch (user) {
    case User::ChoosesLast:
        // Selects the last entry and then falls through to the OK click, so ChoosesFirst and
        // ChoosesLast differ only in the selected row.
        dialog.PortList()->setCurrentIndex(dialog.PortList()->count() - 1);
        [[fallthrough]];
    case User::ChoosesFirst:
        QTest::mouseClick(dialog.OKButton(), Qt::LeftButton);
        break;
    case User::Cancels:
        QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
        break;
    case User::PressesEsc:
        QTest::keyClick(&dialog, Qt::Key_Escape);
        break;
    case User::ClosesWindow:
        dialog.close();
        break;
    case User::NotAsked:
        break;
    }
    // The result code becomes the answer to the manager's modal call. Cancel, Escape and the close
    // box all lead to the -3 results in the table.
    return dialog.result();
}

TEST_F(COMPortsTest, ValidateGivesThePortAFallbackOrTheUsersChoice)
{
    struct Case {
        const char* name;
        std::vector<int> claimed;
        int port;
        bool getValid;
        User user;
        int expected;
    };
    // Without getValid, a usable port comes back as is, a missing port gives -1 and a claimed port
    // gives -2, and nobody is asked. With getValid, the chooser is shown, unless no port is free;
    // then 254 marks a claimed port and 255 a missing one. For example, with port 1 claimed and
    // port 5 missing, the list holds only 3 and choosing the first gives 3.
    const Case cases[] = {
        {"valid and free", {}, 3, false, User::NotAsked, 3},
        {"missing", {}, 5, false, User::NotAsked, -1},
        {"taken", {3}, 3, false, User::NotAsked, -2},
        {"taken, other port chosen", {3}, 3, true, User::ChoosesFirst, 1},
        {"missing, the list's last chosen", {}, 5, true, User::ChoosesLast, 3},
        {"missing, only the free port offered", {1}, 5, true, User::ChoosesFirst, 3},
        {"taken, none free", {1, 3}, 3, true, User::NotAsked, 254},
        {"missing, none free", {1, 3}, 5, true, User::NotAsked, 255},
        {"cancel button", {}, 5, true, User::Cancels, -3},
        {"escape key", {3}, 3, true, User::PressesEsc, -3},
        {"close box", {}, 5, true, User::ClosesWindow, -3},
    };
    OneAndThree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case, so claims from one case do not carry over into the next.
        CCOMPortManager ports;
        for (int p : c.claimed)
            ports.AssignPort(p, QStringLiteral("Owner %1").arg(p));
        prompt.Clear();
        if (c.user != User::NotAsked)
            prompt.QueueModal([&c](QDialog& d) { return Drive(d, c.user); });
        EXPECT_EQ(ports.ValidateCOMPort(c.port, c.getValid), c.expected);
        // Every queued answer must have been used, so a chooser that was expected but never shown
        // fails here.
        EXPECT_EQ(prompt.Pending(), 0u);
        EXPECT_EQ(prompt.Asks().size(), c.user == User::NotAsked ? 0u : 1u);
        // A port number returned is not claimed by ValidateCOMPort; claiming it is left to the
        // caller.
        if (c.expected > 0 && c.expected < 254) {
            EXPECT_FALSE(ports.IsPortAssigned(c.expected)) << "the caller claims the result";
        }
    }
    // The log keeps lines from all cases, so these checks cover the whole table after the loop.
    EXPECT_TRUE(HasLine(QStringLiteral("CCOMPortManager.ValidateCOMPort: user chose port 3")));
    EXPECT_TRUE(HasLine(QStringLiteral("CCOMPortManager.ValidateCOMPort: user cancelled the new COM port assignment")));
    EXPECT_TRUE(HasLine(QStringLiteral(":Warning - CCOMPortManager.ValidateCOMPort: there are no free COM ports on this PC!")));
    EXPECT_TRUE(HasLine(QStringLiteral(":Warning - CCOMPortManager.ValidateCOMPort: the port is already in use by Owner 3")));
    EXPECT_TRUE(HasLine(QStringLiteral(":Warning - CCOMPortManager.ValidateCOMPort: port (5) is not implemented!")));
}

TEST_F(COMPortsTest, ChooserOffersTheFreePortsInOrder)
{
    AddPort(QStringLiteral("/dev/ttyUSB1"), QStringLiteral("COM4"));
    OneAndThree();
    CCOMPortManager ports;
    ports.AssignPort(3, QStringLiteral("Kestrova Hub"));
    FChooseCOMPort dialog(&ports);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Choose a COM port"));
    // Port 3 is claimed, so only 1 and 4 are offered, in number order, with the first one
    // selected.
    EXPECT_EQ(dialog.OfferedPorts(), (QList<int>{1, 4}));
    EXPECT_EQ(dialog.PortList()->itemText(1), QStringLiteral("COM4"));
    EXPECT_EQ(dialog.PortList()->currentIndex(), 0);
    EXPECT_TRUE(dialog.OKButton()->isDefault());
    EXPECT_FALSE(dialog.Cancelled());
    dialog.PortList()->setCurrentIndex(1);
    // Pressing OK through ButtonClick selects the second entry, port 4, and accepts the dialog
    // without it being shown.
    dialog.ButtonClick(FChooseCOMPort::ButtonOK);
    EXPECT_EQ(dialog.SelectedPort(), 4);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.Cancelled());
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(COMPortsTest, ChooserWithoutPortsOnlyCancels)
{
    AddPort(QStringLiteral("/dev/ttyS0"), QStringLiteral("COM1"));
    CCOMPortManager ports;
    ports.AssignPort(1, QStringLiteral("Kestrova Hub"));
    // The box appears while the dialog is being built, so its answer must be queued before the
    // constructor runs.
    prompt.QueueMsgBox(Ui::OK);
    FChooseCOMPort dialog(&ports);
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("There are no available COM ports on this PC!"));
    // Only the bits masked by 0x70 are compared with the icon value; the rest of the style is
    // ignored.
    EXPECT_EQ(prompt.LastAsk().Style & 0x70, int(Ui::Exclamation));
    EXPECT_TRUE(HasLine(QStringLiteral(":Warning - FChooseCOMPort.Form_Load: there are no COM ports on this PC!")));
    EXPECT_TRUE(dialog.OfferedPorts().isEmpty());
    // With nothing to offer, the list shows None and is disabled, OK is disabled, and Cancel is
    // the default button.
    EXPECT_EQ(dialog.PortList()->currentText(), QStringLiteral("None"));
    EXPECT_FALSE(dialog.PortList()->isEnabled());
    EXPECT_FALSE(dialog.OKButton()->isEnabled());
    EXPECT_TRUE(dialog.CancelButton()->isDefault());
    EXPECT_FALSE(dialog.OKButton()->isDefault());
}

TEST_F(COMPortsTest, ChooserWithoutARegistryMakesItsOwn)
{
    OneAndThree();
    // Without a manager, the chooser builds its own from the same map and warns that the result
    // may be incomplete.
    FChooseCOMPort dialog(nullptr);
    EXPECT_EQ(dialog.OfferedPorts(), (QList<int>{1, 3}));
    EXPECT_TRUE(HasLine(QStringLiteral(":Warning - FChooseCOMPort.Form_Load: the COM port manager object has not been "
                                       "created!  I'll create it now, but the results might not be complete.")));
}

TEST_F(COMPortsTest, AnUnknownButtonIsFatal)
{
    OneAndThree();
    CCOMPortManager ports;
    FChooseCOMPort dialog(&ports);
    // An unknown button index logs a critical line and shows the fatal box. Once this OK answers
    // the box, the hook throws ProcessEnded.
    prompt.QueueMsgBox(Ui::OK); // the fatal box
    EXPECT_THROW(dialog.ButtonClick(2), ProcessEnded);
    EXPECT_TRUE(HasLine(QStringLiteral(":Critical - FChooseCOMPort.cmdButton_Click: Case Else, Index = 2")));
}

TEST_F(COMPortsTest, OpenAndCloseWaitForTheControl)
{
    OneAndThree();
    CCOMPortManager ports;
    ports.AssignPort(3, QStringLiteral("Kestrova Hub"));
    FakeCommPort port(3);
    // A 30 ms delay means the state changes only through the event loop. The checks right after
    // OpenPort and ClosePort prove that both wait for it.
    port.DelayMs = 30;   // the state follows only through the event loop
    ports.OpenPort(port);
    EXPECT_TRUE(port.Open);
    ports.OpenPort(port);
    // A second open or close of a port already in that state sends no request.
    EXPECT_EQ(port.Requests, (std::vector<bool>{true})) << "an open port is not opened again";
    ports.ClosePort(port);
    EXPECT_FALSE(port.Open);
    ports.ClosePort(port);
    EXPECT_EQ(port.Requests, (std::vector<bool>{true, false}));
    EXPECT_FALSE(HasLine(QStringLiteral("opening anyway")));

    FakeCommPort stray(1);
    // Port 1 is not claimed: open and close still go ahead, with a log line each. The close
    // message contains "port & 1" exactly as written.
    ports.OpenPort(stray);
    ports.ClosePort(stray);
    EXPECT_TRUE(HasLine(QStringLiteral("CCOMPortManager.OpenPort: port 1 is not assigned, opening anyway")));
    EXPECT_TRUE(HasLine(QStringLiteral("CCOMPortManager.ClosePort: port & 1 is not assigned, closing anyway")));
    EXPECT_TRUE(prompt.Asks().empty());
}

// A port this computer has whose device cannot be reached is not a wrong assignment: the box
// says which device is gone. Only a port the computer does not have is the assignment's fault.
TEST_F(COMPortsTest, OpeningErrorsShowABoxAndLeaveThePortClosed)
{
    struct Case {
        int port;
        qint32 error;
        QString description;
        QString text;
        int icon;
        QString title;
        QString log;
    };
    // Error 68 on port 3, which the map has, blames the device. The same error on port 7, which
    // the map lacks, blames the assignment. Any other error shows its number and description under
    // the title Error, with the exclamation icon.
    const Case cases[] = {
        {3, 68, QStringLiteral("Device unavailable"),
         QStringLiteral("The device on COM3 does not answer: its port cannot be opened. Check that it is switched on and connected."),
         Ui::Information, QStringLiteral("COM Port Error"),
         QStringLiteral(":Warning - CCOMPortManager.OpenPort: the device on port 3 does not answer, the port cannot be opened")},
        {7, 68, QStringLiteral("Device unavailable"),
         QStringLiteral("The COM port assignment is incorrect, this device is unavailable."), Ui::Information,
         QStringLiteral("COM Port Error"),
         QStringLiteral(":Warning - CCOMPortManager.OpenPort: the COM port assignment is incorrect, this device is unavailable.")},
        {3, 8002, QStringLiteral("Invalid port number"), QStringLiteral("8002, Invalid port number"), Ui::Exclamation,
         QStringLiteral("Error"), QStringLiteral(":Warning - CCOMPortManager.OpenPort: error: 8002, Invalid port number")},
    };
    OneAndThree();
    CCOMPortManager ports;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        FakeCommPort port(c.port);
        port.RaiseOnOpen = c.error;
        port.ErrorText = c.description;
        prompt.Clear();
        // Each case answers its one box with OK, and the control throws before the port opens, so
        // the port stays closed.
        prompt.QueueMsgBox(Ui::OK);
        ports.OpenPort(port);
        EXPECT_FALSE(port.Open);
        ASSERT_EQ(prompt.Asks().size(), 1u);
        EXPECT_EQ(prompt.LastAsk().Text, c.text);
        EXPECT_EQ(prompt.LastAsk().Title, c.title);
        EXPECT_EQ(prompt.LastAsk().Style & 0x70, c.icon);
        EXPECT_TRUE(HasLine(c.log));
    }
}

TEST_F(COMPortsTest, TheAbsentRegistryHasNoPorts)
{
    // With no port map at all, nothing can be claimed. The validation results equal the named
    // codes for a missing port without getValid and for a missing port with no free one.
    AbsentCOMPortManager ports;
    EXPECT_EQ(ports.NumberOfPorts(), 0);
    EXPECT_EQ(ports.ValidateCOMPort(1, false), ICOMPortManager::PortNotImplemented);
    EXPECT_EQ(ports.ValidateCOMPort(1, true), ICOMPortManager::NoFreePortNotImplemented);
    EXPECT_EQ(ports.GetFirstPort(), -1);
    EXPECT_FALSE(ports.AssignPort(1, QStringLiteral("Kestrova Hub")));
    FakeCommPort port(1);
    // OpenPort leaves the control untouched, so Requests stays empty.
    ports.OpenPort(port);
    EXPECT_TRUE(port.Requests.empty());
}

} // namespace
