// The hub TDC card's long (MCS) ranges and phosphorimeter mirror, its poll (peak panel, the
// cursor preset of the long ranges) and the item data it is given.
#include "TdcFixture.h"

namespace {

class TdcModeTest : public TdcTest {
protected:
    void SetUp() override {
        TdcTest::SetUp();
        SaveHubB("ID", "KV01");
        m_oldTable = MGlobals::TimeRangeTable;
        MGlobals::TimeRangeTable = VbArray<MGlobals::TimeRangeEntry>(0, 1);
        MGlobals::TimeRangeTable(0) = {3, QStringLiteral("100ns"), 100.0, 0.025f};
        MGlobals::TimeRangeTable(1) = {17, QStringLiteral("1ms"), 1.0e6, 250.0f};
        cardHost = &around;
    }
    void TearDown() override {
        MGlobals::TimeRangeTable = m_oldTable;
        TdcTest::TearDown();
    }
    QStringList Configured(double rangeNs) {
        sim->ClearCalls();
        around.calls.clear();
        tdc->ConfigureMCSmode(rangeNs);
        return sim->Calls();
    }

private:
    VbArray<MGlobals::TimeRangeEntry> m_oldTable;
};

TEST_F(TdcModeTest, TCSPCRangesOpenTheTriggerWindowAndTakeTheLampOut) {
    Connect();
    EXPECT_EQ(Configured(100.0), (QStringList{"SetTriggerWindow(0,0,0,False,0,0)", "SetOutputLine(0)", "SetStopDisablesStop(True)"}));
    EXPECT_FALSE(tdc->PhosLampIn());
    // With the mirror switched through the spectrometer optics the optics move it.
    around.opticsPresent = around.throughSpectrometer = true;
    EXPECT_EQ(Configured(100.0), (QStringList{"SetTriggerWindow(0,0,0,False,0,0)", "SetStopDisablesStop(True)"}));
    EXPECT_EQ(around.calls, QStringList{"SetPhosLampIn(False)"});
}

TEST_F(TdcModeTest, LongRangesSetTheTriggerWindowFromTheLightSource) {
    Connect();
    struct Case {
        double rangeNs;
        ITDCCardHost::PhosSource source;
        QStringList calls;
        qint32 mode;
        bool lampIn;
    };
    const Case cases[] = {
        // Master phosphorescence lamp: window 10-30% of the range, rate lowered to the lamp's.
        {1.0e6, {true, true, QString(), 10, 20, 500, QStringLiteral("PhosLamp")},
         {"SetStopDisablesStop(False)", "SetTriggerWindow(1,100000,300000,True,0,17)", "SetMaxTriggerRate(500)", "SetOutputLine(1)"}, 2, true},
        // Triggered from start B; a duration of 0 means 2%; the rate from the range.
        {1.0e6, {true, false, QStringLiteral("Source (StartB)"), 50, 0, 0, QStringLiteral("Flash")},
         {"SetStopDisablesStop(False)", "SetTriggerWindow(1,500000,520000,False,1,17)", "SetMaxTriggerRate(1000)", "SetOutputLine(0)"}, 1, false},
        // Delay and duration past 100% are pulled back; the window ends at 300 ms at most and
        // a range not in the table has code 0; at least 1 trigger per second.
        {1.0e9, {true, false, QString(), 90, 20, 0, QString()},
         {"SetStopDisablesStop(False)", "SetTriggerWindow(1,0,300000000,False,0,0)", "SetMaxTriggerRate(1)", "SetOutputLine(0)"}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rangeNs);
        around.source = c.source;
        EXPECT_EQ(Configured(c.rangeNs), c.calls);
        EXPECT_EQ(tdc->TriggerMode(), c.mode);
        EXPECT_EQ(tdc->PhosLampIn(), c.lampIn);
    }
}

TEST_F(TdcModeTest, TheMirrorMustMatchTheLampInThePhosphorimeterMode) {
    Save(QStringLiteral("DAQcard\\HubB"), QStringLiteral("EnablePhosphorimeter"), 1);
    around.source = {true, true, QString(), 10, 20, 0, QStringLiteral("PhosLamp")};
    struct Case {
        bool lampSource;
        qint32 sensor;
        bool inPosition;
    };
    for (const Case c : {Case{true, 0, true}, Case{true, 1, false}, Case{false, 1, true}, Case{false, 0, false}}) {
        SCOPED_TRACE(c.sensor);
        around.source.Source = c.lampSource ? QStringLiteral("PhosLamp") : QStringLiteral("Flash");
        configure = [&](SimTdcServer& s) { s.SetMirrorSensor(c.sensor); };
        Connect();
        tdc->ConfigureMCSmode(1.0e6);
        EXPECT_EQ(tdc->isPhosMirrorInPosition(), c.inPosition);
    }
    // The start refuses a mirror in the wrong place.
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(tdc->StartAcquire());
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Phosphorimeter mirror position does not match settings"));
    // Not enabled, or a TCSPC range: no test.
    Save(QStringLiteral("DAQcard\\HubB"), QStringLiteral("EnablePhosphorimeter"), 0);
    EXPECT_TRUE(tdc->isPhosMirrorInPosition());
    Save(QStringLiteral("DAQcard\\HubB"), QStringLiteral("EnablePhosphorimeter"), 1);
    tdc->ConfigureMCSmode(100.0);
    EXPECT_TRUE(tdc->isPhosMirrorInPosition());
}

TEST_F(TdcModeTest, WithTheLaserClockDividedTheStartShowsOneLaserPeriod) {
    around.laser = {true, 4, 0.0, 4, 1.0e7};
    around.nsPerChannel = 0.05;
    SaveHubB("ResetOnStart", "False");
    Connect();
    sim->ClearCalls();
    around.calls.clear();
    ASSERT_TRUE(tdc->StartAcquire());
    EXPECT_EQ(around.calls, (QStringList{"X 0..2000", "UpdateInfoBar"}));
    EXPECT_FALSE(sim->Calls().contains(QStringLiteral("ResetCard(1)")));
    EXPECT_EQ(sim->Calls().first(), QStringLiteral("ClearHistogram"));
    // Undivided: the axis is left alone; a reset comes first by default.
    around.laser.ClockDiv = 1;
    around.calls.clear();
    MGlobals::DeleteSetting(QStringLiteral("Kestrova"), QStringLiteral("DAQCard\\HubB"), QStringLiteral("ResetOnStart"));
    sim->ClearCalls();
    ASSERT_TRUE(tdc->StartAcquire());
    EXPECT_TRUE(around.calls.isEmpty());
    EXPECT_EQ(sim->Calls().first(), QStringLiteral("ResetCard(1)"));
    EXPECT_TRUE(Log().contains(QStringLiteral("usbDAQ.StartAcquire: request to start the card when it's already running")));
}

// The card the registry makes for a host reaches the window through what that host offers the
// hub TDC card: the laser's period on the X axis, the lamp mirror through the optics.
TEST_F(TdcModeTest, TheCardMadeForAHostReachesTheWindowThroughThatHost) {
    around.laser = {true, 4, 0.0, 4, 1.0e7};
    around.nsPerChannel = 0.05;
    around.opticsPresent = around.throughSpectrometer = true;
    around.source = {true, true, QString(), 10, 20, 0, QStringLiteral("PhosLamp")};
    cardHost = nullptr;
    host.tdcCardHost = &around;
    const std::unique_ptr<ICardDriver> driver = MakeTDCDriver(host);
    auto* card = dynamic_cast<MTDC*>(driver.get());
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->Initialise());
    card->ConfigureMCSmode(1.0e6);
    ASSERT_TRUE(card->StartAcquire());
    EXPECT_EQ(around.calls, (QStringList{"SetPhosLampIn(True)", "X 0..2000", "UpdateInfoBar"}));
    EXPECT_FALSE(sim->Calls().contains(QStringLiteral("SetOutputLine(1)")));   // the optics moved the lamp in
    card->Release();
}

// A card made without the window's side sees no laser, no light source and no optics: a new
// board's start-up, a long range and a start go on with the card's own output line, and nothing
// is shown.
TEST_F(TdcModeTest, ACardWithoutTheWindowsSideShowsNothingAndUsesItsOwnLine) {
    around.laser = {true, 4, 0.0, 4, 1.0e7};
    around.opticsPresent = around.throughSpectrometer = true;
    around.source = {true, true, QString(), 10, 20, 0, QStringLiteral("PhosLamp")};
    cardHost = nullptr;
    SaveHubB("ID", "an older board");
    Connect();
    EXPECT_EQ(Setting("DAQCard\\HubB", "ID"), QStringLiteral("KV01"));   // the new board was configured
    EXPECT_EQ(Configured(1.0e6),
              (QStringList{"SetStopDisablesStop(False)", "SetTriggerWindow(1,0,20000,False,0,17)", "SetMaxTriggerRate(1000)", "SetOutputLine(0)"}));
    EXPECT_EQ(tdc->TriggerMode(), 0);
    EXPECT_TRUE(tdc->isPhosMirrorInPosition());
    ASSERT_TRUE(tdc->StartAcquire());
    tdc->DMAstoreHistogram();
    EXPECT_TRUE(around.calls.isEmpty());
}

class TdcPollTest : public TdcTest {
protected:
    void SetUp() override {
        TdcTest::SetUp();
        SaveHubB("ID", "KV01");
        Connect();
        ASSERT_TRUE(tdc->StartAcquire());
        // The live curve: maximum 200 at channel 10, 50 at channel 100.
        VbArray<float> curve(1, 4096);
        curve(10) = 200.0f;
        curve(100) = 50.0f;
        tdc->LoadItemData(curve);
        IGraphCursor& cursor = host.graph.AddCursor();
        cursor.SetName(QStringLiteral("Active"));
    }
};

TEST_F(TdcPollTest, ThePollShowsTheCurveItsPeakAndTheDeadTime) {
    tdc->Poll();
    EXPECT_EQ(host.panels[QStringLiteral("PEAK")], QStringLiteral("Peak: 10;200  "));
    EXPECT_EQ(host.panels[QStringLiteral("DEADTIME")], QStringLiteral("Deadtime: 000%"));
    const std::vector<double> y = host.graph.Plot(QStringLiteral("Active")).YData();
    ASSERT_EQ(y.size(), 4096u);
    EXPECT_EQ(y[99], 50.0);
    EXPECT_TRUE(tdc->IsRunning());
}

TEST_F(TdcPollTest, InTheLongRangesTheCursorsChannelMustReachThePeakPreset) {
    struct Case {
        qint16 range;
        double cursorX;
        qint32 preset;
        bool stops;
    };
    for (const Case c : {Case{11, 100, 60, false}, Case{11, 100, 50, true}, Case{11, 5, 60, true}, Case{11, 4090, 60, true},
                         Case{5, 100, 60, true}, Case{5, 100, 201, false}}) {
        SCOPED_TRACE(testing::Message() << c.range << " " << c.cursorX << " " << c.preset);
        tdc->SetTimeRange(c.range);
        host.graph.Cursor(QStringLiteral("Active")).SetX(c.cursorX);
        tdc->SetPeakPreset(c.preset);
        tdc->Poll();
        EXPECT_EQ(!tdc->IsRunning(), c.stops);
        EXPECT_EQ(tdc->PeakReached(), c.stops);
        // Start again for the next case (the histogram stays).
        tdc->SetPeakPreset(0);
        ASSERT_TRUE(tdc->StartAcquire());
    }
}

TEST_F(TdcPollTest, ReversedItemsAreTurnedBackForTheCardAndAgainForTheItem) {
    host.fReverseX = true;
    VbArray<float> curve(1, 4096);
    curve(1) = 7.0f;
    tdc->LoadItemData(curve);
    EXPECT_EQ(tdc->Histogram()[4095], 7);
    EXPECT_EQ(tdc->GetData()(1), 7.0f);
}

TEST_F(TdcPollTest, ACurveOfAnotherShapeEndsTheProgram) {
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_THROW(tdc->LoadItemData(VbArray<float>(1, 1024)), FatalEnd);
    EXPECT_TRUE(Log().contains(QStringLiteral("usbDAQ.Data: size mismatch between passed array and card array")));
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_THROW(tdc->LoadItemData(VbArray<float>(0, 4095)), FatalEnd);
    EXPECT_TRUE(Log().contains(QStringLiteral("usbDAQ.Data: lower bound of arCardData <> 1, this should not happen!")));
    // The MRV scan hands over curves from 0.
    host.modeFacts.CurveFromAnyIndex = true;
    VbArray<float> curve(0, 4095);
    curve(0) = 3.0f;
    tdc->LoadItemData(curve);
    EXPECT_EQ(tdc->Histogram()[0], 3);
}

} // namespace
