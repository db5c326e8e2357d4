// The microscope mapping modes against the recording context: the set-up of a mapping
// measurement, and the point-by-point mapping of a small grid on the simulated microscope, its
// stage and a card that counts the simulated slide where the stage stands (positions visited,
// one decay per point, the maps filled with the slide's lifetimes), Stop before and after the
// first saved decay, the position limit, a scan file that cannot be made, and the fast MCS
// card's sweeps. What a map keeps when its saves fail is in test_microscope_mapping_saves.cpp.
#include "MicroscopeMappingFixture.h"

namespace {

// The scan file's time per channel on the hub TDC card is the card's own width at its range,
// whatever the window's last calibration says (here none yet); on another card it is the TAC
// table's at the present range.
TEST(MappingTimeCalibration, TheHubTdcCardGivesItsOwnWidthAndAnotherCardTheTacTable) {
    TestHome home;
    struct BaseTCal {
        float old = MGlobals::TDCBaseTCal;
        ~BaseTCal() { MGlobals::TDCBaseTCal = old; }
    } restore;
    MGlobals::TDCBaseTCal = 0.025f;
    CardDriverRegistry::Register(DAQCardType::TDC, [](ICardHost&) { return std::make_unique<NullTDCDriver>(); });
    {
        ModeRig rig;
        rig.UseCard(static_cast<int>(DAQCardType::TDC));
        ASSERT_NE(rig.Card->TDCCard(), nullptr);
        rig.Card->TDCCard()->SetTimeRange(4);
        const double own = rig.Card->TDCCard()->NsPerChannel();
        ASSERT_GT(own, 0.0);
        rig.Context.PresentCalibration = TimeCalibration{};
        CardMappingAcquisition card(rig.Context, QStringLiteral("test"));
        EXPECT_FLOAT_EQ(card.NsPerChannel(), static_cast<float>(own));
    }
    CardDriverRegistry::Register(DAQCardType::TDC, nullptr);
    {
        TCalTableScope scope({0.05f, 0.05f, 0.0244f, 0.05f}, 3);
        ModeRig rig;
        CardMappingAcquisition card(rig.Context, QStringLiteral("test"));
        EXPECT_FLOAT_EQ(card.NsPerChannel(), 0.0244f);
    }
}

TEST_F(MicroscopeMappingTest, SetUpLeavesTheRootAloneAndTheChooserNamesTheMappingKind) {
    struct Case {
        qint16 mode;
        const char* caption;
        const char* stored;   // MappingMode before
        const char* root;
        const char* after;    // MappingMode after
        const char* status;   // the status bar's measurement panel
    } cases[] = {
        {14, "TCSPC multi point Mapping", "3", "Microscope multi point", "0", "TCSPC multi point Mapping"},
        {14, "TCSPC FLIM", "0", "Microscope FLIM", "3", "TCSPC FLIM"},
        {18, "Fast MCS Mapping", "3", "Microscope Scanning FAST MCS", "3", "Fast MCS Mapping"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        MappingSave("Settings\\Microscope", "MappingMode", QString::fromLatin1(c.stored));
        presentNumber = c.mode;
        keeper.Clear();
        context.Trace.clear();
        MicroscopeMappingMode m(context, context, *ModeTable::Find(c.mode));
        Doc().lNextPlotIndex = 9;
        m.Init(QString::fromLatin1(c.caption), 1);
        EXPECT_EQ(tree.AllKeys(), QStringList{QStringLiteral("ROOT")});
        EXPECT_EQ(tree.Text(tree.HandleByKey(QStringLiteral("ROOT"))), QString::fromLatin1(c.root));
        EXPECT_EQ(MicroscopeMappingMode::MappingMode(), QString::fromLatin1(c.after).toDouble());
        EXPECT_TRUE(context.Trace.contains(QStringLiteral("MeasurementTree 0")));
        EXPECT_TRUE(context.Trace.contains(QStringLiteral("InitHardwareTree")));
        EXPECT_TRUE(context.Trace.contains(QStringLiteral("UpdateStatusBar ") + QString::fromLatin1(c.status))) << context.Trace.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Doc().lNextPlotIndex, 3);
        EXPECT_FALSE(keeper.ItemData("ROOT")->CanDelete());
        // Clearing the tree shows its progress in panel 1 and then puts back what stood there;
        // the time calibration panel is shown.
        context.LastStatusText = QStringLiteral("Card ready");
        context.Trace.clear();
        m.Init(QString::fromLatin1(c.caption), c.mode);
        const qsizetype clearing = context.Trace.indexOf(QStringLiteral("Status Clearing tree... inset "));
        ASSERT_GE(clearing, 0);
        EXPECT_EQ(context.Trace.at(clearing + 1), QStringLiteral("Status Card ready inset "));
        EXPECT_TRUE(context.Trace.contains(QStringLiteral("ShowStatusPanel TCAL True")));
        // A rebuild keeps the kind the chooser gave.
        MappingSave("Settings\\Microscope", "MappingMode", QStringLiteral("2"));
        m.Init(QStringLiteral("TCSPC multi point Mapping"), c.mode);
        EXPECT_EQ(MicroscopeMappingMode::MappingMode(), 2.0);
        if (c.mode == 14) {
            EXPECT_EQ(tree.Text(tree.HandleByKey(QStringLiteral("ROOT"))), QStringLiteral("Microscope FLIM"));
        }
    }
}

// Until an anchor point is set the tree holds only its greyed root and Start stays greyed: both
// say what the map waits for and where it starts; once the photo node adds START, Start says
// where the map starts and the tree, usable again, has no tip.
TEST_F(MicroscopeMappingTest, TheGreyedTreeAndStartSayWhatTheMapWaitsFor) {
    const QString setAnchor = QStringLiteral("click \"Set Anchor\" in the hardware tree's Microscope group and choose the "
                                             "photo and the point on it");
    for (const qint16 number : {qint16(14), qint16(18)}) {
        SCOPED_TRACE(number);
        presentNumber = number;
        keeper.Clear();
        mode = std::make_unique<MicroscopeMappingMode>(context, context, *ModeTable::Find(number));
        mode->Init(number == 14 ? QStringLiteral("TCSPC FLIM") : QStringLiteral("Fast MCS Mapping"), 0);
        ASSERT_EQ(tree.AllKeys(), QStringList{QStringLiteral("ROOT")});
        EXPECT_EQ(context.MeasurementTreeTip, QStringLiteral("The map waits for an anchor point: ") + setAnchor + QLatin1Char('.'));
        EXPECT_EQ(mode->StartUnavailableReason(),
                  QStringLiteral("Start needs an anchor point: click \"Set Anchor\" in the hardware tree, then \"Click here "
                                 "to begin\" in the measurement tree."));
        mode->InitMicroscopePhotoNode(QString(), 0, 0, 0);
        ASSERT_NE(tree.HandleByKey(QStringLiteral("MicroscopeScan")), 0);
        EXPECT_EQ(context.MeasurementTreeTip, QString());
        EXPECT_EQ(mode->StartUnavailableReason(),
                  QStringLiteral("A map starts from \"Click here to begin\" in the measurement tree, not from Start."));
    }
}

TEST_F(MicroscopeMappingTest, PointByPointMapOfAGridVisitsEachPositionOnceAndFillsTheMaps) {
    microscope.Script.GridColumns = 5;
    microscope.Script.GridRows = 3;
    NewMapping(14);
    Wizard(2.4f);
    OKs(4);   // the sample, the start, "complete", the high voltage
    // What the library's maps hold when the last point is measured (they close at the end).
    std::vector<float> kept;
    std::vector<qint16> keptX;
    qint32 keptPoints = -1;
    OnAcquire = [&](int) {
        kept = microscope.MapLifetimes();
        keptX = microscope.MapX();
        keptPoints = microscope.MapPoints();
    };
    mode->StartMicroscopeScanning();
    OnAcquire = nullptr;

    // The run's boxes, in order.
    EXPECT_EQ(prompt.MsgBoxTexts(),
              (QStringList{QStringLiteral("Please set the decay measurement sample in position. Select the positions of the decay "
                                          "measurements in the next window..."),
                           QStringLiteral("The scan will start next. Please make sure that the light is OFF and the detector high "
                                          "voltage is ON"),
                           QStringLiteral("Microscope scan measurement complete."),
                           QStringLiteral("Please switch OFF the detector high voltage BEFORE switching the light back ON.")}));
    // The maps are handed over whole once, empty; then each position has one move, one decay,
    // and hands the maps and the progress that point alone, in that order.
    const QStringList trace = LibraryCalls({QStringLiteral("MoveStage"), QStringLiteral("Show3DMaps"),
                                            QStringLiteral("Show3DMapPoint"), QStringLiteral("UpdateProgress")});
    ASSERT_EQ(trace.size(), 1 + 3 * 15);
    EXPECT_EQ(trace.first(), QStringLiteral("Show3DMaps(15)"));
    for (int i = 1; i <= 15; ++i) {
        EXPECT_TRUE(trace[3 * i - 2].startsWith(QStringLiteral("MoveStage("))) << i;
        EXPECT_EQ(trace[3 * i - 1], QStringLiteral("Show3DMapPoint(%1)").arg(i));
        EXPECT_EQ(trace[3 * i], QStringLiteral("UpdateProgress(%1,15)").arg(i + 1));
    }
    EXPECT_EQ(context.Trace.filter(QStringLiteral("StartDAQCard")).size(), 15);
    // One hardware-tree refresh a point: the card's start makes it, with the point's presets.
    std::vector<int> refreshesAPoint;
    int since = -1;
    for (const QString& entry : context.Trace) {
        if (entry == QLatin1String("UpdateHardwareTree") && since >= 0) ++since;
        if (entry != QLatin1String("StartDAQCard")) continue;
        if (since >= 0) refreshesAPoint.push_back(since);
        since = 0;
    }
    EXPECT_EQ(refreshesAPoint, std::vector<int>(14, 1));
    ASSERT_EQ(visited.size(), 15u);
    const std::set<std::pair<double, double>> places(visited.begin(), visited.end());
    EXPECT_EQ(places.size(), 15u);

    // The maps hold every point: the lifetime of the slide's region there, the counts, the
    // counts per second and no R-squared.
    MicroScanDocument& doc = Doc();
    EXPECT_EQ(doc.lMicroScanPoints, 15);
    const Sim::SimMicroscopeSample& slide = Sim::SimMicroscopeSample::Default();
    std::set<int> lifetimesSeen;
    for (int i = 0; i < 15; ++i) {
        const auto [x, y] = visited[size_t(i)];
        const Sim::SimMicroscopeRegion* r = slide.RegionAt(x, y);
        const double tau = r ? r->LifetimeNs : 4.0;
        EXPECT_NEAR(doc.Map.Lifetime(i), tau, 0.1 * tau) << i;
        EXPECT_GT(doc.Map.Intensity(i), 0.0f) << i;
        EXPECT_FLOAT_EQ(doc.Map.IntensityDivTime(i), doc.Map.Intensity(i) / 2.0f) << i;
        EXPECT_EQ(doc.Map.Rsquare(i), -1.0f) << i;
        EXPECT_GT(doc.Map.Peak(i), 0.0f) << i;
        lifetimesSeen.insert(static_cast<int>(std::lround(tau * 10)));
    }
    EXPECT_GE(lifetimesSeen.size(), 3u);   // the grid crosses several regions
    // What the library kept from the points handed to it one by one is the map so far.
    ASSERT_EQ(keptPoints, 14);
    ASSERT_EQ(kept.size(), 14u);
    for (int i = 0; i < 14; ++i) EXPECT_FLOAT_EQ(kept[size_t(i)], doc.Map.Lifetime(i)) << i;
    EXPECT_EQ(keptX, std::vector<qint16>(doc.Map.X.begin(), doc.Map.X.begin() + 14));

    // Display mode: the file's tree, its decays readable from the open file.
    const QStringList displayed{QStringLiteral("PHOTOS"), QStringLiteral("DECAYS"), QStringLiteral("MAPS")};
    EXPECT_EQ(Children(QStringLiteral("PHOTOS")), QStringList{QStringLiteral("PHOTO")});
    EXPECT_EQ(Children(QStringLiteral("ROOT")), displayed);
    ASSERT_TRUE(doc.File.IsOpen());
    for (int n = 1; n <= 15; ++n) EXPECT_EQ(doc.File.MicroScan_ReadData(n, false).Count(), kMappingTestChannels) << n;
    EXPECT_FALSE(RunGuard::IsActive());
    EXPECT_TRUE(QFileInfo::exists(File()));   // complete: under its own name
    EXPECT_EQ(doc.File.OpenPath(), File());
}

// A point's steps read settings (the simulated stage its scale, the new item its defaults,
// the card's start its own, the progress its spot): the steps before the card's run, its start
// and the steps after it each look at each settings file once.
TEST_F(MicroscopeMappingTest, APointLooksAtTheSettingsFilesOnceAStep) {
    microscope.Script.GridColumns = 4;
    microscope.Script.GridRows = 1;
    NewMapping(14);
    Wizard(2.4f);
    OKs(4);
    std::vector<quint64> checksAtPoint;   // at each point's card run
    OnAcquire = [&](int) { checksAtPoint.push_back(Reg::ReadBatch::FileChecks()); };
    mode->StartMicroscopeScanning();
    OnAcquire = nullptr;
    ASSERT_EQ(checksAtPoint.size(), 4u);
    // From one point's card run to the next: the first point's steps after it, the second's
    // before it and the second's start, each in the machine's and the user's settings file.
    for (size_t k = 1; k < checksAtPoint.size(); ++k) EXPECT_LE(checksAtPoint[k] - checksAtPoint[k - 1], 6u) << k;
}

TEST_F(MicroscopeMappingTest, TheScanFileRecordsTheObjectiveTheMapWasMeasuredWith) {
    struct ObjectiveCase {
        const char* stored;   // the user's choice in the settings; none: never chosen
        double objective;
    };
    // Without a choice the microscope measures with its own default objective (10x), and the
    // file must say so: a 0 there would scale the map to nothing when it is read back.
    const ObjectiveCase cases[] = {{nullptr, 10}, {"40", 40}};
    int run = 0;
    for (const ObjectiveCase& c : cases) {
        if (c.stored) MappingSave("Settings\\Microscope", "Objective", QString::fromLatin1(c.stored));
        microscope.Script.GridColumns = 1;
        microscope.Script.GridRows = 1;
        NewMapping(14);
        Wizard(2.4f, false, true, home.Path() + QStringLiteral("/objective%1.evq").arg(++run));
        OKs(4);
        mode->StartMicroscopeScanning();
        MicroScanFile& f = Doc().File;
        ASSERT_TRUE(f.IsOpen()) << run;
        EXPECT_DOUBLE_EQ(f.ReadBack(MicroScan::Kind::Tcspc).Cam.Objective, c.objective) << run;
        EXPECT_FLOAT_EQ(Doc().rObjective, static_cast<float>(c.objective)) << run;
        f.MicroScan_CloseFile();
    }
}

TEST_F(MicroscopeMappingTest, StopAfterTheFirstSavedDecayKeepsWhatWasMeasured) {
    microscope.Script.GridColumns = 2;
    microscope.Script.GridRows = 2;
    NewMapping(14);
    // Stop while the second decay is measured: the card's tick stops the card.
    OnAcquire = [this](int n) {
        if (n != 2) return;
        EXPECT_EQ(mode->Stop(), Mode::StopEnd::BarOnly);
        mode->PollTick();
    };
    Wizard(1.0f);
    OKs(5);   // the sample, the start, "Only 1 decay", "stopped early", the high voltage
    mode->StartMicroscopeScanning();
    EXPECT_EQ(prompt.MsgBoxTexts().mid(2),
              (QStringList{QStringLiteral("Only 1 decay has been measured."),
                           QStringLiteral("Microscope scan measurement stopped early, acquired data retained."),
                           QStringLiteral("Please switch OFF the detector high voltage BEFORE switching the light back ON.")}));
    EXPECT_TRUE(context.Trace.contains(QStringLiteral("Status Stopping Microscope scan... inset ")));
    EXPECT_TRUE(context.Trace.contains(QStringLiteral("StopDAQCard")));
    EXPECT_EQ(Doc().lMicroScanPoints, 1);
    EXPECT_TRUE(Children(QStringLiteral("ROOT")).contains(QStringLiteral("MAPS")));
    EXPECT_EQ(Doc().File.MicroScan_ReadData(1, false).Count(), kMappingTestChannels);
    EXPECT_EQ(Doc().File.MicroScan_ReadData(2, false).Count(), 0);
    EXPECT_EQ(tree.HandleByKey(QStringLiteral("MicroscopeScan")), 0);
}

// Stop while the third of four decays is measured, or once the second is saved and before the
// third begins: either way the box, the tree and the file count the same two decays.
TEST_F(MicroscopeMappingTest, AStoppedMapCountsTheSameDecaysInItsBoxItsTreeAndItsFile) {
    for (const bool betweenPoints : {false, true}) {
        SCOPED_TRACE(betweenPoints ? "between points" : "during the third point");
        FakeOculith fake;
        fake.Selection.Count = 4;
        fake.Selection.X = {10, 20, 30, 40};
        fake.Selection.Y = {5, 5, 5, 5};
        fake.Selection.Z = {0, 0, 0, 0};
        instruments.Answer.MicroscopeLibrary = &fake;
        const auto stop = [this] {
            mode->Stop();
            mode->PollTick();   // the card's tick ends the mapping
        };
        OnAcquire = [&](int n) {
            if (!betweenPoints && n == 3) stop();
        };
        fake.OnCommand = [&](const QString& entry) {
            if (betweenPoints && entry.startsWith(QStringLiteral("UpdateProgress(3,4,"))) stop();
        };
        visited.clear();
        prompt.Clear();
        NewMapping(14);
        Wizard(1.0f);
        OKs(5);   // the sample, the start, "Only 2 decays", "stopped early", the high voltage
        MappingBoxWatch watch(prompt, tree);
        mode->StartMicroscopeScanning();
        const MappingBoxWatch::Seen* only = watch.Box(QStringLiteral("Only 2 decays have been measured."));
        ASSERT_TRUE(only) << prompt.MsgBoxTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(only->DecaysFolder, QStringLiteral("Decays 2/4"));
        EXPECT_EQ(only->Decays, (QStringList{QStringLiteral("DECAY1"), QStringLiteral("DECAY2")}));
        EXPECT_NE(watch.Box(QStringLiteral("Microscope scan measurement stopped early, acquired data retained.")), nullptr);
        EXPECT_EQ(visited.size(), betweenPoints ? 2u : 3u);
        EXPECT_EQ(Doc().lMicroScanPoints, 2);
        ASSERT_TRUE(Doc().File.IsOpen());
        EXPECT_EQ(Doc().File.ReadBack(MicroScan::Kind::Tcspc).Points, 2);
        EXPECT_EQ(Doc().File.MicroScan_ReadData(2, false).Count(), kMappingTestChannels);
        EXPECT_FALSE(Doc().File.MicroScan_ReadData(3, false).IsDimensioned());
        EXPECT_FALSE(RunGuard::IsActive());
        Doc().File.MicroScan_CloseFile();
        mode.reset();
        instruments.Answer.MicroscopeLibrary = &microscope;
    }
    OnAcquire = nullptr;
}

TEST_F(MicroscopeMappingTest, StopBeforeAnyDecayWasSavedBuildsTheMappingAgain) {
    microscope.Script.GridColumns = 2;
    microscope.Script.GridRows = 1;
    NewMapping(14);
    OnAcquire = [this](int) {
        mode->Stop();
        mode->PollTick();
    };
    Wizard(1.0f);
    OKs(4);   // the sample, the start, "stopped.", the high voltage
    mode->StartMicroscopeScanning();
    EXPECT_EQ(prompt.MsgBoxTexts()[2], QStringLiteral("Microscope scan measurement stopped. No decay was measured, so nothing was saved."));
    EXPECT_EQ(visited.size(), 1u);
    EXPECT_TRUE(context.Trace.contains(QStringLiteral("MeasurementInit")));
    EXPECT_FALSE(Doc().File.IsOpen());
    EXPECT_TRUE(LibraryCalls({QStringLiteral("CloseMaps")}).size() >= 2);
    // The mapping tree again, with its START node.
    EXPECT_NE(tree.HandleByKey(QStringLiteral("MicroscopeScan")), 0);
    EXPECT_NE(tree.HandleByKey(QStringLiteral("PHOTO")), 0);
    EXPECT_FALSE(RunGuard::IsActive());
}

// A map abandoned before its first decay is no scan: the file that was at the chosen path stays
// byte for byte, nothing is left beside it, and the end's box says that nothing was saved and
TEST_F(MicroscopeMappingTest, MoreThan65536PositionsAreCutToTheFirst65536) {
    FakeOculith fake;
    fake.Selection.Count = 70000;
    fake.Selection.X.assign(70000, 5);
    fake.Selection.Y.assign(70000, 6);
    fake.Selection.Z.assign(70000, 0);
    instruments.Answer.MicroscopeLibrary = &fake;
    NewMapping(14);
    OnAcquire = [this](int) {
        mode->Stop();
        mode->PollTick();
    };
    Wizard(1.0f);
    OKs(5);
    mode->StartMicroscopeScanning();
    EXPECT_EQ(prompt.MsgBoxTexts()[1], QStringLiteral("The software cannot handle more than 65536 positions; Only the first 65536 "
                                                      "positions will be taken into account"));
    EXPECT_TRUE(fake.Calls.Has(QStringLiteral("Show3DMaps(65536)")));
    EXPECT_TRUE(fake.Calls.Count(QStringLiteral("OpenProgress")) == 1);
}

TEST_F(MicroscopeMappingTest, AScanFileThatCannotBeMadeEndsTheMappingBeforeItMeasures) {
    microscope.Script.GridColumns = 2;
    NewMapping(14);
    Wizard(1.0f, false, true, home.Path() + QStringLiteral("/no such folder/map.evq"));
    OKs(1);   // the file writer's box
    mode->StartMicroscopeScanning();
    ASSERT_EQ(prompt.MsgBoxTexts().size(), 1);
    // The path and why, in the user's words.
    EXPECT_EQ(prompt.MsgBoxTexts()[0], QStringLiteral("The microscope scan file ") + home.Path() +
                                           QStringLiteral("/no such folder/map.evq could not be created: its folder does not exist."));
    EXPECT_TRUE(LibraryCalls({QStringLiteral("SelectPositions"), QStringLiteral("MoveStage")}).isEmpty());
    EXPECT_FALSE(context.Trace.contains(QStringLiteral("StartDAQCard")));
    EXPECT_NE(tree.HandleByKey(QStringLiteral("MicroscopeScan")), 0);
    EXPECT_FALSE(RunGuard::IsActive());
}

TEST_F(MicroscopeMappingTest, APromptFirstIsMeasuredAndSavedBeforeTheDecays) {
    microscope.Script.GridColumns = 2;
    microscope.Script.GridRows = 1;
    NewMapping(14);
    Wizard(1.0f, true, true);
    OKs(6);   // prompt position, prompt start, the sample, the start, complete, high voltage
    mode->StartMicroscopeScanning();
    EXPECT_EQ(prompt.MsgBoxTexts()[0],
              QStringLiteral("Please set-up the prompt measurement sample and select the prompt position in the next window."));
    EXPECT_EQ(context.Trace.filter(QStringLiteral("StartDAQCard")).size(), 3);
    EXPECT_EQ(Doc().File.MicroScan_ReadData(1, true).Count(), kMappingTestChannels);
    EXPECT_TRUE(Children(QStringLiteral("ROOT")).contains(QStringLiteral("PROMPTS")));
    EXPECT_TRUE(microscope.Calls.contains(QStringLiteral("LifetimeDefault(True)")));
}

TEST_F(MicroscopeMappingTest, DecliningThePromptFirstGoesBackToTheWizardWithTheSameAnswers) {
    NewMapping(14);
    Wizard(1.5f, true, true);
    prompt.QueueMsgBox(Ui::Cancel);   // no prompt position
    prompt.QueueMsgBox(Ui::OK);       // "No prompt will be acquired."
    QString fileAgain;
    float rtAgain = 0;
    prompt.QueueModal([&](QDialog& d) {
        auto& wz = dynamic_cast<FMicroScanWizard&>(d);
        fileAgain = wz.FileName();
        rtAgain = wz.RTPresetDecay();
        wz.CancelWizard();
        return int(QDialog::Rejected);
    });
    mode->StartMicroscopeScanning();
    EXPECT_EQ(fileAgain, File());
    EXPECT_FLOAT_EQ(rtAgain, 1.5f);
    EXPECT_NE(tree.HandleByKey(QStringLiteral("MicroscopeScan")), 0);
    EXPECT_FALSE(Doc().File.IsOpen());
    EXPECT_FALSE(RunGuard::IsActive());
}

TEST_F(MicroscopeMappingTest, FastMcsMappingSweepsTheWholePartOfTheDecayRunTime) {
    MappingSave("Settings\\FastMCS", "Debug", QStringLiteral("True"));
    MappingSave("Settings\\FastMCS", "Range", QStringLiteral("16"));
    context.McsValues.fastMCSmode = 3;
    // The simulated card counts a sweep at each 250 ms display tick of the program's clock.
    context.WhileYielding = [this] { clock.AdvanceMs(50); };
    microscope.Script.GridColumns = 1;
    microscope.Script.GridRows = 1;
    NewMapping(18);
    Wizard(2.7f);
    OKs(4);
    mode->StartMicroscopeScanning();
    ASSERT_EQ(Doc().lMicroScanPoints, 1);
    // Every channel counted once per sweep: 16 channels x 2 sweeps, 16 per sweep.
    EXPECT_FLOAT_EQ(Doc().Map.Intensity(0), 32.0f);
    EXPECT_FLOAT_EQ(Doc().Map.IntensityDivTime(0), 16.0f);
    EXPECT_EQ(Doc().Map.Rsquare(0), -1.0f);
    EXPECT_EQ(Doc().File.ReadRealTime(1, false).value_or(-1), 2.0f);
    EXPECT_EQ(tree.Text(tree.HandleByKey(QStringLiteral("ROOT"))), QStringLiteral("Microscope FAST MCS"));
}

// A fast MCS map's channels are its card's dwell: the TCal panel shows that time per channel
// from the map's set-up, the one its scan file records after the run, and not the window's
// calibration of a TAC range (the fixture's card's 0.05 ns). A TCSPC map leaves the panel to the
// window's calibration until a scan file gives its own.
TEST_F(MicroscopeMappingTest, AFastMcsMapShowsItsCardsTimePerChannelBeforeAnyRun) {
    MappingSave("Settings\\FastMCS", "DwellIndex", QStringLiteral("4"));
    context.McsValues.fastMCSmode = 2;   // 0.25 ns x 2^4 on this card
    const auto tcalPanels = [this] {
        QStringList shown;
        for (const QString& line : context.Trace)
            if (line.startsWith(QStringLiteral("Panel TCAL "))) shown << line;
        return shown;
    };
    context.Trace.clear();
    NewMapping(18);   // its set-up, then its photo node (the anchor set), which sets the card up
    ASSERT_FALSE(tcalPanels().isEmpty());
    EXPECT_EQ(tcalPanels().last(), QStringLiteral("Panel TCAL TCal: 4ns/ch  inset shown")) << tcalPanels().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(tcalPanels().first(), QStringLiteral("Panel TCAL TCal: 4ns/ch  inset shown"));
    context.Trace.clear();
    NewMapping(14);
    EXPECT_TRUE(tcalPanels().isEmpty()) << tcalPanels().join(QLatin1Char('|')).toStdString();
}

// A multiscaler whose erase fails ends the Fast MCS map at that point, as a TCSPC card that
// fails does: one box from the card, the points measured before it kept, nothing made up for
// the failed point.
TEST_F(MicroscopeMappingTest, AFastMcsPointWhoseEraseFailsEndsTheMapKeepingThePointsBeforeIt) {
    struct Case {
        const char* name;
        int failFrom;                 // the first erase that fails
        QStringList boxes;            // after the sample and the start boxes
        qint32 points;                // kept
    };
    const QString cardBox = QStringLiteral("There is a problem with the P7886/7/8 card, please save your data and restart Kestrova.");
    const QString hv = QStringLiteral("Please switch OFF the detector high voltage BEFORE switching the light back ON.");
    const Case cases[] = {
        {"the card fails from the first point", 1, {cardBox, QStringLiteral("Microscope scan measurement stopped. No decay was measured, so nothing was saved."), hv}, 0},
        {"the card fails at the third point", 3,
         {cardBox, QStringLiteral("Only 2 decays have been measured."),
          QStringLiteral("Microscope scan measurement stopped early, acquired data retained."), hv},
         2},
    };
    MappingStageSurroundings around(microscope);
    ISimSampleSurroundings::Install(&around);
    UseFastMcsCard(64);
    microscope.Script.GridColumns = 4;
    microscope.Script.GridRows = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimP788x p87{MP788x::Card::P7887};
        MappingEraseFailsFrom card(p87, c.failFrom);
        MP788x::InstallLibrary(MP788x::Card::P7887, &card);
        prompt.Clear();
        NewMapping(18);
        Wizard(2000.0f);   // sweeps
        OKs(2 + static_cast<int>(c.boxes.size()));
        mode->StartMicroscopeScanning();
        MP788x::InstallLibrary(MP788x::Card::P7887, nullptr);
        EXPECT_EQ(prompt.MsgBoxTexts().mid(2), c.boxes);
        EXPECT_EQ(card.Erases, c.failFrom);   // no point is tried after the failed one
        EXPECT_EQ(Doc().lMicroScanPoints, c.points);
        EXPECT_FALSE(RunGuard::IsActive());
        if (c.points == 0) {
            EXPECT_FALSE(Doc().File.IsOpen());
            EXPECT_NE(tree.HandleByKey(QStringLiteral("MicroscopeScan")), 0);   // the mapping again
        } else {
            ASSERT_TRUE(Doc().File.IsOpen());
            EXPECT_EQ(Doc().File.ReadBack(MicroScan::Kind::FastMcs).Points, c.points);
            for (qint32 k = 0; k < c.points; ++k) EXPECT_GT(Doc().Map.Intensity(k), 0.0f) << k;
            EXPECT_FALSE(Doc().File.MicroScan_ReadData(c.points + 1, false).IsDimensioned());
            Doc().File.MicroScan_CloseFile();
        }
        mode.reset();
    }
    ISimSampleSurroundings::Install(nullptr);
}

TEST_F(MicroscopeMappingTest, SaveWritesTheCompressedCopyOfTheOpenScanOnly) {
    NewMapping(18);
    // No scan measured yet.
    OKs(1);
    mode->Save();
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Please start the Microscope scanning wizard to choose a filename and measure "
                                                    "the microscope scan data."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Save"));
    // A measured scan: the compression dialog, then the copy's name.
    microscope.Script.GridColumns = 2;
    microscope.Script.GridRows = 1;
    MappingSave("Settings\\FastMCS", "Debug", QStringLiteral("True"));
    context.McsValues.fastMCSmode = 3;
    context.WhileYielding = [this] { clock.AdvanceMs(50); };
    Wizard(1.0f);
    OKs(4);
    mode->StartMicroscopeScanning();
    ASSERT_TRUE(Doc().File.IsOpen());
    prompt.Clear();
    prompt.QueueModal([](QDialog& d) {
        auto& f = dynamic_cast<FCompressMicroscopeFile&>(d);
        f.chkTimeCompression->setChecked(true);
        f.OkClicked();
        return int(QDialog::Accepted);
    });
    const QString copy = home.Path() + QStringLiteral("/small.evq");
    prompt.QueueSaveFile(copy);
    OKs(1);
    mode->Save();
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("The microscope scan file has been saved as ") + copy);
    EXPECT_TRUE(QFileInfo::exists(copy));
}

TEST_F(MicroscopeMappingTest, APromptAfterTheDecaysIsMeasuredLastAndTheLifetimesAreWorkedOutWithIt) {
    struct Case {
        const char* name;
        int promptAnswer;     // the "Prompt position" box
        bool stopInPrompt;    // Stop while the prompt is measured
        bool postProcessed;   // the lifetimes worked out again with the prompt
        bool promptSaved;
        const char* ending;
    } cases[] = {
        {"measured", Ui::OK, false, true, true, "Microscope scan measurement complete."},
        {"declined", Ui::Cancel, false, false, false, "Microscope scan measurement complete."},
        {"stopped", Ui::OK, true, false, false, "Microscope scan measurement stopped early, acquired data retained."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keeper.Clear();
        context.Trace.clear();
        microscope.Calls.clear();
        visited.clear();
        prompt.Clear();
        microscope.Script.GridColumns = 3;
        microscope.Script.GridRows = 1;
        NewMapping(14);
        OnAcquire = [this, &c](int n) {
            if (n == 4 && c.stopInPrompt) {
                mode->Stop();
                mode->PollTick();
            }
        };
        Wizard(1.0f, true, false);
        OKs(2);                              // the sample, the start
        prompt.QueueMsgBox(c.promptAnswer);  // the prompt's position
        if (c.promptAnswer == Ui::OK) OKs(1);   // the prompt's start
        else OKs(1);                            // "No prompt will be acquired."
        OKs(2);                              // how it ended, the high voltage
        mode->StartMicroscopeScanning();
        EXPECT_EQ(prompt.Pending(), 0u);
        EXPECT_TRUE(prompt.MsgBoxTexts().contains(QString::fromLatin1(c.ending)));
        // The three decays stay whatever became of the prompt.
        EXPECT_EQ(Doc().lMicroScanPoints, 3);
        for (int n = 1; n <= 3; ++n) EXPECT_EQ(Doc().File.MicroScan_ReadData(n, false).Count(), kMappingTestChannels) << n;
        EXPECT_EQ(Doc().File.MicroScan_ReadData(1, true).Count() > 0, c.promptSaved);
        EXPECT_EQ(context.Trace.contains(QStringLiteral("Status Starting lifetime calculations... inset ")), c.postProcessed);
        EXPECT_EQ(microscope.Calls.filter(QStringLiteral("LifetimeDefault(True)")).size(), c.postProcessed ? 3 : 0);
        EXPECT_EQ(Children(QStringLiteral("ROOT")).contains(QStringLiteral("PROMPTS")), c.promptSaved);
        EXPECT_FALSE(RunGuard::IsActive());
        Doc().File.MicroScan_CloseFile();
    }
}

TEST_F(MicroscopeMappingTest, StopSetsTheMappingsFlagsAndInFlimStopsTheStageSweep) {
    struct Case {
        qint16 mode;
        const char* mapping;
        bool fastMcsFlag;   // fStopFastMCSMapping at once (mode 18); mode 14 waits for the card's tick
        bool sweepStopped;
    } cases[] = {{14, "0", false, false}, {14, "3", false, true}, {18, "0", true, false}, {18, "3", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.mapping);
        MappingSave("Settings\\Microscope", "MappingMode", QString::fromLatin1(c.mapping));
        presentNumber = c.mode;
        context.Scans().fStopMicroscopeScan = false;
        context.McsValues.fStopFastMCSMapping = false;
        microscope.Calls.clear();
        context.Trace.clear();
        MicroscopeMappingMode m(context, context, *ModeTable::Find(c.mode));
        EXPECT_EQ(m.Stop(), Mode::StopEnd::BarOnly);
        EXPECT_TRUE(context.Scans().fStopMicroscopeScan);
        EXPECT_EQ(context.McsValues.fStopFastMCSMapping, c.fastMcsFlag);
        EXPECT_EQ(microscope.Calls.contains(QStringLiteral("StopSweep")), c.sweepStopped);
        EXPECT_TRUE(context.Trace.contains(QStringLiteral("Status Stopping Microscope scan... inset ")));
        // The card's next tick ends the TCSPC point and the mapping.
        m.PollTick();
        EXPECT_TRUE(context.McsValues.fStopFastMCSMapping);
        EXPECT_EQ(context.Trace.contains(QStringLiteral("StopDAQCard")), c.mode == 14);
    }
}

TEST_F(MicroscopeMappingTest, FastMcsMappingOnTheMultiscalerShowsTheSlidesRegions) {
    // The P7887 counts the slide where the stage stands, 0.25 ns a channel over 256 channels.
    SimP788x p87{MP788x::Card::P7887};
    MP788x::InstallLibrary(MP788x::Card::P7887, &p87);
    MappingStageSurroundings around(microscope);
    ISimSampleSurroundings::Install(&around);
    UseFastMcsCard(256);
    microscope.Script.GridColumns = 5;
    microscope.Script.GridRows = 3;
    NewMapping(18);
    Wizard(200000.0f);   // sweeps
    OKs(4);
    mode->StartMicroscopeScanning();
    ISimSampleSurroundings::Install(nullptr);
    MP788x::InstallLibrary(MP788x::Card::P7887, nullptr);
    ASSERT_EQ(Doc().lMicroScanPoints, 15);
    // The map's mean lifetime of each region rises with the region's own.
    const Sim::SimMicroscopeSample& slide = Sim::SimMicroscopeSample::Default();
    std::map<double, std::pair<double, int>> byRegion;
    for (int i = 0; i < 15; ++i) {
        const double x = microscope.StageXOf(Doc().Map.X(i), 0.0), y = microscope.StageYOf(Doc().Map.Y(i), 0.0);
        const Sim::SimMicroscopeRegion* r = slide.RegionAt(x, y);
        if (!r) continue;
        byRegion[r->LifetimeNs].first += Doc().Map.Lifetime(i);
        byRegion[r->LifetimeNs].second += 1;
        EXPECT_GT(Doc().Map.IntensityDivTime(i), 0.0f) << i;
    }
    ASSERT_GE(byRegion.size(), 2u);
    double previous = 0.0;
    for (const auto& [tau, sum] : byRegion) {
        const double mean = sum.first / sum.second;
        EXPECT_GT(mean, previous) << "region of " << tau << " ns";
        previous = mean;
    }
}

// The map arrays, each the size of the whole map, are written with the first point, then every
// so many points or seconds, and wherever the decays end; the decays at every point, each with

} // namespace
