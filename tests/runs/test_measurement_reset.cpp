// The measurement reset against recording fakes: the order of its outside calls, and the state
// it leaves (tree, mode, graph, card, panels, tools, rate bar, hardware nodes, hub line).
#include "SelectionFixture.h"
#include <tuple>

namespace {

using Trace = std::vector<std::string>;

TEST_F(SelectionTest, ResetCallsTheOutsideProceduresInOrder) {
    HubValid(true);
    tacPresent = true;
    // A photo of the outgoing measurement: its file goes while the tree still names it.
    BuildOutgoing(13);
    const QString photo = AddPhoto();
    // An MCS group from the outgoing measurement: it goes after the rate meters are set and
    // before the hub's nodes come; the hub's line is shown once they are there.
    w.HardwareTree().Add(QString(), QStringLiteral("MCS"), QStringLiteral("MCS"));
    w.HardwareTree().Add(QStringLiteral("MCS"), QStringLiteral("DWELL"), QStringLiteral("Time per Channel"));
    // The trace notes the rate-meter channels at each outside call and when the MCS group goes.
    QStringList hubNodesAtLine;
    instruments.Hub.OnCommand = [&](const QString& call) {
        if (CallLog::MemberOf(call) != QLatin1String("DisplayStatusMessage")) return;
        Note("DisplayStatusMessage, channels " + RateChannels());
        hubNodesAtLine = HubNodes();
    };
    QObject::connect(&w.HardwareTree(), &HardwareTreeModel::Changed, [&] {
        if (!Has("MCS gone") && !w.HardwareTree().Exists(QStringLiteral("MCS"))) {
            Note("MCS gone");
            Note("channels " + RateChannels());
        }
    });
    w.MeasurementInit();
    // The photo files go first; the rate meters are set to every channel before the MCS group
    // goes and the hub's line is shown.
    EXPECT_FALSE(QFileInfo::exists(photo));
    EXPECT_EQ(trace, (Trace{"MCS gone", "channels 123456", "DisplayStatusMessage, channels 123456"}));
    EXPECT_FALSE(w.HardwareTree().Exists(QStringLiteral("MCS")));
    EXPECT_FALSE(w.HardwareTree().Exists(QStringLiteral("DWELL")));
    EXPECT_EQ(hubNodesAtLine, (QStringList{QStringLiteral("TACRANGE"), QStringLiteral("RTPRESET"), QStringLiteral("PEAKPRESET")}));
}

TEST_F(SelectionTest, ResetLeavesABlankWindow) {
    BuildOutgoing(1);
    w.fSmartPrompts = w.fSmartDecays = true;
    card->setRTPreset(12);
    card->setPeakPreset(3000);
    BarTool("Start").SetEnabled(true);
    BarTool("Open").SetEnabled(true);
    graph.XAxis().SetCaption(QStringLiteral("Time"));
    graph.YAxis().SetCaption(QStringLiteral("MicroAmperes"));   // as the steady-state R channel left it
    graph.YAxis().AddValuePair(QStringLiteral("X"), 3);
    graph.YAxis().SetValuePairsVisible(true);
    InfoPanel("CYCLES").SetVisible(true);
    MainPanel("MCSMODE").SetVisible(true);
    // The outgoing MCS run's figure at its peak.
    MainPanel("ALPHA").SetText(QStringLiteral("001.5% at peak"));
    MainPanel("ALPHA").SetIcon(w.IconPicture(QStringLiteral("GREENLIGHT")));
    MainPanel("ALPHA").SetVisible(true);

    w.MeasurementInit();

    EXPECT_EQ(PresentMode(w), 0);
    EXPECT_EQ(tree.Count(), 0);
    EXPECT_EQ(w.hCurrentItem, 0);
    EXPECT_FALSE(w.fSmartPrompts);
    EXPECT_FALSE(w.fSmartDecays);
    EXPECT_EQ(graph.PlotCount(), 101);
    EXPECT_TRUE(graph.HasPlot(QStringLiteral("Active")));
    EXPECT_EQ(graph.XAxis().Caption(), QStringLiteral("Channels"));
    EXPECT_EQ(graph.YAxis().Caption(), QStringLiteral("Counts"));
    EXPECT_EQ(graph.YAxis().ValuePairCount(), 0);
    EXPECT_FALSE(graph.YAxis().ValuePairsVisible());
    // The card keeps its presets; only its data go.
    EXPECT_EQ(card->rtpreset(), 12);
    EXPECT_EQ(card->PeakPreset(), 3000);
    EXPECT_EQ(w.sbarMain->Panel(1)->Text(), QStringLiteral("Ready"));
    EXPECT_TRUE(MainPanel("TCAL").Visible());
    // No rate meter has fed it a TAC ratio yet.
    EXPECT_FALSE(MainPanel("ALPHA").Visible());
    EXPECT_EQ(MainPanel("ALPHA").Text(), QStringLiteral("000.0%"));
    EXPECT_TRUE(MainPanel("ALPHA").Icon().isNull());
    EXPECT_FALSE(MainPanel("MCSMODE").Visible());
    EXPECT_TRUE(InfoPanel("RT").Visible());
    EXPECT_FALSE(InfoPanel("CYCLES").Visible());
    for (const char* key : {"Open", "Save", "Start", "Erase", "AllTraces", "LogLin"})
        EXPECT_FALSE(BarTool(key).Enabled()) << key;
    EXPECT_TRUE(BarTool("Rate5").Enabled());
    EXPECT_FALSE(BarTool("bPeakMatch").Visible());
    for (const char* key : {"TCSPCPrompt", "TCSPCDecay", "bAddPair", "NewSS", "ExitSep"})
        EXPECT_FALSE(BandTool("mnuFile", key).Visible()) << key;
    for (Tool* t : w.abarMain->FindBand(QStringLiteral("tbExtraTools"))->Tools()) {
        EXPECT_FALSE(t->Enabled());
        EXPECT_FALSE(t->Checked());
    }
    EXPECT_FALSE(w.abarMain->FindBand(QStringLiteral("tbExtraTools"))->Visible());
    EXPECT_EQ(NodeText("RTPRESET"), QStringLiteral("RT Preset: 12 seconds"));
    EXPECT_EQ(NodeText("PEAKPRESET"), QStringLiteral("Peak Preset: 3000 counts"));
    EXPECT_FALSE(w.HardwareTree().Exists(QStringLiteral("TACRANGE")));   // no TAC board
    EXPECT_TRUE(hubLine.isEmpty());                                       // no hub
}

// What the outgoing measurement showed (an MCS sweep's range, a TRES slice's channel range,
// a peak, an estimate) goes; the time calibration comes back, the hub TDC card's too.
TEST_F(SelectionTest, ResetLeavesNothingOfTheOutgoingMeasurementOnThePanels) {
    for (const bool tdc : {false, true}) {
        SCOPED_TRACE(tdc);
        if (tdc) MakeCard(DAQCardType::TDC);
        BuildOutgoing(1);
        InfoPanel("RT").SetText(QStringLiteral("Range: 1 to 1024  "));
        InfoPanel("PEAK").SetText(QStringLiteral("Peak: 8178;33278840  "));
        InfoPanel("LIFETIME").SetText(QStringLiteral("FWHM: n/a"));
        MainPanel("TCAL").SetText(QStringLiteral(" Range: 512us "));
        MainPanel("TCAL").SetVisible(false);
        w.MeasurementInit();
        EXPECT_EQ(InfoPanel("RT").Text(), QStringLiteral("0.0s elapsed  "));
        EXPECT_EQ(InfoPanel("PEAK").Text(), QStringLiteral("Peak: 1;0  "));
        EXPECT_EQ(InfoPanel("LIFETIME").Text(), QString());
        EXPECT_TRUE(MainPanel("TCAL").Visible());
        EXPECT_TRUE(MainPanel("TCAL").Text().startsWith(QStringLiteral("TCal:"))) << MainPanel("TCAL").Text().toStdString();
    }
}

TEST_F(SelectionTest, ResetRateBarFollowsTheCardType) {
    for (int n = 1; n <= 6; ++n) BarTool(QStringLiteral("Rate%1").arg(n).toLatin1().constData()).SetChecked(true);
    RatePanel(1).SetText(QStringLiteral("123 cps"));
    w.MeasurementInit();
    // Every channel is in use: each panel waits for its next reading.
    for (int n = 1; n <= 6; ++n) {
        EXPECT_FALSE(RatePanel(n).Visible()) << n;
        EXPECT_EQ(RatePanel(n).Text(), QStringLiteral("Stopped")) << n;
    }
    EXPECT_EQ(RateChannels(), "123456");

    MakeCard(DAQCardType::TDC);
    ASSERT_EQ(card->cardType(), DAQCardType::TDC);
    w.MeasurementInit();
    EXPECT_EQ(RateChannels(), "123");
    for (int n = 4; n <= 6; ++n) EXPECT_FALSE(RatePanel(n).Visible()) << n;
}

TEST_F(SelectionTest, ResetTwiceKeepsOneOfEachHubNodeAndIgnoresRefusedAdditions) {
    tacPresent = true;
    tacRange = 50.0;
    tacRangeStr = QStringLiteral("50ns");
    w.MeasurementInit();
    w.MeasurementInit();
    EXPECT_EQ(HubNodes(), (QStringList{QStringLiteral("TACRANGE"), QStringLiteral("RTPRESET"), QStringLiteral("PEAKPRESET")}));
    EXPECT_EQ(NodeText("TACRANGE"), QStringLiteral("TAC Range: 50ns"));

    // Without the hub node every addition is refused; the reset still finishes.
    w.HardwareTree().Remove(QStringLiteral("KVHUB"));
    HubValid(true);
    tacRangeStr = QStringLiteral("50ns");
    trace.clear();
    w.MeasurementInit();
    EXPECT_EQ(trace.back(), "DisplayStatusMessage");
    EXPECT_EQ(hubLine, QStringLiteral("Mode=TCSPC TAC=50ns  Delay=0ns  BVED=off"));
    EXPECT_EQ(w.HardwareTree().Count(), 0);
}

// The node the reset adds back reads the range in nanoseconds, whatever form the hub gives its
// range text in: a range of microseconds is "2000ns" until the tree is refreshed.
TEST_F(SelectionTest, ResetWritesTheTacRangeInNanoseconds) {
    tacPresent = true;
    for (const auto& [ns, text, caption] : {std::tuple{2000.0, "2us", "2000ns"}, std::tuple{200.0, "200ns", "200ns"},
                                            std::tuple{12.5, "12.5ns", "12.5ns"}}) {
        if (w.HardwareTree().Exists(QStringLiteral("TACRANGE"))) w.HardwareTree().Remove(QStringLiteral("TACRANGE"));
        tacRange = ns;
        tacRangeStr = QString::fromLatin1(text);
        w.MeasurementInit();
        EXPECT_EQ(NodeText("TACRANGE"), QStringLiteral("TAC Range: ") + QString::fromLatin1(caption)) << ns;
    }
}

TEST_F(SelectionTest, ResetRecreatesTheWorkingStoreOnlyWhenAllowed) {
    // With the store switched off the items are freed all the same.
    Save("Settings", "UseDiskStore", QStringLiteral("False"));
    const qint32 h = BuildOutgoing(1);
    std::weak_ptr<CTreeItem> item = keeper.ItemData(h);
    w.MeasurementInit();
    EXPECT_TRUE(item.expired());
    EXPECT_EQ(tree.Count(), 0);
}

} // namespace
