// The spectrometer optics' positions and optics on the simulated spectrometer: wavelength and
// polariser positions with their range checks and what is stored for the next start, slits,
// gratings, mirrors, shutters, polarisers in and out, filter wheels, the waits' time-outs and
// the device registry's routing to the optics.
#include "QVFixture.h"
#include "AppError.h"

using namespace QVTest;

// Each test starts on description 0 and registers the optics with the device registry so registry
// calls reach this CQV; TearDown unregisters it before the base tear-down, so the registry is not
// left pointing at optics that are being released.
class QVOpticsTest : public QVTest {
protected:
    void SetUp() override {
        QVTest::SetUp();
        Started(0);
        devices.SetQV(qv.get());
    }
    void TearDown() override {
        devices.SetQV(nullptr);
        QVTest::TearDown();
    }
    QString StoredPos(qint32 df) const { return Setting(kConfigs, QStringLiteral("QVDevicePos%1").arg(df)); }
    // Returns the simulator's own record of a device, so the tests check what the hardware holds
    // rather than what CQV reports about it.
    const Quorvane::SimDeviceEntry& State(const char* id) const { return *library->State(QLatin1String(id)); }
};

// The cases run in order and each expectation depends on the one before: after 950 is reached, the
// refused 199.9, 0 and 950.1 all leave ExMono at 950 and the stored "950" untouched. DF 2 refuses
// 249.5 while still at 400, where it was before any move in this test. Polariser requests are
// rounded with halves to even, so 90.5 gives 90 and 91.5 gives 92, and 360 is inside the range.
TEST_F(QVOpticsTest, PositionsMoveWithinTheirRangesAndOnlyReachedPositionsAreStored) {
    struct Case {
        qint32 df;
        float request;
        bool moves;
        double reached;   // wavelength or degrees the device holds afterwards
    };
    // Excitation 200-950 nm, emission 1 250-850 nm, polarisers 0-360 whole degrees (halves to even).
    const Case cases[] = {
        {1, 200.0f, true, 200.0},   {1, 950.0f, true, 950.0},   {1, 199.9f, false, 950.0}, {1, 0.0f, false, 950.0},
        {1, 950.1f, false, 950.0},  {1, 412.5f, true, 412.5},   {2, 249.5f, false, 400.0}, {2, 850.0f, true, 850.0},
        {4, 90.5f, true, 90.0},     {4, 91.5f, true, 92.0},     {4, 360.0f, true, 360.0},  {4, 360.5f, false, 360.0},
        {4, -0.5f, false, 360.0},   {4, 0.0f, true, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("DF %1 to %2").arg(c.df).arg(c.request).toStdString());
        const QString before = StoredPos(c.df);
        qv->SetPos(c.df, c.request);
        // DF 4 is read from Pol0 in degrees, DF 1 from ExMono, and any other DF (here only 2) from
        // EmMono.
        const double held = c.df == 4 ? State("Pol0").Degrees : c.df == 1 ? State("ExMono").Wavelength : State("EmMono").Wavelength;
        EXPECT_EQ(held, c.reached);
        // The request is kept for the next start only when the device got there.
        EXPECT_EQ(StoredPos(c.df), c.moves ? Vb::CStr(c.request) : before);
    }
    // The log prints the refused request as the Single it was given, 199.9.
    EXPECT_TRUE(Logged(QStringLiteral("CQV.Pos: rNewPos (199.9) is out of range!")));
    // Pos answers the last reached position: 412.5 is the last DF 1 case that moved, and 0 is the
    // last polariser case.
    EXPECT_FLOAT_EQ(qv->Pos(1), 412.5f);
    EXPECT_FLOAT_EQ(qv->Pos(4), 0.0f);
}

TEST_F(QVOpticsTest, RangeEndsAreComparedAsSingles) {
    // 949.99999 is 950 as a Single: it is inside the range.
    qv->SetPos(1, static_cast<float>(949.99999));
    // As a float, 949.99999 rounds to exactly 950, so the upper-bound check passes and the stored
    // text reads "950".
    EXPECT_EQ(StoredPos(1), QStringLiteral("950"));
}

TEST_F(QVOpticsTest, CalibratingSetsTheCurrentWavelengthWithoutAMove) {
    // While calibrating, SetPos tells the monochromator its current wavelength instead of moving
    // it, and the request is still stored as if reached.
    qv->SetCalibrating(true);
    library->ClearCallLog();
    qv->SetPos(1, 500.0f);
    EXPECT_TRUE(library->CallLog().contains("ExMono.CalibrateWavelength(500)"));
    for (const QString& c : library->CallLog()) EXPECT_FALSE(c.contains(QLatin1String("MoveToWavelength")));
    EXPECT_EQ(StoredPos(1), QStringLiteral("500"));
}

TEST_F(QVOpticsTest, RefusedMoveShowsTheErrorAndIsNotStored) {
    // The simulator refuses every ExMono move; the queued OK answers the error box that SetPos
    // shows.
    library->SetRefuseMoves(QStringLiteral("ExMono"), true);
    prompt.QueueMsgBox(Ui::OK);
    qv->SetPos(1, 500.0f);
    // The box text names the [Let] Pos path and carries CQV::ErrComponent as its number.
    EXPECT_TRUE(prompt.LastAsk().Text.startsWith(QStringLiteral("CQV.[Let].Pos: Number: %1\r\nDescription: ").arg(CQV::ErrComponent)));
    EXPECT_EQ(StoredPos(1), QStringLiteral("<none>"));
}

TEST_F(QVOpticsTest, MoveThatNeverEndsFeedsThePositionsErrorPathWithinTheTimeOut) {
    // ExMono never reports the move finished, so the wait's time-out ends it.
    library->SetNeverAnswers(QStringLiteral("ExMono"), true);
    prompt.QueueMsgBox(Ui::OK);
    const qint64 before = clock.Ms();
    qv->SetPos(1, 500.0f);
    // The time-out is 2 s; the extra 500 ms is slack for the simulated clock.
    EXPECT_LT(clock.Ms() - before, 2000 + 500);
    EXPECT_TRUE(prompt.LastAsk().Text.startsWith(QStringLiteral("CQV.[Let].Pos: Number: %1").arg(CQV::ErrTimedOut)));
    EXPECT_EQ(StoredPos(1), QStringLiteral("<none>"));
}

// DF 5 is the polariser on Pol1 (em1), which starts out of the beam. While out, Pos answers 0 and
// logs; once in, it reads the simulator's 90.
TEST_F(QVOpticsTest, PolariserOutOfTheBeamReadsZeroAndMovesInOnceAndStoresItsState) {
    EXPECT_FLOAT_EQ(qv->Pos(5), 0.0f);
    EXPECT_TRUE(Logged(QStringLiteral("CQV.Pos: request for a Pos for an QV mopol (em1) that is out of the beam path")));
    library->ClearCallLog();
    EXPECT_TRUE(qv->MoveMopolIn(5));
    // A second MoveMopolIn on a polariser already in returns true without another MoveIn call.
    EXPECT_TRUE(qv->MoveMopolIn(5));   // already in: no second move
    EXPECT_EQ(Calls({QStringLiteral("MoveIn")}), QStringList{"Pol1.MoveIn(1)"});
    // The in/out state is stored under QVMopolIn<df> as "True" or "False".
    EXPECT_EQ(Setting(kConfigs, QStringLiteral("QVMopolIn5")), QStringLiteral("True"));
    EXPECT_FLOAT_EQ(qv->Pos(5), 90.0f);
    EXPECT_TRUE(qv->MoveMopolOut(5));
    EXPECT_EQ(Calls({QStringLiteral("MoveOut")}), QStringList{"Pol1.MoveOut(1)"});
    EXPECT_FALSE(qv->IsMopolIn(5));
    EXPECT_EQ(Setting(kConfigs, QStringLiteral("QVMopolIn5")), QStringLiteral("False"));
    // Not a polariser.
    EXPECT_FALSE(qv->MoveMopolIn(2));
    EXPECT_FALSE(qv->IsMopolIn(2));
}

TEST_F(QVOpticsTest, SlitWidthsAreCheckedAgainstTheEntranceLimitsAndSetAtEveryInstalledSlit) {
    // Emission 1: front entrance (0), side exit (3) and first intermediate (4) slits, 0.5-25.
    EXPECT_TRUE(qv->QVHasSlits(2));
    EXPECT_FLOAT_EQ(static_cast<float>(qv->SlitMin(2)), 0.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(qv->SlitMax(2)), 25.0f);
    struct Case {
        double width;
        bool set;
    };
    // Both limits are inclusive: 0.5 and 25 are set, while 0.4 and 25.5 make no SetSlitWidth call
    // and leave the stored width as it was.
    for (const Case& c : {Case{0.5, true}, Case{25, true}, Case{0.4, false}, Case{25.5, false}, Case{7.5, true}}) {
        SCOPED_TRACE(c.width);
        const QString before = Setting(kConfigs, QStringLiteral("QVSlitPos2"));
        library->ClearCallLog();
        qv->SetSlitSize(2, c.width);
        if (c.set) {
            EXPECT_EQ(Calls({QStringLiteral("SetSlitWidth")}),
                      (QStringList{QStringLiteral("EmMono.SetSlitWidth(%1, 0)").arg(c.width),
                                   QStringLiteral("EmMono.SetSlitWidth(%1, 3)").arg(c.width),
                                   QStringLiteral("EmMono.SetSlitWidth(%1, 4)").arg(c.width)}));
            // The width is stored as the text of its Single value.
            EXPECT_EQ(Setting(kConfigs, QStringLiteral("QVSlitPos2")), Vb::CStr(static_cast<float>(c.width)));
            EXPECT_DOUBLE_EQ(qv->SlitSize(2), c.width);
        } else {
            EXPECT_TRUE(Calls({QStringLiteral("SetSlitWidth")}).isEmpty());
            EXPECT_EQ(Setting(kConfigs, QStringLiteral("QVSlitPos2")), before);
        }
    }
    EXPECT_TRUE(Logged(QStringLiteral("CQV.SlitSize: parameter outside slit limits (0.5,25), rNewSlitSize = 25.5")));
    // Not a monochromator.
    EXPECT_EQ(qv->SlitMin(5), 0.0);
    EXPECT_EQ(qv->SlitSize(5), 0.0);
}

TEST_F(QVOpticsTest, StoredPositionsAndSlitsAreRestoredAtTheNextStart) {
    qv->SetPos(1, 420.0f);
    qv->SetSlitSize(1, 3.0);
    qv->SetPos(1, 10.0f);   // refused: the next start still goes to 420
    devices.SetQV(nullptr);
    Restarted(0);
    EXPECT_FLOAT_EQ(qv->Pos(1), 420.0f);
    EXPECT_DOUBLE_EQ(qv->SlitSize(1), 3.0);
}

// DF 1 has two gratings on its turret, 1200 at index 0 and 600 at index 1, with 1200 in place at
// the start.
TEST_F(QVOpticsTest, GratingsChangeOnlyToADensityOnTheTurretAndReReadTheRange) {
    EXPECT_EQ(qv->NumberOfGratings(1), 2);
    EXPECT_EQ(qv->GratingTurretItem(1, 1), 600);
    EXPECT_EQ(qv->Grating(1), 1200);
    struct Case {
        qint32 df;
        qint32 density;
        QStringList moves;
    };
    const Case cases[] = {
        {1, 600, {"ExMono.MoveToTurret(1)"}},
        {1, 300, {}},                            // not on the turret
        {1, 1200, {"ExMono.MoveToTurret(0)"}},
        {2, 1200, {}},                           // a single grating: nothing to change
    };
    // A density that is not on the turret, or a monochromator with a single grating, makes no
    // MoveToTurret call and no new Range query.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.density);
        library->ClearCallLog();
        qv->SetGrating(c.df, c.density);
        EXPECT_EQ(Calls({QStringLiteral("MoveToTurret")}), c.moves);
        // The wavelength range is asked again only after a move.
        EXPECT_EQ(Calls({QStringLiteral("Range")}).size(), c.moves.size());
    }
    // The last case moved back to 1200, so the turret index is 0 again.
    EXPECT_EQ(qv->GratingTurretIndex(1), 0);
    // Moving to index 1 puts the 600 grating in place, and Dispersion then answers 4.2 for it.
    qv->SetGratingTurretIndex(1, 1);
    EXPECT_EQ(State("ExMono").Turret, 1);
    EXPECT_FLOAT_EQ(qv->Dispersion(1), 4.2f);
}

// Each request goes to the fatal path: the error box is answered with the queued OK, ProgramEnded
// is thrown, and a log line names the member and its arguments.
TEST_F(QVOpticsTest, ImpossibleGratingAndFilterRequestsAreFatal) {
    struct Case {
        const char* what;
        std::function<void(CQV&)> call;
        const char* line;
    };
    const Case cases[] = {
        {"turret index = count", [](CQV& q) { q.SetGratingTurretIndex(1, 2); },
         "CQV.GratingTurretIndex [Let]: Turret index > Nb og gratings, DF = 1 Index=2"},
        {"grating of a polariser", [](CQV& q) { q.Grating(4); }, "CQV.Grating: Case Else, DF = 4"},
        {"filter description 0", [](CQV& q) { q.FilterDescription(1, 0); },
         "CQV.FilterDescription [get]: this device has no filter wheel or index is null, DF = 1 index=0"},
        {"no wheel", [](CQV& q) { q.NbOfFilters(2); }, "CQV.NbOfFilters [get]: this device has no filter wheel, DF = 2"},
        {"mirror of a polariser", [](CQV& q) { q.HasMirror(4, 0); }, "CQV.HasMirrorEntrance: Case Else, DF = 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompt.QueueMsgBox(Ui::OK);   // "Fatal Error"
        EXPECT_THROW(c.call(*qv), ProgramEnded);
        EXPECT_TRUE(Logged(QLatin1String(c.line)));
    }
}

// FilterDescription answers the number at the start of a filter's description and 0 when the
// description does not start with one. Filters are numbered from 1.
TEST_F(QVOpticsTest, FilterWheelMovesAndReadsTheLeadingNumberOfEachDescription) {
    ASSERT_TRUE(qv->QVHasFW(1));
    EXPECT_FALSE(qv->QVHasFW(2));
    EXPECT_EQ(qv->NbOfFilters(1), 3);
    EXPECT_DOUBLE_EQ(qv->FilterDescription(1, 1), 0.0);
    EXPECT_DOUBLE_EQ(qv->FilterDescription(1, 2), 450.0);
    EXPECT_DOUBLE_EQ(qv->FilterDescription(1, 3), 0.0);   // "ND 1.0" starts with no number
    qv->SetFilterPosition(1, 2);
    EXPECT_EQ(qv->FilterPosition(1), 2);
    // Through the registry, by value.
    devices.SetFilterValue(1, 0.0);
    EXPECT_EQ(qv->FilterPosition(1), 1);
}

TEST_F(QVOpticsTest, MirrorSwitchesTheSlitInUse) {
    // The older detector controller (no detector channel): the mirrors are the monochromator's.
    devices.SetQV(nullptr);
    // With the older detector controller, SetMirrorPosition drives the monochromator's own mirror,
    // not a detector channel property.
    Restarted(0, 0);
    ASSERT_FALSE(qv->fBrisquelUSB());
    // Emission 1 has an entrance mirror, front (0) and side (1) entrance slits; no exit mirror.
    EXPECT_TRUE(qv->HasMirror(2, 0));
    EXPECT_FALSE(qv->HasMirror(2, 1));
    struct Case {
        qint32 position;
        const char* slitRead;
    };
    // Mirror position 3 makes SlitSize read the side entrance slit (1), and position 2 the front
    // one (0).
    for (const Case& c : {Case{3, "EmMono.SlitWidth(1)"}, Case{2, "EmMono.SlitWidth(0)"}}) {
        qv->SetMirrorPosition(2, 0, c.position);
        EXPECT_EQ(qv->MirrorPosition(2, 0), c.position);
        library->ClearCallLog();
        qv->SlitSize(2);
        EXPECT_EQ(Calls({QStringLiteral("SlitWidth")}), QStringList{QLatin1String(c.slitRead)});
    }
    prompt.QueueMsgBox(Ui::OK);   // "Fatal Error"
    // Location 1 is the exit mirror, which emission 1 lacks, so the set is fatal.
    EXPECT_THROW(qv->SetMirrorPosition(2, 1, 2), ProgramEnded);
    EXPECT_TRUE(Logged(QStringLiteral("CQV.MirrorPosition [Let]: this device has no mirror, DF = 2 location=1")));
}

// Opening the shutter opens both monochromators. Auto reads back as closed, and ShutterError is
// only logged. Each of the three requests refreshes the tree once, the error one included.
TEST_F(QVOpticsTest, ShutterFollowsTheRequestAndAlwaysRefreshesTheTree) {
    const int updates = treeUpdates;
    qv->SetShutter(EShutter::ShutterOpen);
    EXPECT_EQ(qv->Shutter(), EShutter::ShutterOpen);
    EXPECT_TRUE(library->CallLog().contains("ExMono.OpenShutter()"));
    EXPECT_TRUE(library->CallLog().contains("EmMono.OpenShutter()"));
    qv->SetShutter(EShutter::ShutterAuto);
    EXPECT_EQ(qv->Shutter(), EShutter::ShutterClosed);
    qv->SetShutter(EShutter::ShutterError);
    EXPECT_TRUE(Logged(QStringLiteral("CQV.Shutter: Case EShutter.ShutterError")));
    EXPECT_EQ(treeUpdates, updates + 3);
    // Without a registered monochromator the request is ignored.
    for (qint32 df : {1, 2}) devices.Remove(df);
    library->ClearCallLog();
    qv->SetShutter(EShutter::ShutterOpen);
    EXPECT_EQ(qv->Shutter(), EShutter::ShutterClosed);
    EXPECT_TRUE(library->CallLog().isEmpty());
    EXPECT_TRUE(Logged(QStringLiteral("CQV.Shutter: no exmono, shutter request ignored")));
}

TEST_F(QVOpticsTest, RegistryRoutesConnectorFiveRequestsToTheOptics) {
    // The registry forwards connector-five requests (DF 1 to 5 here) to the optics, so each value
    // is checked on the simulator or read back through the registry.
    devices.SetQV(qv.get());
    devices.SetPos(1, 480);
    EXPECT_EQ(State("ExMono").Wavelength, 480.0);
    EXPECT_EQ(devices.PosValue(1), DevicePos::Single(480.0f));
    EXPECT_EQ(devices.Name(2), QStringLiteral("Emission 1"));
    EXPECT_FLOAT_EQ(devices.MaxPos(1), 950.0f);
    EXPECT_EQ(devices.NumberOfGratings(1), 2);
    devices.SetSlitSize(1, 5.0);
    EXPECT_DOUBLE_EQ(devices.SlitSize(1), 5.0);
    EXPECT_TRUE(devices.MoveMopolIn(5));
    EXPECT_TRUE(devices.IsMopolIn(5));
    // Pol1 was moved in two lines earlier, so the registry's SetPos turns it to 45 degrees.
    devices.SetPos(5, 45);
    EXPECT_EQ(State("Pol1").Degrees, 45);
    devices.SetShutter(1, EShutter::ShutterOpen);
    EXPECT_EQ(devices.Shutter(1), EShutter::ShutterOpen);
    devices.SetQV(nullptr);
}
