// The preset and delay nodes: the answer of the input box, limited by node and card type,
// goes into the card or hub, the caption and (in the TCSPC-type modes) the TCSPC settings.
#include "TestMain.h"
#include "HwClickFixture.h"
#include "Hive.h"
#include "RunGuard.h"
#include <QTest>
#include <QTimer>

namespace {

struct PresetCase {
    const char* key;
    const char* answer;
    qint32 cardType;
    qint16 mode;
    qint32 expected;          // the card's preset afterwards
    const char* caption;
    const char* tcspcSetting; // Settings\TCSPC value afterwards ("<unset>": not written)
};

void PrintTo(const PresetCase& c, std::ostream* os) {
    *os << c.key << " '" << c.answer << "' card " << c.cardType << " mode " << c.mode;
}

class PresetClick : public HwClickTest, public ::testing::WithParamInterface<PresetCase> {};

qint32 CardPreset(CDAQCard& card, const QString& key) {
    if (key == QLatin1String("RTPRESET")) return card.rtpreset();
    if (key == QLatin1String("PEAKPRESET")) return card.PeakPreset();
    return card.SweepsPreset();
}

} // namespace

TEST_P(PresetClick, AnswerIsLimitedWrittenAndShown) {
    const PresetCase& c = GetParam();
    presentMode.emplace(w, c.mode);
    CDAQCard& card = MakeCard(c.cardType);
    const QString key = QString::fromLatin1(c.key);
    if (key == QLatin1String("TDCMCS"))
        w.HardwareTree().InsertBefore(QStringLiteral("PEAKPRESET"), key, QStringLiteral("Sweep Preset: 0 sweeps"));
    prompt.QueueInput(QString::fromLatin1(c.answer));

    Click(key);

    EXPECT_EQ(CardPreset(card, key), c.expected);
    EXPECT_EQ(Text(c.key), QString::fromUtf8(c.caption));
    const char* tcspcKey = key == QLatin1String("RTPRESET") ? "RTPreset" : "PeakPreset";
    if (key != QLatin1String("TDCMCS")) {
        EXPECT_EQ(Setting("Settings\\TCSPC", tcspcKey), QString::fromLatin1(c.tcspcSetting));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, PresetClick,
    ::testing::Values(
        PresetCase{"RTPRESET", "5000000", 99, 1, 3600000, "RT Preset: 3600000 seconds", "3600000"},
        PresetCase{"RTPRESET", "&H10", 99, 1, 16, "RT Preset: 16 seconds", "16"},
        PresetCase{"RTPRESET", " .5", 99, 1, 0, "RT Preset: 0 seconds", "0"},
        PresetCase{"RTPRESET", "-20", 99, 1, 0, "RT Preset: 0 seconds", "0"},
        PresetCase{"RTPRESET", "12.5", 99, 1, 12, "RT Preset: 12 seconds", "12"},
        PresetCase{"RTPRESET", "30s", 99, 13, 30, "RT Preset: 30 seconds", "30"},
        PresetCase{"RTPRESET", "30", 99, 6, 30, "RT Preset: 30 seconds", "<unset>"},
        PresetCase{"RTPRESET", "99999999999", 99, 6, 0, "RT Preset: 0 seconds", "<unset>"},
        PresetCase{"PEAKPRESET", "0", 4, 14, 65500, "Peak Preset: 65500 counts", "65500"},
        PresetCase{"PEAKPRESET", "-1", 4, 1, 0, "Peak Preset: 0 counts", "0"},
        PresetCase{"PEAKPRESET", "70000", 4, 1, 65500, "Peak Preset: 65500 counts", "65500"},
        PresetCase{"PEAKPRESET", "1234", 4, 1, 1234, "Peak Preset: 1234 counts", "1234"},
        PresetCase{"PEAKPRESET", "-7", 4, 6, 0, "Peak Preset: 0 counts", "<unset>"},
        PresetCase{"PEAKPRESET", "20000000", 99, 1, 16777200, "Peak Preset: 16777200 counts", "16777200"},
        PresetCase{"PEAKPRESET", "0", 99, 1, 0, "Peak Preset: 0 counts", "0"},
        PresetCase{"TDCMCS", "150", 4, 1, 150, "Sweep Preset: 150 sweeps", ""},
        PresetCase{"TDCMCS", "-4", 4, 1, 0, "Sweep Preset: 0 sweeps", ""},
        PresetCase{"TDCMCS", "3000000000", 4, 1, 0, "Sweep Preset: 0 sweeps", ""}),
    [](const auto& info) {
        return TestMain::CaseName(std::string(info.param.key) + "_" + info.param.answer + "_card" +
                                  std::to_string(info.param.cardType), static_cast<long>(info.index));
    });

// A preset typed into the tree is one change of the user's, and one write of the settings: the
// card's record, the hub TDC card's own and the TCSPC modes' copy together.
TEST_F(HwClickTest, APresetTypedIntoTheTreeIsOneWriteOfTheSettings) {
    presentMode.emplace(w, 1);
    CDAQCard& card = MakeCard(4);
    prompt.QueueInput(QStringLiteral("42"));
    int writes = 0;
    Reg::Hive::SetBeforeReplace([&writes] { ++writes; });
    Click("RTPRESET");
    Reg::Hive::SetBeforeReplace(nullptr);
    EXPECT_EQ(card.rtpreset(), 42);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(Setting("DAQCard", "RTPreset"), QStringLiteral("42"));
    EXPECT_EQ(Setting("Settings\\TCSPC", "RTPreset"), QStringLiteral("42"));
}

TEST_F(HwClickTest, PresetBoxShowsThePresentPresetAndCancelChangesNothing) {
    CDAQCard& card = MakeCard(DAQCardType::Simulated);
    card.setRTPreset(45);
    prompt.QueueInput(std::nullopt);
    Click("RTPRESET");
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Please enter a run time preset in seconds (enter 0 for no preset)"));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Run Time Preset"));
    EXPECT_EQ(prompt.LastAsk().DefaultText, QStringLiteral("45"));
    EXPECT_EQ(card.rtpreset(), 45);
    EXPECT_EQ(Text("RTPRESET"), QStringLiteral("RT Preset: 0 seconds"));

    // An empty answer is the same as Cancel.
    prompt.QueueInput(QString());
    Click("PEAKPRESET");
    EXPECT_EQ(card.PeakPreset(), 0);
    EXPECT_EQ(Text("PEAKPRESET"), QStringLiteral("Peak Preset: 0 counts"));
}

// A preset of 0 means "no preset": an answer that is no number must not switch the preset off
// unnoticed. It is refused with a warning and the box comes back until a number or Cancel.
TEST_F(HwClickTest, PresetBoxRefusesTextThatIsNoNumberAndAsksAgain) {
    CDAQCard& card = MakeCard(DAQCardType::Simulated);
    struct Case { const char* key; const char* title; const char* prompt; };
    const Case cases[] = {
        {"RTPRESET", "Run Time Preset", "Please enter a run time preset in seconds (enter 0 for no preset)"},
        {"PEAKPRESET", "Peak Preset", "Please enter a peak preset in counts (enter 0 for no preset)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        card.setRTPreset(45);
        card.setPeakPreset(5000);
        for (const char* bad : {"abc", "-", "e5", ".", "&Hzz"}) {
            prompt.Clear();
            prompt.QueueInput(QString::fromLatin1(bad));
            prompt.QueueMsgBox(Ui::OK);
            prompt.QueueInput(std::nullopt);   // Cancel on the second asking
            Click(c.key);
            ASSERT_EQ(prompt.Asks().size(), 3u) << bad;
            const auto& warning = prompt.Asks()[1];
            EXPECT_EQ(warning.kind, Ui::ScriptedPrompt::Kind::MsgBox);
            EXPECT_EQ(warning.Text, QStringLiteral("\"") + QString::fromLatin1(bad) + QStringLiteral("\" is not a number. ") +
                                        QString::fromLatin1(c.prompt) + QLatin1Char('.'));
            EXPECT_EQ(warning.Style & Ui::Exclamation, Ui::Exclamation);
            EXPECT_EQ(warning.Title, QString::fromLatin1(c.title));
            EXPECT_EQ(prompt.Asks()[2].kind, Ui::ScriptedPrompt::Kind::InputBox);
            EXPECT_EQ(prompt.Asks()[2].Text, QString::fromLatin1(c.prompt));
            EXPECT_EQ(card.rtpreset(), 45);
            EXPECT_EQ(card.PeakPreset(), 5000);
        }
        // A number on the second asking is taken.
        prompt.Clear();
        prompt.QueueInput(QStringLiteral("abc"));
        prompt.QueueMsgBox(Ui::OK);
        prompt.QueueInput(QStringLiteral("25"));
        Click(c.key);
        EXPECT_EQ(QString::fromLatin1(c.key) == QLatin1String("RTPRESET") ? card.rtpreset() : card.PeakPreset(), 25);
        EXPECT_TRUE(LogText().contains(QStringLiteral("AFMain.tvHardware_NodeClick: ") + QString::fromLatin1(c.title) +
                           QStringLiteral(" refused \"abc\"")));
    }
}

// The box asks for "(0-95)": text that is no number and numbers outside the range are refused
// with the range and the box is asked again, holding the refused answer; the hub hears nothing
// until a value is taken.
TEST_F(HwClickTest, NanosecondDelayRefusesWhatIsNotADelayAndAsksAgain) {
    hub.CoaxNs = 12;
    for (const char* bad : {"abc", "96", "-1", "40000"}) {
        SCOPED_TRACE(bad);
        prompt.Clear();
        prompt.QueueInput(QString::fromLatin1(bad));
        prompt.QueueMsgBox(Ui::OK);
        prompt.QueueInput(std::nullopt);
        Click("NSDELAY");
        ASSERT_EQ(prompt.Asks().size(), 3u);
        EXPECT_EQ(prompt.Asks()[0].DefaultText, QStringLiteral("12"));
        const auto& refusal = prompt.Asks()[1];
        EXPECT_EQ(refusal.kind, Ui::ScriptedPrompt::Kind::MsgBox);
        EXPECT_TRUE(refusal.Text.startsWith(QStringLiteral("\"") + QString::fromLatin1(bad) + QLatin1Char('"')));
        EXPECT_TRUE(refusal.Text.endsWith(QStringLiteral("Please enter a value from 0 to 95 ns."))) << refusal.Text.toStdString();
        EXPECT_EQ(refusal.Title, QStringLiteral("Nanosecond Delays"));
        EXPECT_EQ(prompt.Asks()[2].DefaultText, QString::fromLatin1(bad));
        EXPECT_EQ(hub.CoaxNs, 12);
        EXPECT_TRUE(calls.List.filter(QStringLiteral("SetNsDelay")).isEmpty());
        EXPECT_EQ(Text("NSDELAY"), QStringLiteral("Coaxial Delay: 0ns"));
    }
    prompt.Clear();
    prompt.QueueInput(QStringLiteral("96"));
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueInput(QStringLiteral("95"));
    Click("NSDELAY");
    EXPECT_EQ(hub.CoaxNs, 95);
    EXPECT_EQ(Text("NSDELAY"), QStringLiteral("Coaxial Delay: 95ns"));
}

// The node shows the delay the hub keeps, not the one typed: a hub that has gone from its port
// (its own box and log line said so) leaves the delay, and the caption, as they were.
TEST_F(HwClickTest, ADelayTheHubNeverTookIsNotShownAsSet) {
    hub.CoaxNs = 12;
    hub.Deaf = true;
    prompt.QueueInput(QStringLiteral("5"));
    Click("NSDELAY");
    EXPECT_EQ(calls.List.filter(QStringLiteral("SetNsDelay")), QStringList{QStringLiteral("SetNsDelay(5)")});
    EXPECT_EQ(Text("NSDELAY"), QStringLiteral("Coaxial Delay: 12ns"));
}

TEST_F(HwClickTest, AClickArrivingDuringAHubExchangeIsRefused) {
    hub.CoaxNs = 12;
    prompt.QueueInput(QStringLiteral("20"));
    bool busyInside = false;
    hub.OnCommand = [&](const QString& call) {
        if (CallLog::MemberOf(call) != QLatin1String("SetNsDelay")) return;   // the hub's wait
        busyInside = MGlobals::fSystemBusy;
        // The user clicks the delay node again while the hub has not answered yet.
        prompt.QueueMsgBox(Ui::OK);
        QTimer::singleShot(0, [&] { Click("NSDELAY"); });
        QTest::qWait(30);
    };
    Click("NSDELAY");
    EXPECT_TRUE(busyInside);
    EXPECT_EQ(calls.List.filter(QStringLiteral("SetNsDelay")), QStringList{QStringLiteral("SetNsDelay(20)")});
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("This cannot be changed while another operation is running."));
    EXPECT_TRUE(LogText().contains(QStringLiteral("AFMain.tvHardware_NodeClick: another operation is running, NSDELAY is not acted on")));
    EXPECT_FALSE(MGlobals::fSystemBusy);
    EXPECT_EQ(Text("NSDELAY"), QStringLiteral("Coaxial Delay: 20ns"));
}

TEST_F(HwClickTest, TriggerDelayAndDurationNeverAddUpToMoreThanAPeriod) {
    w.HardwareTree().Add(QStringLiteral("ROOT"), QStringLiteral("CHROMIVO"), QStringLiteral("Excitation: Xe flash"));
    w.HardwareTree().Add(QStringLiteral("CHROMIVO"), QStringLiteral("CVDELAY"), QStringLiteral("Delay: 10%"));
    w.HardwareTree().Add(QStringLiteral("CHROMIVO"), QStringLiteral("CVDURATION"), QStringLiteral("Duration: 50%"));
    light.DelayPercent = 10;
    light.DurationPercent = 50;
    prompt.QueueInput(QStringLiteral("70"));
    Click("CVDELAY");
    EXPECT_EQ(light.DelayPercent, 70);
    EXPECT_EQ(light.DurationPercent, 30);
    EXPECT_EQ(Text("CVDELAY"), QStringLiteral("Delay: 70%"));
    EXPECT_EQ(Text("CVDURATION"), QStringLiteral("Duration: 30%"));

    // 150 % is refused with the range and asked again, not taken as 100.
    prompt.QueueInput(QStringLiteral("150"));
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueInput(QStringLiteral("100"));
    Click("CVDURATION");
    EXPECT_EQ(prompt.Asks()[prompt.Asks().size() - 2].Text,
              QStringLiteral("\"150\" is out of range.\n\nPlease enter a value from 0 to 100 %."));
    EXPECT_EQ(light.DurationPercent, 100);
    EXPECT_EQ(light.DelayPercent, 0);
    EXPECT_EQ(Text("CVDURATION"), QStringLiteral("Duration: 100%"));
    EXPECT_EQ(Text("CVDELAY"), QStringLiteral("Delay: 0%"));
}

TEST_F(HwClickTest, TriggerPulseOnTheTDCCardReconfiguresItsTiming) {
    MakeCard(DAQCardType::TDC);
    hub.RangeNs = 200000.0;
    w.HardwareTree().Add(QStringLiteral("ROOT"), QStringLiteral("CHROMIVO"), QStringLiteral("Excitation: Xe flash"));
    w.HardwareTree().Add(QStringLiteral("CHROMIVO"), QStringLiteral("CVDELAY"), QStringLiteral("Delay: 10%"));
    prompt.QueueInput(QStringLiteral("20"));
    Click("CVDELAY");
    EXPECT_TRUE(calls.List.contains(QStringLiteral("TDCConfigureMCSmode(200000)"))) << calls.List.join(", ").toStdString();
}
