// The set-up every microscope mode shares (the tree per mode, SAFE pairs, the tools, the Fast
// MCS values in the Fast MCS point's items, the photo of a map, the FRAP axis) and the single
// point's nodes (the photo with its marker, the library's point-of-interest selection) against
// the recording context; the TCSPC point's start, presets and item view.
#include "ModeRig.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "Clock.h"
#include "FakeGraph.h"
#include "FakeInstrumentObjects.h"
#include "FakeModeContext.h"
#include "FakeOculith.h"
#include "ICelvista.h"
#include "MGlobals.h"
#include "MGlobalsSettings.h"
#include "McsState.h"
#include "MeasurementTree.h"
#include "MicroFastMcsSingleMode.h"
#include "MicroScanDocument.h"
#include "MicroTcspcSingleMode.h"
#include "MicroscopeSetUp.h"
#include "ModeTable.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "Tool.h"
#include "WorkingStore.h"
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace {

using MGlobals::EMode;

// The recording context with a bar: every tool asked for exists (per band), so the test reads
// the states the set-up left.
class ToolsModeContext : public FakeModeContext {
public:
    // FindTool makes a tool the first time a key is asked for, so no lookup fails and later
    // lookups return the same object, which the map owns. The map key joins band and key:
    // FindTool("Save", "") files under "/Save", and FindTool("TCSPCPrompt", "mnuFile") under
    // "mnuFile/TCSPCPrompt".
    Tool* FindTool(const QString& key, const QString& band) override {
        // operator[] inserts an empty pointer for a new key, and the next line fills it, so the
        // returned pointer is never null.
        std::unique_ptr<Tool>& t = Tools[band + QLatin1Char('/') + key];
        if (!t) t = std::make_unique<Tool>(key);
        return t.get();
    }
    // Tools with no band share the empty band, so At("Save") and a set-up call to FindTool("Save",
    // "") reach the same tool.
    Tool& At(const char* key, const char* band = "") { return *FindTool(QString::fromLatin1(key), QString::fromLatin1(band)); }
    // Clearing this map drops every tool, so the next lookup of any key starts from a newly made
    // tool.
    std::map<QString, std::unique_ptr<Tool>> Tools;
};

// A Raman link of a given type that records what the microscope set-up asks of it.
class MicroRaman : public AbsentCelvista {
public:
    // Tests change Type to choose the set-up's path: with 1 the point of interest switches the
    // microscope mode, while with 2 or 0 no mode call is made.
    qint32 RamanType() const override { return Type; }
    // The mode number is recorded with the call, so tests can compare the exact ordered list, e.g.
    // "SetMicroscopeMode(0)" before a selection and "SetMicroscopeMode(1)" at start.
    void SetMicroscopeMode(qint32 mode) override { Calls << QStringLiteral("SetMicroscopeMode(%1)").arg(mode); }
    void UnloadVideoForm() override { Calls << QStringLiteral("UnloadVideoForm"); }
    qint32 Type = 1;
    QStringList Calls;
};

// Writes one setting under the "Kestrova" application name. SetUp uses it to seed the values the
// set-up reads back.
void SaveMicroSetting(const char* section, const char* key, const QVariant& v) {
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QString::fromLatin1(section), QString::fromLatin1(key), v);
}

class MicroscopeSetUpTest : public ::testing::Test {
protected:
    // The disk store is made first, before any tree item is stored. The empty graph and the
    // library and Raman link set on the objects' answer are what the set-up gets when it asks for
    // them.
    void SetUp() override {
        WorkingStore::InitDiskStore();
        c.GraphValue = &graph;   // empty: the set-up adds the window's plots itself
        objects.Answer.MicroscopeLibrary = &library;
        objects.Answer.Celvista = &raman;
        // These offsets show up later as a photo item's MicroscopeX/Y (12 and -7) and in the
        // marker call "ShowPhotoWithMarker(...,12,-7)".
        SaveMicroSetting("Settings\\Microscope\\Calibration", "XPinholeOffset", 12);
        SaveMicroSetting("Settings\\Microscope\\Calibration", "YPinholeOffset", -7);
        // The FastMCS settings below are the values the Fast MCS tests expect in every item: dwell
        // index 3, range 2048, sweeps 700 (also the sweeps remaining) and peak preset 9000.
        c.McsValues.fastMCSmode = 1;
        SaveMicroSetting("Settings\\FastMCS", "Debug", "True");
        SaveMicroSetting("Settings\\FastMCS", "DwellIndex", 3);
        SaveMicroSetting("Settings\\FastMCS", "Range", 2048);
        SaveMicroSetting("Settings\\FastMCS", "Sweeps", 700);
        SaveMicroSetting("Settings\\FastMCS", "PeakPreset", 9000);
    }
    // Undoes SetUp in reverse order: the items go before the disk store is released.
    void TearDown() override {
        store.Clear();
        WorkingStore::Release();
    }
    // Both set-up steps of a single point, or the photo node alone for a map.
    void Build(qint16 mode, const QString& photo = QString()) {
        // Each Build makes a new set-up through UseMode. The tree, store and context are the
        // fixture's, so a later Build in the same test works on what the earlier one left.
        UseMode(mode);
        // The scan and mapping modes skip the single-point step. In the node table below they get
        // PHOTO and the MicroscopeScan start node from the photo-node step alone.
        if (mode != EMode::MicroTCSPCScan && mode != EMode::FastMCSMapping) setUp->InitMicroscopeSingle();
        setUp->InitMicroscopePhotoNode(photo, 0, 0, 0);
    }
    // The tree as "key:text:icon<parent key", in tree order.
    QStringList Nodes() const {
        // Walks the tree depth-first with an explicit stack. The next sibling is pushed before the
        // first child, so the child is popped first and a node's whole subtree comes before its
        // siblings. Handle 0 means "no node" and is skipped. Example: ROOT with children PHOTOS
        // (holding PHOTO) and MicroscopeScan gives ROOT, PHOTOS, PHOTO, MicroscopeScan.
        QStringList out;
        std::vector<qint32> stack{tree.FirstTopLevel()};
        while (!stack.empty()) {
            const qint32 h = stack.back();
            stack.pop_back();
            if (!h) continue;
            const qint32 parent = tree.Parent(h);
            // A top-level node has parent 0 and gets an empty parent key, e.g. "ROOT:Microscope
            // TCSPC:PLOT<".
            out << tree.Key(h) + QLatin1Char(':') + tree.Text(h) + QLatin1Char(':') + tree.Image(h) + QLatin1Char('<') +
                       (parent ? tree.Key(parent) : QString());
            stack.push_back(tree.NextSibling(h));
            stack.push_back(tree.FirstChild(h));
        }
        return out;
    }
    // Looks the item up through the node's handle by key. Test 239 asserts non-null before using
    // it.
    std::shared_ptr<CTreeItem> Item(const char* key) const { return store.ItemData(tree.HandleByKey(QString::fromLatin1(key))); }

    TestHome home;
    Ui::ScriptedPrompt prompt;
    FakeOculith library;
    MicroRaman raman;
    ModeRigOf<ToolsModeContext> rig;
    MeasurementTree& tree = rig.Tree;
    CTreeItemStorageIUnknown& store = rig.Keeper;
    FakeGraph& graph = rig.Graph;
    FakeInstrumentObjects& objects = rig.Objects;
    ToolsModeContext& c = rig.Context;
    // The set-up of the mode a test builds (UseMode makes it for that mode).
    std::unique_ptr<MicroscopeSetUp> setUp = std::make_unique<MicroscopeSetUp>(c, c, ModeTable::RowOf(0));
    // The context's present mode is set before the set-up is made from the row of the same number,
    // so the two agree unless a test builds its own row, as the variant test does.
    void UseMode(qint16 mode) {
        c.PresentModeNumber = mode;
        setUp = std::make_unique<MicroscopeSetUp>(c, c, ModeTable::RowOf(mode));
    }
};

TEST_F(MicroscopeSetUpTest, EachModeGetsItsNodes) {
    struct Case {
        qint16 mode;
        bool safe;
        QStringList nodes;
        const char* current;   // the key of hCurrentItem (SAFE: the pair's, which the window adds)
    };
    // %1 takes the per-mode root text, e.g. "ROOT:Microscope TCSPC:PLOT<".
    const QString root = QStringLiteral("ROOT:%1:PLOT<");
    const QString photos = QStringLiteral("PHOTOS:Photos:FOLDER_CLOSED<ROOT");
    const QString photo = QStringLiteral("PHOTO:Photo:PHOTO<PHOTOS");
    const QString micro = QStringLiteral("Micro:Select point of interest:SELECT_POINT<ROOT");
    const QString start = QStringLiteral("MicroscopeScan:Click here to begin:START<ROOT");
    const QStringList pointCurves{QStringLiteral("Plot-1:Prompt:CROSS<ROOT"), QStringLiteral("Plot-2:Decay:CROSS<ROOT")};
    // Each case lists the whole tree in Nodes() order. The current key is checked only where it is
    // non-null, because in SAFE mode the pair the window adds would be current.
    const Case cases[] = {
        {EMode::MicroTCSPCSingle, false, QStringList{root.arg("Microscope TCSPC"), photos, micro} + pointCurves, "Plot-1"},
        {EMode::MicroTCSPCScan, false, {root.arg("Microscope TCSPC"), photos, photo, start}, "MicroscopeScan"},
        {EMode::FastMCSSingle, false, QStringList{root.arg("Microscope FAST MCS"), photos, micro} + pointCurves, "Plot-1"},
        {EMode::FastMCSMapping, false, {root.arg("Microscope FAST MCS"), photos, photo, start}, "MicroscopeScan"},
        {EMode::FRAPSingle, false, {root.arg("Microscope FRAP"), photos, micro, "Plot-1:Plot 1:CROSS<ROOT"}, "Plot-1"},
        // SAFE pairs take the place of the working nodes, whatever the mode.
        {EMode::MicroTCSPCSingle, true, {root.arg("Microscope TCSPC"), photos}, nullptr},
        {EMode::FastMCSMapping, true, {root.arg("Microscope FAST MCS"), photos, photo}, nullptr},
    };
    // The cases share one tree and context. Trace is cleared per case, and each Build rebuilds the
    // nodes.
    for (const Case& k : cases) {
        c.Trace.clear();
        c.TreeStateValue.fSAFEMode = k.safe;
        // Nine is a value the set-up must overwrite: a SAFE build is expected to leave the prompt
        // count at 0.
        c.TreeStateValue.iPromptCount = c.TreeStateValue.iDecayCount = 9;
        Build(k.mode);
        EXPECT_EQ(Nodes(), k.nodes) << k.mode << " " << k.safe;
        // An "AddSAFEPair" entry must appear exactly when the case is SAFE.
        EXPECT_EQ(c.Trace.contains(QStringLiteral("AddSAFEPair")), k.safe) << k.mode;
        if (k.current) {
            EXPECT_EQ(tree.Key(c.TreeStateValue.hCurrentItem), QString::fromLatin1(k.current)) << k.mode;
        }
        // The tree is locked and unlocked during the set-up. The last "MeasurementTree 0" must
        // come before the last "MeasurementTree 1", so the set-up ends with the tree enabled. If
        // there is no "0" at all, lastIndexOf gives -1 and the check still holds.
        EXPECT_TRUE(c.Trace.contains(QStringLiteral("MeasurementTree 1"))) << k.mode;
        EXPECT_EQ(c.Trace.lastIndexOf(QStringLiteral("MeasurementTree 0")) < c.Trace.lastIndexOf(QStringLiteral("MeasurementTree 1")),
                  true)
            << k.mode;
        if (k.safe) {
            EXPECT_EQ(c.TreeStateValue.iPromptCount, 0);
        }
    }
}

TEST_F(MicroscopeSetUpTest, TheWorkingItemsOfAPointAndAMap) {
    // A TCSPC point builds a Prompt curve at plot index 1 and a Decay curve at index 2, and the
    // Micro node cannot be renamed.
    Build(EMode::MicroTCSPCSingle);
    EXPECT_EQ(Item("Plot-1")->ItemType(), TreeItemType::Prompt);
    EXPECT_EQ(Item("Plot-1")->PlotIndex(), 1);
    EXPECT_EQ(Item("Plot-2")->ItemType(), TreeItemType::Decay);
    EXPECT_EQ(Item("Plot-2")->PlotIndex(), 2);
    EXPECT_EQ(Item("Micro")->ItemName(), QStringLiteral("MICRO"));
    EXPECT_FALSE(Item("Micro")->CanRename());
    EXPECT_EQ(tree.Tag(tree.HandleByKey(QStringLiteral("ROOT"))), QStringLiteral("3"));
    EXPECT_EQ(tree.Selected(), tree.HandleByKey(QStringLiteral("Plot-1")));
    // With the counts reset before the build, each is 1 after the point adds one Prompt and one
    // Decay curve.
    EXPECT_EQ(c.TreeStateValue.iPromptCount, 1);
    EXPECT_EQ(c.TreeStateValue.iDecayCount, 1);

    // A map built on the same fixture replaces the point's nodes. Its photo item takes the
    // calibration offsets saved in SetUp.
    Build(EMode::FastMCSMapping);
    const auto photo = Item("PHOTO");
    EXPECT_EQ(photo->ItemName(), QStringLiteral("PHOTO"));
    EXPECT_TRUE(photo->CanComment());
    EXPECT_TRUE(photo->CanRename());
    EXPECT_EQ(photo->MicroscopeX(), 12);
    EXPECT_EQ(photo->MicroscopeY(), -7);
    const qint32 start = tree.HandleByKey(QStringLiteral("MicroscopeScan"));
    // The start node is shown in bold with its own colour, and its item's name is shorter than the
    // node's text.
    EXPECT_TRUE(tree.Bold(start));
    EXPECT_EQ(tree.ForeColor(start), 0x0000C0u);
    EXPECT_EQ(Item("MicroscopeScan")->ItemName(), QStringLiteral("Click here..."));
    // A map selects the root, while the point above selects Plot-1.
    EXPECT_EQ(tree.Selected(), tree.HandleByKey(QStringLiteral("ROOT")));
}

TEST_F(MicroscopeSetUpTest, TheFastMcsPointCarriesTheCardsValuesInEveryItem) {
    // Only the single-point step runs first, so the root at this stage is the provisional one.
    UseMode(EMode::FastMCSSingle);
    setUp->InitMicroscopeSingle();
    // The provisional root has the values and its own text.
    EXPECT_EQ(tree.Text(tree.HandleByKey(QStringLiteral("ROOT"))), QStringLiteral("Microscope FASTMCS"));
    const auto expectValues = [](const CTreeItem& item, const char* which) {
        EXPECT_EQ(item.FMCS_iDwellIndex, 3) << which;
        EXPECT_EQ(item.FMCS_iRange, 2048) << which;
        EXPECT_EQ(item.FMCS_lSweeps, 700) << which;
        // The sweeps remaining start equal to the sweeps setting, 700.
        EXPECT_EQ(item.FMCS_lSweepsRemaining, 700) << which;
        EXPECT_EQ(item.FMCS_lPeakPreset, 9000) << which;
    };
    expectValues(*Item("ROOT"), "provisional root");
    setUp->InitMicroscopePhotoNode(QString(), 0, 0, 0);
    EXPECT_EQ(tree.Text(tree.HandleByKey(QStringLiteral("ROOT"))), QStringLiteral("Microscope FAST MCS"));
    expectValues(*Item("Plot-1"), "prompt");
    expectValues(*Item("Plot-2"), "decay");
    // The TCSPC point's items carry none.
    Build(EMode::MicroTCSPCSingle);
    EXPECT_EQ(Item("Plot-2")->FMCS_lSweeps, 0);
    // The rate bar goes and the X axis spans the range, as for every Fast MCS measurement.
    Build(EMode::FastMCSSingle);
    // A Fast MCS build hides the rate bar and records "RateBar 0".
    EXPECT_TRUE(c.Trace.contains(QStringLiteral("RateBar 0")));
}

TEST_F(MicroscopeSetUpTest, EveryNodeOfAFastMcsPointOrMapCarriesTheCardsDwell) {
    // Whichever node is current, the graph's channels are the multiscaler's: the information
    // bar and the hardware tree read its dwell and range from that node's item. Photos the
    // camera adds later take them too.
    struct Case {
        // The node keys each mode must carry the card's values on, including the photo added after
        // the build.
        qint16 mode;
        std::vector<const char*> nodes;
    };
    const Case cases[] = {
        {EMode::FastMCSSingle, {"ROOT", "PHOTOS", "Micro", "Photo-1", "Plot-1", "Plot-2"}},
        {EMode::FastMCSMapping, {"ROOT", "PHOTOS", "PHOTO", "Photo-1", "MicroscopeScan"}},
    };
    for (const Case& k : cases) {
        Build(k.mode);
        // A photo added after the set-up becomes "Photo-1" and must carry the same dwell, range
        // and sweeps.
        c.MicroScan().AddPhotoItem(QStringLiteral("Cells"), QStringLiteral("/photos/cells.png"));
        for (const char* key : k.nodes) {
            ASSERT_NE(Item(key), nullptr) << k.mode << " " << key;
            EXPECT_EQ(Item(key)->FMCS_iDwellIndex, 3) << k.mode << " " << key;
            EXPECT_EQ(Item(key)->FMCS_iRange, 2048) << k.mode << " " << key;
            EXPECT_EQ(Item(key)->FMCS_lSweeps, 700) << k.mode << " " << key;
        }
    }
    // The TCSPC point's and map's nodes carry none.
    Build(EMode::MicroTCSPCSingle);
    c.MicroScan().AddPhotoItem(QStringLiteral("Cells"), QStringLiteral("/photos/cells.png"));
    // For TCSPC builds the range stays 0 on every node, the added photo included.
    for (const char* key : {"ROOT", "PHOTOS", "Micro", "Photo-1"}) EXPECT_EQ(Item(key)->FMCS_iRange, 0) << key;
    Build(EMode::MicroTCSPCScan);
    for (const char* key : {"ROOT", "PHOTOS", "PHOTO", "MicroscopeScan"}) EXPECT_EQ(Item(key)->FMCS_iRange, 0) << key;
}

TEST_F(MicroscopeSetUpTest, ToolsOfEachMode) {
    struct Case {
        qint16 mode;
        bool safe;
        bool save, start, erase, revX, promptDecay;
    };
    const Case cases[] = {
        {EMode::MicroTCSPCSingle, false, true, true, true, true, true},
        {EMode::MicroTCSPCScan, false, false, false, false, true, false},
        {EMode::FastMCSSingle, false, true, true, true, false, true},
        {EMode::FastMCSMapping, false, false, false, false, false, false},
        {EMode::FRAPSingle, false, false, true, true, false, false},
        {EMode::MicroTCSPCSingle, true, true, true, true, true, true},
        {EMode::FRAPSingle, true, false, true, true, false, false},
    };
    for (const Case& k : cases) {
        // Every tool starts in the state the set-up must change.
        c.Tools.clear();
        // These three start disabled, and every mode, SAFE or not, must enable them.
        for (const char* key : {"AllTraces", "LogLin", "FwHm"}) c.At(key).SetEnabled(false);
        // Each tool is primed opposite to the expected result, so a pass shows the set-up wrote
        // that state rather than left it.
        c.At("Save").SetEnabled(!k.save);
        c.At("Start").SetEnabled(!k.start);
        c.At("Erase").SetEnabled(!k.erase);
        c.At("RevX").SetEnabled(!k.revX);
        // The separator and the two buttons start visible outside SAFE and hidden in SAFE. The
        // expectation below is the reverse: visible only in SAFE.
        for (const char* key : {"Star Trek Separator", "bStarTrek", "bPeakMatch"}) c.At(key).SetVisible(!k.safe);
        // Only TCSPCPrompt is primed; TCSPCDecay is checked below against the same flag.
        c.At("TCSPCPrompt", "mnuFile").SetVisible(!k.promptDecay);
        // bAddPair starts visible and ExitSep hidden; the set-up must hide the first and show the
        // second in every case.
        c.At("bAddPair", "mnuFile").SetVisible(true);
        c.At("ExitSep", "mnuFile").SetVisible(false);
        c.TreeStateValue.fSAFEMode = k.safe;
        Build(k.mode);
        const QString at = QStringLiteral("mode %1 safe %2").arg(k.mode).arg(k.safe);
        EXPECT_EQ(c.At("Save").Enabled(), k.save) << at.toStdString();
        EXPECT_EQ(c.At("Start").Enabled(), k.start) << at.toStdString();
        EXPECT_EQ(c.At("Erase").Enabled(), k.erase) << at.toStdString();
        EXPECT_EQ(c.At("RevX").Enabled(), k.revX) << at.toStdString();
        for (const char* key : {"AllTraces", "LogLin", "FwHm"}) EXPECT_TRUE(c.At(key).Enabled()) << key << at.toStdString();
        for (const char* key : {"Star Trek Separator", "bStarTrek", "bPeakMatch"})
            EXPECT_EQ(c.At(key).Visible(), k.safe) << key << at.toStdString();
        EXPECT_EQ(c.At("TCSPCPrompt", "mnuFile").Visible(), k.promptDecay) << at.toStdString();
        EXPECT_EQ(c.At("TCSPCDecay", "mnuFile").Visible(), k.promptDecay) << at.toStdString();
        EXPECT_FALSE(c.At("bAddPair", "mnuFile").Visible()) << at.toStdString();
        EXPECT_TRUE(c.At("ExitSep", "mnuFile").Visible()) << at.toStdString();
    }
}

// A microscope variant is a row of its own: the set-up takes the roots' texts, the working
// nodes and the tools it leaves from the row it is given, not from the mode number in it.
TEST_F(MicroscopeSetUpTest, AVariantRowDecidesTheRootsTheNodesAndTheTools) {
    // A copy of the TCSPC point's row, with its roots, FRAP flag and tools changed. The FRAP flag
    // makes the items FRAP type and leaves a single "Plot 1" curve instead of the Prompt/Decay
    // pair.
    ModeRow variant = ModeTable::RowOf(EMode::MicroTCSPCSingle);
    variant.MicroscopeFirstRoot = "Microscope variant (first)";
    variant.MicroscopeRoot = "Microscope variant";
    variant.MicroscopeFrap = true;
    variant.MicroscopeTools = {.Save = true, .RevX = true};
    // The present mode stays the TCSPC point's number, so any TCSPC behaviour seen here would come
    // from the number rather than the row.
    c.PresentModeNumber = variant.Number;
    // Each tool is primed opposite to what the variant's tool set leaves: Save and RevX on, Start
    // and Erase off.
    for (const char* key : {"Save", "RevX"}) c.At(key).SetEnabled(false);
    for (const char* key : {"Start", "Erase"}) c.At(key).SetEnabled(true);
    c.At("NewSS", "mnuFile").SetVisible(false);
    c.At("TCSPCPrompt", "mnuFile").SetVisible(true);

    // Built directly rather than through UseMode, so the fixture's setUp stays untouched.
    MicroscopeSetUp variantSetUp(c, c, variant);
    variantSetUp.InitMicroscopeSingle();
    // After the first step the root shows the row's first-root text and is FRAP type. NewSS is
    // already shown by this step.
    EXPECT_EQ(tree.Text(tree.HandleByKey(QStringLiteral("ROOT"))), QStringLiteral("Microscope variant (first)"));
    EXPECT_EQ(Item("ROOT")->ItemType(), TreeItemType::FRAP);
    EXPECT_TRUE(c.At("NewSS", "mnuFile").Visible());
    // The photo-node step replaces the root text with the row's final root text.
    variantSetUp.InitMicroscopePhotoNode(QString(), 0, 0, 0);
    EXPECT_EQ(Nodes(), (QStringList{QStringLiteral("ROOT:Microscope variant:PLOT<"), QStringLiteral("PHOTOS:Photos:FOLDER_CLOSED<ROOT"),
                                    QStringLiteral("Micro:Select point of interest:SELECT_POINT<ROOT"),
                                    QStringLiteral("Plot-1:Plot 1:CROSS<ROOT")}));
    EXPECT_EQ(Item("Plot-1")->ItemType(), TreeItemType::FRAP);
    EXPECT_TRUE(c.At("Save").Enabled());
    EXPECT_FALSE(c.At("Start").Enabled());
    EXPECT_FALSE(c.At("Erase").Enabled());
    EXPECT_TRUE(c.At("RevX").Enabled());
    EXPECT_FALSE(c.At("TCSPCPrompt", "mnuFile").Visible());
}

TEST_F(MicroscopeSetUpTest, SafeModeNamesTheModeInTheStatusBar) {
    c.TreeStateValue.fSAFEMode = true;
    UseMode(EMode::MicroTCSPCSingle);
    setUp->InitMicroscopeSingle();
    // In SAFE mode the status bar names the mode with a "(SAFE)" suffix.
    EXPECT_TRUE(c.Trace.contains(QStringLiteral("UpdateStatusBar TCSPC Single point (SAFE)")));
    c.TreeStateValue.fSAFEMode = false;
    c.Trace.clear();
    setUp->InitMicroscopeSingle();
    // Outside SAFE the trace entry must equal "UpdateStatusBar " exactly, i.e. the status text is
    // empty.
    EXPECT_TRUE(c.Trace.contains(QStringLiteral("UpdateStatusBar ")));
}

TEST_F(MicroscopeSetUpTest, AMapsPhotoBytesAreReadOnlyWhenThereIsAPhoto) {
    MicroScanDocument& doc = c.MicroScan();
    // Three bytes seeded beforehand show whether a build touches the map's photo bytes.
    doc.File.abMicroScanPicture = VbArray<quint8>::FromVector({1, 2, 3});
    Build(EMode::MicroTCSPCScan);
    // With an empty path the PHOTO node is still made, but the bytes stay and the library's
    // ReadPhotoFile is not asked.
    ASSERT_EQ(doc.File.abMicroScanPicture.Count(), 3);   // an empty path leaves the bytes alone
    EXPECT_NE(tree.HandleByKey(QStringLiteral("PHOTO")), 0);
    EXPECT_FALSE((library.Asks.Count(QStringLiteral("ReadPhotoFile")) > 0));

    const QString path = home.Path() + QStringLiteral("/anchor.png");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The eight bytes written here are what the build reads: count 8, first byte 'P'. The item
    // keeps the path.
    f.write("PNGBYTES");
    f.close();
    Build(EMode::MicroTCSPCScan, path);
    EXPECT_EQ(doc.File.abMicroScanPicture.Count(), 8);
    EXPECT_EQ(doc.File.abMicroScanPicture(0), 'P');
    EXPECT_EQ(Item("PHOTO")->MicroPhotoFile(), path);

    // A photo the library cannot read is the caller's error; the bytes held before are gone.
    EXPECT_THROW(Build(EMode::MicroTCSPCScan, home.Path() + QStringLiteral("/missing.png")), AppError);
    EXPECT_EQ(doc.File.abMicroScanPicture.Count(), 0);
}

TEST_F(MicroscopeSetUpTest, FrapEndsWithTheTimeAxisOverTheMonochromators) {
    // The maximum monochromator value becomes the X axis maximum, with 1.0 as the minimum.
    objects.Registry.MaxMono = 850.0;
    Build(EMode::FRAPSingle);
    EXPECT_EQ(graph.XAxis().Caption(), QStringLiteral("Time (s)"));
    EXPECT_DOUBLE_EQ(graph.XAxis().Minimum(), 1.0);
    EXPECT_DOUBLE_EQ(graph.XAxis().Maximum(), 850.0);
    // The final root holds no data, while the curve is FRAP type and can import text.
    EXPECT_EQ(Item("ROOT")->ItemType(), TreeItemType::NoData);   // the final root holds no curve
    EXPECT_EQ(Item("Plot-1")->ItemType(), TreeItemType::FRAP);
    EXPECT_TRUE(Item("Plot-1")->CanImportText());
    // The other modes count channels.
    Build(EMode::MicroTCSPCSingle);
    EXPECT_EQ(graph.XAxis().Caption(), QStringLiteral("Channels"));
}

TEST_F(MicroscopeSetUpTest, ThePointOfInterestLocksTheWindowUntilTheLibraryEndsIt) {
    Build(EMode::MicroTCSPCSingle);
    // Trace is cleared after the build, so the lock checked below comes from the click alone.
    c.Trace.clear();
    const qint32 micro = tree.HandleByKey(QStringLiteral("Micro"));
    EXPECT_TRUE(setUp->ClickMicroscopeNode(micro));
    // With Raman type 1 the video form is unloaded before the microscope mode is set to 0.
    EXPECT_EQ(raman.Calls, QStringList({"UnloadVideoForm", "SetMicroscopeMode(0)"}));
    EXPECT_TRUE(library.Calls.Has(QStringLiteral("StartPointOfInterest")));
    // While the library selects, the toolbar and the tree stay disabled.
    EXPECT_FALSE(c.ToolBarEnabled);
    EXPECT_TRUE(c.Trace.contains(QStringLiteral("MeasurementTree 0")));
    EXPECT_TRUE(library.sp2().Selecting());
    // The library's end of the selection gives everything back.
    emit library.sp2().SelectPositionOK(800, 600);
    EXPECT_TRUE(c.ToolBarEnabled);
    EXPECT_EQ(c.Trace.last(), QStringLiteral("ToolBar 1"));
    EXPECT_TRUE(c.Trace.contains(QStringLiteral("MeasurementTree 1")));
    EXPECT_FALSE(library.sp2().Selecting());

    // A selection that does not run locks nothing; a Raman microscope of another type keeps its mode.
    raman.Calls.clear();
    raman.Type = 2;
    library.PointOfInterestAnswer = false;
    setUp->ClickMicroscopeNode(micro);
    EXPECT_TRUE(c.ToolBarEnabled);
    EXPECT_EQ(raman.Calls, QStringList({"UnloadVideoForm"}));
    EXPECT_FALSE(library.sp2().Selecting());
    // Other nodes are not the set-up's.
    EXPECT_FALSE(setUp->ClickMicroscopeNode(tree.HandleByKey(QStringLiteral("Plot-1"))));
}

TEST_F(MicroscopeSetUpTest, APhotoNodeShowsItsPhotoWithTheMarker) {
    Build(EMode::MicroTCSPCSingle);
    c.MicroScan().AddPhotoItem(QStringLiteral("Cells"), QStringLiteral("/photos/cells.png"));
    const qint32 h = tree.HandleByKey(QStringLiteral("Photo-1"));
    ASSERT_NE(h, 0);
    EXPECT_TRUE(setUp->ClickMicroscopeNode(h));
    // The marker position is the calibration offsets seeded in SetUp, 12 and -7.
    EXPECT_EQ(library.Calls.List.last(), QStringLiteral("ShowPhotoWithMarker(/photos/cells.png,12,-7)"));
    // A photo whose file went has nothing to show, and the library is not asked.
    store.ItemData(h)->SetMicroPhotoFile(QString());
    const qsizetype before = library.Calls.List.size();
    setUp->ClickMicroscopeNode(h);
    EXPECT_EQ(library.Calls.List.size(), before);
    // A library failure leaves the window usable.
    library.Failing << QStringLiteral("StartPointOfInterest");
    c.ToolBarEnabled = false;
    EXPECT_TRUE(setUp->ClickMicroscopeNode(tree.HandleByKey(QStringLiteral("Micro"))));
    EXPECT_TRUE(c.ToolBarEnabled);
}

// ---- The TCSPC point

class MicroTcspcPoint : public MicroscopeSetUpTest {
protected:
    // The base settings are saved before Init reads them. The clock is installed before Init and
    // Start use it, and Trace is cleared so each test sees only its own calls.
    void SetUp() override {
        MicroscopeSetUpTest::SetUp();
        Clock::Install(&clock);
        mode.Init(QStringLiteral("TCSPC Single point"), 0);
        c.Trace.clear();
    }
    void TearDown() override {
        // The clock is removed before the base teardown, reversing SetUp.
        Clock::Install(nullptr);
        MicroscopeSetUpTest::TearDown();
    }
    FakeClock clock;
    // Constructed with the fixture, before SetUp runs; Init happens in SetUp once the settings
    // exist.
    MicroTcspcSingleMode mode{c, c, ModeTable::RowOf(13)};
};

TEST_F(MicroTcspcPoint, InitBuildsThePointAndSetsTheTdcCardsMode) {
    EXPECT_EQ(mode.Number(), 13);
    EXPECT_EQ(tree.Key(c.TreeStateValue.hCurrentItem), QStringLiteral("Plot-1"));
    // After Init, rows 13 and 17 both report as built.
    EXPECT_TRUE(ModeTable::IsModeBuilt(13));
    EXPECT_TRUE(ModeTable::IsModeBuilt(17));
}

TEST_F(MicroTcspcPoint, StartSwitchesTheRamanMicroscopeToMeasuringFirst) {
    // The settling second passes on the program's clock.
    QTimer advance;
    // Start's settling wait ends only once the installed clock passes RamanSettleMs. This
    // zero-interval timer advances it 250 ms each time the event loop runs, so the wait cannot
    // pass on wall time alone.
    QObject::connect(&advance, &QTimer::timeout, [this] { clock.AdvanceMs(250); });
    advance.start(0);
    EXPECT_EQ(mode.Start(), Mode::StartEnd::Full);
    EXPECT_EQ(raman.Calls, QStringList({"SetMicroscopeMode(1)"}));
    // MonotonicNs is in nanoseconds, hence the factor of 1000000 on the milliseconds.
    EXPECT_GE(clock.MonotonicNs(), MicroTcspcSingleMode::RamanSettleMs * 1000000);
    const int settle = c.Trace.indexOf(QStringLiteral("UpdateHardwareTree"));
    EXPECT_GE(settle, 0);
    // The card starts only after the hardware tree update that follows the settle.
    EXPECT_GT(c.Trace.indexOf(QStringLiteral("StartDAQCard")), settle);
    // Another Raman type starts at once.
    advance.stop();
    raman.Calls.clear();
    // Raman type 0 makes no mode call, and Start goes straight to the card with no settle.
    raman.Type = 0;
    c.Trace.clear();
    mode.Start();
    EXPECT_TRUE(raman.Calls.isEmpty());
    // Straight into the card's start (whose bracket shows the hardware tree first).
    EXPECT_EQ(c.Trace.mid(0, 2), (QStringList{QStringLiteral("UpdateHardwareTree"), QStringLiteral("StartDAQCard")}));
}

TEST_F(MicroTcspcPoint, PresetsAreReportedAndTheHardwareTreeGivenBack) {
    // Each message box is answered OK before the call that shows it. Argument 1 reports the peak
    // preset and 0 the run-time preset.
    prompt.QueueMsgBox(Ui::OK);
    mode.PresetReached(1);
    EXPECT_EQ(prompt.MsgBoxTexts().last(), QStringLiteral("Peak preset reached, acquisition has stopped"));
    prompt.QueueMsgBox(Ui::OK);
    mode.PresetReached(0);
    EXPECT_EQ(prompt.MsgBoxTexts().last(), QStringLiteral("Run time preset reached, acquisition has stopped"));
    // Reaching a preset gives the hardware tree back and re-enables Start.
    EXPECT_TRUE(c.Trace.contains(QStringLiteral("HardwareTree 1")));
    EXPECT_TRUE(c.At("Start").Enabled());
    bool cancel = false;
    c.Trace.clear();
    // Completion records exactly these two steps, in this order.
    mode.AcquireComplete(cancel);
    EXPECT_EQ(c.Trace, QStringList({"HardwareTree 1", "UpdateToolsStop"}));
}

TEST_F(MicroTcspcPoint, TheViewHandsCurvesToTheDecayViewAndAnswersTheRootAndThePoint) {
    const qint32 decay = tree.HandleByKey(QStringLiteral("Plot-2"));
    // A curve click is handed to the decay view, with the flag shown as L (false) or R (true).
    mode.ItemClick(decay, false);
    mode.ItemClick(decay, true);
    EXPECT_EQ(c.Trace, QStringList({QStringLiteral("ShowDecayItem %1 L").arg(decay), QStringLiteral("ShowDecayItem %1 R").arg(decay)}));
    c.Trace.clear();
    c.At("Start").SetEnabled(true);
    const qint32 root = tree.HandleByKey(QStringLiteral("ROOT"));
    // Reset first, so the check below shows a root click sets it.
    c.TreeStateValue.fItemClicked = false;
    mode.ItemClick(root, false);
    EXPECT_TRUE(c.Trace.contains(QStringLiteral("ClearActivePlot")));
    EXPECT_TRUE(c.TreeStateValue.fItemClicked);
    EXPECT_EQ(c.TreeStateValue.hCurrentItem, root);
    // A root click clears the active plot, makes the root current and disables Start.
    EXPECT_FALSE(c.At("Start").Enabled());   // the root acquires nothing
    mode.ItemClick(tree.HandleByKey(QStringLiteral("Micro")), false);
    EXPECT_TRUE(library.Calls.Has(QStringLiteral("StartPointOfInterest")));
}

// ---- The Fast MCS point

TEST_F(MicroscopeSetUpTest, TheFastMcsPointAnswersThePointOfInterestInItsView) {
    // Built from row 17 inside the base fixture, so only the base SetUp's settings apply.
    MicroFastMcsSingleMode mode{c, c, ModeTable::RowOf(17)};
    mode.Init(QStringLiteral("Fast MCS Single point"), 0);
    EXPECT_EQ(mode.Number(), 17);
    // Init alone fills the decay curve with the 700 sweeps from the settings.
    EXPECT_EQ(Item("Plot-2")->FMCS_lSweeps, 700);
    mode.ItemClick(tree.HandleByKey(QStringLiteral("Micro")), false);
    EXPECT_TRUE(library.Calls.Has(QStringLiteral("StartPointOfInterest")));
    EXPECT_FALSE(c.ToolBarEnabled);
    // A curve still gets the Fast MCS view: its sweeps in the elapsed panel.
    c.Trace.clear();
    mode.ItemClick(tree.HandleByKey(QStringLiteral("Plot-2")), false);
    // A curve click puts "Sweeps elapsed: 0 of 700" in the info panel; the two trailing spaces are
    // part of the expected text.
    EXPECT_TRUE(c.Trace.contains(QStringLiteral("Info RT Sweeps elapsed: 0 of 700  ")));
}

} // namespace
