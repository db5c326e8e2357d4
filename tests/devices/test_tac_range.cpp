// The time-range window: which ranges it offers for the hub's TAC and for the hub TDC card,
// what OK sends to the hub and the laser, and what it leaves alone.
#include "AppError.h"
#include "FSyncMode.h"
#include "FTACRange.h"
#include "FakeKVHub.h"
#include "ILightSource.h"
#include "FakeTavorin.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "ScriptedPrompt.h"
#include "TCalTableScope.h"
#include "TestHome.h"
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// NamedSource records each name passed to Initialise, in call order.
class NamedSource : public AbsentLightSource {
public:
    QStringList Initialised;
    void Initialise(const QString& source) override { Initialised << source; }
};

// Items collects the list's entry texts in display order.
QStringList Items(const QComboBox* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->itemText(i);
    return out;
}

class TACRangeTest : public ::testing::Test {
protected:
    // The time-range table is built before any window, because the lists and RateFor read it.
    // Card(4) selects the TDC layout, and Card(1) the hub's own TAC list (see TDCLayout in the
    // tests below).
    void SetUp() override {
        MGlobals::BuildTimeRangeTable();
        Card(4);
        // The hub at 200 ns (a range change makes its multiplier the present range), and a
        // connected laser whose head runs up to 80 MHz.
        Hub.RangeNs = 200.0;
        Hub.RangeStr = QStringLiteral("200ns");
        Laser.Connected = true;
        // With a maximum rate of 17, FastRanges gives four fast entries, from 13 ns to 60 ns.
        Laser.MaxRate = 17;
    }
    void Card(qint32 type) { Save("DAQCard", "Type", type); }
    void Save(const char* section, const char* key, const QVariant& v) {
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), QLatin1String(section), QLatin1String(key), v);
    }
    QString Setting(const char* section, const char* key) {
        return MGlobals::GetSetting(QStringLiteral("Kestrova"), QLatin1String(section), QLatin1String(key), QStringLiteral("<none>"));
    }
    // A fresh set of links is built for each window. The callbacks write into the fixture's Panel,
    // InfoBarUpdates and CustomForms, which the tests then read.
    TACRangeSurroundings Around() {
        TACRangeSurroundings a;
        a.Hub = &Hub;
        a.Laser = &Laser;
        a.LightSource = &Source;
        a.SetTCalPanel = [this](const QString& t) { Panel = t; };
        a.UpdateInfoBar = [this] { ++InfoBarUpdates; };
        a.ShowLightSourceForm = [this](qint32 mode) { CustomForms << mode; };
        return a;
    }
    // Picks a list entry by its text and clicks OK on the shown dialog.
    void ChooseAndOK(FTACRange& d, QComboBox* list, const QString& text) {
        d.show();
        const int i = list->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        list->setCurrentIndex(i);
        QTest::mouseClick(d.OKButton(), Qt::LeftButton);
    }

    TestHome Home;
    FakeKVHub Hub;
    FakeTavorin Laser;
    NamedSource Source;
    QString Panel;
    int InfoBarUpdates = 0;
    QList<qint32> CustomForms;
};

// Maximum rates below 13 give no fast ranges, and 13 and 14 give only 60 ns. Each step from 15 to
// 18 adds the next faster entry at the front, so 18 gives all five. A rate of 19 gives none.
TEST(TACRangeRules, TheLaserHeadsMaximumRateDecidesTheFastRanges) {
    const QStringList all{"10ns (100MHz)", "13ns (80MHz)", "20ns (50MHz)", "40ns (25MHz)", "60ns (16MHz)"};
    struct Case {
        qint32 maxrate;
        QStringList expected;
    } cases[] = {
        {0, {}}, {12, {}}, {13, {"60ns (16MHz)"}}, {14, {"60ns (16MHz)"}}, {15, all.mid(3)},
        {16, all.mid(2)}, {17, all.mid(1)}, {18, all}, {19, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(FTACRange::FastRanges(c.maxrate), c.expected) << c.maxrate;
}

// RateFor returns the laser's rate index, clock divider and effective range. A fast entry is
// recognised by its text alone. Any other text is ignored, and the range-table index decides. For
// example, "200ns (TCSPC)" with index 6 gives {4, 1, 6500}. Index 0, a phosphorescence index such
// as 11, and -1 all give {0, 1, 0}.
TEST(TACRangeRules, TheLaserFollowsTheFastEntryByTextAndEveryOtherByThePresentRange) {
    MGlobals::BuildTimeRangeTable();
    using R = FTACRange::LaserRate;
    struct Case {
        const char* text;
        qint32 index;   // the present range's time-range table entry
        R expected;
    } cases[] = {
        {"10ns (100MHz)", 1, {18, 16, 10}},
        {"13ns (80MHz)", 1, {17, 16, 13}},
        {"20ns (50MHz)", 1, {16, 16, 20}},
        {"40ns (25MHz)", 1, {15, 8, 40}},
        {"60ns (16MHz)", 1, {13, 4, 60}},
        // A table entry is known by the present range, whatever the list shows.
        {"200ns (TCSPC)", 1, {9, 1, 200}},
        {"200ns (TCSPC)", 6, {4, 1, 6500}},
        {"", 8, {2, 1, 26000}},
        {"", 9, {2, 1, 50000}},
        {"", 10, {1, 1, 100000}},
        // The card's 100 ns range, the phosphorescence ranges and no range.
        {"", 0, {0, 1, 0}},
        {"340us (Phos.)", 11, {0, 1, 0}},
        {"", -1, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        const R r = FTACRange::RateFor(QLatin1String(c.text), c.index);
        // The three fields are streamed one by one so a failing row shows the values actually
        // returned.
        EXPECT_EQ(r, c.expected) << c.text << " at entry " << c.index << ": " << r.RateIndex << "," << r.ClockDiv << "," << r.EffectiveRange;
    }
}

TEST(TACRangeRules, TheHubTACTakesARangeCodeAndAMultiplierCode) {
    // For list positions 1 to 15, the range code cycles 1, 2, 4 while the multiplier code doubles
    // every three positions. Position 7 gives (1,4) and position 10 gives (1,8). Positions 0 and
    // 16 fall outside and give (0,0).
    const std::pair<qint32, qint32> expected[15] = {{1, 1}, {2, 1}, {4, 1}, {1, 2}, {2, 2}, {4, 2}, {1, 4}, {2, 4},
                                                    {4, 4}, {1, 8}, {2, 8}, {4, 8}, {1, 16}, {2, 16}, {4, 16}};
    for (qint32 i = 1; i <= 15; ++i) EXPECT_EQ(FTACRange::TACCodes(i), expected[i - 1]) << i;
    EXPECT_EQ(FTACRange::TACCodes(0), std::make_pair(0, 0));
    EXPECT_EQ(FTACRange::TACCodes(16), std::make_pair(0, 0));
}

// With no laser there are no fast entries. The list holds 10 TCSPC entries, from 200 ns to 100 us,
// then 16 phosphorescence entries, 26 in all.
TEST_F(TACRangeTest, WithoutALaserTheTDCListStartsAtTwoHundredNanosecondsAndEndsWithThePhosphorescenceRanges) {
    Laser.Connected = false;
    FTACRange d(Around());
    EXPECT_TRUE(d.TDCLayout());
    EXPECT_EQ(d.FastEntries(), 0);
    const QStringList items = Items(d.TDCList());
    ASSERT_EQ(items.size(), 26);
    EXPECT_EQ(items.first(), QStringLiteral("200ns (TCSPC)"));
    EXPECT_EQ(items.at(9), QStringLiteral("100us (TCSPC)"));
    EXPECT_EQ(items.at(10), QStringLiteral("340us (Phos.)"));
    EXPECT_TRUE(d.PhosSourceList()->isEnabled());
    EXPECT_TRUE(d.TACList()->isHidden());
    // Present range 200 ns: the first entry.
    EXPECT_EQ(d.TDCList()->currentIndex(), 0);
}

TEST_F(TACRangeTest, AHubWithTheTypeBiBoardOffersNoPhosphorescenceRanges) {
    Laser.Connected = false;
    // This setting drops all 16 phosphorescence entries and greys the phosphorescence source list.
    Save("DAQCard\\HubB", "TypeBiPresent", "True");
    FTACRange d(Around());
    const QStringList items = Items(d.TDCList());
    ASSERT_EQ(items.size(), 10);
    EXPECT_EQ(items.last(), QStringLiteral("100us (TCSPC)"));
    EXPECT_FALSE(d.PhosSourceList()->isEnabled());
}

TEST_F(TACRangeTest, OnlyALaserThatIsReadyOrOnAddsFastRanges) {
    struct Case {
        const char* status;
        qint32 fast;
    } cases[] = {{"Ready", 4}, {"On", 4}, {"Not ready", 0}, {"Interlock", 0}, {"", 0}};
    // The laser's status text alone decides. Ready or On gives the four fast entries for rate 17,
    // and any other text gives none. Either way "200ns (TCSPC)" comes right after the fast
    // entries.
    for (const Case& c : cases) {
        Laser.StatusText = QLatin1String(c.status);
        FTACRange d(Around());
        EXPECT_EQ(d.FastEntries(), c.fast) << c.status;
        EXPECT_EQ(d.TDCList()->itemText(c.fast), QStringLiteral("200ns (TCSPC)")) << c.status;
    }
}

// A fast entry sends the hub the 200 ns range with code 1. The laser gets the values RateFor gives
// for "13ns (80MHz)". A later window selects that fast entry again rather than the plain 200 ns
// one.
TEST_F(TACRangeTest, AFastRangeSendsTheTwoHundredNanosecondRangeAndSetsTheLaserAndIsSelectedAgainOnReopening) {
    FTACRange d(Around());
    ChooseAndOK(d, d.TDCList(), QStringLiteral("13ns (80MHz)"));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(Hub.Calls.List, QStringList{QStringLiteral("SetTACRange(1,200)")});
    EXPECT_EQ(Laser.Calls.List, (QStringList{"SetRepetitionRate(17)", "SetClockDiv(16)", "SetEffectiveRange(13)"}));

    FTACRange again(Around());
    EXPECT_EQ(again.TDCList()->currentText(), QStringLiteral("13ns (80MHz)"));
}

TEST_F(TACRangeTest, OKMapsTheListPositionPastTheFastEntriesToTheCardsRangeIndex) {
    struct Case {
        const char* entry;
        const char* sent;
        QStringList laser;
    } cases[] = {
        {"200ns (TCSPC)", "SetTACRange(1,200)", {"SetRepetitionRate(9)", "SetClockDiv(1)", "SetEffectiveRange(200)"}},
        {"1.6us (TCSPC)", "SetTACRange(4,1600)", {"SetRepetitionRate(6)", "SetClockDiv(1)", "SetEffectiveRange(1600)"}},
        {"100us (TCSPC)", "SetTACRange(10,100000)", {"SetRepetitionRate(1)", "SetClockDiv(1)", "SetEffectiveRange(100000)"}},
        {"340us (Phos.)", "SetTACRange(11,340000)", {"SetRepetitionRate(0)", "SetClockDiv(1)", "SetEffectiveRange(0)"}},
        {"60ns (16MHz)", "SetTACRange(1,200)", {"SetRepetitionRate(13)", "SetClockDiv(4)", "SetEffectiveRange(60)"}},
    };
    for (const Case& c : cases) {
        Hub.Calls.Clear();
        Laser.Calls.Clear();
        Laser.Effective = 0;
        // A fresh window per row, after clearing both call logs, so each row's calls stand alone.
        FTACRange d(Around());
        ASSERT_EQ(d.FastEntries(), 4);
        ChooseAndOK(d, d.TDCList(), QLatin1String(c.entry));
        EXPECT_EQ(Hub.Calls.List, QStringList{QLatin1String(c.sent)}) << c.entry;
        EXPECT_EQ(Laser.Calls.List, c.laser) << c.entry;
    }
}

TEST_F(TACRangeTest, OKStoresTheSourcesAndHandsThePhosphorescenceSourceOn) {
    // The stored source names select the matching entries when the window opens. OK writes the new
    // choices and passes only the phosphorescence source to Initialise, once.
    Save("Settings\\Sources", "TCSPC_Source", "SolvaneCF");
    Save("Settings\\Sources", "PHOS_Source", "PhosLamp");
    FTACRange d(Around());
    EXPECT_EQ(d.TCSPCSourceList()->currentText(), QStringLiteral("SolvaneCF"));
    EXPECT_EQ(d.PhosSourceList()->currentText(), QStringLiteral("PhosLamp"));
    d.TCSPCSourceList()->setCurrentIndex(0);
    d.PhosSourceList()->setCurrentIndex(1);
    ChooseAndOK(d, d.TDCList(), QStringLiteral("400ns (TCSPC)"));
    // The LED is stored under its product name.
    EXPECT_EQ(Setting("Settings\\Sources", "TCSPC_Source"), QStringLiteral("Brevita"));
    EXPECT_EQ(Setting("Settings\\Sources", "PHOS_Source"), QStringLiteral("SolvaneXF"));
    EXPECT_EQ(Source.Initialised, QStringList{QStringLiteral("SolvaneXF")});
}

TEST_F(TACRangeTest, TheStoredLEDSourceIsShownAsLED) {
    Save("Settings\\Sources", "TCSPC_Source", "Brevita");
    FTACRange d(Around());
    EXPECT_EQ(d.TCSPCSourceList()->currentText(), QStringLiteral("LED"));
    EXPECT_EQ(d.PhosSourceList()->currentText(), QStringLiteral("Chromivo"));
}

// Reaching the last entry opens the custom source window, with mode 0 for the TCSPC list and 1 for
// the phosphorescence list. The list then returns to the entry chosen before, so "Edit Custom..."
// never stays selected.
TEST_F(TACRangeTest, EditCustomOpensTheSourceWindowAndPutsTheListBack) {
    FTACRange d(Around());
    d.show();
    for (auto [list, mode, before] : {std::tuple{d.TCSPCSourceList(), 0, QStringLiteral("LED")},
                                      std::tuple{d.PhosSourceList(), 1, QStringLiteral("Chromivo")}}) {
        list->setFocus();
        QTest::keyClick(list, Qt::Key_End);   // the last entry, "Edit Custom..."
        EXPECT_EQ(CustomForms.last(), mode);
        EXPECT_EQ(list->currentText(), before);
    }
    EXPECT_EQ(CustomForms.size(), 2);
    // A real choice sticks and is what a later "Edit Custom..." returns to.
    QTest::keyClick(d.PhosSourceList(), Qt::Key_Down);
    QTest::keyClick(d.PhosSourceList(), Qt::Key_End);
    EXPECT_EQ(d.PhosSourceList()->currentText(), QStringLiteral("SolvaneXF"));
}

TEST_F(TACRangeTest, CancelAndEscapeSendNothing) {
    // Both ways of leaving reject the window. Nothing reaches the hub or the laser, and no source
    // is written.
    for (bool escape : {false, true}) {
        FTACRange d(Around());
        d.show();
        d.TDCList()->setCurrentIndex(6);
        if (escape) QTest::keyClick(&d, Qt::Key_Escape);
        else QTest::mouseClick(d.CancelButton(), Qt::LeftButton);
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    EXPECT_TRUE(Hub.Calls.IsEmpty());
    EXPECT_TRUE(Laser.Calls.IsEmpty());
    EXPECT_EQ(Setting("Settings\\Sources", "TCSPC_Source"), QStringLiteral("<none>"));
}

TEST_F(TACRangeTest, MadeWithoutBeingShownTheWindowSetsTheLaserForThePresentRange) {
    Hub.RangeNs = 3200;
    // SetRateForTimerange is called without showing the window. It sets the laser from the hub's
    // present 3200 ns and sends the hub nothing.
    FTACRange d(Around());
    d.SetRateForTimerange(1);
    EXPECT_EQ(Laser.Calls.List, (QStringList{"SetRepetitionRate(5)", "SetClockDiv(1)", "SetEffectiveRange(3200)"}));
    EXPECT_TRUE(Hub.Calls.IsEmpty());
}

TEST_F(TACRangeTest, WithTheHubsOwnTACTheLaserIsLeftAlone) {
    // With the hub's own TAC (card 1), SetRateForTimerange makes no laser call.
    Card(1);
    FTACRange d(Around());
    EXPECT_FALSE(d.TDCLayout());
    d.SetRateForTimerange(1);
    EXPECT_TRUE(Laser.Calls.IsEmpty());
}

TEST_F(TACRangeTest, TheTACListShowsEachRangesCalibrationAndSelectsThePresentRange) {
    Card(1);
    // One calibration per TAC range, in list order. A zero is shown as "uncalibrated", and others
    // as "<range>    (<value>ns/ch)".
    TCalTableScope tcal({0.0125f, 0.025f, 0.0f, 0.125f, 0.25f, 0.5f, 1.25f, 2.5f, 5.0f, 12.5f, 25.0f, 50.0f, 125.0f, 250.0f, 500.0f});
    Hub.RangeCode = 1;   // 5 us: range code 1, multiplier code 4
    Hub.Mul = 4;
    FTACRange d(Around());
    EXPECT_FALSE(d.TACList()->isHidden());
    EXPECT_FALSE(d.TDCList()->isVisibleTo(&d));
    ASSERT_EQ(d.TACList()->count(), 15);
    EXPECT_EQ(d.TACList()->itemText(0), QStringLiteral("50ns    (0.0125ns/ch)"));
    EXPECT_EQ(d.TACList()->itemText(2), QStringLiteral("200ns    (uncalibrated)"));
    EXPECT_EQ(d.TACList()->itemText(14), QStringLiteral("2ms    (500ns/ch)"));
    // "5us" and not "50us", whose codes are others.
    EXPECT_EQ(d.TACList()->currentIndex(), 6);
}

TEST_F(TACRangeTest, ChoosingTheTACRangeAlreadySetSendsNothingAndLeavesLastTACAlone) {
    Card(1);
    // Codes (4,1) are position 3, index 2, the same TAC range the index already holds.
    TCalTableScope tcal({0.0125f, 0.025f, 0.0f}, 2);
    Hub.RangeCode = 4;   // 200 ns
    Hub.Mul = 1;
    FTACRange d(Around());
    // Choosing the range already set sends nothing, writes no LastTAC, and calls neither the panel
    // nor the info-bar callback.
    ChooseAndOK(d, d.TACList(), QStringLiteral("200ns    (uncalibrated)"));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(Hub.Calls.IsEmpty());
    EXPECT_EQ(Setting("Settings", "LastTAC"), QStringLiteral("<none>"));
    EXPECT_EQ(MGlobals::TACRangeIndex, 2);
    EXPECT_TRUE(Panel.isEmpty());
    EXPECT_EQ(InfoBarUpdates, 0);
}

TEST_F(TACRangeTest, ANewTACRangeGoesToTheHubWithItsCodesAndBecomesTheCalibrationInUse) {
    Card(1);
    TCalTableScope tcal({0.0125f, 0.025f, 0.05f, 0.125f, 0.25f, 0.5f, 1.25f, 2.5f, 5.0f, 12.5f, 25.0f, 50.0f, 125.0f, 250.0f, 500.0f}, 3);
    Hub.RangeCode = 4;   // 200 ns
    Hub.Mul = 1;
    // The new range is position 10. TACCodes(10) gives (1,8), which is sent to the hub. LastTAC
    // and TACRangeIndex take the position 10, the panel text is built from that range's 12.5
    // ns/ch, and the info bar is updated once.
    FTACRange d(Around());
    // The window is greyed while the hub takes the range.
    bool greyed = false;
    // OnCommand runs while the hub handles the command, so it sees whether the buttons and list
    // are greyed at that moment.
    Hub.OnCommand = [&](const QString&) { greyed = !d.OKButton()->isEnabled() && !d.CancelButton()->isEnabled() && !d.TACList()->isEnabled(); };
    ChooseAndOK(d, d.TACList(), QStringLiteral("50us    (12.5ns/ch)"));
    EXPECT_EQ(Hub.Calls.List, QStringList{QStringLiteral("SetTACRange(1,8)")});
    EXPECT_TRUE(greyed);
    EXPECT_EQ(Setting("Settings", "LastTAC"), QStringLiteral("10"));
    EXPECT_EQ(MGlobals::TACRangeIndex, 10);
    EXPECT_EQ(Panel, QStringLiteral("TCal: 12.5ns/ch"));
    EXPECT_EQ(InfoBarUpdates, 1);
    EXPECT_TRUE(Laser.Calls.IsEmpty());
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

// The hub refuses the range: the window is given back, to choose again or to cancel.
TEST_F(TACRangeTest, ADeviceErrorLeavesTheWindowUsable) {
    // This runs for both layouts. A failing hub makes ApplyRange throw AppError, and the window
    // must come back enabled.
    for (bool tdc : {false, true}) {
        Card(tdc ? 4 : 1);
        Hub.Failing = {QStringLiteral("SetTACRange")};
        FTACRange d(Around());
        d.show();
        QComboBox* list = tdc ? d.TDCList() : d.TACList();
        // An entry other than the present one is chosen, so there is a range to send.
        list->setCurrentIndex(list->currentIndex() == 0 ? 1 : 0);
        EXPECT_THROW(d.ApplyRange(), AppError) << tdc;
        EXPECT_TRUE(d.isVisible()) << tdc;
        for (QWidget* w : std::initializer_list<QWidget*>{list, d.OKButton(), d.CancelButton()})
            EXPECT_TRUE(w->isEnabled()) << tdc << " " << qPrintable(w->property("text").toString());
        // After the error, Escape still rejects and hides the window.
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_EQ(d.result(), QDialog::Rejected) << tdc;
        EXPECT_FALSE(d.isVisible()) << tdc;
    }
}

TEST_F(TACRangeTest, APresentRangeOutsideTheListLeavesTheWindowUsable) {
    // The card's 100 ns range is not in the list. The list still holds all 26 entries, and
    // choosing one sends its range.
    Hub.RangeNs = 100;   // the card's 100 ns range is not offered
    Laser.Connected = false;
    FTACRange d(Around());
    EXPECT_EQ(d.TDCList()->count(), 26);
    ChooseAndOK(d, d.TDCList(), QStringLiteral("800ns (TCSPC)"));
    EXPECT_EQ(Hub.Calls.List, QStringList{QStringLiteral("SetTACRange(3,800)")});
}

// The synchronisation window has no command of its own: the TDC card's time-range window
// opens it over itself.
TEST_F(TACRangeTest, WithTheTDCCardTheSynchronisationWindowOpensOverTheTimeRangeWindow) {
    // ScriptedPrompt hands the next modal dialog to the queued handler, which operates the
    // synchronisation window and returns its result. Pending() being 0 shows that the dialog was
    // opened and the handler ran.
    Ui::ScriptedPrompt prompt;
    FTACRange d(Around());
    d.show();
    ASSERT_TRUE(d.SyncModeButton()->isVisible());
    prompt.QueueModal([&](QDialog& shown) {
        auto& sync = dynamic_cast<FSyncMode&>(shown);
        // The synchronisation window opens as a child of the time-range window.
        EXPECT_EQ(sync.parentWidget(), &d);
        sync.show();
        QTest::mouseClick(sync.UseMaster(), Qt::LeftButton);
        QTest::mouseClick(sync.OKButton(), Qt::LeftButton);
        return sync.result();
    });
    QTest::mouseClick(d.SyncModeButton(), Qt::LeftButton);
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_EQ(Setting("DAQcard\\HubB", "TrigModeAlwaysSlave"), QStringLiteral("False"));
    // The time-range window stays open, its range unsent.
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(Hub.Calls.IsEmpty());

    // With the hub's own TAC (card 1), the synchronisation button is hidden.
    Card(1);
    FTACRange tac(Around());
    tac.show();
    EXPECT_FALSE(tac.SyncModeButton()->isVisible());
}

} // namespace
