// The mode layer: the mode table against the modes the program knows, the shared card
// acquisition and scan bracket on a recording context, and a mode that only a test builds going
// through New, Start, Stop and the card's events of the real window.
#include "AFMain_ModeHost.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "CardAcquisition.h"
#include "CardDrivenMode.h"
#include "CommandDispatcher.h"
#include "Clock.h"
#include "FakeModeContext.h"
#include "ICardHost.h"
#include "MeasurementTree.h"
#include "ModeContext.h"
#include "ModeRig.h"
#include "ScopedMode.h"
#include "Stream.h"
#include "ModeTable.h"
#include "MeasurementCaptions.h"
#include "MGlobalsTables.h"
#include "RecordingMode.h"
#include "RunGuard.h"
#include "ScanLoop.h"
#include "FastMcsAcquisition.h"
#include "SelectionFixture.h"
#include "TcspcMode.h"
#include "TimeCalibration.h"
#include "TestHome.h"
#include "TestLog.h"
#include "WorkingStore.h"
#include <QTimer>
#include <cmath>
#include <set>

namespace {

// The numbers of the modes whose row the column's test holds for, in table order.
template <class Column>
std::vector<qint16> ModeTableModesWhere(Column column) {
    std::vector<qint16> out;
    for (const ModeRow& row : ModeTable::Rows())
        if (column(row)) out.push_back(row.Number);
    return out;
}

// ---- The table

TEST(ModeTableRows, EveryModeHasItsRowWithNamesCaptionsAndLedOff) {
    struct Case { qint16 mode; const char* name; const char* shown; const char* stored; QStringList captions; bool ledOff; };
    const QStringList none;
    const Case cases[] = {
        {0, "Unknown", "Unknown Measurement Mode", "Unknown", none, false},
        {1, "TCSPC", "Lifetime", "General TCSPC", {"Lifetime"}, false},
        {2, "Anisotropy", "Anisotropy", "Anisotropy", {"Anisotropy"}, false},
        {3, "SteadyState", "Steady State", "SS", {"Steady State"}, true},
        {4, "TRES", "TRES", "TRES2", {"TRES"}, false},
        {5, "TurretScan", "TCSPC Turret Scan", "Turret Scan", {"TCSPC Turret Scan"}, false},
        {6, "MCS", "MCS Lifetime", "MCS", {"MCS Lifetime"}, true},
        {7, "SequentialTCSPC", "Sequential TCSPC", "Sequential TCSPC", {"Sequential TCSPC"}, false},
        {8, "MRVScan", "MRV Scan", "MRV Scan", {"MRV Scan"}, false},
        {9, "GSS", "Gated Steady State", "GSS", {"Gated Steady State"}, true},
        {10, "FastMCS", "Fast MCS", "Fast MCS", {"Fast MCS"}, true},
        {11, "TempScan", "TCSPC Temperature Scan", "Temperature Scan", {"TCSPC Temperature Scan"}, false},
        {12, "MCA3MCS", "Fast MCS (MCA3)", "MCS", {"Fast MCS (MCA3)"}, true},   // stored as mode 6 is
        {13, "MicroTCSPCSingle", "TCSPC Single point", "Microscope TCSPC - Single point", {"TCSPC Single point"}, false},
        {14, "MicroTCSPCScan", "TCSPC multi point Mapping", "Microscope TCSPC - Scanning",
         {"TCSPC multi point Mapping", "TCSPC FLIM"}, false},
        {15, "MicroMCSSingle", "MicroMCS - Single point", "Microscope MCS - Single point", none, false},
        {16, "MicroMCSScan", "MicroMCS - Scan", "Microscope MCS - Scanning", none, false},
        {17, "FastMCSSingle", "Fast MCS Single point", "Fast MCS Single point", {"Fast MCS Single point"}, true},
        {18, "FastMCSMapping", "Fast MCS Mapping", "Fast MCS Mapping", {"Fast MCS Mapping"}, true},
        {19, "FRAPSingle", "FRAP Single Point", "Microscope FRAP - Single Point", {"FRAP Single Point"}, false},
    };
    ASSERT_EQ(ModeTable::Rows().size(), std::size(cases));
    for (const Case& c : cases) {
        const ModeRow* row = ModeTable::Find(c.mode);
        ASSERT_TRUE(row) << c.mode;
        EXPECT_EQ(row->Number, c.mode);
        EXPECT_STREQ(row->Name, c.name);
        EXPECT_EQ(row->DisplayName(), QString::fromLatin1(c.shown)) << c.mode;
        EXPECT_EQ(row->FileName(), QString::fromLatin1(c.stored)) << c.mode;
        EXPECT_EQ(row->Captions(), c.captions) << c.mode;
        EXPECT_EQ(row->LedOff(), c.ledOff) << c.mode;
        for (const QString& caption : c.captions) EXPECT_EQ(ModeTable::FindByCaption(caption), row) << c.mode;
    }
    // A number outside the table reads as no measurement.
    for (qint16 outside : {qint16(-1), qint16(20), qint16(25)})
        EXPECT_EQ(ModeTable::RowOf(outside).DisplayName(), QStringLiteral("Unknown Measurement Mode")) << outside;
    EXPECT_EQ(ModeTable::Find(-1), nullptr);
    EXPECT_EQ(ModeTable::Find(20), nullptr);
}

// Every chooser entry is whole and names itself once: a caption New finds one mode by, a key the
// rule offers one entry by.
TEST(ModeTableRows, ChooserEntriesAreWholeAndUnique) {
    std::set<std::string> keys, captions;
    for (const ModeRow& row : ModeTable::Rows())
        for (const ModeChoice& c : row.Choices) {
            SCOPED_TRACE(c.Caption);
            EXPECT_STRNE(c.Caption, "");
            EXPECT_STRNE(c.Key, "");
            EXPECT_STRNE(c.Icon, "");
            EXPECT_STRNE(c.Kind, "");
            EXPECT_TRUE(keys.insert(c.Key).second) << c.Key;
            EXPECT_TRUE(captions.insert(c.Caption).second);
            EXPECT_EQ(row.ChoiceOf(QString::fromLatin1(c.Caption)), &c);
        }
    // Only the mapping entries store a mapping kind: point by point, and the row scan.
    EXPECT_EQ(ModeTable::FindByCaption(MeasurementCaptions::TCSPCMapping)->ChoiceOf(MeasurementCaptions::TCSPCMapping)->MappingMode, 0);
    EXPECT_EQ(ModeTable::FindByCaption(MeasurementCaptions::TCSPCFLIM)->ChoiceOf(MeasurementCaptions::TCSPCFLIM)->MappingMode, 3);
}

// Every key the chooser's rule offers is an entry of the table: on the instruments that offer
// each entry, nothing is left out for want of one.
TEST(ModeTableRows, EveryKeyTheChooserOffersIsInTheTable) {
    NewMeasurementRule::Catalogue every = ModeTable::ChooserCatalogue();
    for (auto& l : every) l.Built = true;
    NewMeasurementRule::Inputs full;
    full.CardType = 1;
    full.Monos[0] = {true, 1};
    full.Present6602 = true;
    full.ShowGSSMode = true;
    full.P7886Present = true;
    full.MCSSupported = true;
    full.HubPresent = full.BrevitaPresent = full.MRVIsPresent = true;
    full.TurretValid = full.TempControlPresent = true;
    NewMeasurementRule::Inputs microscope = full;
    microscope.MicroscopePresent = true;
    microscope.CardType = 4;
    microscope.LaserConnected = microscope.FRAPActivate = microscope.HubBTypeBiPresent = true;
    std::set<QString> listed;
    for (const NewMeasurementRule::Inputs& in : {full, microscope}) {
        const NewMeasurementRule::Result r = NewMeasurementRule::Build(in, every);
        for (const QString& line : r.Log) EXPECT_FALSE(line.contains(QStringLiteral("not available"))) << line.toStdString();
        for (const auto& e : r.Entries) listed.insert(e.Caption);
    }
    EXPECT_EQ(listed.size(), every.size());
}

// The mapping modes, and they alone, keep a scan file, each of its own kind.
TEST(ModeTableRows, TheMappingModesKeepScanFilesOfTheirKind) {
    for (const ModeRow& row : ModeTable::Rows())
        EXPECT_EQ(row.ScanFile.has_value(), row.Scope == ModeRow::Microscope::Scanning) << row.Number;
    EXPECT_EQ(ModeTable::RowOf(MGlobals::EMode::MicroTCSPCScan).ScanFile, MicroScan::Kind::Tcspc);
    EXPECT_EQ(ModeTable::RowOf(MGlobals::EMode::FastMCSMapping).ScanFile, MicroScan::Kind::FastMcs);
}

TEST(ModeTableRows, CaptionsAreExactAndTheBuiltModesAreOffered) {
    EXPECT_EQ(ModeTable::FindByCaption(QStringLiteral("LIFETIME")), nullptr);
    EXPECT_EQ(ModeTable::FindByCaption(QStringLiteral("Lifetime ")), nullptr);
    EXPECT_EQ(ModeTable::FindByCaption(QString()), nullptr);
    const QList<qint16> built = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 19};
    for (const ModeRow& row : ModeTable::Rows()) EXPECT_EQ(row.Built(), built.contains(row.Number)) << row.Number;
    EXPECT_TRUE(ModeTable::IsCaptionBuilt(QStringLiteral("Lifetime")));
    EXPECT_TRUE(ModeTable::IsCaptionBuilt(QStringLiteral("TCSPC Turret Scan")));
    EXPECT_TRUE(ModeTable::IsCaptionBuilt(QStringLiteral("TCSPC Temperature Scan")));
    EXPECT_TRUE(ModeTable::IsCaptionBuilt(QStringLiteral("Anisotropy")));
    EXPECT_TRUE(ModeTable::IsCaptionBuilt(QStringLiteral("Steady State")));
    EXPECT_TRUE(ModeTable::IsCaptionBuilt(QStringLiteral("Gated Steady State")));
    EXPECT_TRUE(ModeTable::IsCaptionBuilt(QStringLiteral("TRES")));
    EXPECT_TRUE(ModeTable::IsCaptionBuilt(QStringLiteral("TCSPC Single point")));
    EXPECT_TRUE(ModeTable::IsCaptionBuilt(QStringLiteral("Fast MCS Single point")));
    EXPECT_TRUE(ModeTable::IsCaptionBuilt(QStringLiteral("TCSPC multi point Mapping")));
    EXPECT_TRUE(ModeTable::IsCaptionBuilt(QStringLiteral("TCSPC FLIM")));
    EXPECT_TRUE(ModeTable::IsCaptionBuilt(QStringLiteral("Fast MCS Mapping")));
    // A recording mode counts as built while it stands in its row (the unreachable mode 15).
    {
        RecordingModeScope unreachable(15);
        EXPECT_TRUE(ModeTable::IsModeBuilt(15));
    }
    EXPECT_FALSE(ModeTable::IsModeBuilt(15));
}

TEST(ModeTableRows, ColumnsTheWindowReads) {
    const auto modesWith = [](auto column) {
        std::vector<qint16> out;
        for (const ModeRow& row : ModeTable::Rows())
            if (column(row)) out.push_back(row.Number);
        return out;
    };
    using V = std::vector<qint16>;
    EXPECT_EQ(modesWith([](const ModeRow& r) { return r.KeepsTCSPCPresets; }), (V{1, 13, 14}));
    EXPECT_EQ(modesWith([](const ModeRow& r) { return r.RecordsBiasedAmp; }), (V{1, 11, 13, 14}));
    EXPECT_EQ(modesWith([](const ModeRow& r) { return r.AfterRun.has_value(); }),
              (V{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 19}));
    EXPECT_EQ(modesWith([](const ModeRow& r) { return r.StartTools.has_value(); }),
              (V{1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19}));
    EXPECT_EQ(modesWith([](const ModeRow& r) { return r.Groups.Microscope; }), (V{13, 14, 15, 16, 17, 18, 19}));
    EXPECT_EQ(modesWith([](const ModeRow& r) { return r.Groups.TCSPC; }), (V{1, 2, 4, 5, 7, 8, 11, 13, 14, 19}));
    // Lifetime ends a run with Stop off and Erase, Save and SaveAs on, the tree enabled.
    const ModeRow::StopTools t = ModeTable::Find(1)->AfterRun.value();
    EXPECT_EQ((std::vector<int>{t.Start, t.Stop, t.Erase, t.Save, t.SaveAs, t.Open}), (std::vector<int>{-1, 0, 1, 1, 1, -1}));
    EXPECT_TRUE(t.Tree);
}

// What the views show per mode: each column's value, with the modes that have it (every other
// mode has the column's first value).
TEST(ModeTableRows, ViewColumnsSayWhatEachModeShows) {
    using V = std::vector<qint16>;
    const auto modesWhere = [](auto column) { return ModeTableModesWhere(column); };
    using C = ModeRow::McsCounter;
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.Counter == C::CounterBoard; }), (V{6, 15, 16}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.Counter == C::FastCard; }), (V{10, 17, 18}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.Counter == C::MCA3Card; }), (V{12}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.IsMCS(); }), (V{6, 10, 12, 15, 16, 17, 18}));
    // The mapping and never-offered scanning modes preset nothing from the MCS settings.
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.ItemPresets != C::None; }), (V{6, 10, 12, 15, 17}));

    using E = ModeRow::ElapsedPanel;
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.Elapsed == E::CounterSweeps; }), (V{6}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.Elapsed == E::FastSweeps; }), (V{10, 17}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.Elapsed == E::MCA3Sweeps; }), (V{12}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.Elapsed == E::Untouched; }), (V{15}));
    using U = ModeRow::XUnit;
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.Unit == U::Nanometres; }), (V{3, 9}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.Unit == U::Seconds; }), (V{19}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.Unit == U::CounterDwell; }), (V{6, 15}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.Unit == U::FastDwell; }), (V{10, 17, 18}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.Unit == U::MCA3Dwell; }), (V{12}));
    using F = ModeRow::FullXRange;
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.FullX == F::Monochromators; }), (V{3, 9}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.FullX == F::TRESDecays; }), (V{4}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.FullX == F::CounterChannels; }), (V{6}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.FullX == F::FastMappingRange; }), (V{18}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.FullX == F::AcquisitionTime; }), (V{19}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.Norm == ModeRow::PeakNorm::Spectra; }), (V{3}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.Norm == ModeRow::PeakNorm::GatedSpectra; }), (V{9}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.Scope == ModeRow::Microscope::SinglePoint; }), (V{13, 17, 19}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.Scope == ModeRow::Microscope::Scanning; }), (V{14, 18}));

    using K = ModeRow::EraseKind;
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.Erase == K::Decay; }), (V{1, 6, 10, 12, 13, 15, 17}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.Erase == K::Anisotropy; }), (V{2}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.Erase == K::Spectrum; }), (V{3, 9, 19}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.Erase == K::TurretDecay; }), (V{5}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.Erase == K::ByTheMode; }), (V{4, 14, 18}));
    using T = ModeRow::ChannelTime;
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.SavedChannelTime == T::ItemTCal; }), (V{1, 5, 11, 13}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.SavedChannelTime == T::CounterDwell; }), (V{6}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.SavedChannelTime == T::FastDwell; }), (V{10, 17}));
    // A text or legacy export writes the counters' dwell for every MCS-family item.
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.ExportedChannelTime == T::CounterDwell; }), (V{6, 15}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.ExportedChannelTime == T::FastDwell; }), (V{10, 17, 18}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.ExportedChannelTime == T::MCA3Dwell; }), (V{12}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.SavedChannelTime == T::MCA3Dwell; }), (V{12}));

    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.OverTurretPositions; }), (V{5}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.DrawsOwnCurves; }), (V{8}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.LampExcited; }), (V{3, 9}));

    // A number outside the table reads as no measurement.
    EXPECT_EQ(&ModeTable::RowOf(-1), ModeTable::Find(0));
    EXPECT_EQ(&ModeTable::RowOf(20), ModeTable::Find(0));
}

// What the export, import, copy and data-set commands and the item dialog make of each mode's
// items: the spectrum text file, the curve on the clipboard, the legacy export of raw curves,
// the prompt-or-decay choice and the pair's time calibration.
TEST(ModeTableRows, ItemColumnsSayHowEachModesItemsLeaveAndComeBack) {
    using V = std::vector<qint16>;
    const auto modesWhere = [](auto column) { return ModeTableModesWhere(column); };
    using F = ScanTextFormat;
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.TextFormat == F::SteadyState; }), (V{3}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.TextFormat == F::Gated; }), (V{9}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.TextFormat == F::Frap; }), (V{19}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.TextFormat.has_value(); }), (V{3, 9, 19}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.CopiesCurve; }), (V{1, 2, 13}));
    // The mapping modes' curves are exported from the scan file, the TRES scan's from its own.
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.ExportsRawCurves; }), (V{1, 2, 4, 5, 6, 10, 11, 12, 13, 14, 15, 17, 18}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.KeepsTresFile; }), (V{4}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.ComputedPlot != 0; }), (V{2}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.ItemKindChoice; }), (V{1, 5, 6, 10, 11, 12, 13, 17}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.SavedPairSameTCal; }), (V{1, 5, 6, 10, 12, 13}));
}

// What the status bar, the rate meters, the hardware tree's light-source rule and refresh, the
// width report and the tree's item menu and tips do per mode: each column's value, with the modes
// that have it.
TEST(ModeTableRows, ColumnsTheBarsMetersTreesAndMenusRead) {
    using V = std::vector<qint16>;
    const auto modesWhere = [](auto column) { return ModeTableModesWhere(column); };
    // The counter board's MCS settings: the single point on the counter board too, but its
    // rate channels and its alpha figure are only the MCS measurement's.
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.CounterBoardMcsSettings; }), (V{6, 15}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.RatesByMcsCountMode; }), (V{6}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.OwnAlphaFigure; }), (V{6, 10, 12}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return !r.AlphaClickOpensSettings; }), (V{6, 10, 12, 15}));

    using L = ModeRow::LedGroupShown;
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.LedGroup == L::Never; }), (V{6, 15, 16, 18}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.LedGroup == L::OnRefresh; }), (V{17}));
    using R = ModeRow::RefreshedCaptions;
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.Refreshed == R::Timing; }), (V{0, 1, 2, 4, 5, 7, 8, 11, 13, 14, 19}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.Refreshed == R::None; }), (V{3, 9, 15, 16, 18}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.Refreshed == R::CounterBoardMcs; }), (V{6}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.Refreshed == R::FastMcs; }), (V{10, 17}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.Refreshed == R::Mca3Mcs; }), (V{12}));

    using T = ModeRow::ChannelTime;
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.WidthChannelTime == T::CounterDwell; }), (V{6}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.WidthChannelTime == T::FastDwell; }), (V{10, 17, 18}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.WidthChannelTime == T::MCA3Dwell; }), (V{12}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.WidthChannelTime == T::ItemTCal; }), (V{}));

    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.OffersItemProperties; }), (V{1, 10, 11, 13, 17}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.OffersSmartSettings; }), (V{1, 6, 10, 12, 13, 17}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.ItemTipWithoutComment; }), (V{3, 9}));
    EXPECT_EQ(modesWhere([](const ModeRow& r) { return r.KeepsPointPhotos; }), (V{13, 17}));
}

// Every built row makes its mode with itself, and the class takes the microscope part the row
// gives it: the stage calibration and a new anchor run a microscope mode's set-up again through
// its object (a single point's and the photo node), which only a microscope mode's class has.
TEST(ModeTableRows, EveryBuiltModeIsMadeWithItsRowAndHasItsMicroscopePart) {
    TestHome home;
    WorkingStore::InitDiskStore();
    for (const ModeRow& row : ModeTable::Rows()) {
        SCOPED_TRACE(row.Number);
        const QString noSetUp = QStringLiteral("no microscope set-up in mode ") + QString::number(row.Number);
        ModeRig rig;
        rig.UseGraph(ModeRigGraph::ActivePlot);
        std::unique_ptr<Mode> mode = ModeTable::Make(row.Number, rig.Context);
        ASSERT_EQ(mode != nullptr, row.Built());
        if (!mode) continue;
        EXPECT_EQ(&mode->Row(), &row);
        EXPECT_EQ(mode->Number(), row.Number);

        LogSince log;
        log.Take();
        mode->InitMicroscopePhotoNode(QString(), 0, 0, 0);
        EXPECT_EQ(LogHas(log.Take(), noSetUp), row.Scope == ModeRow::Microscope::None);
        // A map's own set-up is the mapping's (InitMicroscopeScanning), not a single point's.
        if (row.Scope == ModeRow::Microscope::Scanning) continue;
        mode->InitMicroscopeSingle();
        EXPECT_EQ(LogHas(log.Take(), noSetUp), row.Scope == ModeRow::Microscope::None);
    }
}

// ---- Time calibrations

// Two calibrations differ when a side that knows its range or its channel width knows another
// one than the other side; what either side does not know (0) never makes them differ.
TEST(TimeCalibrationTest, DiffersOnlyInWhatBothSidesKnow) {
    struct Case {
        TimeCalibration measured, now;
        bool differs;
    };
    const Case cases[] = {
        {{200.0, 0.05f}, {500.0, 0.2f}, true},     // another range and width
        {{200.0, 0.05f}, {200.0, 0.051f}, true},   // the same range calibrated again
        {{200.0, 0.0f}, {500.0, 0.0f}, true},      // uncalibrated, another range
        {{200.0, 0.05f}, {200.0, 0.05f}, false},
        {{0.0, 0.05f}, {500.0, 0.05f}, false},     // read from a file: the range is not known
        {{0.0, 0.05f}, {500.0, 0.2f}, true},
        {{200.0, 0.05f}, {200.0, 0.0f}, false},    // the present range lost its calibration
        {{0.0, 0.0f}, {500.0, 0.2f}, false},       // nothing known of the counts
        // Widths worked out another way, a last bit apart.
        {{0.0, std::nextafter(0.309f, 1.0f)}, {200.0, 0.309f}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.measured.DiffersFrom(c.now), c.differs) << c.measured.Text().toStdString() << " / " << c.now.Text().toStdString();
        EXPECT_EQ(c.now.DiffersFrom(c.measured), c.differs);
    }
    EXPECT_EQ((TimeCalibration{200.0, 0.30864f}.Text()), QStringLiteral("200ns, 0.3086ns/ch"));
    EXPECT_EQ((TimeCalibration{1638.4, 0.0f}.Text()), QStringLiteral("1.64us"));
    EXPECT_EQ((TimeCalibration{2e6, 0.0f}.Text()), QStringLiteral("2ms"));
    EXPECT_EQ((TimeCalibration{0.0, 0.05f}.Text()), QStringLiteral("0.05ns/ch"));
}

// ---- The card acquisition of the scans

// A recording context with a decay as the current item (the card starts into it).
class CardStartFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::Install(&clock);
        const qint32 root = rig.Tree.Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("Root"), QStringLiteral("TICK"));
        auto r = std::make_shared<CTreeItem>();
        r->SetItemType(TreeItemType::NoData);
        rig.Keeper.SetItemData(root, r);
        decay = AddCurve(root, QStringLiteral("Plot-1"), 1);
        context.TreeStateValue.hCurrentItem = decay;
    }
    void TearDown() override { Clock::Install(nullptr); }
    qint32 AddCurve(qint32 parent, const QString& key, qint16 plot) {
        const qint32 h = rig.Tree.Add(parent, MeasurementTree::Child, key, key, QStringLiteral("CROSS"));
        auto d = std::make_shared<CTreeItem>();
        d->SetPlotIndex(plot);
        d->AsDecay();
        rig.Keeper.SetItemData(h, d);
        return h;
    }
    std::shared_ptr<CTreeItem> Item(qint32 h) { return rig.Keeper.ItemData(h); }
    // The card's own lines of the trace (its start and stop).
    QStringList CardLines() const {
        QStringList out;
        for (const QString& e : context.Trace)
            if (e == QStringLiteral("StartDAQCard") || e == QStringLiteral("StopDAQCard")) out << e;
        return out;
    }
    // A log of the fixture's own: the tests read what the starts logged, and the shards of this
    // program run side by side.
    TestHome home;
    FakeClock clock;
    ModeRig rig;
    FakeModeContext& context = rig.Context;
    qint32 decay = 0;
};

using CardAcquisitionTest = CardStartFixture;

TEST_F(CardAcquisitionTest, EndsAsTheCardEnds) {
    int looks = 0;
    bool stop = false;
    context.WhileRunning = [&] {
        clock.AdvanceMs(100);
        if (++looks == 5) context.CardRunningValue = false;   // the preset
    };
    CardAcquisition acquisition(context, QStringLiteral("Test"));
    EXPECT_EQ(acquisition.Run(&stop, 10000), CardAcquisition::Result::Done);
    EXPECT_EQ(CardLines(), QStringList{QStringLiteral("StartDAQCard")});
}

TEST_F(CardAcquisitionTest, StopFlagStopsTheCard) {
    bool stop = false;
    int looks = 0;
    context.WhileRunning = [&] {
        clock.AdvanceMs(100);
        if (++looks == 3) stop = true;
    };
    CardAcquisition acquisition(context, QStringLiteral("Test"));
    EXPECT_EQ(acquisition.Run(&stop, 10000), CardAcquisition::Result::Stopped);
    EXPECT_EQ(CardLines(), (QStringList{QStringLiteral("StartDAQCard"), QStringLiteral("StopDAQCard")}));
    EXPECT_FALSE(context.CardRunningValue);
    // Already stopped: the card does not start at all.
    context.Trace.clear();
    EXPECT_EQ(acquisition.Run(&stop, 10000), CardAcquisition::Result::Stopped);
    EXPECT_TRUE(context.Trace.isEmpty());
}

TEST_F(CardAcquisitionTest, ACardThatDoesNotStartIsRefused) {
    context.StartAnswer = false;
    CardAcquisition acquisition(context, QStringLiteral("Test"));
    EXPECT_EQ(acquisition.Run(nullptr, 10000), CardAcquisition::Result::Refused);
    EXPECT_EQ(CardLines(), QStringList{QStringLiteral("StartDAQCard")});
}

TEST_F(CardAcquisitionTest, ACardThatNeverStopsIsStoppedAtTheTimeOut) {
    context.WhileRunning = [&] { clock.AdvanceMs(250); };
    LogSince log;
    log.Take();
    CardAcquisition acquisition(context, QStringLiteral("AFMain.Scan"));
    EXPECT_EQ(acquisition.Run(nullptr, 3000), CardAcquisition::Result::TimedOut);
    EXPECT_EQ(CardLines(), (QStringList{QStringLiteral("StartDAQCard"), QStringLiteral("StopDAQCard")}));
    EXPECT_GE(clock.MonotonicMs(), 3000);
    EXPECT_TRUE(LogHas(log.Take(), QStringLiteral("AFMain.Scan: the acquisition did not end within 3000 ms, stopping the card")));
}

// ---- The bracket of a card-driven start

TEST_F(CardStartFixture, TheItemIsStartedAroundTheCard) {
    rig.Objects.Answer.QV = &rig.Objects.Optics;
    clock.SetWall(QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30)));
    ASSERT_TRUE(CardDrivenMode::StartDAQCard(context));
    // The shutter opens and the hardware tree shows it before the card starts; the run's look
    // follows the start.
    EXPECT_EQ(rig.Objects.Optics.Calls.Of(QStringLiteral("SetShutter")), QStringList{QStringLiteral("SetShutter(2)")});
    const QStringList expected{QStringLiteral("UpdateHardwareTree"), QStringLiteral("StartDAQCard"),
                               QStringLiteral("Status Acquiring data ... raised HIREDLED"), QStringLiteral("MeasurementTree 0"),
                               QStringLiteral("HardwareTree 0")};
    EXPECT_EQ(context.Trace, expected);
    const std::shared_ptr<CTreeItem> item = Item(decay);
    EXPECT_TRUE(item->NeedsSaved());
    EXPECT_DOUBLE_EQ(item->StartDate(), VbDate::FromDateTime(clock.Now()).Value);
    EXPECT_EQ(rig.Tree.Image(decay), QStringLiteral("FRAME1"));
}

TEST_F(CardStartFixture, InSafeModeThePairIsStartedWithTheItem) {
    const qint32 prompt = AddCurve(rig.Tree.Parent(decay), QStringLiteral("Plot-2"), 2);
    context.TreeStateValue.fSAFEMode = true;
    ASSERT_TRUE(CardDrivenMode::StartDAQCard(context));
    for (const qint32 h : {decay, prompt}) {
        EXPECT_TRUE(Item(h)->NeedsSaved()) << h;
        EXPECT_EQ(rig.Tree.Image(h), QStringLiteral("FRAME1")) << h;
    }
    EXPECT_EQ(Item(prompt)->StartDate(), Item(decay)->StartDate());
}

TEST_F(CardStartFixture, NothingIsStartedWhenTheCardCannot) {
    struct Case {
        const char* name;
        bool noItem, cardReady, cardStarts;
        QStringList shutter;   // what the optics were told
    };
    const Case cases[] = {
        {"no current item", true, true, true, {}},
        {"no card ready", false, false, true, {}},
        {"the card refuses", false, true, false, {QStringLiteral("SetShutter(2)"), QStringLiteral("SetShutter(3)")}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        context.Trace.clear();
        rig.Objects.Optics.Calls.Clear();
        rig.Objects.Answer.QV = &rig.Objects.Optics;
        context.TreeStateValue.hCurrentItem = k.noItem ? 0 : decay;
        context.CardReadyAnswer = k.cardReady;
        context.StartAnswer = k.cardStarts;
        EXPECT_FALSE(CardDrivenMode::StartDAQCard(context));
        EXPECT_EQ(rig.Objects.Optics.Calls.Of(QStringLiteral("SetShutter")), k.shutter);
        EXPECT_FALSE(context.Trace.contains(QStringLiteral("Status Acquiring data ... raised HIREDLED")));
        EXPECT_FALSE(context.Trace.contains(QStringLiteral("MeasurementTree 0")));
        EXPECT_FALSE(Item(decay)->NeedsSaved());
        EXPECT_EQ(rig.Tree.Image(decay), QStringLiteral("CROSS"));
    }
}

// Once the run's end was asked, none of the common starts starts anything: the card is not
// started and the shutter not opened, a scan's acquisition ends as stopped (never as a card
// that refused), a fast MCS card is not touched, and a host-driven wait or pause does not
// wait; each says so once in the log. The mark goes with the run.
TEST_F(CardStartFixture, NoAcquisitionStartsOnceTheRunsEndWasAsked) {
    rig.Objects.Answer.QV = &rig.Objects.Optics;
    RunGuard::AskEnd();   // no run: nothing to end
    {
        ScanLoop loop(context);
        ASSERT_TRUE(loop.Begin());
        EXPECT_FALSE(RunGuard::EndAsked());
        RunGuard::AskEnd();
        EXPECT_TRUE(loop.StopRequested());
        context.Trace.clear();
        LogSince log;
        log.Take();
        EXPECT_FALSE(CardDrivenMode::StartDAQCard(context));
        EXPECT_EQ(CardDrivenMode::StartCardIntoCurrent(context), nullptr);
        EXPECT_EQ(CardAcquisition(context, QStringLiteral("AFMain.StartTRESScan")).Run(nullptr, 10000),
                  CardAcquisition::Result::Stopped);
        std::vector<qint32> buffer;
        FastMcsAcquisition::Request q;
        q.LogPrefix = QStringLiteral("AFMain.StartFastMCS: ");
        const FastMcsAcquisition::Result fast = FastMcsAcquisition(context, 1, true, buffer).Run(q);
        EXPECT_TRUE(fast.Refused);
        EXPECT_FALSE(fast.Erased);
        EXPECT_TRUE(buffer.empty());
        bool looked = false;
        EXPECT_EQ(loop.Wait([&looked] { return looked = true; }, 1000), WaitResult::Stopped);
        EXPECT_FALSE(looked) << "the wait began";
        EXPECT_FALSE(loop.Pause(1000));
        EXPECT_TRUE(*loop.StopFlag());
        EXPECT_EQ(CardLines(), QStringList{});
        EXPECT_EQ(rig.Objects.Optics.Calls.Of(QStringLiteral("SetShutter")), QStringList{});
        EXPECT_FALSE(context.Trace.contains(QStringLiteral("Status Acquiring data ... raised HIREDLED")));
        EXPECT_EQ(rig.Tree.Image(decay), QStringLiteral("CROSS"));
        const QStringList lines = log.Take();
        for (const char* who : {"AFMain.StartDAQCard", "AFMain.StartTRESScan", "AFMain.StartFastMCS", "ScanLoop.Wait"})
            EXPECT_TRUE(LogHas(lines, QString::fromLatin1(who) + QStringLiteral(": the run's end was asked, no acquisition starts")))
                << who;
        EXPECT_TRUE(lines.filter(QStringLiteral("did not start")).isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
    }
    // The next run starts its card.
    EXPECT_FALSE(RunGuard::EndAsked());
    ScanLoop next(context);
    ASSERT_TRUE(next.Begin());
    EXPECT_FALSE(next.StopRequested());
    EXPECT_TRUE(CardDrivenMode::StartDAQCard(context));
    EXPECT_EQ(CardLines(), QStringList{QStringLiteral("StartDAQCard")});
}

// ---- The scan bracket

TEST(ScanLoopTest, BracketsTheRunAndEndsItOnce) {
    FakeModeContext context;
    {
        ScanLoop loop(context);
        ASSERT_TRUE(loop.Begin());
        EXPECT_TRUE(MGlobals::fSystemBusy);
        EXPECT_EQ(context.Trace, (QStringList{QStringLiteral("DisableMenuBar"), QStringLiteral("UpdateToolsStart"),
                                              QStringLiteral("MeasurementTree 0"), QStringLiteral("HardwareTree 0"),
                                              QStringLiteral("Status Acquiring data ... raised HIREDLED")}));
        context.Trace.clear();
        loop.End();
        loop.End();
        EXPECT_FALSE(MGlobals::fSystemBusy);
        EXPECT_EQ(context.Trace, (QStringList{QStringLiteral("Status Ready inset HIGREENLED"),
                                              QStringLiteral("UpdateToolsStop"), QStringLiteral("EnableMenuBar"),
                                              QStringLiteral("MeasurementTree 1"), QStringLiteral("HardwareTree 1"),
                                              QStringLiteral("UpdateHardwareTree")}));
        context.Trace.clear();
        // A run left by an exception ends with the loop.
        ASSERT_TRUE(loop.Begin(QStringLiteral("Scanning 400nm")));
    }
    EXPECT_FALSE(MGlobals::fSystemBusy);
    EXPECT_TRUE(context.Trace.contains(QStringLiteral("Status Ready inset HIGREENLED")));
}

TEST(ScanLoopTest, OneRunAtATime) {
    FakeModeContext context;
    std::optional<RunGuard> other = RunGuard::TryAcquire();
    ASSERT_TRUE(other);
    ScanLoop loop(context);
    EXPECT_FALSE(loop.Begin());
    EXPECT_TRUE(context.Trace.isEmpty());
    other.reset();
    EXPECT_TRUE(loop.Begin());
}

TEST(ScanLoopTest, CommandsEndThePauses) {
    FakeClock clock;
    Clock::Install(&clock);
    FakeModeContext context;
    ScanLoop loop(context);
    ASSERT_TRUE(loop.Begin());
    // Time passes while the loop waits: a full pause ends on the clock.
    QTimer::singleShot(0, [&] { clock.AdvanceMs(600); });
    EXPECT_TRUE(loop.Pause(500));
    // Finish ends the next pause at once, and is told apart from Abort.
    loop.RequestFinish();
    EXPECT_FALSE(loop.Pause(500));
    EXPECT_TRUE(loop.FinishRequested());
    EXPECT_FALSE(loop.AbortRequested());
    EXPECT_TRUE(*loop.StopFlag());
    loop.End();
    Clock::Install(nullptr);
}

// ---- A mode only this test builds, in the real window

TEST_F(SelectionTest, AModeBuiltByATestGoesThroughNewStartStopAndTheCardsEvents) {
    RecordingModeScope scope(MGlobals::EMode::SteadyState);
    RecordingModeScript& s = scope.Script;
    CommandDispatcher commands{w};
    w.Commands = &commands;
    presentMode.emplace(w, 1);
    Choose(QStringLiteral("Steady State"));
    w.NewMeasurement();
    EXPECT_EQ(PresentMode(w), 3);
    EXPECT_EQ(s.Made, 1);

    BarTool("Start").SetEnabled(true);
    w.DispatchTool(QStringLiteral("Start"));
    EXPECT_FALSE(BarTool("Start").Enabled());   // a Full start leaves the tools to the mode
    BarTool("Stop").SetEnabled(true);
    w.DispatchTool(QStringLiteral("Stop"));
    bool cancelErase = false;
    w.DAQCard_AcquireStarted();
    bool cancel = false;
    w.DAQCard_BeforeTick(cancel);
    w.DAQCard_Tick();
    w.DAQCard_AcquireComplete(cancelErase);
    qint32 reason = 1;
    w.DAQCard_PresetReached(reason);
    w.SaveFile();
    EXPECT_EQ(s.Trace, (QStringList{QStringLiteral("Init Steady State from 1"), QStringLiteral("Start"), QStringLiteral("Stop"),
                                    QStringLiteral("AcquireStarted"), QStringLiteral("PollTick"),
                                    QStringLiteral("AcquireComplete"), QStringLiteral("PresetReached 1"),
                                    QStringLiteral("Save")}));
    EXPECT_EQ(s.Made, 1);   // one object for the whole measurement

    // A start the mode gives back offers Start again.
    s.OnStart = [](ModeContext&) { return Mode::StartEnd::GiveStartBack; };
    w.DispatchTool(QStringLiteral("Start"));
    EXPECT_TRUE(BarTool("Start").Enabled());
    w.Commands = nullptr;
}

// The hardware tree is the present row's, whatever class the mode is made of: Lifetime's class
// made for the TCSPC single point's row shows that row's microscope group, which Lifetime's own
// row has not.
TEST_F(SelectionTest, AModeMadeOfAnotherModesClassShowsItsOwnRowsHardwareGroups) {
    const ModeTable::ScopedFactory variant(MGlobals::EMode::MicroTCSPCSingle, [](ModeContext& c, const ModeRow& row) {
        return std::unique_ptr<Mode>(std::make_unique<TcspcMode>(c, row));
    });
    const auto groupsAfterInit = [this](qint16 mode) {
        const ScopedMode present(w, mode);
        const std::shared_ptr<Mode> object = ActiveMode(w);
        EXPECT_NE(dynamic_cast<TcspcMode*>(object.get()), nullptr);
        EXPECT_EQ(object->Number(), mode);
        WindowModeContext(w).MeasurementInitKeepingMode();   // as New empties the trees first
        object->Init(QStringLiteral("Lifetime"), 0);
        return w.HardwareTree().Children(QStringLiteral("ROOT"));
    };
    const QStringList own = groupsAfterInit(MGlobals::EMode::TCSPC);
    EXPECT_TRUE(own.contains(QStringLiteral("KVHUB"))) << own.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(own.contains(QStringLiteral("MICROSCOPE"))) << own.join(QLatin1Char(' ')).toStdString();
    const QStringList variantGroups = groupsAfterInit(MGlobals::EMode::MicroTCSPCSingle);
    EXPECT_TRUE(variantGroups.contains(QStringLiteral("KVHUB"))) << variantGroups.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(variantGroups.contains(QStringLiteral("MICROSCOPE"))) << variantGroups.join(QLatin1Char(' ')).toStdString();
}

TEST_F(SelectionTest, RebuildKeepsTheModesObject) {
    RecordingModeScope scope(MGlobals::EMode::SteadyState);
    Choose(QStringLiteral("Steady State"));
    w.NewMeasurement();
    const std::shared_ptr<Mode> before = ActiveMode(w);
    RebuildMeasurement(w);
    EXPECT_EQ(ActiveMode(w), before);
    EXPECT_EQ(PresentMode(w), 3);
    EXPECT_EQ(scope.Script.Trace, (QStringList{QStringLiteral("Init Steady State from 0"),
                                               QStringLiteral("Init Steady State from 3")}));
}

// The window's present mode is its mode object: the reset leaves no mode (mode 0's row), a
// mode that sets itself up again after the reset stays, and the card hears the present mode's
// facts, not its number.
TEST_F(SelectionTest, ThePresentModeIsTheWindowsObjectAndTheResetClearsIt) {
    EXPECT_EQ(PresentMode(w), 0);
    EXPECT_EQ(ActiveMode(w)->Number(), 0);   // no measurement chosen: answered by its row
    {
        const ScopedMode tres(w, MGlobals::EMode::TRES);
        const std::shared_ptr<Mode> object = ActiveMode(w);
        EXPECT_EQ(&object->Row(), &PresentRow(w));
        EXPECT_EQ(PresentRow(w).Number, 4);
        w.MeasurementInit();
        EXPECT_EQ(PresentMode(w), 0);
        WindowModeContext(w).MeasurementInitKeepingMode();   // nothing present to keep
        EXPECT_EQ(PresentMode(w), 0);
        RestoreActiveMode(w, object);
        WindowModeContext(w).MeasurementInitKeepingMode();
        EXPECT_EQ(ActiveMode(w), object);
    }
    EXPECT_EQ(PresentMode(w), 0);   // the helper put the window's mode back

    struct Case {
        qint16 mode;
        bool lifetimePresets;
        CardModeFacts::Mca3Range range;
        bool anyIndex;
        bool startExpected;
        const char* name;
    } cases[] = {
        {1, true, CardModeFacts::Mca3Range::Card, false, false, "Lifetime"},
        {7, false, CardModeFacts::Mca3Range::Card, false, true, "Sequential TCSPC"},
        {8, false, CardModeFacts::Mca3Range::Card, true, false, "MRV Scan"},
        {10, false, CardModeFacts::Mca3Range::FastMcs, false, false, "Fast MCS"},
        {12, false, CardModeFacts::Mca3Range::Mca3Mcs, false, false, "Fast MCS (MCA3)"},
        {13, false, CardModeFacts::Mca3Range::Card, false, false, "TCSPC Single point"},
    };
    for (const Case& c : cases) {
        const ScopedMode present(w, c.mode);
        const CardModeFacts facts = PresentCardFacts(w);
        EXPECT_EQ(facts.PresetsKeptForLifetime, c.lifetimePresets) << c.mode;
        EXPECT_EQ(facts.RangeSetting, c.range) << c.mode;
        EXPECT_EQ(facts.CurveFromAnyIndex, c.anyIndex) << c.mode;
        EXPECT_EQ(facts.PresetReachedStartExpected, c.startExpected) << c.mode;
        EXPECT_EQ(facts.Name, QString::fromLatin1(c.name)) << c.mode;
    }
}

} // namespace
