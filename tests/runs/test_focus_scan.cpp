// The focus scan: which mounts take part, the passes and where each mount is left, the counter
// board's gate wait and its bounds, cancelling, and the rate meters around the scan; then the
// whole scan against the simulated hub and the simulated sample's focus.
#include "ScopedMode.h"
#include <optional>
#include "AFMain.h"
#include "AFMain_FocusScan.h"
#include "CKVHub.h"
#include "Clock.h"
#include "CounterBoard.h"
#include "SimCounterBoard.h"
#include "FFocusScan.h"
#include "FakeInstrumentObjects.h"
#include "IDevices.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MNIDAQ.h"
#include "RunEnding.h"
#include "RunGuard.h"
#include "ScriptedPrompt.h"
#include "SimFocus.h"
#include "SimFocusPhysics.h"
#include "SimHubModel.h"
#include "SimTDCPicChannel.h"
#include "TestHome.h"
#include "TestLog.h"
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

using Counts = std::array<qint32, 6>;

class FocusScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::Install(&clock);
        MNIDAQ::InstallBoard(&board);
        MGlobals::CounterBoardDevice = 1;
        presentMode.emplace(w, MGlobals::EMode::TCSPC);
        // The test's hub and the counter board's rates; no device registry, no laser.
        objects.Answer = {&hub, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, QStringLiteral("6602")};
        w.Instruments = &objects;
        // The count in the one-second gate is the rate of the TCSPC input, scaled by the sample:
        // CountsAt gives it per mount position.
        board.SetSignalRate(MNIDAQ::ChannelInput(3), 1.0);
        board.SetRateScale([this] { return double(CountsAt(Positions())); });
        w.fRatemetersOn = true;
        // Every meter counts, so each stop, start and restart of the meters writes its lines.
        w.SetRatemeterChannels(QStringLiteral("123456"));
        RateCalls();
        around.Yield = [this] {
            clock.AdvanceMs(50);
            if (OnYield) OnYield();
        };
        around.WindowShown = [this](FFocusScan& window) {
            Shown = &window;
            if (AtStart) AtStart(window);
            else window.StartClick();
        };
    }
    void TearDown() override {
        w.Instruments = nullptr;
        MNIDAQ::InstallBoard(nullptr);
        MGlobals::CounterBoardDevice = -1;
        presentMode.reset();
        Clock::Install(nullptr);
    }
    // Runs the scan; the boxes it shows are answered OK.
    void Scan() {
        for (int i = 0; i < 8; ++i) prompt.QueueMsgBox(Ui::OK);
        FocusScanRun(w, around).Run();
    }
    // The rate meters' stops, starts (with the channels started) and restarts since the last
    // call, as the window's rate-meter procedures log them.
    std::vector<std::string> RateCalls() {
        std::vector<std::string> out;
        for (const QString& line : rateLog.Take()) {
            if (line.contains(QStringLiteral("AFMain.StopBGRate: stopping ratemeter 1"))) out.push_back("stop");
            if (line.contains(QStringLiteral("AFMain.RestartBGRate: restarting ratemeter 1"))) out.push_back("restart");
            if (!line.contains(QStringLiteral("AFMain.StartBGRate: "))) continue;
            if (line.endsWith(QStringLiteral("ratemeter 1"))) out.push_back("start ");
            if (line.contains(QStringLiteral(": starting ratemeter "))) out.back() += line.right(1).toStdString();
        }
        return out;
    }
    std::vector<QString> Boxes() const {
        std::vector<QString> out;
        for (const auto& a : prompt.Asks())
            if (a.kind == Ui::ScriptedPrompt::Kind::MsgBox) out.push_back(a.Text);
        return out;
    }
    // Fits the mounts, each at 0; they move at once.
    void Fit(const std::set<qint32>& mounts) {
        hub.Focus.clear();
        for (qint32 m : mounts) hub.Focus[m] = 0.0f;
    }
    // Where each fitted mount stands (%).
    std::map<qint32, qint32> Positions() const {
        std::map<qint32, qint32> out;
        for (const auto& [m, pos] : hub.Focus) out[m] = qint32(pos);
        return out;
    }
    // The mounts' homings ("home 1") and moves ("1@40"), in order.
    std::vector<std::string> Steps() const {
        std::vector<std::string> out;
        for (const QString& call : hub.Calls.List) {
            const QStringList args = call.section(QLatin1Char('('), 1).chopped(1).split(QLatin1Char(','));
            if (CallLog::MemberOf(call) == QLatin1String("FocusCalibrate")) out.push_back("home " + args[0].toStdString());
            else if (CallLog::MemberOf(call) == QLatin1String("SetFocusPos")) out.push_back(args[0].toStdString() + "@" + args[1].toStdString());
        }
        return out;
    }
    // The sync output between sweeps, as the counter board's calls leave it: the board's counter 7
    // programmed as a pulse train and not reset since.
    static constexpr quint32 kSyncOutCounter = MNIDAQ::ChannelCounter(6);
    bool SyncOutPulsing() const {
        bool pulseTrain = false, running = false;
        for (const SimCounterBoard::Call& c : board.Calls()) {
            if (c.Args.size() < 2 || quint32(c.Args[0]) != kSyncOutCounter) continue;
            if (c.Routine == QLatin1String("GPCTR_Set_Application")) pulseTrain = quint32(c.Args[1]) == MNIDAQ::AppPulseTrain;
            else if (c.Routine == QLatin1String("GPCTR_Control")) running = pulseTrain && quint32(c.Args[1]) == MNIDAQ::ActionProgram;
        }
        return running;
    }
    // How often the sync output was set up as a pulse train.
    int SyncOutStarts() const {
        int n = 0;
        for (const SimCounterBoard::Call& c : board.Calls())
            if (c.Routine == QLatin1String("GPCTR_Set_Application") && c.Args.size() >= 2 &&
                quint32(c.Args[0]) == kSyncOutCounter && quint32(c.Args[1]) == MNIDAQ::AppPulseTrain)
                ++n;
        return n;
    }
    std::vector<std::string> MovesOf(qint32 mount) const {
        std::vector<std::string> out;
        const std::string prefix = std::to_string(mount) + "@";
        for (const std::string& t : Steps())
            if (t.rfind(prefix, 0) == 0) out.push_back(t.substr(prefix.size()));
        return out;
    }

    TestHome home;
    FakeClock clock;
    Ui::ScriptedPrompt prompt;
    SimCounterBoard board{1};
    FakeKVHub hub;
    FakeInstrumentObjects objects;
    AFMain w;
    std::optional<ScopedMode> presentMode;   // the test's present mode of the window
    FocusScanRun::Surroundings around;
    std::function<qint32(const std::map<qint32, qint32>&)> CountsAt = [](const std::map<qint32, qint32>&) { return 0; };
    std::function<void()> OnYield;
    std::function<void(FFocusScan&)> AtStart;
    FFocusScan* Shown = nullptr;
    LogSince rateLog;
};

// The count each position gives a mount, from a table of six.
std::function<qint32(const std::map<qint32, qint32>&)> Table(qint32 mount, Counts counts, qint32 otherwise = 1) {
    return [=](const std::map<qint32, qint32>& pos) {
        const auto it = pos.find(mount);
        if (it == pos.end()) return otherwise;
        return counts[size_t(it->second / 20)];
    };
}

struct BestCase {
    const char* Name;
    Counts CountsAtPositions;
    qint32 Position;   // where the mount is left
};

void PrintTo(const BestCase& c, std::ostream* os) { *os << c.Name; }

class FocusScanBest : public FocusScanTest, public ::testing::WithParamInterface<BestCase> {};

TEST_P(FocusScanBest, LeavesTheMountAtTheFirstStrictMaximum) {
    Fit({1});
    CountsAt = Table(1, GetParam().CountsAtPositions);
    Scan();
    // Homed, six positions, then the best one.
    const std::vector<std::string> moves = MovesOf(1);
    ASSERT_EQ(moves.size(), 7u);
    EXPECT_EQ(moves.front(), "0");
    EXPECT_EQ(moves.back(), std::to_string(GetParam().Position));
    EXPECT_EQ(hub.Focus[1], GetParam().Position);
    EXPECT_EQ(Boxes().back(), QStringLiteral("Focus scan complete."));
}

INSTANTIATE_TEST_SUITE_P(Counts, FocusScanBest,
                         ::testing::Values(BestCase{"first of two equal maxima", {5, 9, 9, 3, 0, 0}, 20},
                                           BestCase{"all zero stays at the first position", {0, 0, 0, 0, 0, 0}, 0},
                                           BestCase{"maximum at the end", {1, 2, 3, 4, 5, 6}, 100},
                                           BestCase{"a later equal count does not win", {7, 1, 1, 1, 1, 7}, 0}),
                         [](const auto& info) {
                             std::string n = info.param.Name;
                             for (char& c : n) if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

TEST_F(FocusScanTest, BothMountsArePassedExcitationEmissionExcitation) {
    Fit({1, 2});
    // The emission lens focuses at 80; the excitation lens at 40 with the emission lens in
    // focus, at 20 before.
    CountsAt = [](const std::map<qint32, qint32>& pos) {
        const qint32 em = pos.count(2) ? pos.at(2) : 0;
        const qint32 ex = pos.count(1) ? pos.at(1) : 0;
        const qint32 exBest = em == 80 ? 40 : 20;
        return 1000 - std::abs(ex - exBest) - 3 * std::abs(em - 80);
    };
    // The scan's window takes the clicks while the main window is disabled.
    bool windowUsable = true, mainDisabled = true;
    OnYield = [&] {
        if (!Shown) return;
        windowUsable = windowUsable && Shown->isEnabled() && Shown->cmdCancel->isEnabled();
        mainDisabled = mainDisabled && !w.isEnabled();
    };
    Scan();
    EXPECT_TRUE(windowUsable);
    EXPECT_TRUE(mainDisabled);
    std::vector<std::string> order;
    for (const std::string& t : Steps()) order.push_back(t.substr(0, t.find('@')));
    // Homing ex then em, then the passes ex (6 + best), em (6 + best), ex (6 + best).
    std::vector<std::string> expected = {"home 1", "home 2"};
    for (const char* m : {"1", "2", "1"}) expected.insert(expected.end(), 7, m);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(hub.Focus[1], 40);
    EXPECT_EQ(hub.Focus[2], 80);
    ASSERT_NE(Shown, nullptr);
    EXPECT_EQ(RateCalls(), (std::vector<std::string>{"stop", "restart"}));
    EXPECT_EQ(Boxes(), std::vector<QString>{QStringLiteral("Focus scan complete.")});
    EXPECT_TRUE(w.isEnabled());
}

// The passes count the sample's light, which only an open shutter lets through: a scan that
// finds the shutter closed (as every decay run leaves it) or on automatic opens it for the
// passes and gives it back as it was, also when cancelled; an open shutter stays open.
TEST_F(FocusScanTest, TheShutterIsOpenWhileThePassesCountAndLeftAsItWasFound) {
    objects.Answer.QV = &objects.Optics;
    Fit({1});
    // Dark counts, the same at every position, with the shutter anything but open.
    const Counts lit{10, 20, 900, 30, 20, 10};
    CountsAt = [&](const std::map<qint32, qint32>& pos) {
        return objects.Optics.ShutterState == EShutter::ShutterOpen ? lit[size_t(pos.at(1) / 20)] : 50;
    };
    struct Case {
        const char* name;
        qint32 before;
        bool cancel;   // cancelled during the pass
    } cases[] = {
        {"closed", EShutter::ShutterClosed, false},
        {"automatic", EShutter::ShutterAuto, false},
        {"open", EShutter::ShutterOpen, false},
        {"closed, cancelled", EShutter::ShutterClosed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub.Focus[1] = 0.0f;
        hub.Calls.List.clear();
        prompt.Clear();
        objects.Optics.ShutterState = c.before;
        int moves = 0;
        OnYield = [&] {
            if (c.cancel && Shown && ++moves == 6) Shown->fCancel = true;
        };
        Scan();
        EXPECT_EQ(objects.Optics.ShutterState, c.before);
        if (c.cancel) {
            EXPECT_EQ(Boxes().back(), QStringLiteral("Focus scan cancelled."));
            continue;
        }
        EXPECT_EQ(hub.Focus[1], 40);
        EXPECT_EQ(Boxes().back(), QStringLiteral("Focus scan complete."));
    }
}

TEST_F(FocusScanTest, TheProgressBarCountsEveryStep) {
    for (const auto& [mounts, maximum] : std::vector<std::pair<std::set<qint32>, int>>{{{1, 3}, 20}, {{4}, 7}, {{2}, 7}}) {
        Fit(mounts);
        int seenMax = -1, lastValue = -1;
        OnYield = [&] {
            if (Shown && Shown->fInput) {
                seenMax = Shown->pbarScan->maximum();
                lastValue = Shown->pbarScan->value();
            }
        };
        Scan();
        EXPECT_EQ(seenMax, maximum);
        // The last yield comes after the last step of the last pass.
        EXPECT_EQ(lastValue, maximum);
    }
}

TEST_F(FocusScanTest, RatemetersThatWereOffStayOff) {
    Fit({1});
    w.fRatemetersOn = false;
    Scan();
    EXPECT_EQ(RateCalls(), std::vector<std::string>{"stop"});
    // The window's timer decides when its host says.
    RateCalls();
    w.fRatemetersOn = true;
    around.BGRateTimerEnabled = [] { return false; };
    Scan();
    EXPECT_EQ(RateCalls(), std::vector<std::string>{"stop"});
}

struct MountCase {
    const char* Name;
    std::set<qint32> Mounts;
    QString Box;                        // the refusal, empty when the scan runs
    std::vector<qint32> Scanned;        // mounts that moved, in order of their first move
};

void PrintTo(const MountCase& c, std::ostream* os) { *os << c.Name; }

class FocusScanMounts : public FocusScanTest, public ::testing::WithParamInterface<MountCase> {};

TEST_P(FocusScanMounts, TakeTheRightMountsOrRefuse) {
    Fit(GetParam().Mounts);
    Scan();
    std::vector<qint32> moved;
    for (const std::string& t : Steps()) {
        const qint32 m = t.rfind("home ", 0) == 0 ? std::stoi(t.substr(5)) : std::stoi(t.substr(0, t.find('@')));
        if (std::find(moved.begin(), moved.end(), m) == moved.end()) moved.push_back(m);
    }
    EXPECT_EQ(moved, GetParam().Scanned);
    if (GetParam().Box.isEmpty()) {
        EXPECT_EQ(Boxes().back(), QStringLiteral("Focus scan complete."));
    } else {
        EXPECT_EQ(Boxes(), std::vector<QString>{GetParam().Box});
        EXPECT_EQ(Shown, nullptr);
        EXPECT_TRUE(RateCalls().empty());
    }
    EXPECT_TRUE(w.isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Mounts, FocusScanMounts,
    ::testing::Values(
        MountCase{"none", {}, QStringLiteral("There are no automatic focusing mechanisms on this system, focus scan cannot proceed."), {}},
        MountCase{"four", {1, 2, 3, 4}, QStringLiteral("The system settings report more than 3 focus mounts, the focus scan cannot continue."), {}},
        MountCase{"two excitation", {1, 4}, QStringLiteral("The system settings report more than 1 excitation mount, the focus scan cannot continue."), {}},
        MountCase{"second excitation only", {4}, QString(), {4}},
        MountCase{"emission 2 only", {3}, QString(), {3}},
        MountCase{"excitation and emission 1", {1, 2}, QString(), {1, 2}}),
    [](const auto& info) {
        std::string n = info.param.Name;
        for (char& c : n) if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

TEST_F(FocusScanTest, TwoEmissionArmsAskWhichOne) {
    Fit({2, 3});
    // Emission 2 (the box's second button); the box takes clicks though the main window is disabled.
    prompt.QueueModal([this](QDialog& box) {
        EXPECT_FALSE(w.isEnabled());
        EXPECT_TRUE(box.isEnabled());
        return int(Ui::No);
    });
    Scan();
    EXPECT_EQ(prompt.Asks().front().Text, QStringLiteral("Emission Arm"));
    EXPECT_TRUE(MovesOf(2).empty());
    EXPECT_EQ(MovesOf(3).size(), 7u);

    // Cancel in the box ends the scan before its window.
    hub.Calls.Clear();
    prompt.Clear();
    Shown = nullptr;
    prompt.QueueModal(Ui::Cancel);
    FocusScanRun(w, around).Run();
    EXPECT_TRUE(Steps().empty());
    EXPECT_EQ(Shown, nullptr);
    EXPECT_TRUE(w.isEnabled());
}

TEST_F(FocusScanTest, CancelDuringTheEmissionPassKeepsTheExcitationFocus) {
    Fit({1, 2});
    CountsAt = Table(1, {1, 2, 8, 3, 1, 1});
    OnYield = [&] {
        if (Shown && hub.Focus.count(2) && hub.Focus[2] == 40 && !Shown->fCancel) Shown->CancelClick();
    };
    Scan();
    EXPECT_EQ(hub.Focus[1], 40);
    EXPECT_EQ(hub.Focus[2], 40);
    EXPECT_EQ(MovesOf(2).back(), "40");
    EXPECT_EQ(Boxes(), std::vector<QString>{QStringLiteral("Focus scan cancelled.")});
    // The counters were reprogrammed: every channel starts afresh.
    EXPECT_EQ(RateCalls(), (std::vector<std::string>{"stop", "start 123456"}));
    EXPECT_TRUE(w.isEnabled());
}

TEST_F(FocusScanTest, CancelWhileHomingLeavesTheRatemetersAlone) {
    Fit({1});
    hub.OnCommand = [this](const QString& call) {
        if (CallLog::MemberOf(call) == QLatin1String("FocusCalibrate")) Shown->CancelClick();
    };
    Scan();
    EXPECT_EQ(Steps(), std::vector<std::string>{"home 1"});
    EXPECT_TRUE(RateCalls().empty());
    EXPECT_EQ(Boxes(), std::vector<QString>{QStringLiteral("Focus scan cancelled.")});
}

TEST_F(FocusScanTest, CancelBeforeStartEndsQuietly) {
    Fit({1, 2});
    AtStart = [](FFocusScan& window) { window.CancelClick(); };
    Scan();
    EXPECT_TRUE(Steps().empty());
    EXPECT_TRUE(RateCalls().empty());
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(w.isEnabled());
}

// The scan is a run: it holds the run guard from its start to its end, and the run's end as the
// program's end takes it (RunEnding) is its Cancel: taken in the wait after a move, nothing is
// counted or moved after it, and the scan ends as cancelled with the program free again.
TEST_F(FocusScanTest, TheScanIsARunWhoseEndIsItsCancel) {
    Fit({1});
    CountsAt = Table(1, {1, 2, 8, 3, 1, 1});
    bool heldThroughout = true, ended = false;
    QStringList afterTheEnd;
    LogSince log;
    OnYield = [&] {
        heldThroughout = heldThroughout && RunGuard::IsActive() && MGlobals::fSystemBusy;
        if (ended || !Shown || !Shown->fInput || hub.Focus[1] != 40) return;
        ended = true;
        log.Take();
        EXPECT_TRUE(RunEnding::TakeOwnEnd());
    };
    Scan();
    ASSERT_TRUE(ended);
    afterTheEnd = log.Take();
    EXPECT_TRUE(heldThroughout);
    EXPECT_FALSE(RunGuard::IsActive());
    EXPECT_FALSE(MGlobals::fSystemBusy);
    EXPECT_FALSE(RunEnding::TakeOwnEnd()) << "the scan's end outlived it";
    EXPECT_FALSE(afterTheEnd.join(QLatin1Char('\n')).contains(QStringLiteral("AFMain.FocusScanAcquire: ...")))
        << afterTheEnd.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(MovesOf(1), (std::vector<std::string>{"0", "20", "40"}));
    EXPECT_EQ(Boxes(), std::vector<QString>{QStringLiteral("Focus scan cancelled.")});
    EXPECT_TRUE(w.isEnabled());
}

// While another run or hardware action holds the program, the scan does not start.
TEST_F(FocusScanTest, ARunUnderWayKeepsItFromStarting) {
    Fit({1});
    std::optional<RunGuard> other = RunGuard::TryAcquire();
    ASSERT_TRUE(other);
    Scan();
    EXPECT_EQ(Shown, nullptr);
    EXPECT_TRUE(Steps().empty());
    EXPECT_EQ(Boxes(), std::vector<QString>{QStringLiteral("The focus scan cannot start while another operation is running.")});
    EXPECT_TRUE(RunGuard::IsActive());
}

TEST_F(FocusScanTest, ClosingTheWindowBeforeStartEndsTheWait) {
    Fit({1});
    AtStart = [](FFocusScan& window) { window.close(); };
    Scan();
    EXPECT_TRUE(Steps().empty());
}

struct CounterCase {
    const char* Name;
    qint16 Mode;
    bool Forward;
    quint32 Counter;
    quint32 Input;
};

void PrintTo(const CounterCase& c, std::ostream* os) { *os << c.Name; }

class FocusScanCounter : public FocusScanTest, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(FocusScanCounter, CountsOnTheModesInput) {
    presentMode.emplace(w, GetParam().Mode);
    board.SetSignalRate(GetParam().Input, 1234.0);
    board.SetRateScale(nullptr);
    EXPECT_EQ(FocusScanRun(w, around).Acquire(GetParam().Forward), 1234);
    bool sourceSet = false;
    for (const auto& c : board.Calls())
        if (c.Routine == QLatin1String("GPCTR_Change_Parameter") && c.Args.size() == 3 && c.Args[0] == GetParam().Counter &&
            c.Args[1] == MNIDAQ::ParamSource)
            sourceSet = c.Args[2] == GetParam().Input;
    EXPECT_TRUE(sourceSet);
    EXPECT_TRUE(Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, FocusScanCounter,
                         ::testing::Values(CounterCase{"TCSPC ignores the forward flag", MGlobals::EMode::TCSPC, true, 13330, 50410},
                                           CounterCase{"steady state forward", MGlobals::EMode::SteadyState, true, 13320, 50450},
                                           CounterCase{"steady state reverse", MGlobals::EMode::SteadyState, false, 13310, 50490},
                                           CounterCase{"MCS reverse", MGlobals::EMode::MCS, false, 13310, 50490},
                                           CounterCase{"fast MCS single forward", MGlobals::EMode::FastMCSSingle, true, 13320, 50450}),
                         [](const auto& info) {
                             std::string n = info.param.Name;
                             for (char& c : n) if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

TEST_F(FocusScanTest, ASilentCounterEndsTheWaitWithItsBox) {
    // Without its timebase counter 0's gate never ends.
    board.SetSignalRate(MNIDAQ::SourceTimebase100kHz, 0.0);
    around.CounterTimeoutMs = 3000;
    prompt.QueueMsgBox(Ui::OK);
    const qint64 before = clock.MonotonicMs();
    EXPECT_EQ(FocusScanRun(w, around).Acquire(false), 0);
    const qint64 waited = clock.MonotonicMs() - before;
    EXPECT_GT(waited, 3000);
    EXPECT_LT(waited, 3200);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(Boxes()[0].contains(QStringLiteral("did not finish")));
    EXPECT_EQ(prompt.Asks().back().Title, QStringLiteral("Focus Scan"));
}

TEST_F(FocusScanTest, ACounterErrorEndsTheWaitAtOnce) {
    MGlobals::CounterBoardDevice = 3;   // no such board
    const qint64 before = clock.MonotonicMs();
    EXPECT_EQ(FocusScanRun(w, around).Acquire(false), 0);
    EXPECT_EQ(clock.MonotonicMs(), before);
    EXPECT_NE(MNIDAQ::iNIStatus, MNIDAQ::NoError);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(FocusScanTest, LampModesAskForTheLampsDirection) {
    Fit({1});
    presentMode.emplace(w, MGlobals::EMode::SteadyState);
    board.SetSignalRate(MNIDAQ::ChannelInput(2), 1.0);   // forward
    board.SetSignalRate(MNIDAQ::ChannelInput(1), 0.0);   // reverse
    CountsAt = Table(1, {1, 1, 1, 9, 1, 1});
    board.ClearCalls();
    prompt.QueueModal(Ui::Yes);   // "Forward"
    Scan();
    EXPECT_EQ(prompt.Asks().front().Text, QStringLiteral("Lamp Mode"));
    EXPECT_EQ(hub.Focus[1], 60);
    // The excitation was pulsed for the passes and is no longer.
    EXPECT_EQ(SyncOutStarts(), 1);
    EXPECT_FALSE(SyncOutPulsing());

    // Reverse counts on the reverse input, which sees nothing here: the mount stays at 0.
    prompt.Clear();
    prompt.QueueModal(Ui::No);
    Scan();
    EXPECT_EQ(hub.Focus[1], 0);
}

TEST_F(FocusScanTest, PulsedModesWarnAndMayBeCancelled) {
    Fit({1});
    presentMode.emplace(w, MGlobals::EMode::MCS);
    w.iMCSMode = 1;
    prompt.QueueMsgBox(Ui::Cancel);
    FocusScanRun(w, around).Run();
    EXPECT_EQ(Boxes(), std::vector<QString>{QStringLiteral("Your excitation source will be pulsed for the duration of the focus scan.")});
    EXPECT_TRUE(Steps().empty());

    // With the sync output running between sweeps anyway there is nothing to warn about.
    prompt.Clear();
    around.MCSSyncOutBetween = [] { return true; };
    Scan();
    EXPECT_EQ(Boxes(), std::vector<QString>{QStringLiteral("Focus scan complete.")});
}

// The forward flag in the MCS modes: the count mode chooses the input only in handshake and
// master mode; in slave mode nothing is pulsed, nothing asked, and the reverse input counts.
TEST_F(FocusScanTest, TheMCSCountModeChoosesTheInputOnlyOutsideSlaveMode) {
    struct Case {
        const char* name;
        qint16 mcsMode;
        qint32 countMode;
        bool warned;
        qint32 position;   // 60 counted on the forward input, 0 on the reverse one
    } cases[] = {
        {"handshake, TAC stop", 0, 0, true, 60},
        {"master, TAC stop", 1, 0, true, 60},
        {"master, TAC start", 1, 1, true, 0},
        {"slave, TAC stop", 2, 0, false, 0},
        {"unknown mode, TAC stop", 3, 0, false, 0},
    };
    Fit({1});
    presentMode.emplace(w, MGlobals::EMode::MCS);
    board.SetSignalRate(MNIDAQ::ChannelInput(2), 1.0);   // forward
    board.SetSignalRate(MNIDAQ::ChannelInput(1), 0.0);   // reverse
    CountsAt = Table(1, {1, 1, 1, 9, 1, 1});
    for (const Case& c : cases) {
        prompt.Clear();
        w.iMCSMode = c.mcsMode;
        around.MCSCountMode = [&] { return c.countMode; };
        Scan();
        const std::vector<QString> boxes = Boxes();
        ASSERT_FALSE(boxes.empty()) << c.name;
        EXPECT_EQ(boxes.front() == QStringLiteral("Your excitation source will be pulsed for the duration of the focus scan."),
                  c.warned)
            << c.name;
        EXPECT_EQ(boxes.back(), QStringLiteral("Focus scan complete.")) << c.name;
        EXPECT_EQ(hub.Focus[1], c.position) << c.name;
    }
}

// The sync output between sweeps pulses the excitation while the passes count, and stops after
// them, also when the scan is cancelled.
TEST_F(FocusScanTest, TheSyncOutputRunsAroundThePasses) {
    Fit({1});
    presentMode.emplace(w, MGlobals::EMode::MCS);
    w.iMCSMode = 1;
    // No rate meters to restart afterwards: nothing else reprograms the sync output's counter.
    w.fRatemetersOn = false;
    board.SetSignalRate(MNIDAQ::ChannelInput(2), 1.0);   // forward, TAC stop counting
    std::vector<std::string> order;
    board.SetRateScale([&] {
        const std::string now = SyncOutPulsing() ? "count, pulsed" : "count";
        if (order.empty() || order.back() != now) order.push_back(now);
        return 1.0;
    });
    board.ClearCalls();
    Scan();
    EXPECT_EQ(Boxes().back(), QStringLiteral("Focus scan complete."));
    EXPECT_EQ(order, std::vector<std::string>{"count, pulsed"});
    EXPECT_EQ(SyncOutStarts(), 1);
    EXPECT_FALSE(SyncOutPulsing());

    // Cancelled during the pass: stopped all the same.
    board.ClearCalls();
    order.clear();
    prompt.Clear();
    int moves = 0;
    OnYield = [&] {
        if (Shown && ++moves == 10) Shown->fCancel = true;
    };
    Scan();
    OnYield = nullptr;
    EXPECT_EQ(Boxes().back(), QStringLiteral("Focus scan cancelled."));
    EXPECT_EQ(SyncOutStarts(), 1);
    EXPECT_FALSE(SyncOutPulsing());
}

// ---- The simulated hub and sample.

class FocusScanOnSimulator : public FocusScanTest {
protected:
    void SetUp() override {
        FocusScanTest::SetUp();
        const auto save = [](const char* section, const char* key, const QVariant& v) {
            MGlobals::SaveSetting(QStringLiteral("Kestrova"), QLatin1String(section), QLatin1String(key), v);
        };
        save("Simulation", "FocusMounts", "1,2");
        save("Simulation", "FocusPeakPercent1", "60");
        save("Simulation", "FocusPeakPercent2", "40");
        save("Simulation", "FocusWidthPercent1", "40");
        save("Simulation", "FocusWidthPercent2", "30");
        save("Settings", "HubMessagesOff", true);
        model.SetDelayScale(0);
        SimFocusPhysics::FollowHub(model);
        sim = std::make_unique<CKVHub>(CKVHub::Surroundings{nullptr, nullptr, &channel, nullptr});
        sim->SetHubIsUSB(true);
        sim->ReadLinkSettings();
        sim->SetHubValid(true);
        sim->SetFirmwareVersion(QStringLiteral("2.1"));
        sim->SetBoards(true, true, true, true);
        for (qint32 m = 1; m <= 4; ++m) sim->InitFocus(m);
        objects.Answer.KVHub = sim.get();
        // The sample's light on the TCSPC input, as focused as the simulated lenses make it.
        board.SetSignalRate(MNIDAQ::ChannelInput(3), 20000.0);
        board.SetRateScale(SimFocusPhysics::SampleFactor);
    }
    void TearDown() override {
        objects.Answer.KVHub = nullptr;
        sim.reset();
        Sim::FocusState::Forget();
        FocusScanTest::TearDown();
    }
    SimHubModel model{11};
    SimTDCPicChannel channel{model};
    std::unique_ptr<CKVHub> sim;
};

TEST_F(FocusScanOnSimulator, FindsTheSamplesFocus) {
    ASSERT_TRUE(sim->FocusPresent(1));
    ASSERT_TRUE(sim->FocusPresent(2));
    ASSERT_FALSE(sim->FocusPresent(3));
    Scan();
    EXPECT_EQ(Boxes().back(), QStringLiteral("Focus scan complete."));
    EXPECT_FLOAT_EQ(sim->FocusPos(1), 60.0f);
    EXPECT_FLOAT_EQ(sim->FocusPos(2), 40.0f);
    // The simulated hub's lenses are where the program put them, and the sample is in focus.
    const Sim::SimFocusPositions at = Sim::FocusState::Positions();
    ASSERT_TRUE(at[0] && at[1]);
    EXPECT_NEAR(*at[0], 60.0, 0.2);
    EXPECT_NEAR(*at[1], 40.0, 0.2);
    EXPECT_NEAR(SimFocusPhysics::SampleFactor(), 1.0, 1e-3);
    EXPECT_GT(model.ExternalMotor(SimFocusPhysics::MountAddress(1)).Homings, 0);
}

} // namespace
