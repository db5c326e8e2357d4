// The export, import and copy commands of the measurement tree on a TCSPC measurement and a
// steady-state one: the files they write, the item's state after them, the questions they ask
// and the clipboard's text.
#include "AFMain_Tres.h"
#include "CQTMFile.h"
#include "TresDataSet.h"
#include "CSpcFile.h"
#include "FakeGraph.h"
#include "FExport.h"
#include "FExportText.h"
#include "FFileReplace.h"
#include "MTVOverlay.h"
#include "MTextExport.h"
#include "SaveFixture.h"
#include "Vb.h"
#include "Stream.h"
#include "NoFileAtName.h"
#include <QElapsedTimer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QRadioButton>
#include <algorithm>
#include <tuple>

namespace {

class ExportCommands : public SaveCommandTest {
protected:
    void SetUp() override {
        SaveCommandTest::SetUp();
        MTVOverlay::SetTree(&overlays);
        w.cwgGraph = &graph;
        for (int i = 0; i < 10; ++i) graph.AddPlot().SetName(QStringLiteral("Plot-%1").arg(i + 1));
        graph.AddPlot().SetName(QStringLiteral("Active"));
    }
    void TearDown() override {
        w.cwgGraph = nullptr;
        MTVOverlay::SetTree(nullptr);
        SaveCommandTest::TearDown();
    }
    MTVOverlay::TreeItemStates<MeasurementTree> overlays{tree};
    FakeGraph graph;
    QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void Export(bool asText) {
        bool text = asText, all = false;
        w.ExportData(text, all);
    }
    // The export options dialog answers OK as it stands.
    void OkOptions() {
        prompt.QueueModal([](QDialog& d) {
            if (auto* t = qobject_cast<FExportText*>(&d)) t->ButtonClick(0);
            return int(QDialog::Accepted);
        });
    }
};

} // namespace

TEST_F(ExportCommands, CurveTextExportWritesTheFileAndRenamesTheItem) {
    const qint32 d = AddCurve(2, false, true);
    auto item = keeper.ItemData(d);
    item->SetRealTime(30.0f);
    item->SetNeedsSaved(true);
    MTVOverlay::SetOverlay(d, MTVOverlay::NeedsSaved);
    w.hMenuItem = d;
    OkOptions();
    const QString path = home.Path() + QStringLiteral("/decay.txt");
    prompt.QueueSaveFile(path);
    Export(true);
    const auto& asks = prompt.Asks();
    ASSERT_EQ(asks.size(), 2u);
    EXPECT_EQ(asks[1].Request.Title, QStringLiteral("Export as Text"));
    EXPECT_EQ(asks[1].Request.FileName, QStringLiteral("Decay.txt"));   // from the item's name
    const QString text = QString::fromLatin1(Read(path));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Item name: Decay 2\r\n\r\nReal time: 30\r\n"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("Chan\tData\r\n1\t201\r\n") + QStringLiteral("2\t202\r\n3\t203\r\n4\t204\r\n5\t205\r\n6\t206\r\n"
                                                                                          "7\t207\r\n8\t208\r\n9\t209\r\n10\t210\r\n11\t211\r\n12\t212\r\n"
                                                                                          "13\t213\r\n14\t214\r\n15\t215\r\n16\t216\r\n")));
    EXPECT_EQ(tree.Text(d), path);
    EXPECT_EQ(item->ItemName(), path);
    EXPECT_FALSE(item->NeedsSaved());
}

// A multichannel scaler's channel is as wide as its dwell: the text export of an MCS decay gives
// that as its time calibration, never the TAC's calibration of the moment, which has nothing to
// do with the curve.
TEST_F(ExportCommands, AnMcsCurveGivesItsDwellAsItsTimeCalibration) {
    struct Restore {
        VbArray<float> tcal = MGlobals::TCalTable;
        qint16 index = MGlobals::TACRangeIndex;
        ~Restore() {
            MGlobals::TCalTable = tcal;
            MGlobals::TACRangeIndex = index;
        }
    } restore;
    MGlobals::TCalTable = VbArray<float>(1, 15);
    MGlobals::TCalTable(2) = 0.0244f;
    MGlobals::TACRangeIndex = 2;
    w.fastMCSmode = 2;   // the P7887: 0.25 ns x 2^index
    struct Case {
        MGlobals::EMode mode;
        std::function<void(CTreeItem&)> dwell;
        const char* line;
    };
    const Case cases[] = {
        {MGlobals::EMode::MCS, [](CTreeItem& i) { i.MCS_iDwellTime = 2, i.MCS_sDwellUnits = QStringLiteral("us"); },
         "Time calibration: 2000ns/ch"},
        {MGlobals::EMode::FastMCS, [](CTreeItem& i) { i.FMCS_iDwellIndex = 10; }, "Time calibration: 256ns/ch"},
        {MGlobals::EMode::FastMCSSingle, [](CTreeItem& i) { i.FMCS_iDwellIndex = 3; }, "Time calibration: 2ns/ch"},
        {MGlobals::EMode::MCA3MCS, [](CTreeItem& i) { i.MCA3MCS_lDwellIndex = 10; }, "Time calibration: 250ns/ch"},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        presentMode.emplace(w, k.mode);
        const qint32 d = AddCurve(2 + n, false, true);
        k.dwell(*keeper.ItemData(d));
        w.hMenuItem = d;
        OkOptions();
        const QString path = home.Path() + QStringLiteral("/mcs%1.txt").arg(++n);
        prompt.QueueSaveFile(path);
        Export(true);
        const QStringList lines = QString::fromLatin1(Read(path)).split(QStringLiteral("\r\n"));
        ASSERT_GT(lines.size(), 4);
        EXPECT_EQ(lines[4], QString::fromLatin1(k.line));
    }
}

TEST_F(ExportCommands, NoAtTheReplaceQuestionAsksForAnotherFile) {
    const qint32 d = AddCurve(2, false, true);
    w.hMenuItem = d;
    const QString existing = home.Path() + QStringLiteral("/old.txt");
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me");
    f.close();
    OkOptions();
    prompt.QueueSaveFile(existing);
    prompt.QueueModal([](QDialog& dlg) {
        static_cast<FFileReplace&>(dlg).ButtonClick(1);
        return int(QDialog::Rejected);
    });
    const QString other = home.Path() + QStringLiteral("/new.txt");
    prompt.QueueSaveFile(other);
    Export(true);
    EXPECT_EQ(Read(existing), QByteArray("keep me"));
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_EQ(prompt.Asks()[3].Request.Title, QStringLiteral("Export as Text"));
}

TEST_F(ExportCommands, ATargetThatCannotBeWrittenIsReportedAndNothingChanges) {
    const qint32 d = AddCurve(2, false, true);
    w.hMenuItem = d;
    const QString folder = home.Path() + QStringLiteral("/a folder");
    QDir().mkpath(folder);
    prompt.QueueSaveFile(folder);
    prompt.QueueMsgBox(Ui::OK);
    Export(false);
    ASSERT_FALSE(Boxes().empty());
    EXPECT_TRUE(Boxes().back().startsWith(QStringLiteral("Export Data|The data could not be exported (75"))) << Boxes().back().toStdString();
    EXPECT_EQ(tree.Text(d), QStringLiteral("Decay 2"));
    EXPECT_TRUE(LogText().contains(QStringLiteral("AFMain.ExportData: Err 75, ")));
}

TEST_F(ExportCommands, LegacyExportAndImportRoundTrip) {
    const qint32 p = AddCurve(1, true, true);
    auto prompt1 = keeper.ItemData(p);
    prompt1->SetRealTime(7.5f);
    prompt1->SetTCal(0.1956f);   // measured with another calibration than the present range's
    w.hMenuItem = p;
    const QString path = home.Path() + QStringLiteral("/lamp.qtm");
    prompt.QueueSaveFile(path);
    Export(false);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(prompt.Asks()[0].Request.Title, QStringLiteral("Export as QTM v4.2"));
    EXPECT_EQ(tree.Text(p), path);

    // The curve goes out with its own time per channel, and comes back with it.
    {
        CQTMFile written;
        written.SetFileName(path);
        ASSERT_TRUE(written.Load());
        EXPECT_FLOAT_EQ(written.RDMItem(2), 0.1956f);
    }

    // Into a fresh prompt: the card's 1024 channels, the file's 16 at their place.
    const qint32 target = AddCurve(3, true, false);
    keeper.ItemData(target)->SetTCal(0.05f);   // what the item held before
    w.hMenuItem = target;
    prompt.QueueOpenFile(path);
    w.ImportData();
    auto item = keeper.ItemData(target);
    ASSERT_TRUE(item->DataValid());
    const VbArray<float> data = item->Data();
    EXPECT_EQ(data.LBound(), 1);
    EXPECT_EQ(data.UBound(), MGlobals::CardDataSize());
    EXPECT_FLOAT_EQ(data(1), 101.0f);
    EXPECT_FLOAT_EQ(data(16), 116.0f);
    EXPECT_FLOAT_EQ(data(17), 0.0f);
    EXPECT_FLOAT_EQ(item->RealTime(), 7.5f);
    EXPECT_FLOAT_EQ(item->TCal(), 0.1956f);
    EXPECT_EQ(tree.Text(target), QStringLiteral("lamp"));
    EXPECT_EQ(tree.Image(target), QStringLiteral("TICK"));
    EXPECT_EQ(MTVOverlay::GetOverlay(target), MTVOverlay::Imported);
    EXPECT_FALSE(item->CanAcquire());
    EXPECT_FALSE(item->NeedsSaved());
    EXPECT_TRUE(LogText().contains(QStringLiteral("AFMain.ImportData: OK")));
}

// An anisotropy decay or G-factor curve read from a file stands for a measured one: its folder
// no longer asks for a click to acquire, and the other folder still does.
TEST_F(ExportCommands, LegacyImportIntoAnAnisotropyDecayRetitlesItsFolder) {
    const qint32 p = AddCurve(1, true, true);
    w.hMenuItem = p;
    const QString path = home.Path() + QStringLiteral("/vv.qtm");
    prompt.QueueSaveFile(path);
    Export(false);
    ASSERT_TRUE(QFile::exists(path));

    presentMode.emplace(w, MGlobals::EMode::Anisotropy);
    const auto folder = [&](const char* key, const char* text) {
        const qint32 h = tree.Add(root, MeasurementTree::Child, QString::fromLatin1(key), QString::fromLatin1(text),
                                  QStringLiteral("FOLDER_CLOSED"));
        auto item = std::make_shared<CTreeItem>();
        item->SetItemName(QString::fromLatin1(text));
        keeper.SetItemData(h, item);
        return h;
    };
    const qint32 decays = folder("Decays", "Decays - click to acquire");
    const qint32 gfactors = folder("GFactors", "G-Factor - click to acquire");
    const qint32 vv = AddCurve(3, false, false, QStringLiteral("Decay VV"), decays);
    w.hMenuItem = vv;
    prompt.QueueOpenFile(path);
    w.ImportData();
    ASSERT_TRUE(keeper.ItemData(vv)->DataValid());
    EXPECT_EQ(tree.Text(decays), QStringLiteral("Decays"));
    EXPECT_EQ(keeper.ItemData(decays)->ItemName(), QStringLiteral("Decays"));
    EXPECT_EQ(tree.Text(gfactors), QStringLiteral("G-Factor - click to acquire"));

    const qint32 hv = AddCurve(5, false, false, QStringLiteral("G-Factor HV"), gfactors);
    w.hMenuItem = hv;
    prompt.QueueOpenFile(path);
    w.ImportData();
    EXPECT_EQ(tree.Text(gfactors), QStringLiteral("G-Factors"));
    presentMode.emplace(w, 1);
}

TEST_F(ExportCommands, LegacyImportIntoATresDecayRewritesItsCurveAndRealTimeInTheFile) {
    const qint32 p = AddCurve(1, true, true);
    keeper.ItemData(p)->SetRealTime(7.5f);
    w.hMenuItem = p;
    const QString path = home.Path() + QStringLiteral("/lamp.qtm");
    prompt.QueueSaveFile(path);
    Export(false);
    ASSERT_TRUE(QFile::exists(path));

    // A TRES decay 2 whose curve and real time live in the open TRES file (after decay 1: the
    // TRES view that shows the item afterwards reads the decays from 1 on).
    presentMode.emplace(w, 4);
    TresDataSet& file = TresFileOf(w);
    ASSERT_TRUE(file.TRES_CreateFile(home.Path() + QStringLiteral("/tres.evq"), TresInformation{}));
    ASSERT_TRUE(file.TRES_SaveDecayData(VbArray<float>(1, 16), 1, 1.0f));
    ASSERT_TRUE(file.TRES_SaveDecayData(VbArray<float>(1, 16), 2, 1.0f));
    const qint32 target = AddCurve(2, false, false);
    w.hMenuItem = target;
    prompt.QueueOpenFile(path);
    w.ImportData();
    EXPECT_FLOAT_EQ(file.TRES_ReadData(2, false)(16), 116.0f);
    EXPECT_FLOAT_EQ(file.ReadRealTime(2, false), 7.5f);
    file.TRES_CloseFile();
    presentMode.emplace(w, 1);
}

TEST_F(ExportCommands, LegacyImportRefusals) {
    const qint32 target = AddCurve(3, false, false);
    w.hMenuItem = target;
    const auto file = [&](const QString& name, qint16 idm1, qint16 first, qint16 last) {
        CQTMFile f;
        f.SetFileName(home.Path() + QLatin1Char('/') + name);
        f.SetIDMItem(7, first);
        f.SetIDMItem(8, last);
        f.SetRDMItem(1, 1.0f);
        f.SetData(VbArray<float>(first, last));
        f.SetIDMItem(1, idm1);
        f.ModeHoldsRawData = true;   // written as a Lifetime export writes it
        // The writer keeps raw files raw; a foreign file is patched afterwards.
        f.Save();
        QFile raw(f.FileName());
        raw.open(QIODevice::ReadWrite);
        QByteArray b = raw.readAll();
        b[2] = char(idm1 & 0xFF);
        raw.seek(0);
        raw.write(b);
        return f.FileName();
    };
    const QString notRaw = file(QStringLiteral("fit.qtm"), 2, 1, 100);
    prompt.QueueOpenFile(notRaw);
    prompt.QueueMsgBox(Ui::OK);
    w.ImportData();
    EXPECT_EQ(Boxes().back(), QStringLiteral("Import|This is an QTM v4.2 file, but it does not contain raw data.\r\n\r\n"
                                             "Kestrova will only import raw data files."));
    EXPECT_FALSE(keeper.ItemData(target)->DataValid());

    prompt.Clear();
    const QString longer = file(QStringLiteral("long.qtm"), 0, 1, 2000);
    prompt.QueueOpenFile(longer);
    prompt.QueueMsgBox(Ui::OK);
    w.ImportData();
    EXPECT_EQ(Boxes().front(), QStringLiteral("Import|The data range of the loaded file is greater than the data range of the current "
                                              "DAQ card,\r\nonly the first 1024 channels of data will be loaded."));
    EXPECT_TRUE(keeper.ItemData(target)->DataValid());
    // The axis shows the channels loaded, not the file's.
    EXPECT_EQ(graph.X.Minimum(), 1.0);
    EXPECT_EQ(graph.X.Maximum(), 1024.0);

    // What is no file is named, at once.
    for (const NoFileAtName& c : EveryNoFileAtName()) {
        SCOPED_TRACE(c.Name);
        const QString chosen = home.Path() + QLatin1Char('/') + NoFileName(c, ".qtm");
        ASSERT_TRUE(c.Make(QFile::encodeName(chosen)));
        const PipeRelease release(QFile::encodeName(chosen));
        prompt.Clear();
        prompt.QueueOpenFile(chosen);
        prompt.QueueMsgBox(Ui::OK);
        prompt.QueueMsgBox(Ui::OK);   // "Failed to import file", as after any refusal of the file
        QElapsedTimer took;
        took.start();
        w.hMenuItem = target;
        w.ImportData();
        EXPECT_LT(took.elapsed(), 2000);
        ASSERT_FALSE(Boxes().empty());
        EXPECT_EQ(Boxes().front(), QStringLiteral("Loading ") + chosen + QLatin1Char('|') + chosen + QStringLiteral(" - it is ") +
                                       QString::fromLatin1(c.Kind) + QStringLiteral(", not a file!"));
    }
    // A file past the reader's bound names the bound.
    const QString large = home.Path() + QStringLiteral("/large.qtm");
    {
        QFile f(large);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(CQTMFile::MaximumFileSize + 1));
    }
    prompt.Clear();
    prompt.QueueOpenFile(large);
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueMsgBox(Ui::OK);
    w.hMenuItem = target;
    w.ImportData();
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes().front(), QStringLiteral("Loading ") + large + QLatin1Char('|') + large +
                                   QStringLiteral(" - file too large!\r\n\r\nThis file is larger than the 4 MB a QTM v4.2 file may have."));
}

TEST_F(ExportCommands, LongCurvesAskHowAndCompress) {
    const qint32 d = AddCurve(2, false, true);
    auto item = keeper.ItemData(d);
    VbArray<float> data(1, 8192);
    for (qint32 ch = 1; ch <= 8192; ++ch) data(ch) = 1.0f;
    item->SetData(data);
    w.hMenuItem = d;
    prompt.QueueModal([](QDialog& dlg) {
        auto& e = static_cast<FExport&>(dlg);
        e.optExport[1]->setChecked(true);
        e.ButtonClick(1);
        return int(QDialog::Accepted);
    });
    const QString path = home.Path() + QStringLiteral("/compressed.qtm");
    prompt.QueueSaveFile(path);
    Export(false);
    CQTMFile back;
    back.SetFileName(path);
    ASSERT_TRUE(back.Load());
    EXPECT_EQ(back.IDMItem(8), 4095);
    EXPECT_FLOAT_EQ(back.DataItem(4095), 2.0f);
}

TEST_F(ExportCommands, CopyPutsTheCurrentCurveOnTheClipboard) {
    const qint32 d = AddCurve(2, false, true);
    w.hCurrentItem = d;
    w.CopyToClipboard();
    QStringList expected;
    for (int i = 1; i <= 16; ++i) expected << QString::number(200 + i);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected.join(QStringLiteral("\r\n")));

    const qint32 empty = AddCurve(3, false, false);
    w.hCurrentItem = empty;
    prompt.QueueMsgBox(Ui::OK);
    w.CopyToClipboard();
    EXPECT_EQ(Boxes().back(), QStringLiteral("Copy To Clipboard|No data in selected item."));
    presentMode.emplace(w, MGlobals::EMode::MCS);
    prompt.QueueMsgBox(Ui::OK);
    w.CopyToClipboard();
    EXPECT_EQ(Boxes().back(), QStringLiteral("|Copy to clipboard is not available for the selected item type."));
}

TEST_F(ExportCommands, SteadyStateTextComesBackThroughImportText) {
    presentMode.emplace(w, MGlobals::EMode::SteadyState);
    const qint32 s = tree.Add(root, MeasurementTree::Child, QStringLiteral("Plot-1"), QStringLiteral("Spectrum"), QStringLiteral("TICK"));
    auto item = std::make_shared<CTreeItem>();
    item->SetItemType(TreeItemType::SteadyState);
    item->SetPlotIndex(1);
    item->SetItemName(QStringLiteral("Spectrum"));
    VbTable<qint32> data(0, 1, 1, 3);
    for (qint32 j = 1; j <= 3; ++j) {
        data(0, j) = 500 + 2 * j;
        data(1, j) = 10 * j;
    }
    item->SetSSData(data);
    item->SetSSStartWL(502);
    item->SetSSStopWL(506);
    item->SetSSIncWL(2);
    item->SetDataValid(true);
    keeper.SetItemData(s, item);
    w.hMenuItem = s;
    const QString path = home.Path() + QStringLiteral("/spectrum.txt");
    prompt.QueueSaveFile(path);
    Export(false);   // a spectrum always goes out as text
    ASSERT_TRUE(Read(path).startsWith("{KV:SS} - this is a file signature"));
    EXPECT_EQ(item->ItemToolTipText, path);

    const qint32 t = tree.Add(root, MeasurementTree::Child, QStringLiteral("Plot-2"), QStringLiteral("Empty"), QStringLiteral("CROSS"));
    auto target = std::make_shared<CTreeItem>();
    target->SetItemType(TreeItemType::SteadyState);
    target->SetPlotIndex(2);
    target->SetCanImportText(true);
    target->SetCanExportText(true);
    keeper.SetItemData(t, target);
    w.hMenuItem = t;
    prompt.QueueOpenFile(path);
    w.ImportText();
    EXPECT_TRUE(target->DataValid());
    EXPECT_EQ(target->SSData(), data);
    EXPECT_EQ(target->SSIncWL(), 2);
    EXPECT_EQ(tree.Image(t), QStringLiteral("TICK"));
    EXPECT_EQ(MTVOverlay::GetOverlay(t), MTVOverlay::Imported);
    EXPECT_TRUE(target->CanExportText());

    // Outside the spectrum modes the import says no and the item stops offering it.
    presentMode.emplace(w, MGlobals::EMode::TCSPC);
    prompt.QueueOpenFile(path);
    prompt.QueueMsgBox(Ui::OK);
    w.ImportText();
    EXPECT_EQ(Boxes().back(), QStringLiteral("Import Text|Cannot import text file in the current measurement mode."));
    EXPECT_FALSE(target->CanImportText());
}

TEST_F(ExportCommands, ASpectrumFileWithoutPointsIsRefusedAndTheItemCanStillBeMeasured) {
    presentMode.emplace(w, MGlobals::EMode::SteadyState);
    const qint32 t = tree.Add(root, MeasurementTree::Child, QStringLiteral("Plot-2"), QStringLiteral("Empty"), QStringLiteral("CROSS"));
    auto target = std::make_shared<CTreeItem>();
    target->SetItemType(TreeItemType::SteadyState);
    target->SetPlotIndex(2);
    target->SetCanAcquire(true);
    target->SetCanExportText(true);
    keeper.SetItemData(t, target);
    w.hMenuItem = t;
    const QByteArray header = "{KV:SS} - this is a file signature, please do not edit it\r\n"
                              "Steady state measurement: Spectrum\r\nMeasured at: 14/12/2026 09:41:07\r\n\r\n"
                              "Measurement parameters:\r\nEmission 1 Scan\r\nStart: 500nm\r\nStop: 502nm\r\n"
                              "Increment: 2nm\r\nDwell time: 1s\r\nCount mode: Forward\r\n\r\n"
                              "{DATA} - this is a file signature, please do not edit it\r\n"
                              "Wavelength (nm)\tCounts\tmicroAmps\tCorrectedData\r\n";
    const QString path = home.Path() + QStringLiteral("/header.txt");
    const auto write = [&](const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(header + "\r\n\r\n");
    prompt.QueueOpenFile(path);
    prompt.QueueMsgBox(Ui::OK);
    w.ImportText();
    // It has its signature: the box says what it lacks.
    EXPECT_EQ(Boxes().back(), QStringLiteral("Import Text|The selected file cannot be imported because it contains no data points."));
    EXPECT_FALSE(LogText().contains(QStringLiteral("signature")));
    // A header that lacks a line names it.
    prompt.Clear();
    write(QByteArray(header).replace("Start: 500nm\r\n", "") + "500\t10\r\n");
    prompt.QueueOpenFile(path);
    prompt.QueueMsgBox(Ui::OK);
    w.ImportText();
    EXPECT_EQ(Boxes().back(), QStringLiteral("Import Text|The selected file cannot be imported because it cannot be read: "
                                             "the line \"Start:\" is missing."));
    EXPECT_FALSE(target->DataValid());
    EXPECT_FALSE(target->DataValid());
    EXPECT_TRUE(target->CanAcquire());
    EXPECT_TRUE(target->CanExportText());
    EXPECT_EQ(tree.Image(t), QStringLiteral("CROSS"));
    EXPECT_NE(MTVOverlay::GetOverlay(t), MTVOverlay::Imported);

    // With its points, blank lines after them as an editor leaves them are no obstacle.
    prompt.Clear();
    write(header + "500\t10\r\n502\t20\r\n\r\n\r\n");
    prompt.QueueOpenFile(path);
    w.ImportText();
    EXPECT_TRUE(Boxes().empty());
    ASSERT_TRUE(target->DataValid());
    EXPECT_EQ(target->SSData().UBound(2), 2);
    EXPECT_EQ(target->SSData()(1, 2), 20);
    EXPECT_EQ(target->SSSelMono(), 1);
    EXPECT_FLOAT_EQ(target->SSDwell(), 1.0f);
    EXPECT_EQ(MTextExport::DateText(target->StartDate()), QStringLiteral("14/12/2026 09:41:07"));
    EXPECT_FALSE(target->CanAcquire());

    // What is no file is refused at once and named, never waited on nor read without end.
    for (const NoFileAtName& c : EveryNoFileAtName()) {
        SCOPED_TRACE(c.Name);
        const QString chosen = home.Path() + QLatin1Char('/') + NoFileName(c, ".txt");
        ASSERT_TRUE(c.Make(QFile::encodeName(chosen)));
        const PipeRelease release(QFile::encodeName(chosen));
        prompt.Clear();
        prompt.QueueOpenFile(chosen);
        prompt.QueueMsgBox(Ui::OK);
        QElapsedTimer took;
        took.start();
        w.ImportText();
        EXPECT_LT(took.elapsed(), 2000);
        EXPECT_EQ(Boxes().back(), QStringLiteral("Import Text|The selected file cannot be imported because it is ") +
                                      QString::fromLatin1(c.Kind) + QStringLiteral(", not a file."));
    }
}

namespace {

class SpcCommands : public ExportCommands {
protected:
    qint32 AddSpectrum(qint16 plot, bool measured) {
        const qint32 h = tree.Add(root, MeasurementTree::Child, QStringLiteral("Plot-%1").arg(plot),
                                  QStringLiteral("Spectrum %1").arg(plot), QStringLiteral("CROSS"));
        auto item = std::make_shared<CTreeItem>();
        item->SetItemType(TreeItemType::SteadyState);
        item->SetPlotIndex(plot);
        item->SetItemName(QStringLiteral("Spectrum %1").arg(plot));
        item->SetCanAcquire(true);
        if (measured) {
            VbTable<qint32> s(0, 1, 1, 5);
            VbTable<float> r(0, 1, 1, 5), m(0, 1, 1, 5);
            for (qint32 j = 1; j <= 5; ++j) {
                s(0, j) = 400 + 5 * (j - 1);
                s(1, j) = 1000 * j;
                r(0, j) = m(0, j) = float(s(0, j));
                r(1, j) = 0.5f * float(j);
                m(1, j) = 2.0f * float(j);
            }
            item->SetSSData(s);
            item->SetRchanData(r);
            item->SetMoreData(m);
            item->SetRchanDataValid(true);
            item->SetMoreDataValid(true);
            item->SetDataValid(true);
        }
        keeper.SetItemData(h, item);
        return h;
    }
    void SetUp() override {
        ExportCommands::SetUp();
        presentMode.emplace(w, MGlobals::EMode::SteadyState);
    }
    // An SPC file of one subfile: the X values and counts given.
    QString Written(const QString& name, const std::vector<float>& x, const std::vector<float>& y) {
        CSpcFile spc;
        spc.AddFirstSubfile(y, x);
        const QString path = home.Path() + QLatin1Char('/') + name;
        spc.Save(path);
        return path;
    }
};

} // namespace

TEST_F(SpcCommands, ExportedSpectraComeBackWithTheirReferenceAndProcessedData) {
    const qint32 source = AddSpectrum(1, true);
    w.hMenuItem = source;
    const QString path = home.Path() + QStringLiteral("/spectrum.spc");
    prompt.QueueSaveFile(path);
    w.ExportSPC();
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(keeper.ItemData(source)->ItemToolTipText, path);
    CSpcFile written;
    ASSERT_EQ(written.Load(path), 0);
    EXPECT_EQ(written.SubfileCount(), 3);
    EXPECT_EQ(written.Memo(), QStringLiteral("Kestrova XYY multifile"));
    EXPECT_EQ(written.LogEntries().front(), (std::pair{QStringLiteral("File signature"), QStringLiteral("{KV:SS}")}));

    const qint32 target = AddSpectrum(2, false);
    w.hMenuItem = target;
    prompt.QueueOpenFile(path);
    w.ImportSPC();
    const auto back = keeper.ItemData(target);
    const auto original = keeper.ItemData(source);
    ASSERT_TRUE(back->DataValid());
    EXPECT_EQ(back->SSData(), original->SSData());
    EXPECT_EQ(back->RchanData(), original->RchanData());
    EXPECT_EQ(back->MoreData(), original->MoreData());
    EXPECT_TRUE(back->RchanDataValid());
    EXPECT_TRUE(back->MoreDataValid());
    EXPECT_EQ(back->SSStartWL(), 400);
    EXPECT_EQ(back->SSStopWL(), 420);
    EXPECT_EQ(back->SSIncWL(), 5);
    EXPECT_FALSE(back->CanAcquire());
    EXPECT_EQ(MTVOverlay::GetOverlay(target), MTVOverlay::Imported);
}

// Exported where C is the only locale (its dates carry month names), the spectrum comes back with
// its date and points, offers its export again and goes out as it came, as text and as SPC.
TEST_F(SpcCommands, AnImportedSpectrumGoesOutAgainAsItCame) {
    // The user's forms come back however the test ends.
    const struct Restore {
        Vb::NumberLocale Saved = Vb::Locale();
        ~Restore() { Vb::SetLocale(Saved); }
    } restore;
    Vb::NumberLocale cForm = restore.Saved;
    cForm.ShortDate = Vb::DatePatternFromQt(QLocale::c().dateFormat(QLocale::ShortFormat));
    cForm.TimeSeparator = QLatin1Char(':');
    Vb::SetLocale(cForm);
    const qint32 source = AddSpectrum(1, true);
    const double measured = VbDate::FromDateTime(QDateTime(QDate(2026, 12, 14), QTime(23, 23, 53))).Value;
    keeper.ItemData(source)->SetStartDate(measured);
    w.hMenuItem = source;
    const QString first = home.Path() + QStringLiteral("/first.txt");
    prompt.QueueSaveFile(first);
    Export(true);
    ASSERT_TRUE(Read(first).contains("\r\nMeasured at: 14 Dec 2026 23:23:53\r\n")) << Read(first).toStdString();

    const qint32 target = AddSpectrum(2, false);
    keeper.ItemData(target)->SetCanExportText(true);
    w.hMenuItem = target;
    prompt.QueueOpenFile(first);
    w.ImportText();
    const auto back = keeper.ItemData(target);
    ASSERT_TRUE(back->DataValid());
    EXPECT_EQ(back->StartDate(), measured);
    EXPECT_TRUE(back->CanExportText());

    const QString second = home.Path() + QStringLiteral("/second.txt");
    prompt.QueueSaveFile(second);
    Export(true);
    // The same file but for its title line, which names the item.
    QList<QByteArray> a = Read(first).split('\n'), b = Read(second).split('\n');
    ASSERT_EQ(a.size(), b.size());
    a.removeAt(1);
    b.removeAt(1);
    EXPECT_EQ(a, b);

    const QString spc = home.Path() + QStringLiteral("/second.spc");
    prompt.QueueSaveFile(spc);
    w.ExportSPC();
    CSpcFile written;
    ASSERT_EQ(written.Load(spc), 0);
    const auto& entries = written.LogEntries();
    EXPECT_NE(std::find(entries.begin(), entries.end(),
                        std::pair{QStringLiteral("Measured at: "), QStringLiteral("14 Dec 2026 23:23:53")}),
              entries.end());
}

TEST_F(SpcCommands, ImportTurnsADescendingAxisAndRefusesWhatItCannotShow) {
    const qint32 target = AddSpectrum(2, false);
    w.hMenuItem = target;
    // 700 down to 300 nm: imported as 300 to 700 with the counts turned too.
    std::vector<float> x, y;
    for (int i = 0; i <= 400; ++i) {
        x.push_back(700.0f - float(i));
        y.push_back(float(i));
    }
    prompt.QueueOpenFile(Written(QStringLiteral("down.spc"), x, y));
    w.ImportSPC();
    const auto item = keeper.ItemData(target);
    ASSERT_TRUE(item->DataValid());
    EXPECT_EQ(item->SSData()(0, 1), 300);
    EXPECT_EQ(item->SSData()(1, 1), 400);
    EXPECT_EQ(item->SSData()(0, 401), 700);
    EXPECT_EQ(item->SSData()(1, 401), 0);
    EXPECT_EQ(item->SSIncWL(), 1);
    EXPECT_FALSE(item->RchanDataValid());

    const qint32 other = AddSpectrum(3, false);
    w.hMenuItem = other;
    std::vector<float> hx, hy;
    for (int i = 0; i <= 800; ++i) {
        hx.push_back(300.0f + 0.5f * float(i));
        hy.push_back(1.0f);
    }
    const struct { const char* name; QString path; const char* box; } cases[] = {
        {"half nm steps", Written(QStringLiteral("half.spc"), hx, hy),
         "The wavelength incrementation is less than 1 nm. This file cannot be imported."},
        {"one point", Written(QStringLiteral("one.spc"), {500.0f}, {3.0f}), "Error:Cannot open the file."},
        {"not an SPC file", home.Path() + QStringLiteral("/down.spc.txt"), "This file is not in SPC format."},
        {"several X axes", home.Path() + QStringLiteral("/axes.spc"), "Error : This file contains multiple Wavelength axes."},
    };
    QFile junk(home.Path() + QStringLiteral("/down.spc.txt"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(600, 'x'));
    junk.close();
    // A multifile whose subfiles each carry their own X values.
    QFile axes(Written(QStringLiteral("axes.spc"), x, y));
    ASSERT_TRUE(axes.open(QIODevice::ReadWrite));
    QByteArray bytes = axes.readAll();
    bytes[0] = char(quint8(bytes[0]) | 0x40 | 0x04);
    axes.seek(0);
    axes.write(bytes);
    axes.close();
    std::vector<std::tuple<std::string, QString, QString>> all;
    for (const auto& c : cases) all.emplace_back(c.name, c.path, QString::fromLatin1(c.box));
    // What is no file is named, at once.
    for (const NoFileAtName& n : EveryNoFileAtName()) {
        const QString chosen = home.Path() + QLatin1Char('/') + NoFileName(n, ".spc");
        ASSERT_TRUE(n.Make(QFile::encodeName(chosen)));
        all.emplace_back(n.Name, chosen, QStringLiteral("Unable to open the file: it is ") + QString::fromLatin1(n.Kind) + QStringLiteral(", not a file."));
    }
    // A file past the reader's bound names the bound.
    const QString large = home.Path() + QStringLiteral("/large.spc");
    {
        QFile f(large);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(CSpcFile::MaximumFileSize + 1));
    }
    all.emplace_back("too large", large, QStringLiteral("Unable to open the file: it is larger than the 64 MB an SPC file may have."));
    for (const auto& [name, path, box] : all) {
        SCOPED_TRACE(name);
        const PipeRelease release(QFile::encodeName(path));
        QElapsedTimer took;
        took.start();
        prompt.Clear();
        const qsizetype logged = LogText().count(QStringLiteral("AFMain.ImportSPC, Error Import"));
        prompt.QueueOpenFile(path);
        prompt.QueueMsgBox(Ui::OK);
        prompt.QueueMsgBox(Ui::OK);
        w.ImportSPC();
        EXPECT_LT(took.elapsed(), 2000);
        ASSERT_FALSE(Boxes().empty());
        EXPECT_EQ(Boxes().front(), QStringLiteral("|") + box);
        // Every refusal ends with the same closing box and log line.
        EXPECT_EQ(Boxes().back(), QStringLiteral("|Error:Cannot open the file."));
        EXPECT_EQ(LogText().count(QStringLiteral("AFMain.ImportSPC, Error Import")), logged + 1);
        EXPECT_FALSE(keeper.ItemData(other)->DataValid());
    }
}

TEST_F(ExportCommands, ZoomRangeTextKeepsToTheCurve) {
    const qint32 d = AddCurve(2, false, true);
    w.hMenuItem = d;
    for (const auto& [lo, hi, first, last] : {std::tuple{3.7, 6.2, 3, 6}, std::tuple{-20.0, 400.0, 1, 16}}) {
        graph.XAxis().SetRange(lo, hi);
        prompt.QueueModal([](QDialog& dlg) {
            auto& t = static_cast<FExportText&>(dlg);
            t.optRange[1]->setChecked(true);
            t.ButtonClick(0);
            return int(QDialog::Accepted);
        });
        const QString path = home.Path() + QStringLiteral("/zoom%1.txt").arg(first);
        prompt.QueueSaveFile(path);
        Export(true);
        const QList<QByteArray> lines = Read(path).split('\n');
        const qsizetype chan = lines.indexOf(QByteArray("Chan\tData\r"));
        ASSERT_GE(chan, 0);
        EXPECT_EQ(lines[chan + 1], QByteArray::number(first) + '\t' + QByteArray::number(200 + first) + '\r');
        EXPECT_EQ(lines[lines.size() - 2], QByteArray::number(last) + '\t' + QByteArray::number(200 + last) + '\r');
    }
}

// Outside readers parse the header's time lines as numbers in seconds. A multiscaler counts
// sweeps: its real time is the sweeps done (all, or those before a stop) times the sweep, its
// channels times its dwell; it keeps no live time, which the header gives as 0. A TCSPC
// curve gives the times the card recorded.
TEST_F(ExportCommands, EveryCurveGivesItsTimesAsNumbersInSeconds) {
    struct Case {
        MGlobals::EMode mode;
        std::function<void(CTreeItem&)> counted;
        const char* realTime;
        const char* liveTime;
    };
    const Case cases[] = {
        // 250 sweeps of 1000 channels of 2 us.
        {MGlobals::EMode::MCS,
         [](CTreeItem& i) {
             i.MCS_iDwellTime = 2, i.MCS_sDwellUnits = QStringLiteral("us"), i.MCS_lChannels = 1000;
             i.MCS_lSweeps = 400, i.MCS_lSweepsComplete = 250;
         },
         "Real time: 0.5", "Live time: 0"},
        // 5000 sweeps of 1024 channels of 256 ns (the P7887's index 10), all done, or stopped
        // after 1200.
        {MGlobals::EMode::FastMCS, [](CTreeItem& i) { i.FMCS_iDwellIndex = 10, i.FMCS_iRange = 1024, i.FMCS_lSweeps = 5000; },
         "Real time: 1.31072", "Live time: 0"},
        {MGlobals::EMode::FastMCS,
         [](CTreeItem& i) { i.FMCS_iDwellIndex = 10, i.FMCS_iRange = 1024, i.FMCS_lSweeps = 5000, i.FMCS_lSweepsRemaining = 3800; },
         "Real time: 0.3145728", "Live time: 0"},
        {MGlobals::EMode::FastMCSSingle, [](CTreeItem& i) { i.FMCS_iDwellIndex = 3, i.FMCS_iRange = 2048, i.FMCS_lSweeps = 50000; },
         "Real time: 0.2048", "Live time: 0"},
        // The MCA-3 at 250 ns a channel over 4096 channels: 1500 of a preset of 2000 sweeps (the
        // preset less those still to do, whatever the running count says), or 700 sweeps without
        // a preset.
        {MGlobals::EMode::MCA3MCS,
         [](CTreeItem& i) {
             i.MCA3MCS_lDwellIndex = 10, i.MCA3MCS_iRange = 4096, i.MCA3MCS_lSweeps = 2000, i.MCA3MCS_lSweepsRemaining = 500;
             i.MCA3MCS_lSweepsComplete = 0;
         },
         "Real time: 1.536", "Live time: 0"},
        {MGlobals::EMode::MCA3MCS,
         [](CTreeItem& i) { i.MCA3MCS_lDwellIndex = 10, i.MCA3MCS_iRange = 4096, i.MCA3MCS_lSweepsComplete = 700; },
         "Real time: 0.7168", "Live time: 0"},
        // An item that never learnt its channel count is as long as its curve (16 channels).
        {MGlobals::EMode::MCS,
         [](CTreeItem& i) { i.MCS_iDwellTime = 500, i.MCS_sDwellUnits = QStringLiteral("ms"), i.MCS_lSweepsComplete = 10; },
         "Real time: 80", "Live time: 0"},
        {MGlobals::EMode::TCSPC, [](CTreeItem& i) { i.SetRealTime(30.0f), i.SetLiveTime(29.5f); }, "Real time: 30",
         "Live time: 29.5"},
    };
    w.fastMCSmode = 2;   // the P7887: 0.25 ns x 2^index
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.realTime);
        presentMode.emplace(w, k.mode);
        const qint32 d = AddCurve(2 + n, false, true);
        k.counted(*keeper.ItemData(d));
        w.hMenuItem = d;
        OkOptions();
        const QString path = home.Path() + QStringLiteral("/times%1.txt").arg(++n);
        prompt.QueueSaveFile(path);
        Export(true);
        const QStringList lines = QString::fromLatin1(Read(path)).split(QStringLiteral("\r\n"));
        ASSERT_GT(lines.size(), 4);
        EXPECT_EQ(lines[2], QString::fromLatin1(k.realTime));
        EXPECT_EQ(lines[3], QString::fromLatin1(k.liveTime));
    }
}

TEST_F(ExportCommands, TheOptionsComeOnlyAbove4096Channels) {
    const qint32 d = AddCurve(2, false, true);
    auto item = keeper.ItemData(d);
    w.hMenuItem = d;
    for (const qint32 channels : {4096, 4097}) {
        SCOPED_TRACE(channels);
        item->SetData(VbArray<float>(1, channels));
        prompt.Clear();
        if (channels > 4096)
            prompt.QueueModal([](QDialog& dlg) {
                static_cast<FExport&>(dlg).ButtonClick(0);
                return int(QDialog::Rejected);
            });
        else prompt.QueueSaveFile(home.Path() + QStringLiteral("/c%1.qtm").arg(channels));
        Export(false);
        EXPECT_EQ(ModalShows(), channels > 4096 ? 1 : 0);
        EXPECT_EQ(QFile::exists(home.Path() + QStringLiteral("/c%1.qtm").arg(channels)), channels == 4096);
    }
}
