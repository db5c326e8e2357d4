// The time range as the load hands it to the time-range window: the target takes the chosen
// range to the hub TDC card once, as the card's own table index, and answers the width of the
// card's channels from it; with any other card the hub's TAC takes the range.
#include "BareCardHost.h"
#include "CDAQCard.h"
#include "CKVHub.h"
#include "CTreeItemStorageIUnknown.h"
#include "FTACRange.h"
#include "FakeGraph.h"
#include "ICardHost.h"
#include "ITDCCardRole.h"
#include "ITavorin.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "ScriptedPrompt.h"
#include "SimTdcServer.h"
#include "TACTimeRange.h"
#include "TCalTableScope.h"
#include "TDCTimeRange.h"
#include "TestHome.h"
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class TimeRangeTarget : public ::testing::Test {
protected:
    void SetUp() override {
        m_oldBase = MGlobals::TDCBaseTCal;
        TdcServerFactory::Install([this] {
            auto s = std::make_unique<SimTdcServer>(7);
            sim = s.get();
            return s;
        });
    }
    void TearDown() override {
        TdcServerFactory::Install(nullptr);
        MGlobals::TDCBaseTCal = m_oldBase;
        MGlobals::BuildTimeRangeTable();
    }
    static void Save(const char* section, const char* key, const QVariant& v) {
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), QLatin1String(section), QLatin1String(key), v);
    }
    // The user picks an entry of the window's list and clicks OK.
    static void Choose(TACRangeSurroundings around, bool tdc, const QString& text) {
        FTACRange d(std::move(around));
        d.show();
        QComboBox* list = tdc ? d.TDCList() : d.TACList();
        const int i = list->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        list->setCurrentIndex(i);
        QTest::mouseClick(d.OKButton(), Qt::LeftButton);
    }

    TestHome home;
    Ui::ScriptedPrompt prompt;
    FakeGraph graph;
    BareCardHost host{&graph};
    SimTdcServer* sim = nullptr;
    float m_oldBase = 0.0f;
};

TEST_F(TimeRangeTarget, TheChosenRangeReachesTheSimulatedTDCCardOnceAndGivesItsChannelWidth) {
    Save("DAQCard", "Type", 4);
    Save("DAQCard\\HubB", "Range", 2048);   // the card's histogram: 2048 channels
    CDAQCard card(host);
    ASSERT_TRUE(card.Initialised());
    ASSERT_NE(sim, nullptr);
    ITDCCardRole* tdc = card.TDCCard();
    ASSERT_NE(tdc, nullptr);
    // A calibration that makes each range exactly its nominal span on 4096 channels.
    MGlobals::TDCBaseTCal = 100.0f / 4096.0f;
    MGlobals::BuildTimeRangeTable();
    CKVHub hub(CKVHub::Surroundings{nullptr, nullptr, tdc->PicChannel(), nullptr, nullptr, &card});
    // The hub asks the card whether it is the timing board, whatever the settings say now.
    Save("DAQCard", "Type", 2);
    ASSERT_EQ(hub.TimingCard(), tdc);
    TDCTimeRange target(hub, *tdc);
    sim->ClearCalls();

    TACRangeSurroundings around;
    around.Hub = &hub;
    around.CardType = [] { return 4; };
    around.Target = &target;
    Choose(around, true, QStringLiteral("800ns (TCSPC)"));

    // The range reached the card once, as its table index, and the hub keeps it in ns.
    EXPECT_EQ(sim->Calls().filter(QStringLiteral("SelectTimeRange")), QStringList{QStringLiteral("SelectTimeRange(3)")});
    EXPECT_EQ(sim->TimeRangeIndex(), 3);
    EXPECT_EQ(hub.GetTACRange(), 800.0);
    EXPECT_EQ(MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("KVHub\\TAC"), QStringLiteral("Range"), 0).toInt(), 3);
    // A decay's channels span the range the card counts in: 800 ns over the card's 2048.
    EXPECT_DOUBLE_EQ(target.TimeRangeNs(), 800.0);
    EXPECT_DOUBLE_EQ(target.NsPerChannel(), 800.0 / 2048.0);
    EXPECT_DOUBLE_EQ(target.NsPerChannel(), double(MGlobals::TimeRangeTable(sim->TimeRangeIndex()).NsPerChannel) * 4096.0 / card.ADCSize());

    // A long range: the same single selection, and a width the table gives for it.
    sim->ClearCalls();
    Choose(around, true, QStringLiteral("1.4ms (Phos.)"));
    EXPECT_EQ(sim->Calls().filter(QStringLiteral("SelectTimeRange")), QStringList{QStringLiteral("SelectTimeRange(13)")});
    EXPECT_DOUBLE_EQ(target.NsPerChannel(), double(MGlobals::TimeRangeTable(13).NsPerChannel) * 2.0);
}

// A first start restores the hub's default span (200 ns) with the default index (0, the card's
// 100 ns): the hub reports and keeps the range the card has, so a decay's channel width and
// the hub's caption never disagree.
TEST_F(TimeRangeTarget, TheHubReportsTheRangeTheTDCCardHasWhenTheSavedSpanDisagrees) {
    Save("DAQCard", "Type", 4);
    CDAQCard card(host);
    ASSERT_TRUE(card.Initialised());
    ITDCCardRole* tdc = card.TDCCard();
    ASSERT_NE(tdc, nullptr);
    MGlobals::BuildTimeRangeTable();
    CKVHub hub(CKVHub::Surroundings{nullptr, nullptr, tdc->PicChannel(), nullptr, nullptr, &card});
    TDCTimeRange target(hub, *tdc);

    hub.SetTACRange(0, 200.0);
    EXPECT_EQ(sim->TimeRangeIndex(), 0);
    EXPECT_EQ(hub.GetTACRange(), 100.0);
    EXPECT_EQ(target.TimeRangeNs(), 100.0);
    EXPECT_EQ(MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("KVHub\\TAC"), QStringLiteral("TACRange"), 0).toDouble(), 100.0);

    // A span that is the index's stays as it is.
    hub.SetTACRange(4, 1600.0);
    EXPECT_EQ(sim->TimeRangeIndex(), 4);
    EXPECT_EQ(hub.GetTACRange(), 1600.0);
}

TEST_F(TimeRangeTarget, WithAnyOtherCardTheTACTakesTheRangeAndTheCalibrationGivesItsWidth) {
    Save("DAQCard", "Type", 99);
    CDAQCard card(host);
    // The settings name the TDC card, but the card is the simulated one: the hub has no timing
    // card and no range goes to a card.
    Save("DAQCard", "Type", 4);
    CKVHub hub(CKVHub::Surroundings{nullptr, nullptr, nullptr, nullptr, nullptr, &card});
    EXPECT_EQ(hub.TimingCard(), nullptr);

    struct RecordingHub : AbsentKVHub {
        QStringList Calls;
        void SetTACRange(qint32 range, double mul) override { Calls << QStringLiteral("SetTACRange(%1,%2)").arg(range).arg(mul); }
    } tac;
    TACTimeRange target(tac);
    TCalTableScope tcal({0.0125f, 0.025f, 0.05f, 0.125f, 0.25f}, 1);
    target.SetTimeRange(5);   // 1 us
    EXPECT_EQ(tac.Calls, QStringList{QStringLiteral("SetTACRange(2,2)")});
    EXPECT_EQ(MGlobals::TACRangeIndex, 5);
    EXPECT_EQ(MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), QStringLiteral("LastTAC"), 0).toInt(), 5);
    EXPECT_DOUBLE_EQ(target.NsPerChannel(), 0.25);
    // A range the TAC does not have changes nothing.
    target.SetTimeRange(16);
    EXPECT_EQ(tac.Calls.size(), 1);
    EXPECT_EQ(MGlobals::TACRangeIndex, 5);
}

// The window asks the target which range is present and says it in the target's words: with
// the hub TDC card, the card's range, even where the hub's own record of a span says another.
TEST_F(TimeRangeTarget, TheWindowAndTheCaptionsReadThePresentRangeFromTheTDCCard) {
    Save("DAQCard", "Type", 4);
    CDAQCard card(host);
    ASSERT_TRUE(card.Initialised());
    ITDCCardRole* tdc = card.TDCCard();
    ASSERT_NE(tdc, nullptr);
    MGlobals::BuildTimeRangeTable();
    // A hub that still holds the span of a range set before (200 ns) while the card counts
    // over its 1.6 us range.
    struct StaleHub : AbsentKVHub {
        double GetTACRange() override { return 200.0; }
        QString GetTACRangeStr() override { return QStringLiteral("200ns"); }
    } hub;
    tdc->SetTimeRange(4);
    TDCTimeRange target(hub, *tdc);
    EXPECT_EQ(target.TimeRangeIndex(), 4);
    EXPECT_EQ(target.TimeRangeText(), QStringLiteral("1.6us"));

    struct RecordingLaser : AbsentTavorin {
        QStringList Calls;
        void SetRepetitionRate(qint32 i) override { Calls << QStringLiteral("rate %1").arg(i); }
        void SetClockDiv(qint32 d) override { Calls << QStringLiteral("div %1").arg(d); }
        void SetEffectiveRange(qint32 r) override { Calls << QStringLiteral("effective %1").arg(r); }
    } laser;
    TACRangeSurroundings around;
    around.Hub = &hub;
    around.Laser = &laser;
    around.CardType = [] { return 4; };
    around.Target = &target;
    FTACRange d(around);
    EXPECT_EQ(d.TDCList()->currentText(), QStringLiteral("1.6us (TCSPC)"));
    d.SetRateForTimerange(1);
    EXPECT_EQ(laser.Calls, (QStringList{"rate 6", "div 1", "effective 1600"}));

    // With the TAC, its range is the one whose codes it was set to.
    struct CodedHub : AbsentKVHub {
        qint32 tacrange() const override { return 2; }
        qint16 TACMul() const override { return 4; }
        QString GetTACRangeStr() override { return QStringLiteral("10us"); }
    } tacHub;
    TACTimeRange tac(tacHub);
    EXPECT_EQ(tac.TimeRangeIndex(), 8);
    EXPECT_EQ(tac.TimeRangeText(), QStringLiteral("10us"));
    TACRangeSurroundings tacAround;
    tacAround.Hub = &tacHub;
    tacAround.CardType = [] { return 1; };
    tacAround.Target = &tac;
    FTACRange t(tacAround);
    EXPECT_EQ(t.TACList()->currentIndex(), 7);
}

} // namespace
