// The command dispatcher: branches, boxes and end steps of the toolbar and menu commands.
#include "AFMain_ModeHost.h"
#include "AFMain_Tres.h"
#include "TresDataSet.h"
#include "AppError.h"
#include "TempScanMode.h"
#include "SteadyStateMode.h"
#include "TresScanMode.h"
#include "RecordingLauncher.h"
#include "RecordingMode.h"
#include "TestLog.h"
#include "AppPaths.h"
#include "Registry.h"
#include "MGlobalsSettings.h"
#include "MainWindowHost.h"
#include "RunFixture.h"
#include "RunGuard.h"
#include "FNewMeasurement.h"
#include "MeasurementCaptions.h"
#include "MeasurementTreeView.h"
#include "ScopedMode.h"
#include <QListWidget>
#include <QTreeWidget>
#include "FDiagnostics.h"
#include "FRatemeters.h"
#include "HardwareTreeModel.h"
#include "ICardDriver.h"
#include "MPCA3.h"
#include "FakeInstrumentObjects.h"
#include "NullTDCDriver.h"
#include "ToolBarBinding.h"
#include "VersionInfo.h"
#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QSet>
#include <QStandardPaths>

namespace {

QString DispatcherSetting(const char* section, const char* key) {
    return MGlobals::GetSetting(QStringLiteral("Kestrova"), QString::fromLatin1(section), QString::fromLatin1(key),
                                QStringLiteral("<none>"));
}

// Counts the window's close requests; a refusing watch keeps the window open, as a user who
// answers No to the close question does.
class CloseWatch : public QObject {
public:
    explicit CloseWatch(QWidget& window, bool refuse = false) : m_refuse(refuse) { window.installEventFilter(this); }
    int Closes = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Close) return false;
        ++Closes;
        if (!m_refuse) return false;
        event->ignore();
        return true;
    }

private:
    bool m_refuse;
};

class DispatcherTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        MainPanel().SetText(QStringLiteral("before"));
    }
    int Refreshes() const { return w.abarMain->RefreshCount(); }
    // A box's text and title, as asked.
    std::pair<QString, QString> LastBox() const { return {prompt.LastAsk().Text, prompt.LastAsk().Title}; }
};

// ---- End steps

TEST_F(DispatcherTest, EndStepsPerCommand) {
    struct Case {
        const char* key;
        qint16 mode;
        const char* panel;   // status panel 1 afterwards
        int refreshes;       // bar refreshes
    } cases[] = {
        {"Cut", 1, "Ready", 1},                  // full end step
        {"Paste", 1, "Ready", 1},
        {"Stop", 4, "Stopping TRES...", 1},     // bar refresh only
        {"Stop", 11, "Stopping acquire...", 1}, // temperature scan still going
        {"Stop", 14, "Stopping Microscope scan...", 1},
        {"Stop", 3, "Ready", 1},
    };
    for (const Case& c : cases) {
        presentMode.emplace(w, c.mode);
        MainPanel().SetText(QStringLiteral("before"));
        const int before = Refreshes();
        w.DispatchTool(QString::fromLatin1(c.key));
        EXPECT_EQ(MainPanel().Text(), QString::fromLatin1(c.panel)) << c.key << " mode " << c.mode;
        EXPECT_EQ(Refreshes() - before, c.refreshes) << c.key << " mode " << c.mode;
        // The temperature and TRES scans' stop requests are their modes'.
        if (c.mode == 11) {
            auto* temp = dynamic_cast<TempScanMode*>(ActiveMode(w).get());
            ASSERT_NE(temp, nullptr);
            EXPECT_TRUE(temp->StopRequested());
        }
        if (c.mode == 4) {
            auto* tres = dynamic_cast<TresScanMode*>(ActiveMode(w).get());
            ASSERT_NE(tres, nullptr);
            EXPECT_TRUE(tres->StopRequested());
        }
    }
    EXPECT_TRUE(w.fStopMicroscopeScan);
    // The steady-state scan's stop request is its mode's.
    presentMode.emplace(w, MGlobals::EMode::SteadyState);
    w.DispatchTool(QStringLiteral("Stop"));
    auto* ss = dynamic_cast<SteadyStateMode*>(ActiveMode(w).get());
    ASSERT_NE(ss, nullptr);
    EXPECT_TRUE(ss->StopRequested());
}

TEST_F(DispatcherTest, ExitClosesWithoutEndStep) {
    CloseWatch watch(w);
    const int before = Refreshes();
    w.DispatchTool(QStringLiteral("Exit"));
    EXPECT_EQ(watch.Closes, 1);
    EXPECT_EQ(Refreshes(), before);
    EXPECT_EQ(MainPanel().Text(), QStringLiteral("before"));
}

TEST_F(DispatcherTest, StatusShowsAcquiringWhileTheCardRuns) {
    MakeCard();
    AddCurrent(2);
    w.DispatchTool(QStringLiteral("Start"));
    ASSERT_TRUE(card->IsRunning());
    EXPECT_EQ(MainPanel().Text(), QStringLiteral("Acquiring data..."));
    EXPECT_FALSE(BarTool("Start").Enabled());
    w.DispatchTool(QStringLiteral("Stop"));
    EXPECT_FALSE(card->IsRunning());
    EXPECT_EQ(MainPanel().Text(), QStringLiteral("Ready"));
    EXPECT_TRUE(BarTool("Start").Enabled());
}

TEST_F(DispatcherTest, StartArrivingWhileAHardwareActionRunsIsRefused) {
    MakeCard();
    AddCurrent(2);
    {
        std::optional<RunGuard> action = RunGuard::TryAcquire();   // a device move, a hub setting
        ASSERT_TRUE(action.has_value());
        prompt.QueueMsgBox(Ui::OK);
        w.DispatchTool(QStringLiteral("Start"));
        EXPECT_FALSE(card->IsRunning());
        EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("The acquisition cannot start while another operation is running."));
        EXPECT_TRUE(BarTool("Start").Enabled());
    }
    w.DispatchTool(QStringLiteral("Start"));   // the action over: Start works again
    EXPECT_TRUE(card->IsRunning());
    w.DispatchTool(QStringLiteral("Stop"));
}

// A new measurement's set-up asks the hub while it builds the hardware tree, and each answer is
// waited for with the event loop running: what the user does meanwhile arrives inside the
// set-up. A click on the mode's starting item (the series' "Click me to start", the TRES
// wizard's node), Start and New again start nothing nested in it; once the set-up has ended the
// starting item opens its wizard.
TEST_F(DispatcherTest, WhatArrivesWhileANewMeasurementIsSetUpStartsNothingInsideIt) {
    struct Case {
        QString caption;
        qint16 mode;
        QString startKey;   // the starting item's key; the selected item when empty
        QString wizard;
    };
    const Case cases[] = {
        {MeasurementCaptions::SequentialTCSPC, MGlobals::EMode::SequentialTCSPC, QString(), QStringLiteral("FScanTCSPCWiz")},
        {MeasurementCaptions::TRES, MGlobals::EMode::TRES, QStringLiteral("WIZARD"), QStringLiteral("FTRESWizard")},
    };
    MakeCard();
    w.BindMeasurementTree();
    ASSERT_TRUE(w.tvMainView);
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\TRES"), QStringLiteral("DoNotShow"),
                          QStringLiteral("True"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        prompt.Clear();
        prompt.QueueModal([&c](QDialog& dialog) {
            auto& chooser = dynamic_cast<FNewMeasurement&>(dialog);
            qsizetype row = chooser.Captions().indexOf(c.caption);
            if (row < 0) {
                chooser.List()->addItem(c.caption);
                row = chooser.List()->count() - 1;
            }
            chooser.List()->setCurrentRow(static_cast<int>(row));
            chooser.ButtonClick(0);
            return int(QDialog::Accepted);
        });
        const auto startingItem = [&]() -> qint32 {
            if (!c.startKey.isEmpty()) return tree.HandleByKey(c.startKey);
            const qint32 h = tree.Selected();
            const auto item = h ? keeper.ItemData(h) : nullptr;
            return item && item->ItemName() == QStringLiteral("Click me to start") ? h : 0;
        };
        bool delivered = false;
        bool busyMeanwhile = false;
        instruments.Hub.Asks.Forward = [&](const QString&) {
            // Once the mode's tree stands, while the set-up still waits on the hub.
            const qint32 start = PresentMode(w) == c.mode ? startingItem() : 0;
            if (delivered || !start) return;
            delivered = true;
            busyMeanwhile = MGlobals::fSystemBusy;
            // A press that moves the selection to the item (the series' item is selected
            // already), then the click's release, or Return on the item.
            if (QTreeWidgetItem* row = w.tvMainView->ItemOf(start)) w.tvMain->setCurrentItem(row);
            emit w.tvMainView->ItemClick(start, false);
            prompt.QueueMsgBox(Ui::OK);
            w.DispatchTool(QStringLiteral("Start"));
            prompt.QueueMsgBox(Ui::OK);
            w.DispatchTool(QStringLiteral("New"));
        };
        w.DispatchTool(QStringLiteral("New"));
        instruments.Hub.Asks.Forward = nullptr;

        ASSERT_TRUE(delivered);
        EXPECT_TRUE(busyMeanwhile);
        EXPECT_EQ(PresentMode(w), c.mode);
        QStringList asked;
        for (const auto& a : prompt.Asks())
            asked << (a.kind == Ui::ScriptedPrompt::Kind::ShowModal ? a.DialogClass : a.Text);
        EXPECT_EQ(asked, (QStringList{QStringLiteral("FNewMeasurement"),
                                      QStringLiteral("The acquisition cannot start while another operation is running."),
                                      QStringLiteral("A new measurement cannot be set up while another operation is running.")}));
        EXPECT_TRUE(LogHas(QStringLiteral("AFMain.tvMain_ItemClick: the new measurement is being set up, the click is not acted on")));
        EXPECT_FALSE(RunGuard::IsActive());
        EXPECT_FALSE(MGlobals::fSystemBusy);

        // The set-up over, the starting item opens the mode's wizard (cancelled here).
        prompt.QueueModal([](QDialog& dialog) {
            dialog.reject();
            return int(QDialog::Rejected);
        });
        emit w.tvMainView->ItemClick(startingItem(), false);
        EXPECT_EQ(prompt.LastAsk().DialogClass, c.wizard);
    }
}

// ---- Unknown and unavailable commands

TEST_F(DispatcherTest, UnknownToolGetsTheUnhandledBox) {
    prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("NoSuchTool"));
    EXPECT_EQ(LastBox().first, QStringLiteral("Unhandled ActiveBar tool: NoSuchTool"));
}

TEST_F(DispatcherTest, BarButtonsWithoutACommandAreGreyedWithTheirReason) {
    ToolBarBinding binding(w.abarMain, &w);
    binding.UnavailableReason = [this](const QString& key) { return commands.UnavailableReason(key); };
    binding.SyncAll();
    struct Case {
        const char* key;
        const char* reason;   // the tip and the box
    } cases[] = {
        {"SaveAs", "Save As is not needed: each Save that writes a file asks for its name, unless the run's wizard already did."},
        {"Reset", "Reset is not part of this program; New Measurement starts a fresh measurement."},
        {"Temp", "Temperature Controller has no window: its settings are in Advanced Settings, where \"Update temperature "
                 "reading every:\" shows its temperature in the status bar."},
    };
    for (const Case& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        const QString reason = QString::fromUtf8(c.reason);
        SCOPED_TRACE(c.key);
        BarTool(c.key).SetEnabled(true);   // whatever the run's tool states say
        binding.SyncAll();
        QAction* action = binding.Action(key);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(commands.UnavailableReason(key), reason);
        EXPECT_FALSE(commands.IsAvailable(key));
        EXPECT_FALSE(action->isEnabled());
        EXPECT_EQ(action->toolTip(), reason);
        // A click that still arrives (a key, a program call) says why nothing happens, and
        // leaves the status bar ready.
        prompt.QueueMsgBox(Ui::OK);
        w.DispatchTool(key);
        EXPECT_EQ(LastBox().first, reason);
        EXPECT_EQ(w.sbarMain->Panel(1)->Text(), QStringLiteral("Ready"));
    }
    // Menu titles and names outside the bar are not commands: no reason, as the bar has them.
    ASSERT_EQ(w.abarMain->FindTool(QStringLiteral("mnuFile"))->ToolKind(), Tool::Kind::MenuTitle);
    EXPECT_EQ(commands.UnavailableReason(QStringLiteral("mnuFile")), QString());
    EXPECT_EQ(commands.UnavailableReason(QStringLiteral("NoSuchTool")), QString());
    ASSERT_NE(binding.Action(QStringLiteral("mnuFile")), nullptr);
    EXPECT_TRUE(binding.Action(QStringLiteral("mnuFile"))->isEnabled());
}

// The gated scan shows the corrections window's button greyed, as every spectrum mode's bar
// has it: its tip says why, while in the steady-state scan the button is the tool's own.
TEST_F(DispatcherTest, DisplayChannelsSaysWhyItIsGreyedForGatedSpectra) {
    ToolBarBinding binding(w.abarMain, &w);
    binding.UnavailableReason = [this](const QString& key) { return commands.UnavailableReason(key); };
    const QString why = QStringLiteral(
        "Display channels needs the S and R channels of a steady-state scan; a gated scan records its photon counts only.");
    presentMode.emplace(w, MGlobals::EMode::GSS);
    // Shown as the spectrum modes' set-up shows it.
    BarTool("DisplayChan").SetVisible(true);
    BarTool("DisplayChan").SetEnabled(true);
    binding.SyncAll();
    QAction* action = binding.Action(QStringLiteral("DisplayChan"));
    ASSERT_NE(action, nullptr);
    EXPECT_FALSE(action->isEnabled());
    EXPECT_EQ(action->toolTip(), why);
    prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("DisplayChan"));
    EXPECT_EQ(LastBox().first, why);

    presentMode.emplace(w, MGlobals::EMode::SteadyState);
    binding.SyncAll();
    EXPECT_EQ(commands.UnavailableReason(QStringLiteral("DisplayChan")), QString());
    EXPECT_TRUE(action->isEnabled());
    EXPECT_NE(action->toolTip(), why);
}

// The corrections window is modal: during a steady-state scan it would hold the next point
// until it closed. The button is greyed with its reason while the scan runs, and is the tool's
// own again once the scan is over.
TEST_F(DispatcherTest, DisplayChannelsIsGreyedWhileAScanRunsAndSaysWhy) {
    ToolBarBinding binding(w.abarMain, &w);
    binding.UnavailableReason = [this](const QString& key) { return commands.UnavailableReason(key); };
    const QString why =
        QStringLiteral("Display channels needs the spectra of a finished scan; it opens when the scan under way has ended.");
    presentMode.emplace(w, MGlobals::EMode::SteadyState);
    BarTool("DisplayChan").SetVisible(true);
    BarTool("DisplayChan").SetEnabled(true);
    QAction* action = binding.Action(QStringLiteral("DisplayChan"));
    ASSERT_NE(action, nullptr);
    {
        std::optional<RunGuard> scan = RunGuard::TryAcquire();
        ASSERT_TRUE(scan.has_value());
        binding.SyncAll();
        EXPECT_FALSE(action->isEnabled());
        EXPECT_EQ(action->toolTip(), why);
        // A key that still reaches it gets the reason, under the program's title, and no
        // corrections window.
        prompt.Clear();
        prompt.QueueMsgBox(Ui::OK);
        w.DispatchTool(QStringLiteral("DisplayChan"));
        ASSERT_EQ(prompt.Asks().size(), 1u);
        EXPECT_EQ(LastBox(), std::make_pair(why, VersionInfo::Title()));
    }
    binding.SyncAll();
    EXPECT_TRUE(action->isEnabled());
    EXPECT_NE(action->toolTip(), why);
}

// Open is greyed in the modes that have no files of their own to open, and says so, in its tip
// and in the box a key gets; in TRES and the microscope scans it is the tool's own.
TEST_F(DispatcherTest, OpenSaysWhyItIsGreyedOutsideTheModesWithFilesOfTheirOwn) {
    ToolBarBinding binding(w.abarMain, &w);
    binding.UnavailableReason = [this](const QString& key) { return commands.UnavailableReason(key); };
    const QString why = QStringLiteral("Open needs a TRES or microscope scan measurement, whose files it opens; Load "
                                       "Measurement opens a saved measurement.");
    QAction* action = binding.Action(QStringLiteral("Open"));
    ASSERT_NE(action, nullptr);
    for (const qint16 mode : {MGlobals::EMode::TCSPC, MGlobals::EMode::MCS, MGlobals::EMode::SteadyState, MGlobals::EMode::TRES,
                              MGlobals::EMode::MicroTCSPCScan}) {
        SCOPED_TRACE(mode);
        presentMode.emplace(w, mode);
        BarTool("Open").SetEnabled(true);
        binding.SyncAll();
        const bool ownFiles = mode == MGlobals::EMode::TRES || mode == MGlobals::EMode::MicroTCSPCScan;
        EXPECT_EQ(commands.UnavailableReason(QStringLiteral("Open")), ownFiles ? QString() : why);
        EXPECT_EQ(action->isEnabled(), ownFiles);
        if (!ownFiles) {
            EXPECT_EQ(action->toolTip(), why);
            prompt.Clear();
            prompt.QueueMsgBox(Ui::OK);
            w.DispatchTool(QStringLiteral("Open"));
            ASSERT_EQ(prompt.Asks().size(), 1u);
            EXPECT_EQ(LastBox().first, why);
        }
    }
}

TEST_F(DispatcherTest, CommandWithoutItsProcedureIsDisabledAndSaysWhy) {
    ToolBarBinding binding(w.abarMain, &w);
    binding.UnavailableReason = [this](const QString& key) { return commands.UnavailableReason(key); };
    binding.SyncAll();
    const QString why =
        QStringLiteral("Advanced Settings needs the instrument objects of the main window, which this window was made without.");
    QAction* settings = binding.Action(QStringLiteral("Settings"));
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(BarTool("Settings").Enabled());
    EXPECT_FALSE(settings->isEnabled());
    EXPECT_EQ(settings->toolTip(), why);
    // A built command keeps the tool's own state and tip.
    EXPECT_EQ(binding.Action(QStringLiteral("About"))->isEnabled(), BarTool("About").Enabled());
    EXPECT_EQ(binding.Action(QStringLiteral("About"))->toolTip(), QStringLiteral("About"));

    // A click that arrives anyway says why nothing happens.
    prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("Settings"));
    EXPECT_EQ(LastBox().first, why);
    EXPECT_TRUE(TestLogText().contains(QStringLiteral("AFMain.abarMain_ToolClick: Settings is not available: ") + why));
    // The click's line quotes the caption as the menu shows it.
    EXPECT_TRUE(TestLogText().contains(QStringLiteral("AFMain.abarMain.ToolClick: Settings, Advanced Settings...")));
}

// The TRES slice commands call the window's TRES document: Slice opens the slice dialog over
// the open TRES file.
TEST_F(DispatcherTest, TheSliceCommandOpensTheSliceDialog) {
    presentMode.emplace(w, MGlobals::EMode::TRES);
    ASSERT_TRUE(TresFileOf(w).TRES_CreateFile(home.Path() + QStringLiteral("/slices.evq"), TresInformation{}));
    EXPECT_TRUE(commands.IsAvailable(QStringLiteral("TRESSlice")));
    QString shown;
    prompt.QueueModal([&](QDialog& d) {
        shown = QString::fromLatin1(d.metaObject()->className());
        d.reject();   // Cancel: nothing is sliced
        return int(QDialog::Rejected);
    });
    w.DispatchTool(QStringLiteral("TRESSlice"));
    EXPECT_EQ(shown, QStringLiteral("FTRESSlice"));
    EXPECT_EQ(prompt.Pending(), 0u);
    TresFileOf(w).TRES_CloseFile();
}

// ---- Commands that replace the measurement

// New Measurement and Load Measurement ask before unsaved curves go, as the window's close does;
// No keeps the measurement and the command does nothing more.
TEST_F(DispatcherTest, CommandsThatReplaceTheMeasurementAskAboutUnsavedDataFirst) {
    MakeCard();
    struct Case {
        const char* key;
        const char* title;
        const char* question;
        Ui::ScriptedPrompt::Kind next;   // what the command asks once the user lets the data go
    } cases[] = {
        {"New", "New Measurement", "Do you really want to start a new measurement?", Ui::ScriptedPrompt::Kind::ShowModal},
        {"LoadMeasurement", "Load Measurement", "Do you really want to load another measurement?",
         Ui::ScriptedPrompt::Kind::OpenFile},
    };
    const qint32 decay = AddCurrent(2);
    Item(decay)->SetNeedsSaved(true);
    const qint32 prompt1 = AddCurrent(1, true);   // saved: not listed
    ASSERT_NE(prompt1, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        prompt.Clear();
        prompt.QueueMsgBox(Ui::No);
        w.DispatchTool(QString::fromLatin1(c.key));
        ASSERT_EQ(prompt.Asks().size(), 1u);
        EXPECT_EQ(prompt.LastAsk().kind, Ui::ScriptedPrompt::Kind::MsgBox);
        EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("The following data is unsaved:\r\n\r\n        Decay\r\n\r\n") +
                                             QString::fromLatin1(c.question));
        EXPECT_EQ(prompt.LastAsk().Title, QString::fromLatin1(c.title));
        EXPECT_EQ(prompt.LastAsk().Style, Ui::YesNo | Ui::Question);
        EXPECT_EQ(tree.HandleByKey(QStringLiteral("Plot-2")), decay);
        EXPECT_TRUE(Item(decay)->NeedsSaved());

        // Yes: the command goes on (here the user then cancels its chooser or file dialog).
        prompt.Clear();
        prompt.QueueMsgBox(Ui::Yes);
        if (c.next == Ui::ScriptedPrompt::Kind::ShowModal) prompt.QueueModal(int(QDialog::Rejected));
        else prompt.QueueOpenFile(std::nullopt);
        w.DispatchTool(QString::fromLatin1(c.key));
        ASSERT_EQ(prompt.Asks().size(), 2u);
        EXPECT_EQ(prompt.Asks()[1].kind, c.next);
        EXPECT_EQ(prompt.Pending(), 0u);
    }

    // Nothing unsaved: no question.
    Item(decay)->SetNeedsSaved(false);
    prompt.Clear();
    prompt.QueueOpenFile(std::nullopt);
    w.DispatchTool(QStringLiteral("LoadMeasurement"));
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().kind, Ui::ScriptedPrompt::Kind::OpenFile);

    // While a run goes on the load refuses and says so: no question about the data first.
    Item(decay)->SetNeedsSaved(true);
    MGlobals::fSystemBusy = true;
    prompt.Clear();
    prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("LoadMeasurement"));
    MGlobals::fSystemBusy = false;
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("A measurement cannot be loaded while an acquisition is running."));
}

// Open replaces the measurement with a TRES file in the TRES mode: the same question first,
// then the file dialog (cancelled here).
TEST_F(DispatcherTest, OpenAsksAboutUnsavedDataBeforeTheFileIsLoaded) {
    presentMode.emplace(w, MGlobals::EMode::TRES);
    Item(AddCurrent(2))->SetNeedsSaved(true);
    prompt.QueueMsgBox(Ui::No);
    w.DispatchTool(QStringLiteral("Open"));
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Open"));
    EXPECT_TRUE(prompt.LastAsk().Text.endsWith(QStringLiteral("\r\nDo you really want to open another file?")));
    prompt.Clear();
    prompt.QueueMsgBox(Ui::Yes);
    prompt.QueueOpenFile(std::nullopt);
    w.DispatchTool(QStringLiteral("Open"));
    ASSERT_EQ(prompt.Asks().size(), 2u);
    EXPECT_EQ(prompt.LastAsk().kind, Ui::ScriptedPrompt::Kind::OpenFile);
}

// ---- The command table

TEST_F(DispatcherTest, EveryCommandHasOneRowAndATool) {
    // Commands reached from the keyboard only, without a tool in the bar.
    const QSet<QString> keyboardOnly{};
    // Tools of the bar without a command: greyed as unavailable.
    const QSet<QString> spare{QStringLiteral("SaveAs"), QStringLiteral("Reset"), QStringLiteral("Temp")};
    const QStringList keys = CommandDispatcher::Keys();
    QSet<QString> seen;
    for (const QString& key : keys) {
        EXPECT_FALSE(seen.contains(key)) << "twice in the table: " << key.toStdString();
        seen.insert(key);
        const Tool* tool = w.abarMain->FindTool(key);
        EXPECT_TRUE((tool && tool->ToolKind() == Tool::Kind::Button) || keyboardOnly.contains(key))
            << "no tool for " << key.toStdString();
    }
    // A tool that lost its row would be greyed for good.
    QSet<QString> withoutCommand;
    for (const QString& key : w.abarMain->ToolKeys())
        if (w.abarMain->Tools(key).ToolKind() == Tool::Kind::Button && !seen.contains(key)) withoutCommand.insert(key);
    EXPECT_EQ(withoutCommand, spare);
    for (const QString& key : spare) EXPECT_FALSE(commands.IsAvailable(key)) << key.toStdString();
}

// On a bare window only the commands whose object is missing are unavailable
// (CommandsThatNeedAnObjectWaitForIt); every other command calls its procedure directly.
TEST_F(DispatcherTest, OnlyTheCommandsWithoutTheirObjectAreUnavailable) {
    presentMode.emplace(w, MGlobals::EMode::TCSPC);   // the measurement file's command needs nothing more
    QSet<QString> unavailable;
    for (const QString& key : CommandDispatcher::Keys())
        if (!commands.IsAvailable(key)) unavailable.insert(key);
    // A bare window has no acquisition card, so a Lifetime measurement cannot start either; and
    // Lifetime has no files of its own to open.
    EXPECT_EQ(unavailable, (QSet<QString>{QStringLiteral("ConnectTavorin"), QStringLiteral("bHubTest"), QStringLiteral("bStarTrek"),
                                          QStringLiteral("bPeakMatch"), QStringLiteral("Settings"), QStringLiteral("Start"),
                                          QStringLiteral("Open")}));
}

// Commands that would look ready and do nothing: Connect without a laser driver, the hub test
// without a hub, and the SAFE balancer and peak match on a card without the SAFE halves.
TEST_F(DispatcherTest, CommandsThatNeedAnObjectWaitForIt) {
    struct Case {
        const char* object;
        std::function<void()> give;
        QSet<QString> keys;   // the commands that become available
    };
    const auto keys = [](std::initializer_list<const char*> list) {
        QSet<QString> out;
        for (const char* k : list) out.insert(QString::fromLatin1(k));
        return out;
    };
    struct PCA3Scope {
        PCA3Scope() {
            CardDriverRegistry::Register(DAQCardType::PCA3, [](ICardHost&) { return std::make_unique<NullPCA3Driver>(); });
        }
        ~PCA3Scope() { RegisterPCA3Driver(); }   // the built-in driver, for the tests after
    } pca3;
    const Case cases[] = {
        {"a laser driver", [this] { instruments.Laser.Driver = true; }, keys({"ConnectTavorin"})},
        {"a hub", [this] { instruments.Hub.Present = true; }, keys({"bHubTest"})},
        // The fixture's Lifetime measurement starts the card.
        {"the simulated card", [this] { MakeCard(); }, keys({"Start"})},
        {"a PCA3 card", [this] { MakeCard(DAQCardType::PCA3); }, keys({"bStarTrek", "bPeakMatch", "Start"})},
    };
    const auto take = [this] {
        instruments.Laser.Driver = false;
        instruments.Hub.Present = false;
        card.reset();
        w.DAQCard = nullptr;
    };
    const auto unavailable = [this] {
        QSet<QString> out;
        for (const QString& key : CommandDispatcher::Keys())
            if (!commands.IsAvailable(key)) out.insert(key);
        return out;
    };
    take();
    const QSet<QString> bare = unavailable();
    for (const Case& c : cases) {
        EXPECT_TRUE(bare.contains(c.keys)) << c.object;
        c.give();
        EXPECT_EQ(bare - unavailable(), c.keys) << c.object;
        take();
    }

    // Each says what it lacks.
    const std::pair<const char*, const char*> reasons[] = {
        {"ConnectTavorin", "Connect Tavorin needs the laser driver, which this instrument does not have."},
        {"bHubTest", "Hub Test Command needs the hub, which this instrument does not have."},
        {"bStarTrek", "SAFE Balancer needs the PCA3 card, which this instrument does not have."},
        {"bPeakMatch", "SAFE Peak Match needs the PCA3 card, which this instrument does not have."},
    };
    for (const auto& [key, reason] : reasons)
        EXPECT_EQ(commands.UnavailableReason(QString::fromLatin1(key)), QString::fromLatin1(reason)) << key;

    // The balancer on the simulated card says why it does not open instead of showing gauges
    // that stay at 0.
    MakeCard();
    prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("bStarTrek"));
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(LastBox().first, QStringLiteral("SAFE Balancer needs the PCA3 card, which this instrument does not have."));
}

// ---- Mode-dependent file commands

TEST_F(DispatcherTest, OpenOutsideTRESAndMicroscopeModesSaysWhyAndOpensNothing) {
    presentMode.emplace(w, 1);
    prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("Open"));
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_TRUE(prompt.LastAsk().Text.startsWith(QStringLiteral("Open needs a TRES or microscope scan measurement")));
    // The TRES and mapping modes ask for their file, each with its own dialog.
    const std::pair<qint16, const char*> modes[] = {{4, "Choose TRES file to open"}, {14, "Choose MicroScan file to open"},
                                                   {18, "Choose MicroScan file to open"}};
    for (const auto& [mode, title] : modes) {
        SCOPED_TRACE(mode);
        presentMode.emplace(w, mode);
        prompt.Clear();
        prompt.QueueOpenFile(std::nullopt);
        w.DispatchTool(QStringLiteral("Open"));
        ASSERT_EQ(prompt.Asks().size(), 1u);
        EXPECT_EQ(prompt.LastAsk().kind, Ui::ScriptedPrompt::Kind::OpenFile);
        EXPECT_EQ(prompt.LastAsk().Title, QString::fromLatin1(title));
    }
}

// A command whose procedure raises is an entry like any other of the window: its error is
// logged and shown in the general box, the end step still runs, and the next command works.
TEST_F(DispatcherTest, ACommandThatRaisesIsReportedAndTheWindowCarriesOn) {
    // The hub test command, on a hub whose first command raises.
    instruments.Hub.Present = true;
    int tests = 0;
    instruments.Hub.OnCommand = [&](const QString& call) {
        if (CallLog::MemberOf(call) != QLatin1String("TestCommand")) return;
        if (++tests == 1) throw AppError(62, QStringLiteral("Stream.ReadBufSng"), QStringLiteral("Input past end of file"));
    };
    LogSince log;
    log.Take();
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_NO_THROW(w.DispatchTool(QStringLiteral("bHubTest")));
    EXPECT_EQ(LastBox(), std::make_pair(QStringLiteral("There was an error in this command (62, Input past end of file)"),
                                        VersionInfo::Title()));
    EXPECT_TRUE(LogHas(log.Take(), QStringLiteral("AFMain.abarMain_ToolClick error: 62, Input past end of file (Stream.ReadBufSng)")));
    EXPECT_EQ(MainPanel().Text(), QStringLiteral("Ready"));   // the end step ran
    w.DispatchTool(QStringLiteral("bHubTest"));
    EXPECT_EQ(tests, 2);
    EXPECT_EQ(prompt.Asks().size(), 1u);
}

TEST_F(DispatcherTest, SaveMeasurementOnlyInLifetimeModeAndGreyedWithItsReasonElsewhere) {
    ToolBarBinding binding(w.abarMain, &w);
    binding.UnavailableReason = [this](const QString& key) { return commands.UnavailableReason(key); };
    const QString why =
        QStringLiteral("Save Measurement needs a Lifetime measurement, whose prompts and decays the measurement file holds.");
    QAction* action = binding.Action(QStringLiteral("SaveMeasurement"));
    ASSERT_NE(action, nullptr);
    // No measurement yet, anisotropy, steady state, turret scan, MCS, a microscope point.
    for (qint16 mode : {0, 2, 3, 5, 6, 13}) {
        SCOPED_TRACE(mode);
        presentMode.emplace(w, mode);
        binding.SyncAll();
        EXPECT_FALSE(action->isEnabled());
        EXPECT_EQ(action->toolTip(), why);
        // A click that still arrives says why, and asks for no file.
        prompt.Clear();
        prompt.QueueMsgBox(Ui::OK);
        w.DispatchTool(QStringLiteral("SaveMeasurement"));
        ASSERT_EQ(prompt.Asks().size(), 1u);
        EXPECT_EQ(LastBox().first, why);
    }
    // In Lifetime mode the measurement file is asked for (and the user cancels).
    presentMode.emplace(w, 1);
    binding.SyncAll();
    EXPECT_EQ(action->isEnabled(), BarTool("SaveMeasurement").Enabled());
    prompt.Clear();
    prompt.QueueSaveFile(std::nullopt);
    w.DispatchTool(QStringLiteral("SaveMeasurement"));
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().kind, Ui::ScriptedPrompt::Kind::SaveFile);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Save KVM file"));
}

// ---- Start and Stop

// A mode that starts the card, with no card to start (none made, or the absent card of an
// instrument without one), greys Start with its reason rather than offering a Start that does
// nothing; a click that arrives anyway shows the reason. The steady-state scan counts on the
// counter board and keeps its Start.
TEST_F(DispatcherTest, StartWithoutAnAcquisitionCardIsGreyedWithItsReason) {
    ToolBarBinding binding(w.abarMain, &w);
    binding.UnavailableReason = [this](const QString& key) { return commands.UnavailableReason(key); };
    const QString why = QStringLiteral("Start needs an acquisition card, which this instrument does not have.");
    QAction* action = binding.Action(QStringLiteral("Start"));
    ASSERT_NE(action, nullptr);
    for (const bool absentCard : {false, true}) {
        if (absentCard) {
            ASSERT_EQ(MakeCard(DAQCardType::NoCard).ActiveCardType(), DAQCardType::NoCard);
        }
        for (const qint16 mode : {MGlobals::EMode::TCSPC, MGlobals::EMode::Anisotropy}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (absentCard ? ", absent card" : ", no card"));
            presentMode.emplace(w, mode);
            BarTool("Start").SetEnabled(true);   // as a loaded measurement's click leaves it
            binding.SyncAll();
            EXPECT_FALSE(action->isEnabled());
            EXPECT_EQ(action->toolTip(), why);
            prompt.Clear();
            prompt.QueueMsgBox(Ui::OK);
            w.DispatchTool(QStringLiteral("Start"));
            ASSERT_EQ(prompt.Asks().size(), 1u);
            EXPECT_EQ(LastBox().first, why);
            EXPECT_EQ(MainPanel().Text(), QStringLiteral("Ready"));
        }
    }
    // A card that can start: Start is the tool's own again.
    MakeCard();
    presentMode.emplace(w, MGlobals::EMode::TCSPC);
    BarTool("Start").SetEnabled(true);
    binding.SyncAll();
    EXPECT_EQ(commands.UnavailableReason(QStringLiteral("Start")), QString());
    EXPECT_TRUE(action->isEnabled());
    EXPECT_NE(action->toolTip(), why);
    card.reset();
    w.DAQCard = nullptr;
    presentMode.emplace(w, MGlobals::EMode::SteadyState);
    EXPECT_EQ(commands.UnavailableReason(QStringLiteral("Start")), QString());
}

TEST_F(DispatcherTest, StartInAModeWithoutBranchIsFatal) {
    presentMode.emplace(w, 16);
    prompt.QueueMsgBox(Ui::OK);   // the fatal-error box
    EXPECT_THROW(w.DispatchTool(QStringLiteral("Start")), RunFatal);
    EXPECT_TRUE(TestLogText().contains(QStringLiteral("Case Else in abarMain.ToolClick[Start]: Tool.Name = Start, CurrentMode = ")));
}

// With no measurement chosen (the chooser cancelled at start-up) there is nothing to run: Start
// says so in a plain box and stays off, and the program goes on.
TEST_F(DispatcherTest, StartWithNoMeasurementRefusesWithAPlainBox) {
    presentMode.emplace(w, MGlobals::EMode::Unknown);
    AddCurrent(1);
    BarTool("Start").SetEnabled(true);   // as an item's click leaves it
    prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("Start"));
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Text,
              QStringLiteral("There is no measurement to start.\n\nChoose New Measurement in the File menu first."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Start Data Acquisition"));
    EXPECT_FALSE(BarTool("Start").Enabled());
    EXPECT_FALSE(TestLogText().contains(QStringLiteral("Case Else in abarMain.ToolClick[Start]")));
    EXPECT_EQ(PresentMode(w), MGlobals::EMode::Unknown);
}

// Before any measurement is chosen or loaded, an instrument without an acquisition card greys
// Start with the card's absence as its tip, as it does once a measurement is loaded; with a card
// there is only no measurement yet, which the click's own box says.
TEST_F(DispatcherTest, StartBeforeAnyMeasurementSaysThereIsNoAcquisitionCard) {
    ToolBarBinding binding(w.abarMain, &w);
    binding.UnavailableReason = [this](const QString& key) { return commands.UnavailableReason(key); };
    const QString why = QStringLiteral("Start needs an acquisition card, which this instrument does not have.");
    QAction* action = binding.Action(QStringLiteral("Start"));
    ASSERT_NE(action, nullptr);
    presentMode.emplace(w, MGlobals::EMode::Unknown);
    ASSERT_EQ(MakeCard(DAQCardType::NoCard).ActiveCardType(), DAQCardType::NoCard);
    binding.SyncAll();
    EXPECT_EQ(commands.UnavailableReason(QStringLiteral("Start")), why);
    EXPECT_FALSE(action->isEnabled());
    EXPECT_EQ(action->toolTip(), why);

    MakeCard();
    BarTool("Start").SetEnabled(true);
    binding.SyncAll();
    EXPECT_EQ(commands.UnavailableReason(QStringLiteral("Start")), QString());
    EXPECT_NE(action->toolTip(), why);
}

TEST_F(DispatcherTest, HostDrivenRunSeesStopClickedFromInsideItsLoop) {
    // The run loops inside the Start click; the user's Stop arrives while it yields.
    RecordingModeScope mcs(MGlobals::EMode::MCS);
    presentMode.emplace(w, MGlobals::EMode::MCS);
    bool stopRequested = false;
    int laps = 0;
    mcs.Script.OnStop = [&](ModeContext&) {
        stopRequested = true;
        return Mode::StopEnd::Full;
    };
    mcs.Script.OnStart = [&](ModeContext&) {
        while (!stopRequested && laps < 100) {
            if (++laps == 3) w.DispatchTool(QStringLiteral("Stop"));
        }
        return Mode::StartEnd::Full;
    };
    w.DispatchTool(QStringLiteral("Start"));
    EXPECT_EQ(laps, 3);
    EXPECT_TRUE(stopRequested);
    EXPECT_FALSE(BarTool("Stop").Enabled());
}

TEST_F(DispatcherTest, StopInFrapAndFastMcsMapping) {
    presentMode.emplace(w, MGlobals::EMode::FRAPSingle);
    w.DispatchTool(QStringLiteral("Stop"));
    EXPECT_TRUE(w.fStopFRAP);
    // Mode 18 stops the fast MCS card (its own stop: no card of a known kind here) and the
    // mapping as well as the scan.
    presentMode.emplace(w, MGlobals::EMode::FastMCSMapping);
    w.DispatchTool(QStringLiteral("Stop"));
    EXPECT_TRUE(w.fStopFastMCSMapping);
    EXPECT_TRUE(w.fStopMicroscopeScan);
    EXPECT_TRUE(TestLogText().contains(QStringLiteral("AFMain.StopFastMCS: unknow fast MCS mode")));
}

TEST_F(DispatcherTest, PeakNormalisedViewRefusesStartInTheSteadyStateModes) {
    for (qint16 m : {MGlobals::EMode::SteadyState, MGlobals::EMode::GSS}) {
        presentMode.emplace(w, m);
        BarTool("Start").SetEnabled(true);
        w.abarMain->Bands(QStringLiteral("tbExtraTools")).Tools(QStringLiteral("PeakNorm")).SetChecked(true);
        prompt.QueueMsgBox(Ui::OK);
        MainPanel().SetText(QStringLiteral("before"));
        w.DispatchTool(QStringLiteral("Start"));
        EXPECT_EQ(LastBox().second, QStringLiteral("Start Data Acquisition"));
        EXPECT_TRUE(LastBox().first.startsWith(QStringLiteral("Data acquisition cannot be started while Peak Normalise")));
        // Refused: Start stays disabled and only the bar is redrawn.
        EXPECT_FALSE(BarTool("Start").Enabled());
        EXPECT_EQ(MainPanel().Text(), QStringLiteral("before"));
    }
}

TEST_F(DispatcherTest, FRAPWithoutLaserSaysNoHead) {
    presentMode.emplace(w, MGlobals::EMode::FRAPSingle);
    prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("Start"));
    EXPECT_EQ(LastBox().first, QStringLiteral("No head connected"));
}

// ---- Values typed by the user

// The TCAL panel that follows an edit is the host's (see HostedDispatcherTest).
TEST_F(DispatcherTest, EditTCalStoresANumberAndRefusesText) {
    prompt.QueueInput(QStringLiteral("0.025"));
    w.DispatchTool(QStringLiteral("EditTCal"));
    EXPECT_EQ(MGlobals::TACRangeIndex, 1);
    EXPECT_FLOAT_EQ(MGlobals::TCalTable(1), 0.025f);
    EXPECT_EQ(DispatcherSetting("Settings", "ManualTCal"), QStringLiteral("0.025"));

    prompt.QueueInput(QStringLiteral("fast"));
    prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("EditTCal"));
    EXPECT_FLOAT_EQ(MGlobals::TCalTable(1), 0.025f);
    EXPECT_EQ(LastBox().second, QStringLiteral("Edit Time Calibration"));

    prompt.QueueInput(std::nullopt);   // Cancel
    w.DispatchTool(QStringLiteral("EditTCal"));
    EXPECT_FLOAT_EQ(MGlobals::TCalTable(1), 0.025f);
}

// A calibration of 0 or less would take the ns scale off every graph: refused like text.
TEST_F(DispatcherTest, EditTCalRefusesZeroAndNegativeValues) {
    prompt.QueueInput(QStringLiteral("0.025"));
    w.DispatchTool(QStringLiteral("EditTCal"));
    for (const char* answer : {"0", "0.0", "-0.01", "-5"}) {
        SCOPED_TRACE(answer);
        prompt.QueueInput(QString::fromLatin1(answer));
        prompt.QueueMsgBox(Ui::OK);
        w.DispatchTool(QStringLiteral("EditTCal"));
        EXPECT_FLOAT_EQ(MGlobals::TCalTable(1), 0.025f);
        EXPECT_EQ(DispatcherSetting("Settings", "ManualTCal"), QStringLiteral("0.025"));
        EXPECT_EQ(LastBox().first, QStringLiteral("\"") + QString::fromLatin1(answer) +
                                       QStringLiteral("\" is not a time calibration. Please enter a number of ns per channel."));
        EXPECT_EQ(LastBox().second, QStringLiteral("Edit Time Calibration"));
    }
}

TEST_F(DispatcherTest, SetADCOnlyWithTrumpCards) {
    MakeCard();
    prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("SetADC"));
    EXPECT_EQ(LastBox(), std::make_pair(QStringLiteral("This function only works with Trump cards!"),
                                        QStringLiteral("Set ADC Size")));
}

class TrumpDispatcherTest : public DispatcherTest {
protected:
    // A Trump card of 1024 channels; the ADC sizes the card hands it are noted.
    struct TrumpDriver : NullTrumpDriver {
        explicit TrumpDriver(std::vector<qint32>& sizes) : Sizes(sizes) {}
        qint16 DataSize() override { return 1024; }
        qint16 ADCSize() override { return 1024; }
        qint16 MaxChans() override { return 8192; }
        void SetADCSize(qint16 size) override { Sizes.push_back(size); }
        std::vector<qint32>& Sizes;
    };
    void SetUp() override {
        DispatcherTest::SetUp();
        CardDriverRegistry::Register(DAQCardType::Trump,
                                     [this](ICardHost&) { return std::make_unique<TrumpDriver>(adcSizes); });
        MakeCard(DAQCardType::Trump);
        adcSizes.clear();
    }
    void TearDown() override {
        DispatcherTest::TearDown();
        CardDriverRegistry::Register(DAQCardType::Trump, nullptr);
    }
    std::vector<qint32> adcSizes;
};

TEST_F(TrumpDispatcherTest, SetADCAsksAgainUntilTheSizeIsAllowed) {
    prompt.QueueInput(QStringLiteral("300"));
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueInput(QStringLiteral("2048"));
    w.DispatchTool(QStringLiteral("SetADC"));
    EXPECT_EQ(adcSizes, std::vector<qint32>{2048});
    EXPECT_EQ(DispatcherSetting("DAQCard\\TrumpPCI", "ADC"), QStringLiteral("2048"));
    ASSERT_GE(prompt.Asks().size(), 3u);
    EXPECT_EQ(prompt.Asks()[1].Text, QStringLiteral("Invalid ADC size, try again!"));

    // Cancel leaves the size alone.
    prompt.QueueInput(std::nullopt);
    w.DispatchTool(QStringLiteral("SetADC"));
    EXPECT_EQ(adcSizes.size(), 1u);
}

// ---- Tree items

TEST_F(DispatcherTest, NewPlotTakesTheLowestFreeNumber) {
    presentMode.emplace(w, MGlobals::EMode::GSS);
    for (int n : {1, 2, 4}) AddCurrent(n);
    graph.Plot(3).SetName(QStringLiteral("Plot-3"));
    MainPanel().SetText(QStringLiteral("before"));
    w.DispatchTool(QStringLiteral("NewSS"));
    const qint32 h = tree.HandleByKey(QStringLiteral("Plot-3"));
    ASSERT_NE(h, 0);
    EXPECT_EQ(tree.Text(h), QStringLiteral("Plot 3"));
    EXPECT_EQ(tree.Image(h), QStringLiteral("CROSS"));
    EXPECT_EQ(tree.Parent(h), root);
    EXPECT_EQ(tree.Selected(), h);
    auto item = Item(h);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->ItemType(), TreeItemType::GatedSteadyState);
    EXPECT_EQ(item->PlotIndex(), 3);
    EXPECT_FALSE(item->CanComment());   // gated spectra take no comment
    EXPECT_TRUE(item->CanExportText());
    EXPECT_EQ(graph.Plot(QStringLiteral("Plot-3")).LineStyle(), 5);
    EXPECT_EQ(MainPanel().Text(), QStringLiteral("Ready"));
}

// New Plot adds to the trees that take new plots, each its own kind: steady-state spectra,
// gated spectra, FRAP curves. Any other measurement, or none, gets no plot that no run of it
// could fill.
TEST_F(DispatcherTest, NewPlotOnlyInTheTreesThatTakeNewPlots) {
    struct Case {
        qint16 mode;
        qint32 kind;   // 0: nothing added
    };
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{6, 0}, Case{13, 0}, Case{3, TreeItemType::SteadyState},
                         Case{9, TreeItemType::GatedSteadyState}, Case{19, TreeItemType::FRAP}}) {
        SCOPED_TRACE(c.mode);
        presentMode.emplace(w, c.mode);
        w.DispatchTool(QStringLiteral("NewSS"));
        const qint32 h = tree.HandleByKey(QStringLiteral("Plot-1"));
        if (c.kind == 0) {
            EXPECT_EQ(h, 0);
            continue;
        }
        ASSERT_NE(h, 0);
        EXPECT_EQ(Item(h)->ItemType(), c.kind);
        keeper.RemoveItem(h, true);
    }
}

TEST_F(DispatcherTest, RenameActsOnTheMenuItemOrTheCurrentOne) {
    const qint32 a = AddCurrent(1);
    const qint32 b = AddCurrent(2);   // current
    Item(b)->SetNeedsSaved(true);
    prompt.QueueInput(QStringLiteral("Sample B"));
    w.DispatchTool(QStringLiteral("Rename"));
    EXPECT_EQ(Item(b)->ItemName(), QStringLiteral("Sample B"));
    EXPECT_EQ(tree.Text(b), QStringLiteral("Sample B"));
    EXPECT_EQ(MTVOverlay::GetOverlay(b), MTVOverlay::NeedsSaved);

    w.hMenuItem = a;
    w.fRenameFromMenu = true;
    prompt.QueueInput(QString());   // an empty answer changes nothing
    w.DispatchTool(QStringLiteral("Rename"));
    EXPECT_EQ(tree.Text(a), QStringLiteral("Decay"));
    EXPECT_FALSE(w.fRenameFromMenu);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Rename Item"));
}

TEST_F(DispatcherTest, ReverseOneItem) {
    const qint32 h = AddCurrent(2, false, 4);
    w.hMenuItem = h;
    prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("RevXThis"));
    EXPECT_EQ(LastBox(), std::make_pair(QStringLiteral("There is no valid data to reverse."), QStringLiteral("Reverse Plot")));

    VbArray<float> d(1, 4);
    for (int i = 1; i <= 4; ++i) d(i) = static_cast<float>(i * 10);
    Item(h)->SetData(d);
    Item(h)->SetDataValid(true);
    w.DispatchTool(QStringLiteral("RevXThis"));
    const VbArray<float> r = Item(h)->Data();
    EXPECT_EQ(r(1), 40.0f);
    EXPECT_EQ(r(4), 10.0f);
    EXPECT_EQ(graph.Plot(QStringLiteral("Active")).YData(), (std::vector<double>{40, 30, 20, 10}));
}

TEST_F(DispatcherTest, SmartSettingsStoreThePositionsOfTheItem) {
    const qint32 h = AddCurrent(1, true);
    auto item = Item(h);
    item->SetMonoPos(1, 450);
    item->SetMonoPos(2, -5);
    item->SetMopolPos(1, 89.6f);
    item->SetTurretPos(-2);
    w.hMenuItem = h;
    w.DispatchTool(QStringLiteral("ApplySmartSettings"));
    EXPECT_TRUE(w.fSmartPrompts);
    EXPECT_FALSE(w.fSmartDecays);
    EXPECT_EQ(DispatcherSetting("Settings\\SMART", "PromptMonoPos1"), QStringLiteral("450"));
    EXPECT_EQ(DispatcherSetting("Settings\\SMART", "PromptMonoPos2"), QStringLiteral("-1"));
    EXPECT_EQ(DispatcherSetting("Settings\\SMART", "PromptMopolPos1"), QStringLiteral("90"));
    EXPECT_EQ(DispatcherSetting("Settings\\SMART", "PromptTurretPos"), QStringLiteral("-1"));
    w.DispatchTool(QStringLiteral("CancelSmartSettings"));
    EXPECT_FALSE(w.fSmartPrompts);
    w.fSmartDecays = true;
    w.DispatchTool(QStringLiteral("CancelAllSmartSettings"));
    EXPECT_FALSE(w.fSmartDecays);

    // A start applies them for the current item's kind: the prompt's stored positions (the
    // second monochromator's -1 leaves it where it is), then the box that says so.
    w.fSmartPrompts = true;
    w.hCurrentItem = h;
    MakeCard();
    prompt.QueueModal(int(QDialog::Accepted));   // the warning of the first use
    prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("Start"));
    w.DispatchTool(QStringLiteral("Stop"));
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Smart settings validation"));
    const QString log = TestLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("AFMain.UseSmartSettings : Position of device 1 set to 450")));
    EXPECT_FALSE(log.contains(QStringLiteral("AFMain.UseSmartSettings : Position of device 2 set to")));
    EXPECT_FALSE(log.contains(QStringLiteral("AFMain.UseSmartSettings : ItemType not valid")));
}

// On settings the user may not write, the smart settings' warning closed as it opened (its box
// clear) is no change of the user's: no box says a setting could not be saved.
TEST_F(DispatcherTest, TheSmartSettingsWarningClosedAsItOpenedSaysNothingOnReadOnlySettings) {
    const qint32 h = AddCurrent(1, true);
    Item(h)->SetMonoPos(1, 450);
    w.hMenuItem = h;
    w.DispatchTool(QStringLiteral("ApplySmartSettings"));
    w.fSmartPrompts = true;
    w.hCurrentItem = h;
    MakeCard();
    const QString hive = AppPaths::Registry().HiveFilePath(Reg::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(QFile::setPermissions(hive, QFileDevice::ReadOwner));
    MGlobals::SetReportUnsavedSettings(true);
    prompt.QueueModal(int(QDialog::Accepted));   // the warning, its box left clear
    prompt.QueueMsgBox(Ui::OK);                  // "Smart settings validation"
    w.DispatchTool(QStringLiteral("Start"));
    w.DispatchTool(QStringLiteral("Stop"));
    MGlobals::SetReportUnsavedSettings(false);
    QFile::setPermissions(hive, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const auto& ask : prompt.Asks())
        EXPECT_FALSE(ask.Text.contains(QStringLiteral("could not be saved"))) << ask.Text.toStdString();
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Smart settings validation"));
}

TEST_F(DispatcherTest, SteadyStateChannelsDrawEachItemsSpectrum) {
    presentMode.emplace(w, MGlobals::EMode::SteadyState);
    const qint32 h = AddCurrent(1);
    auto item = Item(h);
    item->SetItemType(TreeItemType::SteadyState);
    VbTable<qint32> s(0, 1, 1, 3);   // row 0 wavelengths, row 1 counts
    for (int c = 1; c <= 3; ++c) {
        s(0, c) = 400 + 10 * c;
        s(1, c) = 100 * c;
    }
    item->SetSSData(s);
    item->SetDataValid(true);
    graph.Plot(1).SetName(QStringLiteral("Plot-1"));
    w.hMenuItem = h;
    w.DispatchTool(QStringLiteral("DisplayS"));
    EXPECT_EQ(graph.Plot(QStringLiteral("Plot-1")).XData(), (std::vector<double>{410, 420, 430}));
    EXPECT_EQ(graph.Plot(QStringLiteral("Plot-1")).YData(), (std::vector<double>{100, 200, 300}));
    EXPECT_EQ(graph.YAxis().Caption(), QStringLiteral("Counts"));

    // No R channel: only a log line.
    w.DispatchTool(QStringLiteral("DisplayR"));
    EXPECT_TRUE(TestLogText().contains(QStringLiteral("abarMain.Toolclick DisplayR : R channel data not valid")));
    EXPECT_EQ(graph.YAxis().Caption(), QStringLiteral("Counts"));
}

// ---- Graph

TEST_F(DispatcherTest, WidthReportInChannelsAndTime) {
    const qint32 h = AddCurrent(2, false, 64);
    VbArray<float> d(1, 64);
    for (int i = 1; i <= 64; ++i) d(i) = (i >= 20 && i <= 29) ? 100.0f : 0.0f;
    Item(h)->SetData(d);
    Item(h)->SetDataValid(true);
    MGlobals::TACRangeIndex = 2;   // 0.05 ns per channel
    prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("FwHm"));
    const auto [text, title] = LastBox();
    EXPECT_EQ(title, QStringLiteral("Full-width Half-Maximum"));
    const float c = w.FwHm();
    EXPECT_EQ(text, QStringLiteral("Full-width Half-maximum is ") + Vb::CStr(c) + QStringLiteral(" ch (") +
                        MGlobals::FormatTime(c * 0.05f, 2) + QStringLiteral(")"));

    // Without a time per channel only the channels are given.
    MGlobals::TCalTable(2) = 0.0f;
    prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("FwHm"));
    EXPECT_EQ(LastBox().first, QStringLiteral("Full-width Half-maximum is ") + Vb::CStr(c) + QStringLiteral(" ch"));
}

TEST_F(DispatcherTest, LogLinFlipsTheYAxisAndKeepsTheMinimumAtOne) {
    AddCurrent(2);
    ASSERT_FALSE(graph.YAxis().Log());
    w.DispatchTool(QStringLiteral("LogLin"));
    EXPECT_TRUE(graph.YAxis().Log());
    EXPECT_EQ(graph.YAxis().Minimum(), 1.0);
    EXPECT_TRUE(graph.Visible());
    w.DispatchTool(QStringLiteral("LogLin"));
    EXPECT_FALSE(graph.YAxis().Log());
}

TEST_F(DispatcherTest, AllTracesShowsTheBackgroundPlots) {
    for (int n = 1; n <= 16; ++n) graph.Plot(n).SetName(QStringLiteral("Plot-%1").arg(n));
    AddCurrent(2);
    Tool& all = BarTool("AllTraces");
    const bool was = all.Checked();
    w.DispatchTool(QStringLiteral("AllTraces"));
    EXPECT_EQ(all.Checked(), !was);
    EXPECT_EQ(w.fAllTraces, all.Checked());
    // The current item's own plot stays hidden behind "Active" (the item is clicked again).
    for (int n = 1; n <= 16; ++n) {
        if (n != 2) {
            EXPECT_EQ(graph.Plot(n).Visible(), w.fAllTraces) << n;
        }
    }
    EXPECT_FALSE(graph.Plot(2).Visible());
}

TEST_F(DispatcherTest, PointsAndLines) {
    w.DispatchTool(QStringLiteral("Points"));
    EXPECT_EQ(graph.Plot(QStringLiteral("Active")).PointStyle(), 20);
    EXPECT_EQ(graph.Plot(1).PointStyle(), 21);
    EXPECT_EQ(graph.Plot(1).LineStyle(), 0);
    EXPECT_TRUE(BarTool("Points").Checked());
    w.DispatchTool(QStringLiteral("Lines"));
    EXPECT_EQ(graph.Plot(1).PointStyle(), 0);
    EXPECT_EQ(graph.Plot(1).LineStyle(), 1);
    EXPECT_TRUE(BarTool("Lines").Checked());
    EXPECT_FALSE(BarTool("Points").Checked());
}

// ---- Abort and Finish

// The run's end is taken (no acquisition of the run starts after it) by the commands that end
// the run: a Stop where the run ends by Stop, a confirmed Abort, the program's end. A Stop under
// the Abort/Finish band halts only the acquisition under way, a declined Abort and a Finish
// leave the run going, and the temperature ramp's Stop ends only its acquisition until the
// end is for good.
TEST_F(DispatcherTest, TheRunsEndIsTakenByTheCommandsThatEndTheRun) {
    MakeCard();
    struct Case {
        const char* name;
        MGlobals::EMode mode;
        bool abortBand;
        const char* command;   // "" : the program's end (EndTheRun)
        std::vector<int> answers;
        bool endAsked;
    };
    const Case cases[] = {
        {"Stop of a run that ends by Stop", MGlobals::EMode::TCSPC, false, "Stop", {}, true},
        {"Stop under the Abort band", MGlobals::EMode::Anisotropy, true, "Stop", {}, false},
        {"Abort answered No", MGlobals::EMode::Anisotropy, true, "Abort", {Ui::No}, false},
        {"Abort answered Yes", MGlobals::EMode::Anisotropy, true, "Abort", {Ui::Yes}, true},
        {"Finish", MGlobals::EMode::Anisotropy, true, "Finish", {Ui::Yes, Ui::OK}, false},
        {"the program's end under the Abort band", MGlobals::EMode::Anisotropy, true, "", {}, true},
        {"Stop of the temperature ramp", MGlobals::EMode::TempScan, false, "Stop", {}, false},
        {"the program's end under the temperature ramp", MGlobals::EMode::TempScan, false, "", {}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        presentMode.emplace(w, k.mode);
        w.abarMain->FindBand(QStringLiteral("tbAbortFinish"))->SetVisible(k.abortBand);
        for (const char* key : {"Stop", "Abort", "Finish"}) BarTool(key).SetEnabled(true);
        for (const int answer : k.answers) prompt.QueueMsgBox(answer);
        std::optional<RunGuard> run = RunGuard::TryAcquire();
        ASSERT_TRUE(run);
        if (*k.command) w.DispatchTool(QString::fromLatin1(k.command));
        else commands.EndTheRun();
        EXPECT_EQ(RunGuard::EndAsked(), k.endAsked);
        run.reset();
        EXPECT_FALSE(RunGuard::EndAsked()) << "the mark outlived its run";
        w.fAniAbort = w.fAniFinish = false;
    }
    w.abarMain->FindBand(QStringLiteral("tbAbortFinish"))->SetVisible(false);
    // Without a run there is nothing to end.
    w.DispatchTool(QStringLiteral("Stop"));
    std::optional<RunGuard> next = RunGuard::TryAcquire();
    EXPECT_FALSE(RunGuard::EndAsked());
}

TEST_F(DispatcherTest, AbortNoGivesTheToolsTheirStatesBack) {
    MakeCard();
    presentMode.emplace(w, MGlobals::EMode::Anisotropy);
    BarTool("Abort").SetEnabled(true);
    BarTool("Finish").SetEnabled(true);
    prompt.QueueMsgBox(Ui::No);
    w.DispatchTool(QStringLiteral("Abort"));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Abort Measurement"));
    EXPECT_TRUE(BarTool("Abort").Enabled());
    EXPECT_TRUE(BarTool("Finish").Enabled());
    EXPECT_FALSE(w.fAniAbort);
    prompt.QueueMsgBox(Ui::Yes);
    w.DispatchTool(QStringLiteral("Abort"));
    EXPECT_TRUE(w.fAniAbort);
    EXPECT_FALSE(BarTool("Abort").Enabled());
    EXPECT_FALSE(BarTool("Finish").Enabled());

    BarTool("Finish").SetEnabled(true);
    prompt.QueueMsgBox(Ui::Yes);
    prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("Finish"));
    EXPECT_TRUE(w.fAniFinish);
    EXPECT_EQ(LastBox(), std::make_pair(QStringLiteral("Measurement will finish at the end of the current cycle."),
                                        QStringLiteral("Finishing Measurement")));
}

// ---- Analysis program

TEST_F(DispatcherTest, AnalysisProgramIsLookedForBeforeTheWindowCloses) {
    RecordingLauncher launcher;
    QTemporaryDir dir;
    const QString plainFile = dir.filePath(QStringLiteral("notes.txt"));
    QFile(plainFile).open(QIODevice::WriteOnly);
    const QString setting = QStringLiteral("AnalysisProgram");
    struct Case { const char* name; QString program; QString box; };
    const QString notSet =
        QStringLiteral("No analysis program is set. Enter its program in the setting AnalysisProgram of section Settings.");
    const auto notFound = [](const QString& program) {
        return QStringLiteral("The analysis program was not found:\n") + program +
               QStringLiteral("\n\nCorrect its program in the setting AnalysisProgram of section Settings.");
    };
    const Case cases[] = {
        {"not set", QString(), notSet},
        {"a path to nothing", dir.filePath(QStringLiteral("analyse")), notFound(dir.filePath(QStringLiteral("analyse")))},
        {"a file that is not a program", plainFile, notFound(plainFile)},
        {"a name not on the search path", QStringLiteral("kestrova-no-such-analysis"),
         notFound(QStringLiteral("kestrova-no-such-analysis"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings"), setting, c.program);
        CloseWatch watch(w);
        prompt.Clear();
        prompt.QueueMsgBox(Ui::OK);
        w.DispatchTool(QStringLiteral("btnTQ"));
        EXPECT_EQ(watch.Closes, 0) << "the window stays: there is nothing to start";
        ASSERT_EQ(prompt.Asks().size(), 1u);
        EXPECT_EQ(LastBox(), std::make_pair(c.box, QStringLiteral("Launch Tarquil")));
        EXPECT_TRUE(launcher.programs.isEmpty());
    }
}

TEST_F(DispatcherTest, AnalysisProgramWaitsForTheWindowToClose) {
    RecordingLauncher launcher;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("true"));
    ASSERT_FALSE(program.isEmpty());
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings"), QStringLiteral("AnalysisProgram"), program);
    {
        CloseWatch watch(w, true);   // the user kept the window
        prompt.QueueMsgBox(Ui::OK);
        w.DispatchTool(QStringLiteral("btnTQ"));
        EXPECT_EQ(watch.Closes, 1);
        EXPECT_EQ(LastBox(), std::make_pair(QStringLiteral("Tarquil cannot launch while Kestrova is still active."),
                                            QStringLiteral("Launch Tarquil")));
        EXPECT_TRUE(TestLogText().contains(QStringLiteral("AFMain.abarMain_ToolClick: KV still loaded")));
        EXPECT_TRUE(launcher.programs.isEmpty());
    }
    // The window closed: the program starts.
    CloseWatch watch(w);
    w.DispatchTool(QStringLiteral("btnTQ"));
    EXPECT_EQ(watch.Closes, 1);
    EXPECT_EQ(launcher.programs, QStringList{program});
}

// ---- Rate meters

TEST_F(DispatcherTest, BackgroundRateMetersByMode) {
    w.iMCSCountMode = 1;
    presentMode.emplace(w, MGlobals::EMode::MCS);
    w.DispatchTool(QStringLiteral("StartBGRate"));
    EXPECT_FALSE(w.sbarRate->Panel(QStringLiteral("RATE1"))->Visible());
    EXPECT_FALSE(BarTool("StartBGRate").Enabled());
    EXPECT_TRUE(BarTool("StopBGRate").Enabled());
    // The start rate counts on the second meter only.
    EXPECT_TRUE(w.fRatemetersOn);
    EXPECT_EQ(w.RateChannelOn, (std::array<bool, 6>{false, true, false, false, false, false}));
    presentMode.emplace(w, MGlobals::EMode::TCSPC);
    MakeCard();
    w.DispatchTool(QStringLiteral("StartBGRate"));
    EXPECT_EQ(w.RateChannelOn, (std::array<bool, 6>{true, true, true, true, true, true}));
}

TEST_F(DispatcherTest, TheDiagnosticsWindowOpensOnce) {
    w.DispatchTool(QStringLiteral("bShowDiag"));
    FDiagnostics* first = w.findChild<FDiagnostics*>();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    // A second click brings the open one forward.
    w.DispatchTool(QStringLiteral("bShowDiag"));
    EXPECT_EQ(w.findChildren<FDiagnostics*>().size(), 1);
}

TEST_F(DispatcherTest, RatePanelFollowsItsTool) {
    Tool& rate3 = BarTool("Rate3");
    const bool was = rate3.Checked();
    w.DispatchTool(QStringLiteral("Rate3"));
    EXPECT_EQ(rate3.Checked(), !was);
    EXPECT_EQ(w.sbarRate->Panel(QStringLiteral("RATE3"))->Visible(), rate3.Checked());
    EXPECT_EQ(w.sbarRate->isVisibleTo(&w), w.sbarRate->AnyPanelVisible());
}


// ---- The dispatcher as the window's host makes it

// The host keeps the TCAL panel, the reversed-X flag and the rate-meter timer; the commands
// reach them through it. The host is made, not loaded: no instrument is there.
class HostedDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("DAQCard"), QStringLiteral("Type"),
                              DAQCardType::Simulated);
        presentMode.emplace(window, MGlobals::EMode::TCSPC);
        MainWindowObjects objects = MainWindowObjects::Defaults();
        objects.Graph = [this](AFMain&) -> IGraph* { return &graph; };
        host = std::make_unique<MainWindowHost>(window, std::move(objects));
    }
    void TearDown() override {
        host.reset();
        presentMode.reset();
    }
    StatusPanel& TCalPanel() { return *window.sbarMain->Panel(QStringLiteral("TCAL")); }

    TestHome home;
    TCalTableScope tcal{{0.01f, 0.05f, 0.2f}};
    Ui::ScriptedPrompt prompt;
    FakeGraph graph;
    AFMain window;
    std::optional<ScopedMode> presentMode;   // the test's present mode of the window
    std::unique_ptr<MainWindowHost> host;
};

TEST_F(HostedDispatcherTest, EditTCalShowsTheNewValueOnlyWhenItWasStored) {
    TCalPanel().SetText(QStringLiteral("before"));
    prompt.QueueInput(QStringLiteral("0.025"));
    window.DispatchTool(QStringLiteral("EditTCal"));
    EXPECT_EQ(TCalPanel().Text(), QStringLiteral("TCal: 0.025ns/ch"));

    TCalPanel().SetText(QStringLiteral("before"));
    prompt.QueueInput(QStringLiteral("fast"));
    prompt.QueueMsgBox(Ui::OK);
    window.DispatchTool(QStringLiteral("EditTCal"));
    prompt.QueueInput(std::nullopt);   // Cancel
    window.DispatchTool(QStringLiteral("EditTCal"));
    EXPECT_EQ(TCalPanel().Text(), QStringLiteral("before"));
}

// The foreground window programs the counter board itself: the background meters pause while
// it is open and start over once it closes.
TEST_F(HostedDispatcherTest, ForegroundRateMetersPauseTheBackgroundOnesOnTheCounterBoard) {
    host->sRatemeterCard = QStringLiteral("6602");
    QString channels = QStringLiteral("123");
    window.StartBGRate(channels);
    window.fRateArmed = true;   // a refresh has already set the counters up
    window.sbarRate->Panel(QStringLiteral("RATE1"))->SetText(QStringLiteral("Start Rate: 5"));
    bool pausedWhileOpen = false;
    prompt.QueueModal([&](QDialog& d) {
        EXPECT_NE(qobject_cast<FRatemeters*>(&d), nullptr);
        pausedWhileOpen = !host->tmrBGRate->isActive();
        return int(QDialog::Rejected);
    });
    window.DispatchTool(QStringLiteral("RateFore"));
    EXPECT_TRUE(pausedWhileOpen);
    EXPECT_TRUE(host->tmrBGRate->isActive());
    EXPECT_FALSE(window.fRateArmed) << "the next refresh sets the counters up again before it shows";
    EXPECT_EQ(window.sbarRate->Panel(QStringLiteral("RATE1"))->Text(), QStringLiteral("Starting..."));

    // Stopped meters stay stopped.
    window.StopBGRate();
    prompt.QueueModal(int(QDialog::Rejected));
    window.DispatchTool(QStringLiteral("RateFore"));
    EXPECT_FALSE(host->tmrBGRate->isActive());
    EXPECT_FALSE(window.fRatemetersOn);
}

TEST_F(HostedDispatcherTest, ChosenCalibrationFileShowsItsStoredRange) {
    // The calibration holds all fifteen ranges (the read keeps a table of any other size empty).
    TCalTableScope fifteen({0.01f, 0.05f, 0.2f, 0.4f, 0.8f, 1.6f, 3.2f, 6.4f, 12.8f, 25.6f, 51.2f, 102.4f, 204.8f, 409.6f, 819.2f});
    struct BaseTable {
        VbArray<float> old = MGlobals::BaseTCalTable;
        ~BaseTable() { MGlobals::BaseTCalTable = old; }
    } base;
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings"), QStringLiteral("LastTAC"), 2);
    TCalPanel().SetText(QStringLiteral("before"));
    // The file is asked for at once (the user cancels: the table stays as it was).
    prompt.QueueOpenFile(std::nullopt);
    window.DispatchTool(QStringLiteral("ChooseCalFile"));
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().kind, Ui::ScriptedPrompt::Kind::OpenFile);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Choose Calibration File"));
    EXPECT_EQ(MGlobals::TACRangeIndex, 2);
    EXPECT_EQ(TCalPanel().Text(), QStringLiteral("TCal: 0.05ns/ch"));
}

TEST_F(HostedDispatcherTest, ReverseDataSetsTheWindowsReversedXFlag) {
    Tool& revX = *window.abarMain->FindTool(QStringLiteral("RevX"));
    ASSERT_FALSE(window.fReverseX);
    for (bool expected : {true, false}) {
        prompt.QueueMsgBox(Ui::OK);   // an empty tree has nothing to reverse; the view still flips
        window.DispatchTool(QStringLiteral("RevX"));
        EXPECT_EQ(revX.Checked(), expected);
        EXPECT_EQ(window.fReverseX, expected);
    }
}

} // namespace

// ---- The laser's connect command

TEST_F(DispatcherTest, ConnectingTheLaserShowsItsNodesAndDisconnectingGivesTheRangeBack) {
    // A laser driver, and a hub at 50 ns; no device registry.
    FakeInstrumentObjects objects;
    objects.Laser.Driver = true;
    objects.Hub.RangeStr = QStringLiteral("50ns");
    objects.Answer.Devices = nullptr;
    w.Instruments = &objects;
    w.HardwareTree().Add(QString(), QStringLiteral("ROOT"), QStringLiteral("Hardware"));
    w.HardwareTree().Add(QStringLiteral("ROOT"), QStringLiteral("TACRANGE"), QStringLiteral("Measurement Range: 25ns"));
    w.DispatchTool(QStringLiteral("ConnectTavorin"));
    EXPECT_TRUE(objects.Laser.Connected);
    EXPECT_EQ(BarTool("ConnectTavorin").Caption(), QStringLiteral("Dis&connect PDL 800"));
    ASSERT_TRUE(w.HardwareTree().Exists(QStringLiteral("TAVORIN")));
    EXPECT_EQ(w.HardwareTree().Node(QStringLiteral("TAVOPOWER")).Text, QStringLiteral("Enable: Ready"));

    objects.Laser.Effective = 25;   // the time-range window set the laser's rate for its range
    w.DispatchTool(QStringLiteral("ConnectTavorin"));
    EXPECT_FALSE(objects.Laser.Connected);
    EXPECT_EQ(w.HardwareTree().Node(QStringLiteral("TACRANGE")).Text, QStringLiteral("Measurement Range: 50ns"));
    w.Instruments = nullptr;
}

// The laser takes the hub LED's place in the tree, except while the LED is lit: its output node
// stays so it can be switched off.
TEST_F(DispatcherTest, ConnectingTheLaserKeepsALitLedsNodes) {
    for (const bool lit : {true, false}) {
        FakeInstrumentObjects objects;
        objects.Laser.Driver = true;
        objects.Hub.Brevita = true;
        objects.Hub.BVOn = lit;
        objects.Answer.Devices = nullptr;
        w.Instruments = &objects;
        w.HardwareTree().Clear();
        w.HardwareTree().Add(QString(), QStringLiteral("ROOT"), QStringLiteral("Hardware"));
        w.AddBrevitaNodes();
        ASSERT_TRUE(w.HardwareTree().Exists(QStringLiteral("BREVITA")));
        w.DispatchTool(QStringLiteral("ConnectTavorin"));
        ASSERT_TRUE(objects.Laser.Connected);
        EXPECT_TRUE(w.HardwareTree().Exists(QStringLiteral("TAVORIN")));
        EXPECT_EQ(w.HardwareTree().Exists(QStringLiteral("BREVITA")), lit) << "LED lit: " << lit;
        w.DispatchTool(QStringLiteral("ConnectTavorin"));   // disconnect again
        w.Instruments = nullptr;
    }
}
