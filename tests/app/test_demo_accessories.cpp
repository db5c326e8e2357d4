// The demonstration instrument as a user opens it: its configuration file loaded, the
// program's own objects made (the hub behind the simulated hub TDC card), and the hardware
// tree's turret, stirrer and MRV-04 nodes opening their windows on the simulated hub.
#include "FMRV.h"
#include "FRQConfig.h"
#include "FStirrers.h"
#include "FTurretControl.h"
#include "HardwareTreeModel.h"
#include "MRegistryUtil.h"
#include "CKVHub.h"
#include "ITdcServer.h"
#include "MTDC.h"
#include "SimHubModel.h"
#include "SimTdcPhysics.h"
#include "SimTdcServer.h"
#include "MainWindowFixture.h"
#include "TestMain.h"
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace {

using DemoInstrument = MainWindowTest;

TEST_F(DemoInstrument, OffersTheHubsAccessoriesAndOpensTheirWindows) {
    RegisterTDCDriver();   // the program's own hub TDC card, not the fixture's recording one
    LoadDemonstration([](QDialog&) { return int(QDialog::Rejected); });
    window->InitHardwareTree(1);
    for (const char* key : {"TURRET", "STIRRERS", "MRV"}) EXPECT_TRUE(window->HardwareTree().Exists(QString::fromLatin1(key))) << key;

    QString opened;
    prompt.QueueModal([&](QDialog& d) {
        opened += d.objectName() + QLatin1Char(' ');
        auto& turret = dynamic_cast<FTurretControl&>(d);
        turret.SelectPosition(2);
        turret.OK();
        return turret.result();
    });
    window->fForceNodeClick = true;
    window->tvHardware_NodeClick(QStringLiteral("TURRET"));
    EXPECT_EQ(window->HardwareTree().Find(QStringLiteral("TURRET"))->Text, QStringLiteral("Sample Turret: Position 2"));

    prompt.QueueModal([&](QDialog& d) {
        opened += d.objectName() + QLatin1Char(' ');
        auto& stirrers = dynamic_cast<FStirrers&>(d);
        stirrers.Wait = [](int) {};
        stirrers.show();
        QTest::mouseClick(stirrers.Position(1), Qt::LeftButton);
        QTest::mouseClick(stirrers.ApplyButton(), Qt::LeftButton);
        EXPECT_TRUE(stirrers.Position(1)->isChecked());   // read back from the hub
        return int(QDialog::Accepted);
    });
    window->fForceNodeClick = true;
    window->tvHardware_NodeClick(QStringLiteral("STIRRERS"));

    prompt.QueueModal([&](QDialog& d) {
        opened += d.objectName() + QLatin1Char(' ');
        dynamic_cast<FMRV&>(d).IndexEdit(FMRV::HV)->setValue(33);
        return int(QDialog::Accepted);
    });
    window->fForceNodeClick = true;
    window->tvHardware_NodeClick(QStringLiteral("MRV"));
    EXPECT_EQ(opened, QStringLiteral("FTurretControl FStirrers FMRV "));
    EXPECT_EQ(prompt.Pending(), 0u);
}

// The hub behind the hub TDC card sends its closing commands (the stirrers' stop first) over the
// card's USB channel: the card is still there when it does, so the stirrers stop.
TEST_F(DemoInstrument, TheStirrersStopWhenTheProgramCloses) {
    RegisterTDCDriver();
    SimHubModel hubModel;
    hubModel.SetDelayScale(0);
    TdcServerFactory::Install([&hubModel] {
        auto server = std::make_unique<SimTdcServer>(hubModel);
        server->SetCountsSource(SimTdcPhysics::InstrumentSource());
        return server;
    });
    LoadDemonstration([](QDialog&) { return int(QDialog::Rejected); });
    auto* kvHub = dynamic_cast<CKVHub*>(window->Instruments->KVHub());
    ASSERT_NE(kvHub, nullptr);
    ASSERT_TRUE(kvHub->fHubIsUSB());
    ASSERT_TRUE(kvHub->Stir_IsPresent(-1));
    kvHub->Stir_StartOne(1);
    kvHub->Stir_StartOne(2);
    ASSERT_TRUE(hubModel.StirrerRunning(1));
    ASSERT_TRUE(hubModel.StirrerRunning(2));

    host->Unload();
    TdcServerFactory::Install(nullptr);
    EXPECT_FALSE(hubModel.StirrerRunning(1));
    EXPECT_FALSE(hubModel.StirrerRunning(2));
    const QStringList log = LogLines();
    for (const char* fault : {"CKVHub.UsbSendString: error no hub TDC card channel", "Stir_StopAll: ValidateReturn failed!"})
        EXPECT_FALSE(log.filter(QString::fromLatin1(fault)).size() > 0) << fault;
    EXPECT_EQ(log.filter(QStringLiteral("Application End")).size(), 1);
}

} // namespace
