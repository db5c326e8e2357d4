// The bar as data: the designed bands and tools, shared tools, look-ups by key and position.
#include "AppError.h"
#include "MainBarLayout.h"
#include "ToolBarModel.h"
#include <gtest/gtest.h>

namespace {

// Fixture that builds the designed main bar into a new model before each test, so every test
// starts from the layout's own bands and tools and no test's changes reach another.
class MainBar : public ::testing::Test {
protected:
    void SetUp() override { MainBarLayout::Build(model); }
    ToolBarModel model;
};

TEST_F(MainBar, BandsComeInTheBarsOrder) {
    // Band names in the order Build adds them; Bands(i) counts from zero in that same order.
    const char* expected[] = {"mnuMain",     "mnuFile",       "mnuEdit",  "mnuView",      "mnuAcquire",
                              "mnuRatemeters", "mnuTree",     "mnuTools", "tbPanZoom",    "tbStandard",
                              "mnuTCSPCNew", "tbAbortFinish", "tbTRES",   "mnuHelp",      "mnuNewSS",
                              "mnuDiag",     "tbExtraTools",  "tbTarquil"};
    // ASSERT rather than EXPECT stops the test on a count mismatch, so the loop below never reads
    // past the end of expected.
    ASSERT_EQ(model.BandCount(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < model.BandCount(); ++i) EXPECT_EQ(model.Bands(i).Name(), QString::fromUtf8(expected[i])) << i;
}

TEST_F(MainBar, PositionsCountSeparatorsFromZero) {
    // Bands by name returns a reference, so the lookups below read the model's own band and not a
    // copy.
    Band& file = model.Bands(QStringLiteral("mnuFile"));
    // The laser tool is addressed by position at start-up.
    ASSERT_NE(file.ToolAt(13), nullptr);
    EXPECT_EQ(file.ToolAt(13)->Name(), QStringLiteral("ConnectTavorin"));
    // Positions count separators like tools: in mnuFile position 3 is a separator, 13 is the
    // connection tool and 15 is Exit, the last of 16 entries.
    EXPECT_TRUE(file.ToolAt(3)->IsSeparator());
    EXPECT_EQ(file.ToolAt(15)->Name(), QStringLiteral("Exit"));
    // One past the last position, and -1 below, give nullptr rather than throwing, unlike the
    // keyed look-ups.
    EXPECT_EQ(file.ToolAt(16), nullptr);
    EXPECT_EQ(file.ToolAt(-1), nullptr);
}

// A key names one Tool object in the whole model: a tool placed in several bands is the same
// pointer in each, so a state set through one band shows in every band that holds it.
TEST_F(MainBar, OneToolPerKeyAcrossBands) {
    Tool* logLin = model.FindTool(QStringLiteral("LogLin"));
    ASSERT_NE(logLin, nullptr);
    EXPECT_EQ(model.Bands(QStringLiteral("mnuView")).FindTool(QStringLiteral("LogLin")), logLin);
    EXPECT_EQ(model.Bands(QStringLiteral("tbPanZoom")).FindTool(QStringLiteral("LogLin")), logLin);
    EXPECT_EQ(model.Bands(QStringLiteral("mnuTools")).FindTool(QStringLiteral("Star Trek Separator")),
              model.Bands(QStringLiteral("tbPanZoom")).FindTool(QStringLiteral("Star Trek Separator")));
    EXPECT_EQ(model.Bands(QStringLiteral("mnuFile")).FindTool(QStringLiteral("TCSPCPrompt")),
              model.Bands(QStringLiteral("mnuTCSPCNew")).FindTool(QStringLiteral("TCSPCPrompt")));
}

TEST_F(MainBar, UnnamedSeparatorsAreNotInTheCollection) {
    // tbStandard holds four entries, and position 2 is a separator with an empty name.
    Band& std = model.Bands(QStringLiteral("tbStandard"));
    ASSERT_EQ(std.Count(), 4);
    EXPECT_TRUE(std.ToolAt(2)->IsSeparator());
    EXPECT_TRUE(std.ToolAt(2)->Name().isEmpty());
    // Unnamed separators live only in their band, so looking up the empty key finds nothing.
    EXPECT_EQ(model.FindTool(QString()), nullptr);
    // Keyed separators are tools of their own and can be hidden by key.
    Tool* tcalSep = model.FindTool(QStringLiteral("TCalSeparator"));
    ASSERT_NE(tcalSep, nullptr);
    EXPECT_TRUE(tcalSep->IsSeparator());
}

TEST_F(MainBar, EveryShownToolHasACaption) {
    // A misspelt key in a band would silently make a tool without a caption.
    for (Band* band : model.AllBands())
        for (Tool* t : band->Tools())
            if (!t->IsSeparator()) {
                EXPECT_FALSE(t->Caption().isEmpty()) << band->Name().toStdString() << "/" << t->Name().toStdString();
            }
}

TEST_F(MainBar, CaptionsAndHelpTexts) {
    struct Case { const char* key; const char* caption; const char* description; };
    // A nullptr description means the case checks only the caption; captions keep the & that marks
    // the access key.
    const Case cases[] = {
        {"New", "&New Measurement...", nullptr},
        {"Rate4", "Auxilliary &1", nullptr},
        {"Reset", "&Reset", "Reset the current measurment to its defaults"},
        {"Temp", "&Temperature Controller...", "Open the temperature controller window"},
        {"AutoCalibrate", "Ca&librate", "Auto calibrate the Kestrova Hub using the selected calibration trace."},
        {"btnTQ", "Launch Tarquil", "Close Kestrova and launch Tarquil"},
        {"TRESSlice", "Slice", "Take a slice \"across\" the TRES data at specific channels"},
        {"Finish", "Finish", "Finish the current measurement at the end of the current cycle"},
        {"mnuTCSPC", "T&CSPC", nullptr},
    };
    for (const Case& c : cases) {
        Tool* t = model.FindTool(QString::fromUtf8(c.key));
        ASSERT_NE(t, nullptr) << c.key;
        EXPECT_EQ(t->Caption(), QString::fromUtf8(c.caption)) << c.key;
        if (c.description) {
            EXPECT_EQ(t->Description(), QString::fromUtf8(c.description)) << c.key;
        }
    }
}

TEST_F(MainBar, ToolsOutsideAnyBandAreInTheCollection) {
    // Each key is found in the collection but in no band, so it can be driven by key although no
    // bar shows it.
    for (const char* key : {"Cut", "Paste", "Reset", "Temp"}) {
        const QString k = QString::fromUtf8(key);
        ASSERT_NE(model.FindTool(k), nullptr) << key;
        for (Band* band : model.AllBands()) EXPECT_EQ(band->FindTool(k), nullptr) << key;
    }
}

TEST_F(MainBar, TemplateAndCalibrationCommandsAreReachableFromTheToolsMenu) {
    Band* tools = model.FindBand(QStringLiteral("mnuTools"));
    ASSERT_NE(tools, nullptr);
    for (const char* key : {"SaveInstTemplate", "LoadInstTemplate", "AutoCalibrate"})
        EXPECT_NE(tools->FindTool(QString::fromUtf8(key)), nullptr) << key;
}

TEST_F(MainBar, TitlesWithoutAMenuAndModeBandsStartHidden) {
    // mnuTCSPC is a keyed tool, so Tools finds it, while FindBand gives nullptr because no band
    // carries that name.
    EXPECT_FALSE(model.Tools(QStringLiteral("mnuTCSPC")).Visible());
    EXPECT_FALSE(model.Tools(QStringLiteral("mnuAni")).Visible());
    EXPECT_EQ(model.FindBand(QStringLiteral("mnuTCSPC")), nullptr);
    for (const char* band : {"tbAbortFinish", "tbTRES", "tbExtraTools", "tbTarquil"})
        EXPECT_FALSE(model.Bands(QString::fromUtf8(band)).Visible()) << band;
    EXPECT_TRUE(model.Bands(QStringLiteral("tbStandard")).Visible());
    // Standard docks first, Pan And Zoom beside it.
    EXPECT_LT(model.Bands(QStringLiteral("tbStandard")).DockingOffset(),
              model.Bands(QStringLiteral("tbPanZoom")).DockingOffset());
}

TEST_F(MainBar, UnknownKeysRaiseElementNotFound) {
    try {
        // Tools throws AppError for a missing key; the test expects Number 35601.
        model.Tools(QStringLiteral("NoSuchTool"));
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.Number, 35601);
    }
    // Bands throws for an unknown name and for an index past the 18 bands.
    EXPECT_THROW(model.Bands(QStringLiteral("SysCustomize")), AppError);
    EXPECT_THROW(model.Bands(99), AppError);
    // A band's own Tools looks only inside that band, so a key held in the model but not in
    // mnuFile still throws; only FindTool answers nullptr.
    EXPECT_THROW(model.Bands(QStringLiteral("mnuFile")).Tools(QStringLiteral("About")), AppError);
    EXPECT_EQ(model.FindTool(QStringLiteral("NoSuchTool")), nullptr);
}

TEST(ToolModel, ChangesAreSignalledOnlyWhenSomethingChanges) {
    // A tool made on its own starts enabled, which is why SetEnabled(true) below counts as no
    // change.
    Tool t(QStringLiteral("Start"));
    int changes = 0;
    QObject::connect(&t, &Tool::Changed, [&](Tool*) { ++changes; });
    // Changed fires only when a setter alters a value; setting the present value emits nothing,
    // and the three real changes that follow emit one signal each.
    t.SetEnabled(true);  // already enabled
    EXPECT_EQ(changes, 0);
    t.SetEnabled(false);
    t.SetCaption(QStringLiteral("&Start"));
    t.SetChecked(true);
    EXPECT_EQ(changes, 3);
    // The tag is the program's own slot: no widget shows it.
    t.SetTag(true);
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(t.Checkable());  // checking a tool gives it a mark
}

// AddTool with a key already present returns the first Tool instead of making a second, so
// ToolKeys keeps one entry.
TEST(ToolModel, AddingAKeyTwiceReturnsTheSameTool) {
    ToolBarModel m;
    Tool* a = m.AddTool(QStringLiteral("Start"));
    Tool* b = m.AddTool(QStringLiteral("Start"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(m.ToolKeys().size(), 1);
}

} // namespace
