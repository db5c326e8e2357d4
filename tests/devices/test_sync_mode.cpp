// The synchronisation-mode window: its settings, the trigger set-up it gives for a range, the
// limits of its pulse and rate boxes, and the threshold list shared by two tabs.
#include "FSyncMode.h"
#include "MGlobalsSettings.h"
#include "TestHome.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class SyncModeTest : public ::testing::Test {
protected:
    void Save(const char* key, const QVariant& v) {
        // Values go in as given. The trigger table stores "True"/"False" and thresholds as text,
        // the same form Apply writes.
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("DAQcard\\HubB"), QLatin1String(key), v);
    }
    QString Setting(const char* key) {
        return MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("DAQcard\\HubB"), QLatin1String(key), QStringLiteral("<none>"));
    }
    // Types into a box over what it holds, as a user who selects the text first.
    static void TypeOver(QWidget* box, const QString& text) {
        box->setFocus();
        // Ctrl+A selects the whole content first, so the typed characters replace what the box
        // held instead of joining it.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
    }
    TestHome Home;
};

// A window made with no saved settings must match the defaults listed here.
TEST_F(SyncModeTest, ANewWindowShowsTheDefaultsWithOKAndApplyOff) {
    FSyncMode d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Synchronisation Mode"));
    ASSERT_EQ(d.Tabs()->count(), 3);
    EXPECT_EQ(d.Tabs()->tabText(0), QStringLiteral("Mode"));
    EXPECT_EQ(d.Tabs()->tabText(1), QStringLiteral("Slave"));
    EXPECT_EQ(d.Tabs()->tabText(2), QStringLiteral("Master"));
    EXPECT_EQ(d.Tabs()->currentIndex(), 0);
    EXPECT_TRUE(d.AlwaysSlave()->isChecked());
    EXPECT_TRUE(d.AlwaysStartA()->isChecked());
    EXPECT_EQ(d.ModeThreshold(), QStringLiteral("100"));
    EXPECT_EQ(d.InputThreshold(), QStringLiteral("100"));
    EXPECT_EQ(d.DelayBox()->value(), 0);
    EXPECT_EQ(d.DurationBox()->value(), 0);
    EXPECT_FALSE(d.LimitRate()->isChecked());
    EXPECT_EQ(d.RateBox()->text(), QStringLiteral("1000"));
    EXPECT_FALSE(d.EnablePhosphorimeter()->isChecked());
    // 17 threshold entries. The stored default of 100 is not one of them.
    EXPECT_EQ(d.ThresholdList()->count(), 17);
    // 100 us is not in the list: the first entry is shown.
    EXPECT_EQ(d.ThresholdList()->currentText(), QStringLiteral("160 us"));
    // Both buttons start disabled. A change enables them: clicking UseMaster turns Apply on in the
    // Apply test.
    EXPECT_FALSE(d.OKButton()->isEnabled());
    EXPECT_FALSE(d.ApplyButton()->isEnabled());
    // Closed only by its buttons.
    EXPECT_FALSE(d.windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

// TriggerSettings takes the range in nanoseconds, while the thresholds are stored in microseconds.
// The "exactly the range" row (320 us against 320000 ns) gives Master, so equality still counts.
// Master is tried first, then Start-B, and Start-A is the fallback. A zero or negative range gives
// an empty string whatever the settings hold.
TEST_F(SyncModeTest, TriggerSettingsPicksMasterThenStartBThenStartAByTheirThresholds) {
    struct Case {
        const char* name;
        const char* alwaysSlave;
        const char* modeRange;
        const char* alwaysA;
        const char* inpRange;
        double rangeNs;
        const char* expected;
    } cases[] = {
        {"master above 320 us", "False", "320", "True", "100", 500000, "Master"},
        {"always slave, always A", "True", "320", "True", "320", 500000, "Slave/Start-A"},
        {"master threshold exactly the range", "False", "320", "True", "100", 320000, "Master"},
        {"master threshold above the range", "False", "650", "True", "100", 500000, "Slave/Start-A"},
        {"start B above 320 us", "True", "100", "False", "320", 500000, "Slave/Start-B"},
        {"master before start B", "False", "160", "False", "160", 500000, "Master"},
        {"start B threshold above the range", "True", "100", "False", "650", 500000, "Slave/Start-A"},
        {"no range", "False", "160", "False", "160", 0, ""},
        {"negative range", "False", "160", "False", "160", -5, ""},
    };
    // One window serves every row. TriggerSettings reads the saved settings again at each call,
    // and the checks after it find the controls set from that row's saves.
    FSyncMode d;
    for (const Case& c : cases) {
        Save("TrigModeAlwaysSlave", QLatin1String(c.alwaysSlave));
        Save("TrigModeRange", QLatin1String(c.modeRange));
        Save("TrigInpAlwaysA", QLatin1String(c.alwaysA));
        Save("TrigInpRange", QLatin1String(c.inpRange));
        // Example: in "master threshold above the range", 650 us exceeds 500000 ns (500 us).
        // Master is not chosen, and TrigInpAlwaysA is "True", so the answer is "Slave/Start-A".
        EXPECT_EQ(d.TriggerSettings(c.rangeNs), QLatin1String(c.expected)) << c.name;
        // The settings reached the controls on the way.
        EXPECT_EQ(d.UseMaster()->isChecked(), QLatin1String(c.alwaysSlave) == QLatin1String("False")) << c.name;
        EXPECT_EQ(d.ModeThreshold(), QLatin1String(c.modeRange)) << c.name;
    }
}

// Delay plus duration may not exceed 100. Typing one value lowers the other to make room. For
// example, delay 70 typed over duration 50 leaves duration 30. Duration 50 typed over delay 70
// lowers the delay to 50.
TEST_F(SyncModeTest, DelayAndDurationTogetherStayWithinOneHundred) {
    struct Case {
        const char* name;
        int firstDelay, firstDuration;   // set first, in this order
        bool thenDelay;                  // then the delay is typed (else the duration)
        const char* typed;
        int delay, duration;
    } cases[] = {
        {"delay 70 over duration 50", 0, 50, true, "70", 70, 30},
        {"duration 50 over delay 70", 70, 0, false, "50", 50, 50},
        {"within the limit", 30, 40, true, "60", 60, 40},
        {"one past the limit", 0, 40, true, "61", 61, 39},
    };
    // Each row gets a fresh window, so no limit carries over from the row before. The window is
    // shown so that setFocus takes effect and the key clicks reach the box.
    for (const Case& c : cases) {
        FSyncMode d;
        d.show();
        d.SelectTab(FSyncMode::TabMaster);
        d.DelayBox()->setValue(c.firstDelay);
        d.DurationBox()->setValue(c.firstDuration);
        TypeOver(c.thenDelay ? d.DelayBox() : d.DurationBox(), QLatin1String(c.typed));
        EXPECT_EQ(d.DelayBox()->value(), c.delay) << c.name;
        EXPECT_EQ(d.DurationBox()->value(), c.duration) << c.name;
        // Apply being enabled shows that a typed value counts as a change, even when the other box
        // was adjusted to fit.
        EXPECT_TRUE(d.ApplyButton()->isEnabled()) << c.name;
    }
}

// Numbers above 1000 are clamped rather than refused. For example, "5000" passes through "500" and
// then ends at "1000". Text that is not a number, and a lone minus sign, show "0". All rows share
// one window, each typed over the last.
TEST_F(SyncModeTest, TheRateBoxHoldsZeroToOneThousand) {
    struct Case {
        const char* typed;
        const char* shown;
    } cases[] = {{"5000", "1000"}, {"1001", "1000"}, {"250", "250"}, {"-", "0"}, {"abc", "0"}};
    FSyncMode d;
    d.show();
    d.SelectTab(FSyncMode::TabMaster);
    for (const Case& c : cases) {
        TypeOver(d.RateBox(), QLatin1String(c.typed));
        EXPECT_EQ(d.RateBox()->text(), QLatin1String(c.shown)) << c.typed;
    }
    // Emptied, the box reads 0.
    TypeOver(d.RateBox(), QString());
    // The empty TypeOver leaves the whole text selected, and Backspace deletes it. An empty box
    // then shows "0".
    QTest::keyClick(d.RateBox(), Qt::Key_Backspace);
    EXPECT_EQ(d.RateBox()->text(), QStringLiteral("0"));
}

// Each choice below is made on the tab that owns it. The shared threshold list sets the mode
// threshold on the Mode tab and the input threshold on the Slave tab.
TEST_F(SyncModeTest, ApplyWritesTheNineSettingsAsTextAndTurnsOKAndApplyOff) {
    FSyncMode d;
    d.show();
    QTest::mouseClick(d.UseMaster(), Qt::LeftButton);
    EXPECT_TRUE(d.ApplyButton()->isEnabled());
    d.ThresholdList()->setCurrentIndex(d.ThresholdList()->findText(QStringLiteral("320 us")));
    d.SelectTab(FSyncMode::TabSlave);
    QTest::mouseClick(d.UseStartB(), Qt::LeftButton);
    d.ThresholdList()->setCurrentIndex(d.ThresholdList()->findText(QStringLiteral("1.3 s")));
    d.SelectTab(FSyncMode::TabMaster);
    d.DelayBox()->setValue(20);
    d.DurationBox()->setValue(30);
    QTest::mouseClick(d.LimitRate(), Qt::LeftButton);
    TypeOver(d.RateBox(), QStringLiteral("500"));
    QTest::mouseClick(d.EnablePhosphorimeter(), Qt::LeftButton);
    QTest::mouseClick(d.ApplyButton(), Qt::LeftButton);

    // Everything is stored as text. The two "always" settings are "True"/"False", the check boxes
    // are "1", and thresholds are in microseconds, so "1.3 s" becomes "1300000".
    const std::pair<const char*, const char*> expected[] = {
        {"TrigModeAlwaysSlave", "False"}, {"TrigModeRange", "320"}, {"TrigInpAlwaysA", "False"},
        {"TrigInpRange", "1300000"},      {"TrigDelayTime", "20"},  {"TrigDurationTime", "30"},
        {"TrigLimitRateOn", "1"},         {"TrigLimitRate", "500"}, {"EnablePhosphorimeter", "1"},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(Setting(key), QLatin1String(value)) << key;
    EXPECT_FALSE(d.OKButton()->isEnabled());
    EXPECT_FALSE(d.ApplyButton()->isEnabled());
    // Apply keeps the window open, unlike OK.
    EXPECT_TRUE(d.isVisible());

    // A new window reads them back.
    FSyncMode again;
    EXPECT_TRUE(again.UseMaster()->isChecked());
    EXPECT_TRUE(again.UseStartB()->isChecked());
    EXPECT_EQ(again.ThresholdList()->currentText(), QStringLiteral("320 us"));
    EXPECT_TRUE(again.LimitRate()->isChecked());
    EXPECT_EQ(again.RateBox()->text(), QStringLiteral("500"));
    EXPECT_TRUE(again.EnablePhosphorimeter()->isChecked());
    EXPECT_EQ(again.DelayBox()->value(), 20);
    EXPECT_EQ(again.DurationBox()->value(), 30);
}

TEST_F(SyncModeTest, OKSavesAndClosesCancelClosesWithoutSaving) {
    {
        // This window is destroyed at the end of its block, before the second one is made.
        FSyncMode d;
        d.show();
        QTest::mouseClick(d.UseMaster(), Qt::LeftButton);
        QTest::mouseClick(d.CancelButton(), Qt::LeftButton);
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(Setting("TrigModeAlwaysSlave"), QStringLiteral("<none>"));
    }
    FSyncMode d;
    d.show();
    QTest::mouseClick(d.UseMaster(), Qt::LeftButton);
    QTest::mouseClick(d.OKButton(), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(Setting("TrigModeAlwaysSlave"), QStringLiteral("False"));
    // OK writes every setting, not only the changed one: the untouched rate limit is saved as its
    // default 1000.
    EXPECT_EQ(Setting("TrigLimitRate"), QStringLiteral("1000"));
}

TEST_F(SyncModeTest, EscapeDoesNotCloseTheWindow) {
    FSyncMode d;
    d.show();
    QTest::mouseClick(d.UseMaster(), Qt::LeftButton);
    // Escape is sent with focus on the dialog itself, the rate box and the threshold list. None of
    // them may close it or drop the pending change.
    for (QWidget* w : std::initializer_list<QWidget*>{&d, d.RateBox(), d.ThresholdList()}) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Escape);
    }
    EXPECT_TRUE(d.isVisible());
    // The result stays at its initial value, and OK stays enabled because the change is still
    // pending.
    EXPECT_EQ(d.result(), 0);
    EXPECT_TRUE(d.OKButton()->isEnabled());
    EXPECT_EQ(Setting("TrigModeAlwaysSlave"), QStringLiteral("<none>"));
    QTest::mouseClick(d.CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
}

// One threshold list is moved into the frame of the shown tab and shows that tab's threshold. Only
// picking an entry writes a threshold, and only the one for the tab it sits on.
TEST_F(SyncModeTest, TheThresholdListMovesWithTheTabAndOnlyAChoiceChangesAThreshold) {
    Save("TrigInpRange", "650");
    FSyncMode d;
    d.show();
    EXPECT_EQ(d.ThresholdList()->parentWidget(), d.ModeFrame());
    d.ThresholdList()->setCurrentIndex(d.ThresholdList()->findText(QStringLiteral("320 us")));
    EXPECT_EQ(d.ModeThreshold(), QStringLiteral("320"));
    EXPECT_EQ(d.InputThreshold(), QStringLiteral("650"));

    // A real click on the tab bar, not SelectTab, so the list must also move when the user
    // switches tabs.
    QTest::mouseClick(d.Tabs(), Qt::LeftButton, {}, d.Tabs()->tabRect(FSyncMode::TabSlave).center());
    EXPECT_EQ(d.Tabs()->currentIndex(), FSyncMode::TabSlave);
    EXPECT_EQ(d.ThresholdList()->parentWidget(), d.SlaveFrame());
    EXPECT_TRUE(d.SlaveFrame()->isVisible());
    EXPECT_FALSE(d.ModeFrame()->isVisible());
    // The Slave tab shows the input threshold loaded from the saved 650.
    EXPECT_EQ(d.ThresholdList()->currentText(), QStringLiteral("650 us"));
    EXPECT_EQ(d.ModeThreshold(), QStringLiteral("320"));

    d.SelectTab(FSyncMode::TabMaster);
    EXPECT_TRUE(d.MasterFrame()->isVisible());
    EXPECT_FALSE(d.SlaveFrame()->isVisible());
    d.SelectTab(FSyncMode::TabMode);
    EXPECT_EQ(d.ThresholdList()->currentText(), QStringLiteral("320 us"));
    EXPECT_EQ(d.InputThreshold(), QStringLiteral("650"));
}

// With a stored 100 that the list cannot show, moving the list between tabs must not count as a
// choice. Otherwise the mode threshold would turn into the first entry and OK/Apply would switch
// on.
TEST_F(SyncModeTest, SwitchingTabsIsNoChange) {
    Save("TrigModeRange", "100");
    FSyncMode d;
    d.show();
    for (FSyncMode::Tab t : {FSyncMode::TabSlave, FSyncMode::TabMaster, FSyncMode::TabMode}) d.SelectTab(t);
    EXPECT_FALSE(d.OKButton()->isEnabled());
    EXPECT_FALSE(d.ApplyButton()->isEnabled());
    // The stored 100 us stays what it is, though the list shows its first entry.
    EXPECT_EQ(d.ModeThreshold(), QStringLiteral("100"));
}

TEST_F(SyncModeTest, AChangeOfTimeRangeClosesAnOpenWindow) {
    FSyncMode d;
    d.show();
    // UnloadLoaded is static and closes the open window as rejected. Called with no window open,
    // it does nothing.
    FSyncMode::UnloadLoaded();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
    FSyncMode::UnloadLoaded();   // none open: nothing to do
}

} // namespace
