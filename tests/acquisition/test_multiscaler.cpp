// The multiscaler card modules against the simulated cards: record bytes, typed properties,
// card numbers, refused writes, DAC codes, and a simulated acquisition of sweeps.
#include "Clock.h"
#include "MGlobalsSettings.h"
#include "MP788x.h"
#include "ScriptedPrompt.h"
#include "SimJournal.h"
#include "SimP788x.h"
#include "TestHome.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numeric>

namespace {

using namespace MP788x;

// Each test installs the fake clock and one simulated library per card type through global hooks;
// TearDown installs nullptr for each, so no hook keeps a pointer to members that die with the
// fixture.
class Multiscaler : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::Install(&clock);
        InstallLibrary(Card::P7886, &p86);
        InstallLibrary(Card::P7887, &p87);
        InstallLibrary(Card::P7888, &p88);
    }
    void TearDown() override {
        for (Card c : {Card::P7886, Card::P7887, Card::P7888}) InstallLibrary(c, nullptr);
        Clock::Install(nullptr);
    }
    // Writes to the plain Settings section, where the card number keys are read.
    static void Save(const QString& key, const QVariant& v) {
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), key, v);
    }

    TestHome home;
    Ui::ScriptedPrompt prompt;
    FakeClock clock;
    // Each card starts with its own records; tests read range 1024 and dwell index 0 from them
    // before any write.
    SimP788x p86{Card::P7886}, p87{Card::P7887}, p88{Card::P7888};
};

TEST(MultiscalerRecords, FieldsSitAtTheirOffsetsLittleEndian) {
    GenSetting gen(52);
    // 0x01020304 comes out low byte first: 04 03 02 01.
    gen.SetInt32(GenSetting::RangeOffset, 0x01020304);
    EXPECT_EQ(gen.Bytes().left(4), QByteArray("\x04\x03\x02\x01", 4));
    AcqStatus status;
    // Offsets 48 and 0 of the status record carry the sweep count, a double, and the started flag.
    status.SetFloat64(48, 12.5);
    status.SetInt32(0, 1);
    EXPECT_EQ(status.Sweeps(), 12.5);
    EXPECT_EQ(status.Started(), 1);
    EXPECT_EQ(status.FieldText("Sweeps"), QStringLiteral("12.5"));
    // The status record has 13 named fields, the last at offset 88.
    ASSERT_EQ(AcqStatus::Fields().size(), 13u);
    EXPECT_EQ(AcqStatus::Fields().back().second, 88);
    EXPECT_EQ(GenSetting::SizeFor(Card::P7886), 44);
    EXPECT_EQ(GenSetting::SizeFor(Card::P7888), 52);
}

TEST_F(Multiscaler, RangeWritesBothRangeFieldsAndKeepsEveryOtherByte) {
    GenSetting seeded(52);
    // Every byte gets its own value 0xA0 + i, so any stray byte the range write touches shows up.
    for (qint32 i = 0; i < 52; ++i) seeded.Bytes()[i] = static_cast<char>(0xA0 + i);
    ASSERT_EQ(p87.SetSettings(0, &seeded, nullptr, nullptr), 0);
    const qint32 dwellBefore = seeded.DwellIndex();

    // Reads the record, sets the range at offsets 0 and 12, and writes it back.
    MP7887::Setp87Range(4096);
    const GenSetting& after = p87.Gen(0);
    EXPECT_EQ(after.Int32(0), 4096);
    EXPECT_EQ(after.Int32(12), 4096);
    EXPECT_EQ(after.DwellIndex(), dwellBefore);
    for (qint32 i = 0; i < 52; ++i) {
        // Only bytes 0-3 and 12-15 may differ.
        if ((i >= 0 && i < 4) || (i >= 12 && i < 16)) continue;
        EXPECT_EQ(after.Bytes().at(i), seeded.Bytes().at(i)) << "byte " << i;
    }
    EXPECT_EQ(MP7887::p87Range(), 4096);
}

TEST_F(Multiscaler, DwellAndSweepsChangeOnlyTheirField) {
    MP7888::Setp88DwellIndex(7);
    // Offset 4 holds the dwell index; the range keeps its default 1024.
    EXPECT_EQ(p88.Gen(0).Int32(4), 7);
    EXPECT_EQ(p88.Gen(0).Range(), 1024);
    MP7886E::SetSweeps(300);
    EXPECT_EQ(p86.Pre(0).Sweeps(), 300);
    EXPECT_EQ(MP7886E::Sweeps(), 300);
    EXPECT_EQ(MP7886E::DwellIndex(), 0);
    EXPECT_EQ(p86.Gen(0).Size(), 44);
}

TEST_F(Multiscaler, SweepPresetSwitchOwnsTheWholeFlagsField) {
    PreSetting pre;
    pre.SetInt32(PreSetting::FlagsOffset, 0x13);   // other presets on besides the sweeps
    p87.SetSettings(0, nullptr, &pre, nullptr);
    // 0x13 lacks the 4 the switch writes, so the preset reads as off.
    EXPECT_FALSE(MP7887::SweepPresetEnabled());
    MP7887::Setp87Sweeps(0);
    EXPECT_EQ(p87.Pre(0).Flags(), 0x13);   // the sweeps alone leave the flags
    // The switch owns the whole field: on gives 4, dropping the 0x13 bits, and off gives 0.
    MP7887::SetSweepPresetEnabled(true);
    EXPECT_EQ(p87.Pre(0).Flags(), 4);
    EXPECT_TRUE(MP7887::SweepPresetEnabled());
    MP7887::SetSweepPresetEnabled(false);
    EXPECT_EQ(p87.Pre(0).Flags(), 0);
}

TEST_F(Multiscaler, CardNumbersComeFromTheSettingsAtEveryCall) {
    // Card ids are read at every call, so all calls below go to devices 1 and 2.
    Save(QStringLiteral("P7887CardID"), 1);
    Save(QStringLiteral("P7888CardID"), 2);
    MP7887::Setp87Range(512);
    MP7888::Setp88Sweeps(9);
    MP7887::GetStatus();
    MP7888::GetStatus();
    for (const SimP788x::Call& c : p87.Calls()) EXPECT_EQ(c.Device, 1) << c.Routine.toStdString();
    for (const SimP788x::Call& c : p88.Calls()) EXPECT_EQ(c.Device, 2) << c.Routine.toStdString();
    EXPECT_EQ(p87.Gen(1).Range(), 512);
    EXPECT_EQ(p87.Gen(0).Range(), 1024);
    // Setting the id back to 0 acts at once: the next read comes from card 0, still at 1024.
    Save(QStringLiteral("P7887CardID"), 0);
    EXPECT_EQ(MP7887::p87Range(), 1024);
    // The P7886 library knows card 0 only, whatever is set.
    MP7886E::SetRange(256);
    EXPECT_EQ(p86.Calls().back().Device, 0);
}

// A run reads the card's status many times a second for hours: the record of calls keeps its
// newest entries, in order, and stops growing.
TEST(MultiscalerRecords, TheRecordOfCallsStaysBoundedOverALongRun) {
    SimP788x card(Card::P7886);
    // All these calls go to a missing card; five journals' worth forces the record to be trimmed
    // many times.
    for (int i = 0; i < 5 * Sim::JournalEntries; ++i) card.Status(-1, nullptr);
    EXPECT_EQ(card.Status(5, nullptr), SimP788x::NoSuchCard);
    EXPECT_GE(static_cast<qsizetype>(card.Calls().size()), Sim::JournalEntries);
    // The record may run less than a quarter over JournalEntries before it is cut.
    EXPECT_LT(static_cast<qsizetype>(card.Calls().size()), Sim::JournalEntries + Sim::JournalEntries / 4);
    EXPECT_EQ(card.Calls().back().Device, 5);
    EXPECT_EQ(card.Calls().back().Status, SimP788x::NoSuchCard);
    // The oldest entry kept is still a -1 call, so trimming drops from the front and keeps the
    // order.
    EXPECT_EQ(card.Calls().front().Device, -1);
}

// A library that refuses every settings write (status 5) and otherwise answers as the card.
class RefusingCard : public SimP788x {
public:
    using SimP788x::SimP788x;
    // Every settings write is refused with status 5; reads still answer as the simulated card.
    qint32 SetSettings(qint32, const GenSetting*, const PreSetting*, const DacSetting*) override { return 5; }
};

TEST_F(Multiscaler, RefusedWritesShowTheirBoxWithoutTitle) {
    RefusingCard r86(Card::P7886), r87(Card::P7887), r88(Card::P7888);
    InstallLibrary(Card::P7886, &r86);
    InstallLibrary(Card::P7887, &r87);
    InstallLibrary(Card::P7888, &r88);
    // Each write reads the record, then its refused write raises one box with this text.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"P7886GenSetting gets non-zero return value from SetP86", [] { MP7886E::SetRange(8); }},
        {"P7886PreSetting gets non-zero return value from SetP86", [] { MP7886E::SetSweeps(8); }},
        {"P7887GenSetting gets non-zero return value from SetP87", [] { MP7887::Setp87DwellIndex(3); }},
        {"P7887PreSetting gets non-zero return value from SetP87", [] { MP7887::SetSweepPresetEnabled(true); }},
        {"P7888GenSetting gets non-zero return value from SetP88", [] { MP7888::Setp88Range(8); }},
        {"P7888PreSetting gets non-zero return value from SetP88", [] { MP7888::Setp88Sweeps(8); }},
    };
    for (const auto& [text, write] : cases) {
        SCOPED_TRACE(text);
        prompt.Clear();
        prompt.QueueMsgBox(Ui::OK);
        write();
        ASSERT_EQ(prompt.Asks().size(), 1u);
        EXPECT_EQ(prompt.Asks()[0].Text, QLatin1String(text));
        EXPECT_EQ(prompt.Asks()[0].Title, QString());
        // Only the bits under 0x70 are compared, so other style bits may vary.
        EXPECT_EQ(prompt.Asks()[0].Style & 0x70, Ui::Exclamation);
    }
}

TEST(MultiscalerDac, VoltagesToCodes) {
    struct Case { const char* Name; qint16 (*Convert)(double); double Volts; qint16 Code; };
    const Case cases[] = {
        {"P7887 level 0 V", &MP7887::LevelToDAC, 0.0, 2047},
        {"P7887 level +10.03 V", &MP7887::LevelToDAC, 10.03, 0},
        {"P7887 level -10.03 V", &MP7887::LevelToDAC, -10.03, 4095},
        {"P7887 threshold -0.4 V", &MP7887::ThresholdToDAC, -0.4, 1638},
        {"P7888 threshold -0.4 V", &MP7888::ThresholdToDAC, -0.4, 1720},
        {"P7886 threshold 0 V", &MP7886E::ThresholdToDAC, 0.0, 2048},
        {"P7886 threshold -1 V", &MP7886E::ThresholdToDAC, -1.0, 0},
        {"P7886 level 1 V", &MP7886E::LevelToDAC, 1.0, 3413},
        {"P7886 level -1.5 V", &MP7886E::LevelToDAC, -1.5, 0},
        // Below the span the code goes negative: floor, not truncation toward zero.
        {"P7886 threshold just below -1 V", &MP7886E::ThresholdToDAC, -1.0001, -1},
    };
    // -1.0001 V maps a little below code 0, and floor gives -1 where truncation toward zero would
    // give 0.
    for (const Case& c : cases) EXPECT_EQ(c.Convert(c.Volts), c.Code) << c.Name;
}

TEST_F(Multiscaler, SimulatedCardCountsSweepsUpToItsPreset) {
    MP7887::Setp87Range(1024);
    MP7887::Setp87DwellIndex(2);            // 1 ns a channel: 1.024 us sweeps
    MP7887::Setp87Sweeps(5000);
    MP7887::SetSweepPresetEnabled(true);
    std::vector<qint32> buffer(1024, 0);
    ASSERT_EQ(p87.Erase(0), 0);
    ASSERT_EQ(p87.SetData(0, &buffer), 0);
    ASSERT_EQ(p87.Start(0, 0), 0);
    EXPECT_EQ(MP7887::GetStatus().Started(), 1);
    // 2 ms of 1.024 us sweeps is 2e-3 × 1e9 / 1024 ≈ 1953 sweeps, checked within one.
    clock.AdvanceMs(2);                     // sweeps of 1.024 us, slower than the 1 MHz excitation
    AcqStatus s = MP7887::GetStatus();
    EXPECT_EQ(s.Started(), 1);
    EXPECT_NEAR(s.Sweeps(), 2e-3 * 1e9 / 1024, 1);
    // 1000 ms would give about 976000 sweeps; the card stops at the preset, 5000, and reports
    // Started 0.
    clock.AdvanceMs(1000);                  // far past the preset
    s = MP7887::GetStatus();
    EXPECT_EQ(s.Started(), 0);
    EXPECT_EQ(s.Sweeps(), 5000);
    const qint64 total = std::accumulate(buffer.begin(), buffer.end(), qint64{0});
    EXPECT_GT(total, 0);
    // TotalSum equals the sum of every channel of the bound buffer.
    EXPECT_EQ(double(total), s.TotalSum());
    // The decay sits near the start of the sweep (the response is at 5 ns, the decay 4 ns).
    const auto peak = std::max_element(buffer.begin(), buffer.end()) - buffer.begin();
    EXPECT_GE(peak, 3);
    EXPECT_LE(peak, 12);
    EXPECT_EQ(s.MaxVal(), buffer[static_cast<size_t>(peak)]);
}

// The sample's long-lived emission over microsecond channels: a P7888 sweep of 256 us shows
// the configured 20 us lifetime; the program's buffer keeps its size whatever the card's range.
TEST_F(Multiscaler, TheSweepsShowTheLongLifetimeAndTheBoundBufferKeepsItsSize) {
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Simulation"), QStringLiteral("LongLifetimeUs"), 20);
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Simulation"), QStringLiteral("LongYield"), 2000);
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Simulation"), QStringLiteral("RepetitionHz"), 1000);
    MP7888::Setp88Range(256);
    MP7888::Setp88DwellIndex(9);            // 1.024 us a channel
    std::vector<qint32> buffer(200, 0);     // fewer channels than the card's range
    // The pointer is kept to check the card never reallocates the buffer.
    const qint32* data = buffer.data();
    p88.SetData(0, &buffer);
    p88.Start(0, 0);
    clock.AdvanceMs(3000);                  // 3000 sweeps at the 1 kHz excitation
    MP7888::GetStatus();
    ASSERT_EQ(buffer.size(), 200u);
    EXPECT_EQ(buffer.data(), data);
    double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
    // Fits ln(count) against time in ns (channel × 1024 ns) over channels 2 to 79; max(1, ...)
    // keeps log away from zero counts.
    for (size_t i = 2; i < 80; ++i) {
        const double x = double(i) * 1024.0, y = std::log(std::max(1, buffer[i]));
        sx += x, sy += y, sxx += x * x, sxy += x * y, n += 1;
    }
    // The least-squares slope is -1/tau, so tau = -1/slope; expected 20000 ns within 5%.
    const double tau = -1.0 / ((n * sxy - sx * sy) / (n * sxx - sx * sx));
    EXPECT_NEAR(tau, 20000.0, 20000.0 * 0.05);
}

TEST_F(Multiscaler, ContinueKeepsDataHaltStopsEraseClears) {
    MP7888::Setp88Range(256);
    MP7888::Setp88DwellIndex(0);            // 2 ns a channel
    std::vector<qint32> buffer(256, 0);
    p88.SetData(0, &buffer);
    p88.Start(0, 0);
    clock.AdvanceMs(50);
    p88.Halt(0);
    const auto first = std::accumulate(buffer.begin(), buffer.end(), qint64{0});
    ASSERT_GT(first, 0);
    clock.AdvanceMs(50);                    // halted: nothing more
    EXPECT_EQ(std::accumulate(buffer.begin(), buffer.end(), qint64{0}), first);
    // Start with 1 continues, adding to the counts already there.
    p88.Start(0, 1);
    clock.AdvanceMs(50);
    MP7888::GetStatus();                    // the card counts up to the present when asked
    const auto second = std::accumulate(buffer.begin(), buffer.end(), qint64{0});
    EXPECT_GT(second, first);
    // Start with 0 starts afresh; the cleared buffer shows at the next status.
    p88.Start(0, 0);                        // afresh
    MP7888::GetStatus();
    EXPECT_EQ(std::accumulate(buffer.begin(), buffer.end(), qint64{0}), 0);
    clock.AdvanceMs(10);
    // Erase clears both the counts and the sweep count.
    p88.Erase(0);
    EXPECT_EQ(std::accumulate(buffer.begin(), buffer.end(), qint64{0}), 0);
    EXPECT_EQ(MP7888::GetStatus().Sweeps(), 0);
    p88.Leave();
    EXPECT_TRUE(p88.Left());
    EXPECT_FALSE(p88.Running(0));
}

TEST_F(Multiscaler, TheLibrariesNameTheirCalls) {
    // SetRange reads the record with GetP86, then writes it with SetP86.
    MP7886E::SetRange(64);
    MP7887::p87Sweeps();
    p88.Erase(0);
    ASSERT_GE(p86.Calls().size(), 2u);
    EXPECT_EQ(p86.Calls()[0].Routine, QStringLiteral("GetP86"));
    EXPECT_EQ(p86.Calls()[1].Routine, QStringLiteral("SetP86"));
    EXPECT_EQ(p87.Calls().back().Routine, QStringLiteral("GetP87"));
    EXPECT_EQ(p88.Calls().back().Routine, QStringLiteral("EraseP88"));
    // The P7886 library knows card 0 only, so card 1 is refused.
    EXPECT_EQ(p86.Start(1, 0), SimP788x::NoSuchCard);
}

} // namespace
