// The TCSPC save wizard's pages and refusals, and its keys and window close.
#include "SaveFixture.h"
#include "ScreenshotRegistry.h"
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {
const QString kPromptText = QStringLiteral(
    "Please check the box next to the plot containing the prompt data and then click next (you do not need to save "
    "the prompt data if it is not required.)");
const QString kDecayText =
    QStringLiteral("Please check the box next to the plot containing the decay data and click save to finish.");
}

// Fixture for the wizard's own tests: it adds five curves after the base setup, and the tests
// build an FTCSPCSaveWizard on window w directly instead of going through SavePair.
class SaveWizardTest : public SaveCommandTest {
protected:
    // Two prompts and two decays, all measured, and an unmeasured decay.
    void SetUp() override {
        SaveCommandTest::SetUp();
        // Prompts and decays alternate, so each page lists two rows. Plot-5 is unmeasured and must
        // appear on neither page.
        p1 = AddCurve(1, true, true, QStringLiteral("IRF 1"));
        d1 = AddCurve(2, false, true, QStringLiteral("Sample A"));
        p2 = AddCurve(3, true, true, QStringLiteral("IRF 2"));
        d2 = AddCurve(4, false, true, QStringLiteral("Sample B"));
        AddCurve(5, false, false, QStringLiteral("Empty"));
    }
    // Tree handles of the measured curves, filled by SetUp. The tests compare them with
    // ChosenPrompt and with the pair handed to the writer.
    qint32 p1 = 0, d1 = 0, p2 = 0, d2 = 0;
};

TEST_F(SaveWizardTest, PagesListTheValidPlots) {
    FTCSPCSaveWizard wz(w);
    EXPECT_EQ(wz.windowTitle(), QStringLiteral("TCSPC Save Wizard"));
    // The wizard keeps plot names such as Plot-3 in these lists, while the list widget shows the
    // curves' captions. Plot-5 is absent because its data is not valid.
    EXPECT_EQ(wz.lstPromptItems, (QStringList{QStringLiteral("Plot-1"), QStringLiteral("Plot-3")}));
    EXPECT_EQ(wz.lstDecayItems, (QStringList{QStringLiteral("Plot-2"), QStringLiteral("Plot-4")}));
    EXPECT_EQ(wz.Page(), FTCSPCSaveWizard::PromptPage);
    EXPECT_EQ(Captions(wz), (QStringList{QStringLiteral("IRF 1"), QStringLiteral("IRF 2")}));
    EXPECT_TRUE(wz.TickedRows().isEmpty()) << "two prompts: no choice made in advance";
    EXPECT_EQ(wz.lblInfo->text(), kPromptText);
    EXPECT_TRUE(wz.cmdButton[FTCSPCSaveWizard::SaveButton]->isHidden());
    EXPECT_FALSE(wz.cmdButton[FTCSPCSaveWizard::NextButton]->isHidden());
    EXPECT_FALSE(wz.cmdButton[FTCSPCSaveWizard::BackButton]->isEnabled());
    // The button array is indexed Cancel 0, Back 1, Next 2, Save 3, matching the named indices
    // used elsewhere.
    EXPECT_EQ(wz.cmdButton[0]->text(), QStringLiteral("&Cancel"));
    EXPECT_EQ(wz.cmdButton[1]->text(), QStringLiteral("< &Back"));
    EXPECT_EQ(wz.cmdButton[2]->text(), QStringLiteral("&Next >"));
    EXPECT_EQ(wz.cmdButton[3]->text(), QStringLiteral("&Save"));

    // Row 1 of the prompt page is "IRF 2", so moving on must record p2 as the chosen prompt.
    Tick(wz, 1);
    wz.NextClicked();
    EXPECT_EQ(wz.ChosenPrompt(), p2);
    EXPECT_EQ(wz.Page(), FTCSPCSaveWizard::DecayPage);
    EXPECT_EQ(Captions(wz), (QStringList{QStringLiteral("Sample A"), QStringLiteral("Sample B")}));
    EXPECT_EQ(wz.lblInfo->text(), kDecayText);
    EXPECT_TRUE(wz.cmdButton[FTCSPCSaveWizard::NextButton]->isHidden());
    EXPECT_FALSE(wz.cmdButton[FTCSPCSaveWizard::SaveButton]->isHidden());
    EXPECT_TRUE(wz.cmdButton[FTCSPCSaveWizard::BackButton]->isEnabled());

    // Back builds the prompt page afresh: the earlier tick is gone.
    Tick(wz, 0);
    // Going back discards the decay page state and rebuilds the prompt list with nothing ticked.
    wz.BackClicked();
    EXPECT_EQ(wz.Page(), FTCSPCSaveWizard::PromptPage);
    EXPECT_EQ(Captions(wz), (QStringList{QStringLiteral("IRF 1"), QStringLiteral("IRF 2")}));
    EXPECT_TRUE(wz.TickedRows().isEmpty());
    EXPECT_FALSE(wz.cmdButton[FTCSPCSaveWizard::BackButton]->isEnabled());
    // Moving between pages must never raise a box.
    EXPECT_TRUE(prompt.Asks().empty());
}

// Ticking both prompts makes Next refuse with one information box and keep the prompt page.
TEST_F(SaveWizardTest, TwoPromptsTickedStayOnThePage) {
    FTCSPCSaveWizard wz(w);
    Tick(wz, 0);
    Tick(wz, 1);
    prompt.QueueMsgBox(Ui::OK);
    wz.NextClicked();
    EXPECT_EQ(wz.Page(), FTCSPCSaveWizard::PromptPage);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], QStringLiteral("Too many selections|You can select only one plot to be the prompt."));
    EXPECT_EQ(prompt.Asks()[0].Style, Ui::Information);
    EXPECT_EQ(wz.TickedRows(), (QList<int>{0, 1})) << "the ticks stay for the user to correct";
}

// No prompt is ticked here, so the eventual save carries prompt 0. Each of the two refusals below
// shows one box, so two OK answers are queued.
TEST_F(SaveWizardTest, SaveRefusals) {
    FTCSPCSaveWizard wz(w);
    wz.NextClicked();  // no prompt
    ASSERT_EQ(wz.Page(), FTCSPCSaveWizard::DecayPage);

    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueMsgBox(Ui::OK);
    // With nothing ticked the first Save asks for a decay. With both rows ticked the second Save
    // reports too many selections.
    wz.SaveClicked();
    Tick(wz, 0);
    Tick(wz, 1);
    wz.SaveClicked();
    EXPECT_EQ(Boxes(), (std::vector<QString>{QStringLiteral("Select Decay|You must select a decay file from the list."),
                                             QStringLiteral("Too many selections|You can select only one plot to be the decay.")}));
    EXPECT_TRUE(Written().empty());
    // Cancel stays true through refusals and turns false only once a save reaches the writer.
    EXPECT_TRUE(wz.Cancel);
    EXPECT_EQ(wz.Page(), FTCSPCSaveWizard::DecayPage);

    // Unticking row 0 leaves row 1, "Sample B", so the writer gets d2 with no prompt.
    Tick(wz, 0, false);
    ExpectWrite();
    wz.SaveClicked();
    ASSERT_EQ(Written().size(), 1u);
    EXPECT_EQ(Written()[0], Pair(d2, 0));
    EXPECT_FALSE(wz.Cancel);
}

// A single decay is ticked in advance; so is the single prompt.
TEST_F(SaveCommandTest, SingleChoicesAreTickedInAdvance) {
    // With one prompt and one decay, row 0 is ticked in advance on each page.
    AddCurve(1, true, true);
    AddCurve(2, false, true);
    FTCSPCSaveWizard wz(w);
    EXPECT_EQ(wz.TickedRows(), QList<int>{0});
    wz.NextClicked();
    EXPECT_EQ(wz.TickedRows(), QList<int>{0});
}

TEST_F(SaveWizardTest, EscapeCancelsFromAnyControl) {
    // Escape is tried from the dialog itself, from the plot list and from the Save button. It must
    // cancel from each of them even with a decay ticked.
    for (int target = 0; target < 3; ++target) {
        SCOPED_TRACE(target);
        FTCSPCSaveWizard wz(w);
        wz.show();
        Tick(wz, 0);
        wz.NextClicked();
        Tick(wz, 0);  // a decay chosen: Escape must still not save
        QWidget* const targets[] = {&wz, wz.lstPlots, wz.cmdButton[FTCSPCSaveWizard::SaveButton]};
        QTest::keyClick(targets[target], Qt::Key_Escape);
        EXPECT_TRUE(wz.Cancel);
        EXPECT_EQ(wz.result(), QDialog::Rejected);
        EXPECT_FALSE(wz.isVisible());
        EXPECT_TRUE(Written().empty());
    }
}

TEST_F(SaveWizardTest, CancelButtonAndWindowCloseCancel) {
    {
        // The Cancel button and closing the window both set Cancel and hide the dialog. Neither
        // writes a file.
        FTCSPCSaveWizard wz(w);
        wz.show();
        QTest::mouseClick(wz.cmdButton[FTCSPCSaveWizard::CancelButton], Qt::LeftButton);
        EXPECT_TRUE(wz.Cancel);
        EXPECT_FALSE(wz.isVisible());
    }
    {
        FTCSPCSaveWizard wz(w);
        wz.show();
        wz.close();
        EXPECT_TRUE(wz.Cancel);
        EXPECT_FALSE(wz.isVisible());
    }
    EXPECT_TRUE(Written().empty());
}

// Saving, then the window closing around it, leaves Cancel False.
TEST_F(SaveWizardTest, SavedWizardIsNotCancelled) {
    FTCSPCSaveWizard wz(w);
    wz.show();
    Tick(wz, 0);
    QTest::mouseClick(wz.cmdButton[FTCSPCSaveWizard::NextButton], Qt::LeftButton);
    Tick(wz, 0);
    QTest::keyClick(wz.lstPlots, Qt::Key_Down);  // a key other than Escape does not close it
    ASSERT_TRUE(wz.isVisible());
    ExpectWrite();
    QTest::mouseClick(wz.cmdButton[FTCSPCSaveWizard::SaveButton], Qt::LeftButton);
    EXPECT_FALSE(wz.Cancel);
    ASSERT_EQ(Written().size(), 1u);
    // Row 0 of the prompt page was ticked, so the saved prompt is p1.
    EXPECT_EQ(Written()[0].second, p1);
}

// With an empty keeper the wizard's constructor logs a critical line, shows a fatal box and then
// throws SaveFatal. That is why the box's answer is queued before construction.
TEST_F(SaveCommandTest, EmptyTreeIsFatal) {
    keeper.Clear();
    bool fatal = false;
    prompt.QueueMsgBox(Ui::OK);  // the fatal box
    try {
        FTCSPCSaveWizard wz(w);
    } catch (const SaveFatal&) {
        fatal = true;
    }
    EXPECT_TRUE(fatal);
    EXPECT_TRUE(LogText().contains(QStringLiteral(":Critical - FTCSPCSaveWizard.Form_Load: AFMain.tvMain.Count <=0 -- Eh?")));
    ASSERT_FALSE(Boxes().empty());
    EXPECT_TRUE(Boxes()[0].startsWith(QStringLiteral("Fatal Error|")));
}

// The picture for people to look at shows the prompt page of a measurement with two prompts
// and two decays, and leaves the program's frame host as it found it.
TEST_F(SaveCommandTest, ScreenshotShowsThePromptPage) {
    // The registry hands over a newly built wizard, owned here by the unique_ptr. Resetting it
    // destroys the wizard before the test checks that the global frame host points back at the
    // fixture's.
    std::unique_ptr<QWidget> shot(ScreenshotRegistry::Create(QStringLiteral("tcspc-save-wizard")));
    auto* wz = dynamic_cast<FTCSPCSaveWizard*>(shot.get());
    ASSERT_NE(wz, nullptr);
    EXPECT_EQ(wz->Page(), FTCSPCSaveWizard::PromptPage);
    EXPECT_EQ(wz->PromptCount(), 2);
    EXPECT_EQ(wz->DecayCount(), 2);
    // The list widget shows the prompt page, so it holds one row per measured prompt.
    EXPECT_EQ(wz->lstPlots->count(), 2);
    shot.reset();
    EXPECT_EQ(MGlobals::FrameHost(), &frameHost);
}
