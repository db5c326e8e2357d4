// The click guard: only the node pressed last acts (or one call after fForceNodeClick), group
// nodes only open and close, setting nodes rest while the card runs, and every click ends
// with no node selected.
#include "FMotorControl.h"
#include "FakeOculith.h"
#include "HwClickFixture.h"
#include <QRegularExpression>
#include "TestLog.h"

// Only a click on the node pressed last acts, so none of the three unpressed clicks below asks
// anything, yet the handler still logs the key it got each time.
TEST_F(HwClickTest, ClickWithoutAPressOnThatNodeDoesNothing) {
    MakeCard(DAQCardType::Simulated);
    // No press at all.
    w.tvHardware_NodeClick(QStringLiteral("RTPRESET"));
    // A press on another node with another caption.
    w.tvHardware_MouseDown(QStringLiteral("PEAKPRESET"));
    // PEAKPRESET was pressed, so this click on RTPRESET does not match the press and is dropped.
    w.tvHardware_NodeClick(QStringLiteral("RTPRESET"));
    // A press beside every node.
    w.tvHardware_MouseDown(QString());
    // An empty key is a press that hit no node, and it matches no click.
    w.tvHardware_NodeClick(QStringLiteral("RTPRESET"));
    EXPECT_TRUE(prompt.Asks().empty());
    EXPECT_TRUE(LogText().contains(QStringLiteral("AFMain.tvHardware_NodeClick: Node.Key = RTPRESET")));
}

TEST_F(HwClickTest, TheSameNodeClickedTwiceActsTwice) {
    MakeCard(DAQCardType::Simulated);
    // The answers are used in order, so the card ending at 6 proves the second click acted and was
    // not swallowed as a repeat.
    prompt.QueueInput(QStringLiteral("5"));
    prompt.QueueInput(QStringLiteral("6"));
    Click("RTPRESET");
    Click("RTPRESET");
    EXPECT_EQ(prompt.Asks().size(), 2u);
    EXPECT_EQ(card->rtpreset(), 6);
}

TEST_F(HwClickTest, ForcedClickActsOnceWithoutAPress) {
    MakeCard(DAQCardType::Simulated);
    prompt.QueueInput(QStringLiteral("5"));
    // The flag replaces the missing press, and the handler clears it as it uses it.
    w.fForceNodeClick = true;
    w.tvHardware_NodeClick(QStringLiteral("RTPRESET"));
    EXPECT_FALSE(w.fForceNodeClick);
    EXPECT_EQ(card->rtpreset(), 5);
    // The flag lived for one click only.
    w.tvHardware_NodeClick(QStringLiteral("RTPRESET"));
    // One ask in all: the second unpressed click found the flag cleared and was ignored.
    EXPECT_EQ(prompt.Asks().size(), 1u);
}

TEST_F(HwClickTest, GroupNodesToggleEvenWhileTheCardRuns) {
    CDAQCard& c = MakeCard(DAQCardType::Simulated);
    HardwareTreeModel& t = w.HardwareTree();
    // Starting expanded lets the first click collapse the node; the click while running expands it
    // again.
    t.SetExpanded(QStringLiteral("KVHUB"), true);
    Click("KVHUB");
    EXPECT_FALSE(t.Node(QStringLiteral("KVHUB")).Expanded);
    // The card's debugging switch says so in a box.
    prompt.QueueMsgBox(Ui::OK);
    // Switching the running state shows a box, so an OK is queued before each switch, here and at
    // the end.
    c.setIsRunning(true);
    // The count is taken after that box, so the RTPRESET click must add no ask of its own.
    const size_t asked = prompt.Asks().size();
    Click("KVHUB");
    EXPECT_TRUE(t.Node(QStringLiteral("KVHUB")).Expanded);
    // A setting node rests while the card runs.
    Click("RTPRESET");
    EXPECT_EQ(prompt.Asks().size(), asked);
    prompt.QueueMsgBox(Ui::OK);
    c.setIsRunning(false);
}

TEST_F(HwClickTest, EveryClickEndsWithNoNodeSelected) {
    MakeCard(DAQCardType::Simulated);
    HardwareTreeModel& t = w.HardwareTree();
    t.SetSelected(QStringLiteral("RTPRESET"));
    // A cancelled input box still ends with the selection cleared.
    prompt.QueueInput(std::nullopt);
    Click("RTPRESET");
    EXPECT_TRUE(t.Selected().isEmpty());
    // Also a click the guard stops.
    t.SetSelected(QStringLiteral("PEAKPRESET"));
    w.tvHardware_MouseDown(QStringLiteral("RTPRESET"));
    // A click the guard drops for a mismatched press clears the selection too.
    w.tvHardware_NodeClick(QStringLiteral("PEAKPRESET"));
    EXPECT_TRUE(t.Selected().isEmpty());
}

TEST_F(HwClickTest, UnknownKeyIsLoggedAndNothingElseHappens) {
    // REFRESH matches no case of the handler, so it only reaches the Case Else log line.
    w.HardwareTree().Add(QStringLiteral("MOTOR"), QStringLiteral("REFRESH"), QStringLiteral("Refresh"));
    Click("REFRESH");
    EXPECT_TRUE(prompt.Asks().empty());
    EXPECT_TRUE(LogText().contains(QStringLiteral("AFMain.tvHardware_NodeClick: Case Else, Node.Key = REFRESH")));
}

TEST_F(HwClickTest, MCSNodesGoToTheClickOfTheModeFamily) {
    w.HardwareTree().Add(QStringLiteral("ROOT"), QStringLiteral("MCS"), QStringLiteral("MCS Mode Controls"));
    w.HardwareTree().Add(QStringLiteral("MCS"), QStringLiteral("MCS_DWELL"), QStringLiteral("Dwell"));
    // Without a current item each family's click says so in the log under its own name.
    const auto handledBy = [](const QStringList& lines) {
        QStringList families;
        for (const char* family : {"MCSItemClick", "FastMCSGroupItemClick", "MCA3MCSGroupItemClick"})
            if (LogHas(lines, QStringLiteral("AFMain.") + QLatin1String(family) + QStringLiteral(": no current item")))
                families << QString::fromLatin1(family);
        return families;
    };
    LogSince log;
    // This first Take clears out earlier lines, so each later Take holds one click's lines.
    log.Take();
    QStringList seen;
    // As the expectation shows, modes 6 and 16 go to MCSItemClick, 10 and 18 to
    // FastMCSGroupItemClick, and 12 to MCA3MCSGroupItemClick.
    for (qint16 mode : {6, 16, 10, 18, 12}) {
        presentMode.emplace(w, mode);
        Click("MCS_DWELL");
        seen << handledBy(log.Take());
    }
    EXPECT_EQ(seen, QStringList({"MCSItemClick", "MCSItemClick", "FastMCSGroupItemClick", "FastMCSGroupItemClick",
                                 "MCA3MCSGroupItemClick"}));
    // Mode 1 is in no family, so the click reaches the handler's Case Else with the mode in its
    // log line.
    presentMode.emplace(w, 1);
    Click("MCS_DWELL");
    const QStringList other = log.Take();
    EXPECT_TRUE(handledBy(other).isEmpty());
    EXPECT_TRUE(LogHas(other, QStringLiteral("AFMain.tvHardware_NodeClick: Case Else, CurrentMode = 1")));
}

TEST_F(HwClickTest, AWindowThisBuildLacksIsReportedNotOpened) {
    w.HardwareTree().Add(QStringLiteral("MOTOR"), QStringLiteral("STAGE CONTROL"), QStringLiteral("Stage control"));
    // Without a microscope library, the click shows one Information box in place of the window.
    prompt.QueueMsgBox(Ui::OK);
    Click("STAGE CONTROL");
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("The microscope stage control is not available in this build."));
    EXPECT_EQ(prompt.LastAsk().Style, static_cast<int>(Ui::Information));

    FakeOculith microscope;
    // Once a library is given, the same key calls StageControl and shows no further box.
    inst.Answer.MicroscopeLibrary = &microscope;
    Click("STAGE CONTROL");
    EXPECT_TRUE(microscope.Calls.Has(QStringLiteral("StageControl")));
    EXPECT_EQ(prompt.Asks().size(), 1u);
}

TEST_F(HwClickTest, TheRamanNodesOpenTheLinksWindowsAndConfiguration) {
    HardwareTreeModel& t = w.HardwareTree();
    t.Add(QStringLiteral("MOTOR"), QStringLiteral("SPECTRUM"), QStringLiteral("Spectrum"));
    t.Add(QStringLiteral("MOTOR"), QStringLiteral("CELVISTA CONFIG"), QStringLiteral("Configuration"));
    t.Add(QStringLiteral("MOTOR"), QStringLiteral("CELVISTA MIVANTIS SETUP"), QStringLiteral("Setup"));
    Click("SPECTRUM");
    Click("CELVISTA CONFIG");
    Click("CELVISTA MIVANTIS SETUP");
    // SPECTRUM opens the video with False, unlike the VIDEO node's True.
    EXPECT_EQ(calls.List.filter(QRegularExpression(QStringLiteral("^(ShowVideo|LoadConfiguration|ShowSetup)"))),
              QStringList({"ShowVideo(False)", "LoadConfiguration", "ShowSetup"}));
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(HwClickTest, MotorNodesOpenTheOpticsWindowAtTheNodesPanel) {
    w.HardwareTree().Add(QStringLiteral("MOTOR"), QStringLiteral("EM1MONO"), QStringLiteral("Emission 1: 500nm"), QStringLiteral("MONO"));
    // The tag is the panel the optics window is asked to start at, here 3, as the log line below
    // shows.
    w.HardwareTree().SetTag(QStringLiteral("EM1MONO"), 3);
    bool shown = false;
    // The queued handler answers the modal dialog: it records whether the dialog is the motor
    // control window and rejects it, so the click ends.
    prompt.QueueModal([&](QDialog& d) {
        shown = qobject_cast<FMotorControl*>(&d) != nullptr;
        return int(QDialog::Rejected);
    });
    Click("EM1MONO");
    EXPECT_TRUE(shown);
    // These doubles have no device there: the window says which panel it was asked to start at.
    EXPECT_TRUE(LogText().contains(QStringLiteral("FMotorControl.Form_Load: no device node for panel 3")));
}
