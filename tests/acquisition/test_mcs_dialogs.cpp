// The MCS parameter dialogs: dwell tables and indices, unit changes, the sweep range, OK and
// Cancel, and the P7886's input types written into the card.
#include "FFastMCSParams.h"
#include "FMCSParams.h"
#include "MGlobalsSettings.h"
#include "MP788x.h"
#include "ScriptedPrompt.h"
#include "SimP788x.h"
#include "TestHome.h"
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>
#include <cmath>

namespace {

// A fresh TestHome per test, and the ScriptedPrompt whose queued answers and recorded asks the
// dialog tests use.
class McsDialogs : public ::testing::Test {
protected:
    TestHome home;
    Ui::ScriptedPrompt prompt;
};

// Each P7887 entry doubles the one before from 250 ps, each P7886/P7888 entry from 2 ns; the
// texts are those times in their unit, cut (not rounded) to three decimals.
TEST(FastMCSDwellTables, EveryEntryIsItsIndexsTime) {
    // Cards 1, 2 and 3 as the dialog is built with them: 2 has the 250 ps base and picoseconds, 3
    // has neither ps nor an input frame.
    for (qint32 card : {1, 2, 3}) {
        const double base = card == 2 ? 0.25 : 2.0;
        // Indices run on across the units in order, so each unit's first index must equal the
        // number of entries in the units before it.
        qint32 expectedIndex = 0;
        for (const QString& unit : FFastMCSParams::Units(card)) {
            ASSERT_EQ(FFastMCSParams::FirstIndex(card, unit), expectedIndex) << card << unit.toStdString();
            const QStringList texts = FFastMCSParams::DwellTexts(card, unit);
            // Divides nanoseconds into the unit: 1e-3 for ps up to 1e9 for s.
            const double scale = unit == QLatin1String("ps") ? 1e-3 : unit == QLatin1String("ns") ? 1 : unit == QLatin1String("us") ? 1e3
                                 : unit == QLatin1String("ms") ? 1e6 : 1e9;
            for (qint32 i = 0; i < texts.size(); ++i) {
                // Entry i is index expectedIndex + i, base × 2^index ns; on card 2, index 15 is
                // 0.25 × 32768 = 8192 ns, 8.192 us.
                const double ns = base * std::ldexp(1.0, expectedIndex + i);
                const double shown = texts[i].toDouble();
                // Cut, not rounded: a text may lie up to 0.001 below the exact time but never
                // above it; 1e-9 absorbs the double's error.
                EXPECT_LE(shown, ns / scale + 1e-9) << card << " " << texts[i].toStdString();
                EXPECT_GT(shown, ns / scale - 0.001 - 1e-9) << card << " " << texts[i].toStdString();
            }
            expectedIndex += static_cast<qint32>(texts.size());
        }
        // The last entry counted must be LastIndex.
        EXPECT_EQ(expectedIndex - 1, FFastMCSParams::LastIndex(card)) << card;
    }
    EXPECT_FALSE(FFastMCSParams::Units(3).contains(QStringLiteral("ps")));
    EXPECT_EQ(FFastMCSParams::FirstIndex(3, QStringLiteral("ps")), -1);
}

TEST_F(McsDialogs, FastDialogSelectsTheIndexsEntryAndAUnitChangeMovesTheIndex) {
    FFastMCSParams d(2);
    // "US" is folded to lower case and shown as "us".
    d.SetDwellUnits(QStringLiteral("US"));
    d.SetDwellTime(15);
    d.SetChannels(1024);
    d.Load();
    EXPECT_EQ(d.UnitList()->currentText(), QStringLiteral("us"));
    EXPECT_EQ(d.DwellList()->currentText(), QStringLiteral("8.192"));
    // 1024 × 8192 ns = 8388608 ns, shown as 8.389ms.
    EXPECT_EQ(d.SweepRangeLabel()->text(), QStringLiteral("Sweep Range: 8.389ms"));
    d.UnitList()->setCurrentText(QStringLiteral("ms"));
    // Choosing ms moves to that unit's first index, 22: 0.25 × 2^22 = 1048576 ns, shown cut as
    // 1.048.
    EXPECT_EQ(d.DwellTime(), 22);
    EXPECT_EQ(d.DwellUnits(), QStringLiteral("ms"));
    EXPECT_EQ(d.DwellList()->currentText(), QStringLiteral("1.048"));
    // Entry 3 of the ms list is index 22 + 3 = 25.
    d.DwellList()->setCurrentIndex(3);
    d.OKClick();
    EXPECT_FALSE(d.Cancel());
    EXPECT_EQ(d.DwellTime(), 25);
    EXPECT_EQ(d.Channels(), 1024);
}

TEST_F(McsDialogs, FastDialogOnAP7888HasNoPicoSecondsAndNoInputFrame) {
    FFastMCSParams d(3);
    d.SetDwellUnits(QStringLiteral("ns"));
    d.SetDwellTime(0);
    d.Load();
    EXPECT_EQ(d.UnitList()->findText(QStringLiteral("ps")), -1);
    // Index 0 on card 3 is the 2 ns base.
    EXPECT_EQ(d.DwellList()->currentText(), QStringLiteral("2"));
    EXPECT_TRUE(d.InputFrame()->isHidden());
    FFastMCSParams p7886(1);
    EXPECT_FALSE(p7886.InputFrame()->isHidden());
}

TEST_F(McsDialogs, FastDialogLeavesAnIndexOutsideTheCardUnselected) {
    FFastMCSParams d(3);
    d.SetDwellUnits(QStringLiteral("s"));
    // 36 is past card 3's last index, 35, so nothing is selected.
    d.SetDwellTime(36);
    d.Load();
    EXPECT_EQ(d.DwellList()->currentIndex(), -1);
    d.SetDwellTime(35);
    // 35 is 2 × 2^35 = 68719476736 ns, shown cut as 68.719 s; InitTime reselects without another
    // Load.
    d.InitTime();
    EXPECT_EQ(d.DwellList()->currentText(), QStringLiteral("68.719"));
}

TEST_F(McsDialogs, UnknownUnitsBecomeNanoseconds) {
    FFastMCSParams fast(2);
    fast.SetDwellUnits(QStringLiteral("fortnights"));
    EXPECT_EQ(fast.DwellUnits(), QStringLiteral("ns"));
    FMCSParams mcs;
    mcs.SetDwellUnits(QStringLiteral("MS"));
    EXPECT_EQ(mcs.DwellUnits(), QStringLiteral("ms"));
    mcs.SetDwellUnits(QStringLiteral("ps"));
    // FMCSParams folds case too but has no ps, so ps becomes ns.
    EXPECT_EQ(mcs.DwellUnits(), QStringLiteral("ns"));
}

TEST_F(McsDialogs, P7886InputTypesGoToTheSettingsAndTheCard) {
    SimP788x card(MP788x::Card::P7886);
    MP788x::InstallLibrary(MP788x::Card::P7886, &card);
    struct Case { bool StartNim, StopNim; qint32 Start, Stop; qint16 Mode; };
    // Mode is the DAC mode the card gets for each pair: 3, 9, 6, 12 for NIM/NIM, TTL/NIM, NIM/TTL,
    // TTL/TTL; the stored codes are 2 or 8 for Start, 1 or 4 for Stop.
    const Case cases[] = {{true, true, 2, 1, 3}, {false, true, 8, 1, 9}, {true, false, 2, 4, 6}, {false, false, 8, 4, 12}};
    for (const Case& c : cases) {
        FFastMCSParams d(1);
        d.SetDwellUnits(QStringLiteral("ns"));
        d.Load();
        (c.StartNim ? d.StartNIM() : d.StartTTL())->setChecked(true);
        (c.StopNim ? d.StopNIM() : d.StopTTL())->setChecked(true);
        // Called without OK: ApplyInputs alone stores the codes and writes the card.
        d.ApplyInputs();
        const QString section = QStringLiteral("Settings\\FastMCS");
        EXPECT_EQ(MGlobals::GetSetting(QStringLiteral("Kestrova"), section, QStringLiteral("Start"), 0).toInt(), c.Start);
        EXPECT_EQ(MGlobals::GetSetting(QStringLiteral("Kestrova"), section, QStringLiteral("Stop"), 0).toInt(), c.Stop);
        EXPECT_EQ(card.Dac(0).DacMode(), c.Mode);
        // Read back on the next opening.
        FFastMCSParams again(1);
        again.Load();
        EXPECT_EQ(again.StartNIM()->isChecked(), c.StartNim);
        EXPECT_EQ(again.StopNIM()->isChecked(), c.StopNim);
    }
    // The simulated card of the settings (FastMCS Debug) is left alone.
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\FastMCS"), QStringLiteral("Debug"), true);
    card.ClearCalls();
    FFastMCSParams d(1);
    d.Load();
    d.ApplyInputs();
    // With Debug set, no call reaches the installed library.
    EXPECT_TRUE(card.Calls().empty());
    // Uninstalled before card, a local, goes out of scope.
    MP788x::InstallLibrary(MP788x::Card::P7886, nullptr);
}

TEST_F(McsDialogs, EscapeCancelsWhateverWasChanged) {
    FFastMCSParams fast(2);
    fast.SetDwellUnits(QStringLiteral("ns"));
    fast.SetDwellTime(4);
    fast.SetChannels(512);
    fast.show();
    fast.SweepsBox()->setText(QStringLiteral("77"));
    QTest::keyClick(fast.SweepsBox(), Qt::Key_Escape);
    EXPECT_TRUE(fast.Cancel());
    // The typed 77 is discarded; Sweeps stays 0 since no sweeps were ever set.
    EXPECT_EQ(fast.Sweeps(), 0);
    FMCSParams mcs;
    mcs.show();
    QTest::keyClick(mcs.ChannelsBox(), Qt::Key_Escape);
    EXPECT_TRUE(mcs.Cancel());
}

TEST_F(McsDialogs, McsDialogShowsTheSweepRangeAndRefusesOKWithoutADwell) {
    FMCSParams d;
    d.SetDwellTime(500);
    d.SetDwellUnits(QStringLiteral("ns"));
    d.SetChannels(1024);
    d.Load();
    EXPECT_EQ(d.DwellList()->currentText(), QStringLiteral("500"));
    // 1024 × 500 ns = 512000 ns, shown as 512.0us.
    EXPECT_EQ(d.SweepRangeLabel()->text(), QStringLiteral("Sweep Range: 512.0us"));
    // Loaded with the nine values; opening the list rebuilds it for nanoseconds.
    EXPECT_EQ(d.DwellList()->count(), 9);
    d.DwellList()->showPopup();
    d.DwellList()->hidePopup();
    // For ns the rebuilt list holds one entry, 500, which stays selected.
    EXPECT_EQ(d.DwellList()->count(), 1);
    EXPECT_EQ(d.DwellList()->currentText(), QStringLiteral("500"));
    d.DwellList()->setCurrentIndex(-1);
    // With nothing selected the range label empties, and OK raises the box instead of accepting.
    EXPECT_EQ(d.SweepRangeLabel()->text(), QString());
    prompt.QueueMsgBox(Ui::OK);
    d.OKClick();
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.Asks()[0].Title, QStringLiteral("MCS Parameters"));
    EXPECT_EQ(prompt.Asks()[0].Text, QStringLiteral("You must select a dwell time from the drop-down list before continuing."));
    EXPECT_EQ(d.result(), QDialog::Rejected);   // still open, not accepted
}

TEST_F(McsDialogs, McsDialogUnitChangesRebuildTheDwellList) {
    FMCSParams d;
    d.SetDwellTime(20);
    d.SetDwellUnits(QStringLiteral("us"));
    d.SetChannels(100);
    d.SetSweeps(3);
    d.SetPeakPreset(9);
    d.Load();
    EXPECT_EQ(d.DwellList()->count(), 9);
    EXPECT_EQ(d.DwellList()->currentText(), QStringLiteral("20"));
    // ns offers only 500, so the 20 us choice becomes 500 ns.
    d.ChooseUnit(QStringLiteral("ns"));
    EXPECT_EQ(d.DwellList()->count(), 1);
    EXPECT_EQ(d.DwellList()->currentText(), QStringLiteral("500"));
    d.UnitList()->setCurrentText(QStringLiteral("s"));
    d.ChooseUnit(QStringLiteral("s"));
    // The s list has six entries and starts at 1.
    EXPECT_EQ(d.DwellList()->count(), 6);
    EXPECT_EQ(d.DwellList()->currentText(), QStringLiteral("1"));
    // 50, chosen in s, survives the switch to ms because the ms list also has 50.
    d.DwellList()->setCurrentText(QStringLiteral("50"));
    d.UnitList()->setCurrentText(QStringLiteral("ms"));
    d.ChooseUnit(QStringLiteral("ms"));
    EXPECT_EQ(d.DwellList()->count(), 9);
    EXPECT_EQ(d.DwellList()->currentText(), QStringLiteral("50"));
    d.OKClick();
    EXPECT_FALSE(d.Cancel());
    // OK returns the last unit's value, 50 ms, with the untouched channels, sweeps and peak
    // preset.
    EXPECT_EQ(d.DwellTime(), 50);
    EXPECT_EQ(d.DwellUnits(), QStringLiteral("ms"));
    EXPECT_EQ(d.Channels(), 100);
    EXPECT_EQ(d.Sweeps(), 3);
    EXPECT_EQ(d.PeakPreset(), 9);
}

TEST_F(McsDialogs, FocusKeysPickTheirControl) {
    FMCSParams d;
    d.SetFocus(QStringLiteral("MCS_SWEEPS"));
    EXPECT_EQ(d.FocusControl(), d.SweepsBox());
    d.SetFocus(QStringLiteral("MCS_NOPE"));
    EXPECT_EQ(d.FocusControl(), nullptr);
    FFastMCSParams f(1);
    f.SetFocus(QStringLiteral("MCS_PEAK"));
    EXPECT_EQ(f.FocusControl(), f.PeakBox());
    f.SetFocus(QStringLiteral("MCS_DWELL"));
    EXPECT_EQ(f.FocusControl(), f.DwellList());
}

} // namespace
