// The item properties and comment dialogs: what they show for an item in each kind of mode,
// and what Apply, OK, Escape and Cancel do to the item and its node.
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FItemProperties.h"
#include "FTreeItemDescription.h"
#include "MeasurementTree.h"
#include "TestHome.h"
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Fixture for both dialogs: one top-level node keyed "Plot-2" with a decay item of known times,
// peak and positions, so each test reads fixed values back through the dialogs.
class ItemDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // The keeper is bound to tree before the node is added and before any item is handed to it
        // with SetItemData.
        keeper.Initialise(tree);
        node = tree.Add(0, MeasurementTree::Last, QStringLiteral("Plot-2"), QStringLiteral("Decay 1"), QStringLiteral("TICK"));
        item = std::make_shared<CTreeItem>();
        item->AsDecay();
        item->SetItemName(QStringLiteral("Decay 1"));
        item->SetRealTime(60.0f);
        item->SetLiveTime(59.5f);
        item->SetDataPeak(1234.0f);
        item->SetDataPeakChan(88);
        // Slot 1 holds 500 and 45 and is shown as the excitation pair; slot 2 holds -1 in both,
        // which PropertiesShowTheItem expects to read as "n/a / n/a" for emission 1.
        item->SetMonoPos(1, 500);
        item->SetMopolPos(1, 45.0f);
        item->SetMonoPos(2, -1);
        item->SetMopolPos(2, -1.0f);
        keeper.SetItemData(node, item);
    }
    // kindChoice: the item may be made a prompt or a decay (Lifetime's items); sweeps: the
    // card whose sweep values the MCS page shows.
    std::unique_ptr<FItemProperties> Open(bool kindChoice, FItemProperties::SweepCard sweeps = FItemProperties::SweepCard::None) {
        FItemProperties::Surroundings around;
        around.Tree = &tree;
        around.Keeper = &keeper;
        around.KindChoice = kindChoice;
        around.Sweeps = sweeps;
        // Maps a dwell index i to 0.25 * 2^i: with FMCS_iDwellIndex 3 that is 0.25 * 8 = 2, shown
        // as "2 ns/ch" on the MCS page.
        around.FastMCSCal = [](qint32 i) { return 0.25f * float(1 << i); };
        // The surroundings are moved into the dialog, and SetItem then loads the node's item, so
        // the returned dialog already shows it.
        auto d = std::make_unique<FItemProperties>(std::move(around));
        d->SetItem(node);
        return d;
    }
    TestHome home;
    MeasurementTree tree;
    CTreeItemStorageIUnknown keeper;
    qint32 node = 0;
    std::shared_ptr<CTreeItem> item;
};

} // namespace

// A fresh dialog shows every field with its unit, shows "Not started yet" for an item with no
// start, hides the MCS page without a sweep card, and keeps Apply off until something is edited.
TEST_F(ItemDialogs, PropertiesShowTheItem) {
    auto d = Open(true);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Decay 1 Properties"));
    EXPECT_EQ(d->txtName->text(), QStringLiteral("Decay 1"));
    EXPECT_TRUE(d->cboType->isEnabled());
    EXPECT_EQ(d->cboType->currentText(), QStringLiteral("Decay"));
    EXPECT_EQ(d->Value(QStringLiteral("Real Time:")), QStringLiteral("60 seconds"));
    EXPECT_EQ(d->Value(QStringLiteral("Live Time:")), QStringLiteral("59.5 seconds"));
    EXPECT_EQ(d->Value(QStringLiteral("Peak Data:")), QStringLiteral("1234 counts"));
    EXPECT_EQ(d->Value(QStringLiteral("Start Date:")), QStringLiteral("Not started yet"));
    EXPECT_EQ(d->Value(QStringLiteral("Excitation Mono/Mopol:")), QStringLiteral("500nm / 45 deg"));
    EXPECT_EQ(d->Value(QStringLiteral("Emission Mono/Mopol 1:")), QStringLiteral("n/a / n/a"));
    EXPECT_FALSE(d->McsPageShown());
    EXPECT_FALSE(d->ApplyEnabled());

    // Steady state: no kinds to choose.
    auto ss = Open(false);
    // With kindChoice false the kind combo gets no entries and is disabled.
    EXPECT_EQ(ss->cboType->count(), 0);
    EXPECT_FALSE(ss->cboType->isEnabled());
}

// While sweeps remain the count reads done of total: 100 - 10 = 90 gives "90 of 100". A peak
// preset left unset shows "disabled", and live time is "n/a" for these items.
TEST_F(ItemDialogs, FastMcsItemsShowTheirSweeps) {
    item->FMCS_iDwellIndex = 3;
    item->FMCS_iRange = 1024;
    item->FMCS_lSweeps = 100;
    item->FMCS_lSweepsRemaining = 10;
    item->SetDataValid(true);
    auto d = Open(true, FItemProperties::SweepCard::FastMCS);
    EXPECT_TRUE(d->McsPageShown());
    EXPECT_EQ(d->Value(QStringLiteral("Sweeps:")), QStringLiteral("90 of 100"));
    EXPECT_EQ(d->Value(QStringLiteral("Peak Preset:")), QStringLiteral("disabled"));
    EXPECT_EQ(d->Value(QStringLiteral("Time per Channel:")), QStringLiteral("2 ns/ch"));
    EXPECT_EQ(d->Value(QStringLiteral("Channel per Sweep:")), QStringLiteral("1024 ch"));
    EXPECT_EQ(d->Value(QStringLiteral("Live Time:")), QStringLiteral("n/a"));
    // With none remaining only the total "100" is shown, and a preset of 5000 is shown as counts.
    item->FMCS_lSweepsRemaining = 0;
    item->FMCS_lPeakPreset = 5000;
    auto done = Open(true, FItemProperties::SweepCard::FastMCS);
    EXPECT_EQ(done->Value(QStringLiteral("Sweeps:")), QStringLiteral("100"));
    EXPECT_EQ(done->Value(QStringLiteral("Peak Preset:")), QStringLiteral("5000 counts"));
}

TEST_F(ItemDialogs, ApplyWritesNameKindAndCleanedComment) {
    auto d = Open(true);
    d->show();
    d->txtName->setFocus();
    d->txtName->setText(QStringLiteral("  Lamp  "));
    // Apply is checked to be on only after this key release on the edited field.
    QTest::keyRelease(d->txtName, Qt::Key_A);
    EXPECT_TRUE(d->ApplyEnabled());
    // Index 0 of the kind combo is the prompt kind, as the item's type after Apply shows.
    d->cboType->setCurrentIndex(0);
    d->txtComment->setPlainText(QStringLiteral("\n\nabc\n"));
    QTest::keyRelease(d->txtComment, Qt::Key_C);
    // The name is trimmed of spaces and goes to the item, the tree node's text and the window
    // title. The comment loses its leading and trailing line breaks. Apply turns itself off again
    // afterwards.
    d->Apply();
    EXPECT_EQ(item->ItemName(), QStringLiteral("Lamp"));
    EXPECT_EQ(tree.Text(node), QStringLiteral("Lamp"));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Lamp Properties"));
    EXPECT_EQ(item->ItemType(), TreeItemType::Prompt);
    EXPECT_EQ(item->Comment(), QStringLiteral("abc"));
    EXPECT_FALSE(d->ApplyEnabled());
}

TEST_F(ItemDialogs, EscapeInTheNameRestoresItAndKeepsTheDialogOpen) {
    auto d = Open(true);
    d->show();
    d->txtName->setFocus();
    d->txtName->setText(QStringLiteral("Other"));
    QTest::keyRelease(d->txtName, Qt::Key_B);
    // Escape in the name field restores the item's name without closing or cancelling the dialog,
    // so the following OK writes the unchanged name back.
    QTest::keyClick(d->txtName, Qt::Key_Escape);
    EXPECT_EQ(d->txtName->text(), QStringLiteral("Decay 1"));
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->Cancel);
    d->OkClick();
    EXPECT_EQ(item->ItemName(), QStringLiteral("Decay 1"));
}

TEST_F(ItemDialogs, ItemsWithoutCommentsShowTheFixedText) {
    // An item that cannot take a comment shows fixed text in a disabled field, and Apply does not
    // store that text as its comment.
    item->SetCanComment(false);
    auto d = Open(true);
    EXPECT_EQ(d->txtComment->toPlainText(), QStringLiteral("This item cannot have an associated comment."));
    EXPECT_FALSE(d->txtComment->isEnabled());
    d->Apply();
    EXPECT_TRUE(item->Comment().isEmpty());
    d->CancelClick();
    EXPECT_TRUE(d->Cancel);
}

TEST_F(ItemDialogs, CommentDialogButtons) {
    FTreeItemDescription d;
    d.txtItemDescription->setPlainText(QStringLiteral("one\ntwo"));
    // OK stores the text with each "\n" made "\r\n". The box holds at most 256 characters, so 300
    // are cut to 256. Cancel leaves ToolTipText empty. CommentToStore drops CRLF pairs at both
    // ends.
    d.OkClick();
    EXPECT_FALSE(d.Cancel);
    EXPECT_EQ(d.ToolTipText, QStringLiteral("one\r\ntwo"));
    FTreeItemDescription c;
    c.txtItemDescription->setPlainText(QString(300, QLatin1Char('x')));
    EXPECT_EQ(c.txtItemDescription->toPlainText().size(), 256);
    c.ClearClick();
    EXPECT_TRUE(c.txtItemDescription->toPlainText().isEmpty());
    c.CancelClick();
    EXPECT_TRUE(c.Cancel);
    EXPECT_TRUE(c.ToolTipText.isEmpty());
    EXPECT_EQ(FItemProperties::CommentToStore(QStringLiteral("\r\n\r\nabc\r\n")), QStringLiteral("abc"));
}
