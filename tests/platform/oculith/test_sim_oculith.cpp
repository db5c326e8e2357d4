// The simulated microscope library: photo files keep their bytes, the camera photographs the
// slide into the photo folder and raises the picture event, a grid selection comes row after
// row, the stage follows the anchor and a sweep counts its triggers, the lifetimes by moments
// come out of an exponential, and a member told to fail raises the library's error.
#include "OculithMapPixel.h"
#include "OculithPointSelection.h"
#include "SimMicroscopeSample.h"
#include "SimOculith.h"
#include "Clock.h"
#include <QTimer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

SimOculith::Surroundings SimOculithTestAround(const QString& photos) {
    SimOculith::Surroundings a;
    a.PhotoFolder = photos;
    return a;
}

std::vector<float> SimOculithTestExponential(double tauChannels, int peakAt, int channels) {
    std::vector<float> d(static_cast<size_t>(channels), 0.0F);
    for (int i = peakAt; i < channels; ++i) d[static_cast<size_t>(i)] = static_cast<float>(10000.0 * std::exp(-(i - peakAt) / tauChannels));
    return d;
}

} // namespace

TEST(SimOculith, PhotoFilesKeepTheirOwnBytes) {
    SimOculith lib;
    const QString a = lib.TempPhotoPath(), b = lib.TempPhotoPath();
    EXPECT_NE(a, b);
    QByteArray bytes("\x89PNG\r\n\x1a\n\0\x01\x02not really a picture", 30);
    lib.WritePhotoFile(a, bytes);
    QByteArray back;
    lib.ReadPhotoFile(a, back);
    EXPECT_EQ(back, bytes);
    EXPECT_THROW(lib.ReadPhotoFile(b, back), OculithError);   // never written
    EXPECT_THROW(lib.WritePhotoFile(QStringLiteral("/nonexistent-dir/x.png"), bytes), OculithError);
}

TEST(SimOculith, CameraPhotographsTheSlideIntoThePhotoFolderAndRaisesThePictureEvent) {
    QTemporaryDir photos;
    SimOculith lib(SimOculithTestAround(photos.path()));
    QSignalSpy saved(&lib.sp2(), &OculithPointSelection::SavePictureToEVQ);
    lib.SetStageUm(-80.0, -40.0);   // over the first cell
    lib.CameraWindow();
    ASSERT_EQ(saved.count(), 1);
    const QString file = saved.at(0).at(1).toString();
    EXPECT_TRUE(file.startsWith(photos.path() + QLatin1Char('/')));
    EXPECT_FALSE(saved.at(0).at(0).toString().isEmpty());
    QImage image;
    ASSERT_TRUE(image.load(file));
    // The cell under the stage is darker than the bare slide at the photo's corner.
    const QRgb centre = image.pixel(image.width() / 2, image.height() / 2);
    const QRgb corner = image.pixel(2, 2);
    EXPECT_LT(qGray(centre) + 30, qGray(corner));
}

TEST(SimOculith, AnchorTakesAPhotoAndTheStagePosition) {
    QTemporaryDir photos;
    SimOculith lib(SimOculithTestAround(photos.path()));
    lib.SetStageUm(12.5, -7.0);
    QString photo;
    double x = 0, y = 0;
    ASSERT_TRUE(lib.SelectAnchor(photo, x, y));
    EXPECT_TRUE(QFile::exists(photo));
    EXPECT_DOUBLE_EQ(x, 12.5);
    EXPECT_DOUBLE_EQ(y, -7.0);
    lib.Script.CancelAnchor = true;
    QString other = photo;
    EXPECT_FALSE(lib.SelectAnchor(other, x, y));
    EXPECT_EQ(other, photo);
}

TEST(SimOculith, GridSelectionComesRowAfterRow) {
    SimOculith lib;
    lib.Script.GridColumns = 4;
    lib.Script.GridRows = 3;
    const OculithSelection s = lib.SelectPositions(QStringLiteral("p.png"), true);
    ASSERT_FALSE(s.Cancelled);
    ASSERT_EQ(s.Count, 12);
    ASSERT_EQ(s.X.size(), 12u);
    EXPECT_EQ(lib.XIntervals(), 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 1; c < 4; ++c) {
            EXPECT_GT(s.X[r * 4 + c], s.X[r * 4 + c - 1]);
            EXPECT_EQ(s.Y[r * 4 + c], s.Y[r * 4]);
        }
    EXPECT_GT(s.Y[4], s.Y[0]);
    const std::vector<float> gx = lib.GridX();
    ASSERT_EQ(gx.size(), 12u);
    EXPECT_FLOAT_EQ(gx[5], s.X[5]);

    lib.Script.CancelSelection = true;
    EXPECT_TRUE(lib.SelectPositions(QString(), false).Cancelled);
}

TEST(SimOculith, StageFollowsTheAnchorAndTheRegionUnderIt) {
    SimOculith lib;
    double ax = -80.0, ay = -40.0;   // the first cell under the photo's centre
    lib.MoveStage(lib.CameraWidth() / 2.0, lib.CameraHeight() / 2.0, true, true, ax, ay);
    EXPECT_DOUBLE_EQ(lib.StageXUm(), -80.0);
    const Sim::SimMicroscopeRegion* r = Sim::SimMicroscopeSample::Default().RegionAt(lib.StageXUm(), lib.StageYUm());
    ASSERT_NE(r, nullptr);
    EXPECT_DOUBLE_EQ(r->LifetimeNs, 1.2);
    // 100 camera pixels to the right at the 10x objective is 20 um.
    lib.MoveStage(lib.CameraWidth() / 2.0 + 100.0, lib.CameraHeight() / 2.0, true, true, ax, ay);
    EXPECT_NEAR(lib.StageXUm(), -60.0, 1e-9);
    EXPECT_NEAR(lib.StageXDistance(100.0, 0.0), 20.0, 1e-9);
}

TEST(SimOculith, ASweepCountsOneTriggerPerTriggerDistance) {
    SimOculith lib;
    lib.SetStageUm(0.0, 0.0);
    lib.SetTriggers(1, 6, 50, 2.0);
    qint32 a = -1, b = -1;
    lib.SweepRow(20.0, 0.0, a, b);
    // Ten pulses; the first marks where the triggered travel starts and is not counted, so a
    // row swept from one step before its first point counts its points.
    EXPECT_EQ(lib.TriggerCount(), 9);
    ASSERT_EQ(lib.TriggerPositions().size(), 10u);
    // A pulse at the start of every step: the first where the sweep starts.
    EXPECT_DOUBLE_EQ(lib.TriggerPositions().front().first, 0.0);
    EXPECT_DOUBLE_EQ(lib.TriggerPositions().back().first, 18.0);
    EXPECT_DOUBLE_EQ(lib.StageXUm(), 20.0);
    // Backwards (trigger mode 8), the triggers go the other way.
    lib.SweepRow(-7.0, 0.0, a, b);
    EXPECT_EQ(lib.TriggerCount(), 3);
    EXPECT_DOUBLE_EQ(lib.TriggerPositions().front().first, 20.0);
}

TEST(SimOculith, PulsesCarryTheirTimeAtTheSweepSpeedAndPositioningMovesPulseOnlyTheSweepsWay) {
    FakeClock clock;
    Clock::Install(&clock);
    clock.AdvanceMs(1000);
    SimOculith::Surroundings around;
    around.Setting = [](const QString&, const QString& key, const QString& def) {
        return key == QLatin1String("XSpeed") ? QStringLiteral("4") : def;
    };
    SimOculith lib(around);
    lib.SetStageUm(0.0, 0.0);
    lib.SetTriggers(1, 6, 50, 2.0);
    qint32 a = 0, b = 0;
    lib.SweepRow(6.0, 0.0, a, b);   // 1.5 s at 4 um/s: pulses at 0, 0.5 and 1 s
    double ax = 0.0, ay = 0.0;
    // Back to the start (against the trigger direction): no pulse; then forward: pulses.
    lib.MoveStage(lib.CameraWidth() / 2.0, lib.CameraHeight() / 2.0, true, false, ax, ay);
    lib.MoveStage(lib.CameraWidth() / 2.0 + 20.0, lib.CameraHeight() / 2.0, true, false, ax, ay);   // 4 um
    const std::vector<Sim::SimStageTrigger> t = lib.TakeTriggers();
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].AtNs, 1000000000);
    EXPECT_EQ(t[2].AtNs, 2000000000);
    EXPECT_DOUBLE_EQ(t[2].XUm, 4.0);
    // The forward move starts after the sweep (1.5 s) and the return (1.5 s).
    EXPECT_EQ(t[3].AtNs, 4000000000);
    EXPECT_DOUBLE_EQ(t[3].XUm, 0.0);
    EXPECT_DOUBLE_EQ(t[4].XUm, 2.0);
    // Each pulse knows when its travel ends: the sweep's at 2.5 s, the forward move's at 5 s.
    EXPECT_EQ(t[2].TravelEndNs, 2500000000);
    EXPECT_EQ(t[4].TravelEndNs, 5000000000);
    EXPECT_TRUE(lib.TakeTriggers().empty());
    // Another axis turns the X pulses off.
    lib.SetTriggers(4, 2, 50, 100.0);
    lib.SweepRow(6.0, 0.0, a, b);
    EXPECT_TRUE(lib.TakeTriggers().empty());
    Clock::Install(nullptr);
}

// The timed stage: a sweep takes its length at the speed on the program's clock; the stage's
// position follows the clock, a pulse goes out only when its time has come, WaitForStage
// returns when the stage has stopped, and StopSweep stops it where it is.
TEST(SimOculith, TheTimedStageSweepsAtItsSpeedOnTheClock) {
    FakeClock clock;
    Clock::Install(&clock);
    SimOculith::Surroundings around;
    around.Setting = [](const QString&, const QString& key, const QString& def) {
        return key == QLatin1String("XSpeed") ? QStringLiteral("4") : def;
    };
    around.TimedStage = true;
    SimOculith lib(around);
    lib.SetStageUm(0.0, 0.0);
    lib.SetTriggers(1, 6, 50, 2.0);
    qint32 a = 0, b = 0;
    lib.SweepRow(8.0, 0.0, a, b);   // 2 s at 4 um/s: pulses at 0, 0.5, 1 and 1.5 s
    EXPECT_DOUBLE_EQ(lib.StageXUm(), 0.0);
    EXPECT_EQ(lib.StageFreeAtNs(), 2000000000);
    clock.AdvanceMs(750);
    EXPECT_DOUBLE_EQ(lib.StageXUm(), 3.0);
    EXPECT_EQ(lib.TakeTriggers().size(), 2u);   // those of 0 and 0.5 s
    // The wait runs the event loop until the clock reaches the sweep's end.
    QTimer pump;
    pump.setInterval(1);
    QObject::connect(&pump, &QTimer::timeout, [&clock] { clock.AdvanceMs(50); });
    pump.start();
    lib.WaitForStage();
    pump.stop();
    EXPECT_GE(clock.MonotonicNs(), 2000000000);
    EXPECT_DOUBLE_EQ(lib.StageXUm(), 8.0);
    EXPECT_EQ(lib.TakeTriggers().size(), 2u);
    // Stopped part way: it stays there, the pulses still to come never go out, and the row's
    // trigger count is what went out.
    lib.SweepRow(8.0, 0.0, a, b);
    EXPECT_EQ(lib.TriggerCount(), 4);
    clock.AdvanceMs(900);
    lib.StopSweep();
    EXPECT_NEAR(lib.StageXUm(), 11.6, 1e-9);
    EXPECT_EQ(lib.TakeTriggers().size(), 2u);
    EXPECT_EQ(lib.TriggerCount(), 2);
    EXPECT_EQ(lib.TriggerPositions().size(), 2u);
    clock.AdvanceMs(5000);
    EXPECT_NEAR(lib.StageXUm(), 11.6, 1e-9);
    EXPECT_TRUE(lib.TakeTriggers().empty());
    // A move the caller waits on is made at once.
    double ax = 0.0, ay = 0.0;
    lib.MoveStage(lib.CameraWidth() / 2.0, lib.CameraHeight() / 2.0, true, true, ax, ay);
    EXPECT_DOUBLE_EQ(lib.StageXUm(), 0.0);
    Clock::Install(nullptr);
}

TEST(SimOculith, LifetimesOfAnExponentialInChannels) {
    SimOculith lib;
    const std::vector<float> decay = SimOculithTestExponential(50.0, 100, 2000);
    EXPECT_NEAR(lib.LifetimeDefault({}, decay, false), 50.0, 1.0);
    EXPECT_NEAR(lib.LifetimeIntegral({}, decay, false), 50.0, 1.0);
    // With a prompt: the decay's mean arrival after the prompt's.
    std::vector<float> prompt(2000, 0.0F);
    prompt[100] = 500.0F;
    EXPECT_NEAR(lib.LifetimeDefault(prompt, decay, true), 50.0, 1.0);
    EXPECT_DOUBLE_EQ(lib.Peak(decay), 10000.0);
    EXPECT_DOUBLE_EQ(lib.LifetimeDefault({}, std::vector<float>(10, 0.0F), false), 0.0);
    EXPECT_DOUBLE_EQ(lib.Peak({}), 0.0);
}

TEST(SimOculith, MapsKeepWhatTheyShowAndRefuseShortArrays) {
    SimOculith lib;
    lib.SetMapCaptions({QStringLiteral("Lifetime (ns)"), QStringLiteral("Intensity (cts)"), QStringLiteral("Intensity (cts/s)")});
    const std::vector<float> v{1.0F, 2.0F, 3.0F};
    const std::vector<qint16> x{1, 2, 3}, y{4, 5, 6};
    lib.Show3DMaps(v, v, v, v, x, y, 2);
    EXPECT_TRUE(lib.MapsShown());
    EXPECT_EQ(lib.MapPoints(), 2);
    EXPECT_EQ(lib.MapLifetimes(), std::vector<float>({1.0F, 2.0F}));
    EXPECT_THROW(lib.Show3DMaps(v, v, v, v, x, y, 4), OculithError);
    lib.CloseMaps();
    EXPECT_FALSE(lib.MapsShown());
}

// During a scan each point hands over its own values: the maps keep every point they were
// given and show the first ones up to the point drawn.
TEST(SimOculith, APointDrawnAloneJoinsTheMapsKeptAndRefusesAPointBeyondThem) {
    SimOculith lib;
    EXPECT_THROW(lib.Show3DMapPoint(1, 1.0F, 1.0F, 1.0F, 1.0F), OculithError);   // no maps yet
    const std::vector<float> empty(3, -1.0F);
    const std::vector<qint16> x{1, 2, 3}, y{4, 5, 6};
    lib.Show3DMaps(empty, empty, empty, empty, x, y, 3);
    lib.Show3DMapPoint(1, 4.5F, 100.0F, 50.0F, 50.0F);
    lib.Show3DMapPoint(2, 2.5F, 80.0F, 40.0F, 40.0F);
    EXPECT_EQ(lib.MapPoints(), 2);
    EXPECT_EQ(lib.MapLifetimes(), std::vector<float>({4.5F, 2.5F}));
    EXPECT_EQ(lib.MapX(), std::vector<qint16>({1, 2}));
    EXPECT_THROW(lib.Show3DMapPoint(4, 1.0F, 1.0F, 1.0F, 1.0F), OculithError);
    EXPECT_THROW(lib.Show3DMapPoint(0, 1.0F, 1.0F, 1.0F, 1.0F), OculithError);
    EXPECT_EQ(lib.MapPoints(), 2);
    EXPECT_EQ(lib.Calls.filter(QStringLiteral("Show3DMapPoint(")).size(), 5);
}

TEST(SimOculith, PointOfInterestEndsThroughTheEventLoop) {
    SimOculith lib;
    QSignalSpy ok(&lib.sp2(), &OculithPointSelection::SelectPositionOK);
    QSignalSpy cancel(&lib.sp2(), &OculithPointSelection::SelectPositionCancel);
    EXPECT_TRUE(lib.StartPointOfInterest());
    EXPECT_EQ(ok.count(), 0);   // not before the window has seen the answer
    QCoreApplication::processEvents();
    EXPECT_EQ(ok.count(), 1);
    EXPECT_EQ(lib.StageXUm(), 0.0);   // the centre is under the pinhole already
    // A scripted point is brought under the pinhole, as a click on the photo brings it.
    lib.Script.PointOfInterestX = 1000;
    lib.Script.PointOfInterestY = 500;
    lib.StartPointOfInterest();
    QCoreApplication::processEvents();
    ASSERT_EQ(ok.count(), 2);
    EXPECT_EQ(ok.at(1).at(0).toInt(), 1000);
    EXPECT_DOUBLE_EQ(lib.StageXUm(), 40.0);
    EXPECT_DOUBLE_EQ(lib.StageYUm(), -20.0);
    lib.Script.PointOfInterestOK = false;
    lib.StartPointOfInterest();
    QCoreApplication::processEvents();
    EXPECT_EQ(cancel.count(), 1);
    EXPECT_DOUBLE_EQ(lib.StageXUm(), 40.0);
}

TEST(SimOculith, RecordsItsCallsAndFailsOnRequest) {
    SimOculith lib;
    double ax = 0, ay = 0;
    lib.MoveStage(800, 600, true, true, ax, ay);
    lib.SetWhiteLamp(1);
    EXPECT_EQ(lib.WhiteLamp(), 1);
    EXPECT_TRUE(lib.Calls.contains(QStringLiteral("MoveStage(800,600,True,True)")));
    lib.Failing << QStringLiteral("MoveStage");
    try {
        lib.MoveStage(1, 1, true, true, ax, ay);
        FAIL() << "no error";
    } catch (const OculithError& e) {
        EXPECT_TRUE(e.Text().contains(QStringLiteral("MoveStage")));
    }
    EXPECT_DOUBLE_EQ(lib.StageXUm(), 0.0);   // a failed move does not move
}
