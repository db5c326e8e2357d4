// The point-by-point mapping in the real window on a simulated PCA3 card under the simulated
// microscope, on the program's fake clock: the stage chooses the spot of the slide the card
// counts, so the lifetime map shows the slide's regions; the toolbar's Stop reaches the run.
#include "AFMain_MicroScan.h"
#include "AFMain_ModeHost.h"
#include "FCompressMicroscopeFile.h"
#include "FFileReplace.h"
#include "FExportText.h"
#include "FMicroScanWizard.h"
#include "MGlobalsTables.h"
#include <QCheckBox>
#include "MappingStageSurroundings.h"
#include "MicroScanDocument.h"
#include "MicroscopeMappingMode.h"
#include "MPCA3.h"
#include "Mode.h"
#include "RunFixture.h"
#include "RunGuard.h"
#include "SimMicroscopeSample.h"
#include "SimOculith.h"
#include "TestLog.h"
#include "TreeFrameHost.h"
#include "VersionInfo.h"
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <cmath>
#include <map>
#include <optional>

namespace {

class MappingPca3FrameHost : public TreeFrameHost {
public:
    using TreeFrameHost::TreeFrameHost;
    qint32 CardADCSize() const override { return 8192; }
    qint32 CardDataSize() const override { return 8192; }
};

// The simulated microscope whose scientist may choose the photo X of each position (the
// grid's Y stays).
class MappingChosenX : public SimOculith {
public:
    std::vector<qint16> ChosenX;
    OculithSelection SelectPositions(const QString& photoFile, bool gridMode) override {
        OculithSelection s = SimOculith::SelectPositions(photoFile, gridMode);
        for (size_t k = 0; k < ChosenX.size() && k < s.X.size(); ++k) s.X[k] = ChosenX[k];
        return s;
    }
};

class MicroscopeMappingInWindow : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        MGlobals::SetFrameHost(&frame);
        RegisterPCA3Driver();   // the built-in driver, whatever an earlier test registered
        MakeCard(DAQCardType::PCA3);
        // The card's time calibration: 0.05 ns per channel at every range (the program keeps
        // recomputing the table from its base while the card runs).
        baseTCal = MGlobals::BaseTCalTable;
        MGlobals::BaseTCalTable = VbArray<float>::FromVector(std::vector<float>(27, 0.05f), 1);
        MGlobals::UpdateTCal();
        ISimSampleSurroundings::Install(&around);
        instruments.Answer.MicroscopeLibrary = &microscope;
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QStringLiteral("MappingMode"),
                              QStringLiteral("0"));
        StartClockPump();
    }
    void TearDown() override {
        MGlobals::BaseTCalTable = baseTCal;
        ISimSampleSurroundings::Install(nullptr);
        w.MicroScanDocumentObject.reset();
        RunTest::TearDown();
        MGlobals::SetFrameHost(nullptr);
    }
    // A new point-by-point mapping with the photo and START nodes, then the START click with
    // the wizard set to a run time of 1 s per point.
    void Map(int columns, int rows, int boxes) {
        Prepare(columns, rows);
        for (int i = 0; i < boxes; ++i) prompt.QueueMsgBox(Ui::OK);
        ClickStart();
    }
    // A new point-by-point mapping of the grid, the wizard answered; the boxes are the test's.
    void Prepare(int columns, int rows) {
        microscope.Script.GridColumns = columns;
        microscope.Script.GridRows = rows;
        w.MeasurementInit();
        presentMode.emplace(w, MGlobals::EMode::MicroTCSPCScan);
        const std::shared_ptr<Mode> mode = MakeActiveMode(w, MGlobals::EMode::MicroTCSPCScan);
        mode->Init(QStringLiteral("TCSPC multi point Mapping"), 0);
        mode->InitMicroscopePhotoNode(QString(), 0, 0, 0);
        const QString file = home.Path() + QStringLiteral("/map.evq");
        prompt.QueueModal([file](QDialog& d) {
            auto& wz = dynamic_cast<FMicroScanWizard&>(d);
            wz.SetFileName(file);
            wz.SetAcquirePrompt(false);
            wz.SetRTPresetDecay(1.0f);
            wz.SetPeakPresetDecay(0);
            wz.SetProcLifetime(true);
            return int(QDialog::Accepted);
        });
    }
    void ClickStart() { ActiveMode(w)->ItemClick(tree.HandleByKey(QStringLiteral("MicroscopeScan")), false); }
    MicroScanDocument& Doc() { return WindowMicroScan(w); }

    MappingChosenX microscope;
    MappingStageSurroundings around{microscope};
    MappingPca3FrameHost frame{w, tree, keeper};
    VbArray<float> baseTCal;
};

} // namespace

TEST_F(MicroscopeMappingInWindow, TheLifetimeMapShowsTheRegionsOfTheSlide) {
    Map(5, 5, 4);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Please switch OFF the detector high voltage BEFORE switching the light back ON."))
        << prompt.Pending();
    MicroScanDocument& doc = Doc();
    ASSERT_EQ(doc.lMicroScanPoints, 25);
    // Group the points by the region under them and compare the regions' mean lifetimes.
    const Sim::SimMicroscopeSample& slide = Sim::SimMicroscopeSample::Default();
    std::map<double, std::vector<float>> byRegion;   // the region's lifetime -> the map's lifetimes
    for (int i = 0; i < 25; ++i) {
        const double x = microscope.StageXOf(doc.Map.X(i), 0.0), y = microscope.StageYOf(doc.Map.Y(i), 0.0);
        const Sim::SimMicroscopeRegion* r = slide.RegionAt(x, y);
        byRegion[r ? r->LifetimeNs : 0.0].push_back(doc.Map.Lifetime(i));
        EXPECT_GT(doc.Map.Intensity(i), 0.0f) << i;
        EXPECT_EQ(doc.Map.Rsquare(i), -1.0f) << i;
    }
    ASSERT_GE(byRegion.size(), 3u);
    const auto mean = [](const std::vector<float>& v) {
        double s = 0;
        for (float f : v) s += f;
        return s / static_cast<double>(v.size());
    };
    // Within the cells the map's lifetimes rise with the regions' own, in proportion (the
    // map is in the card's channels' ns, the slide in its own).
    double previous = 0.0, scale = 0.0;
    for (const auto& [tau, lifetimes] : byRegion) {
        if (tau == 0.0) continue;
        const double m = mean(lifetimes);
        EXPECT_GT(m, previous) << "region of " << tau << " ns";
        if (scale == 0.0) scale = m / tau;
        EXPECT_NEAR(m / tau, scale, 0.05 * scale) << "region of " << tau << " ns";
        previous = m;
    }
    EXPECT_FALSE(RunGuard::IsActive());
    EXPECT_FALSE(card->IsRunning());
}

// A point writes its start and its end in the log; the hardware tree's refresh at each point
// writes nothing when all is well, the laser's group among the sources it shows.
TEST_F(MicroscopeMappingInWindow, APointWritesItsStartAndItsEndInTheLog) {
    instruments.Laser.Connected = true;
    w.show();   // the refresh works on a window that shows
    Map(3, 1, 4);
    ASSERT_EQ(Doc().lMicroScanPoints, 3) << prompt.Pending();
    const QStringList lines = TestLogLines();
    const auto lineOf = [&lines](const QString& text) {
        for (qsizetype k = 0; k < lines.size(); ++k)
            if (lines[k].endsWith(text)) return k;
        return qsizetype(-1);
    };
    const qsizetype from = lineOf(QStringLiteral("AFMain.StartMicroScanning: scan on iteration 2"));
    const qsizetype to = lineOf(QStringLiteral("AFMain.StartMicroScanning: scan on iteration 3"));
    ASSERT_GE(from, 0);
    ASSERT_GT(to, from);
    const QStringList point = lines.mid(from, to - from);
    const QRegularExpression own(QStringLiteral("AFMain\\.(StartMicroScanning|UpdateHardwareTree|RemoveNodeGroup|AddTavorinNodes)"));
    const QStringList mapAndTree = point.filter(own);
    ASSERT_EQ(mapAndTree.size(), 2) << point.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(mapAndTree.last().endsWith(QStringLiteral("AFMain.StartMicroScanning: DECAY 2 complete")));
}

// The scan shown after its run is its open file: the toolbar's Save makes its copy, which is
// compressed as the user chooses.
TEST_F(MicroscopeMappingInWindow, AfterTheRunSaveWritesTheCopyOfTheShownScan) {
    Map(2, 1, 4);
    ASSERT_TRUE(Doc().File.IsOpen());
    ASSERT_NE(tree.HandleByKey(QStringLiteral("MAPS")), 0) << prompt.Pending();
    EXPECT_TRUE(BarTool("Save").Enabled());
    prompt.Clear();
    prompt.QueueModal([](QDialog& d) {
        dynamic_cast<FCompressMicroscopeFile&>(d).OkClicked();   // a plain copy
        return int(QDialog::Accepted);
    });
    const QString copy = home.Path() + QStringLiteral("/copy.evq");
    prompt.QueueSaveFile(copy);
    prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("Save"));
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("The microscope scan file has been saved as ") + copy);
    EXPECT_TRUE(QFileInfo::exists(copy));
    // A new mapping has no scan to copy until it is measured.
    ActiveMode(w)->Init(QStringLiteral("TCSPC multi point Mapping"), 0);
    EXPECT_FALSE(BarTool("Save").Enabled());
}

TEST_F(MicroscopeMappingInWindow, TheToolbarsStopDuringTheThirdPointKeepsTwo) {
    Outside = [this] {
        if (tree.HandleByKey(QStringLiteral("DECAY3")) && card->IsRunning() && card->runtime() > 0.3) {
            Outside = nullptr;
            w.DispatchTool(QStringLiteral("Stop"));
        }
    };
    Map(3, 2, 5);
    EXPECT_TRUE(prompt.MsgBoxTexts().contains(QStringLiteral("Only 2 decays have been measured."))) << prompt.Pending();
    EXPECT_TRUE(prompt.MsgBoxTexts().contains(QStringLiteral("Microscope scan measurement stopped early, acquired data retained.")));
    EXPECT_EQ(Doc().lMicroScanPoints, 2);
    EXPECT_FALSE(card->IsRunning());
    EXPECT_FALSE(RunGuard::IsActive());
}

// A map stopped early is saved compressed in space over the points it measured: its merged
// points are the sums of the measured points' decays, and the copy opens with them.
TEST_F(MicroscopeMappingInWindow, AMapStoppedEarlySavesCompressedInSpaceOverItsPoints) {
    Outside = [this] {
        if (tree.HandleByKey(QStringLiteral("DECAY6")) && card->IsRunning() && card->runtime() > 0.3) {
            Outside = nullptr;
            w.DispatchTool(QStringLiteral("Stop"));
        }
    };
    Map(4, 4, 5);
    ASSERT_TRUE(prompt.MsgBoxTexts().contains(QStringLiteral("Only 5 decays have been measured."))) << prompt.Pending();
    ASSERT_TRUE(Doc().File.IsOpen());
    const QString scan = Doc().File.sMicroScanFilename;
    // The measured points: the first row and the first point of the second.
    const MicroScan::Maps planned = Doc().Map;
    std::vector<VbArray<float>> measured;
    for (qint32 i = 1; i <= 5; ++i) measured.push_back(Doc().File.MicroScan_ReadData(i, false));
    ASSERT_GT(measured[0].Count(), 0);
    const std::vector<std::vector<qint32>> groups = {{0, 1, 4}, {2, 3}};

    struct Case { bool time; qint32 t; } cases[] = {{false, 1}, {true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time ? "space and time" : "space");
        if (Doc().File.sMicroScanFilename != scan) Doc().MicroScan_LoadFile(scan);
        ASSERT_TRUE(Doc().File.IsOpen());
        prompt.Clear();
        prompt.QueueModal([&c](QDialog& d) {
            auto& f = dynamic_cast<FCompressMicroscopeFile&>(d);
            f.chkSpatialCompression->setChecked(true);
            f.chkTimeCompression->setChecked(c.time);
            f.OkClicked();
            return int(QDialog::Accepted);
        });
        const QString copy = home.Path() + (c.time ? QStringLiteral("/both.evq") : QStringLiteral("/space.evq"));
        prompt.QueueSaveFile(copy);
        prompt.QueueMsgBox(Ui::OK);
        w.DispatchTool(QStringLiteral("Save"));
        ASSERT_EQ(prompt.LastAsk().Text, QStringLiteral("The microscope scan file has been saved as ") + copy);

        prompt.Clear();
        Doc().MicroScan_LoadFile(copy);
        EXPECT_EQ(prompt.Asks().size(), 0u) << prompt.LastAsk().Text.toStdString();
        ASSERT_EQ(Doc().lMicroScanPoints, qint32(groups.size()));
        EXPECT_FALSE(Doc().File.MicroScan_ReadData(qint32(groups.size()) + 1, false).IsDimensioned());
        for (size_t k = 0; k < groups.size(); ++k) {
            const qint32 channels = measured[0].UBound() / c.t;
            VbArray<float> sum(1, channels);
            double x = 0, y = 0;
            for (qint32 p : groups[k]) {
                for (qint32 ch = 1; ch <= channels; ++ch)
                    for (qint32 j = (ch - 1) * c.t + 1; j <= ch * c.t; ++j) sum(ch) += measured[size_t(p)](j);
                x += planned.X(p);
                y += planned.Y(p);
            }
            const double count = double(groups[k].size());
            EXPECT_EQ(Doc().File.MicroScan_ReadData(qint32(k) + 1, false), sum) << k;
            EXPECT_EQ(Doc().Map.X(qint32(k)), qint16(std::nearbyint(x / count))) << k;
            EXPECT_EQ(Doc().Map.Y(qint32(k)), qint16(std::nearbyint(y / count))) << k;
        }
    }
}

TEST_F(MicroscopeMappingInWindow, TheAnchorsRebuildReachesTheMappingSetUp) {
    // The window's rebuild of the mapping (after an anchor was chosen) runs the present mapping
    // mode's set-up.
    presentMode.emplace(w, MGlobals::EMode::FastMCSMapping);
    const std::shared_ptr<Mode> mode = ActiveMode(w);
    MicroScanInitMapping(w);
    EXPECT_EQ(tree.Text(tree.HandleByKey(QStringLiteral("ROOT"))), QStringLiteral("Microscope Scanning FAST MCS"));
    EXPECT_EQ(ActiveMode(w), mode);
    // In another mode it only says so.
    presentMode.emplace(w, MGlobals::EMode::TCSPC);
    MicroScanInitMapping(w);
    EXPECT_TRUE(TestLogText().contains(QStringLiteral("AFMain.MicroScan: mode 1 is not a mapping mode")));
}

// Exported while the map runs, a decay is the curve of the point it is, not of the point whose
// number its stage X happens to be; its node keeps its caption.
TEST_F(MicroscopeMappingInWindow, ADecayExportedDuringTheRunIsThePointsOwnCurve) {
    microscope.ChosenX = {3, 1, 4, 2};
    Prepare(2, 2);
    // The photo's left edge over the middle of the slide, so every point counts something.
    w.xAnchor = -microscope.StageXOf(2.5, 0.0);
    prompt.QueueMsgBox(Ui::OK);   // the sample
    prompt.QueueMsgBox(Ui::OK);   // the start
    prompt.QueueModal([](QDialog& d) {
        if (auto* t = qobject_cast<FExportText*>(&d)) t->ButtonClick(0);   // the full range
        return int(QDialog::Accepted);
    });
    const QString exported = home.Path() + QStringLiteral("/point1.txt");
    prompt.QueueSaveFile(exported);
    prompt.QueueMsgBox(Ui::OK);   // complete
    prompt.QueueMsgBox(Ui::OK);   // the high voltage
    QString caption, captionAfter;
    bool done = false;
    // While the fourth point is measured the first three are in the file.
    Outside = [&] {
        if (done || !tree.HandleByKey(QStringLiteral("DECAY4")) || !card->IsRunning()) return;
        done = true;
        const qint32 h = tree.HandleByKey(QStringLiteral("DECAY1"));
        ASSERT_NE(h, 0);
        caption = tree.Text(h);
        w.hMenuItem = h;
        bool text = true, all = false;
        w.ExportData(text, all);
        captionAfter = tree.Text(h);
    };
    ClickStart();
    Outside = nullptr;
    ASSERT_TRUE(done) << prompt.Pending();
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_FALSE(prompt.MsgBoxTexts().contains(QStringLiteral("There is no valid data in the selected plot.")));
    EXPECT_EQ(caption, QStringLiteral("Decay  x=3 y=") + QString::number(Doc().Map.Y(0)));
    EXPECT_EQ(captionAfter, caption);
    ASSERT_TRUE(Doc().File.IsOpen());
    const VbArray<float> first = Doc().File.MicroScan_ReadData(1, false), third = Doc().File.MicroScan_ReadData(3, false);
    ASSERT_GT(first.Count(), 0);
    ASSERT_NE(first.Values(), third.Values());   // the points' curves tell them apart
    QFile f(exported);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const qsizetype head = lines.indexOf(QStringLiteral("Chan\tData"));
    ASSERT_GE(head, 0);
    std::vector<float> written;
    for (qsizetype k = head + 1; k < lines.size(); ++k) written.push_back(lines[k].section(QLatin1Char('\t'), 1, 1).toFloat());
    EXPECT_EQ(written, first.Values());
}

namespace {

// A measured map saved as a copy compressed in time by 2, whose curves have half the card's
// channels and twice its time per channel.
class MappingCopyInWindow : public MicroscopeMappingInWindow {
protected:
    QString MapAndSaveCompressedInTime() {
        Map(2, 1, 4);
        EXPECT_NE(tree.HandleByKey(QStringLiteral("MAPS")), 0) << prompt.Pending();
        measuredChannels = Doc().File.MicroScan_ReadData(1, false).UBound();
        prompt.Clear();
        prompt.QueueModal([](QDialog& d) {
            auto& f = dynamic_cast<FCompressMicroscopeFile&>(d);
            f.chkTimeCompression->setChecked(true);
            f.cboTimeCompressionFactor->setCurrentIndex(0);   // x2
            f.OkClicked();
            return int(QDialog::Accepted);
        });
        const QString copy = home.Path() + QStringLiteral("/copy.evq");
        prompt.QueueSaveFile(copy);
        prompt.QueueMsgBox(Ui::OK);
        w.DispatchTool(QStringLiteral("Save"));
        return copy;
    }
    void Open(const QString& path) {
        prompt.QueueOpenFile(path);
        prompt.QueueMsgBox(Ui::OK);   // a refusal's box, when there is one
        w.DispatchTool(QStringLiteral("Open"));
    }
    // The scientist picks point 1 on the map, clicks its decay and the information bar is
    // refreshed (as the next cursor step or zoom does).
    void PickAndClickPointOne() {
        Doc().Listen(microscope);
        emit microscope.mdgs().NotifyClients(1, 0);
        const qint32 h = tree.HandleByKey(QStringLiteral("DECAY1"));
        ASSERT_NE(h, 0);
        w.tvMain_ItemClick(h, false);
        w.UpdateInfoBar();
    }
    QString Panel(StatusPanelBar* bar, const char* key) { return bar->Panel(QString::fromLatin1(key))->Text(); }
    qint32 measuredChannels = 0;
};

} // namespace

// What is drawn from a file uses the file's channels and calibration: the copy's decay fills the
// axis with its own channels, and the information bar and the status bar give its time per
// channel, not the card's.
TEST_F(MappingCopyInWindow, AScanCompressedInTimeIsShownInItsOwnChannelsAndCalibration) {
    const QString copy = MapAndSaveCompressedInTime();
    ASSERT_GT(measuredChannels, 2);
    Open(copy);
    ASSERT_TRUE(Doc().File.IsOpen()) << prompt.MsgBoxTexts().join(QLatin1Char('|')).toStdString();
    const qint32 channels = measuredChannels / 2;
    ASSERT_EQ(Doc().File.MicroScan_ReadData(1, false).UBound(), channels);
    PickAndClickPointOne();
    EXPECT_DOUBLE_EQ(graph.XAxis().Minimum(), 1.0);
    EXPECT_DOUBLE_EQ(graph.XAxis().Maximum(), double(channels));
    EXPECT_EQ(Panel(w.sbarInfo, "ZOOM"), QStringLiteral("Zoom X: %1ch (").arg(channels) +
                                             MGlobals::FormatTime(static_cast<float>(0.1 * channels), 2) + QStringLiteral(")"));
    EXPECT_EQ(Panel(w.sbarMain, "TCAL"), QStringLiteral("TCal: 0.1ns/ch"));
    // A new mapping measures with the card again, and says so.
    ActiveMode(w)->Init(QStringLiteral("TCSPC multi point Mapping"), 0);
    EXPECT_EQ(Panel(w.sbarMain, "TCAL"), QStringLiteral("TCal: 0.05ns/ch"));
}

// Before a point is picked, the opened copy's information bar gives the copy's own range (its
// channels at its time per channel), not the card's channels at the copy's width.
TEST_F(MappingCopyInWindow, AScanCompressedInTimeGivesItsOwnRangeBeforeAPointIsPicked) {
    const QString copy = MapAndSaveCompressedInTime();
    ASSERT_GT(measuredChannels, 2);
    // The graph spans the card's channels, as the mapping left it.
    graph.XAxis().SetRange(0.0, measuredChannels - 1);
    Open(copy);
    ASSERT_TRUE(Doc().File.IsOpen()) << prompt.MsgBoxTexts().join(QLatin1Char('|')).toStdString();
    const qint32 channels = measuredChannels / 2;
    w.UpdateInfoBar();
    EXPECT_EQ(Panel(w.sbarInfo, "ZOOM"), QStringLiteral("Zoom X: %1ch (").arg(channels) +
                                             MGlobals::FormatTime(static_cast<float>(0.1 * channels), 2) + QStringLiteral(")"));
}

// A scan file that cannot be opened leaves nothing of the scan shown before drawn: no curve, no
// elapsed time, no peak over the empty mapping.
TEST_F(MappingCopyInWindow, ARefusedOpenLeavesNothingOfTheEarlierScanDrawn) {
    const QString copy = MapAndSaveCompressedInTime();
    Open(copy);
    PickAndClickPointOne();
    ASSERT_GT(graph.Plot(QStringLiteral("Active")).PointCount(), 0);
    ASSERT_FALSE(Panel(w.sbarInfo, "PEAK").isEmpty());
    // The copy cut short, as a transfer that broke off leaves it.
    const QString cut = home.Path() + QStringLiteral("/cut.evq");
    {
        QFile in(copy);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(cut);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(in.read(in.size() / 2));
    }
    prompt.Clear();
    Open(cut);
    // The box names the file and says what is wrong with it as the user sees it.
    EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("The microscope scan ") + cut + QStringLiteral(" cannot be opened: it is cut short.")});
    EXPECT_FALSE(Doc().File.IsOpen());
    for (int i = 1; i <= graph.PlotCount(); ++i) EXPECT_EQ(graph.Plot(i).PointCount(), 0) << i;
    EXPECT_EQ(Panel(w.sbarInfo, "PEAK").trimmed(), QString());
    EXPECT_EQ(Panel(w.sbarInfo, "RT").trimmed(), QString());
}

// The map windows show the scan shown and no other: a refused Open closes them with the scan it
// lets go, and the counts axis leaves the last decay's scale for the empty graph's, after a
// refused Open as after a new one. The tree's "2D map" opens the map again each time it is
// clicked, also after its window was closed.
TEST_F(MappingCopyInWindow, TheMapWindowsGoWithTheScanAndTheTreesNodeOpensThe2DMapAgain) {
    const QString copy = MapAndSaveCompressedInTime();
    Open(copy);
    ASSERT_TRUE(Doc().File.IsOpen());
    // The tree reports a click on a node not selected as a change of its selection, and one on
    // the selected node (which stays selected once its window opened) as its click.
    const auto click = [this](const char* key) {
        const qint32 h = tree.HandleByKey(QString::fromLatin1(key));
        ASSERT_NE(h, 0) << key;
        if (tree.Selected() == h) {
            w.tvMain_ItemClick(h, false);
            return;
        }
        tree.SetSelected(h);
        w.tvMain_SelectionChange();
    };
    microscope.Calls.clear();
    click("2DMAPS");
    ASSERT_TRUE(Doc().objMap2D);
    Doc().objMap2D->Close();   // its close button
    click("2DMAPS");
    EXPECT_EQ(microscope.Calls.filter(QStringLiteral("Map2D.Show")).size(), 2) << microscope.Calls.join(QLatin1Char('|')).toStdString();
    click("3DMAPS");
    click("3DMAPS");
    EXPECT_EQ(microscope.Calls.filter(QStringLiteral("Show3DMaps")).size(), 2) << microscope.Calls.join(QLatin1Char('|')).toStdString();

    const auto cutCopy = [&] {
        const QString cut = home.Path() + QStringLiteral("/cut.evq");
        QFile in(copy);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(cut);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(in.read(in.size() / 2));
        return cut;
    }();
    for (const QString& next : {copy, cutCopy}) {
        SCOPED_TRACE(next.toStdString());
        PickAndClickPointOne();
        ASSERT_NE(graph.YAxis().Maximum(), 1000.0);
        microscope.Calls.clear();
        prompt.Clear();
        Open(next);
        EXPECT_EQ(Doc().File.IsOpen(), next == copy);
        EXPECT_TRUE(microscope.Calls.contains(QStringLiteral("Map2D.Close"))) << microscope.Calls.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(microscope.Calls.contains(QStringLiteral("CloseMaps")));
        EXPECT_EQ(graph.YAxis().Minimum(), 0.0);
        EXPECT_EQ(graph.YAxis().Maximum(), 1000.0);
    }
}

// A cancelled Open changes nothing: the scan stays open and drawn, its picked decay in the tree,
// its map windows open, its "2D map" shows its points again and Save still copies it.
TEST_F(MappingCopyInWindow, ACancelledOpenLeavesTheScanOpenAndDrawn) {
    Map(2, 1, 4);
    ASSERT_TRUE(Doc().File.IsOpen()) << prompt.Pending();
    const QString file = Doc().File.sMicroScanFilename;
    const auto click = [this](const char* key) {
        const qint32 h = tree.HandleByKey(QString::fromLatin1(key));
        ASSERT_NE(h, 0) << key;
        if (tree.Selected() == h) {
            w.tvMain_ItemClick(h, false);
            return;
        }
        tree.SetSelected(h);
        w.tvMain_SelectionChange();
    };
    click("2DMAPS");
    Doc().Listen(microscope);
    emit microscope.mdgs().NotifyClients(1, 0);
    const qint32 picked = tree.HandleByKey(QStringLiteral("DECAY1"));
    ASSERT_NE(picked, 0);
    const qint32 points = graph.Plot(QStringLiteral("Active")).PointCount();
    ASSERT_GT(points, 0);
    const double top = graph.YAxis().Maximum();
    const QString peak = Panel(w.sbarInfo, "PEAK");

    microscope.Calls.clear();
    prompt.Clear();
    prompt.QueueOpenFile(std::nullopt);   // File > Open..., Cancel
    w.DispatchTool(QStringLiteral("Open"));
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty());
    EXPECT_TRUE(Doc().File.IsOpen());
    EXPECT_EQ(Doc().File.sMicroScanFilename, file);
    EXPECT_EQ(Doc().lMicroScanPoints, 2);
    EXPECT_FALSE(microscope.Calls.contains(QStringLiteral("CloseMaps"))) << microscope.Calls.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(microscope.Calls.contains(QStringLiteral("Map2D.Close")));
    EXPECT_EQ(tree.HandleByKey(QStringLiteral("DECAY1")), picked);
    EXPECT_EQ(graph.Plot(QStringLiteral("Active")).PointCount(), points);
    EXPECT_EQ(graph.YAxis().Maximum(), top);
    EXPECT_EQ(Panel(w.sbarInfo, "PEAK"), peak);
    EXPECT_TRUE(BarTool("Save").Enabled());
    click("2DMAPS");
    EXPECT_TRUE(microscope.Calls.contains(QStringLiteral("Map2D.Show(2D map,2)"))) << microscope.Calls.join(QLatin1Char('|')).toStdString();
}

// A decay picked on the map of a copy compressed in time is drawn in the copy's channels, and
// the information bar says so at once: its zoom width in the copy's channels and time per
// channel, also when nothing in the tree is current, and the TCal panel the copy's.
TEST_F(MappingCopyInWindow, APickedDecayOfACompressedCopySetsTheInformationBarToItsChannels) {
    const QString copy = MapAndSaveCompressedInTime();
    Open(copy);
    ASSERT_TRUE(Doc().File.IsOpen()) << prompt.MsgBoxTexts().join(QLatin1Char('|')).toStdString();
    const qint32 channels = measuredChannels / 2;
    const QString zoom = QStringLiteral("Zoom X: %1ch (").arg(channels) + MGlobals::FormatTime(static_cast<float>(0.1 * channels), 2) +
                         QStringLiteral(")");
    Doc().Listen(microscope);
    emit microscope.mdgs().NotifyClients(1, 0);   // the pick alone: no click in the tree
    EXPECT_DOUBLE_EQ(graph.XAxis().Maximum(), double(channels));
    EXPECT_EQ(Panel(w.sbarInfo, "ZOOM"), zoom);
    EXPECT_EQ(Panel(w.sbarMain, "TCAL"), QStringLiteral("TCal: 0.1ns/ch"));
    w.hCurrentItem = 0;   // nothing in the tree current
    w.UpdateInfoBar();
    EXPECT_EQ(Panel(w.sbarInfo, "ZOOM"), zoom);
    EXPECT_EQ(Panel(w.sbarMain, "TCAL"), QStringLiteral("TCal: 0.1ns/ch"));
}

// The Save command's compressed copy over a scan already saved under that name asks first, as
// every other save does: No keeps that scan byte for byte and says nothing more; Yes replaces it.
TEST_F(MappingCopyInWindow, ACompressedSaveOverAnotherScanAsksBeforeReplacingIt) {
    const QString copy = MapAndSaveCompressedInTime();
    QFile before(copy);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        prompt.Clear();
        prompt.QueueModal([](QDialog& d) {
            dynamic_cast<FCompressMicroscopeFile&>(d).OkClicked();   // a plain copy of the whole scan
            return int(QDialog::Accepted);
        });
        prompt.QueueSaveFile(copy);
        prompt.QueueModal([yes](QDialog& d) {
            auto& replace = dynamic_cast<FFileReplace&>(d);
            replace.Refresh();
            EXPECT_EQ(replace.FilenameText(), QStringLiteral("The folder already contains a file named 'copy.evq'."));
            replace.ButtonClick(yes ? 0 : 1);
            return int(yes ? QDialog::Accepted : QDialog::Rejected);
        });
        if (yes) prompt.QueueMsgBox(Ui::OK);
        w.DispatchTool(QStringLiteral("Save"));
        EXPECT_EQ(prompt.Pending(), 0u);
        QFile after(copy);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        if (yes) {
            EXPECT_NE(after.readAll(), bytes);
            EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("The microscope scan file has been saved as ") + copy});
        } else {
            EXPECT_EQ(after.readAll(), bytes);
            EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty());
        }
    }
}
