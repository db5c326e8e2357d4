// The MCA-3 card's driver against its simulated library: the records' bytes after the
// connect, failures that end the program, the bound buffer refreshed only by the status call,
// the presets the card tests itself and the one the driver tests, continued runs, the
// discriminators' channels, card mode, dwell and input types; and the card object running the
// card from start to preset.
#include "CardFixture.h"
#include "MMCA3.h"
#include "MTDC.h"
#include "SimMca3Lib.h"
#include <QByteArray>
#include <cstring>
#include <numeric>
#include <variant>

namespace {

// A record's expected bytes, built from (offset, value) pairs independent of the structs.
using Field = std::pair<int, std::variant<qint32, double>>;
// Builds the expected record from a zeroed buffer of size bytes, so any field not listed must also
// be zero on the card. Each pair writes 4 bytes for a qint32 or 8 for a double at its offset, in
// host byte order. Later pairs overwrite earlier ones that overlap, and offsets are not checked,
// so each offset plus its width must stay within size.
QByteArray RecordBytes(int size, std::initializer_list<Field> fields) {
    QByteArray b(size, '\0');
    for (const Field& f : fields) {
        // get_if yields null for a double, which sends that pair to the 8-byte branch.
        if (const qint32* i = std::get_if<qint32>(&f.second))
            std::memcpy(b.data() + f.first, i, 4);
        else
            std::memcpy(b.data() + f.first, &std::get<double>(f.second), 8);
    }
    return b;
}
template <class T>
QByteArray Raw(const T& record) {
    // Copies every byte of the object, padding included, so a comparison with RecordBytes checks
    // the whole sizeof(T) layout and fails outright if the two sizes differ.
    return QByteArray(reinterpret_cast<const char*>(&record), sizeof(T));
}

// Both overloads accumulate into a double starting at 0.0, so large count totals are neither
// truncated to int nor overflowed; the VbArray one walks the array whatever its bounds.
double Sum(const std::vector<qint32>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }
double Sum(const VbArray<float>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

// Each test gets a fresh simulated library through the factory, with the module under test held in
// mca.
class Mca3Test : public CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        // The factory lambda captures this, so sim and configure belong to the running test.
        // configure is read when the factory runs, at a module connect or card creation, so a test
        // must set it before Connect, ConnectFatal or MakeCard.
        Mca3LibFactory::Install([this] {
            // About 1e5 counts/s of a 4 ns decay, the same every run.
            auto s = std::make_unique<SimMca3Lib>([] {
                Sim::SimParameters p;
                p.Counting.RepetitionHz = 1e7;
                p.Counting.DeadTimeNs = 50.0;
                p.Seed = 11;
                return p;
            });
            // Only a raw pointer is kept; ownership passes to whoever called the factory, so sim
            // stays valid only while that owner lives.
            sim = s.get();
            // Applied before the library is handed over, so failures queued here hit the very
            // first calls of the connect.
            if (configure) configure(*s);
            return s;
        });
    }
    void TearDown() override {
        // The module is destroyed first, while the library and base fixture still exist; clearing
        // the factory last keeps the lambda that captures this from outliving the fixture.
        mca.reset();
        CardTest::TearDown();
        Mca3LibFactory::Install(nullptr);
    }
    // Stores the value under the DAQCard\MCA3 group that the connect reads its range and ratios
    // from.
    static void SaveMCA3(const QString& key, const QVariant& value) { Save(QStringLiteral("DAQCard\\MCA3"), key, value); }

    MMCA3& Connect() {
        // Assigning a new module destroys any earlier one, so repeated calls within a test each
        // start from a fresh module and library.
        mca = std::make_unique<MMCA3>(host);
        // EXPECT rather than ASSERT, so the module is still returned and the test goes on after a
        // failed connect.
        EXPECT_TRUE(mca->Connect());
        return *mca;
    }
    // Connects expecting the end of the program; the fatal box's text.
    QString ConnectFatal() {
        // The queued OK answers the fatal box so the connect can reach its FatalEnd throw.
        prompt.QueueMsgBox(Ui::OK);
        mca = std::make_unique<MMCA3>(host);
        EXPECT_THROW(mca->Connect(), FatalEnd);
        // Gives an empty string when no box was asked, which makes the caller's startsWith check
        // fail.
        return prompt.Asks().empty() ? QString() : prompt.LastAsk().Text;
    }
    // A curve 1 .. n of the value.
    static VbArray<float> Curve(qint32 n, float value = 0.0f) {
        // Bounds 1 .. n match the one-based curves the module expects; a lower bound other than 1
        // is refused further down.
        VbArray<float> c(1, n);
        std::fill(c.begin(), c.end(), value);
        return c;
    }

    SimMca3Lib* sim = nullptr;
    // Empty unless a test sets it, in which case the factory skips it.
    std::function<void(SimMca3Lib&)> configure;
    std::unique_ptr<MMCA3> mca;
};

} // namespace

// ---- Connect ----------------------------------------------------------------------------------

TEST_F(Mca3Test, ConnectHandsTheCardItsRecordsByteForByte) {
    MMCA3& m = Connect();
    // What the card holds: the five records as the connect left them (the discriminators
    // rewrote the ADC record's codes from the stored ratios: 8192 x 0.008 = 66 -> 33, 8192 -> 4095).
    EXPECT_EQ(Raw(sim->Card()), RecordBytes(24, {{0, 5}, {4, 25}, {8, 100}, {12, 3117}, {20, 32}}));
    EXPECT_EQ(Raw(sim->Settings()),
              RecordBytes(52, {{0, 8192}, {4, 4}, {8, 1}, {12, 8192}, {36, 7}, {44, 153}, {48, 1}}));
    EXPECT_EQ(Raw(sim->Presets()), RecordBytes(56, {{8, 1}, {12, 8192}, {24, 0.0}, {40, 0.0}}));
    EXPECT_EQ(Raw(sim->Dac()), RecordBytes(56, {{0, 1720}, {4, 1720}, {8, 1720}, {12, 2458}, {20, 2048}, {52, 15}}));
    EXPECT_EQ(Raw(sim->Adc()), RecordBytes(32, {{0, 4095}, {4, 33}, {8, 98}, {20, 1}, {28, 1024}}));
    // The module's copies read back from the card.
    EXPECT_EQ(Raw(m.CardRecord()), Raw(sim->Card()));
    EXPECT_EQ(Raw(m.AdcRecord()), Raw(sim->Adc()));

    // The exact sequence of library calls the connect makes, in order; any added, dropped or
    // reordered call fails the comparison.
    EXPECT_EQ(sim->Calls(), (QStringList{"SetMca3(0,rec,rec,rec,rec,rec)", "GetMca3(0,0,0,0,0,rec)", "SetMca3(0,0,0,0,0,rec)",
                                         "GetMca3(0,0,0,0,0,rec)", "SetMca3(0,0,0,0,0,rec)", "SetVBDataMca3(0,0,8192)",
                                         "GetMca3(0,rec,rec,rec,rec,rec)", "EraseMca3(0)"}));
    // The host buffer is sized to the data range, 8192.
    ASSERT_EQ(m.BoundBuffer().size(), 8192u);
    // The library holds a pointer into the host's own array, so the card's counts land in it
    // directly rather than through a copy.
    EXPECT_EQ(sim->BoundBuffer(), m.BoundBuffer().data());
    // After the connect the second buffer holds only 2 elements; a range change later grows it to
    // the range.
    EXPECT_EQ(m.SecondBuffer().size(), 2u);
    EXPECT_EQ(m.TypeCode(), 32);
    // The log is searched line by line with contains, so the order of these lines is not checked.
    const QString log = Log();
    for (const char* line : {"MMCA3.Connect: data range is 8192", "MMCA3.Connect: MCA-3 type is 32, its serial number is 3117",
                             "MMCA3.Connect: MCS modes supported = True", "MMCA3.Connect: rLLDRatio =0.008",
                             "MMCA3.Connect: rULDRatio =1", "MMCA3.LLD:Let:setting adcset.LLD to 33ch",
                             "MMCA3.ULD:Let:setting adcset.ULD to 4095ch", "MMCA3.Connect: GetMca3 returned 8192 for settings.range",
                             "MMCA3.Connect: OK"})
        EXPECT_TRUE(log.contains(QLatin1String(line))) << line;
    // The settings keep channels, not ADC codes: 66 and 8192 here against the codes 33 and 4095 on
    // the card.
    EXPECT_EQ(Setting("DAQCard\\MCA3", "LLD"), QStringLiteral("66"));
    EXPECT_EQ(Setting("DAQCard\\MCA3", "ULD"), QStringLiteral("8192"));
}

TEST_F(Mca3Test, ConnectTakesTheStoredRangeAndRatiosAndTheModel) {
    SaveMCA3(QStringLiteral("Range"), 1024);
    SaveMCA3(QStringLiteral("LLDRatio"), QStringLiteral("0.1"));
    SaveMCA3(QStringLiteral("ULDRatio"), QStringLiteral("0.5"));
    // Type code 3 instead of the default 32, which changes the reported MCS support below.
    configure = [](SimMca3Lib& s) { s.SetTypeCode(3); };
    MMCA3& m = Connect();
    EXPECT_EQ(m.ADCSize(), 1024);
    EXPECT_EQ(m.BoundBuffer().size(), 1024u);
    // The unary plus turns the record field into a plain int value, so EXPECT_EQ, which takes
    // references, can use it.
    EXPECT_EQ(+sim->Settings().Range2, 1024);
    EXPECT_EQ(+sim->Presets().Fixed12, 1024);
    // 1024 x 0.1 = 102.4 -> 102 (code 408); 1024 x 0.5 = 512 (code 2048).
    EXPECT_EQ(sim->Adc().LowerCode, 408);
    EXPECT_EQ(sim->Adc().UpperCode, 2048);
    EXPECT_TRUE(Log().contains(QStringLiteral("MMCA3.Connect: MCS modes supported = False")));
}

TEST_F(Mca3Test, ConnectFailuresEndTheProgram) {
    struct Case {
        const char* routine;   // nullptr: an inactive card
        const char* logLine;
    };
    for (const Case c : {Case{"SetMca3", "MMCA3.Connect: SetMca3 failed with error code 7"},
                         Case{"SetVBDataMca3", "MMCA3.Connect: SetVBDataMca3 failed with error code 7"},
                         Case{"EraseMca3", "MMCA3.Connect: EraseMca3 failed with error code 7"},
                         Case{nullptr, "MMCA3.Connect: setting.active is 0, card is not active!"}}) {
        // Tags each failure with its case so the four are told apart.
        SCOPED_TRACE(c.logLine);
        // Removing the log file makes Log() show only this case's lines, so the negative check on
        // "Connect: OK" cannot be satisfied by an earlier case.
        QFile::remove(AppPaths::LogFilePath());
        prompt.Clear();
        // The case is captured by value because the lambda runs later, inside ConnectFatal.
        configure = [c](SimMca3Lib& s) {
            if (c.routine)
                s.FailNext(QString::fromLatin1(c.routine), 7);
            else
                s.SetInactive(true);
        };
        // The fatal box text must begin with this fixed line, the \r\n ending it.
        EXPECT_TRUE(ConnectFatal().startsWith(QStringLiteral("Could not initialise MCA3 DAQ card\r\n")));
        EXPECT_TRUE(Log().contains(QStringLiteral(" :Critical - ") + QLatin1String(c.logLine))) << Log().toStdString();
        EXPECT_FALSE(Log().contains(QStringLiteral("MMCA3.Connect: OK")));
    }
}

TEST_F(Mca3Test, DisconnectLeavesTheLibrary) {
    // Disconnect must end with LeaveMca3 as the library's last call.
    Connect().Disconnect();
    EXPECT_TRUE(sim->Left());
    EXPECT_EQ(sim->Calls().back(), QStringLiteral("LeaveMca3"));
}

// ---- The bound buffer -------------------------------------------------------------------------

TEST_F(Mca3Test, TheBoundBufferChangesOnlyInTheStatusCall) {
    MMCA3& m = Connect();
    m.LoadItemData(Curve(8192));
    ASSERT_TRUE(m.StartAcquire());
    clock.AdvanceMs(1000);
    // A snapshot of the write count after a second of running, to show that the calls below add
    // none.
    const qint32 writes = sim->BoundWrites();

    // A second of counts sits in the card; nothing but a status call brings it to the host.
    EXPECT_EQ(Sum(m.GetData()), 0.0);
    // None of these three setters or reads is a status call, so the count of writes must stay the
    // same.
    m.SetPeakPreset(0);
    m.SetRunTimePreset(5);
    m.DwellTimeIndex();
    EXPECT_EQ(Sum(m.BoundBuffer()), 0.0);
    EXPECT_EQ(sim->BoundWrites(), writes);

    // Each status call copies the card's histogram into the bound buffer exactly once.
    m.RunTime();   // a status call
    EXPECT_EQ(sim->BoundWrites(), writes + 1);
    const double counted = std::accumulate(sim->Histogram().begin(), sim->Histogram().end(), 0.0);
    // About 1e5 counts a second for one second, so more than 50000.
    EXPECT_GT(counted, 50000.0);
    EXPECT_EQ(Sum(m.BoundBuffer()), counted);

    // The erase clears the card, not the host's array, until the next status call.
    m.StopAcquire();
    ASSERT_TRUE(m.EraseCard());
    EXPECT_EQ(Sum(m.BoundBuffer()), counted);
    // The status call at the start of the Data read brings the erased, all-zero card into the
    // buffer.
    EXPECT_EQ(Sum(m.Data()), 0.0);   // the Data read begins with a status call
}

TEST_F(Mca3Test, TheItemsCountsGoIntoTheCardAndTheCardCountsOnFromThem) {
    MMCA3& m = Connect();
    VbArray<float> curve = Curve(8192);
    curve(100) = 7.4f;   // whole numbers, halves to even
    curve(101) = 2.5f;
    m.LoadItemData(curve);
    // Curve channel 100 lands in card index 99: one-based curve to zero-based card, 7.4 rounding
    // to 7 and 2.5 to 2.
    EXPECT_EQ(sim->Histogram()[99], 7u);
    EXPECT_EQ(sim->Histogram()[100], 2u);
    // The load ends with a WriteMca3 call.
    EXPECT_EQ(sim->Calls().back(), QStringLiteral("WriteMca3(0)"));

    m.StartAcquire();
    clock.AdvanceMs(200);
    m.StopAcquire();
    const VbArray<float> stored = m.GetData();
    EXPECT_EQ(stored.LBound(), 1);
    EXPECT_EQ(stored.UBound(), 8192);
    // Counts only add to the loaded 7, so channel 100 holds at least that.
    EXPECT_GE(stored(100), 7.0f);
    // The loaded counts total 9, so a sum above 9 needs at least one new count in the 200 ms.
    EXPECT_GT(Sum(stored), 9.0);
}

TEST_F(Mca3Test, ItemDataOfAnotherShapeIsRefused) {
    MMCA3& m = Connect();
    // Another size: always fatal.
    prompt.QueueMsgBox(Ui::OK);
    // 4096 channels against the card's 8192.
    EXPECT_THROW(m.LoadItemData(Curve(4096)), FatalEnd);
    EXPECT_TRUE(Log().contains(QStringLiteral("MMCA3.Data: size mismatch between passed array and card array")));
    // A lower bound other than 1: fatal, except in the MRV scan, which copies from its bound.
    VbArray<float> zeroBased(0, 8191);
    zeroBased(0) = 9.0f;
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_THROW(m.LoadItemData(zeroBased), FatalEnd);
    EXPECT_TRUE(Log().contains(QStringLiteral("MMCA3.Data: lower bound of arCardData <> 1, this should not happen!")));
    host.modeFacts.CurveFromAnyIndex = true;   // the MRV scan's curves
    // With this flag the copy starts from the array's own lower bound, so element 0 reaches card
    // index 0.
    m.LoadItemData(zeroBased);
    EXPECT_EQ(sim->Histogram()[0], 9u);
}

TEST_F(Mca3Test, ReversedXIsUndoneIntoTheCardAndAppliedToTheStoredAndLiveCurves) {
    SaveMCA3(QStringLiteral("Range"), 16);
    // 16 x 0.008 = 0.128 rounds to 0 and 16 x 1 = 16, the way 8192 x 0.008 = 65.5 became 66.
    MMCA3& m = Connect();   // LLD 0, ULD 16
    host.fReverseX = true;
    VbArray<float> shown = Curve(16);
    shown(16) = 5.0f;   // the window's last channel is the card's first
    shown(1) = 3.0f;
    m.LoadItemData(shown);
    // Reversed: shown channel 16 goes to card index 0 and shown channel 1 to card index 15.
    EXPECT_EQ(sim->Histogram()[0], 5u);
    EXPECT_EQ(sim->Histogram()[15], 3u);
    // Stored: the card's channel 16 is at the ULD and cleared; shown reversed.
    const VbArray<float> stored = m.GetData();
    // Shown channel 16 is card channel 1, inside LLD + 1 .. ULD - 1, and keeps its 5.
    EXPECT_EQ(stored(16), 5.0f);
    // Shown channel 1 is card channel 16, which equals the ULD, so the stored curve clears it.
    EXPECT_EQ(stored(1), 0.0f);
    m.Poll();
    const std::vector<double> live = host.graph.Plot(QStringLiteral("Active")).YData();
    ASSERT_EQ(live.size(), 16u);
    EXPECT_EQ(live[15], 5.0);
    EXPECT_EQ(live[0], 3.0);   // the live curve keeps index 15 (<= ULD)
}

// ---- Discriminators ---------------------------------------------------------------------------

// The live curve keeps indices LLD .. ULD (from 0); the stored curve channels LLD + 1 .. ULD - 1
// (from 1): it ends two channels lower.
TEST_F(Mca3Test, TheStoredCurveEndsTwoChannelsLowerThanTheLiveOne) {
    SaveMCA3(QStringLiteral("Range"), 16);
    MMCA3& m = Connect();
    // LLD 2 and ULD 13: the live curve keeps indices 2 .. 13, twelve ones, and the stored curve
    // keeps channels 3 .. 12, which are indices 2 .. 11, ten ones.
    m.SetLLD(2);
    m.SetULD(13);
    m.LoadItemData(Curve(16, 1.0f));
    m.Poll();
    const std::vector<double> live = host.graph.Plot(QStringLiteral("Active")).YData();
    EXPECT_EQ(live, (std::vector<double>{0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}));
    const VbArray<float> stored = m.GetData();
    EXPECT_EQ(std::vector<float>(stored.begin(), stored.end()),
              (std::vector<float>{0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0}));
}

TEST_F(Mca3Test, DiscriminatorCodesScaleByTheModesRangeAndReadsReportTheSetting) {
    struct Case {
        CardModeFacts::Mca3Range range;
        qint32 channel;
        qint32 code;
    };
    // The two MCS modes' stored ranges, 1000 and 100, set the scale when the mode's range setting
    // selects them.
    Save(QStringLiteral("Settings\\MCA3MCS"), QStringLiteral("Range"), 1000);
    Save(QStringLiteral("Settings\\FastMCS"), QStringLiteral("Range"), 100);
    MMCA3& m = Connect();
    using Range = CardModeFacts::Mca3Range;
    // With the card's range of 8192 the code is channel x 4096 / 8192, held to 0 .. 4095: 4096
    // gives 2048, while 8192 and 9000 give 4095 and -5 gives 0. With range 1000, 250 gives 1024;
    // with range 100, 50 gives 2048.
    for (const Case c : {Case{Range::Card, 4096, 2048}, Case{Range::Card, 8192, 4095}, Case{Range::Card, 9000, 4095},
                         Case{Range::Card, -5, 0}, Case{Range::Mca3Mcs, 250, 1024}, Case{Range::FastMcs, 50, 2048}}) {
        SCOPED_TRACE(c.channel);
        host.modeFacts.RangeSetting = c.range;
        m.SetLLD(static_cast<qint16>(c.channel));
        EXPECT_EQ(sim->Adc().LowerCode, c.code);
        m.SetULD(static_cast<qint16>(c.channel));
        EXPECT_EQ(sim->Adc().UpperCode, c.code);
        // The read gives back the channel as set, even where the code was clamped, as for 9000 and
        // -5.
        EXPECT_EQ(m.LLD(), c.channel);
    }
    // Without a stored ULD the read gives the card's range.
    MGlobals::DeleteSetting(QStringLiteral("Kestrova"), QStringLiteral("DAQCard\\MCA3"), QStringLiteral("ULD"));
    EXPECT_EQ(m.ULD(), 8192);
}

// ---- Presets ----------------------------------------------------------------------------------

TEST_F(Mca3Test, PresetWritesSetTheFieldAndItsEnableBit) {
    MMCA3& m = Connect();
    m.SetRunTimePreset(30);
    EXPECT_EQ(+sim->Presets().RunTimePreset, 30.0);
    // Run time alone sets enable bits 1, run time with sweeps 5, sweeps alone 4 and neither 0, so
    // the run-time preset owns bit 1 and the sweeps preset bit 4.
    EXPECT_EQ(+sim->Presets().EnableBits, 1);
    EXPECT_EQ(m.RunTimePreset(), 30);
    EXPECT_EQ(Setting("DAQCard\\MCA3", "RTPreset"), QStringLiteral("30"));
    m.SetSweepsPreset(500);
    EXPECT_EQ(+sim->Presets().SweepsPreset, 500.0);
    EXPECT_EQ(+sim->Presets().EnableBits, 5);
    EXPECT_EQ(m.SweepsPreset(), 500);
    // Unlike the run-time and peak presets, the sweeps preset is not written to the settings.
    EXPECT_EQ(Setting("DAQCard\\MCA3", "SweepsPreset"), QStringLiteral("<none>"));
    m.SetRunTimePreset(0);
    EXPECT_EQ(+sim->Presets().EnableBits, 4);
    m.SetSweepsPreset(0);
    EXPECT_EQ(+sim->Presets().EnableBits, 0);
    m.SetPeakPreset(1234);
    EXPECT_EQ(m.PeakPreset(), 1234);
    EXPECT_EQ(Setting("DAQCard\\MCA3", "PeakPreset"), QStringLiteral("1234"));
}

// The start refuses a histogram strictly above the peak preset; the poll stops at or above it.
TEST_F(Mca3Test, PeakPresetRefusesAboveAndStopsAtTheFirstPollAtOrAbove) {
    struct Case {
        float maximum;
        bool starts;
    };
    MMCA3& m = Connect();
    m.SetPeakPreset(100);
    // The three cases lie just above, at and just below the preset of 100.
    for (const Case c : {Case{101.0f, false}, Case{100.0f, true}, Case{99.0f, true}}) {
        SCOPED_TRACE(c.maximum);
        prompt.Clear();
        VbArray<float> curve = Curve(8192);
        curve(500) = c.maximum;
        m.LoadItemData(curve);
        if (!c.starts) {
            prompt.QueueMsgBox(Ui::OK);
            // A refused start shows one box, and the card is never started.
            EXPECT_FALSE(m.StartAcquire());
            ASSERT_EQ(prompt.Asks().size(), 1u);
            EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("The peak preset has already been reached, acquisition did not start"));
            EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("DAQ Stopped"));
            EXPECT_FALSE(sim->Started());
            continue;
        }
        EXPECT_TRUE(m.StartAcquire());
        EXPECT_FALSE(m.PeakReached());
        m.Poll();   // no time has passed: the card still holds the item's counts
        // The card keeps running only when the loaded maximum is below the preset.
        EXPECT_EQ(m.IsRunning(), c.maximum < 100.0f);
        EXPECT_EQ(m.PeakReached(), c.maximum >= 100.0f);
        // The PEAK panel shows the peak's channel and its value.
        EXPECT_EQ(host.panels[QStringLiteral("PEAK")], QStringLiteral("Peak: 500;") + Vb::CStr(c.maximum) + QStringLiteral("  "));
        if (m.IsRunning()) m.StopAcquire();
        // Stopping if needed and then erasing leaves the card empty for the next case.
        m.EraseCard();
    }
}

TEST_F(Mca3Test, TheCardStopsItselfWhenItsRealTimeReachesTheRunTimePreset) {
    MMCA3& m = Connect();
    m.SetRunTimePreset(2);
    m.LoadItemData(Curve(8192));
    // A continued run: the card's real time goes on from the item's 1.5 s.
    m.SetRunTime(1.5f);
    ASSERT_TRUE(m.StartAcquire());
    // 1.5 s plus 499 ms is just short of the 2 s preset; one more millisecond reaches it.
    clock.AdvanceMs(499);
    EXPECT_TRUE(m.IsRunning());
    clock.AdvanceMs(1);
    EXPECT_FALSE(m.IsRunning());
    clock.AdvanceMs(1000);   // nothing is counted past the preset
    EXPECT_FLOAT_EQ(m.RunTime(), 2.0f);
    // The live time trails the real time through dead time; more than 0.45 of the 0.5 s counted in
    // this run remains.
    EXPECT_GT(m.LiveTime(), 0.45f);
    EXPECT_LT(m.LiveTime(), 2.0f);
    EXPECT_FALSE(m.PeakReached());
    m.Poll();
    EXPECT_TRUE(host.panels[QStringLiteral("DEADTIME")].startsWith(QStringLiteral("Deadtime: ")));
}

TEST_F(Mca3Test, TimeWritesWhileTheCardRunsChangeNothing) {
    MMCA3& m = Connect();
    m.LoadItemData(Curve(8192));
    m.StartAcquire();
    clock.AdvanceMs(300);
    sim->ClearCalls();
    m.SetRunTime(50.0f);
    m.SetLiveTime(50.0f);
    m.SetSweeps(50);
    // While the card runs, none of the three time writes reaches the library.
    EXPECT_FALSE(sim->Calls().join(QLatin1Char(' ')).contains(QStringLiteral("NewtimeMca3")));
    // The run time is still the 300 ms of counting, not the 50 s just written.
    EXPECT_NEAR(m.RunTime(), 0.3f, 1e-6);
    m.StopAcquire();
    m.SetLiveTime(4.0f);
    // Once stopped, the time write sends the real time and the new live time in milliseconds: 300
    // for 0.3 s and 4000 for 4.0 s.
    EXPECT_EQ(sim->Calls().back(), QStringLiteral("NewtimeMca3(0,300,4000)"));
    EXPECT_FLOAT_EQ(m.LiveTime(), 4.0f);
}

// The sweeps preset is the run's total: a continued MCS run sets the card's count to the sweeps
// already done and the card stops when its count reaches the total, so 300 done of 1000 get
// 700 more (with what is left as the preset they would get 400, and 700 in all).
TEST_F(Mca3Test, AContinuedMcsRunEndsAtTheTotalSweeps) {
    MMCA3& m = Connect();
    // Mode 1 is an MCS mode; its range 100 makes a sweep of 100 channels.
    m.SetCardMode(1);
    m.SetADCSize(100);
    m.SetDwellTimeIndex(4);   // 100 ns a channel: a sweep is 10 us
    m.SetLLD(0);
    m.SetULD(100);
    m.SetSweepsPreset(1000);
    m.LoadItemData(Curve(100));
    // Sets the card's sweep count to the 300 already done.
    m.SetSweeps(300);
    EXPECT_EQ(m.Sweeps(), 300);
    ASSERT_TRUE(m.StartAcquire());
    clock.AdvanceMs(6);
    EXPECT_TRUE(m.IsRunning());
    // 6 ms is 600 sweeps of 10 us, plus the 300 already done, giving 900.
    EXPECT_EQ(m.Sweeps(), 900);
    clock.AdvanceMs(100);
    EXPECT_FALSE(m.IsRunning());
    // The card stops when its count reaches the total of 1000.
    EXPECT_EQ(m.Sweeps(), 1000);
    EXPECT_NEAR(m.RunTime(), 0.007, 1e-9);   // 700 sweeps of 10 us
    EXPECT_GT(Sum(m.GetData()), 500.0);   // about 1e5 photons/s for 7 ms
}

TEST_F(Mca3Test, TheCardHasNoLiveTimePreset) {
    MMCA3& m = Connect();
    // Each of the four calls, read or write, must end the program with its own critical line.
    for (const auto& call : std::vector<std::pair<const char*, std::function<void()>>>{
             {"MMCA3.LivetimePreset: not implemented!", [&] { m.LivetimePreset(); }},
             {"MMCA3.LivetimePreset: not implemented!", [&] { m.SetLivetimePreset(3); }},
             {"MMCA3.LivetimePresetEnabled: not implemented!", [&] { m.LivetimePresetEnabled(); }},
             {"MMCA3.LivetimePresetEnabled: not implemented!", [&] { m.SetLivetimePresetEnabled(true); }}}) {
        // A fresh log file per call keeps one call's line from satisfying the next check.
        QFile::remove(AppPaths::LogFilePath());
        prompt.QueueMsgBox(Ui::OK);
        EXPECT_THROW(call.second(), FatalEnd);
        EXPECT_TRUE(Log().contains(QStringLiteral(" :Critical - ") + QLatin1String(call.first)));
    }
}

// ---- Size, mode, dwell, input types -------------------------------------------------------------

TEST_F(Mca3Test, ANewRangeRebindsTheBuffersSavesAndErases) {
    MMCA3& m = Connect();
    m.LoadItemData(Curve(8192, 3.0f));
    sim->ClearCalls();
    m.SetADCSize(2048);
    // A range change makes exactly four library calls, in this order, ending in an erase.
    EXPECT_EQ(sim->Calls(), (QStringList{"GetMca3(0,0,rec,0,0,0)", "SetMca3(0,0,rec,0,0,0)", "SetVBDataMca3(0,0,2048)", "EraseMca3(0)"}));
    EXPECT_EQ(m.BoundBuffer().size(), 2048u);
    // Unlike after the connect, the second buffer now matches the range too.
    EXPECT_EQ(m.SecondBuffer().size(), 2048u);
    EXPECT_EQ(sim->BoundBuffer(), m.BoundBuffer().data());
    EXPECT_EQ(sim->SecondBuffer(), m.SecondBuffer().data());
    EXPECT_EQ(+sim->Settings().Range, 2048);
    EXPECT_EQ(+sim->Settings().Range2, 2048);
    EXPECT_EQ(m.ADCSize(), 2048);
    EXPECT_EQ(m.DataSize(), 2048);
    EXPECT_EQ(Setting("DAQCard\\MCA3", "Range"), QStringLiteral("2048"));
    // With the card's range setting, the range is stored under both DAQCard\MCA3 and
    // Settings\MCA3MCS but not under Settings\FastMCS.
    EXPECT_EQ(Setting("Settings\\MCA3MCS", "Range"), QStringLiteral("2048"));
    EXPECT_EQ(Setting("Settings\\FastMCS", "Range"), QStringLiteral("<none>"));
    // The erase cleared the 3.0 counts loaded before the range change.
    EXPECT_EQ(std::accumulate(sim->Histogram().begin(), sim->Histogram().end(), 0.0), 0.0);
    // In Fast MCS only that mode's range is stored.
    host.modeFacts.RangeSetting = CardModeFacts::Mca3Range::FastMcs;
    m.SetADCSize(512);
    EXPECT_EQ(Setting("Settings\\FastMCS", "Range"), QStringLiteral("512"));
    EXPECT_EQ(Setting("DAQCard\\MCA3", "Range"), QStringLiteral("2048"));
    // A library failure ends the program.
    sim->FailNext(QStringLiteral("SetVBDataMca3"), 12);
    prompt.QueueMsgBox(Ui::OK);
    // The failure hits the rebinding call, after the settings record was already written.
    EXPECT_THROW(m.SetADCSize(256), FatalEnd);
    EXPECT_TRUE(Log().contains(QStringLiteral("MMCA3.ADCSize: SetVBDataMca3 failed with error code 12")));
}

TEST_F(Mca3Test, CardModeAndDwellFields) {
    MMCA3& m = Connect();
    m.SetCardMode(1);
    EXPECT_EQ(+sim->Settings().CardMode, 1);
    EXPECT_EQ(m.CardMode(), 1);
    m.SetCardMode(0);
    // Card mode 0 stores 4 in the field, 1 stores 1, and any other value is fatal.
    EXPECT_EQ(+sim->Settings().CardMode, 4);
    EXPECT_EQ(m.CardMode(), 0);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_THROW(m.SetCardMode(2), FatalEnd);
    EXPECT_TRUE(Log().contains(QStringLiteral("MMCA3.CardMode: Case Else, eNewCardMode = 2")));

    struct Case {
        qint32 written, field, read;
    };
    // Traced values: writes of 0, 1, 2 and 40 store fields 0, 1, 1 and 39 and read back as 1, 2, 2
    // and 40.
    for (const Case c : {Case{0, 0, 1}, Case{1, 1, 2}, Case{2, 1, 2}, Case{40, 39, 40}}) {
        SCOPED_TRACE(c.written);
        m.SetDwellTimeIndex(c.written);
        EXPECT_EQ(+sim->Settings().Dwell, c.field);
        EXPECT_EQ(m.DwellTimeIndex(), c.read);
    }
    m.SetDwellTimeNs(1000.0);
    // 1000 ns gives the same field, 39, as index 40.
    EXPECT_EQ(+sim->Settings().Dwell, 39);
    EXPECT_DOUBLE_EQ(m.DwellTimeNs(), 1000.0);
}

TEST_F(Mca3Test, InputTypesSetTheThresholdsAndTheTypeWord) {
    struct Case {
        qint32 start, stop;
        qint32 startCode, stopCode, word;
    };
    MMCA3& m = Connect();
    // A start type of 1 raises its threshold code from 1720 to 3686 and adds 32 to the type word,
    // and a stop type of 1 adds 64: 15, 47, 79 and 111.
    for (const Case c : {Case{0, 0, 1720, 1720, 15}, Case{1, 0, 3686, 1720, 47}, Case{0, 1, 1720, 3686, 79}, Case{1, 1, 3686, 3686, 111}}) {
        SCOPED_TRACE(c.word);
        m.SetMCASignalType(c.start, c.stop);
        EXPECT_EQ(sim->Dac().StartThreshold, c.startCode);
        EXPECT_EQ(sim->Dac().StopThreshold, c.stopCode);
        EXPECT_EQ(sim->Dac().InputType, c.word);
    }
    prompt.QueueMsgBox(Ui::OK);
    // Only stop types 0 and 1 are accepted; 5 is fatal.
    EXPECT_THROW(m.SetMCASignalType(0, 5), FatalEnd);
    EXPECT_TRUE(Log().contains(QStringLiteral("MMCA3.SetMCASignalType: StopType is unknown: 5")));
}

TEST_F(Mca3Test, StartHaltAndEraseFailuresEndTheProgram) {
    struct Case {
        const char* routine;
        const char* logLine;
    };
    for (const Case c : {Case{"StartMca3", "MMCA3.StartAcquire: StartMca3 failed with error code 4"},
                         Case{"HaltMca3", "MMCA3.StopAcquire: HaltMca3 failed with error code 4"},
                         Case{"EraseMca3", "MMCA3.EraseCard: EraseMca3 failed with error code 4"},
                         Case{"WriteMca3", "MMCA3.Data: (lRet <> 0) - failed to write data back to the MCA3 card"}}) {
        SCOPED_TRACE(c.routine);
        // A fresh module and library each iteration, so a failure queued in one case cannot carry
        // into the next.
        MMCA3& m = Connect();
        const QString routine = QString::fromLatin1(c.routine);
        // The halt case needs a running card before HaltMca3 is called.
        if (routine == QStringLiteral("HaltMca3")) {
            m.LoadItemData(Curve(8192));
            m.StartAcquire();
        }
        sim->FailNext(routine, 4);
        prompt.QueueMsgBox(Ui::OK);
        // The ternary chain picks the call for the routine; the void casts give every branch the
        // same type as the last one.
        EXPECT_THROW(routine == QStringLiteral("StartMca3")   ? (void)m.StartAcquire()
                     : routine == QStringLiteral("HaltMca3")  ? (void)m.StopAcquire()
                     : routine == QStringLiteral("EraseMca3") ? (void)m.EraseCard()
                                                              : m.LoadItemData(Curve(8192)),
                     FatalEnd);
        EXPECT_TRUE(Log().contains(QLatin1String(c.logLine)));
    }
}

// ---- The card object --------------------------------------------------------------------------

TEST_F(Mca3Test, TheCardObjectRunsTheMca3FromStartToItsRunTimePreset) {
    SaveMCA3(QStringLiteral("Range"), 1024);
    // The card object builds its MCA3 module through the same factory, so sim and configure apply
    // to it as well.
    CDAQCard& c = MakeCard(DAQCardType::MCA3);
    ASSERT_TRUE(c.Initialised());
    EXPECT_EQ(c.DataSize(), 1024);
    // The card's maximum stays 8192 while the data size follows the stored 1024.
    EXPECT_EQ(c.MaxChans(), 8192);
    EXPECT_EQ(c.ADCSizeFromRegistry(), 1024);
    EXPECT_TRUE(c.MCSSupported());
    c.setRTPreset(1);
    EXPECT_EQ(c.rtpreset(), 1);
    // The current item gives the run a curve of the right size, 1024 channels.
    host.hCurrentItem = host.AddItem(QStringLiteral("Plot-2"), Curve(1024));

    ASSERT_TRUE(c.StartAcquire());
    EXPECT_TRUE(sim->Started());
    const int ticks = TickUntilStopped();
    // Reaching the 1 s run-time preset takes exactly 1000 ticks.
    EXPECT_EQ(ticks, 1000);
    // The events in this order: shutter open, start, shutter close, completion, then the preset
    // report.
    EXPECT_EQ(host.Events(), (std::vector<std::string>{"OpenCCDshutter", "AcquireStarted", "CloseCCDshutter", "AcquireComplete(last=0)",
                                                       "PresetReached(0,last=0)"}));
    auto item = host.Item(host.hCurrentItem);
    EXPECT_TRUE(item->DataValid());
    EXPECT_GT(Sum(item->Data()), 50000.0);
    EXPECT_EQ(c.RunTimeStr(), QStringLiteral("0.0s elapsed  "));   // erased after the run
    // The card mode reaches the card through the card object.
    c.setDAQCardMode(1);
    // setDAQCardMode passes the mode to the module, which stores 1 in the card's field.
    EXPECT_EQ(+sim->Settings().CardMode, 1);
}

TEST_F(Mca3Test, OnlyTheFadcModelSupportsMcs) {
    // Type code 5 instead of the default 32, which supports MCS.
    configure = [](SimMca3Lib& s) { s.SetTypeCode(5); };
    CDAQCard& c = MakeCard(DAQCardType::MCA3);
    EXPECT_FALSE(c.MCSSupported());
    EXPECT_TRUE(Log().contains(QStringLiteral("CDAQCard.MCSSupported: DAQ1 is an MCA3 card, but not a -FADC, so MCS is not supported")));
}
