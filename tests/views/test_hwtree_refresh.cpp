// The hardware-tree refresh: captions follow the fakes after they change, the light-source
// groups are re-applied, and nothing happens before the window is shown.
#include "HwTreeFixture.h"
#include "CKVHub.h"
#include "MP788x.h"
#include "Registry.h"
#include "Tool.h"
#include "ToolBarModel.h"

// SetUp gives devices 1, 2, 4 and 7 their starting positions; each test builds the tree from
// these.
class HwTreeRefresh : public HwTreeTest {
protected:
    void SetUp() override {
        HwTreeTest::SetUp();
        Place({{1, 350.0}, {2, 450.0}, {4, 0.0}, {7, 1.0}});
    }
    // Refreshes act only on a visible window (see DoesNothingBeforeTheWindowIsShown), so the
    // assert stops a test from passing on a refresh that never ran.
    void Shown() {
        w.show();
        ASSERT_TRUE(w.isVisible());
    }
};

TEST_F(HwTreeRefresh, DoesNothingBeforeTheWindowIsShown) {
    const QString before = Build(1);
    // The instrument changes after the build while the window is still hidden. The dump must stay
    // as built.
    objects.Registry.D(1).Position = DevicePos::Integer(500);
    objects.Hub.CoaxNs = 30;
    w.UpdateHardwareTree();
    EXPECT_EQ(Model().Dump(), before);
}

TEST_F(HwTreeRefresh, CaptionsFollowTheInstrument) {
    Build(1);
    Shown();
    // Device 2 keeps 450 but is disabled, so its caption reads "manual control" in place of a
    // wavelength. With MopolIn false, device 4 reads "out of beam path" whatever its position.
    Place({{1, 500.0}, {2, 450.0}, {4, 90.0}, {7, 3.0}});
    objects.Registry.D(2).Enabled = false;   // under manual control
    objects.Registry.D(4).MopolIn = false;
    objects.Hub.CoaxNs = 30;
    objects.Hub.RangeStr = QStringLiteral("100ns");
    objects.Hub.BVOn = true;
    objects.Hub.BVRateText = QStringLiteral("500KHz");
    card->setRTPreset(60);
    w.UpdateHardwareTree();
    // Nodes nobody changed keep their build captions (Sync Delay 20ns, Peak Preset 10000 counts).
    // BVOn switches BVPOWER's image to POWERON as well as its text.
    EXPECT_EQ(Model().Dump(), QStringLiteral("ROOT | System Hardware | PLUS | \n"
                                             "  MOTOR | Optics | PLUS | \n"
                                             "    EXMONO | Ex Mono: 500nm | MONO | 0\n"
                                             "    EM1MONO | Em Mono 1: manual control | MONO | 1\n"
                                             "    EXMOPOL | Ex Mopol: out of beam path | MOPOL | 3\n"
                                             "    TURRET | Sample Turret: Position 3 | TURRET | \n"
                                             "  KVHUB | Data Acquisition | PLUS | \n"
                                             "    NSDELAY | Coaxial Delay: 30ns | DELAY | \n"
                                             "    TACRANGE | TAC Range: 100ns | RANGE | \n"
                                             "    RTPRESET | RT Preset: 60 seconds | RT | \n"
                                             "    PEAKPRESET | Peak Preset: 10000 counts | PEAK | \n"
                                             "  BREVITA | Excitation: Brevita | PLUS | \n"
                                             "    BVRATE | Repetition Rate: 500KHz | BVED_REP | \n"
                                             "    BVDELAY | Sync Delay: 20ns | DELAY | \n"
                                             "    BVPOWER | Output: On | POWERON | \n"));
}

TEST_F(HwTreeRefresh, UsbHubWithTheLaserShowsTheLasersEffectiveRange) {
    objects.Hub.USB = true;
    Build(1);
    Shown();
    w.UpdateHardwareTree();
    // With a USB hub the node reads "Measurement Range" and shows the hub's text, "50ns" without a
    // space. Once the laser is connected, its Effective number is shown as "3200 ns", with a
    // space.
    EXPECT_EQ(Text("TACRANGE"), QStringLiteral("Measurement Range: 50ns"));
    objects.Laser.Connected = true;
    objects.Laser.Effective = 3200;
    w.UpdateHardwareTree();
    EXPECT_EQ(Text("TACRANGE"), QStringLiteral("Measurement Range: 3200 ns"));   // the laser's number, not the hub's range text
    // The laser group takes the place of the LED group, and a second refresh keeps one.
    EXPECT_EQ(Groups(), (QStringList{QStringLiteral("MOTOR"), QStringLiteral("KVHUB"), QStringLiteral("TAVORIN")}));
    // A second refresh must not add the TAVORIN group again.
    w.UpdateHardwareTree();
    EXPECT_EQ(Groups(), (QStringList{QStringLiteral("MOTOR"), QStringLiteral("KVHUB"), QStringLiteral("TAVORIN")}));
    EXPECT_EQ(Model().Children(QStringLiteral("TAVORIN")),
              (QStringList{QStringLiteral("TAVORATE"), QStringLiteral("TAVODELAY"), QStringLiteral("TAVOPOWER")}));
}

// The laser's group shows what the laser does at every refresh (its rate after a new time
// range, its delay, its output), in place: a refresh that finds nothing new leaves the tree
// alone, so the widget has nothing to redraw.
TEST_F(HwTreeRefresh, TheLaserNodesFollowTheLaserInPlace) {
    Build(1);
    Shown();
    objects.Laser.Connected = true;
    objects.Laser.RateText = QStringLiteral("10MHz");
    w.UpdateHardwareTree();
    ASSERT_EQ(Model().Children(QStringLiteral("TAVORIN")),
              (QStringList{QStringLiteral("TAVORATE"), QStringLiteral("TAVODELAY"), QStringLiteral("TAVOPOWER")}));
    EXPECT_EQ(Text("TAVOPOWER"), QStringLiteral("Enable: Ready"));

    // Each laser field changes at once, and the group caption picks up the new Name.
    objects.Laser.RateText = QStringLiteral("2.5MHz");
    objects.Laser.DelaySteps = 7;
    objects.Laser.Name = QStringLiteral("PDL 828");
    objects.Laser.StatusText = QStringLiteral("On");
    w.UpdateHardwareTree();
    EXPECT_EQ(Text("TAVORIN"), QStringLiteral("Excitation: PDL 828"));
    EXPECT_EQ(Text("TAVORATE"), QStringLiteral("Repetition Rate: 2.5MHz"));
    EXPECT_EQ(Text("TAVODELAY"), QStringLiteral("Delay: 7 ns"));
    EXPECT_EQ(Text("TAVOPOWER"), QStringLiteral("Enable: On"));
    EXPECT_EQ(Image("TAVOPOWER"), QStringLiteral("POWERON"));
    EXPECT_EQ(Groups(), (QStringList{QStringLiteral("MOTOR"), QStringLiteral("KVHUB"), QStringLiteral("TAVORIN")}));
    // No duplicate-key message may be logged: the laser nodes are rewritten, not added again.
    EXPECT_FALSE(LogText().contains(QStringLiteral("Key is not unique")));

    int changes = 0;
    // Counts Changed signals from here on. A refresh that finds every caption as it is must emit
    // none.
    QObject::connect(&Model(), &HardwareTreeModel::Changed, [&changes] { ++changes; });
    w.UpdateHardwareTree();
    EXPECT_EQ(changes, 0);
}

// However many settings the refresh reads (the program's own hub asks them at every question
// about its focus mounts; the card, the sources), it looks at each settings file once: the
// machine's, and the user's older one that a setting the machine's lacks is looked for in.
TEST_F(HwTreeRefresh, ARefreshLooksAtEachSettingsFileOnce) {
    // A real CKVHub with no hardware attached. The saved DEBUG_Present2 setting makes the build
    // add the EM1FOCUS node, so the refresh reads focus settings.
    CKVHub hub(CKVHub::Surroundings{});
    hub.fDebugNoHub = true;
    hub.SetHubPresent(true);
    hub.SetHubValid(true);
    hub.SetBoards(false, true, true, true);
    Save(QStringLiteral("KVHub\\Focus"), QStringLiteral("DEBUG_Present2"), QStringLiteral("True"));
    objects.Answer.KVHub = &hub;
    objects.Laser.Connected = true;
    Build(1);
    Shown();
    ASSERT_TRUE(Model().Exists(QStringLiteral("EM1FOCUS")));
    // FileChecks is a running count, so only the difference over the one refresh is tested.
    const quint64 before = Reg::ReadBatch::FileChecks();
    w.UpdateHardwareTree();
    const quint64 checks = Reg::ReadBatch::FileChecks() - before;
    // The fixture's hub is put back before the local hub goes out of scope at the end of the test.
    objects.Answer.KVHub = &objects.Hub;
    EXPECT_LE(checks, 2u);
}

TEST_F(HwTreeRefresh, ALitLedKeepsItsGroupBesideAConnectedLaser) {
    objects.Hub.USB = true;
    Build(1);
    Shown();
    objects.Laser.Connected = true;
    objects.Hub.BVOn = true;
    w.UpdateHardwareTree();
    // Both sources are there, so the lit LED can be switched off from its own node.
    EXPECT_EQ(Groups(), (QStringList{QStringLiteral("MOTOR"), QStringLiteral("KVHUB"), QStringLiteral("TAVORIN"), QStringLiteral("BREVITA")}));
    EXPECT_EQ(Text("BVPOWER"), QStringLiteral("Output: On"));
    w.UpdateHardwareTree();
    EXPECT_EQ(Groups(), (QStringList{QStringLiteral("MOTOR"), QStringLiteral("KVHUB"), QStringLiteral("TAVORIN"), QStringLiteral("BREVITA")}));
    // Once it is off the laser alone is the source.
    objects.Hub.BVOn = false;
    // With the output off, BREVITA is dropped and TAVORIN is the last group.
    w.UpdateHardwareTree();
    EXPECT_EQ(Groups(), (QStringList{QStringLiteral("MOTOR"), QStringLiteral("KVHUB"), QStringLiteral("TAVORIN")}));
}

TEST_F(HwTreeRefresh, TacRangeChangeSwapsTheLightSourceGroups) {
    // On the TDC card the source group follows the hub's time range: 200000 ns swaps BREVITA for
    // CHROMIVO, and 100 ns swaps it back. The swapped-in group always goes last.
    ReportCardType(DAQCardType::TDC);
    Build(1);
    Shown();
    EXPECT_TRUE(Model().Exists(QStringLiteral("BREVITA")));
    objects.Hub.RangeNs = 200000;
    w.UpdateHardwareTree();
    EXPECT_FALSE(Model().Exists(QStringLiteral("BREVITA")));
    EXPECT_EQ(Groups().last(), QStringLiteral("CHROMIVO"));
    objects.Hub.RangeNs = 100;
    w.UpdateHardwareTree();
    EXPECT_FALSE(Model().Exists(QStringLiteral("CHROMIVO")));
    EXPECT_EQ(Groups().last(), QStringLiteral("BREVITA"));
}

TEST_F(HwTreeRefresh, SteadyStateLeavesTheAcquisitionCaptionsAlone) {
    Build(1);
    Shown();
    // Puts the window into present mode 3. Under it the refresh leaves NSDELAY at its build value
    // of 12ns although the hub now says 99.
    presentMode.emplace(w, 3);
    objects.Hub.CoaxNs = 99;
    w.UpdateHardwareTree();
    EXPECT_EQ(Text("NSDELAY"), QStringLiteral("Coaxial Delay: 12ns"));
}

TEST_F(HwTreeRefresh, MissingNodesAfterTheLedValuesAreSkipped) {
    Build(1);
    Shown();
    // NSDELAY comes after the LED values in the refresh, so its absence is skipped and the later
    // RTPRESET is still written.
    Model().Remove(QStringLiteral("NSDELAY"));
    card->setRTPreset(45);
    w.UpdateHardwareTree();
    EXPECT_EQ(Text("RTPRESET"), QStringLiteral("RT Preset: 45 seconds")) << "the missing NSDELAY does not stop the refresh";
}

TEST_F(HwTreeRefresh, MissingNodeBeforeTheLedValuesEndsTheRefreshQuietly) {
    Build(1);
    Shown();
    // TURRET comes before the LED values, so the refresh stops there without an error, and
    // RTPRESET keeps its build caption of 30 seconds.
    Model().Remove(QStringLiteral("TURRET"));
    card->setRTPreset(45);
    w.UpdateHardwareTree();
    EXPECT_EQ(Text("RTPRESET"), QStringLiteral("RT Preset: 30 seconds"));
}

TEST_F(HwTreeRefresh, ShutterErrorKeepsItsPictureAndUnknownStateIsFatal) {
    objects.Answer.QV = &objects.Optics;
    objects.Optics.ShutterState = 2;
    Build(1);
    Shown();
    // A shutter state of -1 shows "Error!". The next state, 3, changes the text to Closed, but the
    // ERROR image stays.
    objects.Optics.ShutterState = -1;
    w.UpdateHardwareTree();
    EXPECT_EQ(Text("QVSHUTTER"), QStringLiteral("Shutter: Error!"));
    objects.Optics.ShutterState = 3;
    w.UpdateHardwareTree();
    EXPECT_EQ(Text("QVSHUTTER"), QStringLiteral("Shutter: Closed"));
    EXPECT_EQ(Image("QVSHUTTER"), QStringLiteral("ERROR"));
    // A state outside those handled raises a message box, answered by the queued OK, and then
    // HwFatal.
    objects.Optics.ShutterState = 7;
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_THROW(w.UpdateHardwareTree(), HwFatal);
}

TEST_F(HwTreeRefresh, FocusCaptionsAndTheFocusScanTool) {
    objects.Hub.Focus = {{2, 40.0f}};
    Build(1);
    Shown();
    // 62.6 is shown rounded to the nearest whole percent: 63%.
    objects.Hub.Focus[2] = 62.6f;
    w.UpdateHardwareTree();
    EXPECT_EQ(Text("EM1FOCUS"), QStringLiteral("Emission 1 Focus: 63%"));
    Tool* scan = w.abarMain->FindTool(QStringLiteral("FocusScan"));
    ASSERT_NE(scan, nullptr);
    EXPECT_TRUE(scan->Visible());
    Tool* separator = w.abarMain->FindTool(QStringLiteral("Focus Scan Separator"));
    ASSERT_NE(separator, nullptr);
    EXPECT_TRUE(separator->Visible());
    // Without focus mounts both go.
    objects.Hub.Focus.clear();
    w.UpdateHardwareTree();
    EXPECT_FALSE(scan->Visible());
    EXPECT_FALSE(separator->Visible());
}

TEST_F(HwTreeRefresh, FastMcsSweepsShowTheRunningFormOnlyWithTheCardsSweepPreset) {
    auto item = CurrentItem();
    item->FMCS_lSweeps = 20;
    item->FMCS_lSweepsRemaining = 5;
    item->SetDataValid(true);
    Build(10);
    Shown();
    // Right after Build(10), the current item's remaining and total sweeps are shown.
    EXPECT_EQ(Text("MCS_SWEEPS"), QStringLiteral("Sweeps remaining: 5 of 20")) << "the build's own form";
    // The simulated P7888 without its sweep preset, then with it.
    w.fastMCSmode = 3;
    // The sweep presets are static, process-wide settings. The test switches them and turns both
    // off at the end so they do not carry over.
    MP7888::SetSweepPresetEnabled(false);
    w.UpdateHardwareTree();
    EXPECT_EQ(Text("MCS_SWEEPS"), QStringLiteral("Sweeps: 20"));
    MP7888::SetSweepPresetEnabled(true);
    MP7887::SetSweepPresetEnabled(true);
    // Even with both presets on, mode 1 keeps the plain "Sweeps: 20".
    w.fastMCSmode = 1;   // P7886: never the running form
    w.UpdateHardwareTree();
    EXPECT_EQ(Text("MCS_SWEEPS"), QStringLiteral("Sweeps: 20"));
    w.fastMCSmode = 3;
    w.UpdateHardwareTree();
    EXPECT_EQ(Text("MCS_SWEEPS"), QStringLiteral("Sweeps remaining: 5 of 20"));
    // A remaining count of -1 reads as Continuous.
    item->FMCS_lSweepsRemaining = -1;
    w.UpdateHardwareTree();
    EXPECT_EQ(Text("MCS_SWEEPS"), QStringLiteral("Sweeps: Continuous"));
    MP7887::SetSweepPresetEnabled(false);
    MP7888::SetSweepPresetEnabled(false);
}

TEST_F(HwTreeRefresh, MappingModeKeepsTheMcsCaptionsOfTheBuild) {
    auto item = CurrentItem();
    item->FMCS_lSweeps = 20;
    Build(18);
    Shown();
    // Under Build(18) the refresh keeps the build's "Sweeps: 20" after the item changes to 40.
    item->FMCS_lSweeps = 40;
    w.UpdateHardwareTree();
    EXPECT_EQ(Text("MCS_SWEEPS"), QStringLiteral("Sweeps: 20"));
}

TEST_F(HwTreeRefresh, EmissionFilterCountWithoutItsNodeDoesNotStopTheRefresh) {
    // Only the microscope system (Raman type 1) has the emission filter node.
    objects.Answer.Celvista = &raman;
    // Type 0 builds no EMISSION FILTER node, yet Emissions is set. The refresh must pass over the
    // count and still write RT and Peak presets.
    raman.Type = 0;
    raman.Emissions = 2;
    Build(1);
    Shown();
    ASSERT_FALSE(Model().Exists(QStringLiteral("EMISSION FILTER")));
    card->setRTPreset(45);
    card->setPeakPreset(500);
    w.UpdateHardwareTree();
    EXPECT_EQ(Text("RTPRESET"), QStringLiteral("RT Preset: 45 seconds"));
    EXPECT_EQ(Text("PEAKPRESET"), QStringLiteral("Peak Preset: 500 counts"));

    // With the node it is written.
    raman.Type = 1;
    // The rebuild with type 1 adds the node, so the same Emissions value now reaches a caption.
    Build(1);
    ASSERT_TRUE(Model().Exists(QStringLiteral("EMISSION FILTER")));
    w.UpdateHardwareTree();
    EXPECT_EQ(Text("EMISSION FILTER"), QStringLiteral("Emission filter: BP 650"));
}
