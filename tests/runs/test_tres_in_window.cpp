// The TRES scan in the real window on a simulated PCA3 card and the simulated optics, on the program's fake
// clock: a whole scan of a relaxing sample whose decays show its spectrum moving to the red,
// and the toolbar's Stop before and after the first decay was saved.
#include "LeftoverKeptText.h"
#include "CfbBatch.h"
#include "DiskFullFrom.h"
#include "ITimeRangeTarget.h"
#include "AFMain_ModeHost.h"
#include "AFMain_Tres.h"
#include "WindowTresSet.h"
#include "FTRES3D.h"
#include "FTRESSlice.h"
#include "CheckedSpinBox.h"
#include "FFileReplace.h"
#include "FTRESWizard.h"
#include "TresScreenshot.h"
#include "ISimSampleSurroundings.h"
#include "Mode.h"
#include "MStorage.h"
#include "Storage.h"
#include "Stream.h"
#include "ModeContext.h"
#include "RunFixture.h"
#include "RunGuard.h"
#include "TresDataSet.h"
#include "TreeFrameHost.h"
#include "TresScanMode.h"
#include "VersionInfo.h"
#include <QLabel>
#include <QDir>
#include <QFileInfo>
#include <QCheckBox>
#include <QFile>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <sys/resource.h>

namespace {

// The light path the simulated sample sees: the emission monochromator where the registry has
// moved it.
class TresWindowSurroundings : public ISimSampleSurroundings {
public:
    explicit TresWindowSurroundings(FakeDevices& devices) : m_devices(devices) {}
    Sim::SimLightPath LightPath() override {
        Sim::SimLightPath path;
        path.EmissionNm = m_devices.D(2).Position.ToDouble();
        return path;
    }

private:
    FakeDevices& m_devices;
};

// The window's answers to the frame for a card of the PCA3's 8192 channels.
class TresPca3FrameHost : public TreeFrameHost {
public:
    using TreeFrameHost::TreeFrameHost;
    qint32 CardADCSize() const override { return 8192; }
    qint32 CardDataSize() const override { return 8192; }
};

class TresInWindow : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        // A sample relaxing in 2 ns into a state that emits 80 nm further to the red.
        const auto sim = [](const char* key, const char* value) {
            MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Simulation"), QString::fromLatin1(key),
                                  QString::fromLatin1(value));
        };
        sim("RelaxationNs", "2");
        sim("RelaxedShiftNm", "80");
        sim("DetectionFraction", "0.5");
        // The PCA3 card's simulated library counts the simulated sample through the light path.
        MGlobals::SetFrameHost(&frame);
        MakeCard(DAQCardType::PCA3);
        ISimSampleSurroundings::Install(&around);
        positions.Register(2, 1, DevicePos::Integer(450)).Max = 900;
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\TRES"), QStringLiteral("DoNotShow"),
                              QStringLiteral("True"));
        StartClockPump();
    }
    void TearDown() override {
        ISimSampleSurroundings::Install(nullptr);
        RunTest::TearDown();
        MGlobals::SetFrameHost(nullptr);
    }
    QString File() const { return home.Path() + QStringLiteral("/tres.evq"); }
    // New TRES measurement, then "Click here to begin" with the wizard set to the wavelengths.
    // `moreBoxes`: the boxes the scan shows besides those two (a curve that could not be saved).
    void Scan(int start, int stop, int inc, bool replaceFile = false, int moreBoxes = 0) {
        w.MeasurementInit();
        MakeActiveMode(w, MGlobals::EMode::TRES)->Init(QStringLiteral("TRES"), 0);
        prompt.QueueModal([=](QDialog& d) { return TresScreenshot::AnswerScanWizard(dynamic_cast<FTRESWizard&>(d), start, stop, inc); });
        prompt.QueueSaveFile(File());
        if (replaceFile)
            prompt.QueueModal([](QDialog& d) {
                dynamic_cast<FFileReplace&>(d).ButtonClick(0);
                return int(QDialog::Accepted);
            });
        prompt.QueueMsgBox(Ui::OK);   // "Please insert the fluorescence sample."
        for (int i = 0; i < moreBoxes; ++i) prompt.QueueMsgBox(Ui::OK);
        prompt.QueueMsgBox(Ui::OK);   // how it ended
        ActiveMode(w)->ItemClick(tree.HandleByKey(QStringLiteral("WIZARD")), false);
    }
    TresDataSet& Data() { return WindowModeContext(w).Tres().TresFile(); }
    // The width of a curve's peak: the number of 64-channel bins holding at least half the
    // fullest bin's counts (binned, so the counting noise of single channels does not count).
    static int HalfWidthBins(const VbArray<float>& curve) {
        std::vector<double> bins(static_cast<size_t>((curve.UBound() - curve.LBound()) / 64 + 1), 0.0);
        for (qint32 k = curve.LBound(); k <= curve.UBound(); ++k) bins[static_cast<size_t>((k - curve.LBound()) / 64)] += curve(k);
        const double top = *std::max_element(bins.begin(), bins.end());
        return static_cast<int>(std::count_if(bins.begin(), bins.end(), [top](double b) { return b >= top / 2; }));
    }

    TresWindowSurroundings around{positions};
    TresPca3FrameHost frame{w, tree, keeper};
};

} // namespace

TEST_F(TresInWindow, ARelaxingSampleShowsItsSpectrumMovingToTheRed) {
    Scan(400, 560, 80);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("TRES measurement compete.")) << prompt.Pending();
    ASSERT_EQ(Data().DecayCount(), 3);
    const VbArray<float> blue = Data().TRES_ReadData(1, false);
    const VbArray<float> red = Data().TRES_ReadData(3, false);
    double blueCounts = 0, redCounts = 0;
    for (float v : blue) blueCounts += v;
    for (float v : red) redCounts += v;
    EXPECT_GT(blueCounts, 20000);
    EXPECT_GT(redCounts, 20000);
    // At 400 nm the initial state is seen (it lives 1.3 ns), at 560 nm the relaxed one, which
    // rises with the relaxation and falls with the 4 ns lifetime: a far broader peak.
    EXPECT_GT(HalfWidthBins(red), 2 * HalfWidthBins(blue)) << HalfWidthBins(red) << " " << HalfWidthBins(blue);
    EXPECT_FALSE(MGlobals::fSystemBusy);
    EXPECT_FALSE(card->IsRunning());
}

TEST_F(TresInWindow, StopBeforeTheFirstSavedDecayStartsAgainAndAfterItKeepsTheDecays) {
    // During decay 1: the measurement is invalid.
    Outside = [this] {
        if (tree.HandleByKey(QStringLiteral("DECAY1")) && card->IsRunning() && card->runtime() > 0.3) {
            Outside = nullptr;
            w.DispatchTool(QStringLiteral("Stop"));
        }
    };
    Scan(400, 440, 20);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("TRES measurement stopped.")) << prompt.Pending();
    EXPECT_NE(tree.HandleByKey(QStringLiteral("WIZARD")), 0);
    EXPECT_EQ(tree.HandleByKey(QStringLiteral("DECAYS")), 0);
    EXPECT_FALSE(Data().IsOpen());
    EXPECT_FALSE(card->IsRunning());
    EXPECT_FALSE(MGlobals::fSystemBusy);
    // The invalid scan leaves no file of its own behind (nor its temporary one).
    EXPECT_FALSE(QFileInfo::exists(File()));
    EXPECT_FALSE(QFileInfo::exists(File() + QStringLiteral(".data")));

    // During decay 2: decay 1 stays, the stop wavelength becomes 400.
    prompt.Clear();
    Outside = [this] {
        if (tree.HandleByKey(QStringLiteral("DECAY2")) && card->IsRunning() && card->runtime() > 0.3) {
            Outside = nullptr;
            w.DispatchTool(QStringLiteral("Stop"));
        }
    };
    Scan(400, 440, 20);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("TRES measurement stopped early, acquired data retained.\r\n"
                                                     "The scan stop wavelength has been adjusted."))
        << prompt.Pending();
    EXPECT_EQ(Data().DecayCount(), 1);
    EXPECT_EQ(Data().iTRESStop, 400);
    EXPECT_EQ(tree.HandleByKey(QStringLiteral("DECAY2")), 0);
    EXPECT_FALSE(card->IsRunning());
    EXPECT_FALSE(RunGuard::IsActive());
    EXPECT_TRUE(w.abarMain->FindBand(QStringLiteral("tbTRES"))->Visible());
}

// What the scientist does with the recorded set: slices cut through the slice command, every
// slice exported as text, Save, and the data set opened again from its file, slices and all.
TEST_F(TresInWindow, ARecordedSetIsSlicedExportedSavedAndOpenedAgain) {
    // The set is measured at 0.05 ns a channel (what holds the time range says so, whatever the
    // TAC's calibration table holds); the slice's range in ns is the set's, whatever the
    // instrument is set to when the set is sliced.
    struct FixedWidth : ITimeRangeTarget {
        explicit FixedWidth(double ns) : Ns(ns) {}
        void SetTimeRange(qint32) override {}
        double TimeRangeNs() override { return 8192 * Ns; }
        double NsPerChannel() override { return Ns; }
        qint32 TimeRangeIndex() override { return -1; }
        QString TimeRangeText() override { return QString(); }
        double Ns;
    } measuredWith(0.05), nowSetTo(0.196);
    instruments.Answer.TimeRange = &measuredWith;
    Scan(400, 560, 80);
    instruments.Answer.TimeRange = &nowSetTo;
    ASSERT_EQ(Data().DecayCount(), 3);
    // Two slices of 200 channels from the rise of the middle decay.
    const VbArray<float> middle = Data().TRES_ReadData(2, false);
    const qint32 rise = static_cast<qint32>(std::max_element(middle.begin(), middle.end()) - middle.begin()) + middle.LBound() - 20;
    prompt.Clear();
    QString rangeShown;
    prompt.QueueModal([rise, &rangeShown](QDialog& d) {
        auto& s = dynamic_cast<FTRESSlice&>(d);
        s.SetUseGraphRange(false);
        s.SetAutoSliceTicked(true);
        s.cwStart->setValue(rise);
        s.cwStop->setValue(rise + 399);
        s.cwNumSlice->setValue(2);
        rangeShown = s.lblTimeRange->text();
        return s.AcceptSlice() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    WindowTresSet(w).TRES_SliceClicked();
    instruments.Answer.TimeRange = &instruments.TACRange;
    EXPECT_EQ(rangeShown, QStringLiteral("Range: 19.95 ns"));
    const QString first = TresDataSet::SliceName(1, static_cast<qint16>(rise), static_cast<qint16>(rise + 199));
    const QString second = TresDataSet::SliceName(2, static_cast<qint16>(rise + 200), static_cast<qint16>(rise + 399));
    ASSERT_EQ(tree.Text(tree.HandleByKey(QStringLiteral("Slice1"))), first);
    const VbArray<float> early = Data().ReadSliceValues(1);
    const VbArray<float> late = Data().ReadSliceValues(2);
    // The sample's light moves to the red: late in the decays the red end holds a larger share.
    EXPECT_GT(late(3) / late(1), early(3) / early(1));

    const QString text = home.Path() + QStringLiteral("/slices.txt");
    w.hMenuItem = tree.HandleByKey(QStringLiteral("Slice2"));
    prompt.QueueSaveFile(text);
    bool asText = true, every = true;
    w.ExportData(asText, every);
    QFile exported(text);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(exported.readAll()).split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 12);
    EXPECT_EQ(lines[0], first);
    EXPECT_EQ(lines[1], QStringLiteral("Wavelength (nm)\tCounts"));
    EXPECT_EQ(lines[2], QStringLiteral("400\t") + QString::number(qint64(early(1))));
    EXPECT_EQ(lines[4], QStringLiteral("560\t") + QString::number(qint64(early(3))));
    EXPECT_EQ(lines[6], second);
    EXPECT_EQ(lines[10], QStringLiteral("560\t") + QString::number(qint64(late(3))));

    prompt.QueueMsgBox(Ui::OK);
    ActiveMode(w)->Save();
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("The TRES file has been auto-saved as ") + File());

    // A new TRES measurement, then the file opened again: its decays, its slices with the same
    // sums, and the 3-D view fed every decay.
    w.MeasurementInit();
    MakeActiveMode(w, MGlobals::EMode::TRES)->Init(QStringLiteral("TRES"), 0);
    WindowTresSet(w).TRES_LoadFile(File());
    EXPECT_EQ(Data().DecayCount(), 3);
    EXPECT_EQ(Data().iTRESStop, 560);
    ASSERT_NE(tree.HandleByKey(QStringLiteral("DECAY3")), 0);
    const qint32 slices = tree.HandleByKey(QStringLiteral("SLICES"));
    ASSERT_NE(slices, 0);
    EXPECT_EQ(tree.ChildCount(slices), 2);
    const auto reopened = keeper.ItemData(tree.HandleByKey(QStringLiteral("Slice2")));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->TRESSliceData()(2, 1), late(3));
    auto* view = qobject_cast<FTRES3D*>(WindowTresSet(w).TRES3DWindow());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Model().StoredColumns(), 3);
}

// The disk fills while decay 5 of 400-440 nm by 5 nm is measured: that decay is reported not
// saved (its unit did not reach the disk) and the scan ends early with the four before it; the
// file's stop wavelength says so, and File > Open shows the set with the decays it holds.
TEST_F(TresInWindow, AScanThatFillsTheDiskKeepsTheDecaysSavedAndOpensWithThem) {
    const QString temp = File() + QStringLiteral(".data");
    std::optional<DiskFullFrom> full;
    Outside = [&] {
        if (!full && tree.HandleByKey(QStringLiteral("DECAY5")) && card->IsRunning()) {
            // Room for a little more than the file holds now, not for another decay.
            full.emplace(QFileInfo(temp).size() + 1024);
        }
    };
    Scan(400, 440, 5, false, 1);   // one box more: the decay that could not be saved
    Outside = nullptr;
    const bool wasSet = full && full->Set();
    full.reset();
    ASSERT_TRUE(wasSet);
    EXPECT_EQ(prompt.MsgBoxTexts().mid(1),
              (QStringList{QStringLiteral("Decay [420nm] could not be saved in the TRES file ") + File() + QStringLiteral(" (") +
                               QString::fromLocal8Bit(std::strerror(EFBIG)) + QStringLiteral(")."),
                           QStringLiteral("TRES measurement stopped early, acquired data retained.\r\n"
                                          "The scan stop wavelength has been adjusted.")}))
        << prompt.MsgBoxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Data().DecayCount(), 4);
    EXPECT_EQ(Data().iTRESStop, 415);
    EXPECT_NE(tree.HandleByKey(QStringLiteral("DECAY4")), 0);
    EXPECT_EQ(tree.HandleByKey(QStringLiteral("DECAY5")), 0);
    EXPECT_FALSE(RunGuard::IsActive());

    // The file at its place, read afresh: four decays and the stop of the fourth.
    Data().TRES_CloseFile();
    EXPECT_FALSE(QFileInfo::exists(temp));
    {
        TresDataSet back;
        back.sTRESFilename = File();
        ASSERT_TRUE(back.TRES_OpenFile());
        EXPECT_EQ(back.DecayCount(), 4);
        EXPECT_NO_THROW(back.ReadParameters());
        EXPECT_EQ(back.iTRESStop, 415);
        for (qint32 i = 1; i <= 4; ++i) EXPECT_EQ(back.TRES_ReadData(i, false).Count(), 8192) << i;
    }

    // File > Open of the set cut short: its four decays, no box.
    prompt.Clear();
    w.MeasurementInit();
    MakeActiveMode(w, MGlobals::EMode::TRES)->Init(QStringLiteral("TRES"), 0);
    WindowTresSet(w).TRES_LoadFile(File());
    EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty()) << prompt.MsgBoxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Data().DecayCount(), 4);
    EXPECT_NE(tree.HandleByKey(QStringLiteral("DECAY4")), 0);
    EXPECT_EQ(tree.HandleByKey(QStringLiteral("DECAY5")), 0);

    // Had the stop been as unwritable as the decay (both tries failing), the file would keep
    // the planned 440 nm. File > Open still shows the four decays measured, says the scan was
    // cut short, and reads the set to 415 nm.
    Data().TRES_CloseFile();
    {
        const std::shared_ptr<Storage> root = MStorage::OpenStorageFile(File());
        ASSERT_TRUE(root);
        const std::shared_ptr<Storage> inf = root->OpenStorage(QStringLiteral("Information"));
        ASSERT_TRUE(inf);
        inf->DestroyElement(QStringLiteral("StopWL"));
        inf->CreateStream(QStringLiteral("StopWL"))->WriteData(QVariant::fromValue(qint16(440)));
    }
    prompt.Clear();
    w.MeasurementInit();
    MakeActiveMode(w, MGlobals::EMode::TRES)->Init(QStringLiteral("TRES"), 0);
    prompt.QueueOpenFile(File());
    prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("Open"));
    EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("The scan in ") + File() +
                                                QStringLiteral(" was cut short: it holds 4 decays, 400 to 415 nm, of the 9 planned to 440 nm.")});
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Open TRES File"));
    EXPECT_TRUE(Data().IsOpen());
    EXPECT_EQ(Data().iTRESStop, 415);
    EXPECT_EQ(tree.Text(tree.HandleByKey(QStringLiteral("DECAY4"))), QStringLiteral("Decay [415nm]"));
    EXPECT_EQ(tree.HandleByKey(QStringLiteral("DECAY5")), 0);
    EXPECT_EQ(tree.Image(tree.HandleByKey(QStringLiteral("DECAY4"))), QStringLiteral("TICK"));
    auto* view = qobject_cast<FTRES3D*>(WindowTresSet(w).TRES3DWindow());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Model().StoredColumns(), 4);
}

// A scan whose close fails (what it wrote last finds the disk full) never takes the name of the
// set it was chosen over: that set stays byte for byte, the scan is kept beside it under a name
// File > Open lists, one box says so and names that command, and the run shows the kept scan
// as it lies on disk.
TEST_F(TresInWindow, AScanWhoseCloseFailsLeavesTheEarlierSetAndIsKeptBesideIt) {
    const QByteArray earlier("an earlier TRES set");
    {
        QFile f(File());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(earlier);
    }
    const QString temp = File() + QStringLiteral(".data");
    const QString kept = home.Path() + QStringLiteral("/tres (kept 1).evq");
    std::optional<DiskFullFrom> full;
    std::optional<Cfb::Batch> open;
    Outside = [&] {
        if (!full && tree.HandleByKey(QStringLiteral("DECAY3")) && card->IsRunning()) {
            // From here on the file's writes wait in one unit that only the close ends, on a
            // disk with no room left: the last decay's save is the close's to write.
            full.emplace(QFileInfo(temp).size());
            open.emplace(*Data().stgTRESRoot->PlatformStorage()->File);
        }
    };
    Scan(400, 410, 5, true, 1);   // one box more: the scan kept beside the earlier set
    Outside = nullptr;
    const bool wasSet = full && full->Set();
    full.reset();
    open.reset();
    ASSERT_TRUE(wasSet);
    const QStringList boxes = prompt.MsgBoxTexts();
    ASSERT_EQ(boxes.size(), 3) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes[1].startsWith(QStringLiteral("The TRES measurement could not be saved as ") + File() +
                                    QStringLiteral(": its last writes did not reach the disk (")))
        << boxes[1].toStdString();
    EXPECT_TRUE(boxes[1].endsWith(QStringLiteral("The file that was there stays as it was; the scan written is kept as ") + kept +
                                  QStringLiteral(", where File > Open finds it.")))
        << boxes[1].toStdString();
    {
        QFile f(File());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), earlier);
    }
    EXPECT_FALSE(QFileInfo::exists(temp));
    // The run shows the scan from where it is kept: the decays that reached the disk.
    EXPECT_EQ(Data().sTRESFilename, kept);
    EXPECT_TRUE(Data().IsOpen());
    EXPECT_EQ(Data().DecayCount(), 2);
    EXPECT_FALSE(RunGuard::IsActive());
    Data().TRES_CloseFile();
    TresDataSet back;
    back.sTRESFilename = kept;
    ASSERT_TRUE(back.TRES_OpenFile());
    EXPECT_EQ(back.DecayCount(), 2);
}

// A scan killed while its fifth decay was measured leaves the four before it under the
// temporary name. The engine keeps the open file whole on disk between decays, so a copy taken
// then is the file a killed program leaves. The next scan to the same path keeps it under a
// name the Open dialog lists, says so in one box and completes; File > Open shows the kept set,
// cut short. A leftover without a decay (a copy taken before the first was saved) just goes.
TEST_F(TresInWindow, AScanKilledMidwayIsKeptByTheNextScanAndOpensWithItsDecays) {
    const QString temp = File() + QStringLiteral(".data");
    const QString kept = home.Path() + QStringLiteral("/tres (kept 1).evq");
    const QString killed = home.Path() + QStringLiteral("/killed"), bare = home.Path() + QStringLiteral("/bare");
    const auto copyDuring = [&](const char* decay, const QString& to) {
        if (!QFileInfo::exists(to) && tree.HandleByKey(QString::fromLatin1(decay)) && card->IsRunning()) QFile::copy(temp, to);
    };
    Outside = [&] {
        copyDuring("DECAY1", bare);
        copyDuring("DECAY5", killed);
    };
    Scan(400, 440, 5);
    Outside = nullptr;
    ASSERT_EQ(prompt.LastAsk().Text, QStringLiteral("TRES measurement compete."));
    ASSERT_TRUE(QFileInfo::exists(killed) && QFileInfo::exists(bare));
    // As the killed run left it: no file at the path, four decays under the temporary name.
    Data().TRES_CloseFile();
    ASSERT_TRUE(QFile::remove(File()));
    ASSERT_TRUE(QFile::copy(killed, temp));

    const QString said = LeftoverKeptText(File(), temp, kept);
    // The second scan, then a third (over the second's file) with a leftover that holds no decay.
    for (const bool withDecays : {true, false}) {
        SCOPED_TRACE(withDecays);
        prompt.Clear();
        Scan(400, 440, 20, !withDecays, withDecays ? 1 : 0);
        EXPECT_EQ(prompt.MsgBoxTexts().filter(QStringLiteral("An earlier scan")), withDecays ? QStringList{said} : QStringList{});
        EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("TRES measurement compete."));
        EXPECT_EQ(prompt.Pending(), 0u);
        EXPECT_EQ(Data().DecayCount(), 3);
        Data().TRES_CloseFile();
        EXPECT_FALSE(QFileInfo::exists(temp));
        EXPECT_EQ(QDir(home.Path()).entryList({QStringLiteral("tres*.evq")}),
                  (QStringList{QStringLiteral("tres (kept 1).evq"), QStringLiteral("tres.evq")}));
        if (withDecays) {
            QFile a(kept), b(killed);
            ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
            EXPECT_EQ(a.readAll(), b.readAll());
            ASSERT_TRUE(QFile::copy(bare, temp));
        }
    }

    // File > Open lists the kept set and shows its four decays, cut short.
    prompt.Clear();
    w.MeasurementInit();
    MakeActiveMode(w, MGlobals::EMode::TRES)->Init(QStringLiteral("TRES"), 0);
    prompt.QueueOpenFile(kept);
    prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("Open"));
    ASSERT_FALSE(prompt.Asks().empty());
    EXPECT_TRUE(prompt.Asks().front().Request.Filter.endsWith(QStringLiteral("|*.evq")));
    EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("The scan in ") + kept +
                                                QStringLiteral(" was cut short: it holds 4 decays, 400 to 415 nm, of the 9 planned to 440 nm.")});
    EXPECT_EQ(Data().DecayCount(), 4);
    EXPECT_NE(tree.HandleByKey(QStringLiteral("DECAY4")), 0);
    for (qint32 i = 1; i <= 4; ++i) EXPECT_EQ(Data().TRES_ReadData(i, false).Count(), 8192) << i;
}
