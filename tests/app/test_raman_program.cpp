// The Raman configuration as a user opens it: its file loaded, the program's own objects made
// (the Raman link on the simulated Raman instrument, whose moves are made to end at once), and
// the spectrograph moved from the hardware tree's nodes and menus; the video window opens from
// the tree and goes with the program.
#include "CCelvista.h"
#include "FOstrine_video.h"
#include "HardwareTreeModel.h"
#include "ICelvista.h"
#include "IDevices.h"
#include "MRegistryUtil.h"
#include "MTDC.h"
#include "MainWindowFixture.h"
#include "TestMain.h"

namespace {

using RamanInstrument = MainWindowTest;

TEST_F(RamanInstrument, TheSpectrographMovesFromTheHardwareTreeAndItsMenus) {
    RegisterTDCDriver();
    ASSERT_TRUE(MRegistryUtil::LoadRegFile(TestMain::SourceDir() + QStringLiteral("/resources/Config/SimulatedRaman.reg")));
    Save("Settings\\Raman", "SimMoveScale", 0);
    window = std::make_unique<AFMain>();
    MainWindowObjects o = MainWindowObjects::Defaults();
    o.Graph = [this](AFMain&) { return &graph; };
    host = std::make_unique<MainWindowHost>(*window, std::move(o));
    host->EndProgram = [](int code) { throw ProgramEnd{code}; };
    FSplash::ShowSplash();
    prompt.QueueModal([](QDialog&) { return int(QDialog::Rejected); });   // the new-measurement chooser
    host->Load();

    auto* link = dynamic_cast<CCelvista*>(window->Instruments->Celvista());
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->InitOK());
    IDevices& devices = *window->Instruments->Devices();
    EXPECT_EQ(devices.Connector(2), EConnector::ConnectorRaman);
    // The calibration at creation left the spectrograph on its second grating.
    EXPECT_EQ(link->Grating(), 1800);

    window->InitHardwareTree(1);
    HardwareTreeModel& tree = window->HardwareTree();
    for (const char* key : {"FILTER", "GRATING", "SLIT", "HOLE", "EDGE_FILTER", "SPECTRUM", "RAMANSHUTTER"})
        EXPECT_TRUE(tree.Exists(QString::fromLatin1(key))) << key;
    EXPECT_EQ(tree.Find(QStringLiteral("GRATING"))->Text, QStringLiteral("Grating: 1800g/mm"));

    // The grating menu lists the turret with the present grating marked; a choice moves it.
    window->PopulateGratingMenu(2);
    ASSERT_EQ(window->popGratingList.Items.size(), 2u);
    EXPECT_EQ(window->popGratingList.Items[0].Caption, QStringLiteral("600"));
    EXPECT_TRUE(window->popGratingList.Items[1].Checked);
    window->gratingsubroot_Click(1);
    EXPECT_EQ(link->Grating(), 600);
    window->UpdateHardwareTree();
    EXPECT_EQ(tree.Find(QStringLiteral("GRATING"))->Text, QStringLiteral("Grating: 600g/mm"));

    // The edge filter and the slit the same way.
    window->PopulateEdgeFilterMenu(2);
    ASSERT_EQ(window->popEdgeFilterList.Items.size(), 3u);
    window->edgefiltersubroot_Click(3);
    EXPECT_EQ(link->ActiveEdgeFilterName(), QStringLiteral("Edge 785"));
    window->PopulateSlitMenu(2);
    window->slitsubroot_Click(4);
    EXPECT_EQ(link->SlitSize(), 500.0);

    // The shutter node opens the closed detector shutter.
    window->fForceNodeClick = true;
    window->tvHardware_NodeClick(QStringLiteral("RAMANSHUTTER"));
    EXPECT_EQ(link->Shutter(), EShutter::ShutterOpen);
    EXPECT_EQ(tree.Find(QStringLiteral("RAMANSHUTTER"))->Text, QStringLiteral("Shutter: Open"));

    // A wavelength through the registry: inside the present grating, no question.
    const size_t asked = prompt.Asks().size();
    devices.SetPosValue(2, DevicePos::Single(650.0f));
    EXPECT_FLOAT_EQ(link->Pos(), 650.0f);
    EXPECT_EQ(prompt.Asks().size(), asked);

    // The spectrum node opens the video window, which goes with the program.
    window->fForceNodeClick = true;
    window->tvHardware_NodeClick(QStringLiteral("SPECTRUM"));
    ASSERT_NE(link->LoadedVideoForm(), nullptr);
    EXPECT_TRUE(link->LoadedVideoForm()->isVisible());
    EXPECT_FALSE(link->LoadedVideoForm()->fVideoOnly);
    host->Unload();
    EXPECT_EQ(LogLines().filter(QStringLiteral("FOstrine_video.Form_Unload: finalClose is True")).size(), 1);
}

} // namespace
