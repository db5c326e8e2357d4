// The demonstration configuration with a counter board as a user runs it: the chooser offers
// Sequential TCSPC and the MRV scan; a series of two decays is recorded on the simulated Trump
// card into its data set, then an HV characterisation of the MRV-04 module on the simulated
// counter board is measured and saved as text.
#include "../documents/DataSetDump.h"
#include "Clock.h"
#include "FMRVWiz.h"
#include "FNewMeasurement.h"
#include "FScanTCSPCWiz.h"
#include "ScriptedWizards.h"
#include "MainWindowFixture.h"
#include "MRegistryUtil.h"
#include "MeasurementTree.h"
#include "SimPca3TrumpCards.h"
#include "TestMain.h"
#include "WaitUntil.h"
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

namespace {

class CounterBoardDemo : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Clock::Install(&clock);
    }
    void TearDown() override {
        pump.stop();
        MainWindowTest::TearDown();
        Clock::Install(nullptr);
    }
    // Answers the new-measurement chooser with a caption, noting what it offered.
    std::function<int(QDialog&)> Choose(const QString& caption) {
        return [this, caption](QDialog& d) {
            auto& chooser = dynamic_cast<FNewMeasurement&>(d);
            offered = chooser.Captions();
            const qsizetype row = chooser.Captions().indexOf(caption);
            if (row < 0) return int(QDialog::Rejected);
            chooser.List()->setCurrentRow(static_cast<int>(row));
            chooser.ButtonClick(0);
            return int(QDialog::Accepted);
        };
    }
    // Simulated time in 10 ms steps from here on, the card polled after each.
    void StartPump() {
        QObject::connect(&pump, &QTimer::timeout, [this] {
            clock.AdvanceMs(10);
            CDAQCard* card = window ? window->DAQCard : nullptr;
            if (card && card->DAQTimerInterval() != 0) card->DAQTimer_ThatTime();
            WaitUntil::Wake();
        });
        pump.start(0);
    }
    void ClickStartingItem() {
        const qint32 node = window->TreeModel->HandleByKey(QStringLiteral("Plot-1"));
        ASSERT_NE(node, 0);
        window->tvMain_ItemClick(node, false);
    }

    FakeClock clock{QDateTime(QDate(2026, 12, 13), QTime(9, 0, 0))};
    QTimer pump;
    QStringList offered;
    SimPca3TrumpCards cards;
};

TEST_F(CounterBoardDemo, RecordsASeriesAndAnMRVCharacterisationAndSavesThem) {
    ASSERT_TRUE(MRegistryUtil::LoadRegFile(TestMain::SourceDir() + QStringLiteral("/resources/Config/SimulatedCounterBoard.reg")));
    hub.brevita = true;   // the configuration's hub has the LED source and the MRV-04 module
    hub.mrv = true;
    hub.present = true;
    // The program's own graph, so that the curves are drawn as the user sees them.
    window = std::make_unique<AFMain>();
    MainWindowObjects o = Objects();
    o.Graph = MainWindowObjects::Defaults().Graph;
    host = std::make_unique<MainWindowHost>(*window, std::move(o));
    host->EndProgram = [](int code) { throw ProgramEnd{code}; };
    FSplash::ShowSplash();
    prompt.QueueModal(Choose(QStringLiteral("Sequential TCSPC")));
    host->Load();
    EXPECT_TRUE(offered.contains(QStringLiteral("MRV Scan")));
    ASSERT_EQ(PresentMode(*window), MGlobals::EMode::SequentialTCSPC);
    LightTheSample();
    StartPump();

    const QString series = home.Path() + QStringLiteral("/kinetics.evq");
    prompt.QueueModal([](QDialog& d) { return AnswerSequentialWizard(dynamic_cast<FScanTCSPCWiz&>(d), 1.0, 2); });
    prompt.QueueSaveFile(series);
    prompt.QueueMsgBox(Ui::OK);   // "Scan complete."
    ClickStartingItem();
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Scan complete."));
    const QStringList dump = DataSetDump::OlefileDump(series);
    KV_REQUIRE_TOOL(!dump.isEmpty(), "python3-olefile");
    EXPECT_TRUE(dump.contains(QStringLiteral("Decays/ElementCount 0200"))) << dump.join(QLatin1Char('\n')).left(400).toStdString();
    for (const char* n : {"Decays/1 ", "Decays/2 "}) {
        const auto line = std::find_if(dump.begin(), dump.end(), [n](const QString& l) { return l.startsWith(QLatin1String(n)); });
        ASSERT_NE(line, dump.end()) << n;
        // The decays counted something: not every byte after the bounds is zero.
        const QByteArray bytes = QByteArray::fromHex(line->section(QLatin1Char(' '), 1).toLatin1());
        EXPECT_GT(bytes.size(), 8);
        EXPECT_NE(bytes.mid(8).count('\0'), bytes.size() - 8) << n;
    }
    if (const QByteArray shot = qgetenv("KV_SHOT_DIR"); !shot.isEmpty())
        window->grab().save(QString::fromLocal8Bit(shot) + QStringLiteral("/sequential.png"));

    // The MRV-04 module's high voltage through its 64 settings, one second each.
    prompt.QueueModal(Choose(QStringLiteral("MRV Scan")));
    window->NewMeasurement();
    ASSERT_EQ(PresentMode(*window), MGlobals::EMode::MRVScan);
    prompt.QueueModal([](QDialog& d) {
        auto& wiz = dynamic_cast<FMRVWiz&>(d);
        wiz.Option(0)->setChecked(true);
        wiz.Next();
        wiz.CountsTimeEdit()->setValue(1);
        wiz.Next();
        return int(QDialog::Accepted);
    });
    ClickStartingItem();
    const qint32 node = window->TreeModel->HandleByKey(QStringLiteral("Plot-1"));
    EXPECT_EQ(window->TreeModel->Image(node), QStringLiteral("TICK"));
    if (const QByteArray shot = qgetenv("KV_SHOT_DIR"); !shot.isEmpty())
        window->grab().save(QString::fromLocal8Bit(shot) + QStringLiteral("/mrv.png"));

    const QString text = home.Path() + QStringLiteral("/mrv.txt");
    prompt.QueueSaveFile(text);
    window->SaveFile();
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_EQ(lines.size(), 65);   // 64 lines and the end
    EXPECT_TRUE(lines[0].startsWith("0\t"));
    EXPECT_TRUE(lines[63].startsWith("63\t"));
}

} // namespace
