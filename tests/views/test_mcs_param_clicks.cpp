// The MCS and fast MCS parameter nodes: the dialog opens with the current item's values, OK
// writes them back into the item and the settings, Cancel and an item with data change nothing.
#include "AFMain_McsParams.h"
#include "FFastMCSParams.h"
#include "FMCSParams.h"
#include "MGlobalsSettings.h"
#include "TreeViewsFixture.h"
#include <QComboBox>
#include <QLineEdit>

namespace {

class McsParamClicks : public TreeFixture {
protected:
    std::shared_ptr<CTreeItem> Current() {
        w.hCurrentItem = AddCurve(1);
        return Item(w.hCurrentItem);
    }
    static QString Stored(const char* section, const char* key) {
        return MGlobals::GetSetting(QStringLiteral("Kestrova"), QString::fromLatin1(section), QString::fromLatin1(key), QStringLiteral("-"));
    }
};

TEST_F(McsParamClicks, FastNodeEditsTheItemAndKeepsTheDefaults) {
    MGlobals::CurrentMode = 10;
    w.fastMCSmode = 2;
    w.sMCSDwellUnits = QStringLiteral("us");
    auto item = Current();
    item->FMCS_iDwellIndex = 15;
    item->FMCS_iRange = 1024;
    item->FMCS_lSweeps = 500;
    QString shown;
    QWidget* focus = nullptr;
    prompt.QueueModal([&](QDialog& d) {
        auto& f = dynamic_cast<FFastMCSParams&>(d);
        shown = f.DwellList()->currentText();
        focus = f.FocusControl() == f.ChannelsBox() ? f.ChannelsBox() : nullptr;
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
    EXPECT_EQ(item->FMCS_lSweepsRemaining, 40);
    EXPECT_EQ(graph.XAxis().Maximum(), 2048.0);
    EXPECT_EQ(Stored("Settings\\FastMCS", "DwellIndex"), QStringLiteral("22"));
    EXPECT_EQ(Stored("Settings\\FastMCS", "DwellUnits"), QStringLiteral("ms"));
    EXPECT_EQ(Stored("Settings\\FastMCS", "Range"), QStringLiteral("2048"));
}

TEST_F(McsParamClicks, CancelAndItemsWithDataChangeNothing) {
    MGlobals::CurrentMode = 10;
    w.fastMCSmode = 3;
    auto item = Current();
    item->FMCS_iRange = 256;
    prompt.QueueModal([](QDialog& d) {
        auto& f = dynamic_cast<FFastMCSParams&>(d);
        f.ChannelsBox()->setText(QStringLiteral("8"));
        f.reject();
        return int(QDialog::Rejected);
    });
    McsParams::FastMCSGroupItemClick(w, QStringLiteral("MCS_DWELL"));
    EXPECT_EQ(item->FMCS_iRange, 256);
    EXPECT_EQ(Stored("Settings\\FastMCS", "Range"), QStringLiteral("-"));

    item->SetDataValid(true);
    item->FMCS_lSweepsRemaining = 3;
    prompt.QueueMsgBox(Ui::OK);
    McsParams::FastMCSGroupItemClick(w, QStringLiteral("MCS_DWELL"));
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("This measurement has been started but is incomplete, it's properties cannot be edited."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Fast MCS"));
    prompt.QueueMsgBox(Ui::OK);
    McsParams::MCSItemClick(w, QStringLiteral("MCS_SWEEPS"));
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("This measurement already has valid data, it's properties cannot be edited."));
    EXPECT_EQ(prompt.Pending(), 0u);
}

TEST_F(McsParamClicks, McsNodeEditsTheItemAndRestartsItsSweeps) {
    MGlobals::CurrentMode = 6;
    auto item = Current();
    item->MCS_iDwellTime = 500;
    item->MCS_sDwellUnits = QStringLiteral("ns");
    item->MCS_lChannels = 1024;
    item->MCS_lSweepsComplete = 7;
    prompt.QueueModal([](QDialog& d) {
        auto& f = dynamic_cast<FMCSParams&>(d);
        EXPECT_EQ(f.DwellList()->currentText(), QStringLiteral("500"));
        f.UnitList()->setCurrentText(QStringLiteral("us"));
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
    EXPECT_EQ(item->MCS_lSweepsComplete, 0);
    EXPECT_EQ(Stored("Settings\\MCS", "DwellTime"), QStringLiteral("20"));
    EXPECT_EQ(Stored("Settings\\MCS", "DwellUnits"), QStringLiteral("us"));
}

TEST(FastMcsCal, TimePerChannelOfTheCardInUse) {
    EXPECT_FLOAT_EQ(McsParams::GetFastMCSCal(2, 0), 0.25f);
    EXPECT_FLOAT_EQ(McsParams::GetFastMCSCal(1, 0), 2.0f);
    EXPECT_FLOAT_EQ(McsParams::GetFastMCSCal(2, 10), 256.0f);
    EXPECT_FLOAT_EQ(McsParams::GetFastMCSCal(3, 10), 2048.0f);
}

} // namespace
