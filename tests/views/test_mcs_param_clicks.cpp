// The MCS and fast MCS parameter nodes: the dialog opens with the current item's values, OK
// writes them back into the item and the settings, Cancel and an item with data change nothing.
// The MCA-3 MCS node also sets the card's range and discriminators for the item's channels.
#include "RecordingMode.h"
#include "AFMain_McsParams.h"
#include "FFastMCSParams.h"
#include "FMCA3MCSParams.h"
#include "FMCSParams.h"
#include "CDAQCard.h"
#include "ICardDriver.h"
#include "MGlobalsSettings.h"
#include "MMCA3.h"
#include "NullTDCDriver.h"
#include "HardwareTreeModel.h"
#include "Hive.h"
#include "MP788x.h"
#include "SimP788x.h"
#include "StatusPanelBar.h"
#include "QuietCardHost.h"
#include "TreeViewsFixture.h"
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

namespace {

// The settings file's writes of one click as the hardware tree makes it: one change of the
// user's, named by its node.
template <typename Click>
int WritesOfTheClick(const QString& node, Click click) {
    // Counts the settings file's writes made during one click: the hive calls the before-replace
    // hook once per replace, and the hook holds the local count by reference, so it is cleared
    // before the function returns.
    int writes = 0;
    Reg::Hive::SetBeforeReplace([&writes] { ++writes; });
    {
        // The click runs inside one user setting change named by its node, as the hardware tree
        // runs it. End is called while the hook is still set, so a write made as the change ends
        // is counted too.
        MGlobals::UserSettingChange change(node);
        click();
        change.End();
    }
    Reg::Hive::SetBeforeReplace(nullptr);
    return writes;
}

// Fixture for the MCS parameter clicks; the window, prompt, graph and present mode come from
// TreeFixture.
class McsParamClicks : public TreeFixture {
protected:
    std::shared_ptr<CTreeItem> Current() {
        // Adds a curve and makes it the window's current item, which the clicks below edit; the
        // tree item behind it is returned so each test can set and check its fields.
        w.hCurrentItem = AddCurve(1);
        return Item(w.hCurrentItem);
    }
    // Reads a Kestrova setting with "-" as the fallback, so an expected "-" means the click left
    // that key unwritten.
    static QString Stored(const char* section, const char* key) {
        return MGlobals::GetSetting(QStringLiteral("Kestrova"), QString::fromLatin1(section), QString::fromLatin1(key), QStringLiteral("-"));
    }
};

TEST_F(McsParamClicks, FastNodeEditsTheItemAndKeepsTheDefaults) {
    // Mode 10 is the Fast MCS mode, the case whose TCal panel keeps its text in the next test.
    presentMode.emplace(w, 10);
    w.fastMCSmode = 2;
    w.sMCSDwellUnits = QStringLiteral("us");
    auto item = Current();
    // With fast MCS mode 2, GetFastMCSCal gives 0.25 ns times 2 to the index, so index 15 is 0.25
    // × 32768 = 8192 ns, shown as 8.192 in us.
    item->FMCS_iDwellIndex = 15;
    item->FMCS_iRange = 1024;
    item->FMCS_lSweeps = 500;
    QString shown;
    QWidget* focus = nullptr;
    prompt.QueueModal([&](QDialog& d) {
        auto& f = dynamic_cast<FFastMCSParams&>(d);
        shown = f.DwellList()->currentText();
        // Opened from the MCS_CHAN node, the dialog is expected to focus the channels box.
        focus = f.FocusControl() == f.ChannelsBox() ? f.ChannelsBox() : nullptr;
        // Picking ms moves the item to dwell index 22, whose time is 0.25 × 2^22 = 1048576 ns.
        f.UnitList()->setCurrentText(QStringLiteral("ms"));
        f.ChannelsBox()->setText(QStringLiteral("2048"));
        f.SweepsBox()->setText(QStringLiteral("40"));
        f.OKClick();
        return int(QDialog::Accepted);
    });
    McsParams::FastMCSGroupItemClick(w, QStringLiteral("MCS_CHAN"));
    EXPECT_EQ(shown, QStringLiteral("8.192"));
    EXPECT_NE(focus, nullptr);
    EXPECT_EQ(item->FMCS_iDwellIndex, 22);
    EXPECT_EQ(w.sMCSDwellUnits, QStringLiteral("ms"));
    EXPECT_EQ(item->FMCS_iRange, 2048);
    EXPECT_EQ(item->FMCS_lSweeps, 40);
    // A new sweep count also resets the remaining sweeps to it.
    EXPECT_EQ(item->FMCS_lSweepsRemaining, 40);
    // The graph's x axis is refitted to the new channel count.
    EXPECT_EQ(graph.XAxis().Maximum(), 2048.0);
    // OK also writes the values into Settings\FastMCS, so a later item starts from them.
    EXPECT_EQ(Stored("Settings\\FastMCS", "DwellIndex"), QStringLiteral("22"));
    EXPECT_EQ(Stored("Settings\\FastMCS", "DwellUnits"), QStringLiteral("ms"));
    EXPECT_EQ(Stored("Settings\\FastMCS", "Range"), QStringLiteral("2048"));
}

// What the dialog set shows in the group's nodes at once, in every mode: a map's refresh keeps
// the captions of the tree's build, and a refresh does nothing before the window is shown, so
// the nodes would go on showing the old values. A fast MCS map also shows the new dwell's time
// per channel in its TCal panel; the Fast MCS mode, whose panel shows no such thing, keeps it.
TEST_F(McsParamClicks, WhatTheFastDialogSetShowsInTheTreeAtOnce) {
    struct Case {
        qint16 Mode;
        const char* TCal;   // the panel after the OK
    };
    auto item = Current();
    // Mode 18, a fast MCS map, shows the new dwell in its TCal panel; mode 10 leaves the panel as
    // it was set.
    for (const Case c : {Case{18, "TCal: 1048576ns/ch"}, Case{10, "before"}}) {
        SCOPED_TRACE(c.Mode);
        presentMode.emplace(w, c.Mode);
        w.fastMCSmode = 2;
        w.sMCSDwellUnits = QStringLiteral("us");
        item->FMCS_iDwellIndex = 15;
        item->FMCS_iRange = 1024;
        item->FMCS_lSweeps = 5000;
        item->FMCS_lPeakPreset = 0;
        // The group's nodes are rebuilt from the item before each click, so their captions hold
        // the old values the asserts check.
        w.HardwareTree().Clear();
        w.HardwareTree().Add(QString(), QStringLiteral("ROOT"), QStringLiteral("System Hardware"));
        w.AddFastMCSNodes();
        const auto text = [this](const char* key) { return w.HardwareTree().Node(QLatin1String(key)).Text; };
        ASSERT_EQ(text("MCS_SWEEPS"), QStringLiteral("Sweeps: 5000"));
        const QString dwellBefore = text("MCS_DWELL");
        StatusPanel* tcal = w.sbarMain->Panel(QStringLiteral("TCAL"));
        ASSERT_NE(tcal, nullptr);
        // The panel is set to a known text so a mode that leaves it alone shows that text after
        // the OK.
        tcal->SetText(QStringLiteral("before"));
        prompt.QueueModal([](QDialog& d) {
            auto& f = dynamic_cast<FFastMCSParams&>(d);
            f.UnitList()->setCurrentText(QStringLiteral("ms"));   // dwell index 22
            f.SweepsBox()->setText(QStringLiteral("500"));
            f.PeakBox()->setText(QStringLiteral("300"));
            f.OKClick();
            return int(QDialog::Accepted);
        });
        McsParams::FastMCSGroupItemClick(w, QStringLiteral("MCS_SWEEPS"));
        ASSERT_EQ(item->FMCS_lSweeps, 500);
        ASSERT_EQ(item->FMCS_iDwellIndex, 22);
        EXPECT_EQ(text("MCS_SWEEPS"), QStringLiteral("Sweeps: 500"));
        EXPECT_EQ(text("MCS_PEAK"), QStringLiteral("Peak Preset: 300"));
        // 1048576 ns is 1.048576 ms, shown to three decimals.
        EXPECT_EQ(text("MCS_DWELL"), QStringLiteral("Time per Channel: 1.049ms"));
        EXPECT_NE(text("MCS_DWELL"), dwellBefore);
        // The channel count is not edited here, so its node keeps 1024.
        EXPECT_EQ(text("MCS_CHAN"), QStringLiteral("Channels per Sweep: 1024"));
        EXPECT_EQ(tcal->Text(), QLatin1String(c.TCal));
    }
}

// The P7886's dialog keeps the input signals chosen as well: a click's OK writes them and the
// item's values the click keeps in one write of the settings, not the inputs on their own first.
TEST_F(McsParamClicks, TheP7886sOkIsOneWriteOfTheSettings) {
    // A simulated P7886 is installed as the card's library for the click and removed before the
    // checks, so no later test reaches it.
    SimP788x card(MP788x::Card::P7886);
    MP788x::InstallLibrary(MP788x::Card::P7886, &card);
    presentMode.emplace(w, 10);
    w.fastMCSmode = 1;
    w.sMCSDwellUnits = QStringLiteral("ns");
    auto item = Current();
    item->FMCS_iDwellIndex = 7;
    item->FMCS_iRange = 1024;
    item->FMCS_lSweeps = 5000;
    prompt.QueueModal([](QDialog& d) {
        auto& f = dynamic_cast<FFastMCSParams&>(d);
        // The chosen inputs are stored as Start 2 and Stop 4 below, in the same single write as
        // the range.
        f.StartNIM()->setChecked(true);
        f.StopTTL()->setChecked(true);
        f.ChannelsBox()->setText(QStringLiteral("2048"));
        f.OKClick();
        return int(QDialog::Accepted);
    });
    const int writes = WritesOfTheClick(QStringLiteral("Channels per Sweep"),
                                        [this] { McsParams::FastMCSGroupItemClick(w, QStringLiteral("MCS_CHAN")); });
    MP788x::InstallLibrary(MP788x::Card::P7886, nullptr);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(Stored("Settings\\FastMCS", "Start"), QStringLiteral("2"));
    EXPECT_EQ(Stored("Settings\\FastMCS", "Stop"), QStringLiteral("4"));
    EXPECT_EQ(Stored("Settings\\FastMCS", "Range"), QStringLiteral("2048"));
    // The OK also sets the card's first DAC, here to mode 6.
    EXPECT_EQ(card.Dac(0).DacMode(), 6);
}

TEST_F(McsParamClicks, CancelAndItemsWithDataChangeNothing) {
    presentMode.emplace(w, 10);
    w.fastMCSmode = 3;
    auto item = Current();
    item->FMCS_iRange = 256;
    prompt.QueueModal([](QDialog& d) {
        auto& f = dynamic_cast<FFastMCSParams&>(d);
        // The channels box is edited and the dialog rejected: the item keeps 256 and no Range key
        // is written.
        f.ChannelsBox()->setText(QStringLiteral("8"));
        f.reject();
        return int(QDialog::Rejected);
    });
    McsParams::FastMCSGroupItemClick(w, QStringLiteral("MCS_DWELL"));
    EXPECT_EQ(item->FMCS_iRange, 256);
    EXPECT_EQ(Stored("Settings\\FastMCS", "Range"), QStringLiteral("-"));

    // An item with valid data and sweeps still to run is refused with the started-but-incomplete
    // message, and no dialog opens.
    item->SetDataValid(true);
    item->FMCS_lSweepsRemaining = 3;
    prompt.QueueMsgBox(Ui::OK);
    McsParams::FastMCSGroupItemClick(w, QStringLiteral("MCS_DWELL"));
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("This measurement has been started but is incomplete, it's properties cannot be edited."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Fast MCS"));
    prompt.QueueMsgBox(Ui::OK);
    // The plain MCS node refuses an item with valid data with its own text, whatever sweeps
    // remain.
    McsParams::MCSItemClick(w, QStringLiteral("MCS_SWEEPS"));
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("This measurement already has valid data, it's properties cannot be edited."));
    // Every queued message box was taken, so each refused click asked once.
    EXPECT_EQ(prompt.Pending(), 0u);
}

TEST_F(McsParamClicks, McsNodeEditsTheItemAndRestartsItsSweeps) {
    // Mode 6 is the mode the plain MCS node's dialog is checked in.
    presentMode.emplace(w, 6);
    auto item = Current();
    item->MCS_iDwellTime = 500;
    item->MCS_sDwellUnits = QStringLiteral("ns");
    item->MCS_lChannels = 1024;
    item->MCS_lSweepsComplete = 7;
    prompt.QueueModal([](QDialog& d) {
        auto& f = dynamic_cast<FMCSParams&>(d);
        EXPECT_EQ(f.DwellList()->currentText(), QStringLiteral("500"));
        f.UnitList()->setCurrentText(QStringLiteral("us"));
        // ChooseUnit is called by hand after the unit combo's text is set, so the dwell list is
        // filled for us before 20 is picked.
        f.ChooseUnit(QStringLiteral("us"));
        f.DwellList()->setCurrentText(QStringLiteral("20"));
        f.SweepsBox()->setText(QStringLiteral("12"));
        f.OKClick();
        return int(QDialog::Accepted);
    });
    McsParams::MCSItemClick(w, QStringLiteral("MCS_DWELL"));
    EXPECT_EQ(item->MCS_iDwellTime, 20);
    EXPECT_EQ(item->MCS_sDwellUnits, QStringLiteral("us"));
    EXPECT_EQ(item->MCS_lSweeps, 12);
    EXPECT_EQ(item->MCS_lSweepsRemaining, 12);
    // A new sweep count restarts the item: remaining takes the new count and the completed sweeps
    // go back from 7 to 0.
    EXPECT_EQ(item->MCS_lSweepsComplete, 0);
    EXPECT_EQ(Stored("Settings\\MCS", "DwellTime"), QStringLiteral("20"));
    EXPECT_EQ(Stored("Settings\\MCS", "DwellUnits"), QStringLiteral("us"));
}

// The table fits 0.25 ns × 2^n for mode 2 and 2 ns × 2^n for modes 1 and 3, e.g. mode 3 at 10
// gives 2 × 1024 = 2048.
TEST(FastMcsCal, TimePerChannelOfTheCardInUse) {
    EXPECT_FLOAT_EQ(McsParams::GetFastMCSCal(2, 0), 0.25f);
    EXPECT_FLOAT_EQ(McsParams::GetFastMCSCal(1, 0), 2.0f);
    EXPECT_FLOAT_EQ(McsParams::GetFastMCSCal(2, 10), 256.0f);
    EXPECT_FLOAT_EQ(McsParams::GetFastMCSCal(3, 10), 2048.0f);
}

// An MCA-3 card that notes the range and discriminators it is given, in order.
class NotingMca3 : public NullMCA3Driver {
public:
    // Holds a reference to the fixture's list, which must outlive the driver.
    explicit NotingMca3(QStringList& writes) : m_writes(writes) {}
    void SetADCSize(qint16 n) override { m_writes << QStringLiteral("ADCSize %1").arg(n); }
    void SetLLD(qint16 n) override { m_writes << QStringLiteral("LLD %1").arg(n); }
    void SetULD(qint16 n) override { m_writes << QStringLiteral("ULD %1").arg(n); }

private:
    QStringList& m_writes;
};

// The MCA-3 writes the window makes on its card, in order.
class Mca3McsClicks : public McsParamClicks {
protected:
    void SetUp() override {
        McsParamClicks::SetUp();
        presentMode.emplace(w, 12);
        // The factory captures the fixture; TearDown puts the real MCA-3 driver back with
        // RegisterMCA3Driver.
        CardDriverRegistry::Register(DAQCardType::MCA3, [this](ICardHost&) { return std::make_unique<NotingMca3>(writes); });
        // The card type is saved as MCA3 before the card is constructed, so the card is built on
        // the registered driver.
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("DAQCard"), QStringLiteral("Type"), DAQCardType::MCA3);
        card = std::make_unique<CDAQCard>(cardHost);
        w.DAQCard = card.get();
        // Writes made while the card was set up are dropped, so each test sees only its click's
        // writes.
        writes.clear();
    }
    void TearDown() override {
        // The window lets go of the card before the card is destroyed, so it never holds a
        // dangling pointer.
        w.DAQCard = nullptr;
        card.reset();
        RegisterMCA3Driver();
        McsParamClicks::TearDown();
    }
    std::shared_ptr<CTreeItem> Mca3Item() {
        auto item = Current();
        // Dwell index 40 is shown by the dialog as 1 us when the window's units are ns.
        item->MCA3MCS_lDwellIndex = 40;
        item->MCA3MCS_iRange = 1024;
        item->MCA3MCS_lSweeps = 500;
        item->MCA3MCS_lSweepsRemaining = 500;
        return item;
    }
    QStringList writes;
    // Declared before the card, the host exists when the card is made in SetUp and outlives it.
    QuietCardHost cardHost{w};
    std::unique_ptr<CDAQCard> card;
};

TEST(Mca3McsDiscriminator, SixtySixChannelsOf8192HalvesToEven) {
    // Each expected value equals channels × 0.008 rounded to the nearest whole, e.g. 4096 × 0.008
    // = 32.77 → 33 and 8192 × 0.008 = 65.5 → 66, the same 0.008 the click stores as LLDRatio.
    const std::pair<qint32, qint16> cases[] = {{256, 2}, {512, 4}, {1024, 8}, {2048, 16}, {4096, 33}, {8192, 66}};
    for (const auto& [channels, lld] : cases) EXPECT_EQ(McsParams::MCA3MCSLowerDiscriminator(channels), lld) << channels;
}

TEST_F(Mca3McsClicks, NodeEditsTheItemSetsTheCardAndKeepsTheDefaults) {
    auto item = Mca3Item();
    w.sMCSDwellUnits = QStringLiteral("ns");
    QString shown;
    bool sweepsFocused = false;
    prompt.QueueModal([&](QDialog& d) {
        auto& f = dynamic_cast<FMCA3MCSParams&>(d);
        shown = f.DwellEditor()->text() + QLatin1Char(' ') + f.UnitList()->currentText();
        sweepsFocused = f.FocusControl() == f.SweepsBox();
        f.DwellEditor()->setValue(2.5);
        f.SweepsBox()->setText(QStringLiteral("40"));
        f.PeakBox()->setText(QStringLiteral("900"));
        f.OKClick();
        return int(QDialog::Accepted);
    });
    // Opened from MCS_SWEEPS, the dialog is expected to focus the sweeps box.
    McsParams::MCA3MCSGroupItemClick(w, QStringLiteral("MCS_SWEEPS"), nullptr);
    EXPECT_EQ(shown, QStringLiteral("1 us"));
    EXPECT_TRUE(sweepsFocused);
    // The dwell of 2.5 entered in the dialog is kept as index 100, with the units now us.
    EXPECT_EQ(item->MCA3MCS_lDwellIndex, 100);
    EXPECT_EQ(w.sMCSDwellUnits, QStringLiteral("us"));
    EXPECT_EQ(item->MCA3MCS_iRange, 1024);
    EXPECT_EQ(item->MCA3MCS_lSweeps, 40);
    EXPECT_EQ(item->MCA3MCS_lSweepsRemaining, 40);
    EXPECT_EQ(item->MCA3MCS_lPeakPreset, 900);
    // The card gets the range first, then the lower discriminator of 1024 × 0.008 = 8.19 → 8, then
    // the upper one at the last channel, 1023.
    EXPECT_EQ(writes, (QStringList{"ADCSize 1024", "LLD 8", "ULD 1023"}));
    EXPECT_EQ(Stored("DAQCard\\MCA3", "LLDRatio"), QStringLiteral("0.008"));
    EXPECT_EQ(Stored("DAQCard\\MCA3", "ULDRatio"), QStringLiteral("1"));
    EXPECT_EQ(graph.XAxis().Maximum(), 1024.0);
    EXPECT_EQ(Stored("Settings\\MCA3MCS", "DwellIndex"), QStringLiteral("100"));
    EXPECT_EQ(Stored("Settings\\MCA3MCS", "DwellUnits"), QStringLiteral("us"));
    EXPECT_EQ(Stored("Settings\\MCA3MCS", "Range"), QStringLiteral("1024"));
    EXPECT_EQ(Stored("Settings\\MCA3MCS", "Sweeps"), QStringLiteral("40"));
    EXPECT_EQ(Stored("Settings\\MCA3MCS", "PeakPreset"), QStringLiteral("900"));
}

TEST_F(Mca3McsClicks, ASimulatedCardIsNotWrittenAndCancelStillKeepsTheItemsValues) {
    auto item = Mca3Item();
    // A simulated card gets no range or discriminators, and no ratios are stored for it.
    w.fMCA3MCSSimulated = true;
    prompt.QueueModal([](QDialog& d) {
        auto& f = dynamic_cast<FMCA3MCSParams&>(d);
        f.SweepsBox()->setText(QStringLiteral("7"));
        f.OKClick();
        return int(QDialog::Accepted);
    });
    McsParams::MCA3MCSGroupItemClick(w, QStringLiteral("MCS_DWELL"), nullptr);
    EXPECT_EQ(item->MCA3MCS_lSweeps, 7);
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_EQ(Stored("DAQCard\\MCA3", "LLDRatio"), QStringLiteral("-"));

    w.fMCA3MCSSimulated = false;
    // A stored 99 shows that Cancel still writes the item's values back: Sweeps ends as the item's
    // 7, not 99 nor the 3 typed before the reject.
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\MCA3MCS"), QStringLiteral("Sweeps"), 99);
    prompt.QueueModal([](QDialog& d) {
        auto& f = dynamic_cast<FMCA3MCSParams&>(d);
        f.SweepsBox()->setText(QStringLiteral("3"));
        f.reject();
        return int(QDialog::Rejected);
    });
    McsParams::MCA3MCSGroupItemClick(w, QStringLiteral("MCS_DWELL"), nullptr);
    EXPECT_EQ(item->MCA3MCS_lSweeps, 7);
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_EQ(Stored("Settings\\MCA3MCS", "Sweeps"), QStringLiteral("7"));
}

// The input signals chosen are kept with the item's values the click keeps: one write of the
// settings for the OK, not the inputs on their own first.
TEST_F(Mca3McsClicks, OkIsOneWriteOfTheSettings) {
    auto item = Mca3Item();
    prompt.QueueModal([](QDialog& d) {
        auto& f = dynamic_cast<FMCA3MCSParams&>(d);
        f.StartNIM()->setChecked(true);
        f.StopTTL()->setChecked(true);
        f.SweepsBox()->setText(QStringLiteral("40"));
        f.OKClick();
        return int(QDialog::Accepted);
    });
    // One write covers the inputs and the item's values together.
    EXPECT_EQ(WritesOfTheClick(QStringLiteral("Sweeps"),
                               [this] { McsParams::MCA3MCSGroupItemClick(w, QStringLiteral("MCS_SWEEPS"), nullptr); }),
              1);
    EXPECT_EQ(item->MCA3MCS_lSweeps, 40);
    EXPECT_EQ(Stored("Settings\\MCA3MCS", "Start"), QStringLiteral("2"));
    EXPECT_EQ(Stored("Settings\\MCA3MCS", "Stop"), QStringLiteral("4"));
    EXPECT_EQ(Stored("Settings\\MCA3MCS", "Sweeps"), QStringLiteral("40"));
}

TEST_F(Mca3McsClicks, AnItemWithDataIsNotEdited) {
    auto item = Mca3Item();
    item->SetDataValid(true);
    struct Case { qint32 Remaining; const char* Text; };
    for (const Case c : {Case{3, "This measurement has been started but is incomplete, it's properties cannot be edited."},
                         Case{0, "This measurement is complete, it's properties cannot be edited."}}) {
        // With valid data, 3 remaining sweeps give the incomplete message and 0 the complete one.
        item->MCA3MCS_lSweepsRemaining = c.Remaining;
        prompt.QueueMsgBox(Ui::OK);
        McsParams::MCA3MCSGroupItemClick(w, QStringLiteral("MCS_CHAN"), nullptr);
        EXPECT_EQ(prompt.LastAsk().Text, QString::fromLatin1(c.Text));
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("MCA3 MCS"));
    }
    EXPECT_EQ(prompt.Pending(), 0u);
    // A refused click writes neither the card nor the settings.
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_EQ(Stored("Settings\\MCA3MCS", "Range"), QStringLiteral("-"));
}

// A confirmed new channel count resets the measurement and sets mode 12 up again; the item the
// set-up makes current takes the dialog's values and the card the new range.
TEST_F(Mca3McsClicks, AConfirmedRangeChangeGoesToTheMeasurementsNewItem) {
    auto old = Mca3Item();
    std::shared_ptr<CTreeItem> fresh;
    QString rangeAtInit;
    // The recording mode stands in for mode 12's set-up: its init checks the mode and the stored
    // range, then builds a new measurement root and makes a new curve the current item.
    RecordingModeScope mca3Mcs(12);
    mca3Mcs.Script.OnInit = [&](ModeContext&) {
        EXPECT_EQ(PresentMode(w), 12);
        // The range is read at init to show that the new 2048 is stored before the set-up runs.
        rangeAtInit = Stored("Settings\\MCA3MCS", "Range");
        root = tree.Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("MCS Measurement (MCA3)"), QStringLiteral("PLOT"));
        w.hCurrentItem = AddCurve(1);
        fresh = Item(w.hCurrentItem);
    };
    prompt.QueueModal([this](QDialog& d) {
        auto& f = dynamic_cast<FMCA3MCSParams&>(d);
        f.ChannelList()->setCurrentText(QStringLiteral("2048"));
        f.SweepsBox()->setText(QStringLiteral("60"));
        // The Yes is queued from inside the dialog, before its OK asks the Change ADC Size
        // question.
        prompt.QueueMsgBox(Ui::Yes);
        f.OKClick();
        return int(QDialog::Accepted);
    });
    McsParams::MCA3MCSGroupItemClick(w, QStringLiteral("MCS_CHAN"), nullptr);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Change ADC Size"));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(rangeAtInit, QStringLiteral("2048"));
    EXPECT_EQ(PresentMode(w), 12);
    EXPECT_EQ(fresh->MCA3MCS_iRange, 2048);
    // The fresh item keeps the dialog's dwell index 40 and takes its 60 sweeps and 2048 channels.
    EXPECT_EQ(fresh->MCA3MCS_lDwellIndex, 40);
    EXPECT_EQ(fresh->MCA3MCS_lSweeps, 60);
    // The old item is left at its 1024 channels; only the new item takes the change.
    EXPECT_EQ(old->MCA3MCS_iRange, 1024);
    // The card gets the new range with 2048 × 0.008 = 16.38 → 16 and 2047 as its discriminators.
    EXPECT_EQ(writes, (QStringList{"ADCSize 2048", "LLD 16", "ULD 2047"}));
    EXPECT_EQ(Stored("Settings\\MCA3MCS", "Sweeps"), QStringLiteral("60"));
}

} // namespace
