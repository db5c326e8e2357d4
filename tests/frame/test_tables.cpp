// Instrument tables: mode and device names, the time-range table, the time calibration and
// the display form of a time.
#include "AppPaths.h"
#include "Cp1252.h"
#include "IFrameHost.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "TestHome.h"

#include <QFile>
#include <gtest/gtest.h>
#include <map>
#include <vector>

using namespace MGlobals;

namespace {

// Reads the whole log, decodes it as CP-1252 and splits it on CRLF. If the file cannot be opened,
// the result is an empty list, which the calibration tests read as no warning written.
QStringList TableLogLines()
{
    QFile f(AppPaths::LogFilePath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // SkipEmptyParts keeps the final line break from adding an empty entry, so the size of the
    // list is the number of logged lines.
    return Cp1252::Decode(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// Records what the tables ask of the main window and answers from its fields.
class RecordingHost : public IFrameHost {
public:
    // The default of 8192 channels gives a scale factor of 1 in UpdateTCal, so a test that leaves
    // it alone sees the base table unscaled by the card.
    qint32 AdcSize = 8192;
    // The calibration test sets 4 here for the card that shows its own calibration, so UpdateTCal
    // writes no panel text.
    qint32 Type = 0;
    bool Hub = false, AmpPresent = false, AmpOn = false;
    // A handle missing from this map answers -1 from TreeItemType. IsPromptItem treats that as no
    // item on the node.
    std::map<qint32, qint32> ItemTypes;
    // A handle missing from these maps answers 0 from the sibling lookups. GetPairedItem returns
    // that 0 as no pair.
    std::map<qint32, qint32> Next, Previous;
    qint32 Current = 0;

    // Every SetStatusPanelText call is kept in order as (key, text). Together with the refresh
    // count, this lets a test tell new text apart from a bare status-bar refresh.
    std::vector<std::pair<QString, QString>> PanelTexts;
    int Refreshes = 0;

    qint32 CardADCSize() const override { return AdcSize; }
    qint32 CardType() const override { return Type; }
    bool HubPresent() const override { return Hub; }
    bool BiasedAmpPresent() const override { return AmpPresent; }
    bool BiasedAmpOn() const override { return AmpOn; }
    void SetStatusPanelText(const QString& key, const QString& text) override { PanelTexts.emplace_back(key, text); }
    void RefreshStatusBar() override { ++Refreshes; }
    qint32 TreeItemType(qint32 h) const override { auto it = ItemTypes.find(h); return it == ItemTypes.end() ? -1 : it->second; }
    qint32 NextSibling(qint32 h) const override { auto it = Next.find(h); return it == Next.end() ? 0 : it->second; }
    qint32 PreviousSibling(qint32 h) const override { auto it = Previous.find(h); return it == Previous.end() ? 0 : it->second; }
    qint32 CurrentItem() const override { return Current; }
};

// Shares the module's global tables between tests, so SetUp and TearDown put back the state each
// test depends on.
class TablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Entries 0.5, 1.0, 1.5 … 7.5 stay exact when multiplied by 2, 4 or 8 or divided by 4. The
        // scaling tests can therefore compare floats with EXPECT_EQ, e.g. entry 3: 1.5 × 2 = 3.
        for (qint32 i = 1; i <= 15; ++i)
            BaseTCalTable(i) = 0.5f * static_cast<float>(i); // exact in binary
        // Index 0 means no range chosen, so UpdateTCal writes nothing to the status panel unless a
        // test picks a range.
        TACRangeIndex = 0;
        BiasedAmpDivider = 0.0f;
    }
    void TearDown() override
    {
        // Each test's RecordingHost is a local, so the tables must not be left pointing at it once
        // the test ends.
        SetFrameHost(nullptr);
        TACRangeIndex = 0;
    }
    TestHome home;
};

// ---- Mode numbers and device names ------------------------------------------------------------

TEST_F(TablesTest, EnumMembersCarryTheModeNumbers)
{
    // The assignment compiles without a cast, which shows the members convert implicitly to the
    // 16-bit mode number.
    const qint16 mode = EMode::FastMCSMapping;
    EXPECT_EQ(mode, 18);
    EXPECT_EQ(static_cast<qint32>(EMode::FRAPSingle), 19);
}

// Functions 1–3 are monochromators, 4–6 polarisers and 7 the turret, which is neither. Any number
// outside 1–7 gives empty names and false for both kinds.
TEST_F(TablesTest, DeviceNamesAndKinds)
{
    const char* longNames[] = {"Excitation Monochromator", "Emission Monochromator 1", "Emission Monochromator 2",
                               "Excitation Polariser", "Emission Polariser 1", "Emission Polariser 2",
                               "Motorised Sample Turret"};
    const char* shortNames[] = {"Ex Mono", "Em Mono 1", "Em Mono 2", "Ex Mopol", "Em Mopol 1", "Em Mopol 2", "Turret"};
    for (qint32 df = 1; df <= 7; ++df) {
        EXPECT_EQ(DeviceName(df, true), QString::fromLatin1(longNames[df - 1]));
        EXPECT_EQ(DeviceName(df, false), QString::fromLatin1(shortNames[df - 1]));
        EXPECT_EQ(IsMono(df), df <= 3) << df;
        EXPECT_EQ(IsPolariser(df), df >= 4 && df <= 6) << df;
    }
    for (qint32 df : {0, 8, 9, -1}) {
        EXPECT_TRUE(DeviceName(df, true).isEmpty());
        EXPECT_TRUE(DeviceName(df, false).isEmpty());
        EXPECT_FALSE(IsMono(df));
        EXPECT_FALSE(IsPolariser(df));
    }
    // The turret member is accepted where a number is taken and gives the short name of function
    // 7.
    EXPECT_EQ(DeviceName(EDeviceFunction::SampleTurret, false), QStringLiteral("Turret"));
    // The conversion keeps 9 unchanged, although 9 has no device name.
    EXPECT_EQ(AsDeviceId(qint16(9)), 9);
}

// ---- Time-range table ---------------------------------------------------------------------

TEST_F(TablesTest, TimeRangeTableFollowsTheTDCCalibrationAndFixedLongRanges)
{
    // This value is 25/1024, a binary fraction, so each doubling in the table stays exact.
    TDCBaseTCal = 0.0244140625f; // 100 ns over 4096 channels
    BuildTimeRangeTable();
    // Indices 0–10 hold the ranges scaled from the TDC calibration, and 11–26 the 16 fixed long
    // ranges.
    ASSERT_EQ(TimeRangeTable.LBound(), 0);
    ASSERT_EQ(TimeRangeTable.UBound(), 26);

    const char* tdcNames[] = {"100ns", "200ns", "400ns", "800ns", "1.6us", "3.2us", "6.5us", "13us", "26us", "50us", "100us"};
    const double tdcRanges[] = {100, 200, 400, 800, 1600, 3200, 6500, 13000, 26000, 50000, 100000};
    for (qint32 i = 0; i <= 10; ++i) {
        const TimeRangeEntry& e = TimeRangeTable(i);
        EXPECT_EQ(e.Code, i);
        EXPECT_EQ(e.Name, QString::fromLatin1(tdcNames[i]));
        EXPECT_EQ(e.Range, tdcRanges[i]);
        // Entry i is TDCBaseTCal × 2^i. For example, entry 10 is 0.0244140625 × 1024 = 25 ns per
        // channel.
        EXPECT_FLOAT_EQ(e.NsPerChannel, TDCBaseTCal * static_cast<float>(1 << i));
    }

    // The long ranges carry fixed ns-per-channel values that do not follow TDCBaseTCal, each about
    // double the previous (83.3335 → 166.667). They are compared exactly.
    struct Long { const char* name; double range; float ns; };
    const Long longs[] = {
        {"340us", 340000, 83.3335f}, {"680us", 680000, 166.667f}, {"1.4ms", 1400000, 333.334f},
        {"2.7ms", 2700000, 666.668f}, {"5.5ms", 5500000, 1333.336f}, {"11ms", 11000000, 2666.672f},
        {"22ms", 22000000, 5333.344f}, {"44ms", 44000000, 10666.688f}, {"88ms", 88000000, 21333.377f},
        {"175ms", 175000000, 42666.754f}, {"350ms", 350000000, 85333.51f}, {"700ms", 700000000, 170667.02f},
        {"1.4s", 1400000000, 341334.03f}, {"2.8s", 2800000000.0, 682668.06f}, {"5.6s", 5600000000.0, 1365336.1f},
        {"11s", 11000000000.0, 2730672.3f},
    };
    for (qint32 k = 0; k < 16; ++k) {
        const TimeRangeEntry& e = TimeRangeTable(11 + k);
        EXPECT_EQ(e.Code, k) << "codes of the long ranges start again at 0";
        EXPECT_EQ(e.Name, QString::fromLatin1(longs[k].name));
        EXPECT_EQ(e.Range, longs[k].range);
        EXPECT_EQ(e.NsPerChannel, longs[k].ns);
    }
    // The largest range is held exactly, so consumers can match it with ==.
    EXPECT_EQ(TimeRangeTable(26).Range, 11000000000.0);
    // 11,000,000,000 needs more than 32 bits, so the conversion goes to qint64.
    EXPECT_EQ(static_cast<qint64>(TimeRangeTable(26).Range), Q_INT64_C(11000000000));
}

// The second build replaces every scaled entry: 0.05 at index 0 and 0.05 × 1024 = 51.2 at index
// 10.
TEST_F(TablesTest, TimeRangeTableIsRebuiltWithTheNewCalibration)
{
    TDCBaseTCal = 0.025f;
    BuildTimeRangeTable();
    TDCBaseTCal = 0.05f;
    BuildTimeRangeTable();
    EXPECT_FLOAT_EQ(TimeRangeTable(0).NsPerChannel, 0.05f);
    EXPECT_FLOAT_EQ(TimeRangeTable(10).NsPerChannel, 51.2f);
}

// ---- Time calibration -------------------------------------------------------------------------

TEST_F(TablesTest, UpdateTCalScalesByTheCardsChannelCount)
{
    // The factor is 8192 divided by the card's channel count, rounded to a whole number.
    RecordingHost host;
    SetFrameHost(&host);
    struct Case { qint32 adc; float factor; };
    // 8192/3000 = 2.73 rounds to 3, and 8192/1000 = 8.19 rounds to 8.
    for (const Case c : {Case{8192, 1.0f}, Case{4096, 2.0f}, Case{2048, 4.0f}, Case{1024, 8.0f},
                         Case{3000, 3.0f} /* 2.73 */, Case{1000, 8.0f} /* 8.19 */}) {
        host.AdcSize = c.adc;
        UpdateTCal();
        for (qint32 i = 1; i <= 15; ++i)
            EXPECT_EQ(TCalTable(i), BaseTCalTable(i) * c.factor) << c.adc << " " << i;
    }
}

// Division by BiasedAmpDivider needs a hub, an amplifier present and the amplifier on. With 4096
// channels, entry 3 becomes 1.5 × 2 / 4 = 0.75.
TEST_F(TablesTest, UpdateTCalDividesByTheBiasedAmplifierOnlyWhenItIsOn)
{
    RecordingHost host;
    host.AdcSize = 4096;
    host.Hub = host.AmpPresent = true;
    SetFrameHost(&host);
    BiasedAmpDivider = 4.0f;

    host.AmpOn = false;
    UpdateTCal();
    EXPECT_EQ(TCalTable(3), BaseTCalTable(3) * 2.0f);

    host.AmpOn = true;
    UpdateTCal();
    for (qint32 i = 1; i <= 15; ++i)
        EXPECT_EQ(TCalTable(i), BaseTCalTable(i) * 2.0f / 4.0f) << i;

    // With the amplifier still on but no hub, entry 3 goes back to 1.5 × 2 = 3.
    host.Hub = false; // the amplifier belongs to the hub
    UpdateTCal();
    EXPECT_EQ(TCalTable(3), BaseTCalTable(3) * 2.0f);
}

// Without a hub, the ManualTCal setting replaces entry 1 and is not scaled by the channel factor.
// Entry 2 is still base × 2.
TEST_F(TablesTest, UpdateTCalKeepsTheManualCalibrationWithoutAHub)
{
    RecordingHost host;
    host.AdcSize = 4096;
    SetFrameHost(&host);
    SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), QStringLiteral("ManualTCal"), 0.0122f);
    UpdateTCal();
    // 0.0122 has no exact float form, so this check allows for rounding.
    EXPECT_FLOAT_EQ(TCalTable(1), 0.0122f);
    EXPECT_EQ(TCalTable(2), BaseTCalTable(2) * 2.0f);
    // With a hub the calibration file rules.
    host.Hub = true;
    UpdateTCal();
    EXPECT_EQ(TCalTable(1), BaseTCalTable(1) * 2.0f);
}

// A divider of zero or less skips the division, keeps the channel-scaled values and logs one
// warning for each call.
TEST_F(TablesTest, UpdateTCalWithAZeroDividerWarnsAndKeepsTheUndividedValues)
{
    RecordingHost host;
    host.AdcSize = 4096;
    host.Hub = host.AmpPresent = host.AmpOn = true;
    SetFrameHost(&host);
    BiasedAmpDivider = 0.0f;

    UpdateTCal();
    for (qint32 i = 1; i <= 15; ++i)
        EXPECT_EQ(TCalTable(i), BaseTCalTable(i) * 2.0f);
    const QStringList lines = TableLogLines();
    // Exactly one line, so the warning is the only thing this UpdateTCal call logs.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" :Warning - MGlobals.UpdateTCal: rBiasedAmpDivider <= 0!"))) << lines[0].toStdString();

    BiasedAmpDivider = -1.0f;
    UpdateTCal();
    // A negative divider is refused the same way, adding a second warning.
    EXPECT_EQ(TableLogLines().size(), 2);
    EXPECT_EQ(TCalTable(15), BaseTCalTable(15) * 2.0f);
}

// Once a range is chosen, the panel under key "TCAL" shows that entry's calibration.
TEST_F(TablesTest, UpdateTCalShowsThePresentRangeUnlessTheCardIsTheHubTDC)
{
    RecordingHost host;
    host.AdcSize = 4096;
    SetFrameHost(&host);

    TACRangeIndex = 0; // no range chosen yet: nothing shown, no refresh
    UpdateTCal();
    EXPECT_TRUE(host.PanelTexts.empty());
    EXPECT_EQ(host.Refreshes, 0);

    // Entry 3 is 1.5 × 2 = 3, shown as "3" with no decimal part.
    TACRangeIndex = 3; // base 1.5 x 2
    UpdateTCal();
    ASSERT_EQ(host.PanelTexts.size(), 1u);
    EXPECT_EQ(host.PanelTexts[0].first, QStringLiteral("TCAL"));
    EXPECT_EQ(host.PanelTexts[0].second, QStringLiteral("TCal: 3ns/ch"));
    EXPECT_EQ(host.Refreshes, 1);

    // 0.0122 × 2 is shown as 0.0244, with no float noise in the text.
    BaseTCalTable(2) = 0.0122f;
    TACRangeIndex = 2;
    UpdateTCal();
    EXPECT_EQ(host.PanelTexts.back().second, QStringLiteral("TCal: 0.0244ns/ch"));

    // The card type changes only whether text is written: two texts in all, while the refresh
    // count still rises to 3.
    host.Type = 4; // the TDC card shows its own calibration, the bar is still refreshed
    UpdateTCal();
    EXPECT_EQ(host.PanelTexts.size(), 2u);
    EXPECT_EQ(host.Refreshes, 3);
}

// With no host there is no channel factor or hub check. Each entry equals its base value and
// nothing is logged, even with a range chosen.
TEST_F(TablesTest, UpdateTCalWithoutAHostCopiesTheBaseTable)
{
    TACRangeIndex = 5;
    UpdateTCal();
    for (qint32 i = 1; i <= 15; ++i)
        EXPECT_EQ(TCalTable(i), BaseTCalTable(i));
    EXPECT_TRUE(TableLogLines().isEmpty());
}

// ---- FormatTime -------------------------------------------------------------------------------

TEST(MGlobalsFormatTime, UnitsAndForms)
{
    // Times are given in nanoseconds. Zero gives "n/a", while negatives and values below the
    // femtosecond form give an empty string. From one minute up, the form switches to minutes and
    // whole seconds, and from one hour up to hours, minutes and seconds.
    struct Case { float t; qint16 n; const char* text; };
    const Case cases[] = {
        {0.5f, 2, "500.0ps"},
        {1234.568f, 2, "1.235us"},
        {90e9f, 1, "1m:30s"},
        {3723e9f, 1, "1h:2m:3s"},
        {0.0f, 3, "n/a"},
        {-5.0f, 2, ""},
        {5e-6f, 2, ""},            // below the femtosecond form
        {2e-5f, 0, "20.0fs"},
        {0.00025f, 1, "250.0fs"},
        {0.001f, 2, "1.0ps"},
        {1.0f, 2, "1.0ns"},
        {12.3456f, 2, "12.346ns"},
        {12.3456f, 0, "12.3ns"},
        {999.0f, 1, "999.0ns"},
        {1000.0f, 1, "1.0us"},
        {2.5e6f, 1, "2.5ms"},
        {1e9f, 1, "1.0s"},
        {59e9f, 2, "59.0s"},
        {60e9f, 1, "1m:0s"},
        {3599e9f, 1, "59m:59s"},
        {3600e9f, 1, "1h:0m:0s"},
        {7322e9f, 1, "2h:2m:2s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MGlobals::FormatTime(c.t, c.n), QString::fromLatin1(c.text)) << c.t << " " << c.n;
}

TEST(MGlobalsFormatTime, WholeSecondsRoundHalvesToEven)
{
    // In single precision 90.5e9 / 1e9 and 91.5e9 / 1e9 are exactly 90.5 and 91.5:
    // 90.5 s rounds to 90 (even), 91.5 s to 92.
    EXPECT_EQ(MGlobals::FormatTime(90.5e9f, 1), QStringLiteral("1m:30s"));
    EXPECT_EQ(MGlobals::FormatTime(91.5e9f, 1), QStringLiteral("1m:32s"));
}

TEST(MGlobalsFormatTime, BoundsCompareInSinglePrecision)
{
    // 1e-3f lies a little above 0.001, so it is already a picosecond time.
    EXPECT_EQ(MGlobals::FormatTime(1e-3f, 1), QStringLiteral("1.0ps"));
    // The largest float below 1000 is still nanoseconds.
    EXPECT_TRUE(MGlobals::FormatTime(std::nextafter(1000.0f, 0.0f), 1).endsWith(QStringLiteral("ns")));
}

// ---- Measurement tree helpers ---------------------------------------------------------------

TEST_F(TablesTest, PromptItemsAndPairs)
{
    RecordingHost host;
    // A pair folder with prompt 11 and decay 12, and a folder with a single item 21.
    host.ItemTypes = {{10, 0}, {11, 2}, {12, 1}, {21, 1}};
    // Item 11's next sibling is 12 and item 12's previous sibling is 11. Item 21 has no siblings,
    // so its lookups answer 0.
    host.Next = {{11, 12}};
    host.Previous = {{12, 11}};
    host.Current = 12;
    SetFrameHost(&host);

    EXPECT_TRUE(IsPromptItem(11));
    EXPECT_FALSE(IsPromptItem(12));
    EXPECT_FALSE(IsPromptItem(10));
    EXPECT_FALSE(IsPromptItem(99)); // no item on the node

    EXPECT_EQ(GetPairedItem(11), 12);
    EXPECT_EQ(GetPairedItem(12), 11) << "the last item of a pair gives its previous sibling";
    EXPECT_EQ(GetPairedItem(21), 0);

    // -1 asks for the current item (12). Its handle is written back, and its pair, 11, is
    // returned.
    qint32 handle = -1; // the current item, written back
    EXPECT_EQ(GetPairedItem(handle), 11);
    EXPECT_EQ(handle, 12);
}

// With no host, every item counts as not a prompt and no pair is found.
TEST_F(TablesTest, TreeHelpersWithoutAHost)
{
    qint32 handle = -1;
    EXPECT_FALSE(IsPromptItem(5));
    EXPECT_EQ(GetPairedItem(handle), 0);
}

} // namespace
