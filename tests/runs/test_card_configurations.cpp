// The demonstration configurations of the PCA3 and Trump cards: each is imported as the
// program imports a configuration, its card opens on its simulated card, the window measures a
// "Lifetime" decay from Start to the run-time preset, and the Save command writes a TCSPC data
// set that holds the measured curve.
#include "CardDrivenMode.h"
#include "ModeContext.h"
#include "AFMain_ModeHost.h"
#include "../documents/DataSetDump.h"
#include "MRegistryUtil.h"
#include "RunFixture.h"
#include "SimPca3TrumpCards.h"
#include "TestMain.h"
#include "TreeFrameHost.h"
#include <QFileInfo>
#include <optional>
#include <QtEndian>

namespace {

class CardConfigurationTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        MGlobals::SetFrameHost(&frameHost);
        // The built-in drivers over the simulated cards the configurations select.
        cards.emplace();
    }
    void TearDown() override {
        cards.reset();
        RunTest::TearDown();
        MGlobals::SetFrameHost(nullptr);
    }

    // Imports the configuration, measures a decay for 2 s and saves it; the item measured.
    std::shared_ptr<CTreeItem> MeasureAndSave(const char* file, qint32 cardType) {
        const QString path = TestMain::SourceDir() + QStringLiteral("/resources/Config/") + QString::fromLatin1(file);
        EXPECT_TRUE(MRegistryUtil::LoadRegFile(path));
        card = std::make_unique<CDAQCard>(host);
        card->SetEventSink(&host);
        w.DAQCard = card.get();
        EXPECT_TRUE(card->Initialised());
        EXPECT_EQ(card->ActiveCardType(), cardType);
        EXPECT_EQ(card->DataSize(), 1024);

        const qint32 h = AddCurrent(2, false, card->DataSize());
        card->setRTPreset(2);
        prompt.QueueMsgBox(Ui::OK);   // the window tells of the preset
        EXPECT_TRUE(CardDrivenMode::StartDAQCard(WindowModeContext(w)));
        int ticks = 0;
        while (card->DAQTimerInterval() != 0 && ticks < 1000) {
            Tick(10);
            ++ticks;
        }
        EXPECT_EQ(card->DAQTimerInterval(), 0) << "the run never reached its preset";
        EXPECT_NE(std::find(trace.begin(), trace.end(), "PresetReached(0)"), trace.end());
        EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Run time preset reached, acquisition has stopped"));

        saved = home.Path() + QStringLiteral("/lifetime.evq");
        prompt.QueueSaveFile(saved);
        w.SaveFile();
        return Item(h);
    }
    // The hex of the curve stream of the decay in the saved data set ("" without one).
    QString SavedDecayHex() const {
        for (const QString& line : DataSetDump::Dump(saved))
            if (line.startsWith(QStringLiteral("Decays/1/Data "))) return line.mid(14);
        return QString();
    }
    static QString CountsHex(const VbArray<float>& data) {
        QByteArray counts;
        for (float v : data) {
            char le[4];
            qToLittleEndian(v, le);
            counts.append(le, 4);
        }
        return QString::fromLatin1(counts.toHex());
    }
    void CheckDecay(const std::shared_ptr<CTreeItem>& item) {
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->DataValid());
        EXPECT_NEAR(item->RealTime(), 2.0f, 0.011f);
        const VbArray<float> data = item->Data();
        ASSERT_EQ(data.Count(), 1024);
        double total = 0;
        for (float v : data) total += v;
        // About 1e5 counts/s, the response at 10 ns of 50 ns (channel ~205), a 4 ns decay.
        EXPECT_NEAR(total, 2.0e5, 3.0e4);
        const qint32 peak = CardDisplay::FindPeak(data).Channel;
        EXPECT_GE(peak, 200);
        EXPECT_LE(peak, 225);
        ASSERT_TRUE(QFileInfo::exists(saved));
        EXPECT_TRUE(SavedDecayHex().endsWith(CountsHex(data)));
    }

    // The card the configuration opened (2 before it opens).
    TreeFrameHost frameHost{w, tree, keeper, [this] { return w.DAQCard ? w.DAQCard->ActiveCardType() : 2; }};
    QString saved;
    std::optional<SimPca3TrumpCards> cards;
};

} // namespace

TEST_F(CardConfigurationTest, ThePCA3ConfigurationMeasuresALifetimeAndSavesIt) {
    CheckDecay(MeasureAndSave("SimulatedPCA3.reg", DAQCardType::PCA3));
}

TEST_F(CardConfigurationTest, TheTrumpConfigurationMeasuresALifetimeAndSavesIt) {
    CheckDecay(MeasureAndSave("SimulatedTrump.reg", DAQCardType::Trump));
}
