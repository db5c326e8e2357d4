// The calibration commands in the loaded program: the host connects them, so the bar offers
// them, and the start reads the calibration file the settings name into the tables and shows
// the present range's time per channel.
#include "CommandDispatcher.h"
#include "Hive.h"
#include "MainWindowFixture.h"
#include "StatusPanelBar.h"
#include "ToolBarBinding.h"
#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

namespace {

class CalibrationCommands : public MainWindowTest {
protected:
    // The simulated instrument with its hub's TAC, its settings naming a calibration file of 15
    // lines (`line(i)` for range i, written in `dir`) and range 3 last chosen; the hub is set to
    // `tacRange` ns.
    void HubCalibratedBy(const QTemporaryDir& dir, const std::function<QByteArray(int)>& line, double tacRange) {
        const QString path = dir.filePath(QStringLiteral("hub.cal"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i = 1; i <= 15; ++i) file.write(line(i) + "\r\n");
        file.close();
        SimulatedInstrument();
        Save("KVHub", "Present", "True");
        Save("Settings", "CalFile", path);
        Save("Settings", "Uncal", "False");
        Save("Settings", "LastTAC", 3);
        hub = HubConfig{true, false, true, false};
        hub.tacRange = tacRange;
    }
};

TEST_F(CalibrationCommands, TheBarOffersThemOnceTheHostConnectedTheirProcedures) {
    SimulatedInstrument();
    Loaded();
    for (const char* key : {"AutoCalibrate", "EditCalFile", "ChooseCalFile"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(host->Commands().IsAvailable(QString::fromLatin1(key)));
        QAction* action = window->abarBinding->Action(QString::fromLatin1(key));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(window->abarBinding->ReasonOf(&window->abarMain->Tools(QString::fromLatin1(key))), QString());
    }
}

TEST_F(CalibrationCommands, ChooseCalibrationFileReadsTheChosenFileAndACancelSaysNothing) {
    CalTablesScope tables;
    SimulatedInstrument();
    Save("Settings", "LastTAC", 2);
    Loaded();
    prompt.Clear();
    prompt.QueueOpenFile(std::nullopt);
    window->DispatchTool(QStringLiteral("ChooseCalFile"));
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Request.Title, QStringLiteral("Choose Calibration File"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chosen.cal"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (int i = 1; i <= 15; ++i) file.write("r;" + QByteArray::number(i * 0.25) + "\r\n");
    file.close();
    prompt.QueueOpenFile(path);
    // The file chosen, the folder it was chosen in and that the range is calibrated: one write
    // of the settings.
    int writes = 0;
    Reg::Hive::SetBeforeReplace([&writes] { ++writes; });
    window->DispatchTool(QStringLiteral("ChooseCalFile"));
    Reg::Hive::SetBeforeReplace(nullptr);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_EQ(MGlobals::BaseTCalTable(2), 0.5f);
    EXPECT_EQ(Get("Settings", "CalFile"), path);
    EXPECT_EQ(Get("Settings\\Folders", "cal"), QDir::toNativeSeparators(dir.path()));
    EXPECT_EQ(window->sbarMain->Panel(QStringLiteral("TCAL"))->Text(),
              QStringLiteral("TCal: ") + Vb::CStr(MGlobals::TCalTable(2)) + QStringLiteral("ns/ch"));
}

TEST_F(CalibrationCommands, TheStartReadsTheNamedFileIntoTheTables) {
    CalTablesScope tables;
    QTemporaryDir dir;
    // The hub is set to the range last chosen.
    ASSERT_NO_FATAL_FAILURE(HubCalibratedBy(dir, [](int i) { return "r;" + QByteArray::number(i * 0.5); }, 200.0));

    MainWindowHost& h = Make();
    prompt.QueueModal(int(QDialog::Rejected));   // the new-measurement chooser
    h.Load();
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_TRUE(Logged(QStringLiteral("AFMain.ReadCalFile OK")));
    EXPECT_EQ(MGlobals::BaseTCalTable(3), 1.5f);
    EXPECT_EQ(MGlobals::TACRangeIndex, 3);
    const QString tcal = window->sbarMain->Panel(QStringLiteral("TCAL"))->Text();
    EXPECT_EQ(tcal, QStringLiteral("TCal: ") + Vb::CStr(MGlobals::TCalTable(3)) + QStringLiteral("ns/ch"));
    EXPECT_GT(MGlobals::TCalTable(3), 0.0f);
}

// The hub is set to a range other than the one last chosen: the range it measures in decides
// which line of the file must hold a time per channel, which line the panel shows and which
// one what is measured stores. A file with 0 only on the line last chosen is taken.
TEST_F(CalibrationCommands, ThePanelShowsTheRangeTheHubIsSetToNotTheOneLastChosen) {
    CalTablesScope tables;
    QTemporaryDir dir;
    // The hub is set to 500 ns, line 4.
    ASSERT_NO_FATAL_FAILURE(HubCalibratedBy(
        dir, [](int i) { return i == 3 ? QByteArray("200ns;0") : "r;" + QByteArray::number(i * 0.5); }, 500.0));

    MainWindowHost& h = Make();
    prompt.QueueModal(int(QDialog::Rejected));   // the new-measurement chooser
    h.Load();
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_TRUE(Logged(QStringLiteral("AFMain.ReadCalFile OK")));
    EXPECT_EQ(MGlobals::TACRangeIndex, 4);
    StatusPanel* panel = window->sbarMain->Panel(QStringLiteral("TCAL"));
    EXPECT_EQ(panel->Text(), QStringLiteral("TCal: 2ns/ch"));
    EXPECT_EQ(panel->ToolTip(), QStringLiteral("Current Time Calibration"));
    // Shown again after the file is chosen anew: still the hub's range, not the one last chosen.
    prompt.QueueOpenFile(dir.filePath(QStringLiteral("hub.cal")));
    window->DispatchTool(QStringLiteral("ChooseCalFile"));
    EXPECT_EQ(panel->Text(), QStringLiteral("TCal: 2ns/ch"));
}

// A range in use without a calibration shows 0, and the panel's tip says what that means and
// how to calibrate it: without a hub no time calibration entered, or the hub's range (the start
// loads no file).
class UncalibratedPanel : public MainWindowTest {
protected:
    StatusPanel& LoadedWithoutCalibration(bool hubTAC) {
        MGlobals::BaseTCalTable = VbArray<float>(1, 15);
        MGlobals::TCalTable = VbArray<float>(1, 15);
        SimulatedInstrument();
        if (hubTAC) {
            Save("KVHub", "Present", "True");
            Save("Settings", "Uncal", "True");
            hub = HubConfig{true, false, true, false};
            hub.tacRange = 500.0;
        }
        MainWindowHost& h = Make();
        prompt.QueueModal(int(QDialog::Rejected));
        h.Load();
        StatusPanel& panel = *window->sbarMain->Panel(QStringLiteral("TCAL"));
        EXPECT_EQ(panel.Text(), QStringLiteral("TCal: 0ns/ch"));
        return panel;
    }
    CalTablesScope tables;
};

TEST_F(UncalibratedPanel, WithoutAHubTheTipAsksForATimeCalibration) {
    StatusPanel& panel = LoadedWithoutCalibration(false);
    EXPECT_EQ(panel.ToolTip(), QStringLiteral("No time calibration has been entered, so times are shown in channels only. Enter one "
                                              "with Edit > Time Calibration."));
    // Once a calibration is entered, the tip is the panel's own again.
    prompt.QueueInput(QStringLiteral("0.25"));
    window->DispatchTool(QStringLiteral("EditTCal"));
    EXPECT_EQ(panel.Text(), QStringLiteral("TCal: 0.25ns/ch"));
    EXPECT_EQ(panel.ToolTip(), QStringLiteral("Current Time Calibration"));
}

TEST_F(UncalibratedPanel, WithTheHubsTACTheTipNamesTheRangeInUse) {
    StatusPanel& panel = LoadedWithoutCalibration(true);
    EXPECT_EQ(panel.ToolTip(), QStringLiteral("The time range in use (500ns) has no time calibration, so times are shown in channels "
                                              "only. Choose a calibration file that calibrates it (Tools > Choose Calibration File) "
                                              "or calibrate it from a curve of markers (Tools > Calibrate)."));
}

TEST_F(CalibrationCommands, WhileUncalIsSetTheStartLoadsNoFile) {
    CalTablesScope tables;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hub.cal"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (int i = 1; i <= 15; ++i) file.write("r;7\r\n");
    file.close();
    MGlobals::BaseTCalTable = VbArray<float>(1, 15);
    SimulatedInstrument();
    Save("KVHub", "Present", "True");
    Save("Settings", "CalFile", path);
    Save("Settings", "Uncal", "True");
    hub = HubConfig{true, false, true, false};
    MainWindowHost& h = Make();
    prompt.QueueModal(int(QDialog::Rejected));
    h.Load();
    EXPECT_TRUE(Logged(QStringLiteral("AFMain.Form_Load: TCal, Uncal = True, no calibration info will be loaded")));
    EXPECT_FALSE(Logged(QStringLiteral("AFMain.ReadCalFile OK")));
    EXPECT_EQ(MGlobals::BaseTCalTable(1), 0.0f);
}

} // namespace
