// The demonstration instrument's focus scan: its simulated hub has an excitation and an
// emission focus lens, and its simulated sample is brightest with them at 60 % and 40 %;
// the focus scan command finds that through the hub TDC card's rate meter.
#include "CommandDispatcher.h"
#include "FFocusScan.h"
#include "FRQConfig.h"
#include "HardwareTreeModel.h"
#include "IDevices.h"
#include "IQV.h"
#include "IKVHub.h"
#include "MRegistryUtil.h"
#include "MTDC.h"
#include "MainWindowFixture.h"
#include "SimFocus.h"
#include "TestMain.h"
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace {

class DemoFocusScan : public MainWindowTest {
protected:
    // The focus scan command, with Start pressed once its window shows; its last box answered OK.
    void RunFocusScan() {
        QTimer start;
        QObject::connect(&start, &QTimer::timeout, [&] {
            if (auto* w = window->findChild<FFocusScan*>(); w && w->isVisible() && !w->fInput) w->cmdStart->click();
        });
        start.start(20);
        prompt.QueueMsgBox(Ui::OK);
        host->Commands().Run(QStringLiteral("FocusScan"));
    }
};

TEST_F(DemoFocusScan, FindsTheSimulatedSamplesFocus) {
    RegisterTDCDriver();
    LoadDemonstration([](QDialog&) { return int(QDialog::Rejected); });
    LightTheSample();

    IKVHub* hub = window->Instruments->KVHub();
    ASSERT_NE(hub, nullptr);
    ASSERT_TRUE(hub->FocusPresent(1));
    ASSERT_TRUE(hub->FocusPresent(2));
    EXPECT_TRUE(host->Commands().IsAvailable(QStringLiteral("FocusScan")));

    RunFocusScan();
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Focus scan complete."));
    EXPECT_FLOAT_EQ(hub->FocusPos(1), 60.0f);
    EXPECT_FLOAT_EQ(hub->FocusPos(2), 40.0f);
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(window->findChild<FFocusScan*>(), nullptr);
    Sim::FocusState::Forget();
}

// A decay run closes the spectrometer's shutter at its end: the focus scan after it counts the
// sample through the shutter it opens, finds the same focus, and closes the shutter again, as
// the hardware tree then shows.
TEST_F(DemoFocusScan, CountsTheSampleWithTheShutterADecayRunClosed) {
    RegisterTDCDriver();
    LoadDemonstration([](QDialog&) { return int(QDialog::Rejected); });
    LightTheSample();
    IQV* optics = window->Instruments->QV();
    ASSERT_NE(optics, nullptr);
    optics->SetShutter(EShutter::ShutterClosed);
    window->UpdateHardwareTree();

    RunFocusScan();
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Focus scan complete."));
    IKVHub* hub = window->Instruments->KVHub();
    EXPECT_FLOAT_EQ(hub->FocusPos(1), 60.0f);
    EXPECT_FLOAT_EQ(hub->FocusPos(2), 40.0f);
    EXPECT_EQ(optics->Shutter(), EShutter::ShutterClosed);
    const HardwareNode* shutter = window->HardwareTree().Find(QStringLiteral("QVSHUTTER"));
    ASSERT_NE(shutter, nullptr);
    EXPECT_EQ(shutter->Text, QStringLiteral("Shutter: Closed"));
    Sim::FocusState::Forget();
}

} // namespace
