// The spectrometer optics in the main window: the load starts the simulated spectrometer
// through its chooser and registers its devices, the hardware tree shows them with their
// positions, its clicks reach the real optics, and the shutdown releases them.
#include "MainWindowFixture.h"
#include "SimQV.h"
#include "Clock.h"
#include "CRQConfig.h"
#include "FRQConfig.h"
#include "HardwareTreeModel.h"
#include "SimQuorvane.h"
#include <QCoreApplication>
#include <QListWidget>

namespace {

// The spectrometer's moves take their time on the program's clock: this one moves on by 10 ms
// with every reading, so they pass without real waiting.
class TickingClock : public Clock {
public:
    qint64 MonotonicNs() const override { return m_ns += 10000000; }
    QDateTime Now() const override { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)).addMSecs(m_ns / 1000000); }

private:
    mutable qint64 m_ns = 0;
};

class OpticsWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Clock::Install(&clock);
    }
    void TearDown() override {
        host.reset();
        window.reset();
        CRQConfig::ReleaseGlobal();
        Clock::Install(nullptr);
        MainWindowTest::TearDown();
    }

    // The window's load with the spectrometer optics over the demonstration library.
    MainWindowHost& LoadedWithOptics() {
        SimulatedInstrument();
        Save("Settings\\Quorvane", "Present", "True");
        Save("Settings\\Quorvane\\Configs", "QVDevicePos1", "350");
        Save("Settings\\Quorvane\\Configs", "QVDevicePos2", "450");
        Save("Settings\\Quorvane\\Configs", "QVSlitPos1", "2");
        Save("Settings\\Quorvane\\Configs", "QVSlitPos2", "2");
        realDevices = true;
        window = std::make_unique<AFMain>();
        MainWindowObjects o = Objects();
        o.QV = [this]() -> std::unique_ptr<IQV> {
            CQV::Surroundings links;
            links.Devices = host->Devices();
            links.COMPorts = host->COMPortManager();
            links.AddSCDNode = [this] { window->fAddQVSCDNode = true; };
            links.UpdateHardwareTree = [this] { window->UpdateHardwareTree(); };
            auto qv = SimQV::Make(std::move(links));
            optics = qv.get();
            return qv;
        };
        host = std::make_unique<MainWindowHost>(*window, o);
        host->EndProgram = [](int code) { throw ProgramEnd{code}; };
        ChooseFirstSpectrometerConfiguration();
        prompt.QueueModal(int(QDialog::Rejected));   // the new-measurement chooser
        host->Load();
        return *host;
    }
    // A click on a node, as the mouse makes it.
    void Click(const char* key) {
        host->Window().fForceNodeClick = true;
        host->Window().tvHardware_NodeClick(QLatin1String(key));
    }
    QString NodeText(const char* key) {
        const HardwareNode* n = host->Window().HardwareTree().Find(QLatin1String(key));
        return n ? n->Text : QStringLiteral("<no node>");
    }

    CQV* optics = nullptr;
    TickingClock clock;
};

} // namespace

TEST_F(OpticsWindowTest, LoadStartsTheOpticsAndTheTreeShowsAndMovesTheirDevices) {
    MainWindowHost& h = LoadedWithOptics();
    ASSERT_NE(optics, nullptr);
    ASSERT_EQ(h.QV(), optics);
    EXPECT_TRUE(optics->InitOK());
    for (qint32 df : {1, 2, 4, 5}) {
        SCOPED_TRACE(df);
        EXPECT_TRUE(registry->Valid(df));
        EXPECT_EQ(registry->Connector(df), 5);
    }
    AFMain& w = h.Window();
    EXPECT_TRUE(NodeText("EXMONO").endsWith(QStringLiteral(": 350nm"))) << qPrintable(NodeText("EXMONO"));
    EXPECT_TRUE(NodeText("EM1MONO").endsWith(QStringLiteral(": 450nm"))) << qPrintable(NodeText("EM1MONO"));
    EXPECT_TRUE(NodeText("EXMOPOL").endsWith(QStringLiteral(" degrees"))) << qPrintable(NodeText("EXMOPOL"));
    EXPECT_EQ(NodeText("QVSHUTTER"), QStringLiteral("Shutter: Closed"));
    EXPECT_TRUE(NodeText("QVSCD").startsWith(QStringLiteral("S Channel Detector HV: 0"))) << qPrintable(NodeText("QVSCD"));

    // A move through the registry (what the optics control window does) shows in the tree.
    registry->SetPos(1, 400);
    w.UpdateHardwareTree();
    EXPECT_TRUE(NodeText("EXMONO").endsWith(QStringLiteral(": 400nm"))) << qPrintable(NodeText("EXMONO"));

    // The shutter node cycles the real shutters.
    Click("QVSHUTTER");
    EXPECT_EQ(optics->Shutter(), 2);
    EXPECT_EQ(NodeText("QVSHUTTER"), QStringLiteral("Shutter: Open"));
    Click("QVSHUTTER");
    EXPECT_EQ(optics->Shutter(), 3);

    // The detector node sets the high voltage within the channel's limit.
    prompt.QueueInput(QStringLiteral("800"));
    Click("QVSCD");
    EXPECT_EQ(optics->SCDBias(), 800);
    EXPECT_TRUE(NodeText("QVSCD").startsWith(QStringLiteral("S Channel Detector HV: 800"))) << qPrintable(NodeText("QVSCD"));

    // The xenon lamp node belongs to the hub TDC card's sources; this instrument has the
    // simulated card, so it is not shown.
    EXPECT_EQ(NodeText("QVXE"), QStringLiteral("<no node>"));

    h.Unload();
    EXPECT_TRUE(Logged(QStringLiteral("CQV.Class_Terminate: OK")));
    // The registry no longer reaches the released optics.
    EXPECT_EQ(registry->Name(1), QString());
}

TEST_F(OpticsWindowTest, DetectorChannelReadsTheSimulatedSamplesEmission) {
    LoadedWithOptics();
    ASSERT_NE(optics, nullptr);
    ASSERT_TRUE(optics->SCD_RPresent());
    // The demonstration: absorption at 350 nm, emission at 450 nm; the shutter opened.
    optics->SetShutter(EShutter::ShutterOpen);
    optics->SetSCD_R_IntegrationTime(0.01);
    auto signal = [this] {
        Quorvane::DetectorChannel* s = optics->SCD_S();
        s->SetIntegrationTime(0.01);
        s->StartAcquisition(true);
        while (s->AcquisitionBusy()) QCoreApplication::processEvents();
        return s->AcquiredValue();
    };
    const double onPeak = signal();
    optics->SetPos(2, 600.0f);
    const double offPeak = signal();
    EXPECT_GT(onPeak, 10 * offPeak);
    EXPECT_GT(optics->SCD_R_Acquire(), 0.0);
    host->Unload();
}

// The simulated spectrometer's monochromators report their gratings, so System Optics Control
// and the registry's option queries show real values and log no "Case Else".
TEST_F(OpticsWindowTest, TheSimulatedSpectrometersMonochromatorsReportTheirGratings) {
    LoadedWithOptics();
    struct Case {
        qint32 df;
        const char* grating;
        const char* dispersion;
        qint32 gratings;
    };
    for (const Case& c : {Case{1, "1200g/mm", "4.2nm/mm", 2}, Case{2, "1200g/mm", "4nm/mm", 1}}) {
        SCOPED_TRACE(c.df);
        EXPECT_EQ(registry->GratingString(c.df), QString::fromLatin1(c.grating));
        EXPECT_EQ(registry->DispersionString(c.df), QString::fromLatin1(c.dispersion));
        EXPECT_EQ(registry->NumberOfGratings(c.df), c.gratings);
    }
    EXPECT_EQ(registry->GratingTurretItem(1, 1), 600);
    EXPECT_FALSE(LogLines().join(QLatin1Char('\n')).contains(QStringLiteral("Case Else")));
    host->Unload();
}
