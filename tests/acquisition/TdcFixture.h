#pragma once
// Test support for the hub TDC card's driver: the card fixture plus a simulated server made
// through the server factory (kept reachable as `sim`, owned by the driver), a simulated hub
// shared with it, and a stand-in for the window's laser, light source and optics that a test
// hands to the card (cardHost).
#include "CardFixture.h"
#include "ISimSampleSurroundings.h"
#include "ITDCCardHost.h"
#include "MTDC.h"
#include "SimHubModel.h"
#include "SimTdcServer.h"
#include <QStringList>

class FakeTDCCardHost : public ITDCCardHost {
public:
    LaserPrescale Laser() override { return laser; }
    PhosSource LightSource() override { return source; }
    double NsPerChannel() override { return nsPerChannel; }
    bool OpticsPresent() override { return opticsPresent; }
    bool MirrorThroughSpectrometer() override { return throughSpectrometer; }
    void SetPhosLampIn(bool in) override { calls << QStringLiteral("SetPhosLampIn(%1)").arg(in ? "True" : "False"); }
    qint32 MirrorPosition(qint32, qint32) override { return mirrorPosition; }
    void SetSplashLabel(const QString& text) override { calls << QStringLiteral("Splash: ") + text; }
    void SetXAxisRange(double minimum, double maximum) override { calls << QStringLiteral("X %1..%2").arg(minimum).arg(maximum); }
    void UpdateInfoBar() override { calls << QStringLiteral("UpdateInfoBar"); }

    LaserPrescale laser;
    PhosSource source;
    double nsPerChannel = 1.0;
    bool opticsPresent = false, throughSpectrometer = false;
    qint32 mirrorPosition = 2;
    QStringList calls;
};

class TdcTest : public CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        m_oldBaseTCal = MGlobals::TDCBaseTCal;
        hub.SetDelayScale(0);
        TdcServerFactory::Install([this] {
            auto s = std::make_unique<SimTdcServer>(hub, 7);
            sim = s.get();
            if (configure) configure(*s);
            return s;
        });
    }
    void TearDown() override {
        ISimSampleSurroundings::Install(nullptr);
        TdcServerFactory::Install(nullptr);
        CardTest::TearDown();
        MGlobals::TDCBaseTCal = m_oldBaseTCal;
    }

    static void SaveHubB(const QString& key, const QVariant& value) { Save(QStringLiteral("DAQCard\\HubB"), key, value); }

    // A connected driver of the fixture's host, given cardHost.
    MTDC& Connect() {
        tdc = std::make_unique<MTDC>(host, cardHost);
        EXPECT_TRUE(tdc->Connect());
        return *tdc;
    }
    // The server's calls from the first one with this prefix on.
    QStringList CallsFrom(const QString& first) const {
        const QStringList& all = sim->Calls();
        for (int i = 0; i < all.size(); ++i)
            if (all[i].startsWith(first)) return all.mid(i);
        return {};
    }
    static QStringList FileLines() {
        QFile f(MTDC::CalibrationFilePath());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
    }
    static void WriteFile(const QStringList& lines) {
        QFile f(MTDC::CalibrationFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
    }

    SimHubModel hub{7};
    SimTdcServer* sim = nullptr;
    std::function<void(SimTdcServer&)> configure;
    std::unique_ptr<MTDC> tdc;
    FakeTDCCardHost around;
    // What the card is given of the window (nullptr: nothing; a test hands it `around`).
    ITDCCardHost* cardHost = nullptr;

private:
    float m_oldBaseTCal = 0.0f;
};
