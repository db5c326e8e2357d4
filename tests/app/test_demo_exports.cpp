// The export, import, copy and item commands on a decay measured with the demonstration
// instrument, as a user reaches them: every command is available, the files hold the measured
// curve, the legacy file comes back into another item, and the clipboard holds the curve.
#include "CDAQCard.h"
#include "CQTMFile.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "Clock.h"
#include "CommandDispatcher.h"
#include "FExportText.h"
#include "FItemProperties.h"
#include "FNewMeasurement.h"
#include "FullMeasurementFile.h"
#include "MTDC.h"
#include "MainWindowFixture.h"
#include "MeasurementTree.h"
#include "StatusPanelBar.h"
#include "TestMain.h"
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <cmath>

namespace {

class DemoExports : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        RegisterTDCDriver();
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        Clock::Install(nullptr);
    }
    // A Lifetime measurement with a decay measured for the seconds given.
    qint32 MeasuredDecay(qint32 seconds = 3) {
        LoadDemonstration([](QDialog& d) {
            auto& chooser = dynamic_cast<FNewMeasurement&>(d);
            chooser.List()->setCurrentRow(static_cast<int>(chooser.Captions().indexOf(QStringLiteral("Lifetime"))));
            chooser.ButtonClick(0);
            return int(QDialog::Accepted);
        });
        clock.AdvanceNs(Clock::Current().MonotonicNs());
        Clock::Install(&clock);
        LightTheSample();
        CDAQCard* card = window->DAQCard;
        const qint32 decay = window->TreeModel->HandleByKey(QStringLiteral("Plot-2"));
        window->TreeModel->SetSelected(decay);
        window->tvMain_ItemClick(decay, false);
        card->setRTPreset(seconds);
        prompt.Clear();
        prompt.QueueMsgBox(Ui::OK);   // the preset's box
        window->DispatchTool(QStringLiteral("Start"));
        for (int ms = 10; ms <= seconds * 1000 + 2000 && card->DAQTimerInterval() != 0; ms += 10) {
            clock.AdvanceMs(10);
            if (ms % 100 == 0) card->GetHistoData();
            card->DAQTimer_ThatTime();
        }
        prompt.Clear();
        return decay;
    }
    // The text export of the context item into path, as lines (each ends in its CR).
    QList<QByteArray> ExportedText(const QString& path) {
        prompt.QueueModal([](QDialog& d) {
            static_cast<FExportText&>(d).ButtonClick(0);
            return int(QDialog::Accepted);
        });
        prompt.QueueSaveFile(path);
        window->DispatchTool(QStringLiteral("ExportText"));
        QFile t(path);
        EXPECT_TRUE(t.open(QIODevice::ReadOnly)) << path.toStdString();
        return t.readAll().split('\n');
    }
    FakeClock clock{QDateTime(QDate(2026, 12, 13), QTime(9, 0, 0))};
};

} // namespace

TEST_F(DemoExports, EveryCommandWorksOnAMeasuredDecay) {
    const qint32 decay = MeasuredDecay();
    const auto item = window->TreeItemStore->ItemData(decay);
    ASSERT_TRUE(item->DataValid());
    const VbArray<float> curve = item->Data();
    for (const char* key : {"Copy", "EditDesc", "Export4.2", "ExportText", "ExportAllAsText", "Import4.2", "ImportText",
                            "ImportSPC", "ExportSPC", "Properties"})
        EXPECT_TRUE(host->Commands().IsAvailable(QString::fromLatin1(key))) << key;

    // Copy: one value a line.
    window->hCurrentItem = decay;
    window->DispatchTool(QStringLiteral("Copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n")).size(), curve.Count());

    // Properties of the context item.
    window->hMenuItem = decay;
    QString shownName;
    prompt.QueueModal([&](QDialog& d) {
        shownName = static_cast<FItemProperties&>(d).txtName->text();
        return int(QDialog::Rejected);
    });
    window->DispatchTool(QStringLiteral("Properties"));
    EXPECT_EQ(shownName, item->ItemName());

    // Text: the header and one line per channel.
    const QString text = home.Path() + QStringLiteral("/decay.txt");
    const QList<QByteArray> lines = ExportedText(text);
    ASSERT_EQ(lines.size(), 10 + curve.Count() + 1);
    EXPECT_TRUE(lines[0].startsWith("Item name: "));
    EXPECT_EQ(window->TreeModel->Text(decay), text);

    // The legacy file, and back into the prompt.
    const QString qtm = home.Path() + QStringLiteral("/decay.qtm");
    prompt.QueueSaveFile(qtm);
    window->DispatchTool(QStringLiteral("Export4.2"));
    ASSERT_TRUE(QFile::exists(qtm));
    const qint32 promptItem = window->TreeModel->HandleByKey(QStringLiteral("Plot-1"));
    window->hMenuItem = promptItem;
    prompt.QueueOpenFile(qtm);
    window->DispatchTool(QStringLiteral("Import4.2"));
    const auto imported = window->TreeItemStore->ItemData(promptItem);
    ASSERT_TRUE(imported->DataValid());
    EXPECT_EQ(imported->Data(), curve);
    EXPECT_EQ(window->TreeModel->Text(promptItem), QStringLiteral("decay"));
    EXPECT_FALSE(imported->CanAcquire());
}

TEST_F(DemoExports, TheTextOfATenSecondDecayGivesItsTimes) {
    const qint32 decay = MeasuredDecay(10);
    const auto item = window->TreeItemStore->ItemData(decay);
    ASSERT_TRUE(item->DataValid());
    window->hMenuItem = decay;
    const QList<QByteArray> lines = ExportedText(home.Path() + QStringLiteral("/ten.txt"));
    ASSERT_GT(lines.size(), 4);
    EXPECT_EQ(lines[2], QByteArray("Real time: 10\r"));
    EXPECT_EQ(lines[3], QByteArray("Live time: 10\r"));
}

// The configuration without an instrument is where a measurement is looked at and exported
// after the run: a Lifetime file of 1024 channels of 0.1956 ns, measured on the hub's TDC card,
// loaded there shows its decay over the whole axis with its width in time, gives the lifetime
// estimate the run showed, and exports the calibration it was measured with.
TEST_F(DemoExports, AMeasurementLoadedWithoutAnInstrumentIsShownAndExportedAsMeasured) {
    ASSERT_TRUE(MRegistryUtil::LoadRegFile(TestMain::SourceDir() + QStringLiteral("/resources/Config/NoInstrument.reg")));
    MakeWindowAndHost();
    FSplash::ShowSplash();
    prompt.QueueModal([](QDialog&) { return int(QDialog::Rejected); });   // the chooser of the start
    host->Load();
    ASSERT_EQ(prompt.Pending(), 0u);

    // A 4 ns decay behind a flat background, and the file the Lifetime run saved it in.
    constexpr float kNsPerChannel = 0.1956f;
    FullMeasurementFile::Model m;
    m.ADC = 1024;
    m.DAQcard = DAQCardType::TDC;
    FullMeasurementFile::Curve decay;
    decay.Type = FullMeasurementFile::KindDecay;
    decay.Name = QStringLiteral("Decay");
    decay.Runtime = 10.0f;
    decay.TCal = kNsPerChannel;
    decay.HasData = true;
    decay.Data = VbArray<float>(1, 1024);
    for (qint32 i = 1; i <= 1024; ++i)
        decay.Data(i) = i < 100 ? 5.0f : 5.0f + std::round(10000.0f * std::exp(-(i - 100) * kNsPerChannel / 4.0f));
    m.Curves.push_back(decay);
    const QString file = home.Path() + QStringLiteral("/measured.kvm");
    FullMeasurementFile::WriteFile(file, m, QStringLiteral("Kestrova"), QStringLiteral("user"));

    // File > Load Measurement; the card it was measured on is not this one.
    prompt.Clear();
    prompt.QueueOpenFile(file);
    prompt.QueueMsgBox(Ui::OK);
    window->DispatchTool(QStringLiteral("LoadMeasurement"));
    ASSERT_EQ(prompt.Pending(), 0u) << prompt.MsgBoxTexts().join(QLatin1Char('|')).toStdString();
    const qint32 hDecay = window->TreeModel->HandleByKey(QStringLiteral("Plot-2"));
    ASSERT_TRUE(window->TreeItemStore->ItemData(hDecay)->DataValid());

    // The decay clicked, then Zoom Full: every channel on the axis each time, its width in time.
    window->TreeModel->SetSelected(hDecay);
    window->tvMain_ItemClick(hDecay, false);
    EXPECT_EQ(graph.XAxis().Maximum(), 1024.0) << "the loaded curve's channels on the axis";
    const QString zoomed = QStringLiteral("Zoom X: 1024ch (") + MGlobals::FormatTime(kNsPerChannel * 1024.0f, 2) + QStringLiteral(")");
    EXPECT_EQ(window->sbarInfo->Panel(QStringLiteral("ZOOM"))->Text(), zoomed);
    window->DispatchTool(QStringLiteral("ZoomFull"));
    EXPECT_EQ(graph.XAxis().Minimum(), 1.0);
    EXPECT_EQ(graph.XAxis().Maximum(), 1024.0);
    EXPECT_EQ(window->sbarInfo->Panel(QStringLiteral("ZOOM"))->Text(), zoomed);
    // The estimate the run gave: the fall from 80 % to 40 % over 14 channels.
    EXPECT_TRUE(window->sbarInfo->Panel(QStringLiteral("LIFETIME"))->Visible());
    EXPECT_EQ(window->sbarInfo->Panel(QStringLiteral("LIFETIME"))->Text(),
              QStringLiteral("Lifetime estimate: ") + MGlobals::FormatTime(14 / 0.69f * kNsPerChannel, 2));

    // Export As Text: the calibration of the file.
    window->hMenuItem = hDecay;
    const QList<QByteArray> lines = ExportedText(home.Path() + QStringLiteral("/loaded.txt"));
    ASSERT_GT(lines.size(), 4);
    EXPECT_EQ(lines[2], QByteArray("Real time: 10\r"));
    EXPECT_EQ(lines[4], QByteArray("Time calibration: 0.1956ns/ch\r"));
    EXPECT_EQ(lines.size(), 10 + 1024 + 1);
}
