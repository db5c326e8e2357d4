// The light-source groups, the laser status timer and the LED-output question.
#include "AbsentTDCDriver.h"
#include "HwTreeFixture.h"
#include "Tool.h"
#include "ToolBarModel.h"

class HwTreeSources : public HwTreeTest {
protected:
    // How often the laser's rate was set (the time-range window sets rate, divider and range).
    qsizetype RateSettings() const { return objects.Laser.Calls.Of(QStringLiteral("SetRepetitionRate")).size(); }
    // The TCSPC_Source setting under Settings\Sources chooses the excitation source the build
    // shows.
    void SetSource(const QString& source) { Save(QStringLiteral("Settings\\Sources"), QStringLiteral("TCSPC_Source"), source); }
    // Flattens a group into one line: its caption, then " / key=text" for each child in order, for
    // example "Excitation: Custom / NOCTRL=No options".
    QString Group(const char* key) {
        QString out;
        const QStringList keys = Model().Children(QString::fromLatin1(key));
        out = Text(key);
        for (const QString& k : keys) out += QStringLiteral(" / ") + k + QStringLiteral("=") + Model().Node(k).Text;
        return out;
    }
};

TEST_F(HwTreeSources, BrevitaGroupBySource) {
    struct Case {
        const char* source;   // nullptr: no setting
        bool qv, usbTdc;
        const char* group;
    };
    // SetSource runs only for a non-null source and nothing clears the setting, so the no-setting
    // case must stay first. The QVXE xenon-lamp node appears only with QV optics and the USB TDC
    // card.
    const Case cases[] = {
        {nullptr, false, false,
         "Excitation: Brevita / BVRATE=Repetition Rate: 1MHz / BVDELAY=Sync Delay: 20ns / BVPOWER=Output: Off"},
        {"SolvaneCF", false, false, "Excitatation: SolvaneCF / NOCTRL=No options"},
        {"MyLamp", false, false, "Excitation: Custom / NOCTRL=No options"},
        {"MyLamp", true, true, "Excitation: Custom / QVXE=Xenon lamp: Off"},
        {"Brevita", true, true,
         "Excitation: Brevita / BVRATE=Repetition Rate: 1MHz / BVDELAY=Sync Delay: 20ns / BVPOWER=Output: Off / QVXE=Xenon lamp: Off"},
    };
    for (const Case& c : cases) {
        if (c.source) SetSource(QString::fromLatin1(c.source));
        objects.Answer.QV = c.qv ? &objects.Optics : nullptr;
        objects.Optics.USB = c.usbTdc;
        ReportCardType(c.usbTdc ? DAQCardType::TDC : DAQCardType::Simulated);
        // Each case rebuilds the whole tree, so the groups of one case do not leak into the next.
        Build(0);
        EXPECT_EQ(Group("BREVITA"), QString::fromLatin1(c.group)) << (c.source ? c.source : "(none)");
    }
}

TEST_F(HwTreeSources, BuildingTheLedGroupTwiceLeavesOneAtTheEnd) {
    Build(1);
    w.MicroscopeNodes();
    w.AddBrevitaNodes();
    // A second AddBrevitaNodes replaces the group, and it stays after MICROSCOPE, which was added
    // before it.
    w.AddBrevitaNodes();
    EXPECT_EQ(Groups(), (QStringList{QStringLiteral("MOTOR"), QStringLiteral("KVHUB"), QStringLiteral("MICROSCOPE"),
                                     QStringLiteral("BREVITA")}));
}

TEST_F(HwTreeSources, ChromivoWithoutEditableValuesHasNoOptions) {
    light.DelayOn = light.DurationOn = light.RateOn = false;
    light.Name = QStringLiteral("SolvaneXF");
    Build(0);
    w.AddChromivoNodes();
    EXPECT_EQ(Group("CHROMIVO"), QStringLiteral("Excitation: SolvaneXF / NOCTRL=No options"));
    light.RateOn = true;
    Save(QStringLiteral("Settings\\Sources"), QStringLiteral("PHOS_CustomMaxrate"), 500);
    // With the rate editable and PHOS_CustomMaxrate at 500, CVMAXRATE replaces NOCTRL, and
    // re-adding keeps exactly one CHROMIVO under ROOT.
    w.AddChromivoNodes();
    EXPECT_EQ(Group("CHROMIVO"), QStringLiteral("Excitation: SolvaneXF / CVMAXRATE=Max Rate: 500Hz"));
    EXPECT_EQ(Model().Children(QStringLiteral("ROOT")).count(QStringLiteral("CHROMIVO")), 1);
}

TEST_F(HwTreeSources, LaserGroupWithTheHubTdcCardHoldsOnlyThePowerNode) {
    objects.Laser.Connected = true;
    objects.Laser.StatusText = QStringLiteral("On");
    ReportCardType(DAQCardType::TDC);
    Build(1);
    w.AddTavorinNodes();
    // On the hub's TDC card the group holds only TAVOPOWER. Status On gives the POWERON image.
    EXPECT_EQ(Group("TAVORIN"), QStringLiteral("Excitation: PDL 800 / TAVOPOWER=Enable: On"));
    EXPECT_EQ(Image("TAVOPOWER"), QStringLiteral("POWERON"));
    // Adding again brings the group up to date where it stands.
    objects.Laser.StatusText = QStringLiteral("Ready");
    w.AddTavorinNodes();
    EXPECT_EQ(Group("TAVORIN"), QStringLiteral("Excitation: PDL 800 / TAVOPOWER=Enable: Ready"));
    // Ready is not On, so the image goes back to POWEROFF.
    EXPECT_EQ(Image("TAVOPOWER"), QStringLiteral("POWEROFF"));
    // Under another card the group takes that card's nodes.
    ReportCardType(DAQCardType::Simulated);
    objects.Laser.RateText = QStringLiteral("20MHz");
    // Switching to the simulated card adds the rate and delay nodes before TAVOPOWER: the new
    // 20MHz rate and the fake's default delay of 5 ns.
    w.AddTavorinNodes();
    EXPECT_EQ(Group("TAVORIN"),
              QStringLiteral("Excitation: PDL 800 / TAVORATE=Repetition Rate: 20MHz / TAVODELAY=Delay: 5 ns / TAVOPOWER=Enable: Ready"));
    EXPECT_EQ(Groups().count(QStringLiteral("TAVORIN")), 1);
}

TEST_F(HwTreeSources, LaserTimerFollowsTheStatusAndDropsTheGroupOnDisconnect) {
    objects.Laser.Connected = true;
    Build(1);
    w.AddTavorinNodes();
    objects.Laser.StatusText = QStringLiteral("On");
    w.tmrTavorin_Timer();
    EXPECT_EQ(Text("TAVOPOWER"), QStringLiteral("Enable: On"));
    EXPECT_EQ(Image("TAVOPOWER"), QStringLiteral("POWERON"));
    objects.Laser.StatusText = QStringLiteral("Disconnected");
    objects.Laser.Connected = false;
    w.tmrTavorin_Timer();
    EXPECT_FALSE(Model().Exists(QStringLiteral("TAVORIN")));
    Tool* tool = w.abarMain->FindTool(QStringLiteral("ConnectTavorin"));
    ASSERT_NE(tool, nullptr);
    // The connect tool's caption takes the controller's name, here "PDL 800".
    EXPECT_EQ(tool->Caption(), QStringLiteral("&Connect PDL 800"));
    // Without the laser group the next ticks change nothing.
    const QString before = Model().Dump();
    // Once the group is gone, a tick leaves the dump unchanged.
    w.tmrTavorin_Timer();
    EXPECT_EQ(Model().Dump(), before);
}

TEST_F(HwTreeSources, LaserWithoutHeadOnTheTdcCardResetsTheRate) {
    objects.Laser.Connected = true;
    objects.Laser.StatusText = QStringLiteral("No head");
    // The card counts over its 400 ns range; the hub's record of a span is an older one.
    struct CardAt400 : AbsentTDCDriver {
        double TimeRangeNs() override { return 400.0; }
        qint16 TimeRangeIndex() const override { return 2; }
    } tdc;
    objects.TakeRangeOnTDCCard(tdc);
    objects.Hub.RangeNs = 200.0;
    objects.Hub.RangeStr = QStringLiteral("200ns");
    ReportCardType(DAQCardType::TDC);
    Build(1);
    // Calls are cleared after Build, so only the calls made during the tick are compared.
    objects.Laser.Calls.Clear();
    w.tmrTavorin_Timer();
    EXPECT_EQ(Text("TACRANGE"), QStringLiteral("Measurement Range: 400ns"));
    // The time-range window, made without being shown, sets the laser for the present range.
    EXPECT_EQ(objects.Laser.Calls.List,
              (QStringList{"SetRepetitionRate(8)", "SetClockDiv(1)", "SetEffectiveRange(400)"}));
    // The rate window is made without being shown, so no question is asked.
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(HwTreeSources, TurnOffBrevitaAsksAndObeys) {
    objects.Hub.BVOn = true;
    // Answering No leaves BVOn true. The later Yes turns the output off.
    prompt.QueueMsgBox(Ui::No);
    w.TurnOffBrevita();
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Brevita Output"));
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("The Brevita output is currently on.\r\n\r\nDo you want to turn it off?"));
    EXPECT_TRUE(objects.Hub.BVOn);
    prompt.QueueMsgBox(Ui::Yes);
    w.TurnOffBrevita();
    EXPECT_FALSE(objects.Hub.BVOn);
    // Output already off, or no LED boards: no question.
    objects.Hub.Brevita = false;
    objects.Hub.BVOn = true;
    w.TurnOffBrevita();
    // With no LED boards there is no question, so the count stays at the two asked above.
    EXPECT_EQ(prompt.Asks().size(), 2u);
}

TEST_F(HwTreeSources, LaserTimerSkipsWhatFailsAndGoesOn) {
    objects.Laser.Connected = true;
    ReportCardType(DAQCardType::TDC);
    Build(1);
    w.AddTavorinNodes();
    const QString tacBefore = Text("TACRANGE");

    // The head is gone and the hub cannot name its range: the rate is still reset.
    objects.Laser.StatusText = QStringLiteral("No head");
    // The hub failing to name its range leaves TACRANGE as it was, but the No-head status still
    // sets the rate once.
    objects.Hub.Failing = {QStringLiteral("GetTACRangeStr")};
    objects.Laser.Calls.Clear();
    w.tmrTavorin_Timer();
    EXPECT_EQ(Text("TAVOPOWER"), QStringLiteral("Enable: No head"));
    EXPECT_EQ(Text("TACRANGE"), tacBefore);
    EXPECT_EQ(RateSettings(), 1);

    // The laser cannot say whether it is connected, then the rate window fails itself.
    objects.Laser.Failing = {QStringLiteral("fConnected")};
    // When fConnected throws, the tick makes no rate setting, so the count stays at 1.
    w.tmrTavorin_Timer();
    EXPECT_EQ(RateSettings(), 1);
    objects.Laser.Failing = {QStringLiteral("SetRepetitionRate")};
    w.tmrTavorin_Timer();
    EXPECT_EQ(RateSettings(), 1);

    // Disconnected, and the controller's name cannot be read: the group still goes.
    objects.Laser.StatusText = QStringLiteral("Disconnected");
    // The group is still removed, but without a name the tool keeps its old caption.
    objects.Laser.Failing = {QStringLiteral("ControllerName")};
    Tool* tool = w.abarMain->FindTool(QStringLiteral("ConnectTavorin"));
    ASSERT_NE(tool, nullptr);
    const QString captionBefore = tool->Caption();
    w.tmrTavorin_Timer();
    EXPECT_FALSE(Model().Exists(QStringLiteral("TAVORIN")));
    EXPECT_EQ(tool->Caption(), captionBefore);
}

TEST_F(HwTreeSources, LaserTimerLogsARepeatedFailureOnce) {
    objects.Laser.Connected = true;
    Build(1);
    w.AddTavorinNodes();
    w.tmrTavorin_Timer();   // a healthy tick
    const QString before = Model().Dump();
    objects.Laser.Failing = {QStringLiteral("Status")};
    // Three failing ticks leave the tree untouched and write one log line, not three.
    for (int tick = 0; tick < 3; ++tick) w.tmrTavorin_Timer();
    EXPECT_EQ(Model().Dump(), before);
    EXPECT_EQ(LogText().count(QStringLiteral("AFMain.tmrTavorin_Timer: Status: ")), 1);
    // After a healthy tick the same failure is news again.
    objects.Laser.Failing.clear();
    w.tmrTavorin_Timer();
    objects.Laser.Failing = {QStringLiteral("Status")};
    // The healthy tick in between resets the suppression, so the same failure is logged a second
    // time.
    w.tmrTavorin_Timer();
    EXPECT_EQ(LogText().count(QStringLiteral("AFMain.tmrTavorin_Timer: Status: ")), 2);
}
