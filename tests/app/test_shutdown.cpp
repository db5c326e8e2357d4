// The main window's close request (busy refusal, unsaved curves), the shutdown order and its
// records, and the fatal close.
#include "MainWindowFixture.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "MExceptionFilter.h"
#include "MeasurementTree.h"
#include "AFMain_MicroScan.h"
#include "AFMain_Tres.h"
#include "MicroScanDocument.h"
#include "MicroScanFile.h"
#include "TcspcDataSetFile.h"
#include "TresDataSet.h"
#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

namespace {

// Walks the lines from the end, skipping empty ones, so a log ending in a blank line still yields
// its last text; returns an empty string when every line is empty or there are none.
QString LastNonEmpty(const QStringList& lines) {
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        if (!it->isEmpty()) return *it;
    return {};
}

} // namespace

class ShutdownTest : public MainWindowTest {
protected:
    // A decay or prompt under the root, its node showing the name.
    qint32 AddCurve(int plot, const QString& name, bool unsaved, bool prompt = false) {
        // New curves always go directly under the ROOT node.
        MeasurementTree& tree = host->Tree();
        const qint32 root = tree.HandleByKey(QStringLiteral("ROOT"));
        // The node's key is "Plot-" followed by the plot number, and the name is what the node
        // shows.
        const qint32 h = tree.Add(root, MeasurementTree::Child, QStringLiteral("Plot-%1").arg(plot), name);
        auto item = std::make_shared<CTreeItem>();
        if (prompt)
            item->AsPrompt();
        else
            item->AsDecay();
        item->SetPlotIndex(static_cast<qint16>(plot));
        // This flag decides whether the curve appears in the unsaved-data question at close.
        item->SetNeedsSaved(unsaved);
        // The item is attached to the tree node by its handle, which the caller gets back for use
        // as the current item.
        host->TreeItemStore().SetItemData(h, item);
        return h;
    }
};

TEST_F(ShutdownTest, NormalCloseReleasesTheObjectsInOrderAndEndsTheLog) {
    SimulatedInstrument();
    // Every optional device is marked present, so the trace covers the whole release order rather
    // than a subset.
    Save("KVHub", "Present", "True");
    Save("MC", "Present", "True");
    Save("Settings", "TempPresent", "True");
    Save("Settings\\Microscope", "MicroscopePresent", "True");
    Save("Settings", "P7888Present", "True");
    Save("Settings", "P7887Present", "True");
    hub = HubConfig{true, false, false, true};
    qvPresent = true;
    celvistaPresent = true;
    ramanType = 1;
    // Installing the filter here is what lets the test check below that the shutdown removes it.
    MExceptionFilter::SetExceptionFilter();
    Loaded();
    ASSERT_NE(WorkingStore::Root(), nullptr);
    // Loading also records events, so the trace is emptied to keep only what the close itself
    // does.
    trace.clear();

    EXPECT_TRUE(window->close());

    // The hub's power goes off before the card is released, the hub is shut down before it is
    // destroyed, and leaving the P7888 card comes last.
    EXPECT_EQ(trace, (Trace{"KVHub.SetBVPowerOn(False)", "~DAQCard", "~QV", "KVHub.Shutdown", "~KVHub", "~MCBox",
                            "~TempControl", "Oculith(51)", "Celvista.UnloadVideoForm", "~Celvista", "~COMPortManager",
                            "Leave(P7888)"}));
    EXPECT_FALSE(host->tmrSampleThermo->isActive());
    EXPECT_TRUE(host->finalClose);
    EXPECT_EQ(WorkingStore::Root(), nullptr);
    EXPECT_FALSE(MExceptionFilter::IsInstalled());
    EXPECT_FALSE(window->isVisible());

    // The log lines are compared by position, so each check says one step came before the next in
    // the unload.
    const QStringList log = LogLines();
    const auto at = [&](const char* text) { return log.indexOf(QString::fromUtf8(text)); };
    EXPECT_GE(at("!Unloading from code"), 0);
    EXPECT_LT(at("!Unloading from code"), at("AFMain.Form_Unload: ..."));
    EXPECT_GE(at("AFMain.Form_Unload: calling LeaveP88 for the P7888 card"), 0);
    EXPECT_LT(at("AFMain.Form_Unload: calling LeaveP88 for the P7888 card"), at("TreeItemStore: destroying"));
    EXPECT_LT(at("TreeItemStore: destroying"), at("TreeItemStore: destroyed OK"));
    EXPECT_LT(at("TreeItemStore: destroyed OK"), at("AFMain.Form_Unload: restoring original unhandled exception filter"));
    EXPECT_LT(at("AFMain.Form_Unload: restoring original unhandled exception filter"), at("AFMain.Form_Unload: unloaded OK"));
    // "Application End" must be the final line and appear exactly once, because it is the mark of
    // a finished run.
    EXPECT_EQ(LastNonEmpty(log), QStringLiteral("Application End"));
    EXPECT_EQ(log.count(QStringLiteral("Application End")), 1);
}

TEST_F(ShutdownTest, TheHubTDCCardOutputGoesLowWhenItDrivesTheRamanMicroscope) {
    Save("DAQCard", "Type", 4);
    celvistaPresent = true;
    Loaded();
    trace.clear();
    host->Unload();
    // The card's output line is set to 0 before the card itself is destroyed.
    EXPECT_EQ(Only({"TDC.SetOutputLine", "~DAQCard"}), (Trace{"TDC.SetOutputLine(0)", "~DAQCard"}));
}

// A hub on the hub TDC card's USB channel sends its closing commands through the card: it is
// released while the card is still there. A hub on its own port goes after the card as before.
TEST_F(ShutdownTest, AHubOnTheCardsUSBChannelIsReleasedBeforeTheCard) {
    // In each case the expected order lists only these five calls, so the two orders differ just
    // in where the card's release falls.
    struct Case {
        const char* name;
        bool usb;
        Trace order;
    } cases[] = {
        {"on the card", true, {"KVHub.Shutdown", "KVHub.Release", "KVHub.SetUsbChannel(null)", "~DAQCard", "~KVHub"}},
        {"on its own port", false, {"KVHub.SetUsbChannel(null)", "~DAQCard", "KVHub.Shutdown", "KVHub.Release", "~KVHub"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Save("DAQCard", "Type", 4);
        Save("KVHub", "Present", "True");
        hub = HubConfig{true, c.usb};
        Loaded();
        auto* fake = dynamic_cast<FakeKVHub*>(window->Instruments->KVHub());
        ASSERT_NE(fake, nullptr);
        // The fake hub's recorded calls are copied into the shared trace with a "KVHub." prefix,
        // so they interleave with the destructor records.
        fake->Calls.Forward = [this](const QString& call) { trace.push_back("KVHub." + call.toStdString()); };
        trace.clear();
        host->Unload();
        EXPECT_EQ(Only({"KVHub.Shutdown", "KVHub.Release", "KVHub.SetUsbChannel", "~DAQCard", "~KVHub"}), c.order);
        // Each case tears the window, host, store and queued prompts down, so the next case loads
        // from scratch.
        host.reset();
        window.reset();
        WorkingStore::Release();
        prompt.Clear();
    }
}

TEST_F(ShutdownTest, AnObjectFailingToLetGoIsLoggedAndTheShutdownGoesOn) {
    SimulatedInstrument();
    Save("MC", "Present", "True");
    // The hub is made to fail its shutdown; the rest of the objects must still be released in
    // their usual order.
    hub.failShutdown = true;
    Loaded();
    trace.clear();
    host->Unload();

    EXPECT_EQ(trace, (Trace{"KVHub.SetBVPowerOn(False)", "~DAQCard", "KVHub.Shutdown", "~KVHub", "~MCBox", "~COMPortManager"}));
    const QStringList log = LogLines();
    // The failure is logged with its error number, its text and the object's class, and the store
    // is still destroyed afterwards.
    EXPECT_TRUE(log.contains(QStringLiteral("AFMain.Form_Unload: error during close, err = 5, port already closed, CKVHub")));
    EXPECT_TRUE(log.contains(QStringLiteral("TreeItemStore: destroyed OK")));
    EXPECT_EQ(LastNonEmpty(log), QStringLiteral("Application End"));
}

TEST_F(ShutdownTest, CloseIsRefusedWhileBusy) {
    struct Case {
        const char* name;
        bool acquiring;
        bool systemBusy;
    };
    const Case cases[] = {{"card acquiring", true, false}, {"host-driven scan", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedInstrument();
        Loaded();
        if (c.acquiring) {
            // Acquiring needs a current item, so a saved decay is added and made current before
            // the card starts.
            window->hCurrentItem = AddCurve(1, QStringLiteral("Decay"), false);
            ASSERT_TRUE(host->DAQCard()->StartAcquire());
        }
        MGlobals::fSystemBusy = c.systemBusy;
        // The refusal box is answered with OK; without a queued answer the box would have nothing
        // to return.
        prompt.QueueMsgBox(Ui::OK);
        trace.clear();

        EXPECT_FALSE(window->close());

        EXPECT_EQ(prompt.LastAsk().Text,
                  QStringLiteral("Kestrova is busy, you must stop all acquisitions and device movement before exiting."));
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Exit Kestrova"));
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(host->Unloaded());
        EXPECT_TRUE(trace.empty());
        // The poll runs again after the box (and only when it ran before).
        EXPECT_EQ(host->DAQCard()->DAQTimerInterval(), c.acquiring ? 1 : 0);
        EXPECT_FALSE(Logged(QStringLiteral("Application End")));

        // The acquisition is stopped and the busy flag cleared before the reset, so the next case
        // starts idle.
        if (c.acquiring) host->DAQCard()->StopAcquire(false);
        MGlobals::fSystemBusy = false;
        host.reset();
        window.reset();
        WorkingStore::Release();
        prompt.Clear();
    }
}

TEST_F(ShutdownTest, UnsavedCurvesAreListedAndNoKeepsTheWindow) {
    SimulatedInstrument();
    Loaded();
    AddCurve(1, QStringLiteral("Prompt 1"), false, true);
    AddCurve(2, QStringLiteral("Decay 1"), true);
    AddCurve(3, QStringLiteral("Decay 2"), true);

    // The text is a header, a blank line, each unsaved name on its own line indented by eight
    // spaces, a blank line, then the question; the prompt, added as saved, is not listed.
    const QString question = QStringLiteral(
        "The following data is unsaved:\r\n\r\n        Decay 1\r\n        Decay 2\r\n\r\nDo you really want to quit?");
    EXPECT_EQ(host->UnsavedCurvesQuestion(), question);

    // The process ends once the shutdown is done, with the log complete, and not before.
    QStringList endedAfter;
    // The hook records the log's last line at the moment the process would end, so the test can
    // see that this happened after "Application End" and only once.
    MainWindowHost::EndAfterClose = [&endedAfter] { endedAfter << LastNonEmpty(LogLines()); };
    // The hook is cleared when the test leaves, so later tests never call into this test's
    // captured list.
    const auto keep = qScopeGuard([] { MainWindowHost::EndAfterClose = nullptr; });

    // Answering No refuses the quit, sets the flag, and leaves the window and the card in place.
    prompt.QueueMsgBox(Ui::No);
    EXPECT_FALSE(window->close());
    EXPECT_EQ(endedAfter, QStringList());
    EXPECT_EQ(prompt.LastAsk().Text, question);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Quit Kestrova"));
    EXPECT_EQ(prompt.LastAsk().Style, Ui::YesNo | Ui::Question);
    EXPECT_TRUE(host->fQuitRefused);
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(host->DAQCard(), nullptr);

    // Yes closes, and the next request starts with the flag cleared.
    prompt.QueueMsgBox(Ui::Yes);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(host->fQuitRefused);
    EXPECT_TRUE(host->Unloaded());
    EXPECT_EQ(LastNonEmpty(LogLines()), QStringLiteral("Application End"));
    EXPECT_EQ(endedAfter, QStringList{QStringLiteral("Application End")});
}

// A command that reaches the window after Exit has shut the program down (a click queued behind
// it) opens no box or dialog: the window's objects are gone.
TEST_F(ShutdownTest, ACommandAfterTheShutdownStartsNothing) {
    SimulatedInstrument();
    Loaded();
    AddCurve(1, QStringLiteral("Decay 1"), false);
    EXPECT_TRUE(window->close());
    ASSERT_TRUE(host->Unloaded());
    // The count is taken after the close, so any box opened by a later command would raise it.
    const size_t asked = prompt.Asks().size();
    for (const char* key : {"DisplayChan", "New", "About", "Start"}) {
        window->DispatchTool(QString::fromLatin1(key));
        EXPECT_EQ(prompt.Asks().size(), asked) << key << ": " << prompt.LastAsk().Text.toStdString();
    }
}

// A measurement's file still open at Exit (a map, a TRES set) is closed by the shutdown, before
// its last line, whatever way the process then ends: the window is not released first (an end
// from inside a box, the display gone), or it is released after the log has ended (the main
// loop's end). The next start takes a log whose last line is not "Application End" for an
// unfinished one.
TEST_F(ShutdownTest, AnOpenMeasurementFileIsClosedBeforeApplicationEnd) {
    // Each case opens its own kind of measurement file, and gives the log text its close writes
    // and a way to ask whether it is still open.
    struct Case {
        const char* name;
        const char* closeLine;   // what its close logs, with the file's name after it
        std::function<bool(AFMain&, const QString&)> open;
        std::function<bool(AFMain&)> isOpen;
    };
    const Case cases[] = {
        {"a map", "AFMain.MicroScan_CloseFile: closing MicroScan file, ",
         [](AFMain& w, const QString& path) { return WindowMicroScan(w).File.MicroScan_CreateFile(path, MicroScan::Creation{}); },
         [](AFMain& w) { return WindowMicroScan(w).File.IsOpen(); }},
        {"a TRES set", "AFMain.TRES_CloseFile: closing TRES file, ",
         [](AFMain& w, const QString& path) {
             TresDataSet& set = TresFileOf(w);
             // The TRES range is set on the data set before its file is created.
             set.iTRESStart = 500;
             set.iTRESStop = 520;
             set.iTRESInc = 10;
             return set.TRES_CreateFile(path, TresInformation{});
         },
         [](AFMain& w) { return TresFileOf(w).IsOpen(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedInstrument();
        Loaded();
        // Both cases write to the same path under the test's home folder.
        const QString path = QDir(home.Path()).filePath(QStringLiteral("scan.evq"));
        ASSERT_TRUE(c.open(*window, path));
        ASSERT_FALSE(QFileInfo::exists(path));   // built under its temporary name

        EXPECT_TRUE(window->close());

        // Closed and in its place while the window still stands.
        EXPECT_FALSE(c.isOpen(*window));
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_FALSE(QFileInfo::exists(TcspcDataSetFile::TemporaryName(path)));
        const QStringList log = LogLines();
        // The close's log line is its fixed text followed by the file's full path.
        const qsizetype closed = log.indexOf(QString::fromLatin1(c.closeLine) + path);
        EXPECT_GE(closed, 0) << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_LT(closed, log.indexOf(QStringLiteral("Application End")));
        EXPECT_EQ(LastNonEmpty(log), QStringLiteral("Application End"));
        // Releasing the window afterwards logs nothing more.
        host.reset();
        window.reset();
        EXPECT_EQ(LastNonEmpty(LogLines()), QStringLiteral("Application End"));

        // The file and the log are removed so the next case finds neither.
        QFile::remove(path);
        QFile::remove(AppPaths::LogFilePath());
        prompt.Clear();
    }
}

TEST_F(ShutdownTest, NothingUnsavedAsksNothing) {
    SimulatedInstrument();
    Loaded();
    AddCurve(1, QStringLiteral("Prompt 1"), false, true);
    // The count is taken after loading, so only a question asked at close would change it.
    const size_t asked = prompt.Asks().size();   // the load's chooser
    EXPECT_TRUE(host->UnsavedCurvesQuestion().isEmpty());
    EXPECT_TRUE(window->close());
    EXPECT_EQ(prompt.Asks().size(), asked);
}

TEST_F(ShutdownTest, FatalCloseLeavesOutApplicationEnd) {
    struct Case {
        const char* name;
        bool throughFatalError;
    };
    // Both routes, the direct kill and the fatal-error call, end the program by throwing
    // ProgramEnd after the same shutdown.
    for (const Case& c : {Case{"KillKestrova", false}, Case{"MGlobals.FatalError", true}}) {
        SCOPED_TRACE(c.name);
        SimulatedInstrument();
        Save("MC", "Present", "True");
        Loaded();
        trace.clear();
        // The fatal box is answered with OK before the shutdown runs.
        prompt.QueueMsgBox(Ui::OK);
        if (c.throughFatalError)
            EXPECT_THROW(MGlobals::FatalError(QStringLiteral("the hub stopped answering")), ProgramEnd);
        else
            EXPECT_THROW(host->KillKestrova(true), ProgramEnd);

        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Fatal Error"));
        // Only the direct kill's text is fixed here; the other route is given its own message.
        if (!c.throughFatalError) {
            EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Kestrova has encountered a fatal error and must close."));
        }
        EXPECT_EQ(trace, (Trace{"KVHub.SetBVPowerOn(False)", "~DAQCard", "KVHub.Shutdown", "~KVHub", "~MCBox", "~COMPortManager"}));
        const QStringList log = LogLines();
        EXPECT_TRUE(log.contains(QStringLiteral("AFMain.KillKestrova: Aaarrrggghhh!!!")));
        // A fatal close ends its log at the unload's last line and never writes "Application End".
        EXPECT_EQ(LastNonEmpty(log), QStringLiteral("AFMain.Form_Unload: unloaded OK"));
        EXPECT_FALSE(log.contains(QStringLiteral("Application End")));
        // The next start keeps that log as an unfinished one.
        MDebug::InitLog();
        const QStringList kept = QDir(AppPaths::ProgramFolder())
                                     .entryList({QStringLiteral("*.log")}, QDir::Files)
                                     .filter(QRegularExpression(QStringLiteral("^(?!Kestrova\\.log$)")));
        EXPECT_EQ(kept.size(), 1) << kept.join(QLatin1Char(' ')).toStdString();
        // The kept logs are removed so the next case's count starts from none.
        for (const QString& f : kept) QFile::remove(AppPaths::ProgramFolder() + QLatin1Char('/') + f);

        host.reset();
        window.reset();
        QFile::remove(AppPaths::LogFilePath());
        prompt.Clear();
    }
}

TEST_F(ShutdownTest, WindowGeometryIsSavedAtClose) {
    SimulatedInstrument();
    Save("Settings\\SizePos", "Maximised", "False");
    Save("Settings\\SizePos", "Left", 1500);
    Save("Settings\\SizePos", "Top", 750);
    Save("Settings\\SizePos", "Width", 12000);
    Save("Settings\\SizePos", "Height", 9000);
    // The desktop is set larger than the saved and new positions, so the stored values can be read
    // back unchanged.
    desktop = QRect(0, 0, 2560, 1440);
    Loaded();
    // The settings store window positions at 15 units per pixel: 120, 60, 900 and 700 become 1800,
    // 900, 13500 and 10500.
    window->setGeometry(120, 60, 900, 700);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(Get("Settings\\SizePos", "Maximised"), QStringLiteral("False"));
    EXPECT_EQ(Get("Settings\\SizePos", "Left"), QStringLiteral("1800"));
    EXPECT_EQ(Get("Settings\\SizePos", "Top"), QStringLiteral("900"));
    EXPECT_EQ(Get("Settings\\SizePos", "Width"), QStringLiteral("13500"));
    EXPECT_EQ(Get("Settings\\SizePos", "Height"), QStringLiteral("10500"));
    host.reset();
    window.reset();

    // Closing maximised stores only the flag and keeps the last normal position.
    Loaded();
    window->showMaximized();
    EXPECT_TRUE(window->close());
    EXPECT_EQ(Get("Settings\\SizePos", "Maximised"), QStringLiteral("True"));
    EXPECT_EQ(Get("Settings\\SizePos", "Left"), QStringLiteral("1800"));
    EXPECT_EQ(Get("Settings\\SizePos", "Width"), QStringLiteral("13500"));
}

TEST_F(ShutdownTest, TheReasonForTheCloseIsLogged) {
    SimulatedInstrument();
    Loaded();
    // Each close mode has its own log line, written as the last line of the log.
    const std::pair<qint32, const char*> reasons[] = {{0, "!Unloading from control menu"},
                                                     {1, "!Unloading from code"},
                                                     {2, "!Unloading from Windows session end"},
                                                     {5, "!Unloading from owner form close"}};
    for (const auto& [mode, line] : reasons) {
        bool cancel = false;
        host->QueryUnload(cancel, mode);
        EXPECT_FALSE(cancel);
        EXPECT_EQ(LastNonEmpty(LogLines()), QString::fromUtf8(line));
    }
    // Other reasons log nothing.
    const qsizetype before = LogLines().size();
    bool cancel = false;
    // Mode 3 is not one of the listed reasons, and the log gains no line for it.
    host->QueryUnload(cancel, 3);
    EXPECT_EQ(LogLines().size(), before);
}
