// The demonstration instrument's focus scan: its simulated hub has an excitation and an
// emission focus lens, and its simulated sample is brightest with them at 60 % and 40 %;
// the focus scan command finds that through the hub TDC card's rate meter.
#include "CommandDispatcher.h"
#include "FFocusScan.h"
#include "FRQConfig.h"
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

using DemoFocusScan = MainWindowTest;

TEST_F(DemoFocusScan, FindsTheSimulatedSamplesFocus) {
    RegisterTDCDriver();
    LoadDemonstration([](QDialog&) { return int(QDialog::Rejected); });
    LightTheSample();

    IKVHub* hub = window->Instruments->KVHub();
    ASSERT_NE(hub, nullptr);
    ASSERT_TRUE(hub->FocusPresent(1));
    ASSERT_TRUE(hub->FocusPresent(2));
    EXPECT_TRUE(host->Commands().IsAvailable(QStringLiteral("FocusScan")));

    // The user presses Start once the window shows.
    QTimer start;
    QObject::connect(&start, &QTimer::timeout, [&] {
        if (auto* w = window->findChild<FFocusScan*>(); w && w->isVisible() && !w->fInput) w->cmdStart->click();
    });
    start.start(20);
    prompt.QueueMsgBox(Ui::OK);
    host->Commands().Run(QStringLiteral("FocusScan"));
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Focus scan complete."));
    EXPECT_FLOAT_EQ(hub->FocusPos(1), 60.0f);
    EXPECT_FLOAT_EQ(hub->FocusPos(2), 40.0f);
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(window->findChild<FFocusScan*>(), nullptr);
    Sim::FocusState::Forget();
}

} // namespace
