// The TRES document in the measurement tree, on a real TRES file: the set and pair views, the
// item clicks (what is redrawn and what only moves the Active curve), slices cut with their
// numbering and sums, the slice without a peak, and deleting all slices.
#include "AFMain_Tres.h"
#include "CfbFile.h"
#include "WindowTresSet.h"
#include "FTRES3D.h"
#include "FTRESSlice.h"
#include "FullMeasurementFile.h"
#include "CDAQCard.h"
#include "QuietCardHost.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "VersionInfo.h"
#include "CheckedSpinBox.h"
#include "TresDocumentFixture.h"
#include "TresDataSet.h"
#include "AppError.h"
#include "MStorage.h"
#include "Storage.h"
#include "StatusPanelBar.h"
#include "Stream.h"
#include "TCalTableScope.h"
#include "TestLog.h"
#include "NoFileAtName.h"
#include <QElapsedTimer>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

namespace {

TEST_F(TresDocumentView, SetViewWithPromptsReadsRealTimesAndSelectsTheFirstDecay) {
    MakeFile(1);
    WindowTresSet(w).TRES_BuildTreeSetMode();
    const qint32 rootNode = H("ROOT");
    EXPECT_EQ(tree.Text(rootNode), QStringLiteral("TRES Measurement"));
    EXPECT_EQ(Children(rootNode), (QStringList{"PROMPTS Prompts", "DECAYS Decays"}));
    EXPECT_EQ(Children(H("PROMPTS")), (QStringList{"PROMPT1 Prompt [1]"}));
    EXPECT_EQ(Children(H("DECAYS")), (QStringList{"DECAY1 Decay [400nm]", "DECAY2 Decay [420nm]", "DECAY3 Decay [440nm]"}));
    EXPECT_EQ(tree.Selected(), H("DECAY1"));
    auto d3 = Item(H("DECAY3"));
    EXPECT_EQ(d3->PlotIndex(), 3);
    EXPECT_FLOAT_EQ(d3->RealTime(), 30.0f);
    EXPECT_TRUE(d3->DataValid());
    // The curve stays in the file: the item holds no counts.
    const VbArray<float> held = d3->Data();
    for (qint32 i = held.IsDimensioned() ? held.LBound() : 0; held.IsDimensioned() && i <= held.UBound(); ++i) EXPECT_EQ(held(i), 0.0f);
    EXPECT_FALSE(d3->CanDelete());
    EXPECT_EQ(Item(H("PROMPT1"))->ItemType(), TreeItemType::Prompt);
    EXPECT_EQ(tree.Image(H("DECAY2")), QStringLiteral("TICK"));
}

TEST_F(TresDocumentView, WithoutPromptsNoPromptFolderAndNoPairView) {
    MakeFile(0);
    WindowTresSet(w).TRES_BuildTreeSetMode();
    EXPECT_EQ(H("PROMPTS"), 0);
    WindowTresSet(w).HandleTRESClick(H("DECAY2"), false);
    EXPECT_FALSE(BarTool("TRESViewAsPairs").Enabled());
    EXPECT_TRUE(BarTool("TRESSlice").Enabled());
}

TEST_F(TresDocumentView, PairViewWithOnePromptShowsItInEveryPair) {
    MakeFile(1);
    WindowTresSet(w).TRES_BuildTreePairMode();
    EXPECT_EQ(Children(H("ROOT")), (QStringList{"PAIR1 Pair [400nm]", "PAIR2 Pair [420nm]", "PAIR3 Pair [440nm]"}));
    EXPECT_EQ(Children(H("PAIR2")), (QStringList{"PROMPT2 Prompt", "DECAY2 Decay"}));
    for (const char* key : {"PROMPT1", "PROMPT2", "PROMPT3"}) EXPECT_EQ(Item(H(key))->PlotIndex(), 1) << key;
    EXPECT_FALSE(WindowTresSet(w).TRESSetMode());

    // A click on a decay draws it on Active and Plot-2, its prompt on Plot-1.
    w.hCurrentItem = 0;
    WindowTresSet(w).HandleTRESClick(H("DECAY3"), false);
    EXPECT_EQ(Y(QStringLiteral("Active")), (std::vector<double>{0, 1, 1, 30, 3, 0}));
    EXPECT_EQ(Y(QStringLiteral("Plot-2")), (std::vector<double>{0, 1, 1, 30, 3, 0}));
    EXPECT_EQ(Y(QStringLiteral("Plot-1")), (std::vector<double>{1, 50, 1, 0, 0, 0}));
    // The one prompt is Prompts/1, not the decay's number: its click draws the pair anew, the
    // prompt on Active and Plot-2.
    WindowTresSet(w).HandleTRESClick(H("PROMPT3"), false);
    EXPECT_EQ(Y(QStringLiteral("Active")), (std::vector<double>{1, 50, 1, 0, 0, 0}));
    EXPECT_EQ(Y(QStringLiteral("Plot-2")), (std::vector<double>{1, 50, 1, 0, 0, 0}));
    EXPECT_FALSE(BarTool("TRESSlice").Enabled());   // slices are cut in the set view only
}

TEST_F(TresDocumentView, InThePairViewThePromptOfTheSamePairMovesOnlyActive) {
    MakeFile(2);
    WindowTresSet(w).TRES_BuildTreePairMode();
    w.hCurrentItem = 0;
    WindowTresSet(w).HandleTRESClick(H("DECAY2"), false);
    EXPECT_EQ(Y(QStringLiteral("Plot-1")), (std::vector<double>{1, 50, 1, 0, 0, 0}));
    graph.Plot(QStringLiteral("Plot-2")).ClearData();
    WindowTresSet(w).HandleTRESClick(H("PROMPT2"), false);
    EXPECT_EQ(Y(QStringLiteral("Active")), (std::vector<double>{1, 50, 1, 0, 0, 0}));
    EXPECT_TRUE(Y(QStringLiteral("Plot-2")).empty());
    // Another pair's decay draws the pair anew.
    WindowTresSet(w).HandleTRESClick(H("DECAY3"), false);
    EXPECT_EQ(Y(QStringLiteral("Plot-2")), (std::vector<double>{0, 1, 1, 30, 3, 0}));
}

TEST_F(TresDocumentView, ClicksInTheSetView) {
    MakeFile(2);
    WindowTresSet(w).TRES_BuildTreeSetMode();
    w.hCurrentItem = 0;
    WindowTresSet(w).HandleTRESClick(H("DECAY2"), false);
    EXPECT_EQ(Y(1), (std::vector<double>{0.5, 0.5, 0.5, 9, 1, 0}));
    EXPECT_EQ(Y(3), (std::vector<double>{0, 1, 1, 30, 3, 0}));
    EXPECT_EQ(Y(QStringLiteral("Active")), (std::vector<double>{1.5, 1.5, 2, 20, 2, 0}));
    EXPECT_EQ(Panel("PEAK"), QStringLiteral("Peak: 4;20  "));
    EXPECT_EQ(Panel("RT"), QStringLiteral("20.0s elapsed  "));

    // The same decay again does nothing; another decay moves only Active.
    graph.Plot(1).ClearData();
    graph.Plot(QStringLiteral("Active")).ClearData();
    WindowTresSet(w).HandleTRESClick(H("DECAY2"), false);
    EXPECT_TRUE(Y(QStringLiteral("Active")).empty());
    WindowTresSet(w).HandleTRESClick(H("DECAY3"), false);
    EXPECT_EQ(Y(QStringLiteral("Active")), (std::vector<double>{0, 1, 1, 30, 3, 0}));
    EXPECT_TRUE(Y(1).empty());

    // A prompt after a decay redraws the whole set of prompts.
    WindowTresSet(w).HandleTRESClick(H("PROMPT1"), false);
    EXPECT_EQ(Y(2), (std::vector<double>{1, 50, 1, 0, 0, 0}));

    // A folder clears Active and the panels.
    WindowTresSet(w).HandleTRESClick(H("DECAYS"), false);
    EXPECT_TRUE(Y(QStringLiteral("Active")).empty());
    EXPECT_EQ(Panel("PEAK"), QStringLiteral("Peak: n/a  "));

    // While the run writes, clicks are ignored.
    WindowTresSet(w).SetTRESScanRunning(true);
    WindowTresSet(w).HandleTRESClick(H("DECAY1"), false);
    EXPECT_EQ(w.hCurrentItem, H("DECAYS"));
    WindowTresSet(w).SetTRESScanRunning(false);
}

// An Open cancelled in its dialog closes the set shown; its nodes stay, and a click on one
// reads nothing and takes no curve for damaged.
TEST_F(TresDocumentView, AClickAfterTheSetWasClosedReadsNothing) {
    MakeFile(1);
    WindowTresSet(w).TRES_BuildTreeSetMode();
    w.hCurrentItem = 0;
    WindowTresSet(w).HandleTRESClick(H("DECAY1"), false);
    prompt.QueueOpenFile(std::nullopt);
    WindowTresSet(w).TRES_LoadFile(QString());
    ASSERT_FALSE(TresFileOf(w).IsOpen());
    LogSince log;
    log.Take();
    WindowTresSet(w).HandleTRESClick(H("DECAY2"), false);
    EXPECT_TRUE(Y(QStringLiteral("Active")).empty());
    EXPECT_EQ(Panel("PEAK"), QStringLiteral("Peak: n/a  "));
    EXPECT_FALSE(log.Take().join(QLatin1Char('\n')).contains(QStringLiteral("cannot be read")));
    EXPECT_FALSE(TresFileOf(w).IsDamaged(2, false));
}

// A set of more decays than the graph has background plots: the plots show a sample spread
// from the first decay to the last, and none of them draws over Active, which shows the
// selected decay whether it is in the sample or not.
TEST_F(TresDocumentView, ALargeSetIsSampledOverTheBackgroundPlots) {
    std::vector<std::vector<float>> decays;
    for (int i = 1; i <= 250; ++i) decays.push_back({0, 0, 0, float(i), 0, 0});
    MakeFile(0, decays);
    WindowTresSet(w).TRES_BuildTreeSetMode();
    const auto decay = [](int i) { return std::vector<double>{0, 0, 0, double(i), 0, 0}; };
    struct Case {
        const char* key;
        int selected;
    };
    for (const Case& c : {Case{"DECAY1", 1}, Case{"DECAY120", 120}, Case{"DECAY250", 250}}) {
        SCOPED_TRACE(c.key);
        w.hCurrentItem = 0;
        WindowTresSet(w).HandleTRESClick(H(c.key), false);
        EXPECT_EQ(Y(QStringLiteral("Active")), decay(c.selected));
        EXPECT_EQ(Panel("PEAK"), QStringLiteral("Peak: 4;") + QString::number(c.selected) + QStringLiteral("  "));
        EXPECT_EQ(Y(1), decay(1));
        EXPECT_EQ(Y(50), decay(124));
        EXPECT_EQ(Y(100), decay(250));
    }
}

// The set and pair views draw without lines: every plot that holds a curve must still draw
// points, also after the Lines view took every point style away.
TEST_F(TresDocumentView, EveryCurveOfTheSetAndPairViewsIsVisible) {
    struct Case {
        const char* name;
        bool pairs;
        bool linesViewBefore;
    };
    for (const Case& c : {Case{"set", false, false}, Case{"pairs", true, false}, Case{"set after Lines", false, true},
                          Case{"pairs after Lines", true, true}}) {
        SCOPED_TRACE(c.name);
        MakeFile(2);
        if (c.linesViewBefore)
            for (int i = 1; i <= graph.PlotCount(); ++i) {
                graph.Plot(i).SetPointStyle(GraphPointStyle::None);
                graph.Plot(i).SetLineStyle(GraphLineStyle::Solid);
            }
        if (c.pairs) WindowTresSet(w).TRES_BuildTreePairMode();
        else WindowTresSet(w).TRES_BuildTreeSetMode();
        w.hCurrentItem = 0;
        WindowTresSet(w).HandleTRESClick(H("DECAY2"), false);
        int drawn = 0;
        for (int i = 1; i <= graph.PlotCount(); ++i) {
            IGraphPlot& p = graph.Plot(i);
            if (p.YData().empty()) continue;
            ++drawn;
            EXPECT_EQ(p.LineStyle(), GraphLineStyle::None) << p.Name().toStdString();
            EXPECT_NE(p.PointStyle(), GraphPointStyle::None) << p.Name().toStdString() << " draws nothing";
        }
        EXPECT_EQ(drawn, c.pairs ? 3 : 4);   // Active with its pair, or with the three decays
        TresFileOf(w).TRES_CloseFile();
    }
}

// A point style the user chose (the Points view) stays.
TEST_F(TresDocumentView, TheSetViewKeepsAChosenPointStyle) {
    MakeFile(0);
    for (int i = 1; i <= graph.PlotCount(); ++i) graph.Plot(i).SetPointStyle(21);
    WindowTresSet(w).TRES_BuildTreeSetMode();
    w.hCurrentItem = 0;
    WindowTresSet(w).HandleTRESClick(H("DECAY1"), false);
    EXPECT_EQ(graph.Plot(2).PointStyle(), 21);
}

TEST_F(TresDocumentView, SlicesAreNumberedSummedAndStoredInTheFile) {
    MakeFile(0);
    WindowTresSet(w).TRES_BuildTreeSetMode();
    // Channels 1 to 3: decay 1 sums 0.5 + 0.5 + 0.5 with the running sum rounded each time.
    const qint32 s1 = WindowTresSet(w).TRES_Slice(1, 3);
    ASSERT_NE(s1, 0);
    EXPECT_EQ(tree.Key(s1), QStringLiteral("Slice1"));
    EXPECT_EQ(tree.Text(s1), QStringLiteral("Slice 1 [1 - 3]"));
    EXPECT_EQ(tree.Parent(s1), H("SLICES"));
    auto item = Item(s1);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->ItemType(), TreeItemType::TRESSlice);
    const VbTable<float> t = item->TRESSliceData();
    ASSERT_EQ(t.UBound(1), 2);   // three rows
    EXPECT_EQ(t(0, 0), 400.0f);
    EXPECT_EQ(t(2, 0), 440.0f);
    EXPECT_EQ(t(0, 1), 0.0f);    // 0, 0, 0 (not 1.5 rounded to 2)
    EXPECT_EQ(t(1, 1), 6.0f);    // 2, then 3.5 to 4, then 6
    EXPECT_EQ(t(2, 1), 2.0f);
    EXPECT_FLOAT_EQ(item->TRESSliceNormData()(1, 1), 1.0f);
    EXPECT_EQ(TresFileOf(w).ReadSliceText(QStringLiteral("Name1")), QStringLiteral("Slice 1 [1 - 3]"));

    const qint32 s2 = WindowTresSet(w).TRES_Slice(4, 5);
    EXPECT_EQ(tree.Key(s2), QStringLiteral("Slice2"));
    EXPECT_EQ(TresFileOf(w).ReadSliceValues(2)(3), 33.0f);

    // A slice past the curves is an error for the caller, and writes nothing.
    EXPECT_THROW(WindowTresSet(w).TRES_Slice(5, 9), AppError);
    EXPECT_EQ(TresFileOf(w).SliceElementCount(), 8);
    // So is a range without a channel (more slices asked for than the channels hold): no empty
    // slice is written.
    EXPECT_THROW(WindowTresSet(w).TRES_Slice(5, 4), AppError);
    EXPECT_EQ(TresFileOf(w).SliceElementCount(), 8);

    // The slices come back from the file when the tree is built again.
    WindowTresSet(w).TRES_BuildTreeSetMode();
    EXPECT_EQ(Children(H("SLICES")), (QStringList{"Slice1 Slice 1 [1 - 3]", "Slice2 Slice 2 [4 - 5]"}));
    EXPECT_EQ(Item(H("Slice2"))->TRESSliceData()(2, 1), 33.0f);
    WindowTresSet(w).HandleTRESClick(H("Slice2"), false);
    EXPECT_EQ(graph.Plot(QStringLiteral("Active")).XData(), (std::vector<double>{400, 420, 440}));
    EXPECT_EQ(Panel("RT"), QStringLiteral("Range: 4 to 5 ch  "));
    EXPECT_EQ(Panel("PEAK"), QStringLiteral("Peak: 440;33  "));
    EXPECT_TRUE(BarTool("TRESPeakNorm").Enabled());
    EXPECT_TRUE(BarTool("TRESDeleteSlices").Enabled());
}

TEST_F(TresDocumentView, ASliceWithoutCountsReportsAndKeepsItsStreams) {
    MakeFile(0);
    WindowTresSet(w).TRES_BuildTreeSetMode();
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_EQ(WindowTresSet(w).TRES_Slice(6, 6), 0);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Encountered a slice with no peak while normalising!"));
    EXPECT_EQ(TresFileOf(w).SliceElementCount(), 4);
    EXPECT_TRUE(H("Slice1"));
    EXPECT_FALSE(Item(H("Slice1")));   // no table kept
}

TEST_F(TresDocumentView, AutoSliceThroughTheDialog) {
    MakeFile(0);
    WindowTresSet(w).TRES_BuildTreeSetMode();
    graph.XAxis().SetRange(2, 5);   // the channels the user zoomed to
    prompt.QueueModal([](QDialog& d) {
        auto& s = dynamic_cast<FTRESSlice&>(d);
        s.cwStart->setValue(1);
        s.cwStop->setValue(6);
        s.chkAutoSlice->setChecked(true);
        s.cwNumSlice->setValue(3);
        s.AcceptSlice();
        return int(QDialog::Accepted);
    });
    WindowTresSet(w).TRES_SliceClicked();
    EXPECT_EQ(Children(H("SLICES")),
              (QStringList{"Slice1 Slice 1 [1 - 2]", "Slice2 Slice 2 [3 - 4]", "Slice3 Slice 3 [5 - 6]"}));
    EXPECT_EQ(tree.Selected(), H("Slice1"));
    EXPECT_EQ(w.hCurrentItem, H("Slice1"));
    EXPECT_EQ(graph.Plot(QStringLiteral("Active")).YData(), (std::vector<double>{0, 4, 1}));
    // The slice is a spectrum: the width of the graph's X range is in nm, and the RT panel keeps
    // the slice's channels; back on a decay the graph shows the channels it showed before.
    EXPECT_EQ(Panel("ZOOM"), QStringLiteral("Zoom X: 40nm"));
    EXPECT_EQ(Panel("RT"), QStringLiteral("Range: 1 to 2 ch  "));
    WindowTresSet(w).HandleTRESClick(H("Slice2"), false);
    WindowTresSet(w).HandleTRESClick(H("DECAY2"), false);
    EXPECT_EQ(graph.XAxis().Minimum(), 2.0);
    EXPECT_EQ(graph.XAxis().Maximum(), 5.0);
    EXPECT_EQ(graph.XAxis().Caption(), QStringLiteral("Channels"));
    EXPECT_TRUE(Panel("ZOOM").startsWith(QStringLiteral("Zoom X: 4ch"))) << Panel("ZOOM").toStdString();

    // A cancelled dialog cuts nothing.
    prompt.QueueModal([](QDialog& d) {
        d.reject();
        return int(QDialog::Rejected);
    });
    WindowTresSet(w).TRES_SliceClicked();
    EXPECT_EQ(tree.ChildCount(H("SLICES")), 3);
}

// The slice command on a six-channel set after a range of a longer file was kept: the dialog
// offers the set's channels and OK cuts a slice, not an error.
TEST_F(TresDocumentView, TheSliceCommandOffersTheOpenSetsChannels) {
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\TRES"), QStringLiteral("SliceStart"), 60);
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\TRES"), QStringLiteral("SliceStop"), 150);
    MakeFile(0);
    WindowTresSet(w).TRES_BuildTreeSetMode();
    graph.XAxis().SetRange(0, 4096);
    int shownStart = -1, shownStop = -1;
    prompt.QueueModal([&](QDialog& d) {
        auto& s = dynamic_cast<FTRESSlice&>(d);
        shownStart = s.cwStart->value();
        shownStop = s.cwStop->value();
        return s.AcceptSlice() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    EXPECT_NO_THROW(WindowTresSet(w).TRES_SliceClicked());
    EXPECT_EQ(shownStart, 1);
    EXPECT_EQ(shownStop, 6);
    EXPECT_EQ(Children(H("SLICES")), QStringList{QStringLiteral("Slice1 Slice 1 [1 - 6]")});
    EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty());
}

TEST_F(TresDocumentView, DeleteAllSlices) {
    MakeFile(0);
    WindowTresSet(w).TRES_BuildTreeSetMode();
    prompt.QueueMsgBox(Ui::OK);
    WindowTresSet(w).TRES_DeleteAllSlices();
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("There are no slices to delete."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Delete All Slices"));

    WindowTresSet(w).TRES_Slice(1, 3);
    prompt.QueueMsgBox(Ui::No);
    WindowTresSet(w).TRES_DeleteAllSlices();
    EXPECT_TRUE(H("SLICES"));
    EXPECT_EQ(prompt.LastAsk().Style, Ui::YesNo + Ui::Question + Ui::DefaultButton2);

    prompt.QueueMsgBox(Ui::Yes);
    WindowTresSet(w).TRES_DeleteAllSlices();
    EXPECT_EQ(H("SLICES"), 0);
    EXPECT_EQ(TresFileOf(w).SliceElementCount(), 0);
    EXPECT_EQ(tree.Selected(), H("DECAY1"));
    // The next slice is number 1 again.
    EXPECT_EQ(tree.Key(WindowTresSet(w).TRES_Slice(1, 3)), QStringLiteral("Slice1"));
}

TEST_F(TresDocumentView, TheRunsItems) {
    TresDataSet& f = TresFileOf(w);
    f.iTRESStart = 400;
    f.iTRESInc = 20;
    tree.Clear();
    const qint32 r = tree.Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("TRES Measurement"));
    tree.Add(r, MeasurementTree::Child, QStringLiteral("WIZARD"), QStringLiteral("Click here to begin"));
    const qint32 d = WindowTresSet(w).TRES_AddDecayItem(1, 400);
    const qint32 p = WindowTresSet(w).TRES_AddPromptItem(1);
    EXPECT_EQ(Children(r), (QStringList{"PROMPTS Prompts", "WIZARD Click here to begin", "DECAYS Decays"}));
    EXPECT_EQ(tree.Text(d), QStringLiteral("Decay [400nm]"));
    EXPECT_EQ(tree.Image(d), QStringLiteral("CROSS"));
    EXPECT_EQ(tree.Selected(), p);
    EXPECT_EQ(w.hCurrentItem, p);
    EXPECT_EQ(Item(p)->PlotIndex(), 1);
    EXPECT_FALSE(Item(d)->DataValid());
}

} // namespace

namespace {

TEST_F(TresDocumentView, SliceTextExportReadsTheFile) {
    MakeFile(0);
    WindowTresSet(w).TRES_BuildTreeSetMode();
    const qint32 s1 = WindowTresSet(w).TRES_Slice(1, 3);
    WindowTresSet(w).TRES_Slice(4, 5);
    const QString out = home.Path() + QStringLiteral("/slices.txt");
    const auto read = [&out] {
        QFile f(out);
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    };

    // One slice: the wavelengths and its counts.
    w.hMenuItem = s1;
    prompt.QueueSaveFile(out);
    bool text = true, all = false;
    w.ExportData(text, all);
    EXPECT_EQ(read(), QStringLiteral("Wavelength (nm)\tCounts\r\n400\t0\r\n420\t6\r\n440\t2\r\n"));

    // Every slice, each under its name.
    QFile::remove(out);
    prompt.QueueSaveFile(out);
    all = true;
    w.ExportData(text, all);
    EXPECT_TRUE(read().startsWith(QStringLiteral("Slice 1 [1 - 3]\r\nWavelength (nm)\tCounts\r\n400\t0\r\n")));
    EXPECT_TRUE(read().contains(QStringLiteral("Slice 2 [4 - 5]\r\nWavelength (nm)\tCounts\r\n400\t10\r\n420\t22\r\n440\t33\r\n")));
}

TEST_F(TresDocumentView, DecayExportAndClipboardReadTheFile) {
    MakeFile(1);
    WindowTresSet(w).TRES_BuildTreeSetMode();
    w.hCurrentItem = H("DECAY2");
    w.CopyToClipboard();
    const QString clip = QGuiApplication::clipboard()->text();
    const QStringList lines = clip.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("Prompt\tDecay [400nm]\tDecay [420nm]\tDecay [440nm]"));
    EXPECT_EQ(lines[2], QStringLiteral("1\t0.5\t1.5\t0"));   // channel 1
    EXPECT_EQ(lines[5], QStringLiteral("0\t9\t20\t30"));     // channel 4

    // Without an open file there is nothing to copy.
    TresFileOf(w).TRES_CloseFile();
    prompt.QueueMsgBox(Ui::OK);
    w.CopyToClipboard();
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("No data in selected item."));
}

} // namespace

namespace {

TEST_F(TresDocumentView, LoadingAFileBuildsTheSetViewAndFeedsThe3DView) {
    MakeFile(1);
    TresFileOf(w).TRES_CloseFile();
    BarTool("TRESViewAsPairs").SetChecked(true);
    WindowTresSet(w).TRES_LoadFile(path);
    ASSERT_TRUE(TresFileOf(w).IsOpen());
    EXPECT_EQ(TresFileOf(w).iTRESStop, 440);
    EXPECT_TRUE(WindowTresSet(w).TRESSetMode());
    EXPECT_FALSE(BarTool("TRESViewAsPairs").Checked());
    EXPECT_EQ(Children(H("DECAYS")).size(), 3);
    auto* view = qobject_cast<FTRES3D*>(WindowTresSet(w).TRES3DWindow());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Model().StoredColumns(), 3);
    EXPECT_EQ(view->Drawn().Columns, 3);

    // Asking for a file and cancelling: the old file is closed, nothing is loaded, the view gone.
    prompt.QueueOpenFile(std::nullopt);
    WindowTresSet(w).TRES_LoadFile(QString());
    EXPECT_EQ(prompt.LastAsk().Request.Title, QStringLiteral("Choose TRES file to open"));
    EXPECT_EQ(prompt.LastAsk().Request.Flags, Ui::FileMustExist | Ui::HideReadOnly);
    EXPECT_FALSE(TresFileOf(w).IsOpen());
    EXPECT_TRUE(TresFileOf(w).sTRESFilename.isEmpty());
    EXPECT_FALSE(WindowTresSet(w).TRES3DWindow());
}

// The 3-D window is made once: a second Open shows the same window with the new set only, in
// the blocks the first set's counts took (no block mapped), a cancelled Open hides it empty
// until the next; closing it by its close box lets it go.
TEST_F(TresDocumentView, ASecondOpenRefillsTheSame3DWindow) {
    MakeFile(1);
    TresFileOf(w).TRES_CloseFile();
    WindowTresSet(w).TRES_LoadFile(path);
    QPointer<FTRES3D> first = qobject_cast<FTRES3D*>(WindowTresSet(w).TRES3DWindow());
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    const qint64 mapped = first->Model().BlocksMapped();
    EXPECT_EQ(mapped, 1);

    TresFileOf(w).TRES_CloseFile();
    MakeFile(0, {{1, 2, 3, 4, 5, 6}, {2, 3, 4, 5, 6, 7}, {3, 4, 5, 6, 7, 8}, {4, 5, 6, 7, 8, 9}});
    TresFileOf(w).TRES_CloseFile();
    WindowTresSet(w).TRES_LoadFile(path);
    auto* second = qobject_cast<FTRES3D*>(WindowTresSet(w).TRES3DWindow());
    EXPECT_EQ(second, first.data());
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->Model().StoredColumns(), 4);
    EXPECT_EQ(first->Drawn().Columns, 4);
    EXPECT_EQ(first->Drawn().At(5, 3), 9.0f);
    EXPECT_EQ(first->Model().Steps(), 3);
    EXPECT_EQ(first->Model().BlocksMapped(), mapped);

    // Cancelled: no view loaded, the window hidden and holding nothing.
    prompt.QueueOpenFile(std::nullopt);
    WindowTresSet(w).TRES_LoadFile(QString());
    EXPECT_FALSE(WindowTresSet(w).TRES3DWindow());
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(first->Model().ArrayEmpty());
    EXPECT_EQ(first->Drawn().Rows, 0);
    EXPECT_EQ(first->Model().KeptBlocks(), 1);

    WindowTresSet(w).TRES_LoadFile(path);
    EXPECT_EQ(qobject_cast<FTRES3D*>(WindowTresSet(w).TRES3DWindow()), first.data());
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->Cancel());

    // Closed by the user: gone, and the next Open makes a new one.
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    WindowTresSet(w).TRES_LoadFile(path);
    ASSERT_TRUE(qobject_cast<FTRES3D*>(WindowTresSet(w).TRES3DWindow()));
    EXPECT_TRUE(WindowTresSet(w).TRES3DWindow()->isVisible());
}

// The window made ahead when the mode starts stays hidden until an Open shows it, and is the
// one that Open shows: no second window. It holds the blocks for a large set's counts, pages
// under them, so the Open maps none. Made once: a second prepare adds nothing.
TEST_F(TresDocumentView, TheWindowMadeAheadIsTheOneTheFirstOpenShows) {
    WindowTresSet(w).PrepareTRES3D();
    EXPECT_FALSE(WindowTresSet(w).TRES3DKeptWindow());   // not before the program is next idle
    QCoreApplication::processEvents();
    QPointer<FTRES3D> ahead = qobject_cast<FTRES3D*>(WindowTresSet(w).TRES3DKeptWindow());
    ASSERT_TRUE(ahead);
    EXPECT_FALSE(ahead->isVisible());
    EXPECT_FALSE(WindowTresSet(w).TRES3DWindow());
    EXPECT_EQ(ahead->Model().KeptBlocks(), Tres3DModel::kKeptBlocks);
    EXPECT_EQ(ahead->Model().KeptBytesResident(), qint64(Tres3DModel::kKeptBlocks) * 2 * 1024 * 1024);
    EXPECT_EQ(ahead->Drawn().Rows, 0);
    WindowTresSet(w).PrepareTRES3D();
    QCoreApplication::processEvents();
    EXPECT_EQ(WindowTresSet(w).TRES3DKeptWindow(), ahead.data());

    MakeFile(1);
    TresFileOf(w).TRES_CloseFile();
    WindowTresSet(w).TRES_LoadFile(path);
    EXPECT_EQ(qobject_cast<FTRES3D*>(WindowTresSet(w).TRES3DWindow()), ahead.data());
    EXPECT_FALSE(WindowTresSet(w).TRES3DKeptWindow());
    ASSERT_TRUE(ahead);
    EXPECT_TRUE(ahead->isVisible());
    EXPECT_EQ(ahead->Model().StoredColumns(), 3);
    EXPECT_EQ(ahead->Model().BlocksMapped(), Tres3DModel::kKeptBlocks);
    // While a view is shown nothing more is made.
    WindowTresSet(w).PrepareTRES3D();
    QCoreApplication::processEvents();
    EXPECT_FALSE(WindowTresSet(w).TRES3DKeptWindow());
}

// Opening a set lists each storage of the file a fixed number of times, however many decays it
// holds: its counts are kept, not taken again for every decay of the tree and the 3-D view.
TEST_F(TresDocumentView, OpeningASetListsItsStoragesAFixedNumberOfTimes) {
    std::vector<quint64> listings;
    for (int decays : {10, 80}) {
        MakeFile(2, std::vector<std::vector<float>>(size_t(decays), std::vector<float>{1, 5, 9, 4, 2, 1}));
        TresFileOf(w).TRES_CloseFile();
        const quint64 before = Storage::ListingsMade();
        WindowTresSet(w).TRES_LoadFile(path);
        listings.push_back(Storage::ListingsMade() - before);
        EXPECT_EQ(Children(H("DECAYS")).size(), decays);
        EXPECT_EQ(Children(H("PROMPTS")).size(), decays);
        auto* view = qobject_cast<FTRES3D*>(WindowTresSet(w).TRES3DWindow());
        ASSERT_TRUE(view);
        EXPECT_EQ(view->Drawn().Columns, decays);
        TresFileOf(w).TRES_CloseFile();
    }
    EXPECT_EQ(listings[0], listings[1]);
    EXPECT_LT(listings[1], 10u);
}

} // namespace

// ---- Damaged files: what the user sees, and that the window carries on.

namespace {

// Cuts one stream of a closed TRES file to `bytes`, the compound file otherwise sound.
void CutTresStream(const QString& path, const char* storage, const char* stream, quint64 bytes) {
    const std::shared_ptr<Storage> root = MStorage::OpenStorageFile(path);
    ASSERT_TRUE(root && root->IsBound());
    const std::shared_ptr<Storage> stg = root->OpenStorage(QString::fromLatin1(storage));
    ASSERT_TRUE(stg);
    const std::shared_ptr<Stream> s = stg->OpenStream(QString::fromLatin1(stream));
    ASSERT_TRUE(s);
    s->SetSize(bytes);
}

} // namespace

namespace {

// One damaged decay of five (cut to nothing, random bytes of its length, or gone), or an
// element in Decays that is no decay: opened through the open dialog, the damage is named once
// and every intact decay shows in the tree, the set view, the 3-D view and on its click, with
// the axes fitted to them, also after a slice was viewed.
TEST_F(TresDocumentView, ADamagedDecayIsNamedOnceAndTheOthersShowEverywhere) {
    enum class Damage { Empty, Random, Missing, ExtraElement };
    const struct {
        const char* name;
        Damage damage;
    } cases[] = {{"cut to 0 bytes", Damage::Empty},
                 {"random bytes", Damage::Random},
                 {"missing", Damage::Missing},
                 {"extra element", Damage::ExtraElement}};
    const std::vector<std::vector<float>> decays = {{1, 10, 5, 1, 0, 0},    {2, 20, 9, 2, 0, 0},   {3, 300, 9, 3, 0, 0},
                                                    {4, 40, 5122, 4, 0, 0}, {5, 50, 25, 5, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeFile(0, decays);
        WindowTresSet(w).TRES_BuildTreeSetMode();
        ASSERT_NE(WindowTresSet(w).TRES_Slice(2, 3), 0);   // a slice of the sound set, kept in the file
        TresFileOf(w).TRES_CloseFile();
        {
            const std::shared_ptr<Storage> root = MStorage::OpenStorageFile(path);
            ASSERT_TRUE(root);
            const std::shared_ptr<Storage> stg = root->OpenStorage(QStringLiteral("Decays"));
            ASSERT_TRUE(stg);
            if (c.damage == Damage::Missing) stg->DestroyElement(QStringLiteral("3"));
            else if (c.damage == Damage::ExtraElement) stg->CreateStream(QStringLiteral("Notes"))->WriteData(QStringLiteral("x"));
            else {
                const std::shared_ptr<Stream> s3 = stg->OpenStream(QStringLiteral("3"));
                ASSERT_TRUE(s3);
                if (c.damage == Damage::Empty) s3->SetSize(0);
                else {
                    std::vector<char> noise(8 + 6 * 4);
                    quint32 x = 77;
                    for (char& b : noise) b = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
                    ASSERT_TRUE(s3->PlatformStream()->Handle->Write(0, noise.data(), noise.size()).Ok());
                }
            }
        }
        const bool damaged = c.damage != Damage::ExtraElement;
        prompt.Clear();
        prompt.QueueOpenFile(path);
        if (damaged) prompt.QueueMsgBox(Ui::OK);
        ASSERT_NO_THROW(WindowTresSet(w).TRES_LoadFile(QString()));
        ASSERT_TRUE(TresFileOf(w).IsOpen());

        // Named once, in one box.
        const QStringList boxes = prompt.MsgBoxTexts();
        ASSERT_EQ(boxes.size(), damaged ? 1 : 0) << boxes.join(QLatin1Char('|')).toStdString();
        if (damaged) {
            EXPECT_TRUE(boxes[0].contains(path)) << boxes[0].toStdString();
            EXPECT_TRUE(boxes[0].contains(QStringLiteral("Decay [440nm]"))) << boxes[0].toStdString();
            EXPECT_FALSE(boxes[0].contains(QStringLiteral("Decay [460nm]"))) << boxes[0].toStdString();
        }

        // The tree: every decay node, the damaged one crossed, the slices folder after them.
        EXPECT_EQ(Children(H("DECAYS")).size(), 5);
        EXPECT_EQ(tree.Image(H("DECAY3")), damaged ? QStringLiteral("CROSS") : QStringLiteral("TICK"));
        EXPECT_EQ(tree.Image(H("DECAY5")), QStringLiteral("TICK"));
        EXPECT_EQ(Children(H("SLICES")), QStringList{QStringLiteral("Slice1 Slice 1 [2 - 3]")});
        EXPECT_TRUE(tree.Expanded(H("DECAYS")));

        // The set view drawn for the first decay: every intact decay, the Y axis over them all.
        EXPECT_EQ(w.hCurrentItem, H("DECAY1"));
        EXPECT_EQ(Y(QStringLiteral("Active")), (std::vector<double>{1, 10, 5, 1, 0, 0}));
        EXPECT_EQ(Y(4), (std::vector<double>{4, 40, 5122, 4, 0, 0}));
        EXPECT_EQ(Y(5), (std::vector<double>{5, 50, 25, 5, 0, 0}));
        EXPECT_EQ(Y(3).empty(), damaged);
        EXPECT_GE(graph.YAxis().Maximum(), 5122.0);

        // The 3-D view: five wavelength columns, the damaged one empty, the peak in column 4.
        auto* view = qobject_cast<FTRES3D*>(WindowTresSet(w).TRES3DWindow());
        ASSERT_TRUE(view);
        const Tres3DModel::Block& b = view->Drawn();
        ASSERT_EQ(b.Columns, 5);
        ASSERT_EQ(b.Rows, 6);
        EXPECT_EQ(b.At(2, 3), 5122.0f);
        EXPECT_EQ(b.At(1, 4), 50.0f);
        EXPECT_EQ(b.At(1, 2), damaged ? 0.0f : 300.0f);

        // Clicking decays: the intact one shows on Active; the damaged one shows nothing and
        // is not named again.
        tree.SetSelected(H("DECAY4"));
        EXPECT_EQ(Y(QStringLiteral("Active")), (std::vector<double>{4, 40, 5122, 4, 0, 0}));
        EXPECT_EQ(Panel("PEAK"), QStringLiteral("Peak: 3;5122  "));
        tree.SetSelected(H("DECAY3"));
        if (damaged) {
            EXPECT_TRUE(Y(QStringLiteral("Active")).empty());
            EXPECT_EQ(Panel("PEAK"), QStringLiteral("Peak: n/a  "));
        }
        // After the slice, a decay brings the channels back with every intact decay.
        tree.SetSelected(H("Slice1"));
        EXPECT_EQ(graph.XAxis().Caption(), QStringLiteral("Wavelength (nm)"));
        tree.SetSelected(H("DECAY5"));
        EXPECT_EQ(graph.XAxis().Caption(), QStringLiteral("Channels"));
        EXPECT_EQ(Y(QStringLiteral("Active")), (std::vector<double>{5, 50, 25, 5, 0, 0}));
        EXPECT_EQ(Y(4), (std::vector<double>{4, 40, 5122, 4, 0, 0}));
        EXPECT_GE(graph.YAxis().Maximum(), 5122.0);
        EXPECT_EQ(prompt.MsgBoxTexts().size(), boxes.size());

        // The pair view passes over it as well.
        WindowTresSet(w).TRES_BuildTreePairMode();
        EXPECT_EQ(Children(H("ROOT")).size(), 6);   // five pairs and the slices
        TresFileOf(w).TRES_CloseFile();
        WindowTresSet(w).UnloadTRES3D();
    }
}

// Files that are no TRES data set at all: a box names the file and nothing is loaded.
TEST_F(TresDocumentView, AnEmptyRandomOrTruncatedFileIsRefusedWithABoxNamingIt) {
    MakeFile(1);
    TresFileOf(w).TRES_CloseFile();
    QFile sound(path);
    ASSERT_TRUE(sound.open(QIODevice::ReadOnly));
    const QByteArray whole = sound.readAll();
    sound.close();
    QByteArray random(4096, '\0');
    quint32 x = 12345;
    for (char& c : random) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;    // the log's
        const char* trouble;   // the box's
    } cases[] = {{"empty.evq", QByteArray(), "The file is too short to be a compound file", "it is empty"},
                 {"random.evq", random, "The file is not a compound file", "it is not a TRES file"},
                 {"truncated.evq", whole.left(whole.size() / 2), "A sector chain leaves the compound file",
                  "it is cut short"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = home.Path() + QLatin1Char('/') + QLatin1String(c.name);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.bytes);
        out.close();
        prompt.QueueMsgBox(Ui::OK);
        EXPECT_NO_THROW(WindowTresSet(w).TRES_LoadFile(file));
        // Why, in the user's words: the file is no TRES file, or a damaged one; not an access
        // error, and no number. The engine's reason is logged.
        EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("The TRES file ") + file + QStringLiteral(" could not be opened: ") +
                                             QLatin1String(c.trouble) + QStringLiteral("."));
        EXPECT_TRUE(LogHas(QLatin1String(c.reason)));
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Open TRES File"));
        EXPECT_FALSE(TresFileOf(w).IsOpen());
        EXPECT_EQ(H("DECAYS"), 0);
        // The file is left as it was.
        QFile back(file);
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        EXPECT_EQ(back.readAll(), c.bytes);
    }
}

// File > Open in TRES mode on what is no file names what it is, at once: a named pipe, /dev/zero
// or a socket is not a file that "does not exist".
TEST_F(TresDocumentView, WhatIsNoFileIsRefusedWithABoxNamingWhatItIs) {
    for (const NoFileAtName& c : EveryNoFileAtName()) {
        SCOPED_TRACE(c.Name);
        const QString file = home.Path() + QStringLiteral("/chosen.evq");
        RemoveNoFileAt(QFile::encodeName(file));
        ASSERT_TRUE(c.Make(QFile::encodeName(file)));
        const PipeRelease release(QFile::encodeName(file));
        prompt.QueueMsgBox(Ui::OK);
        QElapsedTimer took;
        took.start();
        EXPECT_NO_THROW(WindowTresSet(w).TRES_LoadFile(file));
        EXPECT_LT(took.elapsed(), 2000);
        EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("The TRES file ") + file + QStringLiteral(" could not be opened: it is ") +
                                             QString::fromLatin1(c.Kind) + QStringLiteral(", not a file."));
        EXPECT_FALSE(TresFileOf(w).IsOpen());
        RemoveNoFileAt(QFile::encodeName(file));
    }
}

// Parameters read whole but out of what a run writes, or a scan that does not give the decays
// the file holds: opened through the open dialog, the file is refused with its box and nothing
// of it is shown. A run stopped after its first decay (StopWL = StartWL) and a stop between
// two steps are what runs write, and open.
TEST_F(TresDocumentView, ParametersNoRunWritesRefuseTheFile) {
    const auto setInteger = [this](const char* name, qint16 v) {
        const std::shared_ptr<Storage> root = MStorage::OpenStorageFile(path);
        ASSERT_TRUE(root);
        const std::shared_ptr<Storage> inf = root->OpenStorage(QStringLiteral("Information"));
        ASSERT_TRUE(inf);
        inf->DestroyElement(QString::fromLatin1(name));
        inf->CreateStream(QString::fromLatin1(name))->WriteData(QVariant::fromValue(v));
    };
    const char* const kBadValue = "its scan settings hold a value no scan writes";
    const struct {
        const char* stream;
        qint16 value;
        const char* reason;   // the log's; empty: the file opens
        const char* trouble;  // the box's
    } cases[] = {
        {"StartWL", qint16(0xFFFF), "StartWL -1 lies outside 0 to 32767", kBadValue},
        {"StopWL", 420, "StopWL 420: the scan from 400 nm by 20 nm has 2 decays, the file holds 3 numbered up to 3",
         "its scan from 400 to 420 nm by 20 nm has 2 decays, but it holds 3 and decay 3 lies past its stop"},
        {"StopWL", 380, "StopWL 380 lies outside 400 to 32767", kBadValue},
        {"IncWL", 0, "IncWL 0 lies outside 1 to 100", kBadValue},
        {"IncWL", 101, "IncWL 101 lies outside 1 to 100", kBadValue},
        {"RTPreset", -1, "RTPreset -1 lies outside 0 to 3600", kBadValue},
        {"DecayTurret", 9, "DecayTurret 9 lies outside 0 to 4", kBadValue},
        {"StreamsPerSlice", 0, "StreamsPerSlice 0 lies outside 3 to 4", kBadValue},
        {"StopWL", 459, "", ""},   // 400, 420, 440: the stop between two steps
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stream) + " " + std::to_string(c.value));
        MakeFile(0);
        TresFileOf(w).TRES_CloseFile();
        setInteger(c.stream, c.value);
        prompt.Clear();
        prompt.QueueOpenFile(path);
        const bool refused = *c.reason != 0;
        if (refused) prompt.QueueMsgBox(Ui::OK);
        EXPECT_NO_THROW(WindowTresSet(w).TRES_LoadFile(QString()));
        if (!refused) {
            EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty());
            EXPECT_EQ(Children(H("DECAYS")).size(), 3);
            TresFileOf(w).TRES_CloseFile();
            continue;
        }
        // The box says what is wrong in the user's words; the value and the number are logged.
        EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("The TRES file ") + path +
                                                    QStringLiteral(" could not be opened: it is damaged: ") +
                                                    QLatin1String(c.trouble) + QStringLiteral(".")});
        EXPECT_TRUE(LogHas(QStringLiteral("380, Invalid property value (") + QLatin1String(c.reason) + QStringLiteral(")")));
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Open TRES File"));
        EXPECT_FALSE(TresFileOf(w).IsOpen());
        EXPECT_EQ(H("DECAYS"), 0);
        EXPECT_FALSE(WindowTresSet(w).TRES3DWindow());
    }

    // A run stopped after its first decay: start and stop the same, one decay.
    MakeFile(0, {{1, 5, 1, 0, 0, 0}});
    TresFileOf(w).TRES_CloseFile();
    setInteger("StopWL", 400);
    prompt.Clear();
    prompt.QueueOpenFile(path);
    WindowTresSet(w).TRES_LoadFile(QString());
    EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty());
    EXPECT_EQ(Children(H("DECAYS")), QStringList{QStringLiteral("DECAY1 Decay [400nm]")});
}

// A scan cut short whose StopWL still gives the planned stop (the stop could not be written),
// opened through the open dialog: its decays are shown from StartWL to the last one held, and
// a box says the scan was cut short. Cut short with a decay missing among those it holds (a
// write the scan did not look at), it opens too, each decay at its own wavelength, and a box
// names the missing one.
TEST_F(TresDocumentView, ASetCutShortOpensWithItsDecaysAlsoWithOneMissing) {
    const auto plannedStop = [this](qint16 stop, const char* dropDecay) {
        TresFileOf(w).TRES_CloseFile();
        const std::shared_ptr<Storage> root = MStorage::OpenStorageFile(path);
        ASSERT_TRUE(root);
        const std::shared_ptr<Storage> inf = root->OpenStorage(QStringLiteral("Information"));
        ASSERT_TRUE(inf);
        inf->DestroyElement(QStringLiteral("StopWL"));
        inf->CreateStream(QStringLiteral("StopWL"))->WriteData(QVariant::fromValue(stop));
        if (dropDecay) root->OpenStorage(QStringLiteral("Decays"))->DestroyElement(QString::fromLatin1(dropDecay));
    };
    // Three decays of a scan planned to 800 nm, with a prompt per wavelength and the prompt of
    // the fourth wavelength kept (its decay was the one not saved).
    MakeFile(2);
    TresFileOf(w).TRES_SavePromptData(VbArray<float>::FromVector({1, 50, 1, 0, 0, 0}, 1), 4, 2.0f);
    plannedStop(800, nullptr);
    prompt.Clear();
    prompt.QueueOpenFile(path);
    prompt.QueueMsgBox(Ui::OK);
    ASSERT_NO_THROW(WindowTresSet(w).TRES_LoadFile(QString()));
    EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("The scan in ") + path +
                                                QStringLiteral(" was cut short: it holds 3 decays, 400 to 440 nm, of the 21 planned to 800 nm.")});
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Open TRES File"));
    ASSERT_TRUE(TresFileOf(w).IsOpen());
    EXPECT_EQ(TresFileOf(w).iTRESStop, 440);
    EXPECT_EQ(TresFileOf(w).PlannedStop(), 800);
    EXPECT_EQ(Children(H("DECAYS")), (QStringList{QStringLiteral("DECAY1 Decay [400nm]"), QStringLiteral("DECAY2 Decay [420nm]"),
                                                  QStringLiteral("DECAY3 Decay [440nm]")}));
    EXPECT_EQ(Y(QStringLiteral("Active")), (std::vector<double>{0.5, 0.5, 0.5, 9, 1, 0}));
    auto* view = qobject_cast<FTRES3D*>(WindowTresSet(w).TRES3DWindow());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Model().StoredColumns(), 3);
    // The file is opened, not changed: it still gives the planned stop.
    TresFileOf(w).TRES_CloseFile();
    {
        TresDataSet back;
        back.sTRESFilename = path;
        ASSERT_TRUE(back.TRES_OpenFile());
        back.ReadParameters();
        EXPECT_EQ(back.PlannedStop(), 800);
    }
    WindowTresSet(w).UnloadTRES3D();

    // Cut short with decay 2 of the four it held gone: the three it holds, at their wavelengths.
    MakeFile(0, {{1, 2, 1, 0, 0, 0}, {1, 3, 1, 0, 0, 0}, {1, 4, 1, 0, 0, 0}, {1, 5, 1, 0, 0, 0}});
    plannedStop(800, "2");
    prompt.Clear();
    prompt.QueueOpenFile(path);
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueMsgBox(Ui::OK);
    ASSERT_NO_THROW(WindowTresSet(w).TRES_LoadFile(QString()));
    EXPECT_EQ(prompt.MsgBoxTexts(),
              (QStringList{QStringLiteral("The scan in ") + path +
                               QStringLiteral(" was cut short: it holds 3 decays, 400 to 460 nm, of the 21 planned to 800 nm."),
                           QStringLiteral("These curves are missing from ") + path +
                               QStringLiteral(" and are not shown:\r\nDecay [420nm]\r\n\r\nThe other curves are shown.")}));
    ASSERT_TRUE(TresFileOf(w).IsOpen());
    EXPECT_EQ(TresFileOf(w).iTRESStop, 460);
    EXPECT_EQ(Children(H("DECAYS")).size(), 4);
    EXPECT_EQ(Children(H("DECAYS")).value(3), QStringLiteral("DECAY4 Decay [460nm]"));
    TresFileOf(w).TRES_CloseFile();
    WindowTresSet(w).UnloadTRES3D();
}

// A set the run wrote with a prompt per wavelength, its prompts then altered, opened through
// the open dialog: a prompt missing anywhere, the last one included, opens the set with one box
// that names it, and every decay is shown; a prompt numbered past the decays refuses the file
// with the number of prompts it holds.
TEST_F(TresDocumentView, AMissingPromptOpensTheSetAndOnePastTheDecaysRefusesIt) {
    const auto alter = [this](const char16_t* from, const char16_t* copyAs) {
        TresFileOf(w).TRES_CloseFile();
        Cfb::File file;
        ASSERT_TRUE(Cfb::File::Open(QFile::encodeName(path).toStdString(), false, file).Ok());
        Cfb::Storage root = file.Root(), prompts;
        ASSERT_TRUE(root.OpenStorage(u"Prompts", prompts).Ok());
        ASSERT_TRUE((copyAs ? prompts.MoveElementTo(from, prompts, copyAs, true) : prompts.DestroyElement(from)).Ok());
        prompts = Cfb::Storage();
        root = Cfb::Storage();
        ASSERT_TRUE(file.Close().Ok());
    };
    for (const char16_t* removed : {u"3", u"2"}) {
        SCOPED_TRACE(QString::fromStdU16String(removed).toStdString());
        MakeFile(2);
        alter(removed, nullptr);
        prompt.Clear();
        prompt.QueueOpenFile(path);
        prompt.QueueMsgBox(Ui::OK);
        ASSERT_NO_THROW(WindowTresSet(w).TRES_LoadFile(QString()));
        EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("These curves are missing from ") + path +
                                                    QStringLiteral(" and are not shown:\r\nPrompt [") + QString::fromStdU16String(removed) +
                                                    QStringLiteral("]\r\n\r\nThe other curves are shown.")});
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Open TRES File"));
        ASSERT_TRUE(TresFileOf(w).IsOpen());
        EXPECT_EQ(Children(H("PROMPTS")), (QStringList{"PROMPT1 Prompt [1]", "PROMPT2 Prompt [2]", "PROMPT3 Prompt [3]"}));
        EXPECT_EQ(Children(H("DECAYS")).size(), 3);
        TresFileOf(w).TRES_CloseFile();
        WindowTresSet(w).UnloadTRES3D();
    }

    MakeFile(2);
    alter(u"3", u"5");
    prompt.Clear();
    prompt.QueueOpenFile(path);
    prompt.QueueMsgBox(Ui::OK);
    ASSERT_NO_THROW(WindowTresSet(w).TRES_LoadFile(QString()));
    EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("The TRES file ") + path +
                                                QStringLiteral(" could not be opened: it is damaged: its scan from 400 to 440 nm by 20 nm "
                                                               "has 3 decays, but it holds 4 prompts and prompt 5 lies past its stop.")});
    EXPECT_FALSE(TresFileOf(w).IsOpen());
    EXPECT_EQ(H("DECAYS"), 0);
}

// A set with holes opens with the decays it holds, however many are missing: a 200-decay set
// holding decays 1 to 99 and 200 shows its 100 decays at their wavelengths and names the first
// ten missing, counting the rest; a scan killed early, holding only its first decays of a long
// range, opens as cut short.
TEST_F(TresDocumentView, ASetWithHolesOpensWithTheDecaysItHoldsHoweverManyAreMissing) {
    path = home.Path() + QStringLiteral("/sparse.evq");
    for (const bool holed : {true, false}) {
        SCOPED_TRACE(holed ? "decays 1 to 99 and 200 of 200" : "killed after 34 decays of 32767");
        QFile::remove(path);
        {
            TresDataSet f;
            f.iTRESStart = holed ? 400 : 0;
            f.iTRESStop = holed ? 599 : 32766;
            f.iTRESInc = 1;
            ASSERT_TRUE(f.TRES_CreateFile(path, TresInformation{}));
            std::vector<int> decays;
            for (int i = 1; i <= (holed ? 99 : 34); ++i) decays.push_back(i);
            if (holed) decays.push_back(200);
            for (const int i : decays) f.TRES_SaveDecayData(VbArray<float>::FromVector({1, float(i), 1, 0}, 1), i, 1.0f);
        }
        prompt.Clear();
        prompt.QueueOpenFile(path);
        prompt.QueueMsgBox(Ui::OK);
        ASSERT_NO_THROW(WindowTresSet(w).TRES_LoadFile(QString()));
        ASSERT_EQ(prompt.MsgBoxTexts().size(), 1) << prompt.MsgBoxTexts().join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(TresFileOf(w).IsOpen());
        if (holed) {
            const QString box = prompt.MsgBoxTexts()[0];
            EXPECT_TRUE(box.startsWith(QStringLiteral("These curves are missing from ") + path)) << box.toStdString();
            EXPECT_TRUE(box.contains(QStringLiteral("Decay [499nm]\r\nDecay [500nm]"))) << box.toStdString();
            EXPECT_TRUE(box.endsWith(QStringLiteral("Decay [508nm]\r\nand 90 more\r\n\r\nThe other curves are shown."))) << box.toStdString();
            EXPECT_EQ(TresFileOf(w).iTRESStop, 599);
            EXPECT_EQ(TresFileOf(w).HeldDecays(), 100);
            const QStringList nodes = Children(H("DECAYS"));
            ASSERT_EQ(nodes.size(), 200);
            EXPECT_EQ(nodes.value(98), QStringLiteral("DECAY99 Decay [498nm]"));
            EXPECT_EQ(nodes.value(199), QStringLiteral("DECAY200 Decay [599nm]"));
            // The last decay is read at its own number.
            EXPECT_EQ(TresFileOf(w).ReadCurve(200, false)(2), 200.0f);
        } else {
            EXPECT_EQ(prompt.MsgBoxTexts()[0], QStringLiteral("The scan in ") + path +
                                                   QStringLiteral(" was cut short: it holds 34 decays, 0 to 33 nm, of the 32767 "
                                                                  "planned to 32766 nm."));
            EXPECT_EQ(Children(H("DECAYS")).size(), 34);
        }
        TresFileOf(w).TRES_CloseFile();
        WindowTresSet(w).UnloadTRES3D();
    }
}

// Many curves that cannot be read in a set that still holds most of its decays: the box and
// the log name the first few and count the rest, and the log does not take a line for each.
TEST_F(TresDocumentView, ManyUnreadableCurvesAreNamedAFewAndCountedInTheBoxAndTheLog) {
    std::vector<std::vector<float>> decays;
    for (int i = 1; i <= 30; ++i) decays.push_back({1, float(i), 1, 0, 0, 0});
    MakeFile(0, decays);
    TresFileOf(w).TRES_CloseFile();
    {
        const std::shared_ptr<Storage> root = MStorage::OpenStorageFile(path);
        ASSERT_TRUE(root && root->IsBound());
        for (int n = 2; n <= 15; ++n) root->OpenStorage(QStringLiteral("Decays"))->OpenStream(QString::number(n))->SetSize(6);
    }
    LogSince log;
    log.Take();
    prompt.Clear();
    prompt.QueueOpenFile(path);
    prompt.QueueMsgBox(Ui::OK);
    ASSERT_NO_THROW(WindowTresSet(w).TRES_LoadFile(QString()));
    ASSERT_TRUE(TresFileOf(w).IsOpen());
    ASSERT_EQ(prompt.MsgBoxTexts().size(), 1);
    const QStringList lines = prompt.MsgBoxTexts()[0].split(QStringLiteral("\r\n"));
    // The list names the curves not shown, and the box then says the rest are.
    ASSERT_EQ(lines.size(), 14) << prompt.MsgBoxTexts()[0].toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("These curves of ") + path + QStringLiteral(" cannot be read and are not shown:"));
    EXPECT_EQ(lines[1], QStringLiteral("Decay [420nm]: it is damaged"));
    EXPECT_EQ(lines[10], QStringLiteral("Decay [600nm]: it is damaged"));
    EXPECT_EQ(lines[11], QStringLiteral("and 4 more"));
    EXPECT_EQ(lines[12], QString());
    EXPECT_EQ(lines[13], QStringLiteral("The other curves are shown."));
    const QStringList logged = log.Take();
    EXPECT_EQ(logged.filter(QStringLiteral(" cannot be read: ")).size(), 10) << logged.join(QLatin1Char('\n')).toStdString();
    const QStringList summary = logged.filter(QStringLiteral(" not whole: "));
    ASSERT_EQ(summary.size(), 1);
    EXPECT_TRUE(summary[0].endsWith(QStringLiteral("Decay [600nm]: it is damaged; and 4 more")))
        << summary[0].toStdString();
    EXPECT_EQ(Children(H("DECAYS")).size(), 30);
    WindowTresSet(w).UnloadTRES3D();
}

// A parameter of the wrong length in a whole file (StartWL of one byte instead of two, an empty
// StreamsPerSlice) is damage, not a cut: refused as damaged, not read as another value.
TEST_F(TresDocumentView, AParameterOfTheWrongLengthIsRefusedAsDamagedNotReadAsAnotherValue) {
    const struct {
        const char* stream;
        quint64 bytes;
    } cases[] = {{"StartWL", 1}, {"StreamsPerSlice", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stream);
        MakeFile(0);
        TresFileOf(w).TRES_CloseFile();
        CutTresStream(path, "Information", c.stream, c.bytes);
        prompt.Clear();
        prompt.QueueMsgBox(Ui::OK);
        EXPECT_NO_THROW(WindowTresSet(w).TRES_LoadFile(path));
        EXPECT_EQ(prompt.MsgBoxTexts(),
                  QStringList{QStringLiteral("The TRES file ") + path + QStringLiteral(" could not be opened: it is damaged.")});
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Open TRES File"));
        EXPECT_FALSE(TresFileOf(w).IsOpen());
        EXPECT_TRUE(TresFileOf(w).sTRESFilename.isEmpty());
        // No decay node, of 144 nm or any other wavelength.
        EXPECT_EQ(H("DECAYS"), 0);
        EXPECT_EQ(H("DECAY1"), 0);
        EXPECT_FALSE(WindowTresSet(w).TRES3DWindow());
    }
}

// A sound measurement file given the set's extension is no TRES file, and is refused as such.
TEST_F(TresDocumentView, AMeasurementFileRenamedAsASetIsRefusedAsNoTresFile) {
    FullMeasurementFile::Model m;
    m.ADC = 1024;
    FullMeasurementFile::Curve decay;
    decay.Name = QStringLiteral("D");
    decay.HasData = true;
    decay.Data = VbArray<float>::FromVector({1, 2, 3}, 1);
    m.Curves.push_back(decay);
    const QString renamed = home.Path() + QStringLiteral("/measurement.evq");
    FullMeasurementFile::WriteFile(renamed, m, QStringLiteral("A"), QStringLiteral("u"));
    prompt.QueueOpenFile(renamed);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_NO_THROW(WindowTresSet(w).TRES_LoadFile(QString()));
    EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("The TRES file ") + renamed +
                                                QStringLiteral(" could not be opened: it is not a TRES file.")});
    EXPECT_FALSE(TresFileOf(w).IsOpen());
    EXPECT_EQ(H("DECAYS"), 0);
}

} // namespace

namespace {

// A set of five decays whose decay 3 is damaged (its real time gone, or its curve cut short),
// opened through the open dialog and sliced through the slice command. A decay whose curve
// reads is sliced with its counts (a slice needs no real time), in the file and in the table,
// also when the file is opened again. A decay whose curve cannot be read refuses the slice with
// a box naming it, and nothing is written: no value is made up for it.
TEST_F(TresDocumentView, ASliceSumsEveryDecayWhoseCurveReadsAndRefusesOneThatDoesNot) {
    const struct {
        const char* name;
        const char* storage;
        const char* stream;
        bool gone;   // else cut short
    } cases[] = {{"real time gone", "DecayInfo", "RT3", true}, {"curve cut short", "Decays", "3", false}};
    const std::vector<std::vector<float>> decays = {{1, 10, 5, 1, 0, 0}, {2, 20, 9, 2, 0, 0}, {3, 300, 9, 3, 0, 0},
                                                    {4, 40, 7, 4, 0, 0}, {5, 50, 25, 5, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeFile(0, decays);
        TresFileOf(w).TRES_CloseFile();
        if (c.gone) {
            const std::shared_ptr<Storage> r = MStorage::OpenStorageFile(path);
            ASSERT_TRUE(r);
            const std::shared_ptr<Storage> stg = r->OpenStorage(QString::fromLatin1(c.storage));
            ASSERT_TRUE(stg);
            stg->DestroyElement(QString::fromLatin1(c.stream));
        } else {
            CutTresStream(path, c.storage, c.stream, 3);
        }
        prompt.Clear();
        prompt.QueueOpenFile(path);
        prompt.QueueMsgBox(Ui::OK);   // the damaged decay, named once
        ASSERT_NO_THROW(WindowTresSet(w).TRES_LoadFile(QString()));
        ASSERT_EQ(prompt.MsgBoxTexts().size(), 1);
        EXPECT_TRUE(prompt.MsgBoxTexts()[0].contains(QStringLiteral("Decay [440nm]")));

        QueueTresSliceDialog(prompt);
        if (!c.gone) prompt.QueueMsgBox(Ui::OK);
        ASSERT_NO_THROW(WindowTresSet(w).TRES_SliceClicked());
        if (!c.gone) {
            ASSERT_EQ(prompt.MsgBoxTexts().size(), 2) << prompt.MsgBoxTexts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("No slice was made: this decay of ") + path +
                                                 QStringLiteral(" cannot be read: Decay [440nm] (it is damaged)."));
            EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("TRES Slice"));
            EXPECT_EQ(H("Slice1"), 0);
            EXPECT_EQ(H("SLICES"), 0);
            EXPECT_EQ(TresFileOf(w).SliceElementCount(), 0);
            TresFileOf(w).TRES_CloseFile();
            ASSERT_TRUE(TresFileOf(w).TRES_OpenFile());
            EXPECT_EQ(TresFileOf(w).SliceElementCount(), 0);
            TresFileOf(w).TRES_CloseFile();
            WindowTresSet(w).UnloadTRES3D();
            continue;
        }
        EXPECT_EQ(prompt.MsgBoxTexts().size(), 1) << prompt.MsgBoxTexts().join(QLatin1Char('|')).toStdString();
        ASSERT_NE(H("Slice1"), 0);
        EXPECT_EQ(graph.Plot(QStringLiteral("Active")).XData(), (std::vector<double>{400, 420, 440, 460, 480}));
        EXPECT_EQ(Y(QStringLiteral("Active")), (std::vector<double>{15, 29, 309, 47, 75}));
        const VbArray<float> stored = TresFileOf(w).ReadSliceValues(1);
        ASSERT_EQ(stored.Count(), 5);
        EXPECT_EQ(stored(3), 309.0f);
        EXPECT_EQ(stored(4), 47.0f);

        // Opened again: the slice read from the file keeps the decay's row.
        prompt.QueueMsgBox(Ui::OK);
        WindowTresSet(w).TRES_LoadFile(path);
        const auto slice = Item(H("Slice1"));
        ASSERT_TRUE(slice);
        const VbTable<float> table = slice->TRESSliceData();
        ASSERT_EQ(table.UBound(1) - table.LBound(1) + 1, 5);
        EXPECT_EQ(table(2, 0), 440.0f);
        EXPECT_EQ(table(2, 1), 309.0f);
        TresFileOf(w).TRES_CloseFile();
        WindowTresSet(w).UnloadTRES3D();
    }
}

// An Open refused (no compound file, parameters no run writes) after a set was shown: the old
// set's nodes go, the tree starts a TRES measurement afresh, and the set's tools are put away.
TEST_F(TresDocumentView, ARefusedOpenClearsThePreviousSet) {
    const QString random = home.Path() + QStringLiteral("/random.evq");
    {
        QFile out(random);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(4096, 'x'));
    }
    const QString stop = home.Path() + QStringLiteral("/stop.evq");
    for (const QString& refused : {random, stop}) {
        SCOPED_TRACE(refused.toStdString());
        if (refused == stop) {
            // A sound set whose stop gives fewer decays than it holds, made under another name.
            MakeFile(0);
            TresFileOf(w).TRES_CloseFile();
            QFile::remove(stop);
            ASSERT_TRUE(QFile::copy(path, stop));
            const std::shared_ptr<Storage> r = MStorage::OpenStorageFile(stop);
            ASSERT_TRUE(r);
            const std::shared_ptr<Storage> inf = r->OpenStorage(QStringLiteral("Information"));
            ASSERT_TRUE(inf);
            inf->DestroyElement(QStringLiteral("StopWL"));
            inf->CreateStream(QStringLiteral("StopWL"))->WriteData(QVariant::fromValue(qint16(420)));
        }
        MakeFile(0);
        WindowTresSet(w).TRES_BuildTreeSetMode();
        ASSERT_NE(H("DECAY3"), 0);
        // A slice shown, its cursor moved along the wavelengths.
        ASSERT_NE(WindowTresSet(w).TRES_Slice(4, 5), 0);
        tree.SetSelected(H("Slice1"));
        ASSERT_EQ(graph.XAxis().Caption(), QStringLiteral("Wavelength (nm)"));
        ASSERT_EQ(Panel("ZOOM"), QStringLiteral("Zoom X: 40nm"));
        graph.Cursor(1).SetPosition(440, 3);
        prompt.Clear();
        prompt.QueueMsgBox(Ui::OK);
        EXPECT_NO_THROW(WindowTresSet(w).TRES_LoadFile(refused));
        // The graph is left in channels, without the slice's axis, cursor or ZOOM.
        EXPECT_EQ(graph.XAxis().Caption(), QStringLiteral("Channels"));
        EXPECT_EQ(graph.XAxis().Minimum(), 1.0);
        EXPECT_TRUE(Panel("ZOOM").startsWith(QStringLiteral("Zoom X: "))) << Panel("ZOOM").toStdString();
        EXPECT_TRUE(Panel("ZOOM").contains(QStringLiteral("ch"))) << Panel("ZOOM").toStdString();
        EXPECT_FALSE(Panel("ZOOM").contains(QStringLiteral("nm"))) << Panel("ZOOM").toStdString();
        EXPECT_EQ(graph.Cursor(1).X(), 1.0);
        EXPECT_EQ(Panel("CURSOR"), QStringLiteral("Cursor: n/a  "));
        EXPECT_EQ(prompt.MsgBoxTexts().size(), 1);
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Open TRES File"));
        EXPECT_EQ(H("DECAYS"), 0);
        EXPECT_EQ(H("DECAY1"), 0);
        EXPECT_EQ(Children(H("ROOT")), QStringList{QStringLiteral("WIZARD Click here to begin")});
        EXPECT_FALSE(w.abarMain->FindBand(QStringLiteral("tbTRES"))->Visible());
        EXPECT_TRUE(Y(QStringLiteral("Active")).empty());
    }
}

// A set of six channels opened while the graph shows 1,024 (the card's, or a longer set's):
// the graph shows the set's channels.
TEST_F(TresDocumentView, TheGraphShowsTheOpenedSetsChannels) {
    MakeFile(0);
    TresFileOf(w).TRES_CloseFile();
    graph.XAxis().SetRange(1, 1024);
    prompt.Clear();
    WindowTresSet(w).TRES_LoadFile(path);
    EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty());
    EXPECT_EQ(graph.XAxis().Minimum(), 1.0);
    EXPECT_EQ(graph.XAxis().Maximum(), 6.0);
    EXPECT_TRUE(Panel("ZOOM").startsWith(QStringLiteral("Zoom X: 6ch"))) << Panel("ZOOM").toStdString();
    WindowTresSet(w).UnloadTRES3D();
}

// A set of 16 channels of 0.75 ns opened on an instrument set to 0.2 ns a channel: the ZOOM
// panel gives the set's 12 ns, as the slice dialog does, not the instrument's 3.2 ns.
TEST_F(TresDocumentView, TheZoomPanelGivesTheSetsOwnCalibration) {
    const TCalTableScope tcalTable({0.2f}, 1);
    path = home.Path() + QStringLiteral("/tcal.evq");
    {
        TresDataSet f;
        f.iTRESStart = 400;
        f.iTRESStop = 420;
        f.iTRESInc = 20;
        TresInformation info;
        info.TCal = 0.75f;
        ASSERT_TRUE(f.TRES_CreateFile(path, info));
        std::vector<float> counts(16, 1.0f);
        counts[4] = 50;
        for (int i = 1; i <= 2; ++i) ASSERT_TRUE(f.TRES_SaveDecayData(VbArray<float>::FromVector(counts, 1), i, 1.0f));
    }
    prompt.Clear();
    WindowTresSet(w).TRES_LoadFile(path);
    EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty()) << prompt.MsgBoxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Panel("ZOOM"), QStringLiteral("Zoom X: 16ch (12.0ns)"));
    WindowTresSet(w).HandleTRESClick(H("DECAY2"), false);
    EXPECT_EQ(Panel("ZOOM"), QStringLiteral("Zoom X: 16ch (12.0ns)"));
    // The status bar gives the set's time per channel while it is shown, and the instrument's
    // again once it is gone.
    StatusPanel* tcal = w.sbarMain->Panel(QStringLiteral("TCAL"));
    EXPECT_EQ(tcal->Text(), QStringLiteral("TCal: 0.75ns/ch"));
    const QString notTres = home.Path() + QStringLiteral("/not-tres.evq");
    {
        QFile junk(notTres);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not a TRES set");
    }
    prompt.Clear();
    prompt.QueueMsgBox(Ui::OK);
    WindowTresSet(w).TRES_LoadFile(notTres);
    EXPECT_EQ(prompt.MsgBoxTexts().size(), 1);
    EXPECT_EQ(tcal->Text(), QStringLiteral("TCal: 0.2ns/ch"));
    // A scan started over a set read from a file measures with the card's width.
    prompt.Clear();
    WindowTresSet(w).TRES_LoadFile(path);
    ASSERT_EQ(tcal->Text(), QStringLiteral("TCal: 0.75ns/ch"));
    WindowTresSet(w).SetTRESScanRunning(true);
    EXPECT_EQ(tcal->Text(), QStringLiteral("TCal: 0.2ns/ch"));
    WindowTresSet(w).SetTRESScanRunning(false);
    WindowTresSet(w).UnloadTRES3D();
}

// A set measured with more channels than the card now has: a slice up to its last channel keeps
// that channel, as made and as read back from the file.
TEST_F(TresDocumentView, ASliceOfASetWiderThanTheCardKeepsItsLastChannel) {
    constexpr int kChannels = 1100;   // the card without a host has 1024
    std::vector<std::vector<float>> decays(3, std::vector<float>(kChannels, 1.0f));
    for (int d = 0; d < 3; ++d) decays[size_t(d)][kChannels - 1] = 100.0f * float(d + 1);
    MakeFile(0, decays);
    WindowTresSet(w).TRES_BuildTreeSetMode();
    const qint32 made = WindowTresSet(w).TRES_Slice(401, kChannels);
    ASSERT_NE(made, 0);
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "read from the file" : "just made");
        if (fromFile) WindowTresSet(w).TRES_LoadFile(path);
        const auto slice = Item(H("Slice1"));
        ASSERT_TRUE(slice);
        EXPECT_EQ(slice->TRESSliceStart(), 401);
        EXPECT_EQ(slice->TRESSliceStop(), kChannels);
        tree.SetSelected(H("DECAY1"));
        tree.SetSelected(H("Slice1"));
        EXPECT_EQ(Panel("RT"), QStringLiteral("Range: 401 to 1100 ch  "));
        // Every channel of the range is in the sum: 700 ones and the last channel's counts.
        EXPECT_EQ(Y(QStringLiteral("Active")), (std::vector<double>{799, 899, 999}));
    }
    WindowTresSet(w).UnloadTRES3D();
}

// The 3-D view of a set measured with more channels than the card now has runs to the set's
// last channel, as the graph does, when the set is opened and when the window zooms full.
TEST_F(TresDocumentView, The3DViewOfASetWiderThanTheCardRunsToItsLastChannel) {
    constexpr int kChannels = 1100;
    // The simulated card, of 1,024 channels.
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("DAQCard"), QStringLiteral("Type"), DAQCardType::Simulated);
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("DEBUG"), QStringLiteral("DummyDataSize"), 1024);
    QuietCardHost cardHost(w);
    CDAQCard card(cardHost);
    w.DAQCard = &card;
    ASSERT_EQ(card.DataSize(), 1024);
    struct CardBack {
        AFMain& w;
        ~CardBack() { w.DAQCard = nullptr; }
    } back{w};
    std::vector<std::vector<float>> decays(3, std::vector<float>(kChannels, 1.0f));
    for (int d = 0; d < 3; ++d) decays[size_t(d)][kChannels - 1] = 100.0f * float(d + 1);
    MakeFile(0, decays);
    TresFileOf(w).TRES_CloseFile();
    WindowTresSet(w).TRES_LoadFile(path);
    ASSERT_TRUE(TresFileOf(w).IsOpen());
    EXPECT_EQ(graph.XAxis().Maximum(), kChannels);
    auto* view = qobject_cast<FTRES3D*>(WindowTresSet(w).TRES3DWindow());
    ASSERT_TRUE(view);
    view->DrawPending();
    EXPECT_EQ(view->Drawn().MinChan, 1);
    EXPECT_EQ(view->Drawn().MaxChan, kChannels);
    graph.XAxis().SetRange(1, 10);
    w.ZoomFull(-1);
    view->DrawPending();
    EXPECT_EQ(view->Drawn().MaxChan, kChannels);
    WindowTresSet(w).UnloadTRES3D();
}

// A decay whose real time was lost still has its counts: it is shown in the tree, the set view,
// the 3-D view and on Active, the box at the Open says what it lacks, and the RT panel says it
// has no real time instead of showing 0 s.
TEST_F(TresDocumentView, ADecayThatLostItsRealTimeIsShownAndSaysWhatItLacks) {
    const std::vector<std::vector<float>> decays = {{1, 10, 5, 1, 0, 0}, {2, 20, 9, 2, 0, 0}, {3, 300, 9, 3, 0, 0},
                                                    {4, 40, 7, 4, 0, 0}};
    MakeFile(0, decays);
    TresFileOf(w).TRES_CloseFile();
    {
        const std::shared_ptr<Storage> r = MStorage::OpenStorageFile(path);
        ASSERT_TRUE(r);
        r->OpenStorage(QStringLiteral("DecayInfo"))->DestroyElement(QStringLiteral("RT3"));
    }
    prompt.Clear();
    prompt.QueueOpenFile(path);
    prompt.QueueMsgBox(Ui::OK);
    ASSERT_NO_THROW(WindowTresSet(w).TRES_LoadFile(QString()));
    ASSERT_EQ(prompt.MsgBoxTexts().size(), 1);
    const QString box = prompt.MsgBoxTexts()[0];
    EXPECT_TRUE(box.contains(QStringLiteral(" have lost their real time"))) << box.toStdString();
    EXPECT_TRUE(box.endsWith(QStringLiteral(":\r\nDecay [440nm]"))) << box.toStdString();
    EXPECT_FALSE(box.contains(QStringLiteral("cannot be read"))) << box.toStdString();
    EXPECT_FALSE(box.contains(QStringLiteral("not shown"))) << box.toStdString();

    EXPECT_EQ(tree.Image(H("DECAY3")), QStringLiteral("TICK"));
    EXPECT_EQ(Y(3), (std::vector<double>{3, 300, 9, 3, 0, 0}));
    auto* view = qobject_cast<FTRES3D*>(WindowTresSet(w).TRES3DWindow());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Drawn().At(1, 2), 300.0f);

    tree.SetSelected(H("DECAY3"));
    EXPECT_EQ(Y(QStringLiteral("Active")), (std::vector<double>{3, 300, 9, 3, 0, 0}));
    EXPECT_EQ(Panel("PEAK"), QStringLiteral("Peak: 2;300  "));
    EXPECT_EQ(Panel("RT"), QStringLiteral("no real time  "));
    tree.SetSelected(H("DECAY4"));
    EXPECT_EQ(Panel("RT"), QStringLiteral("40.0s elapsed  "));
    EXPECT_EQ(prompt.MsgBoxTexts().size(), 1);
    WindowTresSet(w).UnloadTRES3D();
}

} // namespace
