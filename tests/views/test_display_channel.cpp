// The corrections window: corrections of S and R on small spectra against hand-computed values,
// the expression and the curves after each operation, the correction files read through the
// window, the settings, and the dark offset measured on the simulated counter board.
#include "NoFileAtName.h"
#include <QElapsedTimer>
#include "CSpcFile.h"
#include "Clock.h"
#include "CounterBoard.h"
#include "FDisplayChannel.h"
#include "FakeQV.h"
#include "Hive.h"
#include "MGlobalsSettings.h"
#include "MNIDAQ.h"
#include "ScriptedPrompt.h"
#include "SimCounterBoard.h"
#include "TestHome.h"
#include "VersionInfo.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Row = FDisplayChannel::Correction;

const QString kSS = QStringLiteral("Settings\\SS");

// Plot 2: 300, 310, 320 nm, dwell 0.5 s; plot 3: 300, 310 nm (its third point is padding),
// dwell 1 s; plot 4 holds data but is not valid.
FDisplayChannel::Inputs SmallInputs() {
    FDisplayChannel::Inputs d;
    d.NbPlots = 4;
    d.PlotValid = {false, false, true, true, false};
    d.SdataIn = {{}, {}, {100, 200, 300}, {10, 20, 0}, {1, 2, 3}};
    d.RdataIn = {{}, {}, {2, 4, 5}, {1, 0, 0}, {9, 9, 9}};
    d.WLminIn = {0, 0, 300, 300, 300};
    d.WLmaxIn = {0, 0, 320, 310, 320};
    d.wlinc = {0, 0, 10, 10, 10};
    d.rDWELLs = {0, 0, 0.5, 1.0, 1.0};
    return d;
}

std::vector<float> Floats(std::initializer_list<double> v) {
    std::vector<float> out;
    for (double x : v) out.push_back(static_cast<float>(x));
    return out;
}

class DisplayChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::Install(&clock);
        MNIDAQ::InstallBoard(&board);
        m_oldDevice = MGlobals::CounterBoardDevice;
        MGlobals::CounterBoardDevice = 1;
    }
    void TearDown() override {
        MGlobals::CounterBoardDevice = m_oldDevice;
        MNIDAQ::InstallBoard(nullptr);
        Clock::Install(nullptr);
    }
    std::unique_ptr<FDisplayChannel> Window(IQV* qv = nullptr, FDisplayChannel::Inputs in = SmallInputs()) {
        FDisplayChannel::Surroundings around;
        around.QV = qv;
        around.Yield = [this] {
            clock.AdvanceMs(250);
            if (onYield) onYield();
        };
        return std::make_unique<FDisplayChannel>(in, around);
    }
    QString WriteFile(const QString& name, const QByteArray& bytes) {
        const QString path = home.Path() + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // A steady-state export over 300 to 320 nm in steps of 10.
    QString TextFile(const QString& name, const QString& rows) {
        return WriteFile(name, (QStringLiteral("{KV:SS} - this is a file signature, please do not edit it\r\n"
                                               "Start: 300nm\r\nStop: 320nm\r\nIncrement: 10nm\r\n{DATA}\r\n"
                                               "Wavelength\tS\tR\r\n") + rows).toLatin1());
    }
    // An SPC curve over 300 to 320 nm.
    QString SpcFile(const QString& name, const std::vector<float>& y) {
        CSpcFile spc;
        spc.AddFirstSubfile(y, {300, 310, 320});
        return WriteFile(name, spc.Encode());
    }
    void Apply(FDisplayChannel& w, Row row, const QString& path) {
        w.FileBox(row)->setText(path);
        w.ApplyCheck(row)->setChecked(true);
        w.ApplyCheckClicked(row);
    }
    static void Enter(FDisplayChannel& w, const QString& channel) {
        w.ChannelCombo()->setCurrentText(channel);
        w.AddChannelClicked();
    }
    static void EnterConstant(FDisplayChannel& w, double k) {
        w.Constant()->setValue(k);
        w.AddConstantClicked();
    }

    TestHome home;
    Ui::ScriptedPrompt prompt;
    FakeClock clock;
    SimCounterBoard board{1};
    std::function<void()> onYield;
    qint16 m_oldDevice = -1;
};

// ---------------------------------------------------------------- load and pages

TEST_F(DisplayChannelTest, LoadShowsTheCorrectionsPageAndTheStoredChoices) {
    MGlobals::SaveSetting(VersionInfo::Title(), kSS, QStringLiteral("Scorrection"), QStringLiteral("/a/s.spc"));
    MGlobals::SaveSetting(VersionInfo::Title(), kSS, QStringLiteral("Rblankcorrection"), QStringLiteral("/a/rb.txt"));
    MGlobals::SaveSetting(VersionInfo::Title(), kSS, QStringLiteral("Sdarkoffset"), QStringLiteral(" 12.5"));
    MGlobals::SaveSetting(VersionInfo::Title(), kSS, QStringLiteral("Rdarkoffset"), QString());
    auto w = Window();
    EXPECT_FALSE(w->OperationsPageShown());
    EXPECT_TRUE(w->Button(QStringLiteral("OKcommand"))->isHidden());
    EXPECT_FALSE(w->Button(QStringLiteral("NextCommand"))->isHidden());
    EXPECT_TRUE(w->Button(QStringLiteral("DOmeasure"))->isHidden()) << "no spectrometer optics";
    EXPECT_FALSE(w->fCancel());
    EXPECT_EQ(w->FileBox(Row::S)->text(), QStringLiteral("/a/s.spc"));
    EXPECT_EQ(w->FileBox(Row::RBlank)->text(), QStringLiteral("/a/rb.txt"));
    EXPECT_EQ(w->DarkS()->value(), 12.5);
    EXPECT_EQ(w->DarkR()->value(), 0.0);
    EXPECT_EQ(w->Sc(2), (std::vector<double>{100, 200, 300}));
    EXPECT_EQ(w->DataOutOf(2), Floats({100, 200, 300}));

}

TEST_F(DisplayChannelTest, DarkOffsetOfferedOnlyWithTheOpticsAndTheCounterBoard) {
    FakeQV optics;
    struct Case { const char* name; IQV* qv; qint16 board; bool offered; };
    const Case cases[] = {
        {"optics and counter board", &optics, 1, true},
        {"no spectrometer optics", nullptr, 1, false},
        // The S channel is counted on the counter board: without one the button could only fail.
        {"no counter board", &optics, -1, false},
    };
    for (const Case& c : cases) {
        MGlobals::CounterBoardDevice = c.board;
        EXPECT_EQ(!Window(c.qv)->Button(QStringLiteral("DOmeasure"))->isHidden(), c.offered) << c.name;
    }
}

TEST_F(DisplayChannelTest, OKRightAfterNextGivesTheChosenChannel) {
    auto w = Window();
    w->NextClicked();
    EXPECT_TRUE(w->OperationsPageShown());
    EXPECT_FALSE(w->Button(QStringLiteral("OKcommand"))->isHidden());
    w->ChannelCombo()->setCurrentText(QStringLiteral("R"));
    w->OKClicked();
    EXPECT_FALSE(w->fCancel());
    EXPECT_EQ(w->sChannel(), QStringLiteral("R"));
    EXPECT_EQ(w->sCorrectedEquation(), QStringLiteral("R"));
    EXPECT_EQ(w->DataOutOf(2), Floats({2, 4, 5}));
    EXPECT_EQ(w->DataOutOf(3), Floats({1, 0, 0}));
    EXPECT_EQ(w->DataOutOf(4), Floats({1, 2, 3})) << "a plot not valid keeps S";
}

// The letters of Next>> and << Previous turn the page by keys, and the focus goes on to the
// page shown: never left on the button the page hid, where no key would act.
TEST_F(DisplayChannelTest, TheLettersTurnThePageAndTheFocusGoesWithIt) {
    auto w = Window();
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    const auto turn = [&](Qt::Key letter, bool operations) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.get(), letter, Qt::AltModifier);
        // A letter presses its button as a click shown on the screen: Qt's own short timer.
        for (int i = 0; i < 100 && w->OperationsPageShown() != operations; ++i) QTest::qWait(10);
        return w->OperationsPageShown() == operations;
    };
    ASSERT_TRUE(turn(Qt::Key_N, true));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus->isVisible()) << "Alt+N leaves the focus on the hidden " << focus->objectName().toStdString();
    EXPECT_EQ(focus, w->ChannelCombo());
    ASSERT_TRUE(turn(Qt::Key_P, false));
    focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus->isVisible()) << "Alt+P leaves the focus on the hidden " << focus->objectName().toStdString();
    EXPECT_EQ(focus, w->findChild<QCheckBox*>(QStringLiteral("SApplyCheck")));
}

// OK stores the window's correction files and dark offsets in one write of the settings.
TEST_F(DisplayChannelTest, OKStoresItsSettingsInOneWrite) {
    auto w = Window();
    w->NextClicked();
    int writes = 0;
    Reg::Hive::SetBeforeReplace([&writes] { ++writes; });
    w->OKClicked();
    Reg::Hive::SetBeforeReplace(nullptr);
    EXPECT_EQ(writes, 1);
    EXPECT_NE(MGlobals::GetSetting(VersionInfo::Title(), kSS, QStringLiteral("Sdarkoffset"), QStringLiteral("<none>")),
              QStringLiteral("<none>"));
}

TEST_F(DisplayChannelTest, TheCloseBoxCancels) {
    auto w = Window();
    w->show();
    w->close();
    EXPECT_TRUE(w->fCancel());
}

// ---------------------------------------------------------------- corrections

TEST_F(DisplayChannelTest, SCorrectedByBlankDarkOffsetAndFactor) {
    auto w = Window();
    // Blank 10, 20, 30; factors 2, 3 and (at the table's stop) 1; 100 counts/s for 0.5 s.
    Apply(*w, Row::SBlank, TextFile(QStringLiteral("blank.txt"), QStringLiteral("300\t10\t1\r\n310\t20\t1\r\n320\t30\t1\r\n")));
    EXPECT_EQ(w->Sc(2), (std::vector<double>{90, 180, 270}));
    Apply(*w, Row::S, SpcFile(QStringLiteral("factor.spc"), {2, 3, 4}));
    EXPECT_EQ(w->Sc(2), (std::vector<double>{180, 540, 270}));
    w->DarkS()->setValue(100);
    EXPECT_EQ(w->Sc(2), (std::vector<double>{180, 540, 270})) << "the offset is not ticked";
    w->ApplyDarkS()->click();
    EXPECT_EQ(w->Sc(2), (std::vector<double>{80, 390, 220}));
    EXPECT_EQ(w->Sc(3)[0], (10 - 10 - 100) * 2.0);   // dwell 1 s
    EXPECT_EQ(w->Sc(3)[1], (20 - 20 - 100) * 3.0);
    EXPECT_EQ(w->Sc(4), (std::vector<double>{1, 2, 3})) << "a plot not valid is not corrected";
    EXPECT_EQ(w->Rc(2), (std::vector<double>{2, 4, 5})) << "R has corrections of its own";

    // Unticking the blank corrects without it.
    w->ApplyCheck(Row::SBlank)->click();
    EXPECT_EQ(w->Sc(2), (std::vector<double>{(100 - 50) * 2.0, (200 - 50) * 3.0, 300 - 50}));
}

TEST_F(DisplayChannelTest, RCorrectedFromTheThirdColumnAndItsOwnOffset) {
    auto w = Window();
    Apply(*w, Row::R, TextFile(QStringLiteral("r.txt"), QStringLiteral("300\t9\t0.5\r\n310\t9\t1\r\n320\t9\t1.5\r\n")));
    EXPECT_EQ(w->Rc(2), (std::vector<double>{1, 4, 5}));
    w->ApplyDarkR()->setChecked(true);
    w->DarkR()->setValue(2);   // 2 counts/s for 0.5 s
    EXPECT_EQ(w->Rc(2), (std::vector<double>{0.5, 3, 4}));
    EXPECT_EQ(w->Sc(2), (std::vector<double>{100, 200, 300}));
}

// The reference channel of a lamp at 1,000,000 counts/s: plot 2 for 0.5 s a point, plot 3 for 1 s.
FDisplayChannel::Inputs LampReference() {
    FDisplayChannel::Inputs d = SmallInputs();
    d.RdataIn = {{}, {}, {5e5, 5e5, 5e5}, {1e6, 1e6, 0}, {9, 9, 9}};
    return d;
}

// A dark offset at or above the whole signal of its channel is refused with a box and never
// applied, however it got into its box; one below the signal corrects as usual.
TEST_F(DisplayChannelTest, ADarkOffsetThatSwallowsItsSignalIsRefused) {
    struct Case {
        const char* name;
        double offset;
        bool tickFirst;
        bool refused;
    };
    const Case cases[] = {{"equal, ticked after", 1e6, false, true},
                          {"above, typed while ticked", 2e6, true, true},
                          {"equal, typed while ticked", 1e6, true, true},
                          {"just below", 999990, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.Clear();
        auto w = Window(nullptr, LampReference());
        if (c.refused) prompt.QueueMsgBox(Ui::OK);
        if (c.tickFirst) {
            w->ApplyDarkR()->click();
            w->DarkR()->setValue(c.offset);
        } else {
            w->DarkR()->setValue(c.offset);
            w->ApplyDarkR()->click();
        }
        if (c.refused) {
            ASSERT_EQ(prompt.MsgBoxTexts().size(), 1);
            EXPECT_TRUE(prompt.MsgBoxTexts().first().startsWith(QStringLiteral("The dark offset of the R channel, ")))
                << prompt.MsgBoxTexts().first().toStdString();
            EXPECT_TRUE(prompt.MsgBoxTexts().first().endsWith(QStringLiteral("The dark offset is not applied.")));
            EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Corrections"));
            EXPECT_FALSE(w->ApplyDarkR()->isChecked());
            EXPECT_EQ(w->Rc(2), (std::vector<double>{5e5, 5e5, 5e5}));
            EXPECT_EQ(w->Rc(3)[0], 1e6);
        } else {
            EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty());
            EXPECT_TRUE(w->ApplyDarkR()->isChecked());
            EXPECT_EQ(w->Rc(2)[0], 5e5 - c.offset * 0.5);
            EXPECT_EQ(w->Rc(3)[0], 1e6 - c.offset);
        }
        // S/R divides by the reference it had, never by about nothing.
        w->NextClicked();
        Enter(*w, QStringLiteral("S"));
        w->OperatorClicked(QLatin1Char('/'));
        Enter(*w, QStringLiteral("Rc"));
        w->OKClicked();
        EXPECT_EQ(w->rRdarkoffset(), c.refused ? 0.0f : static_cast<float>(c.offset));
        if (c.refused) {
            EXPECT_FLOAT_EQ(w->DataOutOf(2)[0], static_cast<float>(100 / 5e5));
        }
        EXPECT_EQ(w->rSdarkoffset(), 0.0f);
    }
}

// The box gives the rates as the window shows numbers: a spectrum's dwell of 0.1 s is a
// Single (0.100000001 s), and its 100,000 counts a point are 1000000 counts/s, not
// 999999.985098839.
TEST_F(DisplayChannelTest, TheRefusalGivesTheRatesToTheFiguresTheyHave) {
    FDisplayChannel::Inputs in = LampReference();
    in.RdataIn = {{}, {}, {1e5, 1e5, 1e5}, {1e5, 1e5, 0}, {9, 9, 9}};
    in.rDWELLs = {0, 0, static_cast<float>(0.1), static_cast<float>(0.1), 1.0};
    auto w = Window(nullptr, in);
    prompt.QueueMsgBox(Ui::OK);
    w->DarkR()->setValue(1e6);
    w->ApplyDarkR()->click();
    ASSERT_EQ(prompt.MsgBoxTexts().size(), 1);
    EXPECT_EQ(prompt.MsgBoxTexts().first(),
              QStringLiteral("The dark offset of the R channel, 1000000 counts/s, is not below its signal (at most 1000000 "
                             "counts/s): it would leave no signal.\n\nThe dark offset is not applied."));
}

// The offset measured with the shutter closed is refused too when the reference reads its whole
// signal there (a reference detector that looks before the shutter).
TEST_F(DisplayChannelTest, AMeasuredDarkOffsetOfTheWholeReferenceIsNotApplied) {
    MGlobals::SaveSetting(VersionInfo::Title(), kSS, QStringLiteral("Selected"), QStringLiteral("1"));
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\SS\\1"), QStringLiteral("RevMode"), QStringLiteral("0"));
    board.SetSignalRate(50450, 20.0);
    FakeQV optics;
    optics.ReferenceValue = 5e6;   // 1,000,000 counts/s for the 5 s
    auto w = Window(&optics, LampReference());
    w->ApplyDarkS()->setChecked(true);
    w->ApplyDarkR()->setChecked(true);
    prompt.QueueMsgBox(Ui::OK);
    ASSERT_TRUE(w->MeasureDarkOffset());
    EXPECT_EQ(w->DarkR()->value(), 1e6);
    EXPECT_FALSE(w->ApplyDarkR()->isChecked());
    EXPECT_EQ(w->Rc(2), (std::vector<double>{5e5, 5e5, 5e5}));
    ASSERT_EQ(prompt.MsgBoxTexts().size(), 1);
    // The S offset, far below its signal, is applied.
    EXPECT_EQ(w->DarkS()->value(), 20.0);
    EXPECT_TRUE(w->ApplyDarkS()->isChecked());
    EXPECT_EQ(w->Sc(2), (std::vector<double>{90, 190, 290}));
    board.SetSignalRate(50450, 0.0);
}

// ---------------------------------------------------------------- the expression

TEST_F(DisplayChannelTest, ExpressionsEvaluateLeftToRight) {
    auto w = Window();
    w->DarkS()->setValue(100);
    w->ApplyDarkS()->click();   // Sc = S - 50 on plot 2
    w->NextClicked();
    EXPECT_TRUE(w->Button(QStringLiteral("AddChannel"))->isEnabled());
    EXPECT_FALSE(w->Button(QStringLiteral("PlusOp"))->isEnabled());

    Enter(*w, QStringLiteral("S"));
    EXPECT_EQ(w->Expression(), QStringLiteral("S"));
    EXPECT_FALSE(w->Button(QStringLiteral("AddChannel"))->isEnabled());
    EXPECT_FALSE(w->Button(QStringLiteral("AddConstant"))->isEnabled());
    EXPECT_TRUE(w->Button(QStringLiteral("DivideOp"))->isEnabled());
    w->OperatorClicked(QLatin1Char('+'));
    EXPECT_EQ(w->Expression(), QStringLiteral("S+"));
    Enter(*w, QStringLiteral("R"));
    EXPECT_EQ(w->Expression(), QStringLiteral("S+R"));
    EXPECT_EQ(w->DataOutOf(2), Floats({102, 204, 305}));
    w->OperatorClicked(QLatin1Char('/'));
    EXPECT_EQ(w->Expression(), QStringLiteral("(S+R)/"));
    Enter(*w, QStringLiteral("Sc"));
    EXPECT_EQ(w->Expression(), QStringLiteral("(S+R)/Sc"));
    EXPECT_EQ(w->DataOutOf(2), Floats({102.0 / 50, 204.0 / 150, 305.0 / 250}));
    w->OperatorClicked(QLatin1Char('-'));
    EnterConstant(*w, 1);
    EXPECT_EQ(w->Expression(), QStringLiteral("((S+R)/Sc)- 1"));
    EXPECT_FLOAT_EQ(w->DataOutOf(2)[0], static_cast<float>(102.0 / 50) - 1.0f);
    EXPECT_EQ(w->DataOutOf(4), Floats({1, 2, 3})) << "a plot not valid keeps S";

    w->ClearClicked();
    EXPECT_EQ(w->Expression(), QString());
    EXPECT_EQ(w->DataOutOf(2), Floats({100, 200, 300}));
    EXPECT_EQ(w->ChannelCombo()->currentText(), QStringLiteral("S"));
}

TEST_F(DisplayChannelTest, ConstantsCarryTheirSignAndAreParenthesised) {
    struct Case { double first; char op; const char* channel; const char* expression; std::vector<float> plot2; };
    const Case cases[] = {
        {5, 'x', "S", "( 5)xS", Floats({500, 1000, 1500})},
        {-2, 'x', "R", "(-2)xR", Floats({-4, -8, -10})},
        {1000, '-', "S", "( 1000)-S", Floats({900, 800, 700})},
        {0.5, '/', "S", "( 0.5)/S", Floats({0.5 / 100, 0.5 / 200, 0.5 / 300})},
    };
    for (const Case& c : cases) {
        auto w = Window();
        w->NextClicked();
        EnterConstant(*w, c.first);
        w->OperatorClicked(QLatin1Char(c.op));
        Enter(*w, QString::fromLatin1(c.channel));
        EXPECT_EQ(w->Expression(), QString::fromLatin1(c.expression)) << c.expression;
        EXPECT_EQ(w->DataOutOf(2), c.plot2) << c.expression;
    }
}

TEST_F(DisplayChannelTest, DivisionBy0IsRefusedAndNotRecorded) {
    auto w = Window();
    w->NextClicked();
    Enter(*w, QStringLiteral("S"));
    w->OperatorClicked(QLatin1Char('/'));

    // A constant 0.
    prompt.QueueMsgBox(Ui::OK);
    EnterConstant(*w, 0);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Not allowed. Cannot divide by 0."));
    EXPECT_EQ(w->Expression(), QStringLiteral("S/"));
    EXPECT_EQ(w->DataOutOf(2), Floats({100, 200, 300}));
    EXPECT_TRUE(w->Button(QStringLiteral("AddConstant"))->isEnabled()) << "another operand can still be entered";

    // R holds 0 in plot 3 within its two points: refused for every plot.
    prompt.QueueMsgBox(Ui::OK);
    Enter(*w, QStringLiteral("R"));
    EXPECT_EQ(prompt.Asks().size(), 2u);
    EXPECT_EQ(w->Expression(), QStringLiteral("S/"));
    EXPECT_EQ(w->DataOutOf(2), Floats({100, 200, 300}));

    // Sc divides; the padding point of plot 3 (beyond its two points) is left as it was.
    Enter(*w, QStringLiteral("Sc"));
    EXPECT_EQ(w->Expression(), QStringLiteral("S/Sc"));
    EXPECT_EQ(w->DataOutOf(2), Floats({1, 1, 1}));
    EXPECT_EQ(w->DataOutOf(3), Floats({1, 1, 0}));
    EXPECT_EQ(prompt.Asks().size(), 2u);
}

TEST_F(DisplayChannelTest, OKRecordsTheChoicesAndNoDanglingOperator) {
    auto w = Window();
    w->FileBox(Row::S)->setText(QStringLiteral("/x/s.spc"));
    w->ApplyCheck(Row::S)->setChecked(true);
    w->FileBox(Row::RBlank)->setText(QStringLiteral("/x/rb.txt"));   // not applied
    w->DarkS()->setValue(12.5);
    w->ApplyDarkS()->setChecked(true);
    w->DarkR()->setValue(3);
    w->NextClicked();
    Enter(*w, QStringLiteral("S"));
    w->OperatorClicked(QLatin1Char('+'));
    w->OKClicked();
    EXPECT_EQ(w->sCorrectedEquation(), QStringLiteral("S")) << "the + acted on nothing";
    EXPECT_EQ(w->Expression(), QStringLiteral("S"));
    EXPECT_EQ(w->sSchanCorrectionFile(), QStringLiteral("/x/s.spc"));
    EXPECT_EQ(w->sRBlankCorrectionFile(), QString());
    EXPECT_EQ(w->rSdarkoffset(), 12.5f);
    EXPECT_EQ(w->rRdarkoffset(), 0.0f);
    const auto setting = [](const char* key) {
        return MGlobals::GetSetting(VersionInfo::Title(), kSS, QString::fromLatin1(key), QStringLiteral("?"));
    };
    EXPECT_EQ(setting("Scorrection"), QStringLiteral("/x/s.spc"));
    EXPECT_EQ(setting("Rblankcorrection"), QStringLiteral("/x/rb.txt"));
    EXPECT_EQ(setting("Sdarkoffset"), QStringLiteral(" 12.5"));
    EXPECT_EQ(setting("Rdarkoffset"), QStringLiteral(" 3"));

    auto again = Window();
    EXPECT_EQ(again->DarkS()->value(), 12.5);
}

// ---------------------------------------------------------------- files through the window

TEST_F(DisplayChannelTest, FilesAreReadByExtension) {
    auto w = Window();
    const QString upper = TextFile(QStringLiteral("BLANK.TXT"), QStringLiteral("300\t1\t1\r\n310\t2\t1\r\n320\t3\t1\r\n"));
    EXPECT_TRUE(w->ReadCorrectionFile(upper, false, true));
    EXPECT_EQ(w->CorrectionTable(Row::SBlank).Entries(), 3);
    EXPECT_TRUE(prompt.Asks().empty());

    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(w->ReadCorrectionFile(WriteFile(QStringLiteral("x.dat"), "{KV:SS}"), false, true));
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("The file extension is not valid"));
    EXPECT_EQ(w->CorrectionTable(Row::SBlank).Entries(), 3) << "a refusal leaves the table";
}

TEST_F(DisplayChannelTest, RefusalsShowTheirBoxes) {
    struct Case { const char* name; QString path; bool channelR; const char* text; const char* title; };
    const QString sOnly = TextFile(QStringLiteral("sonly.txt"), QStringLiteral("300\t1\r\n310\t2\r\n"));
    const Case cases[] = {
        {"missing text file", home.Path() + QStringLiteral("/none.txt"), false, "Error:The file cannot be found.", nullptr},
        {"no signature", WriteFile(QStringLiteral("plain.txt"), "hello\r\n"), false,
         "The selected file cannot be imported because it does not contain the appropriate file signature.", "Import Text"},
        {"S only read as R", sOnly, true, "There is no R data in the file", "Error"},
        {"missing SPC file", home.Path() + QStringLiteral("/none.spc"), false,
         "Unable to open the file. File does not exist or is not accessible", nullptr},
        {"not SPC", WriteFile(QStringLiteral("text.spc"), "{KV:SS}\r\n"), false, "This file is not in SPC format.", nullptr},
    };
    for (const Case& c : cases) {
        prompt.Clear();
        auto w = Window();
        prompt.QueueMsgBox(Ui::OK);
        prompt.QueueMsgBox(Ui::OK);
        EXPECT_FALSE(w->ReadCorrectionFile(c.path, c.channelR, false)) << c.name;
        ASSERT_FALSE(prompt.Asks().empty()) << c.name;
        EXPECT_EQ(prompt.Asks().front().Text, QString::fromLatin1(c.text)) << c.name;
        if (c.title) {
            EXPECT_EQ(prompt.Asks().front().Title, QString::fromLatin1(c.title)) << c.name;
        }
        EXPECT_FALSE(w->CorrectionTable(c.channelR ? Row::R : Row::S).Values.IsDimensioned()) << c.name;
    }
}

// A correction file chosen where something that is no file stands is refused at once, named as
// what it is, for a text file and an SPC file alike.
TEST_F(DisplayChannelTest, WhatIsNoFileIsRefusedNamingWhatItIs) {
    for (const char* extension : {".txt", ".spc"}) {
        for (const NoFileAtName& c : EveryNoFileAtName()) {
            SCOPED_TRACE(c.Name);
            SCOPED_TRACE(extension);
            const QString path = home.Path() + QLatin1Char('/') + NoFileName(c, extension);
            ASSERT_TRUE(c.Make(QFile::encodeName(path)));
            const PipeRelease release(QFile::encodeName(path));
            prompt.Clear();
            auto w = Window();
            prompt.QueueMsgBox(Ui::OK);
            prompt.QueueMsgBox(Ui::OK);
            QElapsedTimer took;
            took.start();
            EXPECT_FALSE(w->ReadCorrectionFile(path, false, false));
            EXPECT_LT(took.elapsed(), 2000);
            ASSERT_FALSE(prompt.Asks().empty());
            const QString words = QStringLiteral("it is ") + QString::fromLatin1(c.Kind) + QStringLiteral(", not a file.");
            EXPECT_EQ(prompt.Asks().front().Text, QByteArray(extension) == ".txt"
                                                      ? QStringLiteral("The selected file cannot be imported because ") + words
                                                      : QStringLiteral("Unable to open the file: ") + words);
        }
    }
    // A file past the reader's bound names the bound.
    const QString large = home.Path() + QStringLiteral("/large.txt");
    QFile f(large);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(16 * 1024 * 1024 + 1));
    f.close();
    prompt.Clear();
    auto w = Window();
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(w->ReadCorrectionFile(large, false, false));
    ASSERT_FALSE(prompt.Asks().empty());
    EXPECT_EQ(prompt.Asks().front().Text,
              QStringLiteral("The selected file cannot be imported because it is larger than the 16 MB a correction file may have."));
}

TEST_F(DisplayChannelTest, ATickThatCannotReadItsFileIsUndone) {
    auto w = Window();
    prompt.QueueMsgBox(Ui::OK);
    Apply(*w, Row::S, WriteFile(QStringLiteral("bad.txt"), "nothing here\r\n"));
    EXPECT_FALSE(w->ApplyCheck(Row::S)->isChecked());
    EXPECT_EQ(w->Sc(2), (std::vector<double>{100, 200, 300}));
}

TEST_F(DisplayChannelTest, BrowseReadsOnlyWhenTheRowIsTicked) {
    auto w = Window();
    const QString blank = TextFile(QStringLiteral("b.txt"), QStringLiteral("300\t10\t1\r\n310\t10\t1\r\n320\t10\t1\r\n"));
    // Cancelled: the box keeps its text.
    w->FileBox(Row::SBlank)->setText(QStringLiteral("kept"));
    prompt.QueueOpenFile(std::nullopt);
    w->BrowseClicked(Row::SBlank);
    EXPECT_EQ(w->FileBox(Row::SBlank)->text(), QStringLiteral("kept"));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Choose S blank scan correction filename"));
    EXPECT_EQ(prompt.LastAsk().Request.Filter, QStringLiteral("Text Files(*.txt)|*.txt|SPC Files (*.spc)|*.spc"));
    EXPECT_EQ(prompt.LastAsk().Request.Flags, 6148);
    // Chosen, row not ticked: only the name.
    prompt.QueueOpenFile(blank);
    w->BrowseClicked(Row::SBlank);
    EXPECT_EQ(w->FileBox(Row::SBlank)->text(), blank);
    EXPECT_FALSE(w->CorrectionTable(Row::SBlank).Values.IsDimensioned());
    // Ticked: read and corrected.
    w->ApplyCheck(Row::SBlank)->setChecked(true);
    prompt.QueueOpenFile(blank);
    w->BrowseClicked(Row::SBlank);
    EXPECT_EQ(w->Sc(2), (std::vector<double>{90, 190, 290}));

    prompt.QueueOpenFile(std::nullopt);
    w->BrowseClicked(Row::R);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Choose R channel correction filename"));
    EXPECT_EQ(prompt.LastAsk().Request.Filter, QStringLiteral("SPC Files (*.spc)|*.spc"));
}

// ---------------------------------------------------------------- dark offset

TEST_F(DisplayChannelTest, DarkOffsetMeasuredOnTheCounterBoard) {
    struct Case { const char* revMode; quint32 counter; quint32 input; };
    const Case cases[] = {{"0", 13320, 50450}, {"1", 13310, 50490}};
    for (const Case& c : cases) {
        MGlobals::SaveSetting(VersionInfo::Title(), kSS, QStringLiteral("Selected"), QStringLiteral("1"));
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\SS\\1"), QStringLiteral("RevMode"),
                              QString::fromLatin1(c.revMode));
        board.ClearCalls();
        board.SetSignalRate(c.input, 200.0);   // dark counts per second
        FakeQV optics;
        optics.ShutterState = 2;
        optics.ReferenceValue = 50.0;
        auto w = Window(&optics);
        w->ApplyDarkS()->setChecked(true);
        ASSERT_TRUE(w->MeasureDarkOffset()) << c.revMode;
        EXPECT_EQ(w->DarkS()->value(), 200.0) << c.revMode;
        EXPECT_EQ(w->DarkR()->value(), 10.0);
        EXPECT_EQ(w->Sc(2), (std::vector<double>{0, 100, 200})) << "each box corrects its channel";
        EXPECT_EQ(optics.ShutterState, 3);
        EXPECT_EQ(optics.Calls.Of(QStringLiteral("SetSCD_R_IntegrationTime")), QStringList{QStringLiteral("SetSCD_R_IntegrationTime(5)")});
        EXPECT_EQ(optics.Calls.Count(QStringLiteral("SetSCD_R_Units")), 1);
        // The counter counts its input, gated by counter 0's 5 s pulse from the 100 kHz clock.
        bool source = false, width = false;
        for (const SimCounterBoard::Call& call : board.Calls()) {
            if (call.Routine == QLatin1String("GPCTR_Change_Parameter") && call.Args == std::vector<qint64>{c.counter, 33700, c.input})
                source = true;
            if (call.Routine == QLatin1String("GPCTR_Change_Parameter") && call.Args == std::vector<qint64>{13300, 13600, 500000})
                width = true;
        }
        EXPECT_TRUE(source && width) << c.revMode;
        EXPECT_TRUE(w->Button(QStringLiteral("DOmeasure"))->isEnabled());
        EXPECT_TRUE(w->Button(QStringLiteral("OKcommand"))->isEnabled());
        EXPECT_TRUE(prompt.Asks().empty());
        board.SetSignalRate(c.input, 0.0);
    }
}

TEST_F(DisplayChannelTest, DarkOffsetFailuresLeaveTheOffsets) {
    // A board that never ends its gate.
    class StuckBoard : public SimCounterBoard {
    public:
        qint16 GPCTR_Watch(qint16 device, quint32 counter, quint32 entity, quint32& value) override {
            const qint16 s = SimCounterBoard::GPCTR_Watch(device, counter, entity, value);
            if (entity == MNIDAQ::WatchArmed) value = MNIDAQ::ArmedYes;
            return s;
        }
    };
    StuckBoard stuck;
    struct Case { const char* name; std::function<void()> arrange; const char* why; };
    const Case cases[] = {
        {"a call refused while programming", [this] { board.FailNextCall(MNIDAQ::BadCounter); }, "answered -10009"},
        {"a watch failing during the count",
         [this] { onYield = [this] { board.FailNextCall(MNIDAQ::TimedOut); }; }, "answered -10800"},
        {"no counter board", [] { MGlobals::CounterBoardDevice = -1; }, "answered -10401"},
        {"a gate that never ends", [&stuck] { MNIDAQ::InstallBoard(&stuck); }, "did not finish its count in time"},
        {"a count mode naming no counter",
         [] { MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\SS\\0"), QStringLiteral("RevMode"), QStringLiteral("2")); },
         "names no counter"},
    };
    for (const Case& c : cases) {
        prompt.Clear();
        onYield = nullptr;
        MNIDAQ::InstallBoard(&board);
        MGlobals::CounterBoardDevice = 1;
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\SS\\0"), QStringLiteral("RevMode"), QStringLiteral("0"));
        FakeQV optics;
        optics.ReferenceValue = 50.0;
        auto w = Window(&optics);
        w->DarkS()->setValue(7);
        w->DarkR()->setValue(8);
        c.arrange();
        const qint64 before = clock.MonotonicMs();
        prompt.QueueMsgBox(Ui::OK);
        EXPECT_FALSE(w->MeasureDarkOffset()) << c.name;
        ASSERT_EQ(prompt.Asks().size(), 1u) << c.name;
        EXPECT_TRUE(prompt.LastAsk().Text.contains(QString::fromLatin1(c.why))) << c.name << ": " << prompt.LastAsk().Text.toStdString();
        EXPECT_EQ(w->DarkS()->value(), 7.0) << c.name;
        EXPECT_EQ(w->DarkR()->value(), 8.0) << c.name;
        EXPECT_TRUE(w->Button(QStringLiteral("DOmeasure"))->isEnabled()) << c.name;
        EXPECT_TRUE(w->Button(QStringLiteral("OKcommand"))->isEnabled()) << c.name;
        EXPECT_LE(clock.MonotonicMs() - before, 11000) << c.name;
    }
    MNIDAQ::InstallBoard(&board);
}

// A dark offset typed key by key: every digit reaches the box, a value that fits is taken as
// typed, and one beyond the box's range (above it, or below none) stays in red and is refused
// with the range rather than cut short.
TEST_F(DisplayChannelTest, ATypedDarkOffsetKeepsEveryDigitOrIsRefused) {
    auto w = Window();
    w->show();
    QDoubleSpinBox* box = w->DarkS();
    int changes = 0;
    QObject::connect(box, &QDoubleSpinBox::valueChanged, [&changes] { ++changes; });
    const struct {
        const char* typed;
        bool taken;
        double value;
    } cases[] = {{"2500000", true, 2500000.0}, {"123456789", true, 123456789.0}, {"12.5", true, 12.5}, {"25000000000", false, 7.0},
                 {"-5", false, 7.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        prompt.Clear();
        box->setValue(7);
        box->setFocus();
        box->selectAll();
        changes = 0;
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        EXPECT_EQ(box->findChild<QLineEdit*>()->text(), QString::fromLatin1(c.typed));
        // Nothing is corrected with a part of the number.
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(box->value(), 7.0);
        if (!c.taken) prompt.QueueMsgBox(Ui::OK);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(box->value(), c.value);
        if (c.taken) {
            EXPECT_TRUE(prompt.Asks().empty());
        } else {
            ASSERT_EQ(prompt.Asks().size(), 1u);
            EXPECT_TRUE(prompt.LastAsk().Text.contains(QStringLiteral("1000000000"))) << prompt.LastAsk().Text.toStdString();
            EXPECT_EQ(box->findChild<QLineEdit*>()->text(), QString::fromLatin1(c.typed));
        }
    }
}

} // namespace
