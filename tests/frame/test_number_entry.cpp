// The number check of typed values: what it takes and how it refuses, the input box that asks
// again, and the spin boxes that keep a refused text for correction instead of Qt's silent
// corrections (400 becoming 40, 96 becoming 95, "abc" becoming the last value).
#include "CheckedSpinBox.h"
#include "NumberEntry.h"
#include "ScriptedPrompt.h"
#include "TestMain.h"
#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using Kind = Ui::ScriptedPrompt::Kind;

NumberEntry::Limits Delay() {
    NumberEntry::Limits l;
    l.Min = 0;
    l.Max = 95;
    l.Whole = true;
    l.Unit = QStringLiteral("ns");
    return l;
}

struct CheckCase {
    const char* typed;
    bool taken;
    double value;          // when taken
    const char* refusal;   // when refused
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class NumberCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(NumberCheck, TakesANumberWithinTheRangeAndRefusesTheRestSayingTheRange) {
    const CheckCase& c = GetParam();
    const NumberEntry::Result r = NumberEntry::Check(QString::fromUtf8(c.typed), Delay());
    ASSERT_EQ(r.Taken(), c.taken);
    if (c.taken) {
        EXPECT_DOUBLE_EQ(*r.Value, c.value);
    }
    else EXPECT_EQ(r.Refusal, QString::fromUtf8(c.refusal));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberCheck,
    ::testing::Values(
        CheckCase{"30", true, 30, ""},
        CheckCase{" 95 ", true, 95, ""},
        CheckCase{"0", true, 0, ""},
        CheckCase{"12 ns", true, 12, ""},                  // the unit may be typed too
        CheckCase{"12NS", true, 12, ""},
        CheckCase{"12.5", true, 12, ""},                   // whole numbers: halves to even
        CheckCase{"95.4", true, 95, ""},
        CheckCase{"+7", true, 7, ""},
        CheckCase{"5e1", true, 50, ""},
        CheckCase{"abc", false, 0, "\"abc\" is not a number.\n\nPlease enter a value from 0 to 95 ns."},
        CheckCase{"12abc", false, 0, "\"12abc\" is not a number.\n\nPlease enter a value from 0 to 95 ns."},
        CheckCase{".", false, 0, "\".\" is not a number.\n\nPlease enter a value from 0 to 95 ns."},
        CheckCase{"1,5", false, 0, "\"1,5\" is not a number.\n\nPlease enter a value from 0 to 95 ns."},
        CheckCase{"", false, 0, "Please enter a value from 0 to 95 ns."},
        CheckCase{"96", false, 0, "\"96\" is out of range.\n\nPlease enter a value from 0 to 95 ns."},
        CheckCase{"95.6", false, 0, "\"95.6\" is out of range.\n\nPlease enter a value from 0 to 95 ns."},
        CheckCase{"-1", false, 0, "\"-1\" is out of range.\n\nPlease enter a value from 0 to 95 ns."},
        CheckCase{"1e9", false, 0, "\"1e9\" is out of range.\n\nPlease enter a value from 0 to 95 ns."}),
    [](const auto& info) { return TestMain::CaseName(info.param.typed, static_cast<long>(info.index)); });

TEST(NumberEntry, AnExcludedMinimumIsSaidAndRefused) {
    NumberEntry::Limits l;
    l.Min = 0;
    l.Max = 86400;
    l.MinExcluded = true;
    l.Unit = QStringLiteral("s");
    EXPECT_EQ(NumberEntry::RangeText(l), QStringLiteral("above 0 up to 86400 s"));
    EXPECT_FALSE(NumberEntry::Check(QStringLiteral("0"), l).Taken());
    EXPECT_DOUBLE_EQ(*NumberEntry::Check(QStringLiteral("0.1"), l).Value, 0.1);
}

// A field checks a typed number in its own locale: the decimal sign is the locale's (or a
// point where the locale does not group with one), and a group sign makes no number.
TEST(NumberEntry, AFieldsLocaleGivesTheDecimalSignAndNoGroupSign) {
    NumberEntry::Limits l;
    l.Min = 0;
    l.Max = 86400;
    l.Unit = QStringLiteral("s");
    struct Case {
        QLocale::Language Language;
        const char* Typed;
        double Value;   // NaN: refused as not a number
    };
    const double no = std::nan("");
    for (const Case& k : {Case{QLocale::C, "3.5", 3.5}, Case{QLocale::C, "3,5", no}, Case{QLocale::C, "1,000", no},
                          Case{QLocale::C, "1e3", 1000}, Case{QLocale::German, "3,5", 3.5}, Case{QLocale::German, "1.000", no},
                          Case{QLocale::German, "3.5", no}}) {
        SCOPED_TRACE(std::string(k.Typed) + " in " + QLocale::languageToString(k.Language).toStdString());
        const NumberEntry::Result r = NumberEntry::Check(QString::fromLatin1(k.Typed), l, QLocale(k.Language));
        if (std::isnan(k.Value)) {
            EXPECT_FALSE(r.Taken());
            EXPECT_TRUE(r.Refusal.contains(QStringLiteral("is not a number"))) << r.Refusal.toStdString();
        } else {
            ASSERT_TRUE(r.Taken());
            EXPECT_DOUBLE_EQ(*r.Value, k.Value);
        }
    }
}

TEST(NumberEntry, TheInputBoxIsAskedAgainWithTheRefusedAnswerUntilANumberInRangeOrCancel) {
    Ui::ScriptedPrompt prompt;
    prompt.QueueInput(QStringLiteral("abc"));
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueInput(QStringLiteral("96"));
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueInput(QStringLiteral("40"));
    const std::optional<double> v = NumberEntry::Ask(QStringLiteral("Delay (0-95)"), QStringLiteral("Delays"), QStringLiteral("12"), Delay());
    ASSERT_TRUE(v);
    EXPECT_DOUBLE_EQ(*v, 40);
    const auto& asks = prompt.Asks();
    ASSERT_EQ(asks.size(), 5u);
    EXPECT_EQ(asks[0].DefaultText, QStringLiteral("12"));
    EXPECT_EQ(asks[1].kind, Kind::MsgBox);
    EXPECT_EQ(asks[1].Text, QStringLiteral("\"abc\" is not a number.\n\nPlease enter a value from 0 to 95 ns."));
    EXPECT_EQ(asks[1].Title, QStringLiteral("Delays"));
    EXPECT_EQ(asks[1].Style & Ui::Exclamation, Ui::Exclamation);
    EXPECT_EQ(asks[2].DefaultText, QStringLiteral("abc"));   // kept for correction
    EXPECT_EQ(asks[3].Text, QStringLiteral("\"96\" is out of range.\n\nPlease enter a value from 0 to 95 ns."));

    // Cancel after a refusal, and an empty answer, give nothing.
    prompt.Clear();
    prompt.QueueInput(QStringLiteral("-1"));
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueInput(std::nullopt);
    EXPECT_FALSE(NumberEntry::Ask(QStringLiteral("p"), QStringLiteral("t"), QString(), Delay()));
    prompt.QueueInput(QString());
    EXPECT_FALSE(NumberEntry::Ask(QStringLiteral("p"), QStringLiteral("t"), QString(), Delay()));
    EXPECT_EQ(prompt.Pending(), 0u);
}

// ---- The spin boxes -----------------------------------------------------------------------

// An angle box as the optics dialog has one: -360 to 360 degrees, two decimals, at 10.
struct AngleForm {
    QDialog form;
    DecimalSpinBox* angle = new DecimalSpinBox;
    QLineEdit* other = new QLineEdit;
    AngleForm() {
        form.setWindowTitle(QStringLiteral("Optics"));
        auto* layout = new QVBoxLayout(&form);
        layout->addWidget(angle);
        layout->addWidget(other);
        angle->setRange(-360, 360);
        angle->setDecimals(2);
        angle->setSuffix(QStringLiteral(" deg"));
        angle->setValue(10);
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    QLineEdit* Text() const { return angle->findChild<QLineEdit*>(); }
    void Type(const QString& text) {
        angle->setFocus();
        angle->selectAll();
        QTest::keyClicks(angle, text);
    }
};

TEST(CheckedSpinBox, AKeyThatTakesTheTextOutOfRangeIsNotSwallowedAndLeavingKeepsTheText) {
    AngleForm f;
    f.Type(QStringLiteral("400"));
    EXPECT_EQ(f.Text()->text(), QStringLiteral("400 deg"));   // not 40
    // Leaving the box neither puts the last value back nor takes the text.
    f.other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(f.Text()->text(), QStringLiteral("400 deg"));
    EXPECT_TRUE(f.angle->HoldsRefusedText());
    EXPECT_NE(f.angle->value(), 400.0);
}

TEST(CheckedSpinBox, TheCommitRefusesWithTheRangeAndGivesTheBoxTheFocus) {
    Ui::ScriptedPrompt prompt;
    AngleForm f;
    for (const char* typed : {"400", "abc", ""}) {
        SCOPED_TRACE(typed);
        prompt.Clear();
        f.Type(QString::fromLatin1(typed));
        if (!*typed) QTest::keyClick(f.angle, Qt::Key_Backspace);
        f.other->setFocus();
        prompt.QueueMsgBox(Ui::OK);
        EXPECT_FALSE(NumberEntry::CommitFields(&f.form));
        ASSERT_EQ(prompt.Asks().size(), 1u);
        EXPECT_TRUE(prompt.LastAsk().Text.endsWith(QStringLiteral("Please enter a value from -360 to 360 deg.")));
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Optics"));
        EXPECT_TRUE(f.angle->hasFocus());
        EXPECT_EQ(f.Text()->selectedText() + QStringLiteral(" deg"), f.Text()->text());
    }
    // Corrected, the text is taken (with more decimals than the box shows, rounded).
    prompt.Clear();
    f.Type(QStringLiteral("45.126"));
    QSignalSpy changed(f.angle, &QDoubleSpinBox::valueChanged);
    EXPECT_TRUE(NumberEntry::CommitFields(&f.form));
    EXPECT_EQ(prompt.Asks().size(), 0u);
    EXPECT_DOUBLE_EQ(f.angle->value(), 45.13);
    EXPECT_FALSE(f.angle->HoldsRefusedText());
    EXPECT_GE(changed.count(), 1);
}

TEST(CheckedSpinBox, EnterOnARefusedTextShowsTheMessageAndTheFormDoesNotSeeIt) {
    Ui::ScriptedPrompt prompt;
    QDialog form;
    auto* box = new NumberSpinBox(&form);
    box->setRange(0, 95);
    box->setSuffix(QStringLiteral(" ns"));
    box->setValue(12);
    QSignalSpy accepted(&form, &QDialog::accepted);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("96"));
    prompt.QueueMsgBox(Ui::OK);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("\"96\" is out of range.\n\nPlease enter a value from 0 to 95 ns."));
    EXPECT_EQ(box->findChild<QLineEdit*>()->text(), QStringLiteral("96 ns"));
    EXPECT_NE(box->value(), 95);   // never the nearest limit
    EXPECT_EQ(accepted.count(), 0);
    // A number in range goes through as before: taken, and Enter reaches the form.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("95"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->value(), 95);
    EXPECT_EQ(prompt.Pending(), 0u);
}

// Qt's own reading is not the box's where the check says otherwise: in a locale that groups
// digits with ',' (as the system's C.UTF-8 and English do), "1,000" and "3,5" stay texts to
// correct instead of becoming 1000 or 35, and a box that follows the keys does not take them on
// the way.
TEST(CheckedSpinBox, AGroupSignIsNeverReadAsAnotherNumber) {
    for (const bool tracking : {false, true}) {
        for (const char* typed : {"1,000", "3,5", "86,400"}) {
            SCOPED_TRACE(std::string(typed) + (tracking ? " following the keys" : " taken on leaving"));
            QDialog form;
            auto* box = new DecimalSpinBox(&form);
            auto* other = new QLineEdit(&form);
            auto* layout = new QVBoxLayout(&form);
            layout->addWidget(box);
            layout->addWidget(other);
            box->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
            box->setRange(0, 86400);
            box->setDecimals(3);
            box->setSuffix(QStringLiteral(" s"));
            box->setValue(10);
            box->setKeyboardTracking(tracking);
            form.show();
            form.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
            QSignalSpy changed(box, &QDoubleSpinBox::valueChanged);
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, QString::fromLatin1(typed));
            EXPECT_FALSE(box->CheckText().Taken());
            other->setFocus();
            QApplication::processEvents();
            // Following the keys it may take the digits before the ',' on the way, never more.
            EXPECT_LT(box->value(), 100.0);
            for (const QList<QVariant>& signal : changed) EXPECT_LT(signal.at(0).toDouble(), 100.0);
            EXPECT_TRUE(box->HoldsRefusedText());
            EXPECT_EQ(box->findChild<QLineEdit*>()->text(), QString::fromLatin1(typed) + QStringLiteral(" s"));
        }
    }
}

// A button pressed without the focus leaving the box (its mnemonic, a window shortcut, a click
// on a button that takes no focus) acts on what the box shows, as a click that takes the focus
// does: the typed text is taken before the button sees the event.
TEST(CheckedSpinBox, AMnemonicOrAButtonWithoutFocusActsOnTheTypedText) {
    Ui::ScriptedPrompt prompt;
    AngleForm f;
    f.angle->setKeyboardTracking(false);
    auto* go = new QPushButton(QStringLiteral("&Go"), &f.form);
    auto* tool = new QToolButton(&f.form);
    tool->setText(QStringLiteral("Tool"));
    f.form.layout()->addWidget(go);
    f.form.layout()->addWidget(tool);
    double seen = std::nan("");
    QObject::connect(go, &QPushButton::clicked, &f.form, [&] { seen = f.angle->value(); });
    QObject::connect(tool, &QToolButton::clicked, &f.form, [&] { seen = f.angle->value(); });
    QApplication::processEvents();

    f.Type(QStringLiteral("45"));
    QTest::keyClick(f.angle, Qt::Key_G, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !std::isnan(seen); }, 2000));
    EXPECT_EQ(seen, 45.0);
    EXPECT_TRUE(f.angle->hasFocus());

    seen = std::nan("");
    f.Type(QStringLiteral("-20.5"));
    QTest::mouseClick(tool, Qt::LeftButton);
    EXPECT_EQ(seen, -20.5);
    EXPECT_TRUE(f.angle->hasFocus());

    // A text that does not pass stays, marked, as leaving the box leaves it: the button's own
    // commit tells it.
    seen = std::nan("");
    f.Type(QStringLiteral("400"));
    QTest::keyClick(f.angle, Qt::Key_G, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !std::isnan(seen); }, 2000));
    EXPECT_EQ(seen, -20.5);
    EXPECT_TRUE(f.angle->HoldsRefusedText());
    EXPECT_EQ(f.Text()->text(), QStringLiteral("400 deg"));
    EXPECT_EQ(prompt.Asks().size(), 0u);
}

TEST(CheckedSpinBox, ARefusedBoxOnAnotherTabIsBroughtIntoViewByTheCommit) {
    Ui::ScriptedPrompt prompt;
    QDialog form;
    auto* tabs = new QTabWidget(&form);
    auto* first = new QWidget;
    auto* second = new QWidget;
    auto* box = new NumberSpinBox(second);
    box->setRange(1, 3);
    tabs->addTab(first, QStringLiteral("One"));
    tabs->addTab(second, QStringLiteral("Two"));
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    tabs->setCurrentIndex(1);
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("7"));
    tabs->setCurrentIndex(0);   // hiding the page keeps the refused text
    EXPECT_EQ(box->findChild<QLineEdit*>()->text(), QStringLiteral("7"));
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(NumberEntry::CommitFields(&form));
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(box->findChild<QLineEdit*>()->text(), QStringLiteral("7"));   // shown again, still as typed
    // A disabled box is not the form's to read: it shows its value again and is skipped.
    box->setEnabled(false);
    EXPECT_EQ(box->findChild<QLineEdit*>()->text(), QStringLiteral("1"));
    EXPECT_TRUE(NumberEntry::CommitFields(&form));
}

} // namespace
