#include "AppPaths.h"
#include "TestLog.h"
#include "Clock.h"
#include "FAbout.h"
#include "FGraphColours.h"
#include "FInProgress.h"
#include "FInstructions.h"
#include "Hive.h"
#include "FPassword.h"
#include "MGlobals.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWindow>
#include <QPushButton>
#include <QTest>
#include <deque>
#include <gtest/gtest.h>

namespace {

// ---- FInProgress ------------------------------------------------------------------------------

TEST(FInProgress, EscIsIgnoredWhileCancelIsDisabled) {
    FInProgress w;
    w.show();
    ASSERT_TRUE(w.isVisible());
    EXPECT_FALSE(w.CancelButton()->isEnabled());
    // With no override cursor set, the ternary compares ArrowCursor, so this check passes only if
    // showing the window set a wait cursor.
    EXPECT_EQ(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor, Qt::WaitCursor);
    QTest::keyClick(&w, Qt::Key_Escape);
    // With the button disabled, Escape leaves Cancel false and the window open.
    EXPECT_FALSE(w.Cancel());
    EXPECT_TRUE(w.isVisible());
    w.hide();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);   // the pointer comes back with the unload
}

TEST(FInProgress, EscWithCancelEnabledCancelsAndCloses) {
    FInProgress w;
    w.SetCancelEnabled(true);
    w.show();
    EXPECT_TRUE(w.CancelButton()->isEnabled());
    EXPECT_TRUE(w.Animating());
    // With cancel enabled, Escape sets Cancel, hides the window, stops the animation and removes
    // the wait cursor.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.Cancel());
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.Animating());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(FInProgress, CancelButtonAndUserCloseBothSetCancel) {
    FInProgress a;
    a.SetCancelEnabled(true);
    a.show();
    QTest::mouseClick(a.CancelButton(), Qt::LeftButton);
    EXPECT_TRUE(a.Cancel());
    EXPECT_FALSE(a.isVisible());

    // The window system's close request counts as Cancel even while the button is disabled.
    FInProgress b;
    b.show();
    b.CloseRequestedByUser();
    EXPECT_TRUE(b.Cancel());
    EXPECT_FALSE(b.isVisible());

    // The caller closing it when done is not a cancel.
    FInProgress c;
    c.show();
    c.close();
    EXPECT_FALSE(c.Cancel());
}

TEST(FInProgress, ShowingAgainClearsCancelAndKeepsCancelEnabled) {
    FInProgress w;
    w.SetCancelEnabled(true);
    w.show();
    QTest::keyClick(&w, Qt::Key_Escape);
    ASSERT_TRUE(w.Cancel());
    // A second show resets Cancel to false, but the enabled state of the button carries over from
    // the first show.
    w.show();
    EXPECT_FALSE(w.Cancel());
    EXPECT_TRUE(w.CancelButton()->isEnabled());
    w.SetLabel(QStringLiteral("Compressing files..."));
    EXPECT_EQ(w.Label(), QStringLiteral("Compressing files..."));
    w.hide();
}

// ---- FPassword --------------------------------------------------------------------------------

TEST(FPassword, OkGivesTheTypedTextAndEscGivesNothing) {
    FPassword ok;
    ok.SetPrompt(QStringLiteral("Enter the service password"));
    QTest::keyClicks(ok.PasswordBox(), QStringLiteral("s3cret"));
    // Index 1 acts as OK here; the dialog was never shown, yet result() still reads Accepted.
    ok.ButtonClick(1);
    EXPECT_EQ(ok.Password(), QStringLiteral("s3cret"));
    EXPECT_EQ(ok.result(), QDialog::Accepted);
    EXPECT_EQ(ok.PasswordBox()->echoMode(), QLineEdit::Password);

    FPassword esc;
    esc.show();
    QTest::keyClicks(esc.PasswordBox(), QStringLiteral("typed"));
    // Escape rejects the dialog and leaves Password empty even though text was typed.
    QTest::keyClick(&esc, Qt::Key_Escape);
    EXPECT_TRUE(esc.Password().isEmpty());
    EXPECT_EQ(esc.result(), QDialog::Rejected);
    EXPECT_FALSE(esc.isVisible());
}

TEST(FPassword, AnUnknownButtonIndexIsLoggedAndIgnored) {
    TestHome home;
    FPassword w;
    w.show();
    // Index 7 matches no button, so the dialog stays open and the log line names the index.
    w.ButtonClick(7);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(TestLogText().contains(QStringLiteral("FPassword.cmdButton_Click: Case Else, shouldn't happen! Index = 7")));
    w.hide();
}

// ---- FInstructions ----------------------------------------------------------------------------

TEST(FInstructions, TickingTellsWhereToUndoItAndUntickingClears) {
    Ui::ScriptedPrompt prompt;
    // One OK answer is queued for the box that ticking raises; unticking must raise none.
    prompt.QueueMsgBox(Ui::OK);
    FInstructions w;
    w.SetInstructions(QStringLiteral("1. Insert the scatterer.\n2. Press OK."));
    QTest::mouseClick(w.DoNotShowBox(), Qt::LeftButton);
    EXPECT_TRUE(w.DoNotShow());
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("To show this window again use the General Settings window (F4)"));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Do Not Show"));
    EXPECT_EQ(prompt.LastAsk().Style & 0x70, Ui::Information);
    QTest::mouseClick(w.DoNotShowBox(), Qt::LeftButton);
    EXPECT_FALSE(w.DoNotShow());
    EXPECT_EQ(prompt.Asks().size(), 1u);   // unticking asks nothing
    EXPECT_EQ(w.DoNotShowBox()->toolTip(), QStringLiteral("Click here to hide this window in future."));
    EXPECT_TRUE(w.TextBox()->isReadOnly());
}

// ---- FAbout -----------------------------------------------------------------------------------

TEST(FAbout, ShowsVersionYearAndSupportAndTheFirmwareOnlyWithAHub) {
    // The clock is fixed in 2031, so the year range in the company text has to end in "-2031 ".
    FakeClock clock(QDateTime(QDate(2031, 5, 6), QTime(7, 8, 9)));
    Clock::Install(&clock);
    FAbout noHub;
    EXPECT_FALSE(noHub.FirmwareShown());
    EXPECT_TRUE(noHub.VersionText().startsWith(QLatin1Char('v')));
    EXPECT_EQ(noHub.VersionText().count(QLatin1Char('.')), 2);
    EXPECT_TRUE(noHub.CompanyText().contains(QStringLiteral("-2031 ")));
    EXPECT_TRUE(noHub.SupportText().startsWith(QStringLiteral("For technical support email: ")));

    // A HubInfo whose flag is true makes the firmware line appear, built from its version text.
    FAbout withHub(nullptr, FAbout::HubInfo{true, QStringLiteral("3.2")});
    EXPECT_TRUE(withHub.FirmwareShown());
    EXPECT_EQ(withHub.FirmwareText(), QStringLiteral("Hub Firmware Version: 3.2"));
    // The clock is uninstalled before the local FakeClock is destroyed.
    Clock::Install(nullptr);
}

// ---- FGraphColours ----------------------------------------------------------------------------

class ScriptedColourDialog : public IColourDialog {
public:
    // The constructor installs this object as the colour dialog and the destructor removes it, so
    // the queued answers apply only while the object lives.
    ScriptedColourDialog() { IColourDialog::Install(this); }
    ~ScriptedColourDialog() override { IColourDialog::Install(nullptr); }
    // The title and the initial colour are recorded before answering, so a failing call is seen
    // too. An empty queue throws, which tests use as a failed dialog, and a queued nullopt stands
    // for Cancel.
    std::optional<QColor> ChooseColour(QWidget*, const QString& title, const QColor& initial) override {
        titles.push_back(title);
        initials.push_back(initial);
        if (answers.empty()) throw std::runtime_error("no colour queued");
        const auto a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<std::optional<QColor>> answers;
    std::vector<QString> titles;
    std::vector<QColor> initials;
};

// Keeps the last colour passed to each setter and counts all calls, so a test can tell whether the
// dialog touched the graph at all.
struct RecordingGraph : IGraphColours {
    void SetPlotAreaColour(const QColor& c) override { plotArea = c; ++calls; }
    void SetPlotTemplateColour(const QColor& c) override { plotTemplate = c; ++calls; }
    void SetBackgroundPlotColours(const QColor& c) override { background = c; ++calls; }
    void SetActivePlotColour(const QColor& c) override { active = c; ++calls; }
    QColor plotArea, plotTemplate, background, active;
    int calls = 0;
};

// Reads a value under Kestrova\Settings and gives "<unset>" when the key is absent.
QString Setting(const char* key) {
    return MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), QString::fromLatin1(key),
                                QStringLiteral("<unset>"));
}

TEST(FGraphColours, LoadsTheDefaultsWhenNothingIsSaved) {
    TestHome home;
    FGraphColours w;
    // The defaults with nothing saved are black plot area, grey C0C0C0 background and green active
    // plot.
    EXPECT_EQ(w.SwatchColour(FGraphColours::PlotArea), QColor(0, 0, 0));
    EXPECT_EQ(w.SwatchColour(FGraphColours::Background), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(w.SwatchColour(FGraphColours::Active), QColor(0, 0xFF, 0));
    EXPECT_FALSE(w.Cancel());
}

TEST(FGraphColours, ChangeThenOkSavesAllThreeAndRecoloursTheGraph) {
    TestHome home;
    // Under red + green * 256 + blue * 65536, the value 255 is 255 + 0 + 0, which is pure red.
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), QStringLiteral("ActiveColour"), 255); // red
    ScriptedColourDialog colours;
    colours.answers.push_back(QColor(0x12, 0x34, 0x56));
    RecordingGraph graph;
    FGraphColours w(nullptr, &graph);
    EXPECT_EQ(w.SwatchColour(FGraphColours::Active), QColor(255, 0, 0));
    QTest::mouseClick(w.Button(3), Qt::LeftButton);   // Change... of the background swatch
    ASSERT_EQ(colours.titles.size(), 1u);
    EXPECT_EQ(colours.titles[0], QStringLiteral("Choose Colour"));
    EXPECT_EQ(colours.initials[0], QColor(0xC0, 0xC0, 0xC0));   // preselected with the swatch's colour
    int writes = 0;
    // The hook counts writes of the settings file. It is cleared right after OK, so later writes
    // do not touch the captured local.
    Reg::Hive::SetBeforeReplace([&writes] { ++writes; });
    QTest::mouseClick(w.Button(0), Qt::LeftButton);   // OK
    Reg::Hive::SetBeforeReplace(nullptr);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_FALSE(w.Cancel());
    EXPECT_EQ(writes, 1) << "OK stores the colours in one write of the settings";
    // Stored as red + green * 256 + blue * 65536.
    EXPECT_EQ(Setting("BackgroundColour"), QString::number(0x12 + 0x34 * 256 + 0x56 * 65536));
    EXPECT_EQ(Setting("PlotAreaColour"), QStringLiteral("0"));
    EXPECT_EQ(Setting("ActiveColour"), QStringLiteral("255"));
    EXPECT_EQ(graph.plotArea, QColor(0, 0, 0));
    // The plot template takes the background swatch's colour as well as the background itself.
    EXPECT_EQ(graph.plotTemplate, QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(graph.background, QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(graph.active, QColor(255, 0, 0));
}

TEST(FGraphColours, ChangeThenCancelSavesNothingAndLeavesTheGraph) {
    TestHome home;
    ScriptedColourDialog colours;
    colours.answers.push_back(QColor(Qt::blue));
    RecordingGraph graph;
    FGraphColours w(nullptr, &graph);
    w.show();
    // ChangeClicked takes the same path as the Change button. The swatch changes at once, but
    // nothing is saved before OK.
    w.ChangeClicked(FGraphColours::PlotArea);
    EXPECT_EQ(w.SwatchColour(FGraphColours::PlotArea), QColor(Qt::blue));
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.Cancel());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Setting("PlotAreaColour"), QStringLiteral("<unset>"));
    EXPECT_EQ(Setting("BackgroundColour"), QStringLiteral("<unset>"));
    // After Escape, both settings stay unset and the graph gets no calls, so a change lives only
    // in the swatches.
    EXPECT_EQ(graph.calls, 0);
}

TEST(FGraphColours, ACancelledOrFailedColourDialogLeavesTheSwatch) {
    TestHome home;
    ScriptedColourDialog colours;
    colours.answers.push_back(std::nullopt);   // Cancel in the colour dialog
    FGraphColours w;
    // A nullopt answer leaves the swatch at its green default.
    w.ChangeClicked(FGraphColours::Active);
    EXPECT_EQ(w.SwatchColour(FGraphColours::Active), QColor(0, 0xFF, 0));
    w.ChangeClicked(FGraphColours::Active);    // nothing queued: the dialog fails
    EXPECT_EQ(w.SwatchColour(FGraphColours::Active), QColor(0, 0xFF, 0));
}

TEST(FGraphColours, AColourSettingThatIsNotANumberShowsTheDefault) {
    TestHome home;
    // "white" is not a number, so the plot area falls back to its black default.
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), QStringLiteral("PlotAreaColour"),
                          QStringLiteral("white"));
    FGraphColours w;
    EXPECT_EQ(w.SwatchColour(FGraphColours::PlotArea), QColor(0, 0, 0));
}

} // namespace
