// The demonstration configurations of the PCA3 and Trump cards in the loaded program: the
// configuration imported, the window's host opens the card it names on its simulated card,
// the chooser's "Lifetime" is measured from Start to the run-time preset, and Save writes it.
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "Clock.h"
#include "FNewMeasurement.h"
#include "FStarTrek.h"
#include "MRegistryUtil.h"
#include "MainWindowFixture.h"
#include "MeasurementTree.h"
#include "SimPca3TrumpCards.h"
#include "TestMain.h"
#include <QFileInfo>
#include <QListWidget>
#include <optional>

namespace {

class CardConfigsHost : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Clock::Install(&clock);
        cards.emplace();
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        cards.reset();
        Clock::Install(nullptr);
    }

    // Imports the configuration, loads the program choosing "Lifetime", measures for 2 s and
    // saves; the saved file's path.
    QString MeasureAndSave(const char* file, qint32 cardType) {
        const QString config = TestMain::SourceDir() + QStringLiteral("/resources/Config/") + QString::fromLatin1(file);
        EXPECT_TRUE(MRegistryUtil::LoadRegFile(config));
        hub.brevita = true;   // the configuration's hub has the LED source
        MainWindowHost& h = Make();
        prompt.QueueModal([](QDialog& dialog) {
            auto& chooser = dynamic_cast<FNewMeasurement&>(dialog);
            const qsizetype row = chooser.Captions().indexOf(QStringLiteral("Lifetime"));
            if (row < 0) return int(QDialog::Rejected);
            chooser.List()->setCurrentRow(static_cast<int>(row));
            chooser.ButtonClick(0);
            return int(QDialog::Accepted);
        });
        h.Load();
        LightTheSample();
        CDAQCard* card = window->DAQCard;
        if (!card) {
            ADD_FAILURE() << "no card";
            return QString();
        }
        EXPECT_EQ(card->ActiveCardType(), cardType);
        EXPECT_TRUE(card->Initialised());
        EXPECT_EQ(PresentMode(*window), MGlobals::EMode::TCSPC);

        card->setRTPreset(2);
        // The chooser's measurement begins at its prompt; the decay follows.
        for (const char* key : {"Plot-1", "Plot-2"}) {
            SCOPED_TRACE(key);
            const qint32 node = window->TreeModel->HandleByKey(QString::fromLatin1(key));
            EXPECT_NE(node, 0);
            window->TreeModel->SetSelected(node);
            window->tvMain_ItemClick(node, false);
            EXPECT_EQ(window->hCurrentItem, node);
            prompt.Clear();
            prompt.QueueMsgBox(Ui::OK);   // the window tells of the preset
            window->DispatchTool(QStringLiteral("Start"));
            EXPECT_TRUE(card->IsRunning());
            int ticks = 0;
            while (card->DAQTimerInterval() != 0 && ticks < 1000) {
                clock.AdvanceMs(10);
                card->DAQTimer_ThatTime();
                ++ticks;
            }
            EXPECT_EQ(card->DAQTimerInterval(), 0) << "the run never reached its preset";
            EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Run time preset reached, acquisition has stopped"));

            const std::shared_ptr<CTreeItem> item = window->TreeItemStore->ItemData(node);
            EXPECT_TRUE(item && item->DataValid());
            if (item) {
                EXPECT_NEAR(item->RealTime(), 2.0f, 0.011f);
                EXPECT_EQ(item->Data().Count(), 1024);
                EXPECT_GT(CardDisplay::FindPeak(item->Data()).Maximum, 100.0f);
            }
        }
        const QString saved = home.Path() + QStringLiteral("/lifetime.evq");
        prompt.QueueSaveFile(saved);
        window->SaveFile();
        EXPECT_TRUE(QFileInfo::exists(saved));
        return saved;
    }

    FakeClock clock{QDateTime(QDate(2026, 12, 13), QTime(9, 0, 0))};
    std::optional<SimPca3TrumpCards> cards;
};

} // namespace

TEST_F(CardConfigsHost, ThePCA3ConfigurationRunsALifetimeFromStartToPresetAndSavesIt) {
    MeasureAndSave("SimulatedPCA3.reg", DAQCardType::PCA3);
}

TEST_F(CardConfigsHost, TheTrumpConfigurationRunsALifetimeFromStartToPresetAndSavesIt) {
    MeasureAndSave("SimulatedTrump.reg", DAQCardType::Trump);
}

// SAFE pairs in the loaded program: the first pair of the chooser's "Lifetime (SAFE)", balanced
// in the balancer window, then measured until both halves reach the peak preset. The window
// takes each item's time from its half of the card (the host connects the card's segment
// clocks).
TEST_F(CardConfigsHost, ASafePairIsBalancedAndMeasuredOnThePCA3Configuration) {
    const QString config = TestMain::SourceDir() + QStringLiteral("/resources/Config/SimulatedPCA3.reg");
    ASSERT_TRUE(MRegistryUtil::LoadRegFile(config));
    Save("DAQCard\\PCA3", "SAFE", "True");
    hub.brevita = true;   // the configuration's hub has the LED source, here as fast as its sample's
    hub.ledRate = 10000000;
    MainWindowHost& h = Make();
    prompt.QueueModal([](QDialog& dialog) {
        auto& chooser = dynamic_cast<FNewMeasurement&>(dialog);
        chooser.List()->setCurrentRow(static_cast<int>(chooser.Captions().indexOf(QStringLiteral("Lifetime"))));
        chooser.ButtonClick(0);
        return int(QDialog::Accepted);
    });
    h.Load();
    LightTheSample();
    ASSERT_TRUE(window->fSAFEMode);
    CDAQCard* card = window->DAQCard;
    ASSERT_TRUE(card && card->Initialised());

    EXPECT_EQ(card->DataSize(), 1024) << "a SAFE half";
    const qint32 hPrompt = window->TreeModel->HandleByKey(QStringLiteral("Plot-1"));
    const qint32 hDecay = window->TreeModel->HandleByKey(QStringLiteral("Plot-2"));
    ASSERT_NE(hPrompt, 0);
    ASSERT_NE(hDecay, 0);
    window->TreeModel->SetSelected(hDecay);
    window->tvMain_ItemClick(hDecay, false);
    ASSERT_EQ(window->hCurrentItem, hDecay);

    // Balancing: the window runs the card itself; both halves' peaks grow, the prompt's faster.
    double slides[2] = {0, 0};
    prompt.QueueModal([&](QDialog& dialog) {
        auto& balancer = dynamic_cast<FStarTrek&>(dialog);
        balancer.Load();
        for (int t = 0; t < 2; ++t) {
            for (int i = 0; i < 50; ++i) {
                clock.AdvanceMs(10);
                card->DAQTimer_ThatTime();
            }
            balancer.Tick();
        }
        slides[0] = balancer.SlideValue(0);
        slides[1] = balancer.SlideValue(1);
        balancer.CloseClicked();
        return int(QDialog::Accepted);
    });
    window->DispatchTool(QStringLiteral("bStarTrek"));
    EXPECT_GT(slides[1], 10.0);
    EXPECT_GT(slides[0], slides[1]);
    EXPECT_FALSE(card->IsRunning());
    EXPECT_FALSE(window->fSAFEBalancerOpen);
    EXPECT_EQ(CardDisplay::FindPeak(window->TreeItemStore->ItemData(hDecay)->Data()).Maximum, 0.0f) << "a balancing run keeps no counts";

    // The pair run to the peak preset.
    card->setPeakPreset(3000);
    card->ResetSAFEPeakFlags();
    prompt.Clear();
    prompt.QueueMsgBox(Ui::OK);   // the window tells of the preset
    window->DispatchTool(QStringLiteral("Start"));
    ASSERT_TRUE(card->IsRunning());
    int ticks = 0;
    while (card->DAQTimerInterval() != 0 && ticks < 3000) {
        clock.AdvanceMs(10);
        card->DAQTimer_ThatTime();
        ++ticks;
    }
    ASSERT_EQ(card->DAQTimerInterval(), 0);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Peak preset reached, acquisition has stopped"));
    const auto prompted = window->TreeItemStore->ItemData(hPrompt);
    const auto decayed = window->TreeItemStore->ItemData(hDecay);
    ASSERT_TRUE(prompted && decayed);
    EXPECT_TRUE(prompted->DataValid());
    EXPECT_TRUE(decayed->DataValid());
    EXPECT_GE(CardDisplay::FindPeak(prompted->Data()).Maximum, 3000.0f);
    EXPECT_GE(CardDisplay::FindPeak(decayed->Data()).Maximum, 3000.0f);
    // The decay's half needed about 2.5 s at this configuration's 1e5 counts/s (whole seconds
    // from the card's segment clock).
    EXPECT_GE(decayed->RealTime(), 2.0f);
    EXPECT_LE(decayed->RealTime(), 4.0f);
    EXPECT_EQ(prompted->RealTime(), decayed->RealTime());
}
