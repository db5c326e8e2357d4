// The MCA-3 MCS parameter dialog: the dwell table (25 ns steps shown in ns, us, ms or s), the
// unit change, the stored input codes and the input types reaching the simulated card, the
// confirmed range change that starts the measurement afresh, and Escape.
#include "CardFixture.h"
#include "FMCA3MCSParams.h"
#include "MMCA3.h"
#include "SimMca3Lib.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

namespace {

// Each test gets a simulated MCA-3 library through the factory: SetUp installs a maker that builds
// a SimMca3Lib with default simulation parameters and keeps a raw pointer to it in sim, so sim is
// only set once something asks the factory for a library, which Connect does.
class Mca3McsDialog : public CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        Mca3LibFactory::Install([this] {
            auto s = std::make_unique<SimMca3Lib>([] { return Sim::SimParameters(); });
            // sim only borrows the library; the unique_ptr that owns it goes back to the factory's
            // caller.
            sim = s.get();
            return s;
        });
    }
    void TearDown() override {
        // The card is released first, while the base fixture's state and the installed maker still
        // exist.
        mca.reset();
        CardTest::TearDown();
        // Installing nullptr removes the maker, whose lambda captures this fixture, so a later
        // test cannot build through it.
        Mca3LibFactory::Install(nullptr);
    }
    MMCA3& Connect() {
        mca = std::make_unique<MMCA3>(host);
        EXPECT_TRUE(mca->Connect());
        // The calls made while connecting are dropped, so a test's call list starts with what the
        // dialog itself does.
        sim->ClearCalls();
        return *mca;
    }
    // A loaded dialog of the dwell index, the units the caller passes and 1024 channels.
    static void Fill(FMCA3MCSParams& d, qint32 index, const QString& units = QStringLiteral("ns")) {
        d.SetDwellTimeIndex(index);
        d.SetDwellUnits(units);
        d.SetChannels(1024);
        d.SetSweeps(500);
        d.SetPeakPreset(0);
        // Every test calls Load after the setters; the controls, the logged illegal values and the
        // stored input codes are only seen after it.
        d.Load();
    }
    // Removing keys from the Settings\\MCA3MCS section lets a case start from the dialog's
    // defaults rather than what an earlier case stored.
    static void Forget(std::initializer_list<const char*> keys) {
        for (const char* key : keys) MGlobals::DeleteSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\MCA3MCS"), QString::fromLatin1(key));
    }
    // Writes one key in that same section through the base fixture's Save.
    static void SaveMcs(const char* key, const QVariant& value) { Save(QStringLiteral("Settings\\MCA3MCS"), QString::fromLatin1(key), value); }

    std::unique_ptr<MMCA3> mca;
    SimMca3Lib* sim = nullptr;
};

// Each index is shown in the unit of its band, as index x 25 ns in that unit, and reads back
// to the same index; the bands' edges are the cases that matter.
TEST(Mca3DwellTable, EachIndexIsShownInItsUnitAndReadsBack) {
    // Value is Index × 25 ns in Unit: 39 × 25 = 975 ns is the top of the ns band, 40 × 25 = 1000
    // ns = 1 us the start of the next, and 2120000000 × 25 ns = 53 s the last index the card
    // takes.
    struct Case { qint32 Index; const char* Unit; double Value; };
    const Case cases[] = {{4, "ns", 100.0},           {39, "ns", 975.0},           {40, "us", 1.0},
                          {100, "us", 2.5},           {39999, "us", 999.975},      {40000, "ms", 1.0},
                          {39999999, "ms", 999.999975}, {40000000, "s", 1.0},      {2120000000, "s", 53.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Index);
        const QString unit = QString::fromLatin1(c.Unit);
        // ASSERT stops the case on a wrong unit, since the value checks below would only repeat
        // the failure in that unit.
        ASSERT_EQ(FMCA3MCSParams::UnitOfIndex(c.Index), unit);
        EXPECT_DOUBLE_EQ(FMCA3MCSParams::DwellValue(c.Index, unit), c.Value);
        // IndexOfValue must invert DwellValue exactly, even for 39999999, whose value 999.999975
        // ms has nine significant digits.
        EXPECT_EQ(FMCA3MCSParams::IndexOfValue(c.Value, unit), c.Index);
        // Every value in the table must lie within its unit's limits, so the editor's limits never
        // shut out a reachable index.
        const auto limits = FMCA3MCSParams::Limits(unit);
        EXPECT_GE(c.Value, limits.Minimum);
        EXPECT_LE(c.Value, limits.Maximum);
    }
    // 3 is just below the lowest index (4, 100 ns) and 2120000001 just above the highest; neither
    // has a unit, nor have 0 and negatives.
    for (qint32 outside : {3, 0, -40, 2120000001})
        EXPECT_TRUE(FMCA3MCSParams::UnitOfIndex(outside).isEmpty()) << outside;
    // A unit's smallest index is where its band begins.
    for (const QString& unit : FMCA3MCSParams::Units())
        EXPECT_EQ(FMCA3MCSParams::UnitOfIndex(FMCA3MCSParams::FirstIndex(unit)), unit) << unit.toStdString();
    // A unit the table lacks gives -1 instead of an index.
    EXPECT_EQ(FMCA3MCSParams::FirstIndex(QStringLiteral("ps")), -1);
}

TEST(Mca3DwellTable, ValuesBetweenStepsRoundHalvesToEven) {
    struct Case { double Value; const char* Unit; qint32 Index; };
    // Halfway values go to the even step: 112.5 / 25 = 4.5 gives 4 and 137.5 / 25 = 5.5 gives 6,
    // while 120 / 25 = 4.8 rounds to 5 and 0.5 s / 25 ns = 20000000 is exact.
    const Case cases[] = {{112.5, "ns", 4}, {137.5, "ns", 6}, {120.0, "ns", 5}, {2.5, "us", 100}, {0.5, "s", 20000000}};
    for (const Case& c : cases)
        EXPECT_EQ(FMCA3MCSParams::IndexOfValue(c.Value, QString::fromLatin1(c.Unit)), c.Index) << c.Value << c.Unit;
}

TEST_F(Mca3McsDialog, TheDwellIsShownInTheUnitOfItsIndexAndAnEnteredTimeBecomesAnIndex) {
    // The range is 1024 channels × dwell: 1024 × 1 us = 1.024 ms, 1024 × 100 ns = 102.4 us, and
    // 1234567 × 25 ns = 30.864175 ms gives 31604.9 ms, shown as 31.605s.
    struct Case { qint32 Index; const char* Units; const char* Shown; const char* Text; const char* Range; };
    // The unit follows the index, not the units passed in.
    const Case cases[] = {{40, "ns", "us", "1", "Sweep Range: 1.024ms"},
                          {4, "S", "ns", "100", "Sweep Range: 102.4us"},
                          {1234567, "ms", "ms", "30.864175", "Sweep Range: 31.605s"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Index);
        FMCA3MCSParams d({});
        Fill(d, c.Index, QString::fromLatin1(c.Units));
        EXPECT_EQ(d.UnitList()->currentText(), QString::fromLatin1(c.Shown));
        EXPECT_EQ(d.DwellEditor()->text(), QString::fromLatin1(c.Text));
        EXPECT_EQ(d.SweepRangeLabel()->text(), QString::fromLatin1(c.Range));
        // OK untouched keeps the index exactly.
        d.OKClick();
        EXPECT_EQ(d.DwellTimeIndex(), c.Index);
        // DwellUnits reports the unit shown, so the case passed "S" comes back as "ns" and the one
        // passed "ns" as "us".
        EXPECT_EQ(d.DwellUnits(), QString::fromLatin1(c.Shown));
    }

    FMCA3MCSParams d({});
    Fill(d, 40);
    d.DwellEditor()->selectAll();
    // Typing 2.5 in the us editor gives 2500 ns, which 2500 / 25 makes index 100.
    QTest::keyClicks(d.DwellEditor(), QStringLiteral("2.5"));
    d.OKClick();
    // Cancel false after OK means the dialog was accepted; channels and sweeps come back as they
    // were loaded.
    EXPECT_FALSE(d.Cancel());
    EXPECT_EQ(d.DwellTimeIndex(), 100);
    EXPECT_EQ(d.DwellUnits(), QStringLiteral("us"));
    EXPECT_EQ(d.Channels(), 1024);
    EXPECT_EQ(d.Sweeps(), 500);
}

// A typed dwell the number check refuses is told with the editor's range, and OK keeps the
// dialog open with the dwell it had: "1,000" is no 1000 us, and never the last value silently.
TEST_F(Mca3McsDialog, ATypedDwellTheCheckRefusesKeepsTheDialogOpen) {
    for (const char* typed : {"1,000", "2000", "abc"}) {
        SCOPED_TRACE(typed);
        prompt.Clear();
        FMCA3MCSParams d({});
        Fill(d, 40);
        // The C locale fixes how the editor parses, so "1,000" is refused as text rather than read
        // as a grouped thousand by the machine's locale.
        d.DwellEditor()->setLocale(QLocale::c());
        d.DwellEditor()->selectAll();
        QTest::keyClicks(d.DwellEditor(), QString::fromLatin1(typed));
        // The queued OK answers the one box each refusal raises.
        prompt.QueueMsgBox(Ui::OK);
        d.OKClick();
        ASSERT_EQ(prompt.Asks().size(), 1u);
        // "2000" us is above the band's top, 999.975 us (39999 × 25 ns), and "abc" is no number;
        // both get the same range text.
        EXPECT_TRUE(prompt.LastAsk().Text.endsWith(QStringLiteral("Please enter a value from 1 to 999.975 us."))) << prompt.LastAsk().Text.toStdString();
        EXPECT_NE(d.result(), int(QDialog::Accepted));
        // The refused text never reaches the index, which stays 40 (1 us).
        EXPECT_EQ(d.DwellTimeIndex(), 40);
    }
    // The range is told in the unit chosen beside the editor.
    prompt.Clear();
    FMCA3MCSParams d({});
    Fill(d, 40);
    // Switching to ns before typing puts the editor in the ns band, so 5000 is judged against 100
    // to 975 ns, indices 4 to 39.
    d.UnitList()->setCurrentText(QStringLiteral("ns"));
    d.DwellEditor()->setLocale(QLocale::c());
    d.DwellEditor()->selectAll();
    QTest::keyClicks(d.DwellEditor(), QStringLiteral("5000"));
    prompt.QueueMsgBox(Ui::OK);
    d.OKClick();
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_TRUE(prompt.LastAsk().Text.endsWith(QStringLiteral("Please enter a value from 100 to 975 ns."))) << prompt.LastAsk().Text.toStdString();
}

TEST_F(Mca3McsDialog, ChoosingAUnitStartsAtItsSmallestDwell) {
    FMCA3MCSParams d({});
    Fill(d, 100);
    struct Case { const char* Unit; qint32 Index; double Maximum; };
    // Each unit starts at its first index: 40000 × 25 ns = 1 ms, 40000000 × 25 ns = 1 s, 4 × 25 ns
    // = 100 ns, 40 × 25 ns = 1 us; Maximum is that band's top.
    for (const Case c : {Case{"ms", 40000, 999.999975}, Case{"s", 40000000, 53.0}, Case{"ns", 4, 975.0}, Case{"us", 40, 999.975}}) {
        SCOPED_TRACE(c.Unit);
        d.UnitList()->setCurrentText(QString::fromLatin1(c.Unit));
        // The index follows the unit as soon as it is chosen, before OK.
        EXPECT_EQ(d.DwellTimeIndex(), c.Index);
        EXPECT_EQ(d.DwellUnits(), QString::fromLatin1(c.Unit));
        EXPECT_DOUBLE_EQ(d.DwellEditor()->value(), FMCA3MCSParams::DwellValue(c.Index, QString::fromLatin1(c.Unit)));
        EXPECT_DOUBLE_EQ(d.DwellEditor()->maximum(), c.Maximum);
    }
    // The editor keeps the unit's limits: 5 us in the ns editor stops at 975 ns.
    d.UnitList()->setCurrentText(QStringLiteral("ns"));
    // setValue(5000) is clamped to the ns maximum, 975, which 975 / 25 makes index 39.
    d.DwellEditor()->setValue(5000);
    d.OKClick();
    EXPECT_EQ(d.DwellTimeIndex(), 39);
}

TEST_F(Mca3McsDialog, AnIndexOutsideTheCardIsLoggedAndTheUnitPassedInIsShown) {
    FMCA3MCSParams d({});
    // Index 3 is one below the card's lowest, so InitTime logs it and no unit follows from it; the
    // units passed in, ms, stay shown.
    Fill(d, 3, QStringLiteral("ms"));
    EXPECT_EQ(d.UnitList()->currentText(), QStringLiteral("ms"));
    EXPECT_TRUE(Log().contains(QStringLiteral("FMCA3MCSParams.InitTime: illegal value for p_iDwellTime (4 to 2120000000): 3")));
    // An unknown unit name is replaced by ns.
    d.SetDwellUnits(QStringLiteral("minutes"));
    EXPECT_EQ(d.DwellUnits(), QStringLiteral("ns"));
}

TEST_F(Mca3McsDialog, StoredInputCodesChooseTheInputs) {
    // Start and Stop are stored codes, or invalid for no stored value; the Nim flags are the
    // radios expected checked after Load.
    struct Case { QVariant Start, Stop; bool StartNim, StopNim; };
    const Case cases[] = {{QVariant(), QVariant(), false, true},   // defaults: Start 8 (TTL), Stop 1 (Fast NIM)
                          {2, 1, true, true},
                          {8, 4, false, false},
                          {0, 0, false, false},                   // only 2 and 1 mean Fast NIM
                          {1, 2, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Start.toString().toStdString() + "/" + c.Stop.toString().toStdString());
        // Both keys are removed first, so an unset case really sees the defaults and not the codes
        // of the case before.
        Forget({"Start", "Stop"});
        if (c.Start.isValid()) SaveMcs("Start", c.Start);
        if (c.Stop.isValid()) SaveMcs("Stop", c.Stop);
        FMCA3MCSParams d({});
        Fill(d, 40);
        EXPECT_EQ(d.StartNIM()->isChecked(), c.StartNim);
        // Each input's two radios are exclusive: TTL is checked exactly when NIM is not.
        EXPECT_EQ(d.StartTTL()->isChecked(), !c.StartNim);
        EXPECT_EQ(d.StopNIM()->isChecked(), c.StopNim);
        EXPECT_EQ(d.StopTTL()->isChecked(), !c.StopNim);
    }
}

TEST_F(Mca3McsDialog, OKStoresTheInputCodesAndSetsTheCardsInputs) {
    MMCA3& card = Connect();
    // Start and Stop are the codes stored (2 or 8, 1 or 4), StartCode and StopCode the DAC
    // thresholds (1720 for Fast NIM, 3686 for TTL on either input), and Word the expected
    // InputType.
    struct Case { bool StartNim, StopNim; qint32 Start, Stop, StartCode, StopCode, Word; };
    const Case cases[] = {{true, true, 2, 1, 1720, 1720, 15},
                          {false, true, 8, 1, 3686, 1720, 47},
                          {true, false, 2, 4, 1720, 3686, 79},
                          {false, false, 8, 4, 3686, 3686, 111}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Word);
        // Clearing per case leaves each case's list with only its own record read and write.
        sim->ClearCalls();
        MCA3MCSSurroundings around;
        around.Card = &card;
        // The surroundings carry the connected card; dialogs built from {} in the other tests have
        // none.
        FMCA3MCSParams d(around);
        Fill(d, 40);
        (c.StartNim ? d.StartNIM() : d.StartTTL())->setChecked(true);
        (c.StopNim ? d.StopNIM() : d.StopTTL())->setChecked(true);
        // OK, then the inputs as the hardware tree's click applies them once OK closed the dialog.
        d.OKClick();
        d.ApplyInputs();
        EXPECT_EQ(Setting(QStringLiteral("Settings\\MCA3MCS"), QStringLiteral("Start")), QString::number(c.Start));
        EXPECT_EQ(Setting(QStringLiteral("Settings\\MCA3MCS"), QStringLiteral("Stop")), QString::number(c.Stop));
        // Only the DAC record is read back and written.
        EXPECT_EQ(sim->Calls(), (QStringList{"GetMca3(0,0,0,0,rec,0)", "SetMca3(0,0,0,0,rec,0)"}));
        EXPECT_EQ(sim->Dac().StartThreshold, c.StartCode);
        EXPECT_EQ(sim->Dac().StopThreshold, c.StopCode);
        EXPECT_EQ(sim->Dac().InputType, c.Word);
    }
    // The last case, both TTL, leaves this log line.
    EXPECT_TRUE(Log().contains(QStringLiteral("FMCA3MCSParams.Apply: card signal inputs updated, StartType = TTL and StopType = TTL")));
}

TEST_F(Mca3McsDialog, EscapeCancelsWhateverWasChangedAndTouchesNoCard) {
    MMCA3& card = Connect();
    MCA3MCSSurroundings around;
    around.Card = &card;
    FMCA3MCSParams d(around);
    Fill(d, 40);
    d.show();
    d.UnitList()->setCurrentText(QStringLiteral("ms"));
    d.ChannelList()->setCurrentText(QStringLiteral("4096"));
    d.StartNIM()->setChecked(true);
    // Escape comes after the unit, channel count and Start input were all changed.
    QTest::keyClick(d.SweepsBox(), Qt::Key_Escape);
    EXPECT_TRUE(d.Cancel());
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.Channels(), 1024);
    EXPECT_EQ(d.Sweeps(), 500);
    EXPECT_TRUE(sim->Calls().isEmpty());
    EXPECT_EQ(Setting(QStringLiteral("Settings\\MCA3MCS"), QStringLiteral("Start")), QStringLiteral("<none>"));
    // Escape asks nothing, though the channel count changed, which on OK would ask for
    // confirmation.
    EXPECT_TRUE(prompt.Asks().empty());
}

// What the surroundings saw of a confirmed range change, in order.
struct RangeRecorder {
    // Each callback appends one step here in the order the dialog calls it; tests compare the
    // whole list.
    QStringList Steps;
    // Returned by InitPresentMode; false makes the trace go on to "no mode".
    bool HasInit = true;
    // The present mode as the window describes it (MCA-3 MCS unless a case says otherwise).
    CardModeFacts::Mca3Range RangeSetting = CardModeFacts::Mca3Range::Mca3Mcs;
    // Passed as SetUpAgainAfterRange; with false the trace has no init step and ends with no mode.
    bool SetUpAgain = true;
    qint16 Mode = 12;
    // The lambdas capture this, so the recorder must outlive every dialog built from these
    // surroundings.
    MCA3MCSSurroundings Surroundings() {
        MCA3MCSSurroundings s;
        s.RangeSetting = RangeSetting;
        s.SetUpAgainAfterRange = SetUpAgain;
        s.ModeNumber = Mode;
        s.MeasurementInit = [this] { Steps << QStringLiteral("reset"); };
        // Records the stored Range value at the moment init runs, read with default 0, showing
        // whether the new count was stored before the mode was set up again.
        s.InitPresentMode = [this] {
            Steps << QStringLiteral("init %1 range %2")
                         .arg(Mode)
                         .arg(MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\MCA3MCS"), QStringLiteral("Range"), 0)
                         );
            return HasInit;
        };
        s.ClearMode = [this] { Steps << QStringLiteral("no mode"); };
        s.UpdateStatusBar = [this](const QString& text) { Steps << QStringLiteral("status '%1'").arg(text); };
        s.ZoomFull = [this] { Steps << QStringLiteral("zoom"); };
        return s;
    }
};

TEST_F(Mca3McsDialog, OnlyAChosenChannelCountIsAskedAndNoKeepsTheOldCount) {
    RangeRecorder rec;
    {
        FMCA3MCSParams d(rec.Surroundings());
        Fill(d, 40);
        d.OKClick();
        // OK with the count unchanged asks nothing and reports no range change.
        EXPECT_TRUE(prompt.Asks().empty());
        EXPECT_FALSE(d.RangeChanged());
        EXPECT_EQ(d.Channels(), 1024);
    }
    FMCA3MCSParams d(rec.Surroundings());
    Fill(d, 40);
    d.ChannelList()->setCurrentText(QStringLiteral("2048"));
    // The label follows the list at once: 2048 × 1 us = 2.048 ms.
    EXPECT_EQ(d.SweepRangeLabel()->text(), QStringLiteral("Sweep Range: 2.048ms"));
    // Answering No keeps 1024 channels and runs none of the callbacks.
    prompt.QueueMsgBox(Ui::No);
    d.OKClick();
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Change ADC Size"));
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Changing the ADC size will cause ALL current data to be lost.\r\n\r\nAre you sure?"));
    EXPECT_EQ(d.Channels(), 1024);
    EXPECT_TRUE(rec.Steps.isEmpty());
}

TEST_F(Mca3McsDialog, YesResetsTheMeasurementAndSetsItsModeUpAgainAroundTheNewCount) {
    using Range = CardModeFacts::Mca3Range;
    // With Range::Mca3Mcs the new count 4096 is stored before init; with Range::Card the Range key
    // stays unwritten and init reads the default 0.
    struct Case { qint16 Mode; Range Setting; bool SetUpAgain; bool HasInit; QStringList Steps; };
    const Case cases[] = {
        {12, Range::Mca3Mcs, true, true, {"reset", "init 12 range 4096", "zoom"}},
        {6, Range::Card, true, true, {"reset", "init 6 range 0", "zoom"}},
        // A mode the dialog does not set up, or one without its set-up, ends with no mode.
        {1, Range::Card, false, true, {"reset", "no mode", "status ''", "zoom"}},
        {12, Range::Mca3Mcs, true, false, {"reset", "init 12 range 4096", "no mode", "status ''", "zoom"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mode);
        // With Range forgotten, a recorded "range 0" means this case stored nothing.
        Forget({"Range"});
        RangeRecorder rec;
        rec.Mode = c.Mode;
        rec.RangeSetting = c.Setting;
        rec.SetUpAgain = c.SetUpAgain;
        rec.HasInit = c.HasInit;
        FMCA3MCSParams d(rec.Surroundings());
        Fill(d, 40);
        d.ChannelList()->setCurrentText(QStringLiteral("4096"));
        // Sweeps changed beside the count must survive the range path.
        d.SweepsBox()->setText(QStringLiteral("20"));
        prompt.QueueMsgBox(Ui::Yes);
        d.OKClick();
        EXPECT_EQ(rec.Steps, c.Steps);
        // The Case Else log line appears exactly in the cases that end with "no mode".
        EXPECT_EQ(Log().contains(QStringLiteral("FMCA3MCSParams.Apply: Case Else, CurrentMode = %1").arg(c.Mode)),
                  c.Steps.contains(QStringLiteral("no mode")));
        EXPECT_EQ(d.Channels(), 4096);
        EXPECT_EQ(d.Sweeps(), 20);
    }
}

TEST_F(Mca3McsDialog, AChannelCountTheCardLacksIsLoggedAndNothingIsSelected) {
    FMCA3MCSParams d({});
    // 1000 is not one of the card's channel counts; Load logs it and leaves the list unselected,
    // index -1.
    d.SetChannels(1000);
    d.Load();
    EXPECT_EQ(d.ChannelList()->currentIndex(), -1);
    EXPECT_TRUE(Log().contains(QStringLiteral("FMCA3MCSParams.InitRange: illegal value for iChannels: 1000")));
}

TEST_F(Mca3McsDialog, TheFocusKeyNamesTheControl) {
    FMCA3MCSParams d({});
    // Each focus key maps to one control; a key with none gives nullptr and a log line.
    d.SetFocus(QStringLiteral("MCS_DWELL"));
    EXPECT_EQ(d.FocusControl(), d.DwellEditor());
    d.SetFocus(QStringLiteral("MCS_CHAN"));
    EXPECT_EQ(d.FocusControl(), d.ChannelList());
    d.SetFocus(QStringLiteral("MCS_PEAK"));
    EXPECT_EQ(d.FocusControl(), d.PeakBox());
    d.SetFocus(QStringLiteral("MCS_OPTIONS"));
    EXPECT_EQ(d.FocusControl(), nullptr);
    EXPECT_TRUE(Log().contains(QStringLiteral("FMCA3MCSParams.Focus: Case Else for sFocus = MCS_OPTIONS")));
}

} // namespace
