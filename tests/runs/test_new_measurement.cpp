// The New command: presets kept before it, the chooser's Cancel, building "Lifetime" (plain and
// SAFE), modes not in this build, unknown captions and the lamp question.
#include "MGlobalsTables.h"
#include "MeasurementCaptions.h"
#include <QTreeWidget>
#include <algorithm>
#include "TresDataSet.h"
#include "FNewMeasurement.h"
#include "AFMain_Tres.h"
#include "AFMain_MicroScan.h"
#include "AFMain_ModeHost.h"
#include "MicroScanDocument.h"
#include "FakeOculith.h"
#include "Mode.h"
#include "ModeTable.h"
#include "SelectionFixture.h"
#include <QMenuBar>
#include <QToolBar>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using NewTrace = std::vector<std::string>;

TEST_F(SelectionTest, SaveTCSPCPresetsWritesOnlyInTheTcspcModes) {
    card->setRTPreset(30);
    card->setPeakPreset(5000);
    for (qint16 mode : {3, 6, 0, 19}) {
        presentMode.emplace(w, mode);
        EXPECT_TRUE(w.SaveTCSPCPresets());
        EXPECT_EQ(Get("Settings\\TCSPC", "RTPreset"), QStringLiteral("<none>")) << mode;
    }
    for (qint16 mode : {1, 13, 14}) {
        Save("Settings\\TCSPC", "RTPreset", 0);
        presentMode.emplace(w, mode);
        EXPECT_TRUE(w.SaveTCSPCPresets());
        EXPECT_EQ(Get("Settings\\TCSPC", "RTPreset"), QStringLiteral("30")) << mode;
        EXPECT_EQ(Get("Settings\\TCSPC", "PeakPreset"), QStringLiteral("5000")) << mode;
    }
}

TEST_F(SelectionTest, CancelLosesNothingOfASinglePointMeasurement) {
    const qint32 h = BuildOutgoing(13);
    const QString photo = AddPhoto();
    const qint32 count = tree.Count();
    InfoPanel("LIFETIME").SetVisible(true);
    Choose(QString());
    w.NewMeasurement();

    EXPECT_EQ(trace, (NewTrace{"Chooser"}));   // no reset
    EXPECT_TRUE(QFileInfo::exists(photo));
    EXPECT_EQ(keeper.ItemData(QStringLiteral("Photo-1"))->MicroPhotoFile(), photo);
    EXPECT_EQ(PresentMode(w), 13);
    EXPECT_EQ(tree.Count(), count);
    ASSERT_TRUE(keeper.ItemData(h));
    EXPECT_TRUE(keeper.ItemData(h)->DataValid());
    EXPECT_EQ(w.hCurrentItem, h);
    EXPECT_FALSE(InfoPanel("LIFETIME").Visible());
    EXPECT_TRUE(BandTool("mnuView", "Points").Checked());
    EXPECT_FALSE(BandTool("mnuView", "Lines").Checked());
}

// The mapping modes' scan file is closed while the chooser is up, so another program may open
// it, and opened again by Cancel; other modes leave it as it is.
TEST_F(SelectionTest, CancelReopensTheScanFileItClosed) {
    struct Case { qint16 mode; bool closedWhileChoosing; };
    const Case cases[] = {{14, true}, {18, true}, {1, false}};
    MicroScanFile& file = WindowMicroScan(w).File;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const QString path = home.Path() + QStringLiteral("/map") + QString::number(c.mode) + QStringLiteral(".evq");
        // A scan in place under its own name, open as a loaded one.
        const MicroScan::Kind fileKind = c.mode == MGlobals::EMode::FastMCSMapping ? MicroScan::Kind::FastMcs : MicroScan::Kind::Tcspc;
        MicroScan::Creation creation;
        creation.Measured = fileKind;
        file.MicroScan_CreateFile(path, creation);
        ASSERT_TRUE(file.IsOpen());
        file.MicroScan_SaveGlobalDataOnly(MicroScan::Maps::Dimensioned(0), 0);
        ASSERT_TRUE(file.MicroScan_CloseFile());
        file.sMicroScanFilename = path;
        ASSERT_TRUE(file.MicroScan_OpenFile(fileKind));
        bool openWhileChoosing = true;
        WhileChoosing = [&] { openWhileChoosing = file.IsOpen(); };
        presentMode.emplace(w, c.mode);
        Choose(QString());
        w.NewMeasurement();
        EXPECT_EQ(openWhileChoosing, !c.closedWhileChoosing);
        EXPECT_TRUE(file.IsOpen());
        EXPECT_EQ(file.sMicroScanFilename, path);
        EXPECT_EQ(PresentMode(w), c.mode);
        file.MicroScan_CloseFile();
    }
    WhileChoosing = nullptr;
}

TEST_F(SelectionTest, CancelReopensTheTresFileAndAChoiceLeavesItClosed) {
    TresDataSet& file = TresFileOf(w);
    const QString path = home.Path() + QStringLiteral("/new.evq");
    ASSERT_TRUE(file.TRES_CreateFile(path, TresInformation{}));
    ASSERT_TRUE(file.TRES_SaveDecayData(VbArray<float>::FromVector({1, 2, 3}, 1), 1, 5.0f));
    presentMode.emplace(w, 4);
    // While the chooser is up the file is closed: another program may open it.
    prompt.QueueModal([&](QDialog& dialog) {
        TresDataSet other;
        other.sTRESFilename = path;
        EXPECT_FALSE(file.IsOpen());
        EXPECT_TRUE(other.TRES_OpenFile());
        dynamic_cast<FNewMeasurement&>(dialog).ButtonClick(1);
        return int(QDialog::Rejected);
    });
    w.NewMeasurement();
    EXPECT_EQ(PresentMode(w), 4);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.TRES_ReadData(1, false)(3), 3.0f);

    // A choice leaves the closed file closed, its name kept.
    Choose(MeasurementCaptions::Lifetime);
    w.NewMeasurement();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.sTRESFilename, path);
}

// The single point's photos go once another mode is chosen, before its tree is cleared (the
// reset's own deletion finds the tree empty already).
TEST_F(SelectionTest, ChoosingAnotherModeAfterASinglePointDeletesThePhotosBeforeTheReset) {
    BuildOutgoing(17);
    const QString photo = AddPhoto();
    bool keptWhileChoosing = false;
    WhileChoosing = [&] { keptWhileChoosing = QFileInfo::exists(photo); };
    Choose(MeasurementCaptions::Lifetime);
    w.NewMeasurement();
    WhileChoosing = nullptr;
    EXPECT_TRUE(keptWhileChoosing);
    EXPECT_FALSE(QFileInfo::exists(photo));
    EXPECT_EQ(tree.Text(tree.HandleByKey(QStringLiteral("ROOT"))), QStringLiteral("TCSPC Measurement"));
}

TEST_F(SelectionTest, LifetimeBuildsPromptAndDecayWithThePresetsAndTools) {
    BuildOutgoing(1);
    Save("Settings\\TCSPC", "RTPreset", 45);
    Save("Settings\\TCSPC", "PeakPreset", 10000);
    Save("Settings\\MCS", "W", 7);
    // A hub with the time expander: the mode's hardware tree gets the expander's node.
    HubValid(true);
    instruments.Hub.AmpPresent = true;
    Choose(MeasurementCaptions::Lifetime);
    w.NewMeasurement();

    EXPECT_EQ(PresentMode(w), 1);
    const qint32 root = tree.HandleByKey(QStringLiteral("ROOT"));
    const qint32 p = tree.HandleByKey(QStringLiteral("Plot-1"));
    const qint32 d = tree.HandleByKey(QStringLiteral("Plot-2"));
    ASSERT_NE(root, 0);
    ASSERT_NE(p, 0);
    ASSERT_NE(d, 0);
    EXPECT_EQ(tree.Count(), 3);
    EXPECT_EQ(tree.Text(root), QStringLiteral("TCSPC Measurement"));
    EXPECT_EQ(tree.Image(root), QStringLiteral("PLOT"));
    EXPECT_EQ(keeper.ItemData(root)->ItemName(), QStringLiteral("TCSPC Measurement"));
    EXPECT_TRUE(keeper.ItemData(root)->CanRename());
    EXPECT_EQ(tree.FirstChild(root), p);
    EXPECT_EQ(tree.NextSibling(p), d);
    EXPECT_EQ(tree.Text(p), QStringLiteral("Prompt"));
    EXPECT_EQ(tree.Image(d), QStringLiteral("CROSS"));
    EXPECT_EQ(keeper.ItemData(p)->ItemType(), TreeItemType::Prompt);
    EXPECT_EQ(keeper.ItemData(d)->ItemType(), TreeItemType::Decay);
    EXPECT_EQ(keeper.ItemData(d)->PlotIndex(), 2);
    EXPECT_EQ(w.hCurrentItem, p);
    EXPECT_EQ(tree.Selected(), p);
    EXPECT_TRUE(tree.Expanded(root));
    EXPECT_EQ(w.iPromptCount, 1);
    EXPECT_EQ(w.iDecayCount, 1);

    EXPECT_EQ(card->rtpreset(), 45);
    EXPECT_EQ(card->PeakPreset(), 10000);
    EXPECT_EQ(w.iMCSW, 7);
    // The hardware tree of the mode, built after the presets were recovered, then the time
    // expander's node in the hub's group (the build clears the tree: the node comes after it).
    EXPECT_EQ(w.HardwareTree().Parent(QStringLiteral("KVHUB")), QStringLiteral("ROOT"));
    EXPECT_EQ(NodeText("RTPRESET"), QStringLiteral("RT Preset: 45 seconds"));
    EXPECT_EQ(NodeText("PEAKPRESET"), QStringLiteral("Peak Preset: 10000 counts"));
    EXPECT_EQ(HubNodes().last(), QStringLiteral("BIASAMP"));
    EXPECT_EQ(NodeText("BIASAMP"), QStringLiteral("Time Expander (OFF)"));
    EXPECT_FALSE(Has("TDCAcqMode(2)"));   // not the hub's TDC card
    EXPECT_TRUE(InfoPanel("LIFETIME").Visible());
    for (const char* key : {"Save", "Start", "Erase", "AllTraces", "LogLin", "FwHm", "RevX"})
        EXPECT_TRUE(BarTool(key).Enabled()) << key;
    EXPECT_FALSE(BarTool("bStarTrek").Visible());
    EXPECT_TRUE(BandTool("mnuFile", "TCSPCPrompt").Visible());
    EXPECT_FALSE(BandTool("mnuFile", "bAddPair").Visible());
    EXPECT_TRUE(BandTool("mnuFile", "ExitSep").Visible());
    EXPECT_EQ(MainPanel("MEASUREMENT").Text().trimmed(), QStringLiteral("Lifetime"));
}

TEST_F(SelectionTest, TcspcSinglePointBuildsTheMicroscopeTreeWithThePresetsAndTools) {
    BuildOutgoing(1);
    Save("Settings\\TCSPC", "RTPreset", 30);
    Choose(MeasurementCaptions::TCSPCSinglePoint);
    w.NewMeasurement();

    EXPECT_EQ(PresentMode(w), 13);
    const qint32 root = tree.HandleByKey(QStringLiteral("ROOT"));
    const qint32 micro = tree.HandleByKey(QStringLiteral("Micro"));
    const qint32 p = tree.HandleByKey(QStringLiteral("Plot-1"));
    ASSERT_NE(micro, 0);
    EXPECT_EQ(tree.Text(root), QStringLiteral("Microscope TCSPC"));
    EXPECT_EQ(tree.Text(tree.FirstChild(root)), QStringLiteral("Photos"));
    EXPECT_EQ(tree.NextSibling(micro), p);
    EXPECT_EQ(tree.Text(tree.NextSibling(p)), QStringLiteral("Decay"));
    EXPECT_EQ(w.hCurrentItem, p);
    EXPECT_EQ(tree.Selected(), p);
    EXPECT_TRUE(w.tvMain->isEnabled());
    EXPECT_EQ(card->rtpreset(), 30);
    EXPECT_EQ(NodeText("RTPRESET"), QStringLiteral("RT Preset: 30 seconds"));
    // The microscope's nodes in the hardware tree.
    EXPECT_EQ(w.HardwareTree().Parent(QStringLiteral("MICROSCOPE")), QStringLiteral("ROOT"));
    for (const char* key : {"Save", "Start", "Erase", "AllTraces", "LogLin", "FwHm", "RevX"})
        EXPECT_TRUE(BarTool(key).Enabled()) << key;
    EXPECT_TRUE(BandTool("mnuFile", "TCSPCPrompt").Visible());
    EXPECT_FALSE(BandTool("mnuFile", "bAddPair").Visible());
    EXPECT_FALSE(BarTool("bStarTrek").Visible());
    EXPECT_EQ(MainPanel("MEASUREMENT").Text().trimmed(), QStringLiteral("TCSPC Single point"));
}

TEST_F(SelectionTest, ThePointOfInterestLocksTheWindowsTreeAndBarUntilTheMicroscopeEndsIt) {
    FakeOculith microscope;
    instruments.Answer.MicroscopeLibrary = &microscope;
    Choose(MeasurementCaptions::TCSPCSinglePoint);
    w.NewMeasurement();
    const QList<QToolBar*> bars = w.findChildren<QToolBar*>();
    ASSERT_FALSE(bars.isEmpty());
    ActiveMode(w)->ItemClick(tree.HandleByKey(QStringLiteral("Micro")), false);
    EXPECT_TRUE(microscope.Calls.Has(QStringLiteral("StartPointOfInterest")));
    EXPECT_FALSE(w.tvMain->isEnabled());
    EXPECT_FALSE(w.menuBar()->isEnabled());
    for (QToolBar* bar : bars) EXPECT_FALSE(bar->isEnabled()) << bar->objectName().toStdString();
    emit microscope.sp2().SelectPositionCancel();
    EXPECT_TRUE(w.tvMain->isEnabled());
    EXPECT_TRUE(w.menuBar()->isEnabled());
    for (QToolBar* bar : bars) EXPECT_TRUE(bar->isEnabled()) << bar->objectName().toStdString();
    instruments.Answer.MicroscopeLibrary = nullptr;
}

TEST_F(SelectionTest, LifetimeInSafeModeStartsWithOnePair) {
    w.fSAFEMode = true;
    Choose(MeasurementCaptions::Lifetime);
    w.NewMeasurement();
    const qint32 root = tree.HandleByKey(QStringLiteral("ROOT"));
    ASSERT_NE(root, 0);
    EXPECT_EQ(tree.Text(root), QStringLiteral("TCSPC (SAFE)"));
    EXPECT_EQ(keeper.ItemData(root)->ItemName(), QStringLiteral("TCSPC (SAFE)"));
    const qint32 folder = tree.FirstChild(root);
    ASSERT_NE(folder, 0);
    EXPECT_EQ(tree.Text(folder), QStringLiteral("New Pair"));
    EXPECT_EQ(tree.ChildCount(root), 1);
    EXPECT_EQ(tree.ChildCount(folder), 2);
    EXPECT_EQ(w.iPromptCount, 1);
    EXPECT_TRUE(BarTool("bStarTrek").Visible());
    EXPECT_TRUE(BandTool("mnuFile", "bAddPair").Visible());
    EXPECT_FALSE(BandTool("mnuFile", "TCSPCPrompt").Visible());
    EXPECT_EQ(MainPanel("MEASUREMENT").Text().trimmed(), QStringLiteral("Lifetime (SAFE)"));
}

TEST_F(SelectionTest, HubTdcCardGetsTheOrdinaryAcquisitionModeAndTheLaserRate) {
    MakeCard(DAQCardType::TDC);
    ASSERT_EQ(card->cardType(), DAQCardType::TDC);
    // The laser's rate as the time-range window sets it, in the trace: the card counts over
    // its 400 ns range, which the hub records too.
    tacRange = 400.0;
    instruments.TakeRangeOnTDCCard(*card->TDCCard());
    card->TDCCard()->SetTimeRange(2);
    instruments.Laser.OnCommand = [this](const QString& call) { Note("Laser." + call.toStdString()); };
    // Without the laser connected the rate is left alone.
    Choose(MeasurementCaptions::Lifetime);
    w.NewMeasurement();
    EXPECT_FALSE(Has("Laser.SetRepetitionRate(8)"));
    EXPECT_EQ(trace.back(), "TDCAcqMode(2)");

    trace.clear();
    instruments.Laser.Connected = true;
    Choose(MeasurementCaptions::Lifetime);
    w.NewMeasurement();
    // The rate for the present range (400 ns), before the card's acquisition mode.
    EXPECT_TRUE(Has("Laser.SetRepetitionRate(8)"));
    EXPECT_TRUE(Has("Laser.SetEffectiveRange(400)"));
    EXPECT_EQ(trace.back(), "TDCAcqMode(2)");
}

TEST_F(SelectionTest, AModeNotInThisBuildIsRefusedAndLosesNothing) {
    // Every mode the chooser offers is built: Fast MCS Mapping is taken out of the table for
    // the test's life.
    struct Unbuilt {
        ModeRow& row = const_cast<ModeRow&>(*ModeTable::Find(MGlobals::EMode::FastMCSMapping));
        decltype(ModeRow::Make) make = row.Make;
        Unbuilt() { row.Make = nullptr; }
        ~Unbuilt() { row.Make = make; }
    } unbuilt;
    const qint32 h = BuildOutgoing(1);
    Choose(MeasurementCaptions::FastMCSMapping);
    prompt.QueueMsgBox(Ui::OK);
    w.NewMeasurement();
    ASSERT_EQ(MsgBoxes().size(), 1u);
    EXPECT_TRUE(prompt.LastAsk().Text.contains(QStringLiteral("Fast MCS Mapping")));
    EXPECT_EQ(PresentMode(w), 1);
    EXPECT_TRUE(keeper.ItemData(h));
    EXPECT_EQ(trace, (NewTrace{"Chooser"}));
}

TEST_F(SelectionTest, AnUnknownCaptionLeavesModeZeroAndAnEmptyTree) {
    BuildOutgoing(1);
    const QString photo = AddPhoto();
    Choose(QStringLiteral("lifetime"));   // the comparison is exact
    w.NewMeasurement();
    EXPECT_EQ(PresentMode(w), 0);
    EXPECT_EQ(tree.Count(), 0);
    EXPECT_FALSE(QFileInfo::exists(photo));   // the reset ran
    EXPECT_FALSE(BarTool("Start").Enabled());
}

TEST_F(SelectionTest, TheLampQuestionComesWithTheXenonLampOn) {
    OpticsOn(true);
    bool& xe = instruments.Optics.Xe;
    // Each move of the phosphorescence lamp mirror.
    const auto phos = [this] { return instruments.Optics.Calls.Of(QStringLiteral("SetPhosLampIn")); };
    xe = true;
    const qint32 h = BuildOutgoing(6);   // an MCS-family measurement goes

    // No: as a cancel.
    Choose(MeasurementCaptions::Lifetime);
    prompt.QueueMsgBox(Ui::No);
    w.NewMeasurement();
    ASSERT_EQ(MsgBoxes().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Lamp State"));
    EXPECT_TRUE(xe);
    EXPECT_TRUE(phos().isEmpty());
    EXPECT_EQ(PresentMode(w), 6);
    EXPECT_TRUE(keeper.ItemData(h));

    // Yes: the lamp goes off, the mirror goes in (outgoing MCS), then the mirror tests.
    Choose(MeasurementCaptions::Lifetime);
    prompt.QueueMsgBox(Ui::Yes);
    w.NewMeasurement();
    EXPECT_FALSE(xe);
    EXPECT_EQ(phos(), (QStringList{"SetPhosLampIn(True)", "SetPhosLampIn(True)"}));
    EXPECT_EQ(PresentMode(w), 1);

    // Lamp off, outgoing lifetime on a card that is not the hub's: mirror out, no question.
    instruments.Optics.Calls.Clear();
    Choose(MeasurementCaptions::Lifetime);
    w.NewMeasurement();
    EXPECT_EQ(MsgBoxes().size(), 2u);
    EXPECT_EQ(phos(), QStringList{"SetPhosLampIn(False)"});

    // Without the optics there is neither a question nor a mirror to move.
    OpticsOn(false);
    xe = true;
    instruments.Optics.Calls.Clear();
    Choose(MeasurementCaptions::Lifetime);
    w.NewMeasurement();
    EXPECT_EQ(MsgBoxes().size(), 2u);
    EXPECT_TRUE(phos().isEmpty());
    EXPECT_TRUE(xe);
}

// The modes that do not use the pulsed LED switch it off (with the user's consent) as New
// sets them up: some only when the outgoing mode had left it on, some always.
TEST_F(SelectionTest, NewSwitchesTheLedOffForTheModesThatDoNotUseIt) {
    struct Case { qint16 outgoing; QString caption; bool asked; };
    const Case cases[] = {
        {1, MeasurementCaptions::SteadyState, true},
        {3, MeasurementCaptions::SteadyState, false},         // the steady state left it off
        {3, MeasurementCaptions::GatedSteadyState, true},     // always
        {1, MeasurementCaptions::Lifetime, false},
        {1, QStringLiteral("Fast MCS (MCA3)"), true},
        {3, QStringLiteral("Fast MCS (MCA3)"), false},      // the steady state left it off
    };
    HubValid(true);
    instruments.Hub.Brevita = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString() + " after mode " + std::to_string(c.outgoing));
        prompt.Clear();
        instruments.Hub.BVOn = true;
        presentMode.emplace(w, c.outgoing);
        Choose(c.caption);
        if (c.asked) prompt.QueueMsgBox(Ui::Yes);
        w.NewMeasurement();
        const auto boxes = MsgBoxes();
        const bool asked = std::any_of(boxes.begin(), boxes.end(),
                                       [](const auto& a) { return a.Title == QStringLiteral("Brevita Output"); });
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(instruments.Hub.BVOn, !c.asked);
    }
}

// The MCS modes that estimate a lifetime show the panel it is written in; Fast MCS has none.
TEST_F(SelectionTest, TheMcsModesWithALifetimeEstimateShowItsPanel) {
    Save("Settings\\MCA3MCS", "Debug", "True");
    struct Case { QString caption; bool shown; };
    for (const Case& c : {Case{QStringLiteral("MCS Lifetime"), true}, Case{QStringLiteral("Fast MCS (MCA3)"), true},
                          Case{QStringLiteral("Fast MCS"), false}}) {
        SCOPED_TRACE(c.caption.toStdString());
        Choose(c.caption);
        w.NewMeasurement();
        ASSERT_EQ(PresentMode(w), ModeTable::FindByCaption(c.caption)->Number);
        EXPECT_EQ(InfoPanel("LIFETIME").Visible(), c.shown);
    }
}

// A new microscope measurement starts without the last one's photo; only a photo in the
// program's own folder is deleted.
TEST_F(SelectionTest, NewDeletesTheLastPhotoForAMicroscopeModeOnlyInTheProgramsFolder) {
    const QString inside = home.Path() + QStringLiteral("/Photos/last.jpg");
    QDir().mkpath(QFileInfo(inside).absolutePath());
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("kept.jpg"));
    for (const QString& path : {inside, outside}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jpg");
    }
    w.sCurrentPhotoFile = inside;
    Choose(MeasurementCaptions::Lifetime);
    w.NewMeasurement();
    EXPECT_TRUE(QFile::exists(inside)) << "a mode without the microscope keeps the photo";
    EXPECT_EQ(w.sCurrentPhotoFile, inside);

    Choose(MeasurementCaptions::TCSPCSinglePoint);
    w.NewMeasurement();
    EXPECT_FALSE(QFile::exists(inside));
    EXPECT_TRUE(w.sCurrentPhotoFile.isEmpty());

    w.sCurrentPhotoFile = outside;
    Choose(MeasurementCaptions::TCSPCSinglePoint);
    w.NewMeasurement();
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(w.sCurrentPhotoFile.isEmpty());
}

TEST_F(SelectionTest, SteadyStateNeverAsksAboutTheLamp) {
    OpticsOn(true);
    instruments.Optics.Xe = true;
    Choose(MeasurementCaptions::SteadyState);
    prompt.QueueMsgBox(Ui::OK);   // the "not in this build" box, if any
    w.NewMeasurement();
    for (const auto& ask : prompt.Asks()) EXPECT_NE(ask.Title, QStringLiteral("Lamp State"));
}

TEST(MeasurementCaptionsTest, TheChoosersCaptionsAreTheTablesInModeOrder) {
    QStringList fromTable;
    for (const ModeRow& row : ModeTable::Rows()) fromTable << row.Captions();
    EXPECT_EQ(MeasurementCaptions::All(), fromTable);
}

} // namespace
