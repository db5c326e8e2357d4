// Sequential TCSPC in the window on the simulated card and counter board: the data-set file
// read back by python3-olefile (Times, the per-scan streams, ElementCount), a scan stopped in
// the middle, the handshake on the digital lines in each mode, the blind path on the configured
// card, and the messages of the item view.
#include "../documents/DataSetDump.h"
#include "AFMain_ModeHost.h"
#include "ICardDriver.h"
#include "NoChannelsDriver.h"
#include "NullTDCDriver.h"
#include "FFileReplace.h"
#include "FScanTCSPCWiz.h"
#include "Hive.h"
#include "CounterBoard.h"
#include "MNIDAQ.h"
#include "MStorage.h"
#include "Mode.h"
#include "RunFixture.h"
#include "SequentialTcspcMode.h"
#include "SimCounterBoard.h"
#include "SmallDisk.h"
#include "Storage.h"
#include "Stream.h"
#include "LeftoverFile.h"
#include "UnsavedData.h"
#include "WaitUntil.h"
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QSpinBox>
#include <QTimer>
#include <cstring>
#include <functional>

namespace {

// The counter board's digital lines, traced into the window's event trace: "out0=1", "in1=0".
// Reads of the same level one after the other are one entry.
class SeqTracedLines : public SimCounterBoard {
public:
    explicit SeqTracedLines(std::vector<std::string>& trace) : m_trace(trace) {}
    qint16 DIG_Out_Line(qint16 device, qint16 port, qint16 line, qint16 level) override {
        Add("out" + std::to_string(line) + "=" + std::to_string(level));
        return SimCounterBoard::DIG_Out_Line(device, port, line, level);
    }
    qint16 DIG_In_Line(qint16 device, qint16 port, qint16 line, qint16& level) override {
        const qint16 status = SimCounterBoard::DIG_In_Line(device, port, line, level);
        Add("in" + std::to_string(line) + "=" + std::to_string(level));
        return status;
    }
    qint16 DIG_Line_Config(qint16 device, qint16 port, qint16 line, qint16 direction) override {
        Add("config" + std::to_string(line) + (direction ? "=out" : "=in"));
        return SimCounterBoard::DIG_Line_Config(device, port, line, direction);
    }

private:
    void Add(const std::string& entry) {
        if (m_trace.empty() || m_trace.back() != entry) m_trace.push_back(entry);
    }
    std::vector<std::string>& m_trace;
};

// One stream of the file as olefile read it.
struct SeqElement {
    QByteArray Bytes;
    bool Present = false;
};

qint64 SeqI64(const QByteArray& b, int at) {
    qint64 v = 0;
    std::memcpy(&v, b.constData() + at, 8);
    return v;
}
double SeqF64(const QByteArray& b, int at) {
    double v = 0;
    std::memcpy(&v, b.constData() + at, 8);
    return v;
}
qint32 SeqI32(const QByteArray& b, int at) {
    qint32 v = 0;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

class SequentialTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        keeper.Clear();
        MGlobals::CounterBoardDevice = 1;
        MNIDAQ::InstallBoard(&lines);
        presentMode.emplace(w, MGlobals::EMode::SequentialTCSPC);
        MakeCard();
        card->setPeakPreset(0);
        ActiveMode(w)->Init(QStringLiteral("Sequential TCSPC"), 0);
        item = tree.HandleByKey(QStringLiteral("Plot-1"));
        // Simulated time passes at every turn of the event loop; the outside master acts on it.
        QObject::connect(&pump, &QTimer::timeout, [this] {
            // Simulated time passes in small steps; the card's poll and every wait look at it
            // after each step.
            clock.AdvanceMs(10);
            if (card && card->DAQTimerInterval() != 0) card->DAQTimer_ThatTime();
            WaitUntil::Wake();
            if (Outside) Outside(clock.MonotonicMs());
        });
        pump.start(0);
    }
    void TearDown() override {
        pump.stop();
        MNIDAQ::InstallBoard(nullptr);
        MGlobals::CounterBoardDevice = -1;
        RunTest::TearDown();
    }

    struct Choice {
        bool Master = true, Triggered = false, Blind = false;
        double RunTime = 5.0;
        int Scans = 3;
    };
    // The wizard answered with the choice, the file chosen through its browse button.
    void Answer(const Choice& c) {
        prompt.QueueModal([c](QDialog& d) {
            auto* wiz = qobject_cast<FScanTCSPCWiz*>(&d);
            EXPECT_NE(wiz, nullptr);
            if (!wiz) return int(QDialog::Rejected);
            wiz->chkMasterMode->setChecked(c.Master);
            wiz->MasterModeClicked();
            wiz->chkTriggered->setChecked(c.Triggered);
            wiz->cwRT->setValue(c.RunTime);
            wiz->chkAcqBlind->setChecked(c.Blind);
            wiz->cwNumScan->setValue(c.Scans);
            wiz->BrowseClick();
            EXPECT_TRUE(wiz->StartClick());
            return int(QDialog::Accepted);
        });
        prompt.QueueSaveFile(File());
    }
    // The same for a file that exists: the wizard's replace question answered Yes.
    void AnswerReplacing(const Choice& c) {
        prompt.QueueModal([c](QDialog& d) {
            auto* wiz = qobject_cast<FScanTCSPCWiz*>(&d);
            if (!wiz) return int(QDialog::Rejected);
            wiz->chkMasterMode->setChecked(true);
            wiz->MasterModeClicked();
            wiz->cwRT->setValue(c.RunTime);
            wiz->cwNumScan->setValue(c.Scans);
            wiz->BrowseClick();
            wiz->StartClick();
            return int(QDialog::Accepted);
        });
        prompt.QueueSaveFile(File());
        prompt.QueueModal([](QDialog& d) {
            auto* question = qobject_cast<FFileReplace*>(&d);
            EXPECT_NE(question, nullptr);
            if (question) question->ButtonClick(0);
            return int(QDialog::Accepted);
        });
    }
    // No file of the series is left at its temporary name, nor a note of one in the record of
    // unfinished files.
    void ExpectNoTemporaryLeft() {
        const QString temp = File() + QStringLiteral(".data");
        EXPECT_FALSE(QFileInfo::exists(temp));
        QFile record(LeftoverFile::UnfinishedRecord());
        if (!record.open(QIODevice::ReadOnly)) return;
        QString trouble;
        for (const LeftoverFile::UnfinishedNote& note : LeftoverFile::ParseUnfinished(record.readAll(), trouble))
            EXPECT_NE(note.Temp, temp);
    }
    QString File() const { return Target.isEmpty() ? home.Path() + QStringLiteral("/series.evq") : Target; }
    void Click() { ActiveMode(w)->ItemClick(item, false); }
    // A blind series of that many scans of that many seconds, run to its "Scan complete." box.
    void RunBlindSeries(int scans, double runTime) {
        Choice c;
        c.Blind = true;
        c.Scans = scans;
        c.RunTime = runTime;
        Answer(c);
        prompt.QueueMsgBox(Ui::OK);
        Click();
        EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Scan complete."));
    }
    QString ItemText() { return tree.Text(item); }

    // The Decays storage as olefile reads it.
    std::map<QString, SeqElement> Decays(const QString& path = QString()) {
        std::map<QString, SeqElement> out;
        const QStringList dump = DataSetDump::OlefileDump(path.isEmpty() ? File() : path);
        for (const QString& line : dump) {
            if (!line.startsWith(QStringLiteral("Decays/")) || line.endsWith(QLatin1Char('/'))) continue;
            const QString path = line.section(QLatin1Char(' '), 0, 0).mid(7);
            out[path] = SeqElement{QByteArray::fromHex(line.section(QLatin1Char(' '), 1).toLatin1()), true};
        }
        return out;
    }
    bool OlefilePresent() const { return !DataSetDump::PythonWithOlefile().isEmpty(); }
    // The count of scans the series' file holds and the bytes of its Times, read as the program
    // reads a data set; a count of -1 when there is no such file or value.
    std::pair<qint32, qint64> CountAndTimesOnDisk() const {
        const std::shared_ptr<Storage> root = MStorage::OpenStorageFile(File());
        const std::shared_ptr<Storage> decays = root ? root->OpenStorage(QStringLiteral("Decays")) : nullptr;
        const std::shared_ptr<Stream> count = decays ? decays->OpenStream(QStringLiteral("ElementCount")) : nullptr;
        const std::shared_ptr<Stream> times = decays ? decays->OpenStream(QStringLiteral("Times")) : nullptr;
        return {count ? count->ReadData(vbInteger).toInt() : -1, times ? qint64(times->Stat().Record().cbSize) : -1};
    }

    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (const std::string& e : trace)
            if (e.rfind("out", 0) == 0 || e.rfind("in", 0) == 0 || e.rfind("config", 0) == 0 || e == "AcquireStarted" ||
                e == "AcquireComplete")
                out.push_back(e);
        return out;
    }

    SeqTracedLines lines{trace};
    // The file the series is written to, when not the home folder's "series.evq".
    QString Target;
    QTimer pump;
    std::function<void(qint64 ms)> Outside;
    qint32 item = 0;
    // Stop pressed `afterMs` into the acquisition the item shows as `acquiring`; StopDueAt is
    // the clock's time it was due (-1 while that scan has not begun).
    void StopInto(const QString& acquiring, qint64 afterMs) {
        Outside = [this, acquiring, afterMs](qint64 ms) {
            if (StopDueAt < 0 && ItemText() == acquiring) StopDueAt = ms + afterMs;
            if (StopDueAt >= 0 && ms >= StopDueAt && card->IsRunning()) w.DispatchTool(QStringLiteral("Stop"));
        };
    }
    qint64 StopDueAt = -1;
};

TEST_F(SequentialTest, TheTreeHasOneStartingItem) {
    const qint32 r = tree.HandleByKey(QStringLiteral("ROOT"));
    EXPECT_EQ(tree.Text(r), QStringLiteral("Sequential TCSPC Measurement"));
    EXPECT_TRUE(tree.Bold(r));
    EXPECT_TRUE(tree.Expanded(r));
    EXPECT_EQ(ItemText(), QStringLiteral("Click me to start"));
    EXPECT_EQ(tree.ForeColor(item), 0x000080u);
    EXPECT_EQ(tree.Selected(), item);
    EXPECT_EQ(w.hCurrentItem, item);
    EXPECT_EQ(Item(item)->ItemType(), TreeItemType::Decay);
    EXPECT_EQ(PresentMode(w), MGlobals::EMode::SequentialTCSPC);
}

TEST_F(SequentialTest, ThreeScansTheLastStoppedInTheMiddle) {
    KV_REQUIRE_TOOL(OlefilePresent(), "python3-olefile");
    Answer(Choice{});
    prompt.QueueMsgBox(Ui::OK);   // "Scan stopped."
    // Scan 3 is stopped two seconds into its acquisition.
    StopInto(QStringLiteral("Acquiring...3 of 3"), 2000);
    Click();

    EXPECT_EQ(ItemText(), QStringLiteral("Stopped"));
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Scan stopped."));
    // The stopped scan's counts are in the item and not in the file.
    EXPECT_EQ(UnsavedData::Names(w), QStringList{QStringLiteral("Stopped")});
    EXPECT_EQ(prompt.LastAsk().Style, Ui::Exclamation);
    EXPECT_FALSE(MGlobals::fSystemBusy);
    EXPECT_FALSE(card->IsRunning());

    std::map<QString, SeqElement> d = Decays();
    // Times: the frequency, the read cost, then a start and an end per whole scan; none for the
    // stopped one.
    const QByteArray times = d[QStringLiteral("Times")].Bytes;
    ASSERT_EQ(times.size(), 8 + 8 + 2 * 16);
    EXPECT_EQ(SeqI64(times, 0), 1000000000);
    EXPECT_EQ(SeqF64(times, 8), 0.0);   // two reads of the fake clock cost nothing
    for (int s = 0; s < 2; ++s) {
        const qint64 length = SeqI64(times, 16 + 16 * s + 8) - SeqI64(times, 16 + 16 * s);
        EXPECT_GE(length, 5000000000LL) << s;
        EXPECT_LT(length, 5200000000LL) << s;
    }
    EXPECT_GE(SeqI64(times, 16 + 16), SeqI64(times, 16 + 8));   // scan 2 begins after scan 1 ended

    // Two scans of Single counts with their bounds; the stopped scan has no stream.
    for (const char* n : {"1", "2"}) {
        const QByteArray s = d[QString::fromLatin1(n)].Bytes;
        ASSERT_GE(s.size(), 8) << n;
        const qint32 lo = SeqI32(s, 0), hi = SeqI32(s, 4);
        EXPECT_EQ(lo, 1);
        EXPECT_EQ(s.size(), 8 + 4 * (hi - lo + 1)) << n;
        float sum = 0;
        for (int k = 0; k <= hi - lo; ++k) {
            float v = 0;
            std::memcpy(&v, s.constData() + 8 + 4 * k, 4);
            sum += v;
        }
        EXPECT_GT(sum, 0.0f) << n;
    }
    EXPECT_FALSE(d.count(QStringLiteral("3")));
    const QByteArray count = d[QStringLiteral("ElementCount")].Bytes;
    ASSERT_EQ(count.size(), 2);
    EXPECT_EQ(count.at(0), 2);
    EXPECT_EQ(count.at(1), 0);
    // The skeleton of every data set is there.
    DataSetDump::ExpectOlefileAgrees(File());

    // A second click: the measurement is complete.
    prompt.QueueMsgBox(Ui::OK);
    Click();
    EXPECT_EQ(prompt.LastAsk().Text,
              QStringLiteral("Measurement is complete -- you must select File|New if you want a new measurement."));
}

// A scan's times are the card's, whatever a write of the settings costs: here each write takes
// 400 ms of the program's clock (a settings file of many megabytes), and the card's start writes
// once the card counts. Each scan is recorded as long as the card counted, its run-time preset,
// in master mode and in a blind series alike.
class SequentialSlowSettings : public SequentialTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SequentialSlowSettings, AScansRecordedTimeIsTheCards) {
    KV_REQUIRE_TOOL(OlefilePresent(), "python3-olefile");
    Choice c;
    c.Blind = GetParam();
    c.RunTime = 2.0;
    c.Scans = 2;
    Answer(c);
    prompt.QueueMsgBox(Ui::OK);   // "Scan complete."
    int writes = 0;
    Reg::Hive::SetBeforeReplace([this, &writes] {
        ++writes;
        clock.AdvanceMs(400);
    });
    // The longest a scan's card counted, as the card tells it while it runs.
    double counted = 0.0;
    Outside = [this, &counted](qint64) {
        if (card->IsRunning()) counted = std::max(counted, double(card->runtime()));
    };
    Click();
    Reg::Hive::SetBeforeReplace(nullptr);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Scan complete."));
    EXPECT_GE(writes, 1) << "the first scan's start writes the settings";
    const QByteArray times = Decays()[QStringLiteral("Times")].Bytes;
    ASSERT_EQ(times.size(), 16 + 2 * 16);
    for (int s = 0; s < 2; ++s) {
        const qint64 length = SeqI64(times, 16 + 16 * s + 8) - SeqI64(times, 16 + 16 * s);
        EXPECT_GE(length, 2000000000LL) << "scan " << s + 1;
        EXPECT_LT(length, 2100000000LL) << "scan " << s + 1;
    }
    // And the card counted what was recorded (a blind scan is timed by the program).
    EXPECT_NEAR(counted, 2.0, 0.05);
}

INSTANTIATE_TEST_SUITE_P(PolledAndBlind, SequentialSlowSettings, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Blind" : "Polled"; });

TEST_F(SequentialTest, ACompleteSeriesReplacesTheChosenFileWhole) {
    KV_REQUIRE_TOOL(OlefilePresent(), "python3-olefile");
    {
        QFile old(File());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an old file with stale streams");
    }
    Choice c;
    c.Scans = 2;
    c.RunTime = 1.0;
    AnswerReplacing(c);
    prompt.QueueMsgBox(Ui::OK);                  // "Scan complete."
    Click();
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Scan complete."));
    EXPECT_EQ(ItemText(), QStringLiteral("Complete"));
    EXPECT_EQ(tree.Overlay(item), int(MTVOverlay::IsSaved));
    // The series is in its file: quitting asks about nothing unsaved.
    EXPECT_EQ(UnsavedData::Question(w, QStringLiteral("Do you really want to quit?")), QString());
    std::map<QString, SeqElement> d = Decays();
    EXPECT_EQ(d[QStringLiteral("ElementCount")].Bytes, QByteArray::fromHex("0200"));
    EXPECT_EQ(d[QStringLiteral("Times")].Bytes.size(), 16 + 2 * 16);
    EXPECT_FALSE(QFile::exists(File() + QStringLiteral(".data")));
}

// A series stopped before its first scan is whole saved nothing: the file chosen over an
// earlier series keeps that series byte for byte, and the series' own file and its note go.
TEST_F(SequentialTest, ASeriesStoppedInItsFirstScanLeavesTheEarlierFileAsItWas) {
    {
        bool created = true;
        const std::shared_ptr<Storage> earlier = MStorage::CreateStorageFile(File(), created, true);
        ASSERT_TRUE(earlier->IsBound());
        earlier->CreateStorage(QStringLiteral("Decays"))->CreateStream(QStringLiteral("1"))->WriteData(QVariant::fromValue(qint32(7)));
    }
    QFile earlierFile(File());
    ASSERT_TRUE(earlierFile.open(QIODevice::ReadOnly));
    const QByteArray earlier = earlierFile.readAll();
    earlierFile.close();
    Choice c;
    c.Scans = 3;
    c.RunTime = 20.0;
    AnswerReplacing(c);
    prompt.QueueMsgBox(Ui::OK);
    StopInto(QStringLiteral("Acquiring...1 of 3"), 3500);
    Click();
    EXPECT_GE(StopDueAt, 0);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Scan stopped. No scan was written whole, so nothing was saved; the file that "
                                                    "was there stays as it was."));
    EXPECT_EQ(prompt.LastAsk().Style, Ui::Exclamation);
    EXPECT_EQ(ItemText(), QStringLiteral("Stopped"));
    ASSERT_TRUE(earlierFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlierFile.readAll(), earlier);
    ExpectNoTemporaryLeft();
    EXPECT_FALSE(MGlobals::fSystemBusy);
}

// The same stop where no file was at the chosen name: the series' file takes the name with its
// count of none, so what waits for the file finds one; the box says the scan stopped.
TEST_F(SequentialTest, ASeriesStoppedInItsFirstScanWhereNoFileWasLeavesItsFileWithACountOfNone) {
    Choice c;
    c.Scans = 3;
    c.RunTime = 20.0;
    Answer(c);
    prompt.QueueMsgBox(Ui::OK);
    StopInto(QStringLiteral("Acquiring...1 of 3"), 3500);
    Click();
    EXPECT_GE(StopDueAt, 0);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Scan stopped."));
    EXPECT_EQ(prompt.LastAsk().Style, Ui::Exclamation);
    EXPECT_EQ(ItemText(), QStringLiteral("Stopped"));
    // The count of none, and the clock's frequency and read cost alone: nothing of the stopped
    // scan.
    EXPECT_EQ(CountAndTimesOnDisk(), std::make_pair(qint32(0), qint64(16)));
    ExpectNoTemporaryLeft();
    EXPECT_FALSE(MGlobals::fSystemBusy);
}

TEST_F(SequentialTest, HandshakeOfAnUntriggeredMasterSeries) {
    Choice c;
    c.Scans = 2;
    c.RunTime = 1.0;
    Answer(c);
    prompt.QueueMsgBox(Ui::OK);
    Click();
    const std::vector<std::string> expected{"config0=out", "config1=in", "out0=1",
                                            "AcquireStarted", "out0=0", "AcquireComplete", "out0=1",
                                            "AcquireStarted", "out0=0", "AcquireComplete", "out0=1"};
    EXPECT_EQ(Lines(), expected);
}

TEST_F(SequentialTest, HandshakeOfATriggeredMasterSeries) {
    Choice c;
    c.Scans = 2;
    c.RunTime = 1.0;
    c.Triggered = true;
    Answer(c);
    prompt.QueueMsgBox(Ui::OK);
    // The trigger: line 1 low for a moment every 3 s.
    Outside = [this](qint64 ms) { lines.SetInputLine(1, ms % 3000 < 200 ? 0 : 1); };
    lines.SetInputLine(1, 1);
    Click();
    const std::vector<std::string> expected{"config0=out", "config1=in", "out0=1", "in1=1", "in1=0",
                                            "AcquireStarted", "out0=0", "AcquireComplete", "out0=1",
                                            "in1=1", "in1=0",
                                            "AcquireStarted", "out0=0", "AcquireComplete", "out0=1"};
    EXPECT_EQ(Lines(), expected);
    EXPECT_EQ(ItemText(), QStringLiteral("Complete"));
}

TEST_F(SequentialTest, HandshakeOfAnExternallySynchronisedSeries) {
    Choice c;
    c.Master = false;
    c.Scans = 2;
    Answer(c);
    prompt.QueueMsgBox(Ui::OK);
    // The outside master: line 1 high from 1 s to 4 s of every 6 s.
    Outside = [this](qint64 ms) { lines.SetInputLine(1, ms % 6000 >= 1000 && ms % 6000 < 4000 ? 1 : 0); };
    Click();
    // Each scan: the ready pulse on line 0, the wait for line 1 high, the card started, line 0
    // low, and the card's tick stops it when line 1 goes low.
    const std::vector<std::string> expected{"config0=out", "config1=in",
                                            "out0=0", "out0=1", "in1=0", "in1=1",
                                            "AcquireStarted", "out0=0", "in1=1", "in1=0", "AcquireComplete",
                                            "out0=0", "out0=1", "in1=0", "in1=1",
                                            "AcquireStarted", "out0=0", "in1=1", "in1=0", "AcquireComplete"};
    EXPECT_EQ(Lines(), expected);
    EXPECT_EQ(ItemText(), QStringLiteral("Complete"));
}

TEST_F(SequentialTest, StopWhileWaitingForTheOutsideMasterWritesNoScan) {
    Choice c;
    c.Master = false;
    Answer(c);
    prompt.QueueMsgBox(Ui::OK);
    Outside = [this](qint64 ms) {
        if (ms > 3000) w.DispatchTool(QStringLiteral("Stop"));
    };
    Click();
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Scan stopped."));
    // Stopped before the first trigger came: the file holds a count of none and no scan's times.
    EXPECT_EQ(CountAndTimesOnDisk(), std::make_pair(qint32(0), qint64(16)));
    ExpectNoTemporaryLeft();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "AcquireStarted"), 0);
}

TEST_F(SequentialTest, ABlindMasterSeriesIsTimedByTheHostAndWritesWholeCounts) {
    KV_REQUIRE_TOOL(OlefilePresent(), "python3-olefile");
    // The configured card (here the simulated one, not a Trump card) counts while nothing
    // polls it; the stop reads it.
    RunBlindSeries(2, 2.0);
    EXPECT_FALSE(w.fAcquireBlind);
    // No poll ran: the card raised no events.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "AcquireStarted"), 0);
    std::map<QString, SeqElement> d = Decays();
    const QByteArray times = d[QStringLiteral("Times")].Bytes;
    ASSERT_EQ(times.size(), 16 + 2 * 16);
    for (int s = 0; s < 2; ++s) {
        const qint64 length = SeqI64(times, 16 + 16 * s + 8) - SeqI64(times, 16 + 16 * s);
        EXPECT_GE(length, 2000000000LL);
        EXPECT_LT(length, 2200000000LL);
    }
    for (const char* n : {"1", "2"}) {
        const QByteArray s = d[QString::fromLatin1(n)].Bytes;
        ASSERT_GE(s.size(), 8);
        const qint32 lo = SeqI32(s, 0), hi = SeqI32(s, 4);
        EXPECT_EQ(s.size(), 8 + 4 * (hi - lo + 1));
        qint64 sum = 0;
        for (int k = 0; k <= hi - lo; ++k) sum += SeqI32(s, 8 + 4 * k);
        EXPECT_GT(sum, 0) << n;
    }
}

// A blind scan starts its card as every card run does: on the simulated card the item takes
// the instrument's positions and the shutter opens for each scan; a card that cannot start is
// refused with the box the other runs show, and the series ends with no scan written.
TEST_F(SequentialTest, ABlindScanStartsItsCardAsEveryCardRunDoes) {
    RunBlindSeries(2, 1.0);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "QV.SetShutter(2)"), 2);
    EXPECT_EQ(Item(item)->MonoPos(1), 100);
}

TEST_F(SequentialTest, ABlindSeriesOnACardThatCannotStartEndsWithTheCardsReason) {
    CardDriverRegistry::Register(DAQCardType::Trump, [](ICardHost&) { return std::make_unique<NoChannelsDriver>(); });
    NoChannelsDriver::starts = 0;
    MakeCard(DAQCardType::Trump);
    Choice c;
    c.Blind = true;
    Answer(c);
    prompt.QueueMsgBox(Ui::OK);   // the card's reason
    prompt.QueueMsgBox(Ui::OK);   // "Scan stopped."
    Click();
    CardDriverRegistry::Register(DAQCardType::Trump, nullptr);
    EXPECT_EQ(NoChannelsDriver::starts, 0);
    EXPECT_TRUE(prompt.MsgBoxTexts().join(QLatin1Char('|')).contains(QStringLiteral("ADC size of 0")));
    EXPECT_FALSE(w.fAcquireBlind);
    EXPECT_FALSE(MGlobals::fSystemBusy);
    // No scan was measured, and no file was at the chosen name: the file holds a count of none.
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Scan stopped."));
    EXPECT_EQ(CountAndTimesOnDisk(), std::make_pair(qint32(0), qint64(16)));
    ExpectNoTemporaryLeft();
}

TEST_F(SequentialTest, ACancelledWizardLeavesNoFileAndNoRun) {
    prompt.QueueModal([](QDialog& d) {
        d.reject();
        return int(QDialog::Rejected);
    });
    Click();
    EXPECT_FALSE(QFile::exists(File()));
    EXPECT_EQ(ItemText(), QStringLiteral("Click me to start"));
    EXPECT_EQ(prompt.Pending(), 0u);
}

} // namespace

// A series on a disk that fills part-way: the scans the file took whole before the disk refused
// one are kept beside the earlier file, which stays byte for byte, and one box names the kept
// file and how many scans it holds, as its count says.
TEST_F(SequentialTest, ASeriesTheDiskCutsShortIsKeptBesideTheEarlierFileWithItsWholeScans) {
    KV_REQUIRE_TOOL(OlefilePresent(), "python3-olefile");
    SmallDisk disk;
    if (!disk.Mount(home.Path() + QStringLiteral("/small"), "48k")) GTEST_SKIP() << "a filesystem can be mounted by root only";
    Target = disk.Path() + QStringLiteral("/series.evq");
    const QByteArray earlier("an earlier series");
    {
        QFile old(Target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(earlier);
    }
    const int planned = 20;
    prompt.QueueModal([this, planned](QDialog& d) {
        auto* wiz = qobject_cast<FScanTCSPCWiz*>(&d);
        if (!wiz) return int(QDialog::Rejected);
        wiz->chkMasterMode->setChecked(true);
        wiz->MasterModeClicked();
        wiz->cwRT->setValue(1.0);
        wiz->cwNumScan->setValue(planned);
        wiz->BrowseClick();
        wiz->StartClick();
        return int(QDialog::Accepted);
    });
    prompt.QueueSaveFile(Target);
    prompt.QueueModal([](QDialog& d) {   // replace: Yes
        if (auto* question = qobject_cast<FFileReplace*>(&d)) question->ButtonClick(0);
        return int(QDialog::Accepted);
    });
    prompt.QueueMsgBox(Ui::OK);
    Click();

    const QString kept = disk.Path() + QStringLiteral("/series (kept 1).evq");
    ASSERT_TRUE(QFileInfo::exists(kept)) << prompt.LastAsk().Text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Target + QStringLiteral(".data")));
    QFile old(Target);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), earlier);
    EXPECT_EQ(ItemText(), QStringLiteral("Stopped"));
    EXPECT_FALSE(MGlobals::fSystemBusy);
    EXPECT_FALSE(card->IsRunning());

    // The kept file: its count, a whole scan in every stream it counts, and nothing after them.
    disk.Empty();
    std::map<QString, SeqElement> d = Decays(kept);
    const QByteArray count = d[QStringLiteral("ElementCount")].Bytes;
    ASSERT_EQ(count.size(), 2);
    const int scans = static_cast<unsigned char>(count.at(0)) | (static_cast<unsigned char>(count.at(1)) << 8);
    ASSERT_GT(scans, 0);
    ASSERT_LT(scans, planned);
    EXPECT_EQ(d[QStringLiteral("Times")].Bytes.size(), 16 + 16 * scans);
    for (int n = 1; n <= scans; ++n) {
        const QByteArray bytes = d[QString::number(n)].Bytes;
        ASSERT_GE(bytes.size(), 8) << n;
        const qint32 lo = SeqI32(bytes, 0), hi = SeqI32(bytes, 4);
        EXPECT_EQ(bytes.size(), 8 + 4 * (hi - lo + 1)) << n;
        float sum = 0;
        for (int k = 0; k <= hi - lo; ++k) {
            float v = 0;
            std::memcpy(&v, bytes.constData() + 8 + 4 * k, 4);
            sum += v;
        }
        EXPECT_GT(sum, 0.0f) << n;
    }
    EXPECT_FALSE(d.count(QString::number(scans + 1)));
    DataSetDump::ExpectOlefileAgrees(kept);

    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Sequential TCSPC"));
    const QString held = scans == 1 ? QStringLiteral("the first of the 20 scans planned is")
                                    : QStringLiteral("the first %1 of the 20 scans planned are").arg(scans);
    EXPECT_EQ(prompt.LastAsk().Text,
              QStringLiteral("The series could not be saved as %1: the disk is full. The file that was there stays as it was; %2 kept as %3")
                      .arg(Target, held, kept) +
                  LeftoverFile::WayBackTo(LeftoverFile::OpenedBy::NoCommand));
}
