// The microscope scan document: a scan file loaded into its tree, the item views of the mapping
// modes, picks on the map, the map views handed to the library, and the photo items with their
// files.
#include "NoFileAtName.h"
#include <QElapsedTimer>
#include "AppPaths.h"
#include "CTreeItem.h"
#include "FCompressMicroscopeFile.h"
#include "FakeOculith.h"
#include "MGlobals.h"
#include "MGlobalsSettings.h"
#include "MicroScanDocument.h"
#include "ModeTable.h"
#include "ModeRig.h"
#include "Registry.h"
#include "ScriptedPrompt.h"
#include "Storage.h"
#include "TestHome.h"
#include "TestLog.h"
#include "VersionInfo.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Every curve in these tests is built this way, with the same second argument, so a curve written
// to a scan and one compared against an item's data have the same form.
VbArray<float> DocCurve(std::initializer_list<float> v) { return VbArray<float>::FromVector(std::vector<float>(v), 1); }

// Fixture for the scan document tests. It wires a MicroScanDocument to a ModeRig (tree, keeper,
// graph, trace), a FakeOculith library and a scripted prompt. The start routines it is given only
// record their names in the rig's trace, so a test checks which one a click chose by reading the
// trace, not by starting a run.
class MicroScanDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig.UseGraph(ModeRigGraph::ActivePlot);
        MicroScanDocument::Surroundings s;
        s.Library = [this] { return &library; };
        // The row is looked up from the fixture's mode each time the document asks for it. A test
        // body can therefore switch mode after SetUp, as the Fast MCS and caption tests do,
        // without rebuilding the document.
        s.CurrentRow = [this] { return &ModeTable::RowOf(mode); };
        s.InitMicroscopeScanning = [this] { rig.Context.Trace << QStringLiteral("InitMicroscopeScanning"); };
        s.StartMicroscopeScanning = [this] { rig.Context.Trace << QStringLiteral("StartMicroscopeScanning"); };
        // The number the document passes in goes into the trace, so "Sequential 2" and "Sequential
        // 3" show which sequential variant the mapping mode setting chose.
        s.StartMicroscopeScanningSequentialTriggeredDecays = [this](qint32 m) {
            rig.Context.Trace << QStringLiteral("Sequential %1").arg(m);
        };
        doc = std::make_unique<MicroScanDocument>(rig.Context, s);
        // The document hears the library's notifications only after Listen. The point picks (mdgs
        // NotifyClients) and the photo saves (sp2 SavePictureToEVQ) below reach it through this
        // link.
        doc->Listen(library);
    }
    // The document is destroyed first, while the keeper still holds the items its tree refers to.
    // The keeper is then emptied, so no item carries over into the next test.
    void TearDown() override {
        doc.reset();
        rig.Keeper.Clear();
    }
    // Every scan, copy and broken variant lives in the TestHome folder; with no name the path is
    // that of the scan WriteScan writes.
    QString Path(const char* name = "scan.evq") const { return home.Path() + QLatin1Char('/') + QLatin1String(name); }

    // A 2 x 2 map with a prompt, written as a run writes it.
    void WriteScan(MicroScan::Kind fileKind, double pinhole = 2.5) {
        // The pinhole is stored in the settings before the file is created, so the file carries
        // it. A pinhole of 20000 is how the pinhole test writes a file whose pinhole the loader
        // turns away.
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QStringLiteral("DiameterPinhole"),
                              QString::number(pinhole));
        MicroScanFile f;
        f.Params.PromptReqd = true;
        // These five bytes are what the loaded-scan test reads back from the photo file the
        // document makes.
        f.abMicroScanPicture = VbArray<quint8>::FromVector({'p', 'h', 'o', 't', 'o'}, 0);
        MicroScan::Creation c;
        c.Measured = fileKind;
        // The five Fast MCS values are the ones the read-only settings test lists in the same
        // order: DwellIndex 2, DwellUnits "ns", Range 2048, Sweeps 700, PeakPreset 50.
        c.FastMcs = {2, QStringLiteral("ns"), 2048, 700, 50};
        f.MicroScan_CreateFile(Path(), c);
        ASSERT_TRUE(f.IsOpen());
        // The prompt curve {1, 9, 2} at x=11, y=22, z=33 with time 300 gives "Prompt  x=11 y=22",
        // MicroscopeZ 33 and RealTime 300. In Fast MCS it shows as "300 sweeps elapsed" with peak
        // "2;9".
        f.MicroScan_SavePromptData(DocCurve({1, 9, 2}), 1, 11, 22, 33, 300.0f);
        MicroScan::Maps m = MicroScan::Maps::Dimensioned(4);
        // Points fill the 2 x 2 grid row by row. p=0 is (100,200), p=1 is (110,200), p=2 is
        // (100,210) and p=3 is (110,210), which is why Map.X(3) is 110 and MapY is {200, 200, 210,
        // 210}.
        for (qint32 p = 0; p < 4; ++p) {
            m.X(p) = static_cast<qint16>(100 + 10 * (p % 2));
            m.Y(p) = static_cast<qint16>(200 + 10 * (p / 2));
            // For point p+1 the lifetime is p+1, the intensity 10(p+1) and the intensity per time
            // 5(p+1). Point 2 therefore gives the {2, 20, 10} the 2D map request checks.
            m.Lifetime(p) = 1.0f + p;
            m.Intensity(p) = 10.0f * (p + 1);
            m.IntensityDivTime(p) = 5.0f * (p + 1);
            // Decay p+1 is {0, p+1, 7, 1} with time 0.25+p. Point 3 (p=2) is {0, 3, 7, 1} with
            // 2.25 s, matching the pick test's data, "2.250s elapsed" and "Peak: 3;7".
            f.MicroScan_SaveDecayData(DocCurve({0, float(p + 1), 7, 1}), p + 1, 0.25f + p, m, false);
        }
        // The global maps are written once, after all four decays, with a count of 4. That is the
        // lMicroScanPoints a normal load reports.
        f.MicroScan_SaveGlobalDataOnly(m, 4);
    }
    // Reads a microscope setting back as text; a missing one reads as an empty string.
    QString Setting(const char* key) {
        return MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QString::fromLatin1(key), QString());
    }
    // A key with no node gives handle 0, which the tests use to check that ROOT or Photo-17 was
    // never made.
    qint32 Node(const QString& key) { return rig.Tree.HandleByKey(key); }
    QStringList Children(const QString& key) {
        QStringList out;
        // Children are listed first-child then sibling, so the lists compared in the tests check
        // order as well as membership.
        for (qint32 h = rig.Tree.FirstChild(Node(key)); h; h = rig.Tree.NextSibling(h)) out << rig.Tree.Key(h);
        return out;
    }
    // The whole trace is scanned and the last "Info <key> " entry wins. mid skips the five
    // characters of "Info ", the key and the space, so "Info PEAK Peak: 3;7  " yields "Peak: 3;7
    // ".
    QString Info(const QString& key) const {
        QString last;
        for (const QString& t : rig.Context.Trace)
            if (t.startsWith(QStringLiteral("Info ") + key + QLatin1Char(' '))) last = t.mid(6 + key.size());
        return last;
    }

    TestHome home;
    Ui::ScriptedPrompt prompt;
    ModeRig rig;
    FakeOculith library;
    // Tests that need another mapping mode assign this field; CurrentRow reads it at each call.
    qint16 mode = MGlobals::EMode::MicroTCSPCScan;
    std::unique_ptr<MicroScanDocument> doc;
};

TEST_F(MicroScanDocumentTest, LoadedScanBuildsItsTreeAndKeepsItsValues) {
    WriteScan(MicroScan::Kind::Tcspc);
    doc->MicroScan_LoadFile(Path());
    EXPECT_TRUE(doc->File.IsOpen());
    EXPECT_EQ(doc->lMicroScanPoints, 4);
    EXPECT_EQ(rig.Tree.Text(Node(QStringLiteral("ROOT"))), QStringLiteral("Microscope TCSPC"));
    // The decay folder stays empty on load; a decay appears only when a point is picked on the
    // map, as the pick test shows.
    EXPECT_EQ(Children(QStringLiteral("ROOT")),
              QStringList({QStringLiteral("PHOTOS"), QStringLiteral("PROMPTS"), QStringLiteral("DECAYS"), QStringLiteral("MAPS")}));
    EXPECT_EQ(Children(QStringLiteral("PHOTOS")), QStringList({QStringLiteral("PHOTO")}));
    EXPECT_EQ(Children(QStringLiteral("MAPS")), QStringList({QStringLiteral("2DMAPS"), QStringLiteral("3DMAPS")}));
    EXPECT_TRUE(Children(QStringLiteral("DECAYS")).isEmpty());
    const qint32 p1 = Node(QStringLiteral("PROMPT1"));
    EXPECT_EQ(rig.Tree.Text(p1), QStringLiteral("Prompt  x=11 y=22"));
    // Prompts read from a file carry TICK, while the items a run adds start with CROSS (see the
    // scan-node test).
    EXPECT_EQ(rig.Tree.Image(p1), QStringLiteral("TICK"));
    const auto prompt1 = rig.Keeper.ItemData(p1);
    EXPECT_EQ(prompt1->MicroscopeZ(), 33);
    EXPECT_FLOAT_EQ(prompt1->RealTime(), 300.0f);
    EXPECT_EQ(rig.Tree.Selected(), Node(QStringLiteral("PHOTOS")));
    EXPECT_EQ(rig.Keeper.ItemData(QStringLiteral("PHOTOS"))->ItemName(), QStringLiteral("Photos node"));
    // The photo bytes became a file of the library's.
    ASSERT_FALSE(doc->sMicroScanPhotoFile.isEmpty());
    QFile photo(doc->sMicroScanPhotoFile);
    ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
    EXPECT_EQ(photo.readAll(), QByteArray("photo"));
    EXPECT_EQ(doc->Map.X(3), 110);
    // Both factors come out as 0.01 for this scan, whose pinhole was stored as 2.5.
    EXPECT_FLOAT_EQ(doc->rScalingFactor, 0.01f);
    EXPECT_FLOAT_EQ(doc->rPinholeCalibration, 0.01f);
    EXPECT_EQ(Setting("DiameterPinhole"), QStringLiteral("2.5"));
    // The status text is matched whole, trailing space included.
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Status Building tree inset ")));
}

TEST_F(MicroScanDocumentTest, PinholeFromAFileIsTakenOnlyWhenItIsARealSize) {
    // The file carries a pinhole of 20000, and the setting is then changed to 7 before the load.
    WriteScan(MicroScan::Kind::Tcspc, 20000);
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QStringLiteral("DiameterPinhole"),
                          QStringLiteral("7"));
    doc->MicroScan_LoadFile(Path());
    // The first decay's pinhole is no size: "1"; the global one is no size either: kept.
    EXPECT_EQ(Setting("DiameterPinhole"), QStringLiteral("1"));
}

TEST_F(MicroScanDocumentTest, FilesOfTheOtherModeOrNoScanAreRefusedAndTheMappingReset) {
    WriteScan(MicroScan::Kind::Tcspc);
    // The file was written as a TCSPC scan but is loaded in Fast MCS mapping mode. The single OK
    // queued answers the refusal box, and the comparison below shows no second box was asked for.
    mode = MGlobals::EMode::FastMCSMapping;
    prompt.QueueMsgBox(Ui::OK);   // not a valid file in this mode
    doc->MicroScan_LoadFile(Path());
    // The refusal's own box names the file and says why; no other box follows it.
    EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{Path() + QStringLiteral(" is not a valid file in this mode.")});
    // A refused file still resets the mapping through InitMicroscopeScanning, and no tree root is
    // built.
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("InitMicroscopeScanning")));
    EXPECT_FALSE(doc->File.IsOpen());
    EXPECT_EQ(Node(QStringLiteral("ROOT")), 0);

    // A cancelled choice of file ends the load quietly.
    prompt.Clear();
    // An empty path makes the document ask for a file. The nullopt answer cancels that choice, and
    // the dialog's title and flags are checked as they were requested.
    prompt.QueueOpenFile(std::nullopt);
    doc->MicroScan_LoadFile(QString());
    EXPECT_EQ(prompt.LastAsk().Request.Title, QStringLiteral("Choose MicroScan file to open"));
    EXPECT_EQ(prompt.LastAsk().Request.Flags, 4100);
}

// A scan the file's engine cannot open is refused with a box that names it and says in the
// user's words what is wrong with it; the engine's reason and number go to the log.
TEST_F(MicroScanDocumentTest, AScanThatCannotBeOpenedSaysWhy) {
    // Each broken variant starts from the bytes of a valid scan, so a case differs from a good
    // file only in the way it names.
    WriteScan(MicroScan::Kind::Tcspc);
    QFile whole(Path());
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray scan = whole.readAll();
    whole.close();
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(Path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return Path(name);
    };
    // Another holder of the scan (a second window of the program) keeps it for itself.
    MicroScanFile holder;
    // The holder keeps held.evq open, so the document's own open of it is refused with "Permission
    // denied".
    holder.sMicroScanFilename = write("held.evq", scan);
    ASSERT_TRUE(holder.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
    QByteArray noSignature = scan;
    // Changing only the first byte leaves the rest of the scan intact, yet the engine reports "not
    // a compound file".
    noSignature[0] = 'X';
    struct Case { QString path, reason, words; } cases[] = {
        {write("text.evq", QByteArray("Decay 1\t12\r\n").repeated(100)), QStringLiteral("The file is not a compound file"),
         QStringLiteral("it is not a microscope scan file")},
        {write("empty.evq", QByteArray()), QStringLiteral("The file is too short to be a compound file"), QStringLiteral("it is empty")},
        {write("head.evq", scan.left(300)), QStringLiteral("The file is too short to be a compound file"), QStringLiteral("it is cut short")},
        {write("cut.evq", scan.left(1536)), QStringLiteral("A sector chain leaves the compound file"), QStringLiteral("it is cut short")},
        {write("nosig.evq", noSignature), QStringLiteral("The file is not a compound file"), QStringLiteral("it is not a microscope scan file")},
        {Path("gone.evq"), QStringLiteral("File not found"), QStringLiteral("it does not exist")},
        {holder.sMicroScanFilename, QStringLiteral("Permission denied"), QStringLiteral("it is open in another window or program")},
    };
    // Only log lines written after this point are examined. Each case searches its taken lines for
    // one that names the path and ends with the engine's reason.
    LogSince log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The prompt and the trace are cleared per case, so the box list and the
        // InitMicroscopeScanning check see only that case's load.
        prompt.Clear();
        rig.Context.Trace.clear();
        prompt.QueueMsgBox(Ui::OK);
        doc->MicroScan_LoadFile(c.path);
        EXPECT_EQ(prompt.MsgBoxTexts(),
                  QStringList{QStringLiteral("The microscope scan ") + c.path + QStringLiteral(" cannot be opened: ") + c.words + QStringLiteral(".")});
        const QStringList lines = log.Take();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) {
            return l.contains(QStringLiteral("failed to re-open MicroScan file ") + c.path) && l.endsWith(c.reason);
        })) << lines.join('\n').toStdString();
        EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("InitMicroscopeScanning")));
        EXPECT_FALSE(doc->File.IsOpen());
    }
}

// A scan chosen where something that is no file stands is refused at once, named as what it is.
TEST_F(MicroScanDocumentTest, WhatIsNoFileIsRefusedNamingWhatItIs) {
    // Each kind of entry that is not a file is made at the same path, after anything left from the
    // previous kind is removed, and is removed again at the end of the case.
    for (const NoFileAtName& c : EveryNoFileAtName()) {
        SCOPED_TRACE(c.Name);
        const QString path = Path("chosen.evq");
        RemoveNoFileAt(QFile::encodeName(path));
        ASSERT_TRUE(c.Make(QFile::encodeName(path)));
        // The release object is kept alive for the whole load.
        const PipeRelease release(QFile::encodeName(path));
        prompt.Clear();
        prompt.QueueMsgBox(Ui::OK);
        QElapsedTimer took;
        took.start();
        doc->MicroScan_LoadFile(path);
        // The load must refuse the entry within two seconds rather than wait on it.
        EXPECT_LT(took.elapsed(), 2000);
        EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("The microscope scan ") + path + QStringLiteral(" cannot be opened: it is ") +
                                                    QString::fromLatin1(c.Kind) + QStringLiteral(", not a file.")});
        EXPECT_FALSE(doc->File.IsOpen());
        RemoveNoFileAt(QFile::encodeName(path));
    }
}

// A scan whose count passes the decays it holds (killed, or its disk full before it wrote its
// last count) opens with the decays it holds, and one box says it was cut short; a scan that
// holds every point it claims opens without it. The box gives one account of the points: those
// planned, those it holds decays for, and which it lacks, below its last decay and after it.
TEST_F(MicroScanDocumentTest, AScanClaimingMorePointsThanItHoldsOpensCutShortWithTheDecaysItHolds) {
    // Claimed is the count written over the real one, Dropped lists the decays destroyed from the
    // four written, and Shown is the point count expected after the load.
    struct Case {
        qint32 Claimed;
        std::vector<qint32> Dropped;   // decays taken out of the four
        qint32 Shown;
        const char* Box;               // after "The scan in <file>"; null: none
    };
    const Case cases[] = {
        {1024, {}, 4, " was cut short: it holds 4 decays of the 1024 points planned."},
        {65536, {}, 4, " was cut short: it holds 4 decays of the 65536 points planned."},
        {4, {}, 4, nullptr},
        {6, {2}, 4, " was cut short: it holds 3 decays of the 6 points planned, none for point 2 (shown empty) nor for points 5 to 6."},
        {5, {2, 3}, 4, " was cut short: it holds 2 decays of the 5 points planned, none for points 2, 3 (shown empty) nor for point 5."},
        {4, {2}, 4, " holds no decay for point 2 of its 4, shown empty."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Claimed);
        prompt.Clear();
        WriteScan(MicroScan::Kind::Tcspc);
        {
            MicroScanFile f;
            f.sMicroScanFilename = Path();
            ASSERT_TRUE(f.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
            ASSERT_TRUE(f.MicroScan_SaveCount(c.Claimed));
            // Decays are stored under their point number as text, so destroying "2" removes point
            // 2's decay.
            for (const qint32 n : c.Dropped) f.stgMicroScanDecays->DestroyElement(QString::number(n));
            f.MicroScan_CloseFile();
        }
        prompt.QueueMsgBox(Ui::OK);
        doc->MicroScan_LoadFile(Path());
        EXPECT_EQ(prompt.MsgBoxTexts(),
                  c.Box ? QStringList{QStringLiteral("The scan in ") + Path() + QString::fromLatin1(c.Box)} : QStringList{});
        EXPECT_EQ(doc->lMicroScanPoints, c.Shown);
        EXPECT_TRUE(doc->File.IsOpen());
        // Closing the document's file leaves no handle on the path before the next case rewrites
        // it.
        doc->File.MicroScan_CloseFile();
    }
}

// A picture wider or higher than a 16-bit size is a scan whose picture is damaged: it is refused
// at its open, not at the first map drawn on it, and said to be damaged, not another kind of file.
TEST_F(MicroScanDocumentTest, AScanWhosePictureSizeNoCameraHasIsRefusedAtItsOpen) {
    for (const char* key : {"CameraWidth", "CameraHeight"}) {
        SCOPED_TRACE(key);
        prompt.Clear();
        // The oversized camera size is set only while the scan is written, so the file records a
        // picture size beyond 16 bits.
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QString::fromLatin1(key), QStringLiteral("100000"));
        WriteScan(MicroScan::Kind::Tcspc);
        // The size is set back to 1600 before the load, so the refusal comes from the file's
        // value, not from the settings.
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QString::fromLatin1(key), QStringLiteral("1600"));
        prompt.QueueMsgBox(Ui::OK);
        doc->MicroScan_LoadFile(Path());
        EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("The microscope scan ") + Path() +
                                                    QStringLiteral(" cannot be opened: it is damaged.")});
        EXPECT_FALSE(doc->File.IsOpen());
        EXPECT_EQ(Node(QStringLiteral("ROOT")), 0);
    }
}

TEST_F(MicroScanDocumentTest, PickingAPointAddsItsDecayOnceAndDrawsIt) {
    WriteScan(MicroScan::Kind::Tcspc);
    doc->MicroScan_LoadFile(Path());
    const int plotsBefore = rig.Graph.PlotCount();
    // The same point picked twice adds one decay item, and point 99, which the scan lacks, adds
    // none.
    library.mdgs().NotifyClients(3, 0);
    library.mdgs().NotifyClients(3, 0);
    library.mdgs().NotifyClients(99, 0);   // no such point
    EXPECT_EQ(Children(QStringLiteral("DECAYS")), QStringList({QStringLiteral("DECAY3")}));
    const qint32 h = Node(QStringLiteral("DECAY3"));
    EXPECT_EQ(rig.Tree.Text(h), QStringLiteral("Decay  x=100 y=210"));
    const auto item = rig.Keeper.ItemData(h);
    EXPECT_EQ(item->Data(), DocCurve({0, 3, 7, 1}));
    EXPECT_FLOAT_EQ(item->RealTime(), 2.25f);
    EXPECT_EQ(rig.Graph.PlotCount(), plotsBefore + 1);
    // The new plot is the last one, so the item's plot index equals the graph's new plot count.
    EXPECT_EQ(item->PlotIndex(), rig.Graph.PlotCount());
    EXPECT_EQ(rig.Graph.Plot(QStringLiteral("Active")).YData(), std::vector<double>({0, 3, 7, 1}));
    EXPECT_EQ(Info(QStringLiteral("PEAK")), QStringLiteral("Peak: 3;7  "));
    EXPECT_EQ(Info(QStringLiteral("RT")), QStringLiteral("2.250s elapsed  "));
    EXPECT_EQ(rig.Graph.XAxis().Caption(), QStringLiteral("Channels"));
    EXPECT_TRUE(rig.Graph.Visible());
}

TEST_F(MicroScanDocumentTest, PromptClickReadsTheFileAndInFastMcsShowsSweeps) {
    WriteScan(MicroScan::Kind::FastMcs);
    // mode is set after the file is written and before it is loaded; the root caption then names
    // Fast MCS.
    mode = MGlobals::EMode::FastMCSMapping;
    doc->MicroScan_LoadFile(Path());
    EXPECT_EQ(rig.Tree.Text(Node(QStringLiteral("ROOT"))), QStringLiteral("Microscope FAST MCS"));
    // The sweeps preset comes from the file's Fast MCS values and is also written to the Fast MCS
    // settings.
    EXPECT_EQ(doc->FastMcs.SweepsPreset, 700);
    EXPECT_EQ(MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings\\FastMCS"), QStringLiteral("Sweeps"), 0),
              QStringLiteral("700"));
    const qint32 p1 = Node(QStringLiteral("PROMPT1"));
    EXPECT_EQ(rig.Keeper.ItemData(p1)->FMCS_lSweeps, 700);
    // Clicking the prompt makes it the current item and reads its curve from the file into plot 1.
    doc->HandleMicroScanClick(p1, false);
    EXPECT_EQ(rig.Context.TreeStateValue.hCurrentItem, p1);
    EXPECT_EQ(rig.Graph.Plot(1).YData(), std::vector<double>({1, 9, 2}));
    // In Fast MCS the prompt's time of 300 is shown as sweeps, not seconds.
    EXPECT_EQ(Info(QStringLiteral("RT")), QStringLiteral("300 sweeps elapsed  "));
    EXPECT_EQ(Info(QStringLiteral("PEAK")), QStringLiteral("Peak: 2;9  "));
}

// A Fast MCS map opened on settings the user may not write, made with other dwell, range,
// presets and pinhole than the settings hold: the file's values are what the mapping then
// shows, kept for the run as the program's own record. No box is raised for them (the prompt
// double has none to give), the log names each, and the settings file stays as it was.
TEST_F(MicroScanDocumentTest, AMapOpenedOnReadOnlySettingsKeepsItsValuesWithoutABox) {
    WriteScan(MicroScan::Kind::FastMcs, 2.5);
    mode = MGlobals::EMode::FastMCSMapping;
    const QString fast = QStringLiteral("Settings\\FastMCS");
    const QString title = VersionInfo::Title();
    const QList<QPair<QString, QString>> opened = {{QStringLiteral("DwellIndex"), QStringLiteral("2")},
                                                   {QStringLiteral("DwellUnits"), QStringLiteral("ns")},
                                                   {QStringLiteral("Range"), QStringLiteral("2048")},
                                                   {QStringLiteral("Sweeps"), QStringLiteral("700")},
                                                   {QStringLiteral("PeakPreset"), QStringLiteral("50")}};
    // Each Fast MCS setting is given its file value with "9" appended, and the pinhole 7, so every
    // value the file brings differs from what the settings hold.
    for (const auto& [key, value] : opened) MGlobals::SaveSetting(title, fast, key, value + QStringLiteral("9"));
    MGlobals::SaveSetting(title, QStringLiteral("Settings\\Microscope"), QStringLiteral("DiameterPinhole"), QStringLiteral("7"));
    const QByteArray hive = QFile::encodeName(AppPaths::Registry().HiveFilePath(Reg::HKEY_LOCAL_MACHINE));
    QFile file(QString::fromLocal8Bit(hive));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // Making the settings hive read-only makes each save fail. With reporting switched on, each
    // failure is written to the log.
    ASSERT_EQ(::chmod(hive.constData(), 0444), 0);
    MGlobals::SetReportUnsavedSettings(true);
    // The destructor switches reporting off and makes the hive writable again even if an ASSERT
    // below ends the test early.
    struct Restore {
        QByteArray hive;
        ~Restore() {
            MGlobals::SetReportUnsavedSettings(false);
            ::chmod(hive.constData(), 0644);
        }
    } restore{hive};

    doc->MicroScan_LoadFile(Path());

    EXPECT_EQ(prompt.MsgBoxTexts(), QStringList());
    EXPECT_EQ(doc->lMicroScanPoints, 4);
    const QStringList log = TestLogLines();
    for (const auto& [key, value] : opened) {
        // The setting reads as the file's value although the hive on disk is unchanged, so the
        // value is kept for the run only.
        EXPECT_EQ(MGlobals::GetSetting(title, fast, key, QString()), value) << key.toStdString();
        EXPECT_EQ(log.filter(QStringLiteral("MGlobals.SaveSetting: the setting Settings\\FastMCS\\") + key +
                             QStringLiteral(" could not be saved"))
                      .size(),
                  1)
            << key.toStdString();
    }
    // The pinhole follows the file's 2.5 over the 7 set above, though its save also failed.
    EXPECT_EQ(Setting("DiameterPinhole"), QStringLiteral("2.5"));
    EXPECT_FALSE(log.filter(QStringLiteral("the setting Settings\\Microscope\\DiameterPinhole could not be saved")).isEmpty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(MicroScanDocumentTest, MapViewsGetThePointsAndCaptions) {
    WriteScan(MicroScan::Kind::Tcspc);
    doc->MicroScan_LoadFile(Path());
    // Clicking the 3D maps node hands the library the three captions and the four points' arrays
    // in point order.
    doc->HandleMicroScanClick(Node(QStringLiteral("3DMAPS")), false);
    EXPECT_EQ(library.Captions,
              QStringList({QStringLiteral("Lifetime (ns)"), QStringLiteral("Intensity (cts)"), QStringLiteral("Intensity (cts/s)")}));
    EXPECT_EQ(library.MapCount, 4);
    EXPECT_EQ(library.MapLifetimes, std::vector<float>({1, 2, 3, 4}));
    EXPECT_EQ(library.MapY, std::vector<qint16>({200, 200, 210, 210}));
    // Clicking the 2D maps node makes exactly one request. It carries the photo file and each
    // point's lifetime, intensity and intensity per time.
    doc->HandleMicroScanClick(Node(QStringLiteral("2DMAPS")), false);
    ASSERT_EQ(library.Map2DRequests.size(), 1u);
    const OculithMap2DRequest& r = library.Map2DRequests.front();
    EXPECT_EQ(r.Count, 4);
    EXPECT_EQ(r.PhotoFile, doc->sMicroScanPhotoFile);
    EXPECT_EQ(r.Points[1], (std::array<float, 3>{2, 20, 10}));
    // The camera width is the 1600 held in the settings.
    EXPECT_EQ(r.CameraWidth, 1600);
    EXPECT_FLOAT_EQ(r.PinholeSize, 2.5f);   // resolution factor 1 x the pinhole
    // The caption of the third map names the mode's unit.
    mode = MGlobals::EMode::FastMCSMapping;
    // The third caption's unit follows the current mode: per sweep in Fast MCS, and empty with
    // mode set to 13.
    EXPECT_EQ(doc->MicroScan_MapCaption(2), QStringLiteral("Intensity (cts/sweep)"));
    mode = 13;
    EXPECT_EQ(doc->MicroScan_MapCaption(2), QString());
}

TEST_F(MicroScanDocumentTest, ScanNodeStartsTheRunOfTheMappingMode) {
    doc->File.Params.PromptReqd = false;
    // With zero points and no prompt required, the tree has no maps folder and no prompts folder.
    doc->MicroScan_BuildTreeSetMode(0, 0, 0, 0);
    // No points: no maps; no prompt: no prompts folder.
    EXPECT_EQ(Children(QStringLiteral("ROOT")), QStringList({QStringLiteral("PHOTOS"), QStringLiteral("DECAYS")}));
    // The scan node is added by hand, as a run would add it under ROOT, so a click on it can be
    // tested alone.
    const qint32 scan = rig.Tree.Add(Node(QStringLiteral("ROOT")), MeasurementTree::Child, QStringLiteral("MicroscopeScan"),
                                 QStringLiteral("Click here to begin"));
    // MappingMode "0" starts plain scanning, "2" and "3" start the sequential variant with that
    // number, and "5" starts nothing.
    struct Case { const char* setting; QString traced; } cases[] = {
        {"0", QStringLiteral("StartMicroscopeScanning")}, {"2", QStringLiteral("Sequential 2")},
        {"3", QStringLiteral("Sequential 3")}, {"5", QString()}};
    for (const Case& c : cases) {
        rig.Context.Trace.clear();
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QStringLiteral("MappingMode"),
                              QString::fromLatin1(c.setting));
        doc->HandleMicroScanClick(scan, false);
        if (c.traced.isEmpty()) {
            EXPECT_TRUE(rig.Context.Trace.isEmpty()) << c.setting;
        }
        else EXPECT_EQ(rig.Context.Trace, QStringList({c.traced})) << c.setting;
    }
    // Items the runs add: the folder is made when missing, the items start crossed.
    const qint32 d = doc->MicroScan_AddDecayItem(12, 5, 6);
    EXPECT_EQ(rig.Tree.Text(d), QStringLiteral("Decay  x=5 y=6"));
    EXPECT_EQ(rig.Tree.Image(d), QStringLiteral("CROSS"));
    EXPECT_EQ(rig.Keeper.ItemData(d)->PlotIndex(), 12);
    EXPECT_FALSE(rig.Keeper.ItemData(d)->CanDelete());
    // No prompts folder existed (PromptReqd was false), so adding a prompt item creates one.
    const qint32 p = doc->MicroScan_AddPromptItem(1, 7, 8);
    EXPECT_EQ(rig.Tree.Key(rig.Tree.Parent(p)), QStringLiteral("PROMPTS"));
    EXPECT_EQ(rig.Tree.Text(p), QStringLiteral("Prompt  x=7 y=8"));
}

TEST_F(MicroScanDocumentTest, PhotosTakeTheFirstFreeNumberUpToSixteenAndOnlyTheProgramsPhotoFilesAreDeleted) {
    doc->MicroScan_BuildTreeSetMode(0, 0, 0, 0);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir().mkpath(AppPaths::PhotoFolder()));
    // One file inside the program's photo folder and one outside it; only the first may be deleted
    // later.
    const QString mine = AppPaths::PhotoFolder() + QStringLiteral("/Photo 1.png");
    const QString users = elsewhere.filePath(QStringLiteral("cells.png"));
    for (const QString& f : {mine, users}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // The three saves take Photo-1 (with mine), Photo-2 (no file) and Photo-3 (with the user's
    // file).
    library.sp2().SavePictureToEVQ(QStringLiteral("first"), mine);
    library.sp2().SavePictureToEVQ(QStringLiteral("second"), QString());
    library.sp2().SavePictureToEVQ(QStringLiteral("third"), users);
    rig.Keeper.RemoveItem(QStringLiteral("Photo-2"), true);
    // After Photo-2 is removed, the next save takes number 2, the first free one, not 4.
    library.sp2().SavePictureToEVQ(QStringLiteral("again"), QString());
    EXPECT_EQ(rig.Tree.Text(Node(QStringLiteral("Photo-2"))), QStringLiteral("again"));
    EXPECT_EQ(rig.Keeper.ItemData(QStringLiteral("Photo-1"))->MicroPhotoFile(), mine);

    // Only the file inside the photo folder is deleted. Both items that named a file lose their
    // file name, the user's included, while the user's file stays on disk.
    doc->KillAllPhotoFiles();
    EXPECT_FALSE(QFileInfo::exists(mine));
    EXPECT_TRUE(QFileInfo::exists(users));
    EXPECT_TRUE(rig.Keeper.ItemData(QStringLiteral("Photo-1"))->MicroPhotoFile().isEmpty());
    EXPECT_TRUE(rig.Keeper.ItemData(QStringLiteral("Photo-3"))->MicroPhotoFile().isEmpty());

    // Thirteen more saves bring the photo items from 3 to 16. The PHOTOS folder then holds one
    // child besides them, and no box is raised.
    for (int i = 0; i < 13; ++i) library.sp2().SavePictureToEVQ(QStringLiteral("more"), QString());
    EXPECT_EQ(Children(QStringLiteral("PHOTOS")).size(), 1 + MicroScanDocument::kMaxPhotos);
    EXPECT_TRUE(prompt.Asks().empty());
    prompt.QueueMsgBox(Ui::OK);
    // The seventeenth save raises the limit box and adds no Photo-17.
    library.sp2().SavePictureToEVQ(QStringLiteral("one too many"), QString());
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Maximum number of items reached, no more photos can be added."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Add New"));
    EXPECT_EQ(Node(QStringLiteral("Photo-17")), 0);
}

TEST_F(MicroScanDocumentTest, SaveAsksForTheFactorsAndWritesTheCompressedCopy) {
    WriteScan(MicroScan::Kind::Tcspc);
    doc->MicroScan_LoadFile(Path());
    // The script checks that the dialog offers three time factors with time compression unchecked,
    // then picks the first spatial factor and presses OK.
    prompt.QueueModal([](QDialog& d) {
        auto& f = dynamic_cast<FCompressMicroscopeFile&>(d);
        EXPECT_EQ(f.cboTimeCompressionFactor->count(), 3);
        EXPECT_FALSE(f.chkTimeCompression->isChecked());
        f.chkSpatialCompression->setChecked(true);
        f.cboSpatialCompressionFactor->setCurrentIndex(0);
        f.OkClicked();
        return int(QDialog::Accepted);
    });
    // The save dialog's answer is the path the copy is written to and the one the method returns.
    prompt.QueueSaveFile(Path("small.evq"));
    EXPECT_EQ(doc->SaveCompressedCopy(), Path("small.evq"));
    MicroScanFile copy;
    copy.sMicroScanFilename = Path("small.evq");
    ASSERT_TRUE(copy.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
    // The 2 x 2 points are merged into one, so the compressed copy reads back a single point.
    EXPECT_EQ(copy.ReadBack(MicroScan::Kind::Tcspc).Points, 1);   // 2 x 2 points merged into one

    // Cancelling the compression dialog returns an empty path.
    prompt.QueueModal([](QDialog& d) {
        dynamic_cast<FCompressMicroscopeFile&>(d).CancelClicked();
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(doc->SaveCompressedCopy(), QString());
}

TEST(FCompressMicroscopeFileTest, FactorsAreOneUnlessTheirBoxIsCheckedAndClosingCancels) {
    // With a box unchecked its factor is 1 whatever index is chosen. Checked, time index 1 gives 4
    // and index 2 gives 8; space index 1 gives 4 and index 2 gives 8.
    struct Case { bool time, space; int ti, si; qint16 t, s; } cases[] = {
        {false, false, 2, 2, 1, 1}, {true, false, 1, 0, 4, 1}, {true, true, 2, 1, 8, 4}, {false, true, 0, 2, 1, 8}};
    for (const Case& c : cases) {
        FCompressMicroscopeFile f;
        f.chkTimeCompression->setChecked(c.time);
        f.chkSpatialCompression->setChecked(c.space);
        f.cboTimeCompressionFactor->setCurrentIndex(c.ti);
        // The choice handlers are called directly after each index is set, and the factors are
        // read only after OkClicked.
        f.TimeFactorChosen(c.ti);
        f.cboSpatialCompressionFactor->setCurrentIndex(c.si);
        f.SpatialFactorChosen(c.si);
        f.OkClicked();
        EXPECT_FALSE(f.Cancel());
        EXPECT_EQ(f.TimeCompressionFactor, c.t);
        EXPECT_EQ(f.SpatialCompressionFactor, c.s);
    }
    FCompressMicroscopeFile f;
    // A fresh dialog's time factor is 2, and it counts as cancelled until OK is pressed.
    EXPECT_EQ(f.TimeCompressionFactor, 2);
    EXPECT_TRUE(f.Cancel());   // until OK is pressed
    f.show();
    // Closing through the window's close button leaves the dialog cancelled.
    f.close();                 // the window's close button
    EXPECT_TRUE(f.Cancel());
}

} // namespace
