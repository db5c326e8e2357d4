// How a user drives each mode from its set-up to the end of its run, one row a mode. Adding a
// mode to the end-to-end program is adding its row here (and, when no configuration of
// test_every_mode.cpp offers it yet, the configuration that does).
#include "ScopedMode.h"
#include "EndToEnd.h"
#include "AFMain_Tres.h"
#include "TresDataSet.h"
#include <algorithm>
#include <numeric>
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FullMeasurementFile.h"
#include "FullMeasurementFileReader.h"
#include "MeasurementCaptions.h"
#include "MeasurementTree.h"
#include "FAniDecayWizard.h"
#include "FAniGFactorWizard.h"
#include "FFRAPParams.h"
#include "FGSSParams.h"
#include "FMRVWiz.h"
#include "MNIDAQ.h"
#include "FSSParams.h"
#include "ScanParamsDialog.h"
#include "CheckedSpinBox.h"
#include "FScanTCSPCWiz.h"
#include "FTRESWizard.h"
#include "ScriptedWizards.h"
#include "TresScreenshot.h"
#include "FTempWait.h"
#include "FTempWizard.h"
#include "FTurretWizard2.h"
#include "FTCSPCSaveWizard.h"
#include "FMicroScanWizard.h"
#include "AFMain_ModeHost.h"
#include "IDevices.h"
#include "IInstrumentObjects.h"
#include "IKVHub.h"
#include "ITavorin.h"
#include "ITempControl.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "Vb.h"
#include "StatusPanelBar.h"
#include "IGraph.h"
#include "Mode.h"
#include "MrvScanMode.h"
#include "SimOculith.h"
#include <QListWidget>
#include <algorithm>
#include <QPushButton>
#include "VersionInfo.h"
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QSpinBox>
#include <cmath>

namespace {

namespace K = MeasurementCaptions;

// A card-driven acquisition into the item of the key, from Start to its run-time preset.
void EndToEndCardRun(EndToEnd& t, const QString& key) {
    t.Click(key);
    CDAQCard* card = t.window->DAQCard;
    ASSERT_NE(card, nullptr);
    ASSERT_GT(card->rtpreset(), 0) << "the configuration's run-time preset";
    t.prompt.QueueMsgBox(Ui::OK);   // "Run time preset reached, acquisition has stopped"
    t.window->DispatchTool(QStringLiteral("Start"));
    ASSERT_TRUE(t.RunUntil([card] { return !card->IsRunning(); })) << "the run-time preset was never reached";
    EXPECT_EQ(t.prompt.LastAsk().Text, QStringLiteral("Run time preset reached, acquisition has stopped"));
}

// An instrument without a source the program switches (no laser, no hub LED) lights its sample
// from the start; the others have theirs switched on.
void EndToEndLightTheSample(EndToEnd& t) {
    IInstrumentObjects* objects = t.window->Instruments;
    ASSERT_NE(objects, nullptr);
    ITavorin* laser = objects->Tavorin();
    IKVHub* hub = objects->KVHub();
    if ((laser && laser->DriverPresent()) || (hub && hub->BrevitaPresent())) t.LightTheSample();
}

void EndToEndLifetime(EndToEnd& t) {
    EndToEndLightTheSample(t);
    EndToEndCardRun(t, QStringLiteral("Plot-2"));
}

// The whole measurement into a measurement file and back.
void EndToEndLoadMeasurement(EndToEnd& t, const QString&) {
    const auto decay = t.window->TreeItemStore->ItemData(t.Node(QStringLiteral("Plot-2")));
    ASSERT_TRUE(decay && decay->DataValid());
    const VbArray<float> measured = decay->Data();
    const QString kvm = QDir(t.home.Path()).filePath(QStringLiteral("lifetime.kvm"));
    t.prompt.QueueSaveFile(kvm);
    t.window->DispatchTool(QStringLiteral("SaveMeasurement"));
    ASSERT_TRUE(QFile::exists(kvm));
    t.prompt.QueueOpenFile(kvm);
    t.window->DispatchTool(QStringLiteral("LoadMeasurement"));
    bool found = false;
    for (int i = 1; i <= 4 && !found; ++i) {
        const auto item = t.window->TreeItemStore->ItemData(t.Node(QStringLiteral("Plot-") + QString::number(i)));
        found = item && item->DataValid() && item->Data() == measured;
    }
    EXPECT_TRUE(found) << "the loaded measurement holds the measured decay";
}

void EndToEndSave(const char* section, const char* key, const QVariant& value) {
    MGlobals::SaveSetting(VersionInfo::Title(), QString::fromLatin1(section), QString::fromLatin1(key), value);
}

// A host-driven run from the Start command to its end; `boxes` message boxes are answered OK
// on the way (the end's "complete" among them).
void EndToEndStart(EndToEnd& t, int boxes, const std::function<void(EndToEnd&)>& params = {}) {
    if (params) params(t);
    for (int i = 0; i < boxes; ++i) t.prompt.QueueMsgBox(Ui::OK);
    t.window->DispatchTool(QStringLiteral("Start"));
    ASSERT_TRUE(t.RunUntil([] { return !MGlobals::fSystemBusy; })) << "the run never ended";
}

// The decay cycles until the user finishes them (the sample of the simulated instrument does
// not rotate: its decays never reach a peak difference).
void EndToEndAnisotropy(EndToEnd& t) {
    StartDecayCycles(t);
    bool cycling = false, finished = false;
    t.After(3000, [&t, &cycling, &finished] {
        cycling = MGlobals::fSystemBusy;
        finished = true;
        t.prompt.QueueMsgBox(Ui::Yes);   // "Are you sure?"
        t.prompt.QueueMsgBox(Ui::OK);    // "Measurement will finish at the end of the current cycle."
        t.prompt.QueueMsgBox(Ui::OK);    // "Measurement cycle finished."
        t.window->DispatchTool(QStringLiteral("Finish"));
    });
    ASSERT_TRUE(t.RunUntil([&finished] { return finished && !MGlobals::fSystemBusy; })) << "the decay cycles never finished";
    EXPECT_TRUE(cycling) << "the decay cycles ended before the Finish";
    EXPECT_EQ(t.prompt.LastAsk().Text, QStringLiteral("Measurement cycle finished."));
    EXPECT_GE(t.ItemsWithData(), 2);
    EXPECT_EQ(t.ItemsWithoutCounts(), 0) << "a cycle's card run kept none of its counts";
}

// Steady state over the emission band, 400 to 500 nm in 20 nm steps of 0.1 s (a dwellS above 0:
// that dwell instead).
std::function<void(EndToEnd&)> EndToEndScanParams(bool gated, double dwellS = 0) {
    return [gated, dwellS](EndToEnd& t) {
        t.prompt.QueueModal([gated, dwellS](QDialog& d) {
            auto& p = DialogAs<ScanParamsDialog>(d);
            p.ChooseMono(1);   // the emission monochromator
            p.cwStartWL->setValue(400);
            p.cwStopWL->setValue(500);
            p.cwIncWL->setValue(20);
            if (dwellS > 0) p.cwDwell->setValue(dwellS);
            const bool applied = gated ? DialogAs<FGSSParams>(d).Apply() : DialogAs<FSSParams>(d).Apply();
            return applied ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
    };
}

// The sample's emission band as a scan of EndToEndScanParams records it: the counts rise to its
// peak at 447 nm and fall after it.
void EndToEndExpectTheBand(const VbTable<qint32>& ss) {
    ASSERT_EQ(ss.UBound(2) - ss.LBound(2) + 1, 6);   // 400, 420, ..., 500 nm
    qint32 peak = ss.LBound(2);
    for (qint32 i = ss.LBound(2); i <= ss.UBound(2); ++i)
        if (ss(1, i) > ss(1, peak)) peak = i;
    EXPECT_TRUE(ss(0, peak) == 440 || ss(0, peak) == 460) << "the spectrum peaks at " << ss(0, peak) << " nm";
    EXPECT_LT(ss(1, ss.LBound(2)), ss(1, peak) / 2) << "400 nm";
    EXPECT_LT(ss(1, ss.UBound(2)), ss(1, peak) / 2) << "500 nm";
    // One clear maximum: the peak lies nearer 440 than 460 nm, so the next highest point is
    // some 5 to 7% below the top, several times the counts' noise. Two top points at the same
    // count would look like a detector at its limit or a point read twice.
    qint32 second = peak == ss.LBound(2) ? ss.LBound(2) + 1 : ss.LBound(2);
    for (qint32 i = ss.LBound(2); i <= ss.UBound(2); ++i)
        if (i != peak && ss(1, i) > ss(1, second)) second = i;
    EXPECT_LT(ss(1, second), 0.98 * ss(1, peak))
        << "a flat top: " << ss(1, peak) << " at " << ss(0, peak) << " nm, " << ss(1, second) << " at " << ss(0, second) << " nm";
}

// A steady-state scan that goes well ends without a box (a box would be a point that timed out).
void EndToEndSteadyState(EndToEnd& t) {
    const size_t before = static_cast<size_t>(t.prompt.MsgBoxTexts().size());
    EndToEndStart(t, 0, EndToEndScanParams(false));
    EXPECT_EQ(t.BoxesSince(before), QStringList()) << "the scan ended with a box";
    const auto item = t.window->TreeItemStore->ItemData(t.Node(QStringLiteral("Plot-1")));
    ASSERT_TRUE(item && item->DataValid());
    EndToEndExpectTheBand(item->SSData());
}

// The gated scan over the same band (the default gate covers the lamp's flash: the fluorescence).
// A photon counter counts under one photon a flash in that gate, so the band stands clear of
// the counts' noise only after many flashes: ten minutes a point (60,000 flashes, some 25,000
// counts at the peak), which the fake clock runs a second at a time. The counts stay under the
// scan's limit, which grows with the dwell: it ends without the limit's box.
void EndToEndGatedSteadyState(EndToEnd& t) {
    const size_t before = static_cast<size_t>(t.prompt.MsgBoxTexts().size());
    constexpr double dwellS = 600;
    EndToEndScanParams(true, dwellS)(t);
    t.simulatedMsPerTick = 1000;
    t.window->DispatchTool(QStringLiteral("Start"));
    const bool ended = t.RunUntil([] { return !MGlobals::fSystemBusy; }, qint64(7 * dwellS * 1000));
    t.simulatedMsPerTick = 20;
    ASSERT_TRUE(ended) << "the run never ended";
    EXPECT_EQ(t.BoxesSince(before), QStringList()) << "the scan ended with a box";
    const auto item = t.window->TreeItemStore->ItemData(t.Node(QStringLiteral("Plot-1")));
    ASSERT_TRUE(item && item->DataValid());
    EndToEndExpectTheBand(item->GSSData());
    EXPECT_EQ(item->GSSDwell(), float(dwellS));
}

// TRES from its "Click here to begin": 420 to 480 nm in 30 nm steps, 1 s a decay, into the
// file the wizard asks for.
void EndToEndTres(EndToEnd& t) {
    t.LightTheSample();
    t.runFile = QDir(t.home.Path()).filePath(QStringLiteral("tres.evq"));
    t.prompt.QueueModal([](QDialog& d) { return TresScreenshot::AnswerScanWizard(DialogAs<FTRESWizard>(d), 420, 480, 30); });
    t.prompt.QueueSaveFile(t.runFile);
    t.prompt.QueueMsgBox(Ui::OK);   // how it ended
    t.Click(QStringLiteral("WIZARD"));
    for (const char* key : {"DECAY1", "DECAY2", "DECAY3"}) EXPECT_NE(t.Node(QString::fromLatin1(key)), 0) << key;
    EXPECT_EQ(t.prompt.LastAsk().Text, QStringLiteral("TRES measurement compete."));
    // Each one-second decay of the scan reached its file with its counts.
    TresDataSet& file = TresFileOf(*t.window);
    for (qint32 n = 1; n <= 3; ++n) {
        const VbArray<float> decay = file.TRES_ReadData(n, false);
        EXPECT_GT(std::accumulate(decay.begin(), decay.end(), 0.0), 0.0) << "decay " << n << " counted nothing";
    }
}

// The TRES set-up's instructions, read and closed.
void EndToEndTresInstructions(EndToEnd& t) { t.prompt.QueueModal(int(QDialog::Accepted)); }

// The TRES file through the Open command.
void EndToEndLoadTres(EndToEnd& t, const QString& file) {
    t.prompt.QueueOpenFile(file);
    t.window->DispatchTool(QStringLiteral("Open"));
    // The file's three decays in the tree again, the first one shown.
    for (const char* key : {"DECAY1", "DECAY2", "DECAY3"}) EXPECT_NE(t.Node(QString::fromLatin1(key)), 0) << key;
}

// A number of the configuration's simulated sample (section Simulation).
double EndToEndSimNumber(const QString& key, double fallback) {
    return Vb::Val(MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Simulation"), key, fallback));
}

// What the configuration says its sample's lifetime is in turret position `position` (0: no
// turret) at `celsius`: the settings' lifetime, scaled for the position and shortened or
// lengthened by the degrees away from the reference temperature.
double EndToEndExpectedLifetimeNs(int position, double celsius) {
    double ns = EndToEndSimNumber(QStringLiteral("Lifetime1Ns"), 4);
    if (position >= 1 && position <= 4) ns *= EndToEndSimNumber(QStringLiteral("TurretLifetimeScale%1").arg(position), 1);
    return ns * (1.0 + EndToEndSimNumber(QStringLiteral("LifetimeTempCoefficient"), 0) *
                           (celsius - EndToEndSimNumber(QStringLiteral("ReferenceTempC"), 20)));
}

// A turret position that holds only a scatterer: the scan's prompt.
bool EndToEndScatterer(int position) {
    return EndToEndSimNumber(QStringLiteral("TurretScatterFraction%1").arg(position), -1) >= 1.0;
}

// Where the sample is now: the turret's position (0 without one) and the controller's last
// reading (the reference temperature without one).
int EndToEndTurretPosition(EndToEnd& t) {
    IDevices* devices = t.window->Instruments ? t.window->Instruments->Devices() : nullptr;
    return devices && devices->Valid(MGlobals::EDeviceFunctionValues::SampleTurret)
               ? static_cast<int>(devices->Pos(MGlobals::EDeviceFunctionValues::SampleTurret))
               : 0;
}
double EndToEndSampleCelsius(EndToEnd& t) {
    ITempControl* tc = t.window->Instruments ? t.window->Instruments->TempControl() : nullptr;
    const std::optional<float> reading = tc ? tc->LastReading() : std::nullopt;
    return reading ? double(*reading) : EndToEndSimNumber(QStringLiteral("ReferenceTempC"), 20);
}

// A decay's lifetime from its tail: a straight line through the logarithm of the counts from
// the channel after the peak down to a twentieth of the peak, each channel weighted by its
// counts (the quick estimate the window shows is whole channels, too coarse to tell 4 ns from
// 3.6 ns on this card's range).
double EndToEndTailLifetimeNs(const VbArray<float>& data, double nsPerChannel) {
    if (!data.IsDimensioned()) return 0.0;
    qint32 peak = data.LBound();
    for (qint32 i = data.LBound(); i <= data.UBound(); ++i)
        if (data(i) > data(peak)) peak = i;
    double w = 0, wx = 0, wy = 0, wxx = 0, wxy = 0;
    for (qint32 i = peak + 1; i <= data.UBound() && data(i) >= data(peak) / 20; ++i) {
        const double c = data(i), x = i, y = std::log(c);
        w += c, wx += c * x, wy += c * y, wxx += c * x * x, wxy += c * x * y;
    }
    const double slope = (w * wxy - wx * wy) / (w * wxx - wx * wx);
    return slope < 0 ? -nsPerChannel / slope : 0.0;
}

// A decay item's lifetime against what the configuration gives its sample there.
void EndToEndExpectLifetime(EndToEnd& t, const QString& key, double expectedNs) {
    const auto item = t.window->TreeItemStore->ItemData(t.Node(key));
    ASSERT_TRUE(item && item->DataValid()) << key.toStdString();
    const double ns = EndToEndTailLifetimeNs(item->Data(), item->TCal());
    std::cout << key.toStdString() << ": " << ns << " ns, the sample's " << expectedNs << " ns\n";
    EXPECT_NEAR(ns, expectedNs, 0.05 * expectedNs) << key.toStdString();
}

// The four turret positions, one second each; a position whose sample is a scatterer holds the
// prompt.
void EndToEndTurretSetUp(EndToEnd&) {
    for (int n = 1; n <= 4; ++n) {
        EndToEndSave("Settings\\TurretScan2", QStringLiteral("afIncluded%1").arg(n).toLatin1().constData(), "True");
        EndToEndSave("Settings\\TurretScan2", QStringLiteral("afIsPrompt%1").arg(n).toLatin1().constData(),
                     EndToEndScatterer(n) ? "True" : "False");
    }
    EndToEndSave("Settings\\TurretScan2", "fUsePeakPreset", "False");
    EndToEndSave("Settings\\TurretScan2", "rTimeDwell", 1);
    EndToEndSave("Settings\\TurretScan2", "iTimeReps", 1);
}
void EndToEndTurretWizard(EndToEnd& t) {
    EndToEndTurretSetUp(t);
    t.prompt.QueueModal([](QDialog& d) {
        DialogAs<FTurretWizard2>(d).AcceptWizard();
        return int(QDialog::Accepted);
    });
}
// Each position counts its own sample: its decay the lifetime the configuration gives that
// position, a scatterer's prompt the instrument's response alone (under a nanosecond wide).
void EndToEndTurretScan(EndToEnd& t) {
    t.LightTheSample();
    EndToEndStart(t, 1);
    EXPECT_EQ(t.prompt.LastAsk().Text, QStringLiteral("Sample turret scan complete."));
    const double celsius = EndToEndSampleCelsius(t);
    for (int n = 1; n <= 4; ++n) {
        const QString key = QStringLiteral("Plot-%1").arg(n);
        if (!EndToEndScatterer(n)) {
            EndToEndExpectLifetime(t, key, EndToEndExpectedLifetimeNs(n, celsius));
            continue;
        }
        const auto prompt = t.window->TreeItemStore->ItemData(t.Node(key));
        ASSERT_TRUE(prompt && prompt->DataValid()) << key.toStdString();
        std::cout << key.toStdString() << ": the prompt's FWHM " << prompt->Lifetime() << " ns\n";
        EXPECT_GT(prompt->Lifetime(), 0.0f);
        EXPECT_LT(prompt->Lifetime(), 1.0f) << "the scatterer's prompt is as wide as a decay";
    }
}

// The MCS modes run their sweeps to the preset from Start (their configurations' samples
// glow without a source of the hub's or the laser's).
void EndToEndMcs(EndToEnd& t) { EndToEndStart(t, 2); }
void EndToEndFastMcs(EndToEnd& t) { EndToEndStart(t, 1); }

// Two decays of a second each in master mode.
void EndToEndSequential(EndToEnd& t) {
    t.LightTheSample();
    t.runFile = QDir(t.home.Path()).filePath(QStringLiteral("sequential.evq"));
    t.prompt.QueueModal([](QDialog& d) { return AnswerSequentialWizard(DialogAs<FScanTCSPCWiz>(d), 1.0, 2); });
    t.prompt.QueueSaveFile(t.runFile);
    t.prompt.QueueMsgBox(Ui::OK);   // "Scan complete."
    t.Click(QStringLiteral("Plot-1"));
    EXPECT_EQ(t.prompt.LastAsk().Text, QStringLiteral("Scan complete."));
}

// The mean of `count` steps of a scan's results from `first`.
template <typename T>
double EndToEndMeanOf(const VbArray<T>& values, qint32 first, qint32 count) {
    double sum = 0.0;
    for (qint32 s = first; s < first + count; ++s) sum += static_cast<double>(values(s));
    return sum / count;
}

// The detector module's high voltage through its 64 settings, its TAC output counted a second
// each on the counter board; without the board (which the counting scans refuse), its zero
// crossing, each setting's histogram acquired on the card to a peak of 1,000. Either way the
// scientist sees the curve the scan is for, not noise about one value: the counts rise with the
// voltage; the widths have one best setting well inside the range, far narrower than the ends.
// (A width measured on a peak of 100 counts scattered by a tenth and more from run to run, as
// much as the margin below.)
void EndToEndMrv(EndToEnd& t) {
    t.LightTheSample();
    const bool counterBoard = MNIDAQ::iNIDevice() >= 0;
    t.prompt.QueueModal([counterBoard](QDialog& d) {
        auto& wiz = DialogAs<FMRVWiz>(d);
        wiz.Option(counterBoard ? 0 : 2)->setChecked(true);
        wiz.Next();
        if (counterBoard) wiz.CountsTimeEdit()->setValue(1);
        else wiz.PeakPresetEdit()->setValue(1000);
        wiz.Next();
        return int(QDialog::Accepted);
    });
    t.Click(QStringLiteral("Plot-1"));
    EXPECT_EQ(t.window->TreeModel->Image(t.Node(QStringLiteral("Plot-1"))), QStringLiteral("TICK"));
    const auto mode = std::dynamic_pointer_cast<MrvScanMode>(ActiveMode(*t.window));
    ASSERT_NE(mode, nullptr);
    if (counterBoard) {
        const VbArray<qint32>& counts = mode->aMRVCounts;
        ASSERT_EQ(counts.UBound(), 63);
        EXPECT_GT(EndToEndMeanOf(counts, 0, 8), 0.0);
        EXPECT_GT(EndToEndMeanOf(counts, 56, 8), 4.0 * EndToEndMeanOf(counts, 0, 8));
        return;
    }
    const VbArray<float>& width = mode->aMRVFwhm;
    ASSERT_EQ(width.UBound(), 63);
    const qint32 bestAt = static_cast<qint32>(std::min_element(width.begin(), width.end()) - width.begin());
    EXPECT_GT(bestAt, 12);
    EXPECT_LT(bestAt, 52);
    const double bottom = EndToEndMeanOf(width, std::clamp(bestAt - 3, 0, 57), 7);
    EXPECT_GT(EndToEndMeanOf(width, 0, 6), 1.4 * bottom);
    EXPECT_GT(EndToEndMeanOf(width, 58, 6), 1.4 * bottom);
}

// From 20 to 40 degrees C in steps of 10, a second's decay at each, parked at 20, on the
// simulated controller at its shipped settings: it settles at each target, so the scan asks
// nothing about stability, and each decay has the lifetime the sample has at its temperature.
void EndToEndTempScan(EndToEnd& t) {
    t.LightTheSample();
    t.prompt.QueueModal([](QDialog& d) { return AnswerTempScanWizard(DialogAs<FTempWizard>(d), 20, 40, 10, 1, 20); });
    const auto drive = [&t](QDialog& d) {
        auto& wait = DialogAs<FTempWait>(d);
        for (int i = 0; i < 600 && !wait.Finished(); ++i) {
            t.clock.AdvanceMs(FTempWait::TickMs);
            wait.Tick();
        }
        return int(QDialog::Accepted);
    };
    for (int i = 0; i < 3; ++i) t.prompt.QueueModal(drive);   // 30, 40 and the parking at 20
    t.prompt.QueueMsgBox(Ui::OK);                              // "Temperature scan complete."
    t.Click(QStringLiteral("Plot-1"));
    EXPECT_EQ(t.prompt.LastAsk().Text, QStringLiteral("Temperature scan complete."));
    EXPECT_EQ(t.LogLinesWith(QStringLiteral("temperature not stable")), QStringList());
    const int position = EndToEndTurretPosition(t);
    for (int i = 1; i <= 3; ++i) {
        const QString key = QStringLiteral("Plot-%1").arg(i);
        const double celsius = 10.0 + 10.0 * i;
        ASSERT_NE(t.Node(key), 0) << key.toStdString();
        EXPECT_EQ(t.window->TreeModel->Text(t.Node(key)), QStringLiteral("Temp Decay %1 [%2 degC]").arg(i).arg(celsius));
        EndToEndExpectLifetime(t, key, EndToEndExpectedLifetimeNs(position, celsius));
    }
}

// FRAP with the parameters the configuration keeps, ended without a box. Every point counted
// the lit sample, and the curve is a recovery: the counts fall while the laser bleaches and
// climb back after it, towards (not up to) the level before the bleach.
void EndToEndFrap(EndToEnd& t) {
    t.LightTheSample();
    const size_t before = static_cast<size_t>(t.prompt.MsgBoxTexts().size());
    EndToEndStart(t, 0, [](EndToEnd& e) {
        e.prompt.QueueModal([](QDialog& d) {
            return DialogAs<FFRAPParams>(d).Apply() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        e.prompt.QueueModal(int(QDialog::Accepted));   // the results
    });
    EXPECT_EQ(t.BoxesSince(before), QStringList()) << "the run ended with a box";
    const auto item = t.window->TreeItemStore->ItemData(t.Node(QStringLiteral("Plot-1")));
    ASSERT_TRUE(item && item->DataValid());
    const VbTable<float> curve = item->FRAPData();
    const double dwell = item->FRAP_DwellTime_s;
    ASSERT_GT(dwell, 0.0);
    const qint32 n = qRound(item->FRAP_AcquisitionTime_s / dwell);
    const qint32 bleachFrom = qRound(n / 10.0) + 1, bleachTo = qRound(bleachFrom + item->FRAP_LaserOnTime_s / dwell);
    ASSERT_EQ(curve.UBound(2), n + 1);
    ASSERT_GT(bleachTo, bleachFrom) << "the configuration's bleach lasts less than a point";
    ASSERT_GT(n + 1 - bleachTo, 10) << "too few points after the bleach";
    for (qint32 j = 1; j <= n + 1; ++j) ASSERT_GT(curve(1, j), 0.0f) << "point " << j << " counted nothing";
    const auto mean = [&curve](qint32 from, qint32 to) {
        double sum = 0;
        for (qint32 j = from; j <= to; ++j) sum += curve(1, j);
        return sum / (to - from + 1);
    };
    const double prebleach = mean(1, bleachFrom - 1);
    double dip = prebleach;
    for (qint32 j = bleachFrom; j <= bleachTo + 1; ++j) dip = std::min(dip, double(curve(1, j)));
    const double early = mean(bleachTo + 2, bleachTo + 6), late = mean(n - 4, n + 1);
    std::cout << "FRAP on " << t.window->Instruments->RateCounterCard().toStdString() << ": " << qRound(prebleach)
              << " counts a point before the bleach, " << qRound(dip) << " at its lowest, " << qRound(late) << " at the end\n";
    EXPECT_LT(dip, 0.6 * prebleach) << "no bleach dip";
    EXPECT_GT(early, dip) << "no recovery after the bleach";
    EXPECT_GT(late, early) << "the recovery does not go on";
    EXPECT_LT(late, prebleach) << "a bleached sample recovered fully";
    // The cursor panel says where the cursor stands on the curve shown, not the window's first
    // "Cursor: 1;0".
    ASSERT_NE(t.window->cwgGraph, nullptr);
    IGraphCursor& cursor = t.window->cwgGraph->Cursor(QStringLiteral("Active"));
    EXPECT_EQ(t.window->sbarInfo->Panels(QStringLiteral("CURSOR")).Text(), t.window->CursorPanelText(cursor.X(), cursor.Y(), false));
}

// The Save command into a file of the mode's number and the ending.
std::function<QString(EndToEnd&)> EndToEndSaveCommand(const char* ending) {
    return [ending](EndToEnd& t) { return t.SaveAs(QString::number(PresentMode(*t.window)) + QString::fromLatin1(ending)); };
}

// Several decays: the save wizard, its prompt page taken as offered, the first decay ticked.
std::function<QString(EndToEnd&)> EndToEndSaveWizard(const char* ending) {
    return [ending](EndToEnd& t) {
        t.prompt.QueueModal([](QDialog& d) {
            auto& wz = DialogAs<FTCSPCSaveWizard>(d);
            if (wz.Page() == FTCSPCSaveWizard::PromptPage) wz.cmdButton[FTCSPCSaveWizard::NextButton]->click();
            if (wz.lstPlots->count() > 0) wz.lstPlots->item(0)->setCheckState(Qt::Checked);
            wz.cmdButton[FTCSPCSaveWizard::SaveButton]->click();
            return d.result();
        });
        return t.SaveAs(QString::number(PresentMode(*t.window)) + QString::fromLatin1(ending));
    };
}

// Spectra and FRAP curves are not saved as data sets: the Save command says so, and the user
// exports the curve as text from the tree's menu.
QString EndToEndExportCurve(EndToEnd& t) {
    t.prompt.QueueMsgBox(Ui::OK);
    t.window->DispatchTool(QStringLiteral("Save"));
    EXPECT_TRUE(t.prompt.LastAsk().Text.contains(QStringLiteral("data in EVQ format.")))
        << t.prompt.LastAsk().Text.toStdString();
    const QString path = QDir(t.home.Path()).filePath(QString::number(PresentMode(*t.window)) + QStringLiteral(".txt"));
    t.window->hMenuItem = t.Node(QStringLiteral("Plot-1"));
    t.prompt.QueueSaveFile(path);
    t.window->DispatchTool(QStringLiteral("ExportText"));
    return path;
}

// A decay at the microscope's point: the decay item of the single-point tree counted to the
// configuration's run-time preset.
void EndToEndMicroPoint(EndToEnd& t) {
    t.LightTheSample();
    EndToEndCardRun(t, QStringLiteral("Plot-2"));
}

// The fast MCS counted at the microscope's point into its decay item (the multiscaler's
// configuration has no source to switch: its simulated sample glows by itself).
void EndToEndMicroFastMcs(EndToEnd& t) {
    t.Click(QStringLiteral("Plot-2"));
    EndToEndStart(t, 1);
}

// A map of a 3 x 2 grid of the slide: the anchor chosen with the microscope's camera (which
// builds the mapping tree with its START node), the wizard answered, START clicked; the run
// writes its scan file and the tree then shows it.
void EndToEndMapping(EndToEnd& t) {
    if (PresentMode(*t.window) != MGlobals::EMode::FastMCSMapping) t.LightTheSample();
    AFMain& w = *t.window;
    auto* microscope = w.Instruments ? dynamic_cast<SimOculith*>(w.Instruments->MicroscopeLibrary()) : nullptr;
    ASSERT_NE(microscope, nullptr) << "the configuration's simulated microscope";
    microscope->Script.GridColumns = 3;
    microscope->Script.GridRows = 2;
    microscope->SelectAnchor(w.sCurrentPhotoFile, w.xAnchor, w.yAnchor);
    ActiveMode(w)->InitMicroscopePhotoNode(w.sCurrentPhotoFile, 0, 0, 0);
    ASSERT_NE(t.Node(QStringLiteral("MicroscopeScan")), 0) << "the START node";
    t.runFile = QDir(t.home.Path()).filePath(QStringLiteral("map%1.evq").arg(PresentMode(*t.window)));
    const QString file = t.runFile;
    t.prompt.QueueModal([file](QDialog& d) { return AnswerMapWizard(DialogAs<FMicroScanWizard>(d), file); });
    // The sample, the start and the end of the scan, and the high voltage before the light.
    for (int i = 0; i < 4; ++i) t.prompt.QueueMsgBox(Ui::OK);
    t.Click(QStringLiteral("MicroscopeScan"));   // returns when the map is done
    ASSERT_TRUE(t.RunUntil([] { return !MGlobals::fSystemBusy; })) << "the mapping never ended";
    EXPECT_NE(t.Node(QStringLiteral("2DMAPS")), 0) << "the scan's maps in the tree";
    EXPECT_EQ(t.prompt.Pending(), 0u) << "the mapping asked less than the script answers";
    t.prompt.Clear();
}

} // namespace

const std::vector<EndToEndMode>& EndToEndModes() {
    static const std::vector<EndToEndMode> rows{
        {K::Lifetime, 1, {}, EndToEndLifetime, EndToEndSaveCommand(".evq"), EndToEndLoadMeasurement},
        {K::Anisotropy, 2, {}, EndToEndAnisotropy, EndToEndSaveCommand(".evq"), {}},
        {K::SteadyState, 3, {}, EndToEndSteadyState, EndToEndExportCurve, {}},
        {K::TRES, 4, EndToEndTresInstructions, EndToEndTres, {}, EndToEndLoadTres},
        {K::TurretScan, 5, EndToEndTurretWizard, EndToEndTurretScan, EndToEndSaveWizard(".evq"), {}},
        {K::MCSLifetime, 6, {}, EndToEndMcs, EndToEndSaveCommand(".evq"), {}},
        {K::SequentialTCSPC, 7, {}, EndToEndSequential, {}, {}},
        {K::MRVScan, 8, {}, EndToEndMrv, EndToEndSaveCommand(".txt"), {}},
        {K::GatedSteadyState, 9, {}, EndToEndGatedSteadyState, EndToEndExportCurve, {}},
        {K::FastMCS, 10, {}, EndToEndFastMcs, EndToEndSaveCommand(".evq"), {}},
        {K::TempScan, 11, {}, EndToEndTempScan, EndToEndSaveWizard(".evq"), {}},
        {K::MCA3MCS, 12, {}, EndToEndFastMcs, EndToEndSaveCommand(".evq"), {}},
        {K::TCSPCSinglePoint, 13, {}, EndToEndMicroPoint, EndToEndSaveCommand(".evq"), {}},
        {K::TCSPCMapping, 14, {}, EndToEndMapping, {}, {}},
        {K::TCSPCFLIM, 14, {}, EndToEndMapping, {}, {}},
        {K::FastMCSSinglePoint, 17, {}, EndToEndMicroFastMcs, EndToEndSaveCommand(".evq"), {}},
        {K::FastMCSMapping, 18, {}, EndToEndMapping, {}, {}},
        {K::FRAPSinglePoint, 19, {}, EndToEndFrap, EndToEndExportCurve, {}},
    };
    return rows;
}

void StartGFactorCycles(EndToEnd& t) {
    t.LightTheSample();
    t.prompt.QueueModal([](QDialog& d) {
        auto& w = DialogAs<FAniGFactorWizard>(d);
        w.cwNumCycles->setValue(3);
        w.cwRunTime->setValue(3);
        w.StartClick();
        return int(QDialog::Accepted);
    });
    t.Click(QStringLiteral("GFactors"));
}

void StartDecayCycles(EndToEnd& t) {
    t.LightTheSample();
    t.prompt.QueueModal([](QDialog& d) {
        auto& w = DialogAs<FAniDecayWizard>(d);
        // The sample's absorption and emission bands.
        w.cwMono[0]->setValue(350);
        w.cwMono[1]->setValue(450);
        w.cwPeakDifference->setValue(100000);
        w.cwRunTime->setValue(1);
        w.StartClick();
        return int(QDialog::Accepted);
    });
    t.Click(QStringLiteral("Decays"));
}

const EndToEndMode* FindEndToEndMode(const QString& caption) {
    for (const EndToEndMode& m : EndToEndModes())
        if (m.Caption == caption) return &m;
    return nullptr;
}
