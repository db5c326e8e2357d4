// The Trump card's driver against the simulated MCB: the start-up commands, the status texts
// and the three error classes, starts by status, the data mask and the discriminator window,
// the host peak test and a measurement from Start to the run-time preset.
#include "CardFixture.h"
#include "ICardDriver.h"
#include "MTrump.h"
#include "MUMCBI.h"
#include "SimMcb.h"

namespace {

class TrumpTest : public CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        CardDriverRegistry::Register(DAQCardType::Trump, [this](ICardHost& h) {
            auto d = std::make_unique<MTrump>(h);
            driver = d.get();
            return d;
        });
        McbcioFactory::Install([this] {
            auto s = std::make_unique<SimMcb>();
            sim = s.get();
            s->SetIsa(isa);
            if (source) s->SetCountsSource(source);
            return s;
        });
        MTrump::Wait() = [this](qint32 ms) { waits.push_back(ms); };
    }
    void TearDown() override {
        CardTest::TearDown();
        McbcioFactory::Install(nullptr);
        RegisterTrumpDriver();
        MTrump::Wait() = [](qint32) {};
    }
    // No counts: only what a test puts into the MCB.
    static SimMcb::CountsSource Dark() {
        return [](double, std::vector<qint32>&) { return 0.0; };
    }
    // One count a millisecond into a channel.
    static SimMcb::CountsSource Spike(qint32 channel) {
        auto carry = std::make_shared<double>(0.0);
        return [=](double seconds, std::vector<qint32>& channels) {
            *carry += 1000.0 * seconds;
            const double whole = std::floor(*carry + 1e-9);
            *carry -= whole;
            channels[static_cast<size_t>(channel)] += static_cast<qint32>(whole);
            return 0.0;
        };
    }

    bool isa = false;
    SimMcb::CountsSource source;
    SimMcb* sim = nullptr;
    MTrump* driver = nullptr;
    std::vector<qint32> waits;
};

} // namespace

TEST_F(TrumpTest, StartUpSendsTheCardsCommandsInOrder) {
    CDAQCard& c = MakeCard(DAQCardType::Trump);
    ASSERT_TRUE(c.Initialised());
    EXPECT_EQ(sim->Commands(), (QStringList{"SHOW_VERSION", "SET_GAIN_CONVERSION 8192", "SHOW_GAIN_CONVERSION", "SET_LLD 40", "SET_ULD 8000",
                                            "SET_OFFSET_FINE 2048", "CLEAR_PRESETS", "SET_ROI 0,8192",
                                            // the stored presets applied by the card object, the run-time one read back
                                            "SET_TRUE_PRESET 0", "SHOW_TRUE_PRESET"}));
    EXPECT_EQ(waits, std::vector<qint32>{500});
    EXPECT_TRUE(driver->IsTrumpPCI());
    EXPECT_EQ(c.DataSize(), 8192);
    EXPECT_EQ(c.MaxChans(), 8192);
    EXPECT_EQ(sim->LLD(), 40);
    EXPECT_EQ(sim->ULD(), 8000);
    // Every command opened and closed its detector, and every startup was cleaned up.
    EXPECT_EQ(sim->OpenDetectors(), 0);
    EXPECT_EQ(sim->Startups(), 0);
    EXPECT_TRUE(Log().contains(QStringLiteral("MTrump.TrumpInit: DAQ card is a Trump-PCI")));
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(TrumpTest, StartUpVariants) {
    struct Case {
        const char* what;
        QVariant adc;        // DAQCard\TrumpPCI ADC, invalid: not set
        bool discriminators; // Settings DEBUG_SET_ULD_LLD
        bool isa;
        qint32 gain;
        bool sendsDiscriminators;
    };
    const Case cases[] = {
        {"a stored size", 1024, true, false, 1024, true},
        {"below 256", 128, true, false, 8192, true},
        {"above the card", 16384, true, false, 8192, true},
        {"discriminators switched off", QVariant(), false, false, 8192, false},
        {"a Trump-ISA card", QVariant(), true, true, 8192, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        if (k.adc.isValid())
            Save(QStringLiteral("DAQCard\\TrumpPCI"), QStringLiteral("ADC"), k.adc);
        else
            MGlobals::DeleteSetting(QStringLiteral("Kestrova"), QStringLiteral("DAQCard\\TrumpPCI"), QStringLiteral("ADC"));
        Save(QStringLiteral("Settings"), QStringLiteral("DEBUG_SET_ULD_LLD"), k.discriminators ? QStringLiteral("True") : QStringLiteral("False"));
        isa = k.isa;
        CDAQCard& c = MakeCard(DAQCardType::Trump);
        EXPECT_EQ(c.ADCSize(), k.gain);
        EXPECT_TRUE(sim->Commands().contains(QStringLiteral("SET_GAIN_CONVERSION %1").arg(k.gain)));
        const QStringList calls = sim->Commands();
        const bool any = std::any_of(calls.begin(), calls.end(), [](const QString& s) {
            return s.startsWith(QStringLiteral("SET_LLD")) || s.startsWith(QStringLiteral("SET_ULD")) || s.startsWith(QStringLiteral("SET_OFFSET_FINE"));
        });
        EXPECT_EQ(any, k.sendsDiscriminators);
        EXPECT_EQ(driver->IsTrumpPCI(), !k.isa);
        card.reset();
    }
}

TEST_F(TrumpTest, AWrongVersionOrAnUnknownCardEndsTheProgram) {
    {
        // A version answer with a status other than "%000000".
        McbcioFactory::Install([this] {
            auto s = std::make_unique<SimMcb>();
            sim = s.get();
            s->StatusNext(QStringLiteral("SHOW_VERSION"), 3);
            return s;
        });
        prompt.QueueMsgBox(Ui::OK);
        EXPECT_THROW(MakeCard(DAQCardType::Trump), FatalEnd);
        EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Trump card returned wrong version information.\n\n"));
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Failed to initialise Trump card"));
        EXPECT_TRUE(Log().contains(QStringLiteral("| m_sReturn = %000003")));
    }
    {
        McbcioFactory::Install([this] {
            auto s = std::make_unique<SimMcb>();
            sim = s.get();
            s->SetVersionResponse(QByteArrayLiteral("$FXMCA 1.0"));
            return s;
        });
        prompt.Clear();
        prompt.QueueMsgBox(Ui::OK);
        EXPECT_THROW(MakeCard(DAQCardType::Trump), FatalEnd);
        EXPECT_TRUE(prompt.LastAsk().Text.startsWith(QStringLiteral("The DAQ card in this PC is unsupported.")));
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Fatal Error"));
        EXPECT_TRUE(Log().contains(QStringLiteral("MTrump.TrumpInit: unrecognised DAQ card!")));
    }
}

TEST_F(TrumpTest, EachErrorClassHasItsBoxAndLinesThenTheCommunicationWarning) {
    struct Case {
        qint32 errorClass, macro, micro;
        const char* box;
        const char* title;
        const char* log;
    };
    const Case cases[] = {
        {2, 129, 132, "Trump card error [detector rejected command]", "DAQ Card Error",
         "MTrump.TrumpComm: lError = MIOEMCB [detector rejected command]: sStatus = %129132: sCmd = SHOW_TRUE"},
        {1, 0, 0, "Invalid Detector Handle", "DAQ Card Error",
         "MTrump.TrumpComm: lError = MIOEINVALID [invalid function parameter]: sStatus = %000000: sCmd = SHOW_TRUE"},
        {3, -2, 0, "Detector Communication Timeout", "DAQ Card Error", "MTrump.TrumpComm: MIOEIO error: Macro = MIOEMACTIMEOUT"},
        {3, 77, 0, "", "DAQ Card Error", "MTrump.TrumpComm: MIOEIO error: unknown Macro code!"},
    };
    CDAQCard& c = MakeCard(DAQCardType::Trump);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.log);
        sim->FailNext(QStringLiteral("SHOW_TRUE"), k.errorClass, k.macro, k.micro);
        prompt.Clear();
        prompt.QueueMsgBox(Ui::OK);
        prompt.QueueMsgBox(Ui::OK);
        EXPECT_EQ(c.runtime(), 0.0f);
        ASSERT_EQ(prompt.Asks().size(), 2u);
        EXPECT_EQ(prompt.Asks()[0].Text, QString::fromLatin1(k.box));
        EXPECT_EQ(prompt.Asks()[0].Title, QString::fromLatin1(k.title));
        EXPECT_EQ(prompt.Asks()[1].Text, QStringLiteral("There has been an error communicating with the Trump PCI DAQ card.\n\n"
                                                         "The application will continue but results may be unreliable."));
        EXPECT_EQ(prompt.Asks()[1].Title, QStringLiteral("Trump DAQ Error"));
        EXPECT_TRUE(Log().contains(QString::fromLatin1(k.log)));
    }
    // The program goes on: the next command works.
    prompt.Clear();
    EXPECT_EQ(c.RunTimeStr(), QStringLiteral("0.0s elapsed  "));
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST(MUMCBI, ErrorTexts) {
    struct Case {
        qint32 errorClass, macro, micro;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, 0, "MIO Error 0"},
        {2, 129, 1, "MCB Reported Error -- Invalid Verb"},
        {2, 129, 130, "MCB Reported Error -- Invalid Data Value - 3"},
        {2, 131, 129, "MCB Reported Error -- Invalid command parameter - 2"},
        {2, 131, 135, "MCB Reported Error -- Not Allowed During acquisition"},
        {2, 7, 9, "MCB Reported Error --  Macro: 7  Micro: 9"},
        {3, -5, 0, "Disk, OS or Other Error"},
        {3, -1, 0, "Detector Communcation Broken"},
        {3, 2, 0, ""},
        {8, 0, 0, "MCBCIO Call Before MIOStartup or after MIOCleanup"},
        {9, 0, 0, ""},
    };
    for (const Case& k : cases) EXPECT_EQ(MUMCBI::ErrorText(k.errorClass, k.macro, k.micro), QString::fromLatin1(k.text)) << k.text;
}

TEST_F(TrumpTest, StartIsJudgedByItsStatus) {
    struct Case {
        qint32 micro;
        bool started;
        const char* box;
        const char* title;
    };
    const Case cases[] = {
        {0, true, nullptr, nullptr},
        {5, true, nullptr, nullptr},
        {6, false, "Run time preset has already been reached, acquisition did not start", "DAQ Stopped"},
        {7, false, "Failed to start acquisition with the TrumpPCI card.", "Trump DAQ Error"},
    };
    source = Dark();
    CDAQCard& c = MakeCard(DAQCardType::Trump);
    host.hCurrentItem = host.AddItem(QStringLiteral("Plot-2"));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.micro);
        sim->StatusNext(QStringLiteral("START"), k.micro);
        prompt.Clear();
        if (k.box) prompt.QueueMsgBox(Ui::OK);
        EXPECT_EQ(c.StartAcquire(), k.started);
        // A started run holds the detector open until the stop.
        EXPECT_EQ(sim->OpenDetectors(), k.started ? 1 : 0);
        if (k.box) {
            EXPECT_EQ(prompt.LastAsk().Text, QString::fromLatin1(k.box));
            EXPECT_EQ(prompt.LastAsk().Title, QString::fromLatin1(k.title));
        } else {
            c.StopAcquire(false);
            EXPECT_EQ(sim->OpenDetectors(), 0);
            EXPECT_EQ(sim->Startups(), 0);
        }
        // A refused start may have left the MCB counting (it answered with its own status).
        if (sim->Active()) driver->TrumpStop();
    }
    EXPECT_TRUE(Log().contains(QStringLiteral("TrumpStart failed: %000007")));
}

// Channel words carry the region flag in their top bit; the discriminators clip the counts
// only when they make a window.
TEST_F(TrumpTest, DataAreMaskedAndClippedToAWindowOnly) {
    struct Case {
        const char* what;
        bool isaCard;
        qint32 lld, uld;   // -1: as the start-up set them (40, 8000)
        bool clipped;
    };
    const Case cases[] = {
        {"the start-up window", false, -1, -1, true},
        {"a window with nothing inside", false, 500, 400, false},
        {"a Trump-ISA card without discriminators", true, -1, -1, false},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        isa = k.isaCard;
        source = Dark();
        CDAQCard& c = MakeCard(DAQCardType::Trump);
        if (k.lld >= 0) {
            driver->SetLLD(k.lld);
            driver->SetULD(k.uld);
        }
        host.hCurrentItem = host.AddItem(QStringLiteral("Plot-%1").arg(++n));
        sim->SetCounts(30, 5);
        sim->SetCounts(100, 7);
        sim->SetCounts(8100, 9);
        ASSERT_TRUE(c.StartAcquire());
        Tick(1);
        const VbArray<qint32>& buffer = driver->CardBuffer();
        EXPECT_EQ(buffer(100), 7);   // without the mask the word would be negative
        EXPECT_EQ(buffer(30), k.clipped ? 0 : 5);
        EXPECT_EQ(buffer(8100), k.clipped ? 0 : 9);
        if (k.isaCard) {
            // Every poll asks for both discriminators, which this card does not have.
            EXPECT_TRUE(Log().contains(QStringLiteral("MTrump.LLD: Trump-ISA card does not support this property!")));
            EXPECT_TRUE(Log().contains(QStringLiteral("MTrump.ULD: Trump-ISA card does not support this property!")));
        }
        c.StopAcquire(false);
        card.reset();
    }
}

TEST_F(TrumpTest, PeakPresetStopsWhenTheMaximumReachesIt) {
    source = Spike(99);
    CDAQCard& c = MakeCard(DAQCardType::Trump);
    host.hCurrentItem = host.AddItem(QStringLiteral("Plot-2"));
    c.setPeakPreset(50);
    ASSERT_TRUE(c.StartAcquire());
    for (int i = 0; i < 49; ++i) Tick(1);
    EXPECT_TRUE(c.IsRunning());
    Tick(1);
    EXPECT_FALSE(c.IsRunning()) << "50 counts reach a preset of 50";
    EXPECT_EQ(host.Events().back(), "PresetReached(1,last=1)");
    EXPECT_EQ(host.Item(host.hCurrentItem)->Data()(99), 50.0f);
    EXPECT_EQ(sim->OpenDetectors(), 0);
}

TEST_F(TrumpTest, DebugPeakPresetStopsTheCardAndTheCardObjectSeesIt) {
    source = Spike(99);
    CDAQCard& c = MakeCard(DAQCardType::Trump);
    host.hCurrentItem = host.AddItem(QStringLiteral("Plot-2"));
    c.setPeakPreset(1000000);
    ASSERT_TRUE(c.StartAcquire());
    Tick(1);
    ASSERT_TRUE(c.IsRunning());
    prompt.QueueMsgBox(Ui::OK);
    c.DEBUGTriggerPeakPreset();
    // A scan that waits on the card object ends its wait: the card no longer runs.
    EXPECT_FALSE(c.IsRunning());
    EXPECT_TRUE(driver->PeakReached());
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("DEBUG"));
    EXPECT_TRUE(Log().contains(QStringLiteral("MTrump.DEBUGTriggerPeakPreset: DEBUG function called")));
}

TEST_F(TrumpTest, LifetimeRunStopsAtTheRunTimePreset) {
    CDAQCard& c = MakeCard(DAQCardType::Trump);
    const qint32 h = host.AddItem(QStringLiteral("Plot-2"));
    host.hCurrentItem = h;
    c.setRTPreset(2);
    EXPECT_EQ(sim->TruePresetTicks(), 100);
    EXPECT_EQ(c.rtpreset(), 2);
    ASSERT_TRUE(c.StartAcquire());
    int ticks = 0;
    while (c.DAQTimerInterval() != 0 && ticks < 1000) {
        Tick(10);
        ++ticks;
    }
    ASSERT_EQ(c.DAQTimerInterval(), 0);
    EXPECT_EQ(host.Events().back(), "PresetReached(0,last=0)");
    EXPECT_TRUE(Log().contains(QStringLiteral("** DAQCard: acquire stopped because RT preset reached")));
    EXPECT_EQ(host.panels[QStringLiteral("DEADTIME")].left(10), QStringLiteral("Deadtime: "));

    const VbArray<float> data = host.Item(h)->Data();
    ASSERT_EQ(data.Count(), 8192);
    double total = 0;
    for (float v : data) total += v;
    EXPECT_NEAR(total, 2.0e4, 2.0e3);
    // The response at 5 ns of 50 ns is channel 819 of 8192 (164 channels a ns); the decay's
    // maximum lies a little after it.
    const qint32 peak = CardDisplay::FindPeak(data).Channel;
    EXPECT_GE(peak, 819);
    EXPECT_LE(peak, 819 + 164 / 2);
    EXPECT_EQ(sim->OpenDetectors(), 0);
}

// A map sets the card's mode and presets before each of its points, the same at every point:
// the log says what they are once, and again when one changes, and the card is asked for the
// run-time preset it holds only when there is a new one to write in the log.
TEST_F(TrumpTest, PointsOfAMapLogTheirUnchangedPresetsAndModeOnce) {
    source = Spike(99);
    CDAQCard& c = MakeCard(DAQCardType::Trump);
    const auto lines = [] { return Log().count(QLatin1Char('\n')); };
    int points = 0;
    const auto point = [&](qint32 peak) {
        // Each point is counted into a curve of its own.
        host.hCurrentItem = host.AddItem(QStringLiteral("Decay-%1").arg(++points));
        const qsizetype before = lines();
        c.setRTPreset(0);
        c.setPeakPreset(peak);
        c.setDAQCardMode(0);
        EXPECT_TRUE(c.StartAcquire());
        for (int i = 0; i < 10 && c.IsRunning(); ++i) Tick(1);
        EXPECT_FALSE(c.IsRunning());
        c.EraseCard();
        return lines() - before;
    };
    const qsizetype first = point(2);
    const qsizetype sent = sim->Commands().size();
    const qsizetype second = point(2);
    EXPECT_EQ(point(2), second);
    EXPECT_LT(second, first);
    EXPECT_FALSE(sim->Commands().mid(sent).contains(QStringLiteral("SHOW_TRUE_PRESET")));
    // A new peak preset is logged by the card object and by the card.
    EXPECT_EQ(point(3), second + 2);
    EXPECT_EQ(Log().count(QStringLiteral("CDAQCard.PeakPreset: preset set to 3")), 1);
    EXPECT_EQ(Log().count(QStringLiteral("MTrump.TrumpRTPreset: set peak preset to 3")), 1);
    EXPECT_EQ(Log().count(QStringLiteral("CDAQCard.DAQCardMode (Let) emode= 0")), 1);
    EXPECT_EQ(Log().count(QStringLiteral("CDAQCard.RTPreset: preset set to 0")), 1);
    // A new run-time preset is read back from the card for the log.
    const qsizetype beforeNewTime = sim->Commands().size();
    c.setRTPreset(4);
    EXPECT_EQ(sim->Commands().mid(beforeNewTime), (QStringList{"SET_TRUE_PRESET 200", "SHOW_TRUE_PRESET"}));
    EXPECT_EQ(Log().count(QStringLiteral("MTrump.TrumpRTPreset: set RT preset to 4")), 1);
}

TEST_F(TrumpTest, ADCSizeWritesReopenTheCardAndKeepThePresets) {
    CDAQCard& c = MakeCard(DAQCardType::Trump);
    c.setRTPreset(7);
    c.setPeakPreset(300);
    c.setADCSize(-1);   // the card's largest
    EXPECT_EQ(c.ADCSize(), 8192);
    c.setADCSize(1024);
    EXPECT_EQ(c.ADCSize(), 1024);
    EXPECT_EQ(sim->Gain(), 1024);
    EXPECT_EQ(c.rtpreset(), 7);
    EXPECT_EQ(c.PeakPreset(), 300);
    EXPECT_EQ(sim->LLD(), 5);     // 1024 x 5/1024
    EXPECT_EQ(sim->ULD(), 1000);  // 1024 x 1000/1024
}

TEST_F(TrumpTest, SetADCTakesOnlyTheCardsSizes) {
    MakeCard(DAQCardType::Trump);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(driver->TrumpSetADC(300));
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("TrumpSetADC: invalid ADC size: 300"));
    EXPECT_TRUE(driver->TrumpSetADC(2048));
    EXPECT_EQ(driver->DataSize(), 2048);
    // 0 is passed on; this card rejects it and the size stays.
    prompt.Clear();
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(driver->TrumpSetADC(0));
    EXPECT_EQ(sim->Commands().last(), QStringLiteral("SET_GAIN_CONVERSION 0"));
    EXPECT_EQ(prompt.Asks()[0].Text, QStringLiteral("Trump card error [detector rejected command]"));
    EXPECT_EQ(driver->DataSize(), 2048);
}

// A data read that fails tells the user with the library's text; the counts stay as they were.
TEST_F(TrumpTest, AFailedDataReadKeepsTheCountsAndShowsTheLibrarysText) {
    source = Spike(99);
    CDAQCard& c = MakeCard(DAQCardType::Trump);
    host.hCurrentItem = host.AddItem(QStringLiteral("Plot-2"));
    ASSERT_TRUE(c.StartAcquire());
    for (int i = 0; i < 5; ++i) Tick(1);
    EXPECT_EQ(driver->CardBuffer()(99), 5);
    sim->SetDataFails(3);
    prompt.QueueMsgBox(Ui::OK);
    Tick(1);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Kestrova failed to retrieve data from the DAQ card.\n\n"
                                                    "Error string = Detector Communication Timeout"));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Kestrova"));
    EXPECT_EQ(driver->CardBuffer()(99), 5);
    EXPECT_TRUE(Log().contains(QStringLiteral("MTrump.TrumpGetData: failed, MIOErrorString = Detector Communication Timeout")));
    sim->SetDataFails(0);
    Tick(1);
    EXPECT_EQ(driver->CardBuffer()(99), 7);
    c.StopAcquire(false);
}

// A start whose detector cannot be held open for the run ends the program.
TEST_F(TrumpTest, ARunWithoutItsDetectorIsFatal) {
    source = Dark();
    CDAQCard& c = MakeCard(DAQCardType::Trump);
    host.hCurrentItem = host.AddItem(QStringLiteral("Plot-2"));
    sim->FailOpensAfter(QStringLiteral("START"));
    prompt.QueueMsgBox(Ui::OK);   // "Failed to open communications with the DAQ card."
    prompt.QueueMsgBox(Ui::OK);   // the fatal box
    EXPECT_THROW(c.StartAcquire(), FatalEnd);
    ASSERT_EQ(prompt.Asks().size(), 2u);
    EXPECT_EQ(prompt.Asks()[0].Title, QStringLiteral("Trump DAQ Card"));
    EXPECT_EQ(prompt.Asks()[1].Title, QStringLiteral("Fatal Error"));
    EXPECT_TRUE(prompt.Asks()[1].Text.startsWith(QStringLiteral("Could not connect to the Trump card.")));
    EXPECT_TRUE(Log().contains(QStringLiteral("MTrump.TrumpStart: Could not open detector")));
}

// The commands kept for direct use of the card: what each sends and what it reads back.
TEST_F(TrumpTest, DirectCommandsSendTheirTextAndReadTheirNumbers) {
    MakeCard(DAQCardType::Trump);
    driver->SetRTPresetTicks(250);
    EXPECT_EQ(sim->Commands().last(), QStringLiteral("SET_TRUE_PRESET 250"));
    EXPECT_EQ(driver->RTPresetTicks(), 250);
    driver->SetLTPresetTicks(125);
    EXPECT_EQ(sim->Commands().last(), QStringLiteral("SET_LIVE_PRESET 125"));
    EXPECT_EQ(driver->LTPresetTicks(), 125);
    driver->SetTrumpLTPreset(3);
    EXPECT_EQ(driver->TrumpLTPreset(), 3);
    EXPECT_TRUE(Log().contains(QStringLiteral("MTrump.TrumpLTPreset: set LT preset to 3")));
    EXPECT_EQ(driver->GainConversion(), 8192);
    // The start-up's fine offset of 2048 reads as 2048 / 14.625 - 140 = 0.04, that is 0.
    EXPECT_EQ(driver->OffsetFine(), 0);
    EXPECT_EQ(driver->ShowPresets(), (std::pair<qint64, qint64>{0, 250}));
    sim->SetCounts(10, 4);
    sim->SetCounts(11, 6);
    EXPECT_EQ(driver->TrumpGetIntegral(10, 11), 10);
    EXPECT_EQ(sim->Commands().last(), QStringLiteral("SHOW_INTEGRAL 10,11"));
    EXPECT_TRUE(driver->ClearCounter());
    EXPECT_TRUE(driver->ClearData());
    EXPECT_EQ(sim->Counts(10), 0);
    // A failing live preset read tells so.
    sim->FailNext(QStringLiteral("SHOW_LIVE_PRESET"), 3, -1, 0);
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_EQ(driver->LTPresetTicks(), 0);
    EXPECT_TRUE(Log().contains(QStringLiteral("MTrump.[Get].LTPresetTicks: fail")));
}
