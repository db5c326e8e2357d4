// The hardware tree as each measurement mode builds it, against fakes of the instrument.
#include "HwTreeFixture.h"
#include "AbsentTDCDriver.h"
#include "MTDC.h"
#include <cmath>

namespace {

// Expected Dump() text for the root and the Optics group, which the full-tree expectations below
// start with; each row is key | caption | image | tag, indented two spaces for each level of
// depth.
const char* const kOpticsHub =
    "ROOT | System Hardware | PLUS | \n"
    "  MOTOR | Optics | PLUS | \n";

// The LED group as the fixture's defaults build it; in the dumps below it comes last, after any
// acquisition group.
const char* const kBrevita =
    "  BREVITA | Excitation: Brevita | PLUS | \n"
    "    BVRATE | Repetition Rate: 1MHz | BVED_REP | \n"
    "    BVDELAY | Sync Delay: 20ns | DELAY | \n"
    "    BVPOWER | Output: Off | POWEROFF | \n";

// The acquisition group with the hub present; the presets of 30 seconds and 10000 counts come from
// the fixture's state, since no test here sets them.
const char* const kKVHub =
    "  KVHUB | Data Acquisition | PLUS | \n"
    "    NSDELAY | Coaxial Delay: 12ns | DELAY | \n"
    "    TACRANGE | TAC Range: 50ns | RANGE | \n"
    "    RTPRESET | RT Preset: 30 seconds | RT | \n"
    "    PEAKPRESET | Peak Preset: 10000 counts | PEAK | \n";

} // namespace

class HwTreeBuild : public HwTreeTest {};

// Build(n) builds the tree for mode n and returns Model().Dump(), so comparing whole strings
// checks the order of nodes as well as their captions; mode 0 builds no KVHUB group.
TEST_F(HwTreeBuild, ModeZeroHasRootOpticsAndTheLedGroupOnly) {
    EXPECT_EQ(Build(0), QString::fromLatin1(kOpticsHub) + QString::fromLatin1(kBrevita));
    const HardwareNode& r = Model().Node(QStringLiteral("ROOT"));
    // The root is bold and expanded, and its image when expanded is MINUS while the collapsed
    // image in the dump is PLUS.
    EXPECT_TRUE(r.Bold && r.Expanded);
    EXPECT_EQ(r.ExpandedImage, QStringLiteral("MINUS"));
    EXPECT_TRUE(Model().Node(QStringLiteral("BREVITA")).Bold);
}

// In mode 1 the KVHUB group sits between MOTOR and BREVITA.
TEST_F(HwTreeBuild, ModeOneGivesTheAcquisitionGroupBeforeTheLedGroup) {
    EXPECT_EQ(Build(1), QString::fromLatin1(kOpticsHub) + QString::fromLatin1(kKVHub) + QString::fromLatin1(kBrevita));
}

// Mode 6 builds the MCS group in place of KVHUB and no BREVITA group; its captions come from the
// current item's MCS fields set below.
TEST_F(HwTreeBuild, ModeSixHasNoLedGroupFromEitherPass) {
    auto item = CurrentItem();
    item->MCS_iDwellTime = 500;
    item->MCS_sDwellUnits = QStringLiteral("ns");
    item->MCS_lChannels = 1024;
    item->MCS_lSweeps = 10;
    // With data valid and 4 remaining of 10, the caption reads "Sweeps remaining: 4 of 10".
    item->MCS_lSweepsRemaining = 4;
    item->SetDataValid(true);
    // In mode 6 a negative peak preset is shown as "Disabled", not as the number.
    item->MCS_lPeakPreset = -5;
    EXPECT_EQ(Build(6), QString::fromLatin1(kOpticsHub) +
                            QStringLiteral("  MCS | MCS Mode Controls | PLUS | \n"
                                           "    MCS_DWELL | Time per Channel: 500ns | RT | \n"
                                           "    MCS_CHAN | Channels per Sweep: 1024 | CHANPERSWEEP | \n"
                                           "    MCS_SWEEPS | Sweeps remaining: 4 of 10 | SWEEPS | \n"
                                           "    MCS_PEAK | Peak Preset: Disabled | PEAK | \n"
                                           "    MCS_OPTIONS | More Options... |  | \n"));
}

TEST_F(HwTreeBuild, McsSweepsCaptions) {
    struct Case {
        qint32 total, remaining;
        bool valid;
        const char* caption;
    };
    // The "remaining of total" form appears only when the data is valid and remaining differs from
    // total: {10, 4, false} and {10, 10, true} both read "Sweeps: 10", and a total of 0 reads
    // "Continuous".
    const Case cases[] = {
        {10, 4, true, "Sweeps remaining: 4 of 10"},
        {10, 4, false, "Sweeps: 10"},
        {10, 10, true, "Sweeps: 10"},
        {0, 0, true, "Sweeps: Continuous"},
    };
    auto item = CurrentItem();
    for (const Case& c : cases) {
        item->MCS_lSweeps = c.total;
        item->MCS_lSweepsRemaining = c.remaining;
        item->SetDataValid(c.valid);
        // The tree is rebuilt for each case, so each caption is read fresh from the item's fields.
        Build(6);
        EXPECT_EQ(Text("MCS_SWEEPS"), QString::fromLatin1(c.caption)) << c.total << "/" << c.remaining;
    }
}

// Modes 10 and 12 show the same -5 as a number where mode 6 would show "Disabled"; mode 10 also
// builds no MCS_OPTIONS node.
TEST_F(HwTreeBuild, OnlyMcsLifetimeTakesANegativePeakPresetAsDisabled) {
    auto item = CurrentItem();
    item->FMCS_lPeakPreset = -5;
    item->MCA3MCS_lPeakPreset = -5;
    item->MCA3MCS_lDwellIndex = 4;
    item->FMCS_iDwellIndex = 3;
    // The 2.0 ns expected at dwell index 3 is eight times the 0.25 ns per channel of index 0.
    w.fastMCSmode = 2;   // the P7887: 0.25 ns per channel at dwell index 0
    Build(10);
    EXPECT_EQ(Text("MCS_PEAK"), QStringLiteral("Peak Preset: -5"));
    EXPECT_FALSE(Model().Exists(QStringLiteral("MCS_OPTIONS")));
    // The expectation goes through MGlobals::FormatTime so it follows the program's own time
    // formatting rather than a fixed string.
    EXPECT_EQ(Text("MCS_DWELL"), QStringLiteral("Time per Channel: ") + MGlobals::FormatTime(2.0f, 2));
    Build(12);
    EXPECT_EQ(Text("MCS_PEAK"), QStringLiteral("Peak Preset: -5"));
    EXPECT_EQ(Text("MCS_DWELL"), QStringLiteral("Time per Channel: ") + MGlobals::FormatTime(100.0f, 2));
}

TEST_F(HwTreeBuild, ModeThirteenEndsWithTheLedGroupAfterTheMicroscope) {
    Build(13);
    // Groups() lists the top-level groups in order: in mode 13 MICROSCOPE comes after KVHUB and
    // BREVITA is last.
    EXPECT_EQ(Groups(), (QStringList{QStringLiteral("MOTOR"), QStringLiteral("KVHUB"), QStringLiteral("MICROSCOPE"),
                                     QStringLiteral("BREVITA")}));
    EXPECT_EQ(Model().Children(QStringLiteral("MICROSCOPE")).first(), QStringLiteral("OBJECTIVE"));
    Build(14);
    // In mode 14 the microscope group gains ANCHOR ahead of OBJECTIVE and has five children in
    // this order.
    EXPECT_EQ(Model().Children(QStringLiteral("MICROSCOPE")),
              (QStringList{QStringLiteral("ANCHOR"), QStringLiteral("OBJECTIVE"), QStringLiteral("CALIBRATION"),
                           QStringLiteral("STAGE CONTROL"), QStringLiteral("CAMERA")}));
    // No objective chosen yet: the library works with its own, not with an objective of 0.
    EXPECT_EQ(Text("OBJECTIVE"), QStringLiteral("Objective: 10"));
    EXPECT_EQ(Text("CAMERA"), QStringLiteral("Camera: "));
    // The objective saved under Settings\Microscope is read back on the next build, so the caption
    // changes from 10 to 40.
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QStringLiteral("Objective"), 40);
    Build(13);
    EXPECT_EQ(Text("OBJECTIVE"), QStringLiteral("Objective: 40"));
}

// With a TDC card, a hub range of 110000 ns still builds BREVITA, and 110001 ns swaps it for
// CHROMIVO and adds TDCMCS, so only a range strictly above the threshold counts as long.
TEST_F(HwTreeBuild, TacRangeAboveTheTcspcRangesSwapsTheLedGroupForChromivo) {
    ReportCardType(DAQCardType::TDC);
    objects.Hub.RangeNs = 110000;
    Build(1);
    EXPECT_TRUE(Model().Exists(QStringLiteral("BREVITA")));
    EXPECT_FALSE(Model().Exists(QStringLiteral("CHROMIVO")));
    EXPECT_FALSE(Model().Exists(QStringLiteral("TDCMCS")));

    objects.Hub.RangeNs = 110001;
    // TDCMCS is appended at the end of KVHUB and CHROMIVO takes BREVITA's place at the end, with
    // defaults of 10% delay and 40% duration.
    EXPECT_EQ(Build(1), QString::fromLatin1(kOpticsHub) + QString::fromLatin1(kKVHub) +
                            QStringLiteral("    TDCMCS | Sweep Preset: 0 sweeps | SWEEPS | \n"
                                           "  CHROMIVO | Excitation: Chromivo | PLUS | \n"
                                           "    CVDELAY | Delay: 10% | DELAY | \n"
                                           "    CVDURATION | Duration: 40% | RANGE | \n"));
}

// The long ranges' groups follow the range the time-range target reports: with the hub TDC
// card as the card, the card's own range, whatever the hub's TAC says; without a target, no
// range (0), as with no hub.
TEST_F(HwTreeBuild, TheTimeRangeTargetDecidesTheLongRangeGroups) {
    // Overrides only TimeRangeNs, so each case sets the range the card reports through Ns.
    struct CardAt : AbsentTDCDriver {
        double Ns = 0.0;
        double TimeRangeNs() override { return Ns; }
    } tdc;
    struct Case {
        const char* Name;
        std::optional<double> CardNs;   // none: no target
        double HubNs;
        bool Long;
    };
    // The first two cases bracket the boundary: exactly the longest TCSPC range is not long, the
    // next double above it is, so the comparison is strict; the hub's own range is set to disagree
    // each time.
    const double longest = MTDC::LongestTCSPCRangeNs;
    const Case cases[] = {
        {"the card at the longest TCSPC range", longest, 340000.0, false},
        {"the card just past it", std::nextafter(longest, 2 * longest), 50.0, true},
        {"the card on a long range", 340000.0, 100.0, true},
        {"no target", std::nullopt, 340000.0, false},
    };
    ReportCardType(DAQCardType::TDC);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        objects.Hub.RangeNs = c.HubNs;
        if (c.CardNs) {
            tdc.Ns = *c.CardNs;
            // Makes the fixture's time-range target this card; tdc outlives the loop, so only Ns
            // changes between cases.
            objects.TakeRangeOnTDCCard(tdc);
        } else {
            // Without a target the range is taken as 0, so even a hub at 340000 ns gives no
            // long-range groups.
            objects.Answer.TimeRange = nullptr;
        }
        Build(1);
        EXPECT_EQ(Model().Exists(QStringLiteral("CHROMIVO")), c.Long);
        EXPECT_EQ(Model().Exists(QStringLiteral("TDCMCS")), c.Long);
        EXPECT_EQ(Model().Exists(QStringLiteral("BREVITA")), !c.Long);
    }
}

TEST_F(HwTreeBuild, NoHubGivesOpticsAndPresetsOnly) {
    objects.Answer.KVHub = nullptr;
    // Each pair places a device at a position: 1 at 350.0 gives EXMONO at 350nm with tag 0, and 7
    // at 2.0 gives TURRET at position 2 with no tag.
    Place({{1, 350.0}, {2, 450.5}, {4, 0.0}, {7, 2.0}});
    // Without a hub KVHUB holds only the two presets, and no BREVITA group is built.
    EXPECT_EQ(Build(1), QStringLiteral("ROOT | System Hardware | PLUS | \n"
                                       "  MOTOR | Optics | PLUS | \n"
                                       "    EXMONO | Ex Mono: 350nm | MONO | 0\n"
                                       "    EM1MONO | Em Mono 1: 450.5nm | MONO | 1\n"
                                       "    EXMOPOL | Ex Mopol: 0 degrees | MOPOL | 3\n"
                                       "    TURRET | Sample Turret: Position 2 | TURRET | \n"
                                       "  KVHUB | Data Acquisition | PLUS | \n"
                                       "    RTPRESET | RT Preset: 30 seconds | RT | \n"
                                       "    PEAKPRESET | Peak Preset: 10000 counts | PEAK | \n"));
}

TEST_F(HwTreeBuild, HubNodesFollowTheBoardsFocusMountsAndStirrers) {
    // Focus entries 1 and 4 give EXFOCUS and EX2FOCUS, the stirrer board gives STIRRERS, MRV is
    // added at the end of KVHUB and Delays false leaves out NSDELAY.
    objects.Hub.Focus = {{1, 40.0f}, {4, 75.0f}};
    objects.Hub.Stirrers = {-1};   // the stirrer board
    objects.Hub.MRV = true;
    objects.Hub.Delays = false;
    Build(1);
    EXPECT_EQ(Model().Children(QStringLiteral("MOTOR")),
              (QStringList{QStringLiteral("EXFOCUS"), QStringLiteral("EX2FOCUS"), QStringLiteral("STIRRERS")}));
    EXPECT_EQ(Text("EX2FOCUS"), QStringLiteral("Excitation 2 Focus: 75%"));
    EXPECT_EQ(Model().Node(QStringLiteral("EX2FOCUS")).Tag.toInt(), 9);
    EXPECT_EQ(Model().Children(QStringLiteral("KVHUB")),
              (QStringList{QStringLiteral("TACRANGE"), QStringLiteral("RTPRESET"), QStringLiteral("PEAKPRESET"), QStringLiteral("MRV")}));

    // A hub that did not answer at start-up: no focus nodes, but the stirrers are still asked.
    objects.Hub.Valid = false;
    // The asks are cleared so the count below comes only from this second build.
    objects.Hub.Asks.Clear();
    Build(1);
    EXPECT_EQ(Model().Children(QStringLiteral("MOTOR")), QStringList{QStringLiteral("STIRRERS")});
    EXPECT_GT(objects.Hub.Asks.Count(QStringLiteral("Stir_IsPresent")), 0);
}

// The spectrometer's shutter node needs a monochromator placed first; a shutter state of -1 shows
// "Error!" with the ERROR image.
TEST_F(HwTreeBuild, SpectrometerOpticsShutterAndDetector) {
    objects.Answer.QV = &objects.Optics;
    Build(0);
    EXPECT_FALSE(Model().Exists(QStringLiteral("QVSHUTTER"))) << "no monochromator registered";
    Place({{2, 500.0}});
    objects.Optics.ShutterState = -1;
    w.fAddQVSCDNode = true;
    Build(0);
    EXPECT_EQ(Text("QVSHUTTER"), QStringLiteral("Shutter: Error!"));
    EXPECT_EQ(Image("QVSHUTTER"), QStringLiteral("ERROR"));
    // The detector node appears only with fAddQVSCDNode set, and its caption has no unit on the
    // first build.
    EXPECT_EQ(Text("QVSCD"), QStringLiteral("R928 Detector HV: 950")) << "no unit until the first refresh";
}

TEST_F(HwTreeBuild, RamanSystemWithOneSlitAndOneGrating) {
    objects.Answer.Celvista = &raman;
    // With a single slit no SLIT node is built, and the dump shows no HOLE node for one hole
    // either; Brevita false drops the LED group.
    raman.Slits = 1;
    raman.Gratings = 1;
    raman.Holes = 1;
    raman.Edges = 2;
    Place({{1, 350.0}});
    objects.Hub.Brevita = false;
    // The micro sign U+00B5, so the slit caption reads 200µm.
    const QString mu(QChar(0xB5));
    EXPECT_EQ(Build(0), QStringLiteral("ROOT | System Hardware | PLUS | \n"
                                       "  MOTOR | Optics | PLUS | \n"
                                       "    EXMONO | Ex Mono: 350nm | MONO | 0\n"
                                       "    FILTER | ND Filter: 1.5 | FILTER_WHEEL | 23\n"
                                       "    GRATING | Grating: 600g/mm | GRATING | 23\n"
                                       "    EDGE_FILTER | Edge filter: LP 500 | RATE | 23\n"
                                       "    SPECTRUM | Video / Spectrum | SPECTRUM | \n"
                                       "    RAMANSHUTTER | Shutter: Open | SHUTTER | \n"));
    raman.Slits = 3;
    Build(0);
    EXPECT_EQ(Text("SLIT"), QStringLiteral("Slit: 200") + mu + QStringLiteral("m"));
}

// Type 1 builds HOLE, the emission filter, VIDEO and the microscope-mode node, and no GRATING or
// SPECTRUM.
TEST_F(HwTreeBuild, RamanTypeOneIsTheMicroscopeSystem) {
    objects.Answer.Celvista = &raman;
    raman.Type = 1;
    raman.Emissions = 3;
    raman.Mode = 1;
    Place({{1, 350.0}});
    objects.Hub.Brevita = false;
    Build(0);
    EXPECT_EQ(Model().Children(QStringLiteral("MOTOR")),
              (QStringList{QStringLiteral("FILTER"), QStringLiteral("HOLE"), QStringLiteral("EDGE_FILTER"),
                           QStringLiteral("EMISSION FILTER"), QStringLiteral("VIDEO"), QStringLiteral("CELVISTA MIVANTIS VISU")}));
    EXPECT_EQ(Text("EMISSION FILTER"), QStringLiteral("Emission filter: BP 650"));
    EXPECT_EQ(Text("CELVISTA MIVANTIS VISU"), QStringLiteral("Microscope mode: Time resolved"));
}

// A shutter state of 0 is not a known state and the build throws HwFatal.
TEST_F(HwTreeBuild, UnknownShutterStateIsFatal) {
    objects.Answer.QV = &objects.Optics;
    Place({{1, 350.0}});
    objects.Optics.ShutterState = 0;
    // The fatal path shows a message box before throwing, so the scripted prompt needs an answer
    // queued.
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_THROW(Build(0), HwFatal);
}

// A mode with no case is fatal: the box is titled "Fatal Error" and the log names the mode.
TEST_F(HwTreeBuild, ModeTwentyIsFatalAfterTheCaseElseLine) {
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_THROW(Build(20), HwFatal);
    ASSERT_FALSE(prompt.Asks().empty());
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Fatal Error"));
    QFile log(AppPaths::LogFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromLatin1(log.readAll()).contains(QStringLiteral("AFMain.InitHardwareTree: Case Else, uMode = 20")));
}

TEST_F(HwTreeBuild, RemovingAMissingGroupChangesNothing) {
    const QString before = Build(1);
    // Mode 1 builds no CHROMIVO, so removing it leaves the dump unchanged, while removing KVHUB
    // removes its children too.
    w.RemoveNodeGroup(QStringLiteral("CHROMIVO"));
    EXPECT_EQ(Model().Dump(), before);
    w.RemoveNodeGroup(QStringLiteral("KVHUB"));
    EXPECT_FALSE(Model().Exists(QStringLiteral("RTPRESET")));
}

TEST_F(HwTreeBuild, EnabledStateReadsBack) {
    w.SetHardwareTreeEnabled(false);
    EXPECT_FALSE(w.HardwareTreeEnabled());
    w.SetHardwareTreeEnabled(true);
    EXPECT_TRUE(w.HardwareTreeEnabled());
}

// UpdateListBar is fatal every time it is called and logs that UpdateHardwareTree replaces it.
TEST_F(HwTreeBuild, RetiredListBarEntryIsFatal) {
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_THROW(w.UpdateListBar(), HwFatal);
    QFile log(AppPaths::LogFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromLatin1(log.readAll())
                    .contains(QStringLiteral("AFMain.UpdateListBar: deprecated function called.  This function has been replaced by UpdateHardwareTree.")));
}
