#include "NumberEntry.h"
#include "ScriptedPrompt.h"
#include "TestMain.h"
#include "UNumeric.h"
#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A wavelength control as the optics dialog sets it up: nm, 200 to 800, showing 500.
struct Counted {
    UNumericModel m;
    int changes = 0;
    int enters = 0;
    explicit Counted(qint32 min = 200, qint32 max = 800, float start = 500.0f) {
        m.OnChange = [this] { ++changes; };
        m.OnEnterKeyPress = [this] { ++enters; };
        m.SetMinMax(min, max);
        m.SetUnits(QStringLiteral("nm"));
        m.SetValue(start);
        changes = 0;
    }
    void Type(const QString& text) {
        m.FocusIn();
        m.ClearSelectAllRequest();   // the box has selected
        m.SetText(text);
    }
};

struct AcceptCase {
    const char* typed;
    qint32 min, max;
    bool accepted;
    float value;     // GetValue afterwards
    qint32 spin;     // the up-down afterwards
    const char* text;
};

void PrintTo(const AcceptCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class UNumericAccept : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(UNumericAccept, EnterTakesOrRefusesTheTypedText) {
    const AcceptCase& c = GetParam();
    Counted n(c.min, c.max, 500.0f);
    n.Type(QString::fromUtf8(c.typed));
    n.m.KeyEnter();
    EXPECT_FLOAT_EQ(n.m.GetValue(), c.value) << c.typed;
    EXPECT_EQ(n.m.SpinValue(), c.spin) << c.typed;
    EXPECT_EQ(n.m.Text(), QString::fromUtf8(c.text)) << c.typed;
    // Refused entries stay selected in the box for another try, with the reason, and the
    // host is not told to move on.
    EXPECT_EQ(n.m.SelectAllRequested(), !c.accepted) << c.typed;
    EXPECT_EQ(n.m.Refusal().isEmpty(), c.accepted) << c.typed;
    EXPECT_EQ(n.changes, 1);
    EXPECT_EQ(n.enters, c.accepted ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UNumericAccept,
    ::testing::Values(
        AcceptCase{"532.4", 200, 800, true, 532.4f, 532, "532.4 nm"},
        AcceptCase{"532.4 nm", 200, 800, true, 532.4f, 532, "532.4 nm"},   // units typed too
        AcceptCase{"532.4 NM", 200, 800, true, 532.4f, 532, "532.4 nm"},   // in any case
        AcceptCase{"  610 ", 200, 800, true, 610.0f, 610, "610 nm"},
        AcceptCase{"799.6", 200, 800, true, 799.6f, 800, "799.6 nm"},      // up-down rounds to 800
        AcceptCase{"800", 200, 800, true, 800.0f, 800, "800 nm"},
        AcceptCase{"200", 200, 800, true, 200.0f, 200, "200 nm"},
        AcceptCase{"450.26", 200, 800, true, 450.26f, 450, "450.3 nm"},    // shown to one decimal
        AcceptCase{"800.4", 200, 800, false, 500.0f, 500, "800.4"},        // above the maximum
        AcceptCase{"900", 200, 800, false, 500.0f, 500, "900"},
        AcceptCase{"199.9", 200, 800, false, 500.0f, 500, "199.9"},        // below the minimum
        AcceptCase{"abc", 200, 800, false, 500.0f, 500, "abc"},            // not a number
        AcceptCase{"", 200, 800, false, 500.0f, 500, ""},
        AcceptCase{"0", -10, 800, true, 0.0f, 0, "0 nm"},                  // zero within the limits
        AcceptCase{"0", 200, 800, false, 500.0f, 500, "0"},                // zero outside them
        AcceptCase{"0.0", -10, 800, true, 0.0f, 0, "0 nm"},                // any form of zero
        AcceptCase{"12abc", 0, 800, false, 500.0f, 500, "12abc"}),         // a leading number is not enough
    [](const auto& info) { return TestMain::CaseName(info.param.typed, static_cast<long>(info.index)); });

TEST(UNumeric, LeavingTheBoxWithLettersKeepsThemUntilCorrectedOrReplaced) {
    Counted n;
    n.m.SetValue(532.4f);
    n.Type(QStringLiteral("xyz"));
    EXPECT_FALSE(n.m.Accept(true));
    EXPECT_EQ(n.m.Text(), QStringLiteral("xyz"));
    EXPECT_FLOAT_EQ(n.m.GetValue(), 532.4f);
    EXPECT_EQ(n.m.Refusal(), QStringLiteral("\"xyz\" is not a number.\n\nPlease enter a value from 200 to 800 nm."));
    // A value the host sets replaces the refused text.
    n.m.SetValue(532.4f);
    EXPECT_EQ(n.m.Text(), QStringLiteral("532 nm"));
    EXPECT_TRUE(n.m.Refusal().isEmpty());
}

TEST(UNumeric, SetValueKeepsTheFractionAndMovesTheUpDownToTheWholeNumber) {
    Counted n;
    n.m.SetValue(532.4f);
    EXPECT_EQ(n.m.SpinValue(), 532);
    EXPECT_FLOAT_EQ(n.m.GetValue(), 532.4f);
    EXPECT_EQ(n.m.Text(), QStringLiteral("532 nm"));
    EXPECT_EQ(n.changes, 1);
    // The same whole number: the up-down does not move, so no change event.
    n.m.SetValue(531.6f);
    EXPECT_EQ(n.changes, 1);
    EXPECT_FLOAT_EQ(n.m.GetValue(), 531.6f);
    // Halves go to the even number.
    n.m.SetValue(600.5f);
    EXPECT_EQ(n.m.SpinValue(), 600);
}

TEST(UNumeric, ArrowKeysStepWithinTheLimitsAndAlwaysRaiseChange) {
    Counted n(200, 800, 799.0f);
    n.m.KeyUp();
    EXPECT_EQ(n.m.SpinValue(), 800);
    EXPECT_EQ(n.m.Text(), QStringLiteral("800 nm"));
    EXPECT_FLOAT_EQ(n.m.GetValue(), 800.0f);
    const int afterFirst = n.changes;
    EXPECT_GE(afterFirst, 1);
    n.m.KeyUp();   // at the maximum: nothing moves, the host still hears of it
    EXPECT_EQ(n.m.SpinValue(), 800);
    EXPECT_EQ(n.m.Text(), QStringLiteral("800 nm"));
    EXPECT_EQ(n.changes, afterFirst + 1);

    Counted low(200, 800, 200.0f);
    low.m.KeyDown();
    EXPECT_EQ(low.m.SpinValue(), 200);
    EXPECT_EQ(low.changes, 1);
    low.m.KeyUp();
    low.m.KeyDown();
    EXPECT_EQ(low.m.SpinValue(), 200);
}

TEST(UNumeric, FocusInCutsTheUnitsAndTheBlankBeforeThem) {
    Counted n;
    n.m.SetText(QStringLiteral("12.5 nm"));
    n.m.FocusIn();
    EXPECT_EQ(n.m.Text(), QStringLiteral("12.5"));
    // Without units in the text it stays as typed.
    n.m.SetText(QStringLiteral("640"));
    n.m.FocusIn();
    EXPECT_EQ(n.m.Text(), QStringLiteral("640"));
}

// ---- The widget, driven by real key and focus events -----------------------------------------

TEST(UNumericWidget, TypingAndEnterRaiseBothEvents) {
    UNumeric w;
    w.SetMinMax(200, 800);
    w.SetUnits(QStringLiteral("nm"));
    w.SetValue(500.0f);
    QSignalSpy changes(&w, &UNumeric::ChangeEvent);
    QSignalSpy enters(&w, &UNumeric::EnterKeyPressEvent);
    QLineEdit* box = w.TextBox();
    box->clear();
    QTest::keyClicks(box, QStringLiteral("532.4"));
    EXPECT_EQ(changes.count(), 5);   // every other key raises the change first
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->text(), QStringLiteral("532.4 nm"));
    EXPECT_FLOAT_EQ(w.GetValue(), 532.4f);
    EXPECT_EQ(w.Model().SpinValue(), 532);
    EXPECT_EQ(enters.count(), 1);
    EXPECT_EQ(changes.count(), 6);
}

TEST(UNumericWidget, ATooLargeNumberStaysInTheBoxAndTheFormsCommitRefusesIt) {
    Ui::ScriptedPrompt prompt;
    QDialog form;
    form.setWindowTitle(QStringLiteral("System Optics Control"));
    auto* w = new UNumeric(&form);
    w->SetMinMax(250, 850);
    w->SetUnits(QStringLiteral("nm"));
    w->SetValue(450.0f);
    QLineEdit* box = w->TextBox();
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(box, &in);
    EXPECT_EQ(box->text(), QStringLiteral("450"));
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("199"));
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(box, &out);
    EXPECT_EQ(box->text(), QStringLiteral("199"));
    EXPECT_FLOAT_EQ(w->GetValue(), 450.0f);

    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(NumberEntry::CommitFields(&form));
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("\"199\" is out of range.\n\nPlease enter a value from 250 to 850 nm."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("System Optics Control"));
    EXPECT_FLOAT_EQ(w->GetValue(), 450.0f);

    // Corrected, the commit takes it.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("612"));
    EXPECT_TRUE(NumberEntry::CommitFields(&form));
    EXPECT_FLOAT_EQ(w->GetValue(), 612.0f);
    EXPECT_EQ(prompt.Pending(), 0u);
}

TEST(UNumericWidget, EnterOnARefusedNumberShowsTheRangeAndStaysInTheBox) {
    Ui::ScriptedPrompt prompt;
    UNumeric w;
    w.SetMinMax(250, 850);
    w.SetUnits(QStringLiteral("nm"));
    w.SetValue(450.0f);
    QSignalSpy enters(&w, &UNumeric::EnterKeyPressEvent);
    QLineEdit* box = w.TextBox();
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("abc"));
    prompt.QueueMsgBox(Ui::OK);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("\"abc\" is not a number.\n\nPlease enter a value from 250 to 850 nm."));
    EXPECT_EQ(box->text(), QStringLiteral("abc"));
    EXPECT_EQ(box->selectedText(), QStringLiteral("abc"));
    EXPECT_EQ(enters.count(), 0);
    EXPECT_FLOAT_EQ(w.GetValue(), 450.0f);
}

TEST(UNumericWidget, UpDownButtonsStopAtTheLimitsAndDisablingDisablesBoth) {
    UNumeric w;
    w.SetMinMax(0, 2);
    w.SetUnits(QStringLiteral("mm"));
    w.SetValue(1.0f);
    QSignalSpy changes(&w, &UNumeric::ChangeEvent);
    w.UpButton()->click();
    w.UpButton()->click();
    EXPECT_EQ(w.TextBox()->text(), QStringLiteral("2 mm"));
    EXPECT_EQ(changes.count(), 1);   // the up-down does not move past its maximum
    QTest::keyClick(w.TextBox(), Qt::Key_Down);
    EXPECT_EQ(w.TextBox()->text(), QStringLiteral("1 mm"));

    w.SetEnabled(false);
    EXPECT_FALSE(w.TextBox()->isEnabled());
    EXPECT_FALSE(w.UpButton()->isEnabled());
    EXPECT_FALSE(w.DownButton()->isEnabled());
    EXPECT_FALSE(w.Enabled());
}

} // namespace
