// Which prompt and decay the Save command hands to the TCSPC data-set writer: directly when
// there is no choice, the selected SAFE pair, or the user's choice in the save wizard.
#include "SaveFixture.h"
#include "FFileReplace.h"
#include <QPushButton>
#include <QTest>

namespace {
const QString kNoDecays = QStringLiteral("There are no measured decays.\r\n\r\nValdane Corvel Aslit EVQ files must contain at least one decay.");
}

// Trees without a choice to make: one writer call, or a box and nothing written.
TEST_F(SaveCommandTest, PairWithoutChoice) {
    struct Case {
        const char* name;
        std::vector<std::pair<bool, bool>> curves;  // (prompt, valid) as Plot-1, Plot-2, ...
        int decayPlot, promptPlot;                  // expected writer call (0: none / no prompt)
        const char* box;                            // expected box "title|text", or nullptr
    };
    const QString noValid = QStringLiteral("Save|There are no valid data plots to save.");
    const QString noDecay = QStringLiteral("Save|") + kNoDecays;
    const Case cases[] = {
        {"prompt and decay", {{true, true}, {false, true}}, 2, 1, nullptr},
        {"decay alone", {{false, true}}, 1, 0, nullptr},
        {"unmeasured prompt is no prompt", {{true, false}, {false, true}}, 2, 0, nullptr},
        {"unmeasured second decay is no choice", {{true, true}, {false, true}, {false, false}}, 2, 1, nullptr},
        {"nothing measured", {{true, false}, {false, false}}, 0, 0, "novalid"},
        {"root only", {}, 0, 0, "novalid"},
        {"prompt alone", {{true, true}}, 0, 0, "nodecay"},
        {"two prompts, no decay", {{true, true}, {true, true}}, 0, 0, "nodecay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keeper.Clear();
        ClearWritten();
        prompt.Clear();
        root = tree.Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("TCSPC"), QStringLiteral("TICK"));
        std::vector<qint32> h{0};
        int n = 0;
        for (auto [isPrompt, valid] : c.curves) h.push_back(AddCurve(++n, isPrompt, valid));
        if (c.box) prompt.QueueMsgBox(Ui::OK);
        else ExpectWrite();

        w.SavePair();

        EXPECT_EQ(ModalShows(), 0) << "no wizard without a choice";
        if (c.box) {
            EXPECT_TRUE(Written().empty());
            ASSERT_EQ(Boxes().size(), 1u);
            EXPECT_EQ(Boxes()[0], std::string(c.box) == "novalid" ? noValid : noDecay);
            EXPECT_EQ(prompt.Asks()[0].Style, Ui::Information);
        } else {
            EXPECT_TRUE(Boxes().empty());
            ASSERT_EQ(Written().size(), 1u);
            EXPECT_EQ(Written()[0].first, h[static_cast<size_t>(c.decayPlot)]);
            EXPECT_EQ(Written()[0].second, c.promptPlot ? h[static_cast<size_t>(c.promptPlot)] : 0);
        }
    }
}

TEST_F(SaveCommandTest, PairLogsCountsAndOutcome) {
    AddCurve(1, true, true);
    AddCurve(2, false, true);
    ExpectWrite();
    w.SavePair();
    const QString log = LogText();
    EXPECT_TRUE(log.contains(QStringLiteral("AFMain.SavePair: there are 1 valid prompt plots and 1 valid decay plots")));
    EXPECT_TRUE(log.contains(QStringLiteral("AFMain.SavePair: OK")));

    keeper.Clear();
    root = tree.Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("TCSPC"), QStringLiteral("TICK"));
    AddCurve(1, true, true);
    prompt.Clear();
    prompt.QueueMsgBox(Ui::OK);
    w.SavePair();
    EXPECT_TRUE(LogText().contains(QStringLiteral("AFMain.SavePair: no measured decays, aborting")));
}

// Two decays: the wizard opens on the prompt page with the only prompt ticked, and its choice
// reaches the writer.
TEST_F(SaveCommandTest, TwoDecaysBringTheWizard) {
    const qint32 p = AddCurve(1, true, true, QStringLiteral("IRF"));
    AddCurve(2, false, true, QStringLiteral("Decay 420 nm"));
    const qint32 d2 = AddCurve(3, false, true, QStringLiteral("Decay 450 nm"));
    prompt.QueueModal([&](QDialog& dlg) {
        auto& wz = dynamic_cast<FTCSPCSaveWizard&>(dlg);
        EXPECT_EQ(wz.Page(), FTCSPCSaveWizard::PromptPage);
        EXPECT_EQ(Captions(wz), QStringList{QStringLiteral("IRF")});
        EXPECT_EQ(wz.TickedRows(), QList<int>{0});
        EXPECT_FALSE(wz.cmdButton[FTCSPCSaveWizard::BackButton]->isEnabled());
        wz.cmdButton[FTCSPCSaveWizard::NextButton]->click();
        EXPECT_EQ(wz.Page(), FTCSPCSaveWizard::DecayPage);
        EXPECT_EQ(Captions(wz), (QStringList{QStringLiteral("Decay 420 nm"), QStringLiteral("Decay 450 nm")}));
        EXPECT_TRUE(wz.TickedRows().isEmpty()) << "two decays: none ticked in advance";
        Tick(wz, 1);
        wz.cmdButton[FTCSPCSaveWizard::SaveButton]->click();
        return wz.result();
    });
    ExpectWrite();
    w.SavePair();
    ASSERT_EQ(ModalShows(), 1);
    EXPECT_EQ(prompt.Asks()[0].DialogClass, QStringLiteral("FTCSPCSaveWizard"));
    EXPECT_EQ(prompt.Asks()[0].Title, QStringLiteral("TCSPC Save Wizard"));
    ASSERT_EQ(Written().size(), 1u);
    EXPECT_EQ(Written()[0], Pair(d2, p));
    const QString log = LogText();
    EXPECT_TRUE(log.contains(QStringLiteral("AFMain.SavePair: showing TCSPC save wizard")));
    EXPECT_FALSE(log.contains(QStringLiteral("AFMain.SavePair: save cancelled")));
}

TEST_F(SaveCommandTest, CancelledWizardWritesNothing) {
    AddCurve(1, false, true);
    AddCurve(2, false, true);
    prompt.QueueModal([](QDialog& dlg) {
        dynamic_cast<FTCSPCSaveWizard&>(dlg).cmdButton[FTCSPCSaveWizard::CancelButton]->click();
        return dlg.result();
    });
    w.SavePair();
    EXPECT_TRUE(Written().empty());
    const QString log = LogText();
    EXPECT_TRUE(log.contains(QStringLiteral("AFMain.SavePair: save cancelled")));
    EXPECT_TRUE(log.endsWith(QStringLiteral("AFMain.SavePair: OK\r\n")));
}

// No measured prompt: the decay page comes first, Back stays off and no prompt is saved.
TEST_F(SaveCommandTest, NoPromptOpensOnTheDecayPage) {
    AddCurve(1, true, false);  // a prompt never measured
    AddCurve(2, false, true);
    const qint32 d = AddCurve(3, false, true);
    prompt.QueueModal([&](QDialog& dlg) {
        auto& wz = dynamic_cast<FTCSPCSaveWizard&>(dlg);
        EXPECT_EQ(wz.Page(), FTCSPCSaveWizard::DecayPage);
        EXPECT_FALSE(wz.cmdButton[FTCSPCSaveWizard::BackButton]->isEnabled());
        EXPECT_TRUE(wz.cmdButton[FTCSPCSaveWizard::NextButton]->isHidden());
        EXPECT_FALSE(wz.cmdButton[FTCSPCSaveWizard::SaveButton]->isHidden());
        Tick(wz, 1);
        wz.cmdButton[FTCSPCSaveWizard::SaveButton]->click();
        return dlg.result();
    });
    ExpectWrite();
    w.SavePair();
    ASSERT_EQ(Written().size(), 1u);
    EXPECT_EQ(Written()[0], Pair(d, 0));
}

// Next with no prompt ticked: the decay goes alone.
TEST_F(SaveCommandTest, NoPromptTickedSavesTheDecayAlone) {
    AddCurve(1, true, true);
    const qint32 d = AddCurve(2, false, true);
    AddCurve(3, false, true);
    prompt.QueueModal([&](QDialog& dlg) {
        auto& wz = dynamic_cast<FTCSPCSaveWizard&>(dlg);
        Tick(wz, 0, false);
        wz.cmdButton_Click(FTCSPCSaveWizard::NextButton);
        EXPECT_EQ(wz.Page(), FTCSPCSaveWizard::DecayPage);
        EXPECT_TRUE(wz.cmdButton[FTCSPCSaveWizard::BackButton]->isEnabled()) << "prompts exist";
        Tick(wz, 0);
        wz.cmdButton_Click(FTCSPCSaveWizard::SaveButton);
        return dlg.result();
    });
    ExpectWrite();
    w.SavePair();
    ASSERT_EQ(Written().size(), 1u);
    EXPECT_EQ(Written()[0], Pair(d, 0));
}

// SAFE mode: the selected pair goes straight to the writer; the root (or nothing selected)
// leaves the choice to the wizard.
TEST_F(SaveCommandTest, SafeModeSavesTheSelectedPair) {
    w.fSAFEMode = true;
    const SafePair a = AddPair(1);
    const SafePair b = AddPair(3);
    struct Case {
        const char* name;
        qint32 current;
        qint16 mode;
        Pair expected;  // (0, 0): the wizard
    };
    const Case cases[] = {
        {"pair folder", b.folder, 1, {b.decay, b.prompt}},
        {"prompt of a pair", a.prompt, 1, {a.decay, a.prompt}},
        {"decay of a pair", a.decay, 1, {a.decay, a.prompt}},
        {"root", root, 1, {0, 0}},
        {"nothing current", 0, 1, {0, 0}},
        {"not the TCSPC mode", b.folder, 13, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearWritten();
        prompt.Clear();
        w.hCurrentItem = c.current;
        presentMode.emplace(w, c.mode);
        if (c.expected.first == 0) prompt.QueueModal(QDialog::Rejected);
        else ExpectWrite();
        w.SavePair();
        if (c.expected.first == 0) {
            EXPECT_EQ(ModalShows(), 1);
            EXPECT_TRUE(Written().empty());
        } else {
            EXPECT_EQ(ModalShows(), 0);
            ASSERT_EQ(Written().size(), 1u);
            EXPECT_EQ(Written()[0], c.expected);
        }
    }
}

// SAFE mode: only measured curves of the selected pair go into the file.
TEST_F(SaveCommandTest, SafeModeLeavesAnUnmeasuredPartnerOut) {
    w.fSAFEMode = true;
    const SafePair a = AddPair(1);
    const SafePair b = AddPair(3);
    keeper.ItemData(a.prompt)->SetDataValid(false);   // the pair's prompt was never measured
    w.hCurrentItem = a.decay;
    ExpectWrite();
    w.SavePair();
    ASSERT_EQ(Written().size(), 1u);
    EXPECT_EQ(Written()[0], Pair(a.decay, 0));

    // An unmeasured decay leaves the choice to the ordinary rule: here one measured prompt
    // and one measured decay are left, so they are saved together.
    ClearWritten();
    keeper.ItemData(b.decay)->SetDataValid(false);
    w.hCurrentItem = b.folder;
    ExpectWrite();
    w.SavePair();
    ASSERT_EQ(Written().size(), 1u);
    EXPECT_EQ(Written()[0], Pair(a.decay, b.prompt));
}

// SAFE mode still refuses a tree without a measured decay, whatever is selected.
TEST_F(SaveCommandTest, SafeModeStillNeedsAMeasuredDecay) {
    w.fSAFEMode = true;
    const qint32 folder = tree.Add(root, MeasurementTree::Child, QStringLiteral("{P}"), QStringLiteral("New Pair"));
    auto f = std::make_shared<CTreeItem>();
    f->SetItemType(TreeItemType::NoData);
    keeper.SetItemData(folder, f);
    AddCurve(1, true, true, QString(), folder);
    AddCurve(2, false, false, QString(), folder);
    w.hCurrentItem = folder;
    prompt.QueueMsgBox(Ui::OK);
    w.SavePair();
    EXPECT_TRUE(Written().empty());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], QStringLiteral("Save|") + kNoDecays);
}

// The wizard as the real dialog: a click on its Save button closes it and writes.
TEST_F(SaveCommandTest, WizardButtonsByMouse) {
    const qint32 p = AddCurve(1, true, true);
    const qint32 d = AddCurve(2, false, true);
    AddCurve(3, false, true);
    FTCSPCSaveWizard wz(w);
    wz.show();
    QTest::mouseClick(wz.cmdButton[FTCSPCSaveWizard::NextButton], Qt::LeftButton);
    ASSERT_EQ(wz.Page(), FTCSPCSaveWizard::DecayPage);
    Tick(wz, 0);
    // The file is there already: the writer's replace question shows whether the wizard is
    // still up while the writer asks.
    const QString path = ExpectWrite();
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    bool visibleWhileWriting = true;
    prompt.QueueModal([&](QDialog& dlg) {
        visibleWhileWriting = wz.isVisible();
        dynamic_cast<FFileReplace&>(dlg).ButtonClick(0);   // replace it
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(wz.cmdButton[FTCSPCSaveWizard::SaveButton], Qt::LeftButton);
    ASSERT_EQ(Written().size(), 1u);
    EXPECT_EQ(Written()[0], Pair(d, p));
    EXPECT_FALSE(visibleWhileWriting) << "the wizard is out of the way of the writer's file dialog";
    EXPECT_FALSE(wz.Cancel);
    EXPECT_EQ(wz.result(), QDialog::Accepted);
    EXPECT_FALSE(wz.isVisible());
}
