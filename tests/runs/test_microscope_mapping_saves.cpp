// The microscope mapping modes when their saves fail: a map abandoned before its first decay, a
// point, prompt or lifetime that cannot be saved, a disk that fills midway (told, and real), a map
// killed midway and kept by the next, and the maps written into the file as the map goes.
#include "MicroscopeMappingFixture.h"
#include "CfbFile.h"
#include "SmallDisk.h"
#include "TestLog.h"
#include "Hive.h"
#include "TestHome.h"
#include "MappingRun.h"

namespace {

// names a prompt measured for nothing.
TEST_F(MicroscopeMappingTest, AMapAbandonedBeforeItsFirstDecayLeavesTheEarlierFileAsItWas) {
    struct Case {
        const char* name;
        bool promptFirst;           // a prompt asked for before the decays
        bool cardRefuses;           // the card does not start the first point
        int stopAt;                 // Stop while this acquisition is measured (0: none)
        bool cancelPositions;       // the positions window cancelled
        bool noPosition;            // the positions window gives none
        std::vector<int> answers;   // the boxes, in order
        const char* ending;         // the end's box (none when the run goes back to the wizard,
                                    // which is then cancelled)
    };
    const char* nothing = "Microscope scan measurement stopped. No decay was measured, so nothing was saved.";
    const char* promptLost =
        "Microscope scan measurement stopped. No decay was measured, so nothing was saved: the prompt measured is not kept.";
    const std::vector<int> oks4{Ui::OK, Ui::OK, Ui::OK, Ui::OK}, oks6{Ui::OK, Ui::OK, Ui::OK, Ui::OK, Ui::OK, Ui::OK};
    const Case cases[] = {
        {"stopped during the first decay", false, false, 1, false, false, oks4, nothing},
        {"the first point failed", false, true, 0, false, false, {Ui::OK, Ui::OK, Ui::OK, Ui::OK, Ui::OK}, nothing},
        {"the prompt declined", true, false, 0, false, false, {Ui::Cancel, Ui::OK}, nullptr},
        {"the positions window cancelled", false, false, 0, true, false, {Ui::OK}, nullptr},
        {"no position chosen", false, false, 0, false, true, {Ui::OK, Ui::OK, Ui::OK}, nothing},
        {"a prompt, then the positions window cancelled", true, false, 0, true, false, oks6, promptLost},
        {"a prompt, then no position chosen", true, false, 0, false, true, {Ui::OK, Ui::OK, Ui::OK, Ui::OK, Ui::OK}, promptLost},
        {"a prompt, then stopped during the first decay", true, false, 2, false, false, oks6, promptLost},
    };
    const QByteArray earlier("an earlier 19 bytes");
    const QString temp = File() + QStringLiteral(".data");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QFile old(File());
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write(earlier);
        }
        prompt.Clear();
        microscope.Script.GridColumns = 2;
        microscope.Script.GridRows = 1;
        microscope.Script.CancelSelection = c.cancelPositions;
        FakeOculith none;   // a library whose positions window gives no position
        if (c.noPosition) instruments.Answer.MicroscopeLibrary = &none;
        context.StartAnswer = !c.cardRefuses;
        visited.clear();
        OnAcquire = [&](int k) {
            if (k != c.stopAt) return;
            mode->Stop();
            mode->PollTick();
        };
        NewMapping(14);
        Wizard(1.0f, c.promptFirst, true);
        for (int a : c.answers) prompt.QueueMsgBox(a);
        if (!c.ending)
            prompt.QueueModal([](QDialog& d) {
                dynamic_cast<FMicroScanWizard&>(d).CancelWizard();
                return int(QDialog::Rejected);
            });
        mode->StartMicroscopeScanning();
        EXPECT_EQ(prompt.Pending(), 0u) << prompt.MsgBoxTexts().join(QLatin1Char('|')).toStdString();
        const QStringList boxes = prompt.MsgBoxTexts();
        if (c.ending) {
            ASSERT_GE(boxes.size(), 2);
            EXPECT_EQ(boxes[boxes.size() - 2], QString::fromLatin1(c.ending));
        }
        EXPECT_FALSE(Doc().File.IsOpen());
        ExpectEarlierFileAndNoRun(earlier);
        mode.reset();
        instruments.Answer.MicroscopeLibrary = &microscope;
    }
    context.StartAnswer = true;
    microscope.Script.CancelSelection = false;
    OnAcquire = nullptr;
}

// The disk fills while a map is measured: the point that cannot be saved ends the map as a
// failed point does, with one box from the file writer, and the box, the tree and the file
// count the decays saved before it. Without a saved decay the earlier file stays as it was.
TEST_F(MicroscopeMappingTest, APointThatCannotBeSavedEndsTheMapWithTheDecaysSavedBeforeIt) {
    struct Case {
        int fullAt;            // the disk is full when this point is measured
        QStringList boxes;     // after the sample and the start boxes
    };
    const QString hv = QStringLiteral("Please switch OFF the detector high voltage BEFORE switching the light back ON.");
    // A write past the size a file may have, in the user's words.
    const QString why = QStringLiteral(" (the disk could not write it).");
    const auto notSaved = [&](int n) {
        return QStringLiteral("Decay %1 could not be saved in the scan file ").arg(n) + File() + why;
    };
    const Case cases[] = {
        {3,
         {notSaved(3), QStringLiteral("Only 2 decays have been measured."),
          QStringLiteral("Microscope scan measurement stopped early, acquired data retained."), hv}},
        {5,
         {notSaved(5), QStringLiteral("Only 4 decays have been measured."),
          QStringLiteral("Microscope scan measurement stopped early, acquired data retained."), hv}},
        // Decay 1 was measured: the end says it could not be saved, not that none was measured.
        {1,
         {notSaved(1), QStringLiteral("Microscope scan measurement stopped. Decay 1 was measured but could not be saved, so nothing was saved."),
          hv}},
    };
    const QByteArray earlier("an earlier 19 bytes");
    const QString temp = File() + QStringLiteral(".data");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fullAt);
        {
            QFile old(File());
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write(earlier);
        }
        FakeOculith fake;
        SelectEightInARow(fake);
        instruments.Answer.MicroscopeLibrary = &fake;
        std::optional<DiskFullFrom> full;
        OnAcquire = [&](int k) {
            // Room for a little more than the file holds now, not for another decay.
            if (k == c.fullAt && !full) full.emplace(QFileInfo(temp).size() + 1024);
        };
        prompt.Clear();
        NewMapping(14);
        Wizard(1.0f);
        OKs(2 + static_cast<int>(c.boxes.size()));
        MappingBoxWatch watch(prompt, tree);
        mode->StartMicroscopeScanning();
        const bool wasSet = full && full->Set();
        full.reset();
        ASSERT_TRUE(wasSet);
        EXPECT_EQ(prompt.MsgBoxTexts().mid(2), c.boxes);
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Warning!"));
        EXPECT_EQ(visited.size(), size_t(c.fullAt)) << "no point is measured after the one that could not be saved";
        visited.clear();
        EXPECT_FALSE(RunGuard::IsActive());
        const qint32 kept = c.fullAt - 1;
        EXPECT_EQ(Doc().lMicroScanPoints, kept);
        if (kept == 0) {
            EXPECT_FALSE(Doc().File.IsOpen());
            QFile old(File());
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            EXPECT_EQ(old.readAll(), earlier);
            EXPECT_FALSE(QFileInfo::exists(temp));
        } else {
            // The tree at the box counts what the file holds.
            const MappingBoxWatch::Seen* only = watch.Box(c.boxes[1]);
            ASSERT_TRUE(only);
            EXPECT_EQ(only->DecaysFolder, QStringLiteral("Decays %1/8").arg(kept));
            QStringList decays;
            for (int k = 1; k <= kept; ++k) decays << QStringLiteral("DECAY%1").arg(k);
            EXPECT_EQ(only->Decays, decays);
            // The file at its path, opened afresh, holds the decays saved and no other.
            Doc().File.MicroScan_CloseFile();
            EXPECT_FALSE(QFileInfo::exists(temp));
            MicroScanFile back;
            back.sMicroScanFilename = File();
            ASSERT_TRUE(back.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
            EXPECT_EQ(back.ReadBack(MicroScan::Kind::Tcspc).Points, kept);
            for (qint32 k = 1; k <= kept; ++k) EXPECT_EQ(back.MicroScan_ReadData(k, false).Count(), kMappingTestChannels) << k;
            EXPECT_FALSE(back.MicroScan_ReadData(kept + 1, false).IsDimensioned());
            // Its maps hold every decay it keeps, with the values the run worked out, and no other.
            const MicroScan::Loaded stored = back.ReadBack(MicroScan::Kind::Tcspc);
            for (qint32 k = 0; k < 8; ++k) {
                EXPECT_EQ(stored.Map.Intensity(k), k < kept ? Doc().Map.Intensity(k) : -1.0f) << k;
                EXPECT_EQ(stored.Map.Lifetime(k), k < kept ? Doc().Map.Lifetime(k) : -1.0f) << k;
                if (k < kept) {
                    EXPECT_GT(stored.Map.Intensity(k), 0.0f) << k;
                }
            }
            back.MicroScan_CloseFile();
        }
        mode.reset();
        instruments.Answer.MicroscopeLibrary = &microscope;
    }
    OnAcquire = nullptr;
}

// The disk fills once the decays of a map whose prompt comes last are saved: when the prompt is
// saved, or when the lifetimes worked out with it are. One box says what could not be saved and
// what the file keeps, and the file, the box and the tree count the same decays and prompts.
// Every point was measured and kept: a prompt that could not be saved leaves a complete scan
// without a prompt (its file says PromptMode 0), while lifetimes that could not be saved leave
// the scan's maps short of what was asked, so it is not called complete.
TEST_F(MicroscopeMappingTest, APromptOrItsLifetimesThatCannotBeSavedGetOneBoxAndTheMapIsNotComplete) {
    const QString why = QStringLiteral(" (the disk could not write it).");
    struct Case {
        const char* name;
        qint64 room;       // bytes the file may still grow by once the prompt is measured
        QString box;       // the one box about the save
        bool promptKept;
        QString end;       // the end's box
    };
    const Case cases[] = {
        {"the prompt cannot be saved", 1024,
         QStringLiteral("The prompt could not be saved in the scan file ") + File() + why.chopped(1) +
             QStringLiteral(". The file holds no prompt."),
         false,
         QStringLiteral("Microscope scan measurement complete. The prompt could not be saved, so the scan keeps no prompt.")},
        {"the lifetimes worked out with the prompt cannot be saved", 8192,
         QStringLiteral("The lifetimes worked out with the prompt could not be saved in the scan file ") + File() + why.chopped(1) +
             QStringLiteral(". The file keeps the prompt and the 8 decays with the maps worked out without the prompt."),
         true, QStringLiteral("Microscope scan measurement stopped early, acquired data retained.")},
    };
    const QString temp = File() + QStringLiteral(".data");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeOculith fake;
        SelectEightInARow(fake);
        fake.LifetimeAnswer = 20.0;
        instruments.Answer.MicroscopeLibrary = &fake;
        std::optional<DiskFullFrom> full;
        MicroScan::Maps measured;   // the maps as the decays left them
        OnAcquire = [&](int k) {
            if (k != 9 || full) return;   // the prompt, measured after the eight decays
            measured = Doc().Map;
            // The lifetimes worked out with the prompt differ from those without it.
            fake.LifetimeAnswer = 30.0;
            full.emplace(QFileInfo(temp).size() + c.room);
        };
        prompt.Clear();
        visited.clear();
        NewMapping(14);
        Wizard(1.0f, true, false);
        OKs(7);   // the sample, the start, the prompt's position and start, the save, the end, the high voltage
        MappingBoxWatch watch(prompt, tree);
        mode->StartMicroscopeScanning();
        const bool wasSet = full && full->Set();
        full.reset();
        ASSERT_TRUE(wasSet);
        EXPECT_EQ(prompt.Pending(), 0u);
        EXPECT_EQ(prompt.MsgBoxTexts().mid(4),
                  (QStringList{c.box, c.end,
                               QStringLiteral("Please switch OFF the detector high voltage BEFORE switching the light back ON.")}));
        // The tree counts what the file holds, and the scan shows the maps the file holds.
        const MappingBoxWatch::Seen* saving = watch.Box(c.box);
        ASSERT_TRUE(saving);
        EXPECT_EQ(saving->Decays.size(), 8);
        EXPECT_EQ(Doc().lMicroScanPoints, 8);
        EXPECT_EQ(Children(QStringLiteral("ROOT")).contains(QStringLiteral("PROMPTS")), c.promptKept);
        EXPECT_EQ(Doc().Map.Lifetime.Values(), measured.Lifetime.Values());
        EXPECT_FALSE(RunGuard::IsActive());
        // The file at its path, opened afresh.
        Doc().File.MicroScan_CloseFile();
        MicroScanFile back;
        back.sMicroScanFilename = File();
        ASSERT_TRUE(back.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
        const MicroScan::Loaded stored = back.ReadBack(MicroScan::Kind::Tcspc);
        EXPECT_EQ(stored.Points, 8);
        for (qint32 k = 1; k <= 8; ++k) EXPECT_EQ(back.MicroScan_ReadData(k, false).Count(), kMappingTestChannels) << k;
        EXPECT_EQ(back.MicroScan_ReadData(1, true).Count() > 0, c.promptKept);
        EXPECT_EQ(stored.Params.PromptReqd, c.promptKept);
        // The file says whether it keeps a prompt as its Prompts storage does.
        const std::shared_ptr<Storage> info = back.stgMicroScanRoot->OpenStorage(QStringLiteral("Information"));
        const std::optional<QVariant> promptMode = MicroScanStreams::TryRead(info.get(), QStringLiteral("PromptMode"), vbInteger);
        ASSERT_TRUE(promptMode.has_value());
        EXPECT_EQ(promptMode->toInt(), c.promptKept ? 1 : 0);
        const auto first8 = [](const VbArray<float>& a) {
            std::vector<float> v = a.Values();
            v.resize(8);
            return v;
        };
        EXPECT_EQ(first8(stored.Map.Lifetime), measured.Lifetime.Values());
        EXPECT_EQ(first8(stored.Map.Intensity), measured.Intensity.Values());
        back.MicroScan_CloseFile();
        mode.reset();
        instruments.Answer.MicroscopeLibrary = &microscope;
    }
    OnAcquire = nullptr;
}

// A prompt measured before the decays that cannot be saved ends the map before its positions are
// chosen: its box says why, the end says the prompt is not kept, and the earlier file stays.
TEST_F(MicroscopeMappingTest, APromptFirstThatCannotBeSavedEndsTheMapKeepingTheEarlierFile) {
    const QByteArray earlier("an earlier 19 bytes");
    {
        QFile old(File());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write(earlier);
    }
    const QString temp = File() + QStringLiteral(".data");
    std::optional<DiskFullFrom> full;
    OnAcquire = [&](int k) {
        if (k == 1 && !full) full.emplace(QFileInfo(temp).size() + 1024);
    };
    NewMapping(14);
    Wizard(1.0f, true, true);
    OKs(5);   // the prompt's position and start, its save, the end, the high voltage
    mode->StartMicroscopeScanning();
    const bool wasSet = full && full->Set();
    full.reset();
    ASSERT_TRUE(wasSet);
    EXPECT_EQ(prompt.MsgBoxTexts().mid(2),
              (QStringList{QStringLiteral("The prompt could not be saved in the scan file ") + File() + QStringLiteral(" (the disk could not write it). The file holds no prompt."),
                           QStringLiteral("Microscope scan measurement stopped. No decay was measured, so nothing was saved: the "
                                          "prompt measured is not kept."),
                           QStringLiteral("Please switch OFF the detector high voltage BEFORE switching the light back ON.")}));
    EXPECT_EQ(visited.size(), 1u);
    EXPECT_TRUE(LibraryCalls({QStringLiteral("SelectPositions")}).isEmpty());
    ExpectEarlierFileAndNoRun(earlier);
    OnAcquire = nullptr;
}

// An 8 x 8 map fills the disk part-way, wherever in the file's growth the refused write falls:
// the file in place of the earlier one opens, holds every decay saved before the refused one with
// its maps, and its structures hold together; nothing is left beside it.
TEST_F(MicroscopeMappingTest, AMapThatFillsTheDiskMidwayLeavesAFileThatOpensWithWhatWasSaved) {
    const QString temp = File() + QStringLiteral(".data");
    for (const qint64 room : {0, 300, 700, 1024, 1500, 2600, 4100, 5000, 6000}) {
        SCOPED_TRACE(room);
        {
            QFile old(File());
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("an earlier 19 bytes");
        }
        FakeOculith fake;
        fake.Selection.Count = 64;
        for (qint16 k = 0; k < 64; ++k) {
            fake.Selection.X.push_back(static_cast<qint16>(10 * (k % 8 + 1)));
            fake.Selection.Y.push_back(static_cast<qint16>(10 * (k / 8 + 1)));
            fake.Selection.Z.push_back(0);
        }
        fake.LifetimeAnswer = 20.0;
        instruments.Answer.MicroscopeLibrary = &fake;
        std::optional<DiskFullFrom> full;
        OnAcquire = [&](int k) {
            if (k == 31 && !full) full.emplace(QFileInfo(temp).size() + room);
        };
        prompt.Clear();
        visited.clear();
        NewMapping(14);
        Wizard(1.0f);
        OKs(6);
        mode->StartMicroscopeScanning();
        const bool wasSet = full && full->Set();
        full.reset();
        ASSERT_TRUE(wasSet);
        const QStringList boxes = prompt.MsgBoxTexts();
        ASSERT_GE(boxes.size(), 5) << boxes.join(QLatin1Char('|')).toStdString();
        // The point that could not be saved is the one the disk refused, or a later one.
        const qint32 kept = Doc().lMicroScanPoints;
        EXPECT_GE(kept, 30);
        EXPECT_LT(kept, 64);
        EXPECT_EQ(boxes.mid(2), (QStringList{QStringLiteral("Decay %1 could not be saved in the scan file ").arg(kept + 1) + File() +
                                                 QStringLiteral(" (the disk could not write it)."),
                                             QStringLiteral("Only %1 decays have been measured.").arg(kept),
                                             QStringLiteral("Microscope scan measurement stopped early, acquired data retained."),
                                             QStringLiteral("Please switch OFF the detector high voltage BEFORE switching the light back ON.")}));
        ASSERT_TRUE(Doc().File.IsOpen());
        Doc().File.MicroScan_CloseFile();
        mode.reset();
        EXPECT_FALSE(QFileInfo::exists(temp));
        // The file as it lies on disk, read by the engine afresh.
        Cfb::File raw;
        ASSERT_TRUE(Cfb::File::Open(QFile::encodeName(File()).toStdString(), true, raw));
        EXPECT_TRUE(raw.CheckInvariants().empty()) << raw.CheckInvariants().front();
        raw.Close();
        MicroScanFile back;
        back.sMicroScanFilename = File();
        ASSERT_TRUE(back.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
        const MicroScan::Loaded stored = back.ReadBack(MicroScan::Kind::Tcspc);
        EXPECT_EQ(stored.Points, kept);
        for (qint32 k = 1; k <= kept; ++k) EXPECT_EQ(back.MicroScan_ReadData(k, false).Count(), kMappingTestChannels) << k;
        EXPECT_FALSE(back.MicroScan_ReadData(kept + 1, false).IsDimensioned());
        for (qint32 k = 0; k < 64; ++k) EXPECT_EQ(stored.Map.Intensity(k) > 0.0f, k < kept) << k;
        back.MicroScan_CloseFile();
        instruments.Answer.MicroscopeLibrary = &microscope;
    }
    OnAcquire = nullptr;
}

// A map killed while its fifth decay was measured leaves four decays under the temporary name.
// The engine keeps the open file whole on disk between decays, so a copy taken then is the file
// a killed program leaves. The next map to that path keeps it under a name the Open dialog
// lists, says so in one box and completes; the kept scan opens with its four decays. A leftover
// without a decay (a copy taken before the first was saved) just goes.
TEST_F(MicroscopeMappingTest, AMapKilledMidwayIsKeptByTheNextMapAndOpensWithItsDecays) {
    const QString temp = File() + QStringLiteral(".data");
    const QString kept = home.Path() + QStringLiteral("/map (kept 1).evq");
    const QString killed = home.Path() + QStringLiteral("/killed"), bare = home.Path() + QStringLiteral("/bare");
    microscope.Script.GridColumns = 4;
    microscope.Script.GridRows = 2;
    OnAcquire = [&](int k) {
        if (k == 1) ASSERT_TRUE(QFile::copy(temp, bare));
        if (k == 5) ASSERT_TRUE(QFile::copy(temp, killed));
    };
    NewMapping(14);
    Wizard(1.0f);
    OKs(4);
    mode->StartMicroscopeScanning();
    OnAcquire = nullptr;
    ASSERT_EQ(prompt.MsgBoxTexts().value(2), QStringLiteral("Microscope scan measurement complete."));
    Doc().File.MicroScan_CloseFile();
    mode.reset();
    // As the killed run left it: no file at the path, four decays under the temporary name.
    ASSERT_TRUE(QFile::remove(File()));
    ASSERT_TRUE(QFile::copy(killed, temp));

    const QString said = LeftoverKeptText(File(), temp, kept);
    // The second map, then a third over a leftover that holds no decay.
    for (const bool withDecays : {true, false}) {
        SCOPED_TRACE(withDecays);
        prompt.Clear();
        NewMapping(14);
        Wizard(1.0f);
        OKs(withDecays ? 5 : 4);
        mode->StartMicroscopeScanning();
        const QStringList boxes = prompt.MsgBoxTexts();
        EXPECT_EQ(boxes.filter(QStringLiteral("An earlier scan")), withDecays ? QStringList{said} : QStringList{});
        EXPECT_EQ(boxes.value(boxes.size() - 2), QStringLiteral("Microscope scan measurement complete."));
        EXPECT_EQ(prompt.Pending(), 0u);
        Doc().File.MicroScan_CloseFile();
        mode.reset();
        EXPECT_FALSE(QFileInfo::exists(temp));
        EXPECT_EQ(QDir(home.Path()).entryList({QStringLiteral("map*.evq")}),
                  (QStringList{QStringLiteral("map (kept 1).evq"), QStringLiteral("map.evq")}));
        if (withDecays) {
            EXPECT_EQ(MappingFileBytes(kept), MappingFileBytes(killed));
            ASSERT_TRUE(QFile::copy(bare, temp));
        }
    }

    // File > Open lists the kept scan, shows its four decays, and says it holds only those of
    // the eight points the map planned.
    prompt.Clear();
    NewMapping(14);
    prompt.QueueOpenFile(kept);
    prompt.QueueMsgBox(Ui::OK);
    Doc().MicroScan_LoadFile(QString());
    EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("The scan in ") + kept +
                                                QStringLiteral(" was cut short: it holds 4 decays of the 8 points planned.")});
    EXPECT_TRUE(prompt.Asks().front().Request.Filter.endsWith(QStringLiteral("|*.evq")));
    EXPECT_EQ(Doc().lMicroScanPoints, 4);
    for (qint32 k = 1; k <= 4; ++k) EXPECT_EQ(Doc().File.MicroScan_ReadData(k, false).Count(), kMappingTestChannels) << k;
    EXPECT_FALSE(Doc().File.MicroScan_ReadData(5, false).IsDimensioned());
}

// its own values in the maps.
class MappingMapsWriting : public MicroscopeMappingTest {
protected:
    // The library hands out a row of `count` positions.
    void UseRow(qint32 count) {
        fakeLibrary = std::make_unique<FakeOculith>();
        FakeOculith& fake = *fakeLibrary;
        fake.Selection.Count = count;
        for (qint32 k = 0; k < count; ++k) {
            fake.Selection.X.push_back(static_cast<qint16>(10 * (k + 1)));
            fake.Selection.Y.push_back(5);
            fake.Selection.Z.push_back(0);
        }
        fake.LifetimeAnswer = 20.0;   // channels: every measured point has a lifetime above 0
        instruments.Answer.MicroscopeLibrary = &fake;
    }
    // The points whose lifetime the open scan file's maps hold now; -1 before the maps exist.
    int PointsInFileMaps() {
        Storage* info = Doc().File.stgMicroScanDecayInfo.get();
        const std::shared_ptr<Stream> s = info ? info->OpenStream(QStringLiteral("Lifetimes")) : nullptr;
        if (!s) return -1;
        const VbArray<float> lifetimes = s->ReadBufSng();
        int measured = 0;
        for (float v : lifetimes) measured += v > 0.0f ? 1 : 0;
        return measured;
    }
    void TearDown() override {
        instruments.Answer.MicroscopeLibrary = &microscope;
        MicroscopeMappingTest::TearDown();
    }
    std::unique_ptr<FakeOculith> fakeLibrary;
};

// Whatever the schedule of the whole maps, each point's values reach the file's maps with its
// decay, so the file's maps hold every decay it holds at any moment.
TEST_F(MappingMapsWriting, TheFilesMapsHoldEveryPointSavedWhenEverTheWholeMapsAreWritten) {
    struct Case {
        const char* name;
        MicroscopeMappingMode::MapsSchedule schedule;
        qint64 msPerPoint;                 // the program's clock during each acquisition
        int stopAt;                        // Stop while this point is measured (0: none)
        std::vector<int> seenDuring;       // the points the file's maps hold while point k is measured
        int atEnd;                         // ... and after the run
    };
    const std::vector<int> everyPoint{-1, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Case cases[] = {
        {"whole maps every third point", {3, 16, 3600000}, 1000, 0, everyPoint, 10},
        {"whole maps every minute", {1000, 16, 60000}, 25000, 0, everyPoint, 10},
        {"whole maps every sixteenth of the map when that is more", {2, 4, 3600000}, 1000, 0, everyPoint, 10},
        {"stopped while the sixth point is measured", {3, 16, 3600000}, 1000, 6, {-1, 1, 2, 3, 4, 5}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseRow(10);
        visited.clear();
        std::vector<int> seen;
        OnAcquire = [&](int k) {
            clock.AdvanceMs(c.msPerPoint);
            seen.push_back(PointsInFileMaps());
            if (k == c.stopAt) {
                mode->Stop();
                mode->PollTick();
            }
        };
        NewMapping(14);
        mode->MapsWriting = c.schedule;
        Wizard(1.0f);
        OKs(c.stopAt ? 5 : 4);
        mode->StartMicroscopeScanning();
        EXPECT_EQ(seen, c.seenDuring);
        // The end: the file's maps are the document's, however the run ended.
        ASSERT_TRUE(Doc().File.IsOpen());
        EXPECT_EQ(PointsInFileMaps(), c.atEnd);
        Storage& info = *Doc().File.stgMicroScanDecayInfo;
        EXPECT_EQ(info.OpenStream(QStringLiteral("Lifetimes"))->ReadBufSng().Values(), Doc().Map.Lifetime.Values());
        EXPECT_EQ(info.OpenStream(QStringLiteral("Intensities"))->ReadBufSng().Values(), Doc().Map.Intensity.Values());
        EXPECT_EQ(info.OpenStream(QStringLiteral("IntensitiesDivTime"))->ReadBufSng().Values(), Doc().Map.IntensityDivTime.Values());
        EXPECT_EQ(info.OpenStream(QStringLiteral("PeakValues"))->ReadBufSng().Values(), Doc().Map.Peak.Values());
        EXPECT_EQ(info.OpenStream(QStringLiteral("Xs"))->ReadBufInt().Values(), Doc().Map.X.Values());
        // Every decay measured is in the file.
        for (int n = 1; n <= c.atEnd; ++n) EXPECT_EQ(Doc().File.MicroScan_ReadData(n, false).Count(), kMappingTestChannels) << n;
        Doc().File.MicroScan_CloseFile();
        mode.reset();
        prompt.Clear();
    }
    OnAcquire = nullptr;
}

// An error of the library ends the run at the click that started it: the maps of the points
// whose decays are in the file are written all the same.
TEST_F(MappingMapsWriting, AnErrorMidMapStillLeavesTheMeasuredPointsInTheFilesMaps) {
    UseRow(10);
    fakeLibrary->OnCommand = [](const QString& entry) {
        if (entry.startsWith(QStringLiteral("UpdateProgress(7,"))) throw OculithError(5, QStringLiteral("The progress view is gone"));
    };
    NewMapping(14);
    mode->MapsWriting = {4, 16, 3600000};
    Wizard(1.0f);
    OKs(2);
    EXPECT_THROW(mode->StartMicroscopeScanning(), AppError);
    ASSERT_TRUE(Doc().File.IsOpen());
    EXPECT_EQ(PointsInFileMaps(), 6);   // written at points 1 and 5, then the six measured
    EXPECT_EQ(Doc().File.MicroScan_ReadData(6, false).Count(), kMappingTestChannels);
    Doc().File.MicroScan_CloseFile();
}

// Written every so many points, the finished file holds byte for byte the streams and storages
// of the file written with the maps at every point, made in the same order (read by
// python3-olefile; where the engine placed the sectors, and the storages' times, may differ).
TEST_F(MappingMapsWriting, TheFinishedFileHoldsWhatTheFileWrittenWithTheMapsAtEveryPointHolds) {
    QString paths[2];
    const MicroscopeMappingMode::MapsSchedule schedules[2] = {{1, 1, 0}, {}};
    for (int k = 0; k < 2; ++k) {
        UseRow(70);
        NewMapping(14);
        mode->MapsWriting = schedules[k];
        // The same name in two folders: the file records its name.
        QDir(home.Path()).mkdir(QString::number(k));
        paths[k] = home.Path() + QStringLiteral("/%1/map.evq").arg(k);
        Wizard(1.0f, false, true, paths[k]);
        OKs(4);
        mode->StartMicroscopeScanning();
        ASSERT_EQ(Doc().lMicroScanPoints, 70);
        Doc().File.MicroScan_CloseFile();
        mode.reset();
        prompt.Clear();
    }
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sys, olefile, hashlib\n"
                             "for f in sys.argv[1:]:\n"
                             "    o = olefile.OleFileIO(f)\n"
                             "    rows = []\n"
                             "    for p in o.listdir(streams=True, storages=True):\n"
                             "        sid = o._find(p)\n"
                             "        data = o.openstream(p).read() if o.get_type(p) == olefile.STGTY_STREAM else b''\n"
                             "        rows.append((sid, '/'.join(p), o.get_type(p), hashlib.sha256(data).hexdigest()))\n"
                             "    print(len(rows), hash(tuple(sorted(rows))))\n"),
              paths[0], paths[1]});
    const bool ran = py.waitForFinished(TestMain::kOutsideProgramMs) && py.exitCode() == 0;
    KV_REQUIRE_TOOL(ran, "python3-olefile");
    const QStringList lines = QString::fromUtf8(py.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_GT(lines[0].section(QLatin1Char(' '), 0, 0).toInt(), 70 * 4);   // every decay's storage and streams
    EXPECT_EQ(lines[0], lines[1]);
}

// A scan whose maps never reached its file opens with maps worked out from the decays it holds:
// each point's counts, its counts a second and its lifetime as a run gives it (the library's
// method, in the scan's own channel width); the box says so, and that the scan was cut short.
// Its points are drawn where its position maps put them; a scan that lacks them (a decay keeps
// no position) is drawn on no map, which would pile every point on one spot: the box says so,
// and its decays are listed in the tree, each read from the file when clicked.
TEST_F(MicroscopeMappingTest, AScanWithoutMapsOpensWithMapsWorkedOutFromItsDecaysDrawnWhereItsPointsLie) {
    struct Case {
        const char* Name;
        std::vector<const char*> Dropped;   // DecayInfo streams taken out of the whole maps
        const char* Said;                   // the box after its first sentence
    };
    const Case cases[] = {
        {"values lost, positions kept", {"Lifetimes", "PeakValues", "Intensities", "IntensitiesDivTime"},
         "Its maps were not saved: they are worked out from its decays."},
        {"no maps at all", {"Lifetimes", "PeakValues", "Intensities", "IntensitiesDivTime", "Xs", "Ys", "Zs"},
         "Its maps were not saved, nor where its points lie: no map of them is drawn, and its decays are listed under Decays."},
        {"values kept, positions lost", {"Xs", "Ys"},
         "Where its points lie was not saved: no map of them is drawn, and its decays are listed under Decays."},
    };
    const std::vector<double> taus{1.5, 3.0, 6.0};
    const std::vector<qint16> xs{300, 340, 380, 300, 340}, ys{200, 200, 200, 240, 240};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<double> sums;
        {
            MicroScanFile f;
            MicroScan::Creation cr;
            cr.Measured = MicroScan::Kind::Tcspc;
            cr.TCal = kMappingTestTCal;
            ASSERT_TRUE(f.MicroScan_CreateFile(File(), cr));
            // The five points planned, placed on the photo before the first is measured.
            MicroScan::Maps planned = MicroScan::Maps::Dimensioned(4);
            for (qint32 k = 0; k < 5; ++k) {
                planned.X(k) = xs[size_t(k)];
                planned.Y(k) = ys[size_t(k)];
            }
            for (size_t k = 0; k < taus.size(); ++k) {
                VbArray<float> d(1, kMappingTestChannels);
                double sum = 0.0;
                for (int ch = 1; ch <= kMappingTestChannels; ++ch) {
                    d(ch) = static_cast<float>(std::round(5000.0 * std::exp(-(ch - 1) * kMappingTestTCal / taus[k])));
                    sum += d(ch);
                }
                sums.push_back(sum);
                planned.Lifetime(qint32(k)) = static_cast<float>(taus[k]);
                planned.Intensity(qint32(k)) = static_cast<float>(sum);
                planned.Peak(qint32(k)) = 5000.0f;
                planned.IntensityDivTime(qint32(k)) = static_cast<float>(sum / 2.0);
                ASSERT_TRUE(f.MicroScan_SaveDecayData(d, qint32(k) + 1, 2.0f, planned, true));
            }
            ASSERT_TRUE(f.MicroScan_SaveCount(5));
            for (const char* stream : c.Dropped) f.stgMicroScanDecayInfo->DestroyElement(QString::fromLatin1(stream));
            f.MicroScan_CloseFile();
        }
        NewMapping(14);
        prompt.Clear();
        OKs(1);
        Doc().MicroScan_LoadFile(File());
        EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("The scan in ") + File() +
                                                    QStringLiteral(" was cut short: it holds 3 decays of the 5 points planned. ") +
                                                    QString::fromLatin1(c.Said)});
        ASSERT_EQ(Doc().lMicroScanPoints, 3);
        for (size_t k = 0; k < taus.size(); ++k) {
            EXPECT_NEAR(Doc().Map.Lifetime(qint32(k)), taus[k], 0.1 * taus[k]) << k;
            EXPECT_FLOAT_EQ(Doc().Map.Intensity(qint32(k)), static_cast<float>(sums[k])) << k;
            EXPECT_FLOAT_EQ(Doc().Map.IntensityDivTime(qint32(k)), static_cast<float>(sums[k] / 2.0)) << k;
            EXPECT_FLOAT_EQ(Doc().Map.Peak(qint32(k)), 5000.0f) << k;
        }
        const bool placed = std::find(c.Dropped.begin(), c.Dropped.end(), std::string_view("Xs")) == c.Dropped.end();
        if (placed) {
            // Both maps draw the points where the file puts them.
            ASSERT_NE(tree.HandleByKey(QStringLiteral("MAPS")), 0);
            microscope.Calls.clear();
            Doc().HandleMicroScanClick(tree.HandleByKey(QStringLiteral("3DMAPS")), false);
            EXPECT_EQ(microscope.MapPoints(), 3);
            EXPECT_EQ(microscope.MapX(), (std::vector<qint16>{300, 340, 380}));
            EXPECT_EQ(microscope.MapY(), (std::vector<qint16>{200, 200, 200}));
            Doc().HandleMicroScanClick(tree.HandleByKey(QStringLiteral("2DMAPS")), false);
            EXPECT_TRUE(microscope.Calls.contains(QStringLiteral("Map2D.Show(2D map,3)"))) << microscope.Calls.join('|').toStdString();
            for (qint32 k = 0; k < 3; ++k) {
                EXPECT_EQ(Doc().Map.X(k), xs[size_t(k)]) << k;
                EXPECT_EQ(Doc().Map.Y(k), ys[size_t(k)]) << k;
            }
            EXPECT_EQ(Children(QStringLiteral("DECAYS")), QStringList{});
        } else {
            // No map, and every decay is reached from the tree.
            EXPECT_EQ(tree.HandleByKey(QStringLiteral("MAPS")), 0);
            EXPECT_EQ(tree.HandleByKey(QStringLiteral("3DMAPS")), 0);
            EXPECT_EQ(Children(QStringLiteral("DECAYS")),
                      (QStringList{QStringLiteral("DECAY1"), QStringLiteral("DECAY2"), QStringLiteral("DECAY3")}));
            EXPECT_EQ(tree.Text(tree.HandleByKey(QStringLiteral("DECAY2"))), QStringLiteral("Decay 2"));
            Doc().HandleMicroScanClick(tree.HandleByKey(QStringLiteral("DECAY2")), false);
            const std::vector<double> shown = graph.Plot(QStringLiteral("Active")).YData();
            ASSERT_EQ(shown.size(), size_t(kMappingTestChannels));
            EXPECT_DOUBLE_EQ(shown[0], 5000.0);
            EXPECT_DOUBLE_EQ(shown[1], std::round(5000.0 * std::exp(-kMappingTestTCal / taus[1])));
            EXPECT_FALSE(microscope.MapsShown());
        }
        Doc().File.MicroScan_CloseFile();
        mode.reset();
    }
}

// A point map of 9 points stopped after its third, written by the program's writer and then
// robbed of parts by the compound-file engine: whatever else is missing, its one box gives one
// account of what it holds (the points planned, by its count or else by its positions, and the
// decays it holds), then what its maps lack, in whole sentences.
TEST_F(MicroscopeMappingTest, AScanMissingPartsOpensWithOneAccountOfWhatItHolds) {
    const QString kValues[] = {QStringLiteral("Lifetimes"), QStringLiteral("PeakValues"), QStringLiteral("Intensities"),
                               QStringLiteral("IntensitiesDivTime")};
    struct Case {
        const char* Name;
        bool NoCount;                    // Information/NbOfDecays taken out
        bool NoValues;                   // the value maps taken out
        bool NoPositions;                // DecayInfo/Xs and Ys taken out
        bool NoDecays;                   // the Decays storage taken out
        qint32 Shown;                    // the points the document shows
        const char* Said;                // the box, %1 the file
    };
    const Case cases[] = {
        {"count and values lost, positions kept", true, true, false, false, 3,
         "The scan in %1 was cut short: it holds 3 decays of the 9 points planned. Its maps were not saved: they are worked out "
         "from its decays."},
        {"count lost, maps kept", true, false, false, false, 3, "The scan in %1 was cut short: it holds 3 decays of the 9 points planned."},
        {"count and positions lost", true, false, true, false, 3,
         "The scan in %1 holds 3 decays of points 1 to 3, and does not say how many points were planned: it may have been cut short. Where its "
         "points lie was not saved: no map of them is drawn, and its decays are listed under Decays."},
        {"positions lost, count kept", false, false, true, false, 3,
         "Where the points of the scan in %1 lie was not saved: no map of them is drawn, and its decays are listed under Decays."},
        {"decays lost, count kept", false, false, false, true, 0, "The scan in %1 holds no decay of the 3 points planned."},
        {"decays and count lost, positions kept", true, false, false, true, 0, "The scan in %1 holds no decay of the 9 points planned."},
        {"decays, count and positions lost", true, false, true, true, 0, "The scan in %1 holds no decay."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        {
            MicroScanFile f;
            MicroScan::Creation cr;
            cr.Measured = MicroScan::Kind::Tcspc;
            cr.TCal = kMappingTestTCal;
            ASSERT_TRUE(f.MicroScan_CreateFile(File(), cr));
            // The nine points planned are placed before the first is measured; three are.
            MicroScan::Maps planned = MicroScan::Maps::Dimensioned(8);
            for (qint32 k = 0; k < 9; ++k) {
                planned.X(k) = static_cast<qint16>(300 + 40 * (k % 3));
                planned.Y(k) = static_cast<qint16>(200 + 40 * (k / 3));
            }
            for (qint32 k = 0; k < 3; ++k) {
                VbArray<float> d(1, kMappingTestChannels);
                for (int ch = 1; ch <= kMappingTestChannels; ++ch) d(ch) = static_cast<float>(1000 * (k + 1) / ch);
                planned.Intensity(k) = 100.0f * (k + 1);
                ASSERT_TRUE(f.MicroScan_SaveDecayData(d, k + 1, 2.0f, planned, true));
            }
            ASSERT_TRUE(f.MicroScan_SaveCount(3));
            f.MicroScan_CloseFile();
        }
        {
            Cfb::File file;
            ASSERT_TRUE(Cfb::File::Open(QFile::encodeName(File()).toStdString(), false, file).Ok());
            Cfb::Storage root = file.Root(), info, decayInfo;
            ASSERT_TRUE(root.OpenStorage(u"Information", info).Ok());
            ASSERT_TRUE(root.OpenStorage(u"DecayInfo", decayInfo).Ok());
            if (c.NoCount) ASSERT_TRUE(info.DestroyElement(u"NbOfDecays").Ok());
            if (c.NoValues)
                for (const QString& name : kValues) ASSERT_TRUE(decayInfo.DestroyElement(name.toStdU16String()).Ok());
            if (c.NoPositions)
                for (const char16_t* name : {u"Xs", u"Ys"}) ASSERT_TRUE(decayInfo.DestroyElement(name).Ok());
            if (c.NoDecays) ASSERT_TRUE(root.DestroyElement(u"Decays").Ok());
            info = Cfb::Storage();
            decayInfo = Cfb::Storage();
            root = Cfb::Storage();
            ASSERT_TRUE(file.Close().Ok());
        }
        NewMapping(14);
        prompt.Clear();
        OKs(1);
        Doc().MicroScan_LoadFile(File());
        EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QString::fromLatin1(c.Said).arg(File())});
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Open MicroScan File"));
        EXPECT_EQ(Doc().lMicroScanPoints, c.Shown);
        EXPECT_TRUE(Doc().File.IsOpen());
        Doc().File.MicroScan_CloseFile();
        mode.reset();
    }
}

// A real full disk: a small memory filesystem, mounted when the tests run as root, with an
// earlier scan at the path. The decays of a 32 x 32 map fill it part-way; the map ends with the
// decays saved, and the file that takes the path opened again claims those points only, with
// their lifetimes, counts and peaks in its maps: the run kept room for its count and maps.
class MappingOnASmallDisk : public MicroscopeMappingTest {
protected:
    bool Mount(const char* size) {
        folder = home.Path() + QStringLiteral("/disk");
        return disk.Mount(folder, size);
    }
    QString folder;
    SmallDisk disk;   // let go after the test's own tear-down, before its home goes
};

TEST_F(MappingOnASmallDisk, AMapThatFillsARealDiskEndsClaimingTheDecaysItSavedWithTheirValues) {
    if (!Mount("100k")) GTEST_SKIP() << "a filesystem can be mounted by root only";
    const QString path = folder + QStringLiteral("/M.evq");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(8 * 1024, 'e'));
    }
    microscope.Script.GridColumns = 32;
    microscope.Script.GridRows = 32;
    NewMapping(14);
    Wizard(1.0f, false, true, path);
    OKs(6);
    mode->StartMicroscopeScanning();
    const QStringList boxes = prompt.MsgBoxTexts().mid(2);
    const QString all = boxes.join(QLatin1Char('|'));
    const qint32 kept = Doc().lMicroScanPoints;
    ASSERT_GT(kept, 1) << all.toStdString();
    ASSERT_LT(kept, 1024) << all.toStdString();
    EXPECT_EQ(boxes, (QStringList{QStringLiteral("Decay %1 could not be saved in the scan file %2 (%3).")
                                      .arg(kept + 1)
                                      .arg(path, QStringLiteral("the disk is full")),
                                  QStringLiteral("Only %1 decays have been measured.").arg(kept),
                                  QStringLiteral("Microscope scan measurement stopped early, acquired data retained."),
                                  QStringLiteral("Please switch OFF the detector high voltage BEFORE switching the light back ON.")}));
    const MicroScan::Maps measured = Doc().Map;
    if (Doc().File.IsOpen()) Doc().File.MicroScan_CloseFile();
    mode.reset();
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".data")));

    // The file at the path, opened afresh: the saved decays and their values, no more.
    MicroScanFile back;
    back.sMicroScanFilename = path;
    ASSERT_TRUE(back.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
    const MicroScan::Loaded stored = back.ReadBack(MicroScan::Kind::Tcspc);
    EXPECT_EQ(stored.Points, kept);
    EXPECT_EQ(stored.Planned, 0);
    EXPECT_FALSE(stored.MapsFromDecays);
    for (qint32 k = 0; k < 1024; ++k) {
        if (k < kept) {
            EXPECT_GT(stored.Map.Lifetime(k), 0.0f) << k;
            EXPECT_GT(stored.Map.Intensity(k), 0.0f) << k;
            EXPECT_GT(stored.Map.Peak(k), 0.0f) << k;
            EXPECT_EQ(stored.Map.Lifetime(k), measured.Lifetime(k)) << k;
            EXPECT_EQ(stored.Map.Intensity(k), measured.Intensity(k)) << k;
        } else {
            EXPECT_EQ(stored.Map.Lifetime(k), -1.0f) << k;
        }
    }
    EXPECT_EQ(back.MicroScan_ReadData(kept, false).Count(), kMappingTestChannels);
    EXPECT_FALSE(back.MicroScan_ReadData(kept + 1, false).IsDimensioned());
    back.MicroScan_CloseFile();

    // File > Open shows those points without a word: the scan holds what it says.
    NewMapping(14);
    prompt.Clear();
    Doc().MicroScan_LoadFile(path);
    EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty()) << prompt.MsgBoxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Doc().lMicroScanPoints, kept);
    if (Doc().File.IsOpen()) Doc().File.MicroScan_CloseFile();
}



// A map that measured and saved every point but whose file lacks its last writes when it is
// closed (here the maps, refused by a disk with no room left) is kept beside the earlier file.
// It was not stopped: the end calls it complete and says where it is kept.
TEST_F(MicroscopeMappingTest, ACompleteMapKeptAsideAtItsCloseIsCalledCompleteAndSaysWhereItIs) {
    struct MapsRefusedAtTheEnd : FakeOculith {
        std::function<void()> OnHide;
        void HideProgress() override {
            FakeOculith::HideProgress();
            if (OnHide) OnHide();
        }
    } fake;
    SelectEightInARow(fake);
    fake.LifetimeAnswer = 20.0;
    instruments.Answer.MicroscopeLibrary = &fake;
    const QString temp = File() + QStringLiteral(".data");
    bool refused = false;
    // Once every point is saved, before the file is closed.
    fake.OnHide = [&] {
        DiskFullFrom full(QFileInfo(temp).size());
        if (!full.Set()) return;
        try {
            refused = !Doc().File.MicroScan_SaveGlobalDataOnly(MicroScan::Maps::Dimensioned(8192), 8);
        } catch (const AppError&) {
            refused = true;
        }
    };
    {
        QFile old(File());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("an earlier 19 bytes");
    }
    NewMapping(14);
    Wizard(1.0f);
    OKs(8);
    mode->StartMicroscopeScanning();
    ASSERT_TRUE(refused);
    const QString kept = home.Path() + QStringLiteral("/map (kept 1).evq");
    const QStringList boxes = prompt.MsgBoxTexts();
    const QString all = boxes.join(QLatin1Char('|'));
    ASSERT_TRUE(QFileInfo::exists(kept)) << all.toStdString();
    // One box tells the map's end: complete, why the scan could not take its name, and where
    // it is kept.
    EXPECT_EQ(boxes.filter(QStringLiteral("could not be saved as")).size(), 1) << all.toStdString();
    const QString head = QStringLiteral("Microscope scan measurement complete. The microscope scan could not be saved as %1: ").arg(File());
    const QStringList ends = boxes.filter(head);
    ASSERT_EQ(ends.size(), 1) << all.toStdString();
    EXPECT_TRUE(ends[0].startsWith(head)) << all.toStdString();
    EXPECT_TRUE(ends[0].endsWith(QStringLiteral(" is kept as %1, where File > Open finds it.").arg(kept))) << all.toStdString();
    EXPECT_TRUE(boxes.filter(QStringLiteral("stopped early")).isEmpty()) << all.toStdString();
    QFile old(File());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("an earlier 19 bytes"));
    if (Doc().File.IsOpen()) Doc().File.MicroScan_CloseFile();
    instruments.Answer.MicroscopeLibrary = &microscope;
}


// Wherever the disk fills, before or after the run took the room for its maps, the box of the
// point that could not be saved says why in the user's words, never in the writer's own.
TEST_F(MappingOnASmallDisk, APointTheFullDiskRefusesIsToldInTheUsersWordsWhateverFilledFirst) {
    if (!Mount("100k")) GTEST_SKIP() << "a filesystem can be mounted by root only";
    const QString path = folder + QStringLiteral("/M.evq");
    bool reserveRefused = false;
    // Room for no decay; for the first decay but not the room for the maps.
    for (const qint64 room : {16 * 1024, 48 * 1024}) {
        SCOPED_TRACE(room);
        disk.Empty();
        QFile::remove(path);
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(1024, 'e'));
        }
        ASSERT_TRUE(disk.Fill(room));
        microscope.Script.GridColumns = 32;
        microscope.Script.GridRows = 32;
        prompt.Clear();
        LogSince log;
        NewMapping(14);
        Wizard(1.0f, false, true, path);
        OKs(6);
        mode->StartMicroscopeScanning();
        const QStringList lines = log.Take();
        if (!lines.filter(QStringLiteral("MicroScan_ReserveRoom")).isEmpty()) reserveRefused = true;
        const QStringList boxes = prompt.MsgBoxTexts();
        const QString all = boxes.join(QLatin1Char('|'));
        const QStringList refused = boxes.filter(QStringLiteral(" could not be saved in the scan file "));
        ASSERT_EQ(refused.size(), 1) << all.toStdString();
        EXPECT_TRUE(refused[0].endsWith(QStringLiteral(" could not be saved in the scan file ") + path + QStringLiteral(" (the disk is full).")))
            << all.toStdString();
        EXPECT_FALSE(all.contains(QStringLiteral("Device I/O error"))) << all.toStdString();
        EXPECT_FALSE(all.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << all.toStdString();
        if (Doc().File.IsOpen()) Doc().File.MicroScan_CloseFile();
        mode.reset();
    }
    // One of the disks took the first point but not the room for the maps.
    EXPECT_TRUE(reserveRefused);
}

} // namespace

// A start over brings the earlier answers back into the wizard, which holds them as it holds the
// user's clicks: they reach the settings with the wizard's Start, in its one write.
TEST(MappingRunStartOver, TheEarlierAnswersComeBackAndAreWrittenByTheWizardsStartAlone) {
    const TestHome home;
    MappingRun::Parameters earlier;
    earlier.FileName = QStringLiteral("/data/again.evq");
    earlier.RTPresetPrompt = 3;
    earlier.PeakPresetDecay = 5000;
    earlier.DecayWavelength = 520;
    earlier.ProcLifetime = true;
    earlier.LifetimeAlgo = QStringLiteral("integral tau");
    Ui::ScriptedPrompt prompt;
    FMicroScanWizard wizard(FMicroScanWizard::Surroundings{});
    int writes = 0;
    Reg::Hive::SetBeforeReplace([&writes] { ++writes; });
    earlier.ToWizard(wizard);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(MappingRun::Parameters::FromWizard(wizard).PeakPresetDecay, 5000);
    EXPECT_EQ(MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\Microscope"), QStringLiteral("ProcLifetime"), 0),
              QStringLiteral("0"));
    wizard.RuntimeOption()->click();
    ASSERT_TRUE(wizard.NextStep()) << prompt.MsgBoxTexts().join(QLatin1Char('|')).toStdString();
    Reg::Hive::SetBeforeReplace(nullptr);
    EXPECT_EQ(writes, 1);
    const std::pair<const char*, const char*> saved[] = {{"ProcLifetime", "True"}, {"LifetimeAlgo", "integral tau"}, {"DecayWavelength", "520"}};
    for (const auto& [key, value] : saved)
        EXPECT_EQ(MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\Microscope"), QString::fromLatin1(key), QStringLiteral("-")),
                  QString::fromLatin1(value))
            << key;
}
