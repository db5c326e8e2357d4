// Saving and loading a whole TCSPC measurement (.kvm) from the main window: the round trip of
// items, names, comments, times, calibration, data, icons and plots; files with only a decay,
// with more curves than the new measurement has items, with an entry without data, from another
// card; and damaged files, which leave the present measurement as it was.
#include "AFMain_ModeHost.h"
#include "CfbFile.h"
#include "TcspcMode.h"
#include "DataFilesFixture.h"
#include "StatusPanelBar.h"
#include "TCalTableScope.h"
#include "FullMeasurementFile.h"
#include "MFileDataSetsSupport.h"
#include "NoFileAtName.h"
#include "RunGuard.h"
#include "SmallDisk.h"
#include "TcspcDataSetFile.h"
#include "TestLog.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>

using Kind = Ui::ScriptedPrompt::Kind;
using KvmCurve = FullMeasurementFile::Curve;
using FullMeasurementFile::Model;

namespace {

std::u16string U16(const char* s) { return QString::fromLatin1(s).toStdU16String(); }

class KvmCommands : public DataFilesTest {
protected:
    // A fresh TCSPC measurement: ROOT, Plot-1 (prompt) and Plot-2 (decay).
    void NewTCSPC() {
        w.MeasurementInit();
        presentMode.emplace(w, MGlobals::EMode::TCSPC);
        dynamic_cast<TcspcMode&>(*MakeActiveMode(w, MGlobals::EMode::TCSPC)).InitTCSPC();
    }
    void Fill(const char* key, const QString& name, const VbArray<float>& data, float realTime, float tcal, bool biased,
              const QString& comment = QString()) {
        const auto item = Item(key);
        ASSERT_TRUE(item) << key;
        item->SetItemName(name);
        tree.SetText(tree.HandleByKey(QString::fromLatin1(key)), name);
        item->SetComment(comment);
        item->SetRealTime(realTime);
        item->SetTCal(tcal);
        item->fBiasedAmpWasOn = biased;
        item->SetData(data);
        item->SetDataValid(true);
    }
    bool Save(const QString& path) {
        prompt.QueueSaveFile(path);
        return MFile::SaveTCSPCFullFile(w);
    }
    void Load(const QString& path) {
        prompt.QueueOpenFile(path);
        MFile::LoadTCSPCFullFile(w);
    }
    // A load that shows one box, answered OK.
    void LoadWithBox(const QString& path) {
        prompt.QueueOpenFile(path);
        prompt.QueueMsgBox(Ui::OK);
        MFile::LoadTCSPCFullFile(w);
    }
    static KvmCurve MakeCurve(qint32 type, const char* name, std::initializer_list<float> data) {
        KvmCurve c;
        c.Type = type;
        c.Name = QString::fromLatin1(name);
        c.HasData = true;
        c.Data = VbArray<float>::FromVector(std::vector<float>(data), 1);
        return c;
    }
    void WriteModel(const QString& path, const Model& m) {
        FullMeasurementFile::WriteFile(path, m, QStringLiteral("A"), QStringLiteral("u"));
    }
    Model Simple(std::vector<KvmCurve> curves, qint32 card = DAQCardType::Simulated) {
        Model m;
        m.ADC = 8192;
        m.DAQcard = card;
        m.Curves = std::move(curves);
        return m;
    }
    std::vector<double> PlotData(int index) { return graph.Plot(index).YData(); }
    QStringList ChildKeys() {
        QStringList keys;
        for (qint32 h = tree.FirstChild(tree.HandleByKey(QStringLiteral("ROOT"))); h; h = tree.NextSibling(h)) keys << tree.Key(h);
        return keys;
    }
};

TEST_F(KvmCommands, RoundTripRestoresTheMeasurement) {
    NewTCSPC();
    Fill("Plot-1", QStringLiteral("IRF"), Curve({1, 9, 2}), 5.0f, 0.05f, true, QStringLiteral("water"));
    Fill("Plot-2", QStringLiteral("Sample A"), Curve({3, 8, 6, 1}), 60.0f, 0.05f, false, QStringLiteral("first"));
    bool fPrompt = false;
    w.TCSPCAddNew(fPrompt);
    Fill("Plot-3", QStringLiteral("Sample B"), Curve({4, 4}, 0), 30.0f, 0.1f, false);
    ASSERT_TRUE(Save(Path("m.kvm")));
    const auto saveAsk = Asks(Kind::SaveFile).at(0);
    EXPECT_EQ(saveAsk.Request.Title, QStringLiteral("Save KVM file"));
    EXPECT_EQ(saveAsk.Request.Filter, QStringLiteral("KVM Files|*.kvm"));
    EXPECT_EQ(saveAsk.Request.DefaultExt, QStringLiteral(".kvm"));
    EXPECT_TRUE(Logged(QStringLiteral("MFile.SaveTCSPCFullFile: file closed")));
    DataSetDump::ExpectOlefileAgrees(Path("m.kvm"));

    NewTCSPC();
    Fill("Plot-2", QStringLiteral("Other"), Curve({7}), 1.0f, 1.0f, false);
    Load(Path("m.kvm"));
    EXPECT_EQ(Asks(Kind::OpenFile).at(0).Request.Title, QStringLiteral("Open KVM file"));
    EXPECT_TRUE(Asks(Kind::MsgBox).empty());
    EXPECT_EQ(PresentMode(w), MGlobals::EMode::TCSPC);
    EXPECT_EQ(ChildKeys(), QStringList({QStringLiteral("Plot-1"), QStringLiteral("Plot-2"), QStringLiteral("Plot-3")}));

    struct Expect { const char* key; qint32 type; const char* name; const char* comment; float rt, tcal; bool biased; qint32 lower; std::vector<float> data; };
    for (const Expect& e : {Expect{"Plot-1", 2, "IRF", "water", 5.0f, 0.05f, true, 1, {1, 9, 2}},
                            Expect{"Plot-2", 1, "Sample A", "first", 60.0f, 0.05f, false, 1, {3, 8, 6, 1}},
                            Expect{"Plot-3", 1, "Sample B", "", 30.0f, 0.1f, false, 0, {4, 4}}}) {
        const qint32 h = tree.HandleByKey(QString::fromLatin1(e.key));
        const auto item = Item(h);
        ASSERT_TRUE(item) << e.key;
        EXPECT_EQ(item->ItemType(), e.type) << e.key;
        EXPECT_EQ(item->ItemName(), QString::fromLatin1(e.name)) << e.key;
        EXPECT_EQ(tree.Text(h), QString::fromLatin1(e.name)) << e.key;
        EXPECT_EQ(item->Comment(), QString::fromLatin1(e.comment)) << e.key;
        EXPECT_EQ(item->RealTime(), e.rt) << e.key;
        EXPECT_EQ(item->TCal(), e.tcal) << e.key;
        EXPECT_EQ(item->fBiasedAmpWasOn, e.biased) << e.key;
        EXPECT_TRUE(item->DataValid()) << e.key;
        EXPECT_EQ(item->Data().LBound(), e.lower) << e.key;
        EXPECT_EQ(item->Data().Values(), e.data) << e.key;
        EXPECT_EQ(tree.Image(h), QStringLiteral("TICK")) << e.key;
        const std::vector<double> plotted = PlotData(item->PlotIndex());
        EXPECT_EQ(plotted, std::vector<double>(e.data.begin(), e.data.end())) << e.key;
        EXPECT_EQ(graph.Plot(item->PlotIndex()).XData().front(), 1.0) << e.key;
    }
}

// What the file holds is saved: the curves no longer need saving (the question before a
// replacing command or the close leaves them out); a prompt without data was not saved.
TEST_F(KvmCommands, SavedCurvesNoLongerNeedSaving) {
    NewTCSPC();
    Fill("Plot-2", QStringLiteral("Sample A"), Curve({3, 8}), 60.0f, 0.05f, false);
    for (const char* key : {"Plot-1", "Plot-2"}) {
        Item(key)->SetNeedsSaved(true);
        tree.SetOverlay(tree.HandleByKey(QString::fromLatin1(key)), MTVOverlay::NeedsSaved);
    }
    prompt.QueueSaveFile(std::nullopt);   // cancelled: nothing changes
    EXPECT_FALSE(MFile::SaveTCSPCFullFile(w));
    EXPECT_TRUE(Item("Plot-2")->NeedsSaved());

    ASSERT_TRUE(Save(Path("m.kvm")));
    EXPECT_FALSE(Item("Plot-2")->NeedsSaved());
    EXPECT_EQ(tree.Overlay(tree.HandleByKey(QStringLiteral("Plot-2"))), MTVOverlay::None);
    EXPECT_TRUE(Item("Plot-1")->NeedsSaved());
    EXPECT_EQ(tree.Overlay(tree.HandleByKey(QStringLiteral("Plot-1"))), MTVOverlay::NeedsSaved);
}

// Loading resets the measurement, so it is refused while a run goes on.
TEST_F(KvmCommands, LoadIsRefusedWhileARunGoesOn) {
    NewTCSPC();
    Fill("Plot-2", QStringLiteral("Sample A"), Curve({3, 8}), 60.0f, 0.05f, false);
    ASSERT_TRUE(Save(Path("m.kvm")));
    Fill("Plot-2", QStringLiteral("Running"), Curve({1}), 1.0f, 0.05f, false);
    MGlobals::fSystemBusy = true;
    prompt.QueueMsgBox(Ui::OK);
    MFile::LoadTCSPCFullFile(w);
    MGlobals::fSystemBusy = false;
    EXPECT_TRUE(Asks(Kind::OpenFile).empty());
    EXPECT_EQ(Item("Plot-2")->ItemName(), QStringLiteral("Running"));
}

TEST_F(KvmCommands, OnlyADecayLeavesThePromptEmpty) {
    NewTCSPC();
    Fill("Plot-2", QStringLiteral("Alone"), Curve({1, 2}), 1.0f, 0.2f, false);
    ASSERT_TRUE(Save(Path("d.kvm")));
    // Written: one entry, a decay.
    const QStringList dump = DataSetDump::Dump(Path("d.kvm"));
    EXPECT_TRUE(DataSetDump::Select(dump, {QStringLiteral("Decays/2")}).isEmpty());
    EXPECT_EQ(DataSetDump::Select(dump, {QStringLiteral("Decays/1/Type")}), QStringList({QStringLiteral("Decays/1/Type 01000000")}));

    NewTCSPC();
    Load(Path("d.kvm"));
    EXPECT_FALSE(Item("Plot-1")->DataValid());
    EXPECT_EQ(tree.Image(tree.HandleByKey(QStringLiteral("Plot-1"))), QStringLiteral("CROSS"));
    EXPECT_EQ(tree.Text(tree.HandleByKey(QStringLiteral("Plot-1"))), QStringLiteral("Prompt"));
    EXPECT_TRUE(Item("Plot-2")->DataValid());
    EXPECT_EQ(tree.Count(), 3);
}

// After a load the graph shows the selected item as a click on it would, its Y scale fitted to
// what is shown (the item alone, or with every trace), not left as the measurement before had
// it. With a further item added the selected item is the last one loaded.
TEST_F(KvmCommands, LoadShowsTheSelectedItemFitted) {
    struct Case { const char* name; bool allTraces; std::vector<KvmCurve> curves; const char* selected; double yMax; std::vector<double> shown; };
    const std::vector<KvmCurve> two{MakeCurve(2, "P", {10, 5000, 20}), MakeCurve(1, "D", {30, 40000, 50})};
    const Case cases[] = {
        {"the item alone", false, two, "Plot-1", 6500, {10, 5000, 20}},
        {"every trace", true, two, "Plot-1", 40000, {10, 5000, 20}},
        {"every trace, the item highest", true, {MakeCurve(2, "P", {10, 50000, 20}), MakeCurve(1, "D", {30, 4000, 50})}, "Plot-1",
         50000, {10, 50000, 20}},
        {"every trace, only a prompt", true, {MakeCurve(2, "P", {10, 5000, 20})}, "Plot-1", 5000, {10, 5000, 20}},
        {"a second decay", false, {MakeCurve(2, "P", {10, 5000, 20}), MakeCurve(1, "D", {3, 4, 5}), MakeCurve(1, "D2", {7, 900, 8})},
         "Plot-3", 1170, {7, 900, 8}},
    };
    // The tree on screen, whose selection runs the item view as in the program.
    w.BindMeasurementTree();
    for (const Case& c : cases) {
        WriteModel(Path("fit.kvm"), Simple(c.curves));
        NewTCSPC();
        w.fAllTraces = c.allTraces;
        graph.YAxis().SetRange(0, 65);

        Load(Path("fit.kvm"));
        const qint32 selected = tree.Selected();
        EXPECT_EQ(tree.Key(selected), QString::fromLatin1(c.selected)) << c.name;
        EXPECT_EQ(w.hCurrentItem, selected) << c.name;
        EXPECT_EQ(graph.YAxis().Maximum(), c.yMax) << c.name;
        EXPECT_EQ(graph.Plot(QStringLiteral("Active")).YData(), c.shown) << c.name;
    }
}

TEST_F(KvmCommands, FurtherCurvesGetNewItemsAfterTheExistingOnes) {
    WriteModel(Path("x.kvm"), Simple({MakeCurve(1, "D1", {1}), MakeCurve(1, "D2", {2}), MakeCurve(2, "P", {3})}));
    NewTCSPC();
    Load(Path("x.kvm"));
    EXPECT_EQ(ChildKeys(), QStringList({QStringLiteral("Plot-1"), QStringLiteral("Plot-2"), QStringLiteral("Plot-3")}));
    EXPECT_EQ(Item("Plot-1")->ItemName(), QStringLiteral("P"));
    EXPECT_EQ(Item("Plot-2")->ItemName(), QStringLiteral("D1"));
    EXPECT_EQ(Item("Plot-3")->ItemName(), QStringLiteral("D2"));
    EXPECT_EQ(Item("Plot-3")->ItemType(), 1);
}

TEST_F(KvmCommands, EntryWithoutDataKeepsItsIconAndGetsItsTexts) {
    KvmCurve d = MakeCurve(1, "NoData", {1});
    d.Comment = QStringLiteral("lost");
    d.Runtime = 12.0f;
    WriteModel(Path("n.kvm"), Simple({d}));
    {
        Cfb::File f;
        ASSERT_TRUE(Cfb::File::Open(QFile::encodeName(Path("n.kvm")).toStdString(), false, f));
        Cfb::Storage root = f.Root(), decays, entry;
        ASSERT_TRUE(root.OpenStorage(U16("Decays"), decays));
        ASSERT_TRUE(decays.OpenStorage(U16("1"), entry));
        ASSERT_TRUE(entry.DestroyElement(U16("Data")));
    }
    NewTCSPC();
    Load(Path("n.kvm"));
    const auto item = Item("Plot-2");
    EXPECT_EQ(item->ItemName(), QStringLiteral("NoData"));
    EXPECT_EQ(item->Comment(), QStringLiteral("lost"));
    EXPECT_EQ(item->RealTime(), 12.0f);
    EXPECT_FALSE(item->DataValid());
    EXPECT_EQ(tree.Image(tree.HandleByKey(QStringLiteral("Plot-2"))), QStringLiteral("CROSS"));
}

TEST_F(KvmCommands, OtherCardTypeWarnsAndLoads) {
    WriteModel(Path("c.kvm"), Simple({MakeCurve(1, "D", {5})}, DAQCardType::PCA3));
    NewTCSPC();
    LoadWithBox(Path("c.kvm"));
    const auto boxes = Asks(Kind::MsgBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Title, QStringLiteral("Warning"));
    EXPECT_EQ(boxes[0].Text, QStringLiteral("This data file was produced from a different type of DAQ card"));
    EXPECT_EQ(Item("Plot-2")->ItemName(), QStringLiteral("D"));
    EXPECT_TRUE(Item("Plot-2")->DataValid());
}

// An instrument without a time calibration of its own (no card, or none typed) shows the loaded
// measurement's in the TCal panel; one with its own keeps showing that, which its next run uses.
TEST_F(KvmCommands, TheTCalPanelShowsTheLoadedCalibrationWhereTheInstrumentHasNone) {
    KvmCurve decay = MakeCurve(1, "D", {5, 9, 4});
    decay.TCal = 0.1955751f;
    WriteModel(Path("t.kvm"), Simple({decay}));
    ASSERT_NE(w.sbarMain, nullptr);
    StatusPanel* panel = w.sbarMain->Panel(QStringLiteral("TCAL"));
    ASSERT_NE(panel, nullptr);
    struct Case {
        const char* Name;
        float Own;
        const char* Shown;   // null: not the file's (the instrument's own, as the reset left it)
    };
    for (const Case c : {Case{"no calibration", 0.0f, "TCal: 0.1955751ns/ch"}, Case{"its own", 0.05f, nullptr}}) {
        SCOPED_TRACE(c.Name);
        // Every range of the instrument has the same time per channel (for the file's 8192
        // channels), whichever the reset picks.
        TCalTableScope table({}, 1);
        const VbArray<float> base = MGlobals::BaseTCalTable;
        MGlobals::BaseTCalTable = VbArray<float>::FromVector(std::vector<float>(15, c.Own), 1);
        struct PutBack {
            VbArray<float> Base;
            ~PutBack() { MGlobals::BaseTCalTable = Base; }
        } putBack{base};
        NewTCSPC();
        Load(Path("t.kvm"));
        EXPECT_TRUE(Asks(Kind::MsgBox).empty());
        if (c.Shown) EXPECT_EQ(panel->Text(), QString::fromLatin1(c.Shown));
        else EXPECT_FALSE(panel->Text().contains(QStringLiteral("0.1955751"))) << panel->Text().toStdString();
    }
}

// The tree takes the root and 16 items. A file of more curves fills it with its first ones, and
// one box and one log line say how many were loaded and how many left out, however many there
// are. A file without a prompt leaves the prompt's item empty: it loads one curve fewer, and the
// box counts the curves that were loaded, not the items.
TEST_F(KvmCommands, AFileOfMoreCurvesThanTheTreeTakesSaysHowManyWereLoaded) {
    struct Case { bool prompt; int decays; int loaded; const char* rest; const char* why; };
    const Case cases[] = {
        {true, 16, 16, "the last curve was", " items, so "},
        {true, 999, 16, "the other 984 were", " items, so "},
        {false, 1000, 15, "the other 985 were", " items, and the first is for a prompt, which this file lacks, so "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decays);
        std::vector<KvmCurve> curves;
        if (c.prompt) curves.push_back(MakeCurve(2, "P", {1}));
        for (int i = 1; i <= c.decays; ++i) curves.push_back(MakeCurve(1, "D", {static_cast<float>(i)}));
        const int inFile = static_cast<int>(curves.size());
        const QString path = Path("f.kvm");
        WriteModel(path, Simple(curves));
        NewTCSPC();
        prompt.Clear();
        LogSince log;
        log.Take();   // what came before the load
        LoadWithBox(path);
        const auto boxes = Asks(Kind::MsgBox);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Title, QStringLiteral("Open KVM file"));
        EXPECT_EQ(boxes[0].Text, QStringLiteral("Only %1 of the %2 curves in this file were loaded: the measurement tree takes no "
                                                "more than 16%3%4 left out.\n\n%5\n\nThe file itself is unchanged.")
                                     .arg(c.loaded)
                                     .arg(inFile)
                                     .arg(QString::fromLatin1(c.why), QString::fromLatin1(c.rest), path));
        const QStringList lines = log.Take();
        const auto mentions = [&](const QString& part) {
            return std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(part); });
        };
        EXPECT_EQ(mentions(QStringLiteral("%1 of the %2 curves in ").arg(c.loaded).arg(inFile) + path), 1)
            << lines.join('\n').toStdString();
        EXPECT_EQ(mentions(QStringLiteral("not loaded")), 1) << lines.join('\n').toStdString();
        EXPECT_EQ(tree.Count(), 17);
        // The tree holds as many curves as the box says, the file's first ones; none was
        // overwritten by a curve left out.
        int withData = 0;
        for (int n = 1; n <= 16; ++n)
            if (const auto item = Item(QStringLiteral("Plot-%1").arg(n).toLatin1().constData()); item && item->DataValid()) ++withData;
        EXPECT_EQ(withData, c.loaded);
        if (c.prompt) EXPECT_EQ(Item("Plot-1")->Data()(1), 1.0f);
        for (int n = 2; n <= 16; ++n) EXPECT_EQ(Item(QStringLiteral("Plot-%1").arg(n).toLatin1().constData())->Data()(1), float(n - 1)) << n;
    }
}

// A refused load names the file and says in the user's words what is wrong with it; the error's
// number and the reader's own words go to the log only, and the measurement stays as it was.
TEST_F(KvmCommands, ARefusedLoadSaysWhatIsWrongWithTheFile) {
    NewTCSPC();
    Fill("Plot-2", QStringLiteral("Keep me"), Curve({1, 2, 3}), 1.0f, 0.2f, false);
    const qint32 before = tree.HandleByKey(QStringLiteral("Plot-2"));
    const QString good = Path("good.kvm");
    WriteModel(good, Simple({MakeCurve(1, "D", {1, 2, 3, 4}), MakeCurve(1, "E", {5, 6, 7, 8})}));
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QByteArray whole = goodFile.readAll();
    goodFile.close();
    const QString damaged = QStringLiteral("it is damaged.");
    const QString cutShort = QStringLiteral("it is cut short.");
    const QString notOne = QStringLiteral("it is not a Kestrova measurement file.");
    struct Case { const char* name; std::function<void(const QString&)> make; QString why; const char* logged; };
    const std::vector<Case> cases = {
        {"adc.kvm",
         [this](const QString& p) {
             Model m = Simple({MakeCurve(1, "D", {1})});
             m.ADC = 300;
             WriteModel(p, m);
         },
         damaged, "321, Invalid file format: Measurement/ADC is 300"},
        {"kind.kvm",
         [this](const QString& p) {
             Model m = Simple({MakeCurve(1, "D", {1}), MakeCurve(1, "E", {1})});
             m.Curves[1].Type = 9;
             WriteModel(p, m);
         },
         damaged, "321, Invalid file format: Decays/2/Type is 9"},
        {"half.kvm", [&](const QString& p) { WriteText(p, whole.left(whole.size() / 2)); }, cutShort,
         "-2147286527, A sector chain leaves the compound file"},
        {"odd.kvm", [&](const QString& p) { WriteText(p, whole.left(whole.size() / 2 - 100)); }, cutShort,
         "-2147286527, "},
        {"header.kvm", [&](const QString& p) { WriteText(p, whole.left(300)); }, cutShort, "-2147286775, "},
        {"loop.kvm",
         [&](const QString& p) {
             // The directory's sector points back at itself in the FAT: a loop, not a cut.
             QByteArray b = whole;
             const auto get32 = [&](qsizetype off) {
                 return quint32(quint8(b[off])) | quint32(quint8(b[off + 1])) << 8 | quint32(quint8(b[off + 2])) << 16 |
                        quint32(quint8(b[off + 3])) << 24;
             };
             const quint32 dir = get32(48), fat = get32(76);
             const qsizetype entry = (qsizetype(fat) + 1) * 512 + 4 * qsizetype(dir);
             for (int i = 0; i < 4; ++i) b[entry + i] = char(dir >> (8 * i));
             WriteText(p, b);
         },
         damaged, "-2147286775, "},
        {"text.kvm", [](const QString& p) { WriteText(p, QByteArray(1536, 'k')); }, notOne,
         "-2147286775, The file is not a compound file"},
        {"other.kvm",
         [](const QString& p) {
             // A sound compound file that holds something else.
             Cfb::File f;
             ASSERT_TRUE(Cfb::File::Create(QFile::encodeName(p).toStdString(), f, true).Ok());
             Cfb::Storage root = f.Root(), inner;
             ASSERT_TRUE(root.CreateStorage(u"Information", inner).Ok());
             ASSERT_TRUE(f.Close().Ok());
         },
         notOne, "-2147221183, Invalid file format: Measurement is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.Clear();
        LogSince log;
        log.Take();
        c.make(Path(c.name));
        LoadWithBox(Path(c.name));
        const auto boxes = Asks(Kind::MsgBox);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Title, QStringLiteral("Open KVM file"));
        EXPECT_EQ(boxes[0].Text, QStringLiteral("The file ") + Path(c.name) + QStringLiteral(" could not be opened: ") + c.why +
                                     QStringLiteral("\n\nThe measurement shown is unchanged."));
        const QString lines = log.Take().join('\n');
        EXPECT_TRUE(lines.contains(QStringLiteral("MFile.LoadTCSPCFullFile error: ") + QString::fromLatin1(c.logged)))
            << lines.toStdString();
        EXPECT_EQ(tree.HandleByKey(QStringLiteral("Plot-2")), before);
        EXPECT_EQ(Item(before)->ItemName(), QStringLiteral("Keep me"));
        EXPECT_EQ(Item(before)->Data().Values(), std::vector<float>({1, 2, 3}));
        EXPECT_EQ(PresentMode(w), MGlobals::EMode::TCSPC);
    }
}

// Load Measurement on what is no file is refused at once and names what it is: a named pipe
// never holds the window, /dev/zero is a device and not a disk that could not be read.
TEST_F(KvmCommands, ALoadOfWhatIsNoFileNamesWhatItIs) {
    NewTCSPC();
    const qint32 before = tree.HandleByKey(QStringLiteral("Plot-2"));
    for (const NoFileAtName& c : EveryNoFileAtName()) {
        SCOPED_TRACE(c.Name);
        const QString path = Path("chosen.kvm");
        RemoveNoFileAt(QFile::encodeName(path));
        ASSERT_TRUE(c.Make(QFile::encodeName(path)));
        const PipeRelease release(QFile::encodeName(path));
        prompt.Clear();
        QElapsedTimer took;
        took.start();
        LoadWithBox(path);
        EXPECT_LT(took.elapsed(), 2000);
        const auto boxes = Asks(Kind::MsgBox);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Text, QStringLiteral("The file ") + path + QStringLiteral(" could not be opened: it is ") +
                                     QString::fromLatin1(c.Kind) + QStringLiteral(", not a file.\n\nThe measurement shown is unchanged."));
        EXPECT_EQ(tree.HandleByKey(QStringLiteral("Plot-2")), before);
        RemoveNoFileAt(QFile::encodeName(path));
    }
}

TEST_F(KvmCommands, OtherMeasurementTypeIsRefused) {
    Model m = Simple({MakeCurve(1, "D", {1})});
    m.Type = QStringLiteral("TRES");
    WriteModel(Path("t.kvm"), m);
    NewTCSPC();
    const qint32 before = tree.HandleByKey(QStringLiteral("Plot-2"));
    LoadWithBox(Path("t.kvm"));
    ASSERT_EQ(Asks(Kind::MsgBox).size(), 1u);
    EXPECT_EQ(Asks(Kind::MsgBox)[0].Text, QStringLiteral("Only TCSPC Measurement files are supported"));
    EXPECT_EQ(tree.HandleByKey(QStringLiteral("Plot-2")), before);
}

// Cancel does nothing; a typed name that is not there is said to be missing, and the
// measurement shown stays.
TEST_F(KvmCommands, CancelDoesNothingAndAMissingFileIsSaidToBeMissing) {
    NewTCSPC();
    prompt.QueueSaveFile(std::nullopt);
    EXPECT_FALSE(MFile::SaveTCSPCFullFile(w));
    EXPECT_TRUE(Logged(QStringLiteral("MFile.SaveTCSPCFullFile: cancelled from cDlg")));
    prompt.QueueOpenFile(std::nullopt);
    MFile::LoadTCSPCFullFile(w);
    EXPECT_TRUE(Logged(QStringLiteral("MFile.LoadTCSPCFullFile: cancelled from cDlg")));
    const qint32 before = tree.HandleByKey(QStringLiteral("Plot-2"));
    LoadWithBox(Path("none.kvm"));
    EXPECT_EQ(tree.HandleByKey(QStringLiteral("Plot-2")), before);
    const auto boxes = Asks(Kind::MsgBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Title, QStringLiteral("Open KVM file"));
    EXPECT_EQ(boxes[0].Text, QStringLiteral("The file ") + Path("none.kvm") +
                                 QStringLiteral(" could not be opened: it does not exist.\n\nThe measurement shown is unchanged."));
    EXPECT_TRUE(Logged(QStringLiteral("MFile.LoadTCSPCFullFile error: 53, File not found")));
}

TEST_F(KvmCommands, ExistingFileKeptWhenReplaceRefused) {
    NewTCSPC();
    Fill("Plot-2", QStringLiteral("D"), Curve({1}), 1.0f, 0.2f, false);
    WriteText(Path("m.kvm"), "old");
    prompt.QueueSaveFile(Path("m.kvm"));
    QueueReplace(1);
    EXPECT_FALSE(MFile::SaveTCSPCFullFile(w));
    EXPECT_EQ(ReadAll(Path("m.kvm")), QByteArray("old"));
    prompt.QueueSaveFile(Path("m.kvm"));
    QueueReplace(0);
    EXPECT_TRUE(MFile::SaveTCSPCFullFile(w));
    EXPECT_FALSE(DataSetDump::Select(DataSetDump::Dump(Path("m.kvm")), {QStringLiteral("Decays/1/")}).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Path("m.kvm.data")));
}

// The dialogs open where a measurement was last saved or loaded (kept in the settings, so also
// after a restart), else in the home folder, never in the process's working folder; a save
// proposes the measurement's name.
TEST_F(KvmCommands, DialogsOpenWhereAMeasurementWasLastSavedOrLoaded) {
    NewTCSPC();
    Fill("Plot-2", QStringLiteral("D"), Curve({1}), 1.0f, 0.2f, false);
    const QString saved = Path("saved"), loaded = Path("loaded");
    ASSERT_TRUE(QDir().mkpath(saved));
    ASSERT_TRUE(QDir().mkpath(loaded));

    prompt.QueueSaveFile(std::nullopt);
    EXPECT_FALSE(MFile::SaveTCSPCFullFile(w));
    ASSERT_EQ(Asks(Kind::SaveFile).size(), 1u);
    EXPECT_EQ(Asks(Kind::SaveFile).back().Request.InitialDir, QDir::homePath());
    EXPECT_EQ(Asks(Kind::SaveFile).back().Request.FileName, QStringLiteral("TCSPC Measurement.kvm"));

    // Renamed, the measurement proposes its new name, made fit for a file name.
    Item("ROOT")->SetItemName(QStringLiteral("Sample 3/4: quench"));
    tree.SetText(tree.HandleByKey(QStringLiteral("ROOT")), QStringLiteral("Sample 3/4: quench"));
    ASSERT_TRUE(Save(saved + QStringLiteral("/m.kvm")));
    EXPECT_EQ(Asks(Kind::SaveFile).back().Request.FileName, QStringLiteral("Sample 3_4_ quench.kvm"));
    EXPECT_EQ(MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings\\Folders"), QStringLiteral("kvm"), QString()),
              saved);

    // The open dialog starts where the last one was saved and proposes no name.
    ASSERT_TRUE(QFile::copy(saved + QStringLiteral("/m.kvm"), loaded + QStringLiteral("/m.kvm")));
    Load(loaded + QStringLiteral("/m.kvm"));
    ASSERT_EQ(Asks(Kind::OpenFile).size(), 1u);
    EXPECT_EQ(Asks(Kind::OpenFile).back().Request.InitialDir, saved);
    EXPECT_TRUE(Asks(Kind::OpenFile).back().Request.FileName.isEmpty());

    // ... and the next save where the last one was loaded. A cancelled dialog changes nothing.
    prompt.QueueSaveFile(std::nullopt);
    EXPECT_FALSE(MFile::SaveTCSPCFullFile(w));
    EXPECT_EQ(Asks(Kind::SaveFile).back().Request.InitialDir, loaded);
    prompt.QueueSaveFile(std::nullopt);
    EXPECT_FALSE(MFile::SaveTCSPCFullFile(w));
    EXPECT_EQ(Asks(Kind::SaveFile).back().Request.InitialDir, loaded);

    // A folder that has gone since: the home folder again.
    ASSERT_TRUE(QDir(loaded).removeRecursively());
    prompt.QueueOpenFile(std::nullopt);
    MFile::LoadTCSPCFullFile(w);
    EXPECT_EQ(Asks(Kind::OpenFile).back().Request.InitialDir, QDir::homePath());
}

TEST_F(KvmCommands, UnnamedItemsAreSavedUnderTheirCaption) {
    NewTCSPC();
    Item("Plot-2")->SetData(Curve({1}));
    Item("Plot-2")->SetDataValid(true);
    ASSERT_TRUE(Save(Path("u.kvm")));
    NewTCSPC();
    Load(Path("u.kvm"));
    EXPECT_EQ(tree.Text(tree.HandleByKey(QStringLiteral("Plot-2"))), QStringLiteral("Decay"));
}

}

// A save on a disk with no room: the box says so in the user's words and that the file already
// there is as it was, which it is, byte for byte.
TEST_F(KvmCommands, ASaveOnAFullDiskSaysSoAndLeavesTheEarlierFile) {
    SmallDisk disk;
    if (!disk.Mount(home.Path() + QStringLiteral("/small"), "48k")) GTEST_SKIP() << "a filesystem can be mounted by root only";
    NewTCSPC();
    Fill("Plot-2", QStringLiteral("D"), Curve({1, 2, 3}), 1.0f, 0.2f, false);
    const QString path = disk.Path() + QStringLiteral("/m.kvm");
    WriteText(path, "an earlier measurement");
    ASSERT_TRUE(disk.Fill());
    prompt.QueueSaveFile(path);
    QueueReplace(0);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(MFile::SaveTCSPCFullFile(w));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Save Error"));
    EXPECT_EQ(prompt.LastAsk().Text,
              QStringLiteral("The measurement could not be saved as ") + path + QStringLiteral(": the disk is full. The file that was there stays as it was."));
    EXPECT_EQ(ReadAll(path), QByteArray("an earlier measurement"));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".data")));
    EXPECT_TRUE(Item("Plot-2")->DataValid());
}

// A save whose file did not take the name is told as a kept scan is: why, that the earlier file
// is as it was, where the file written is kept and the command that opens it. A fault of the
// data itself keeps the program's own words.
TEST_F(KvmCommands, ASaveKeptAsideSaysWhereTheFileIsAndHowToOpenIt) {
    const QString path = Path("m.kvm"), kept = Path("m (kept 1).kvm");
    WriteText(path, "an earlier measurement");
    FileInPlace::Result where;
    where.At = kept;
    where.LacksWrites = true;
    where.Fault.Code = Cfb::Error::Io;
    where.Fault.SysError = EIO;
    AppError raised(57, QStringLiteral("TcspcDataSetFile"), QStringLiteral("Device I/O error: Input/output error (the file written lacks its last writes; it is kept as ") + kept + QStringLiteral(")"));
    raised.SysError = EIO;
    struct Case {
        const char* name;
        QString what, kind;
        LeftoverFile::OpenedBy way;
        QString wayBack;
    };
    const Case cases[] = {
        {"whole measurement", QStringLiteral("measurement"), QStringLiteral("a Kestrova measurement file"), LeftoverFile::OpenedBy::LoadMeasurement,
         QStringLiteral(", where File > Load Measurement finds it.")},
        {"data set", QStringLiteral("data set"), QStringLiteral("a data-set file"), LeftoverFile::OpenedBy::NoCommand,
         LeftoverFile::WayBackTo(LeftoverFile::OpenedBy::NoCommand)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.QueueMsgBox(Ui::OK);
        MFileDataSetsSupport::ReportSaveError(QStringLiteral("MFile.Save"), path, c.what, c.kind, c.way,
                                              TcspcDataSetFile::NotInPlace(raised, where));
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Save Error"));
        EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("The ") + c.what + QStringLiteral(" could not be saved as ") + path +
                                             QStringLiteral(": its last writes did not reach the disk (the disk could not write it), so the "
                                                            "file written lacks them. The file that was there stays as it was; the file "
                                                            "written is kept as ") +
                                             kept + c.wayBack);
    }
    prompt.QueueMsgBox(Ui::OK);
    MFileDataSetsSupport::ReportSaveError(QStringLiteral("MFile.Save"), path, QStringLiteral("measurement"), QStringLiteral("a file"),
                                          LeftoverFile::OpenedBy::LoadMeasurement, AppError(6, QStringLiteral("MFile.Save"), QStringLiteral("Overflow")));
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("There was an error saving this file (6, Overflow)"));
}
