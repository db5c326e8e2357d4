// Smart settings: the positions a prompt or decay was measured at, stored by the command,
// driven again before each later acquisition of that kind, and left alone where nothing (or
// -1) is stored.
#include "FInstructions.h"
#include "MGlobalsSettings.h"
#include "RunGuard.h"
#include "QtPrinters.h"
#include "TemplateFixture.h"
#include "VersionInfo.h"

namespace {

void Store(const char* key, const QString& value) {
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\SMART"), QString::fromLatin1(key), value);
}

class SmartSettings : public TemplateTest {
protected:
    void SetUp() override {
        TemplateTest::SetUp();
        Register({1, 2, 3, 4, 5, 6, 7});
    }
    // A prompt or decay measured at these positions: monochromator 2 and polariser 3 had none.
    qint32 MeasuredItem(qint32 n, bool prompt) {
        const qint32 h = AddCurrent(n, prompt);
        auto item = Item(h);
        item->SetMonoPos(1, 450);
        item->SetMonoPos(2, -5);
        item->SetMonoPos(3, 520);
        item->SetMopolPos(1, 89.6f);
        item->SetMopolPos(2, 0.0f);
        item->SetMopolPos(3, -3.0f);
        item->SetTurretPos(2);
        return h;
    }
    std::vector<std::string> Moves() const {
        std::vector<std::string> moves;
        for (const std::string& s : trace)
            if (s.rfind("SetPosValue(", 0) == 0) moves.push_back(s);
        return moves;
    }
    // The titles of the message boxes asked, in order, one a line.
    QString BoxTitles() const {
        QStringList titles;
        for (const auto& a : prompt.Asks())
            if (a.kind == Ui::ScriptedPrompt::Kind::MsgBox) titles << a.Title;
        return titles.join(QLatin1Char('\n'));
    }
};

TEST_F(SmartSettings, StoredPositionsAreDrivenBeforeTheNextAcquisitionOfThatKind) {
    MakeCard();
    w.hMenuItem = MeasuredItem(1, true);
    ASSERT_TRUE(commands.IsAvailable(QStringLiteral("ApplySmartSettings")));
    w.DispatchTool(QStringLiteral("ApplySmartSettings"));
    ASSERT_TRUE(w.fSmartPrompts);

    // A new prompt elsewhere: Start first drives the optics back, then the card starts.
    AddCurrent(2, true);
    trace.clear();
    QString warningTitle;
    prompt.QueueModal([&](QDialog& d) {
        warningTitle = d.windowTitle();
        EXPECT_TRUE(static_cast<FInstructions&>(d).Instructions().contains(QStringLiteral("all subsequent Prompts")));
        return int(QDialog::Accepted);
    });
    prompt.QueueMsgBox(Ui::Cancel);   // either answer goes on
    w.DispatchTool(QStringLiteral("Start"));
    EXPECT_EQ(warningTitle, QStringLiteral("Defaut settings warning"));
    // Mono 1, polariser 1, (mono 2 had none) polariser 2, mono 3, (polariser 3 had none), turret.
    const std::vector<std::string> moves{"SetPosValue(1,450)", "SetPosValue(4,90)", "SetPosValue(5,0)", "SetPosValue(3,520)", "SetPosValue(7,2)"};
    ASSERT_GE(trace.size(), moves.size() + 1);
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + 5), moves);
    EXPECT_EQ(trace.back(), "AcquireStarted");
    EXPECT_EQ(BoxTitles(), QStringLiteral("Smart settings validation"));
    w.DispatchTool(QStringLiteral("Stop"));

    // A decay is not a prompt: nothing is driven for it.
    AddCurrent(3, false);
    trace.clear();
    w.DispatchTool(QStringLiteral("Start"));
    EXPECT_TRUE(Moves().empty());
    w.DispatchTool(QStringLiteral("Stop"));

    // Cancelled: the next prompt starts where the optics are.
    w.hMenuItem = w.hCurrentItem = AddCurrent(4, true);
    w.DispatchTool(QStringLiteral("CancelSmartSettings"));
    EXPECT_FALSE(w.fSmartPrompts);
    trace.clear();
    w.DispatchTool(QStringLiteral("Start"));
    EXPECT_TRUE(Moves().empty());
    EXPECT_EQ(trace.back(), "AcquireStarted");
    w.DispatchTool(QStringLiteral("Stop"));
}

TEST_F(SmartSettings, MissingOrUnsetPositionsLeaveTheirDevicesAlone) {
    Store("DoNotShowWarning", QStringLiteral("True"));
    Store("DecayMonoPos1", QStringLiteral("410"));
    Store("DecayMonoPos2", QStringLiteral("-1"));
    Store("DecayMopolPos1", QStringLiteral("not a position"));
    Store("DecayTurretPos", QStringLiteral("0"));
    // No other key stored: in particular no monochromator goes to 0 nm.
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_TRUE(w.UseSmartSettings(1));
    EXPECT_EQ(trace, std::vector<std::string>{"SetPosValue(1,410)"});
    // No warning, but the closing box all the same.
    EXPECT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(BoxTitles(), QStringLiteral("Smart settings validation"));

    // Without a registered turret its position is not used.
    devices().Devices.erase(7);
    Store("DecayTurretPos", QStringLiteral("3"));
    trace.clear();
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_TRUE(w.UseSmartSettings(1));
    EXPECT_EQ(trace, std::vector<std::string>{"SetPosValue(1,410)"});
}

TEST_F(SmartSettings, TheDevicesMoveWithTheRunGuardHeld) {
    Store("DoNotShowWarning", QStringLiteral("True"));
    Store("PromptMonoPos1", QStringLiteral("300"));
    Store("PromptMopolPos1", QStringLiteral("45"));
    std::vector<bool> guarded;
    devices().OnCommand = [&](const QString& call) {
        if (CallLog::MemberOf(call) == QLatin1String("SetPosValue")) guarded.push_back(RunGuard::IsActive());
    };
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_TRUE(w.UseSmartSettings(2));
    EXPECT_EQ(guarded, (std::vector<bool>{true, true}));
    EXPECT_FALSE(RunGuard::IsActive());
}

TEST_F(SmartSettings, TheWarningCanBeTurnedOffForGood) {
    Store("PromptMonoPos1", QStringLiteral("300"));
    prompt.QueueModal([](QDialog& d) {
        static_cast<FInstructions&>(d).DoNotShowClicked(true);
        return int(QDialog::Accepted);
    });
    prompt.QueueMsgBox(Ui::OK);   // where to undo it
    prompt.QueueMsgBox(Ui::OK);   // applied
    EXPECT_TRUE(w.UseSmartSettings(2));
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_EQ(MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings\\SMART"), QStringLiteral("DoNotShowWarning"), QString()),
              QStringLiteral("True"));
    prompt.Clear();
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_TRUE(w.UseSmartSettings(2));
    EXPECT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(trace, (std::vector<std::string>{"SetPosValue(1,300)", "SetPosValue(1,300)"}));
}

TEST_F(SmartSettings, AnotherKindOfItemDrivesNothing) {
    Store("PromptMonoPos1", QStringLiteral("300"));
    Store("DecayMonoPos1", QStringLiteral("300"));
    EXPECT_TRUE(w.UseSmartSettings(3));
    EXPECT_TRUE(trace.empty());
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(SmartSettings, AMoveThatFailsStopsTheStartAndGivesStartBack) {
    MakeCard();
    Store("DoNotShowWarning", QStringLiteral("True"));
    Store("DecayMonoPos1", QStringLiteral("410"));
    devices().D(1).Stuck = true;
    AddCurrent(1, false);
    w.fSmartDecays = true;
    prompt.QueueMsgBox(Ui::OK);   // the command's error box
    w.DispatchTool(QStringLiteral("Start"));
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "AcquireStarted"), 0);
    EXPECT_FALSE(card->IsRunning());
    EXPECT_TRUE(BarTool("Start").Enabled());
}

// Something that takes the run guard while the first-use warning is up (a hardware-tree move,
// a hub setting) keeps the optics from moving: the acquisition is refused rather than started
// where the optics happen to be.
TEST_F(SmartSettings, AStartIsRefusedWhenTheOpticsCannotBeMoved) {
    MakeCard();
    Store("DecayMonoPos1", QStringLiteral("410"));
    AddCurrent(1, false);
    w.fSmartDecays = true;
    std::optional<RunGuard> other;
    prompt.QueueModal([&](QDialog&) {
        if (std::optional<RunGuard> g = RunGuard::TryAcquire()) other.emplace(std::move(*g));
        return int(QDialog::Accepted);
    });
    prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("Start"));
    EXPECT_TRUE(Moves().empty());
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "AcquireStarted"), 0);
    EXPECT_FALSE(card->IsRunning());
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("The acquisition cannot start while another operation is running."));
    EXPECT_EQ(BoxTitles(), QStringLiteral("Start Data Acquisition"));
    EXPECT_TRUE(BarTool("Start").Enabled());

    // Once the other operation is over, Start drives the optics and starts.
    other.reset();
    prompt.Clear();
    prompt.QueueModal(int(QDialog::Accepted));
    prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("Start"));
    EXPECT_EQ(Moves(), std::vector<std::string>{"SetPosValue(1,410)"});
    EXPECT_EQ(trace.back(), "AcquireStarted");
    w.DispatchTool(QStringLiteral("Stop"));
}

} // namespace
