// The simulated hub TDC card's triggered acquisition: one decay per stage pulse after the
// start, the results lists, abort, and the conversion into the scan file on the clock.
#include "AppError.h"
#include "AppPaths.h"
#include "Cp1252.h"
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include "Clock.h"
#include "MicroScanFile.h"
#include "Prompt.h"
#include "ScriptedPrompt.h"
#include "SimDecay.h"
#include "SimMicroscopeSample.h"
#include "SimTdcServer.h"
#include "TestHome.h"
#include <gtest/gtest.h>
#include <numeric>

namespace {

class SimTriggeredTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::Install(&clock);
        server.SetTriggerFeed([this] { return std::exchange(pulses, {}); });
    }
    void TearDown() override {
        Clock::Install(nullptr);
    }
    // A row of pulses `stepUm` apart starting at x, `seconds` apart from `atS`.
    void Row(double x, double y, double stepUm, int count, double atS, double seconds) {
        for (int k = 0; k < count; ++k)
            pulses.push_back({x + k * stepUm, y, static_cast<qint64>((atS + k * seconds) * 1e9)});
    }
    QString ScanFile() {
        const QString path = home.Path() + QStringLiteral("/scan.evq");
        MicroScanFile f;
        MicroScan::Creation c;
        c.Measured = MicroScan::Kind::Tcspc;
        f.MicroScan_CreateFile(path, c);
        f.MicroScan_CloseFile();
        return path;
    }

    TestHome home;
    FakeClock clock;
    Ui::ScriptedPrompt prompt;
    SimTdcServer server{21};
    std::vector<Sim::SimStageTrigger> pulses;
};

TEST_F(SimTriggeredTest, EachPulseClosesTheDecayThePulseBeforeOpenedUpToTheNumberAskedFor) {
    server.SetAcquisitionMode(4);
    server.PrepareTriggered();
    server.ConfigureTriggered(20, 1, 0.01f);
    Row(-200.0, 0.0, 10.0, 3, 0.0, 1.0);   // before the start: not counted
    server.SetTriggeredScan(4, QStringLiteral("scan.evq"));
    server.StartTriggered();
    EXPECT_EQ(server.ReadNumberAcquired(), 0);
    // The bright 1.2 ns cell at (-80, -40), then background beyond x = -35.
    Row(-100.0, -40.0, 10.0, 3, 10.0, 0.5);
    EXPECT_EQ(server.ReadNumberAcquired(), 2);
    Row(130.0, 100.0, 50.0, 4, 11.5, 0.25);   // the third decay closes; the fourth and then stop
    EXPECT_EQ(server.ReadNumberAcquired(), 4);
    const std::vector<float> rt = server.ReadTriggeredResultA(), counts = server.ReadTriggeredResultB(),
                             peaks = server.ReadTriggeredResultC();
    const std::vector<double> lifetimes = server.ReadTriggeredResultD();
    ASSERT_EQ(rt.size(), 4u);
    ASSERT_EQ(counts.size(), 4u);
    ASSERT_EQ(peaks.size(), 4u);
    ASSERT_EQ(lifetimes.size(), 4u);
    EXPECT_FLOAT_EQ(rt[0], 0.5f);
    EXPECT_FLOAT_EQ(rt[2], 0.5f);   // the row's last decay runs to the next row's first pulse
    EXPECT_FLOAT_EQ(rt[3], 0.25f);
    // 20,000 counts/s in the cell over 0.5 s; peaks are the curves' largest channels.
    EXPECT_NEAR(counts[0], 10000.0, 500.0);
    EXPECT_GT(peaks[0], 0.0f);
    EXPECT_LT(peaks[0], counts[0]);
    // Lifetimes in channels of 0.01 ns: 1.2 ns in the cell, 4 ns on the background at (130, 100).
    EXPECT_NEAR(lifetimes[0] * 0.01, 1.2, 0.15);
    EXPECT_NEAR(lifetimes[3] * 0.01, 4.0, 0.4);
    EXPECT_FALSE(server.Triggered().Running());
}

// The rate log: a line per closed decay, "<decay>,<ticks>/1,<counts>", the time in ticks of a
// 32,768 Hz clock, so that 4096 x counts / (ticks / 8) is the decay's rate per second; written
// as the pulses come (the card looks at them on its own while the event loop runs) and begun
// afresh at the next start.
TEST_F(SimTriggeredTest, TheRateLogHasALinePerDecayAsThePulsesCome) {
    const QString log = AppPaths::MappingRateLog();
    const auto lines = [&log] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? Cp1252::Decode(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)
                                           : QStringList{};
    };
    server.Triggered().SetRateLog(log);
    server.SetAcquisitionMode(4);
    server.ConfigureTriggered(20, 1, 0.01f);
    server.SetTriggeredScan(6, QStringLiteral("scan.evq"));
    server.StartTriggered();
    Row(-100.0, -40.0, 10.0, 4, 0.0, 0.5);   // three decays closed
    // Nothing reads the card: its own look at the pulses writes the lines.
    QEventLoop loop;
    QTimer::singleShot(3 * SimTriggeredAcquisition::LogLookMs, &loop, &QEventLoop::quit);
    loop.exec();
    QStringList got = lines();
    ASSERT_EQ(got.size(), 3);
    const std::vector<float> counts = server.ReadTriggeredResultB();
    for (int k = 0; k < 3; ++k) {
        const QStringList f = got[k].split(QLatin1Char(','));
        ASSERT_EQ(f.size(), 3) << got[k].toStdString();
        EXPECT_EQ(f[0], QString::number(k));
        EXPECT_EQ(f[1], QStringLiteral("16384/1"));   // 0.5 s
        EXPECT_EQ(f[2].toDouble(), std::round(counts[static_cast<size_t>(k)]));
        const double rate = 4096.0 * f[2].toDouble() / (f[1].section(QLatin1Char('/'), 0, 0).toDouble() / 8.0);
        EXPECT_NEAR(rate, counts[static_cast<size_t>(k)] / 0.5, 2.0) << k;   // counts per second
        EXPECT_GT(rate, 0.0) << k;
    }
    Row(-60.0, -40.0, 10.0, 3, 2.0, 0.25);
    EXPECT_EQ(server.ReadNumberAcquired(), 6);
    EXPECT_EQ(lines().size(), 6);
    EXPECT_TRUE(lines().last().startsWith(QStringLiteral("5,8192/1,")));
    // The next start begins a new log.
    server.StartTriggered();
    EXPECT_TRUE(lines().isEmpty());
}

// The stage's trigger line gates the card: the decay a travel's last pulse opened counts only
// until that travel ends, not over the stage's turn to the next row's first pulse.
TEST_F(SimTriggeredTest, ADecayOpenedByATravelsLastPulseEndsWithTheTravel) {
    server.SetAcquisitionMode(4);
    server.ConfigureTriggered(20, 1, 0.01f);
    server.SetTriggeredScan(10, QStringLiteral("scan.evq"));
    server.StartTriggered();
    // A row of three steps of 0.5 s whose travel ends 0.5 s after its last pulse; the next row
    // starts 4 s later.
    Row(-100.0, -40.0, 10.0, 3, 0.0, 0.5);
    for (Sim::SimStageTrigger& t : pulses) t.TravelEndNs = 1500000000;
    Row(-100.0, -30.0, 10.0, 2, 5.5, 0.5);
    EXPECT_EQ(server.ReadNumberAcquired(), 4);
    const std::vector<float> rt = server.ReadTriggeredResultA();
    ASSERT_EQ(rt.size(), 4u);
    EXPECT_FLOAT_EQ(rt[1], 0.5f);
    EXPECT_FLOAT_EQ(rt[2], 0.5f);   // not the 4.5 s to the next row
    EXPECT_FLOAT_EQ(rt[3], 0.5f);   // a pulse that knows no travel end: to the next pulse
}

TEST_F(SimTriggeredTest, OtherModesAndAnAbortKeepWhatWasClosed) {
    server.SetTriggeredScan(10, QStringLiteral("scan.evq"));
    server.StartTriggered();   // mode 2: nothing waits for the stage
    Row(0.0, 0.0, 5.0, 4, 0.0, 0.1);
    EXPECT_EQ(server.ReadNumberAcquired(), 0);
    server.SetAcquisitionMode(4);
    server.StartTriggered();
    Row(0.0, 0.0, 5.0, 3, 1.0, 0.1);
    server.AbortTriggered();
    Row(20.0, 0.0, 5.0, 3, 2.0, 0.1);
    EXPECT_EQ(server.ReadNumberAcquired(), 2);
    EXPECT_EQ(server.ReadTriggeredResultA().size(), 2u);
}

TEST_F(SimTriggeredTest, ConversionWritesOneDecayPerPointIntoTheScanFileOnTheClock) {
    const QString path = ScanFile();
    server.SetAcquisitionMode(4);
    server.ConfigureTriggered(20, 1, 0.01f);
    server.SetTriggeredScan(3 + 2, path);   // three points and the two decays around them
    server.StartTriggered();
    Row(-100.0, -40.0, 10.0, 6, 0.0, 0.2);
    ASSERT_EQ(server.ReadNumberAcquired(), 5);
    const std::vector<float> counts = server.ReadTriggeredResultB();
    server.ConvertScanFile(path, 0.01f, 20, 1, 66000, 66000);
    EXPECT_EQ(server.ReadConversionProgress(), 0);
    clock.AdvanceMs(250);
    const qint32 half = server.ReadConversionProgress();
    EXPECT_GT(half, 0);
    EXPECT_LT(half, 100);
    clock.AdvanceMs(300);
    EXPECT_EQ(server.ReadConversionProgress(), 100);
    server.EndTriggered();

    MicroScanFile f;
    f.sMicroScanFilename = path;
    ASSERT_TRUE(f.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
    // Decays/1 is the point after the first decay: its curve is the one counted there.
    for (qint32 n = 1; n <= 3; ++n) {
        const VbArray<float> d = f.MicroScan_ReadData(n, false);
        ASSERT_EQ(d.Count(), SimTdcServer::Channels) << n;
        EXPECT_EQ(d.LBound(), 1);
        EXPECT_FLOAT_EQ(std::accumulate(d.begin(), d.end(), 0.0f), counts[static_cast<size_t>(n)]) << n;
        EXPECT_FLOAT_EQ(f.ReadRealTime(n, false).value_or(-1.0f), 0.2f);
    }
    EXPECT_EQ(f.MicroScan_ReadData(4, false).Count(), 0);
    f.MicroScan_CloseFile();
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(SimTriggeredTest, TheCardsFinerChannelsAreFoldedIntoTheConfiguredOnes) {
    // The sample on the card's 4096 channels of 2.5 ps; the program's calibration 10 ps a channel.
    server.SetTriggeredSample([](double, double, qint16, double) {
        SimTriggeredAcquisition::Sample s;
        s.Shape = Sim::ConvolvedDecay(Sim::GaussianIrf(SimTdcServer::Channels, 400.0, 20.0), {{800.0, 1.0}});   // 2 ns
        s.CountsPerSecond = 50000.0;
        s.ChannelNs = 0.0025;
        return s;
    });
    server.SetAcquisitionMode(4);
    server.ConfigureTriggered(20, 1, 0.01f);
    server.SetTriggeredScan(2, QStringLiteral("scan.evq"));
    server.StartTriggered();
    Row(0.0, 0.0, 5.0, 3, 0.0, 1.0);
    ASSERT_EQ(server.ReadNumberAcquired(), 2);
    EXPECT_EQ(server.Triggered().Curve(0).size(), static_cast<size_t>(SimTdcServer::Channels / 4));
    EXPECT_NEAR(server.ReadTriggeredResultD()[0] * 0.01, 2.0, 0.15);
    EXPECT_NEAR(server.ReadTriggeredResultB()[0], 50000.0, 1500.0);
}

TEST_F(SimTriggeredTest, AFileThatIsNoScanFileFailsTheConversionWait) {
    server.SetAcquisitionMode(4);
    server.SetTriggeredScan(4, QStringLiteral("/nonexistent/scan.evq"));
    server.StartTriggered();
    Row(0.0, 0.0, 5.0, 5, 0.0, 0.1);
    server.ConvertScanFile(QStringLiteral("/nonexistent/scan.evq"), 0.01f, 20, 1, 66000, 66000);
    clock.AdvanceMs(1000);
    EXPECT_THROW(server.ReadConversionProgress(), AppError);
    EXPECT_THROW(server.ReadConversionProgress(), AppError);
}

} // namespace
