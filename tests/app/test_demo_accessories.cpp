// The demonstration instrument as a user opens it: its configuration file loaded, the
// program's own objects made (the hub behind the simulated hub TDC card), and the hardware
// tree's turret, stirrer and MRV-04 nodes opening their windows on the simulated hub.
#include "FMRV.h"
#include "FRQConfig.h"
#include "FStirrers.h"
#include "FTurretControl.h"
#include "HardwareTreeModel.h"
#include "MRegistryUtil.h"
#include "MTDC.h"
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

} // namespace
