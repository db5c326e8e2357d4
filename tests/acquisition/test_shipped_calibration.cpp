// The time calibration files shipped beside the start-up configurations (resources/Config):
// every configuration whose hub times with its own TAC gets the file that matches its card, so
// that a new user's first runs have a real time per channel; checked against the simulated
// card itself, so that the two cannot drift apart.
#include "IFrameHost.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MRegistryUtil.h"
#include "SimInstrument.h"
#include "SimulationSettings.h"
#include "TestHome.h"
#include "TestMain.h"
#include "TimeCalFile.h"
#include "Vb.h"
#include "VbArray.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

QString Setting(const char* section, const char* key, const QString& fallback = QString()) {
    return MGlobals::GetSetting(QStringLiteral("Kestrova"), QString::fromLatin1(section), QString::fromLatin1(key), fallback);
}

// The card of a configuration, for UpdateTCal: its channels, no time expander.
class CardFrame : public IFrameHost {
public:
    explicit CardFrame(qint32 adcSize, qint32 type) : m_adcSize(adcSize), m_type(type) {}
    qint32 CardADCSize() const override { return m_adcSize; }
    qint32 CardType() const override { return m_type; }
    bool HubPresent() const override { return true; }
    bool BiasedAmpPresent() const override { return false; }
    bool BiasedAmpOn() const override { return false; }
    void SetStatusPanelText(const QString&, const QString&) override {}
    void RefreshStatusBar() override {}
    qint32 TreeItemType(qint32) const override { return -1; }
    qint32 NextSibling(qint32) const override { return 0; }
    qint32 PreviousSibling(qint32) const override { return 0; }
    qint32 CurrentItem() const override { return 0; }

private:
    qint32 m_adcSize, m_type;
};

// The channels the configuration gives its card (the key its driver reads).
qint32 AdcSize(qint32 type) {
    switch (type) {
    case 0: return Vb::CLng(Setting("DAQCard\\PCA3", "ADC", QStringLiteral("8192")));
    case 1: return Vb::CLng(Setting("DAQCard\\TrumpPCI", "ADC", QStringLiteral("8192")));
    case 3: return Vb::CLng(Setting("DAQCard\\MCA3", "Range", QStringLiteral("8192")));
    default: return 8192;   // the test card
    }
}

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ShippedCalibration, EachSerialHubConfigurationHasTheFileOfItsSimulatedCard) {
    struct Restore {
        IFrameHost* host = MGlobals::FrameHost();
        VbArray<float> base = MGlobals::BaseTCalTable, tcal = MGlobals::TCalTable;
        qint16 index = MGlobals::TACRangeIndex;
        ~Restore() {
            MGlobals::SetFrameHost(host);
            MGlobals::BaseTCalTable = base;
            MGlobals::TCalTable = tcal;
            MGlobals::TACRangeIndex = index;
        }
    } restore;
    MGlobals::TACRangeIndex = 0;   // no status text
    const QDir shipped(TestMain::SourceDir() + QStringLiteral("/resources/Config"));
    const QFileInfoList configurations = shipped.entryInfoList(QStringList{QStringLiteral("*.reg")}, QDir::Files);
    ASSERT_GE(configurations.size(), 4);
    int withFile = 0;
    for (const QFileInfo& reg : configurations) {
        SCOPED_TRACE(reg.fileName().toStdString());
        const QString calPath = shipped.filePath(reg.completeBaseName() + QStringLiteral(".cal"));
        TestHome home;   // a fresh registry: nothing of another configuration leaks in
        ASSERT_TRUE(MRegistryUtil::LoadRegFile(reg.absoluteFilePath()));
        const qint32 type = Vb::CLng(Setting("DAQCard", "Type", QStringLiteral("2")));
        const bool serialHub = Setting("KVHub", "Present").compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0;
        // The program reads a calibration file for a hub's TAC on a serial port; the hub TDC
        // card keeps its own calibration, and without a hub there is no TAC.
        if (!serialHub || type == 4) {
            EXPECT_FALSE(QFileInfo::exists(calPath)) << "a file the configuration never reads";
            continue;
        }
        ++withFile;
        ASSERT_TRUE(QFileInfo::exists(calPath));
        const QByteArray bytes = FileBytes(calPath);
        const TimeCalFile::Content content = TimeCalFile::Parse(bytes);
        EXPECT_FALSE(content.Divider) << "the configurations have no time expander";

        VbArray<float> base(1, TimeCalFile::RangeCount);
        for (int n = 1; n <= TimeCalFile::RangeCount; ++n) base(n) = content.Values[size_t(n - 1)];
        // Written as the program writes it: Calibrate's next write changes only what it measured.
        EXPECT_EQ(bytes, TimeCalFile::Compose(base, 0.0f));

        // The width of a channel the program takes from the file, at the card's channels.
        const qint32 adc = AdcSize(type);
        CardFrame frame(adc, type);
        MGlobals::SetFrameHost(&frame);
        MGlobals::BaseTCalTable = base;
        MGlobals::UpdateTCal();

        Sim::SimParameters p = SimulationSettings::Parameters();
        p.Counting.Channels = adc;
        const Sim::SimInstrument card(p);
        for (int n = 1; n <= TimeCalFile::RangeCount; ++n) {
            // The simulated PCA3, Trump and MCA-3 cards count the simulated range over their
            // channels, whatever the hub's TAC range. The test card counts a pattern, not time:
            // its file is that of an ideal TAC, each range over its 8192 channels.
            const double width = type == 99 ? TimeCalFile::RangeSpanNs(n) / adc : card.ChannelWidthNs();
            EXPECT_NEAR(MGlobals::TCalTable(n) / width, 1.0, 1e-6) << TimeCalFile::RangeName(n).toStdString() << ": "
                                                                   << MGlobals::TCalTable(n) << " ns/ch against " << width;
        }
    }
    EXPECT_GE(withFile, 4);   // PCA3, Trump, MCA-3 and the test card
}
