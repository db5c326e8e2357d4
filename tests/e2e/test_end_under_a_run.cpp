// The program's own end under a run (the path the display's loss takes) ends the run as the run's
// own end does: at the same moment of the same run, the user's Stop (or, in a run that ends by
// Abort, the user's Abort and its yes) and the program's end leave the same files at the same
// names, an earlier file at the chosen name among them (a run that writes no file of its own: the
// same curves measured and unmeasured); either way no acquisition begins after the end began,
// and the run is over within a few seconds. Some runs are ended while a device moves between
// two acquisitions: the acquisition the move was for never begins.
#include "../documents/DataSetDump.h"
#include "EndToEnd.h"
#include "ErrorBoundary.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FAniGFactorWizard.h"
#include "FSSParams.h"
#include "MeasurementTree.h"
#include "FFileReplace.h"
#include "FFocusScan.h"
#include "FMicroScanWizard.h"
#include "FScanTCSPCWiz.h"
#include "FTRESWizard.h"
#include "FTempWait.h"
#include "FTempWizard.h"
#include "FTurretWizard2.h"
#include "IInstrumentObjects.h"
#include "MGlobals.h"
#include "MainWindowHost.h"
#include "MeasurementCaptions.h"
#include "Mode.h"
#include "AFMain_ModeHost.h"
#include "Prompt.h"
#include "RunGuard.h"
#include "ScriptedWizards.h"
#include "SimOculith.h"
#include "TresScreenshot.h"
#include "VersionInfo.h"
#include <QDir>
#include <QRegularExpression>
#include <QDirIterator>
#include <QThread>
#include <QFile>
#include <functional>
#include <map>

namespace {

namespace K = MeasurementCaptions;

const QString kAcquireStarted = QStringLiteral("* DAQCard - acquire started");
const QByteArray kEarlier = QByteArrayLiteral("the user's earlier measurement, replaced only by one that holds data");

const QString kAbortQuestion = QStringLiteral("Abort the current acquisition?\n\nAre you sure?");

// Every question once the run is being ended gets the answer that goes no further, as the
// program's end without a display answers it: the user's end and the program's face the same.
// The user's Abort alone gets its yes.
class AnswersNoFurther final : public Ui::Prompt {
public:
    QStringList asked;
    int MsgBox(const QString& text, int style, const QString&) override {
        asked << text;
        if (text == kAbortQuestion && yesToAbort) return Ui::Yes;
        const int buttons = style & 7;
        if (buttons == Ui::OKCancel || buttons == Ui::YesNoCancel || buttons == Ui::RetryCancel) return Ui::Cancel;
        if (buttons == Ui::YesNo) return Ui::No;
        if (buttons == Ui::AbortRetryIgnore) return Ui::Abort;
        return Ui::OK;
    }
    std::optional<QString> InputBox(const QString&, const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> OpenFile(const Ui::FileRequest&) override { return std::nullopt; }
    std::optional<QString> SaveFile(const Ui::FileRequest&) override { return std::nullopt; }
    int ShowModal(QDialog&) override { return QDialog::Rejected; }
    bool yesToAbort = false;
};

// How the user ends the run: the Stop it offers, or the Abort of a run that shows Abort and
// Finish instead.
enum class UsersEnd { Stop, Abort };

struct RunEnd {
    const char* Name;
    const char* Configuration;
    QString Caption;
    const char* FileName;   // the file the run writes into its folder ("": none of its own)
    bool Earlier;           // a file of the user's is at that name, replaced when asked
    int CardStart;          // the run ends during its card's n-th start (0: its start) ...
    qint64 AfterMs;         // ... this much simulated time after it
    // Queues the answers the run's start asks for and starts it; returns as its starting click does.
    std::function<void(EndToEnd&, const QString& file, bool earlier)> Start;
    UsersEnd End = UsersEnd::Stop;
    // The simulated time the run is given from its end to its last step, no acquisition begun
    // meanwhile.
    qint64 WindDownMs = 5000;
    // The answers to the mode's set-up (empty: the mode's own, EndToEndModes).
    std::function<void(EndToEnd&)> SetUp = {};
    // False where the user's end ends only the acquisition under way and the run goes on (the
    // temperature scan's Stop: its ramp takes the next temperature); the program's end ends
    // such a run all the same.
    bool UsersEndEndsTheRun = true;
    // Ended during a device's move instead: the `Move`-th move of the optics after the row's
    // moment (its card start and time), while that move is under way; the curve `Unmeasured`
    // the move was for stays without counts.
    int Move = 0;
    const char* Unmeasured = "";
    // The log line of each acquisition the run begins (host-driven runs count without the card).
    const char* Acquisition = "* DAQCard - acquire started";
};

// A move of the optics begins and ends with these lines.
const QString kMoveBegins = QStringLiteral("CQV.Pos: ...");
const QString kMoveEnds = QStringLiteral("CQV.Pos: OK");

void AnswerReplace(EndToEnd& t, bool earlier) {
    if (!earlier) return;
    t.prompt.QueueModal([](QDialog& d) {
        DialogAs<FFileReplace>(d).ButtonClick(0);   // Yes
        return int(QDialog::Accepted);
    });
}

// 420 to 480 nm by 30 nm, a second a decay.
void StartTres(EndToEnd& t, const QString& file, bool earlier) {
    t.LightTheSample();
    t.prompt.QueueModal([](QDialog& d) { return TresScreenshot::AnswerScanWizard(DialogAs<FTRESWizard>(d), 420, 480, 30); });
    t.prompt.QueueSaveFile(file);
    AnswerReplace(t, earlier);
    t.Click(QStringLiteral("WIZARD"));
}

// Three decays of a second each in master mode.
void StartSeries(EndToEnd& t, const QString& file, bool earlier) {
    t.LightTheSample();
    t.prompt.QueueModal([](QDialog& d) { return AnswerSequentialWizard(DialogAs<FScanTCSPCWiz>(d), 1.0, 3); });
    t.prompt.QueueSaveFile(file);
    AnswerReplace(t, earlier);
    t.Click(QStringLiteral("Plot-1"));
}

// A 3 x 2 grid of the slide from the START node, a second a point.
void StartMap(EndToEnd& t, const QString& file, bool) {
    t.LightTheSample();
    AFMain& w = *t.window;
    auto* microscope = w.Instruments ? dynamic_cast<SimOculith*>(w.Instruments->MicroscopeLibrary()) : nullptr;
    ASSERT_NE(microscope, nullptr);
    microscope->Script.GridColumns = 3;
    microscope->Script.GridRows = 2;
    microscope->SelectAnchor(w.sCurrentPhotoFile, w.xAnchor, w.yAnchor);
    ActiveMode(w)->InitMicroscopePhotoNode(w.sCurrentPhotoFile, 0, 0, 0);
    t.prompt.QueueModal([file](QDialog& d) { return AnswerMapWizard(DialogAs<FMicroScanWizard>(d), file); });
    for (int i = 0; i < 4; ++i) t.prompt.QueueMsgBox(Ui::OK);
    t.Click(QStringLiteral("MicroscopeScan"));
}

// The four turret positions as the mode's set-up chose them, a second each.
void StartTurret(EndToEnd& t, const QString&, bool) {
    t.LightTheSample();
    t.window->DispatchTool(QStringLiteral("Start"));
}

// The turret positions as the mode's set-up chose them, 8 s each.
void EightSecondsAPosition(EndToEnd& t) {
    FindEndToEndMode(K::TurretScan)->SetUp(t);
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\TurretScan2"), QStringLiteral("rTimeDwell"), 8);
}

// The G-factor decays: three cycles of HH and HV, 3 s each.
void StartGFactorCyclesRow(EndToEnd& t, const QString&, bool) { StartGFactorCycles(t); }

void StartDecayCyclesRow(EndToEnd& t, const QString&, bool) { StartDecayCycles(t); }

// The emission from 400 to 500 nm by 20 nm, the mode's dwell a point.
void StartSteadyState(EndToEnd& t, const QString&, bool) {
    t.LightTheSample();
    t.prompt.QueueModal([](QDialog& d) {
        auto& p = DialogAs<FSSParams>(d);
        p.ChooseMono(1);   // the emission monochromator
        p.cwStartWL->setValue(400);
        p.cwStopWL->setValue(500);
        p.cwIncWL->setValue(20);
        return p.Apply() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    t.window->DispatchTool(QStringLiteral("Start"));
}

// 20 to 40 degrees C by 10, a second's decay at each.
void StartTemperature(EndToEnd& t, const QString&, bool) {
    t.LightTheSample();
    t.prompt.QueueModal([](QDialog& d) { return AnswerTempScanWizard(DialogAs<FTempWizard>(d), 20, 40, 10, 1, 20); });
    // Each wait for a temperature until the controller settles there, or until the wait is
    // ended; the program's events run between its readings, as they do while it is up (an end
    // may come then).
    for (int i = 0; i < 4; ++i)
        t.prompt.QueueModal([&t](QDialog& d) {
            auto& wait = DialogAs<FTempWait>(d);
            for (int n = 0; n < 600 && !wait.Finished(); ++n) {
                t.clock.AdvanceMs(FTempWait::TickMs);
                wait.Tick();
                QThread::msleep(6);
                QCoreApplication::processEvents();
            }
            return int(wait.Cancel() ? QDialog::Rejected : QDialog::Accepted);
        });
    t.Click(QStringLiteral("Plot-1"));
}

const RunEnd kRuns[] = {
    {"TresFirstDecayOverAnEarlierFile", "SimulatedTRES.reg", K::TRES, "tres.evq", true, 1, 300, StartTres},
    {"TresSecondDecay", "SimulatedTRES.reg", K::TRES, "tres.evq", false, 2, 300, StartTres},
    {"SeriesSecondScan", "SimulatedCounterBoard.reg", K::SequentialTCSPC, "series.evq", false, 2, 300, StartSeries},
    {"SeriesFirstScanOverAnEarlierFile", "SimulatedCounterBoard.reg", K::SequentialTCSPC, "series.evq", true, 1, 300, StartSeries},
    {"PointMap", "SimulatedMicroscopeFLIM.reg", K::TCSPCMapping, "map.evq", false, 3, 300, StartMap},
    {"RowScan", "SimulatedMicroscopeFLIM.reg", K::TCSPCFLIM, "map.evq", false, 0, 2500, StartMap, UsersEnd::Stop, 10000},
    {"Turret", "SimulatedSampleTurret.reg", K::TurretScan, "", false, 2, 300, StartTurret, UsersEnd::Abort},
    {"TurretEightSecondsAPosition", "SimulatedSampleTurret.reg", K::TurretScan, "", false, 1, 2000, StartTurret, UsersEnd::Abort, 5000,
     EightSecondsAPosition},
    {"GFactorCycles", "SimulatedAnisotropy.reg", K::Anisotropy, "", false, 1, 1000, StartGFactorCyclesRow, UsersEnd::Abort},
    {"Temperature", "SimulatedSampleTurret.reg", K::TempScan, "", false, 1, 300, StartTemperature, UsersEnd::Stop, 5000, {}, false},
    // Ended while the ramp waits for its second temperature (the sample takes minutes to reach it).
    {"TemperatureWait", "SimulatedSampleTurret.reg", K::TempScan, "", false, 1, 6000, StartTemperature, UsersEnd::Stop, 5000, {},
     false},
    // Ended while a device moves between two acquisitions.
    {"GFactorCyclesPolariserMove", "SimulatedAnisotropy.reg", K::Anisotropy, "", false, 1, 0, StartGFactorCyclesRow, UsersEnd::Abort,
     5000, {}, true, 1, "Plot-5"},
    {"DecayCyclesPolariserMove", "SimulatedAnisotropy.reg", K::Anisotropy, "", false, 1, 0, StartDecayCyclesRow, UsersEnd::Abort, 5000, {},
     true, 1, "Plot-3"},
    {"TurretMove", "SimulatedSampleTurret.reg", K::TurretScan, "", false, 1, 0, StartTurret, UsersEnd::Abort, 5000, {}, true, 1,
     "Plot-2"},
    {"TresBetweenWavelengths", "SimulatedTRES.reg", K::TRES, "tres.evq", false, 1, 0, StartTres, UsersEnd::Stop, 5000, {}, true, 1},
    // The third point's move; each point counted gives its reference channel's reading.
    {"SteadyStateStep", "SimulatedTRES.reg", K::SteadyState, "", false, 0, 0, StartSteadyState, UsersEnd::Stop, 5000, {}, true, 3, "",
     "CQV.SCD_R_Acquire: value acquired"},
};

class EndUnderARun : public EndToEnd, public ::testing::WithParamInterface<RunEnd> {
protected:
    // The run started into `folder`, ended by `end` at the row's moment; what the folder holds
    // once the run is over and the window's files are closed: each file's name and size, and whether the earlier file is there byte
    // for byte. `end` gets that listing to take when the process would end. `endsTheRun`: the end
    // ends the whole run, no acquisition beginning after it and the run over within the row's
    // wind-down.
    QString RunAndEnd(const QString& folder, bool endsTheRun, const std::function<void(const std::function<QString()>&)>& end) {
        const RunEnd& row = GetParam();
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString file = *row.FileName ? QDir(folder).filePath(QString::fromLatin1(row.FileName)) : QString();
        if (row.Earlier) {
            QFile f(file);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(kEarlier);
        }
        // The moment: the row's card start of this run, then its simulated time (and then its
        // move, while the move is under way).
        const QString acquisition = QString::fromLatin1(row.Acquisition);
        const qsizetype before = LogLinesWith(kAcquireStarted).size();
        qint64 dueNs = -1, endedNs = 0;
        qsizetype startedAtTheEnd = 0, movesBefore = 0;
        bool ended = false, moving = false;
        QTimer watch;
        watch.setInterval(row.Move ? 1 : 5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (ended) return;
            if (dueNs < 0) {
                if (LogLinesWith(kAcquireStarted).size() - before >= row.CardStart) {
                    dueNs = clock.MonotonicNs() + row.AfterMs * 1000000;
                    movesBefore = LogLinesWith(kMoveBegins).size();
                }
                return;
            }
            if (clock.MonotonicNs() < dueNs) return;
            if (row.Move) {
                const qsizetype begun = LogLinesWith(kMoveBegins).size();
                if (begun - movesBefore < row.Move) return;
                moving = begun > LogLinesWith(kMoveEnds).size();
            }
            ended = true;
            endedNs = clock.MonotonicNs();
            startedAtTheEnd = LogLinesWith(acquisition).size();
            // The curves as the run leaves them: once the action the run belongs to is over,
            // before the program's end takes the window down.
            m_curves.clear();
            ErrorBoundary::WhenTheActionEnds([this] { m_curves = Curves(); });
            m_noFurther.asked.clear();
            Ui::Prompt::Install(&m_noFurther);
            end([this, folder, file] { return Listing(folder, file); });
        });
        watch.start();
        row.Start(*this, file, row.Earlier);
        EXPECT_TRUE(RunUntil([&] { return ended && !MGlobals::fSystemBusy; }, 600000)) << "the run never ended";
        watch.stop();
        EXPECT_TRUE(ended) << "the run ended before its moment";
        if (row.Move) EXPECT_TRUE(moving) << "the end came outside the move";
        if (endsTheRun) {
            EXPECT_EQ(LogLinesWith(acquisition).size(), startedAtTheEnd) << "an acquisition began after the run's end began";
            EXPECT_LE((clock.MonotonicNs() - endedNs) / 1000000, row.WindDownMs) << "the run went on after its end began";
        }
        // As the program's close would leave them: the files the window keeps open closed.
        MainWindowHost::CloseMeasurementFiles();
        return Listing(folder, file);
    }

    // The measurement tree's items in order, each with its text and whether it holds counts.
    QString Curves() const {
        QString text;
        const MeasurementTree* tree = window->TreeModel;
        if (!tree) return text;
        for (const qint32 h : tree->AllHandles()) {
            const std::shared_ptr<CTreeItem> item = window->TreeItemStore ? window->TreeItemStore->ItemData(h) : nullptr;
            const bool counts = item && item->DataValid() && item->ItemType() != TreeItemType::NoData;
            text += tree->Key(h) + QStringLiteral(" \"") + tree->Text(h) + QStringLiteral("\"") +
                    (counts ? QStringLiteral(" measured\n") : QStringLiteral("\n"));
        }
        return text;
    }

    QString Listing(const QString& folder, const QString& earlier) const {
        QString text;
        // A run that writes no file of its own leaves its curves.
        if (!*GetParam().FileName) text += m_curves;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        std::map<QString, qint64> files;
        while (it.hasNext()) {
            it.next();
            files[QDir(folder).relativeFilePath(it.filePath())] = it.fileInfo().size();
        }
        for (const auto& [name, size] : files) {
            // A compound file by its streams and their lengths (their bytes hold the run's times,
            // a map's the camera's picture of the slide, which differs from one start to the next).
            const QStringList dump = DataSetDump::Dump(QDir(folder).filePath(name));
            const bool compound = dump != QStringList{QStringLiteral("<cannot open>")};
            text += name + QStringLiteral(" ") + (compound ? QStringLiteral("compound") : QString::number(size)) + QStringLiteral("\n");
            if (compound)
                for (const QString& line : dump) {
                    const QString stream = line.section(QLatin1Char(' '), 0, 0);
                    text += QStringLiteral("  ") + stream;
                    if (!stream.startsWith(QLatin1String("Picture/"))) text += QStringLiteral(" ") + QString::number(line.section(QLatin1Char(' '), 1).size() / 2);
                    text += QStringLiteral("\n");
                }
        }
        if (!earlier.isEmpty()) {
            QFile f(earlier);
            const bool same = f.open(QIODevice::ReadOnly) && f.readAll() == kEarlier;
            text += same ? QStringLiteral("the earlier file as it was\n") : QStringLiteral("no earlier file\n");
        }
        return text;
    }

    AnswersNoFurther m_noFurther;
    QString m_curves;
};

TEST_P(EndUnderARun, LeavesTheFilesAStopLeaves) {
    const RunEnd& row = GetParam();
    Launch(QString::fromLatin1(row.Configuration));
    if (HasFatalFailure()) return;
    const EndToEndMode* mode = FindEndToEndMode(row.Caption);
    ASSERT_NE(mode, nullptr);
    const auto setUp = row.SetUp ? row.SetUp : mode->SetUp;
    ChooseMode(row.Caption, setUp);
    if (HasFatalFailure()) return;

    const bool byAbort = row.End == UsersEnd::Abort;
    const QString stopped = RunAndEnd(QDir(home.Path()).filePath(QStringLiteral("stop")), row.UsersEndEndsTheRun, [this, byAbort](const auto&) {
        m_noFurther.yesToAbort = byAbort;
        window->DispatchTool(byAbort ? QStringLiteral("Abort") : QStringLiteral("Stop"));
    });
    EXPECT_EQ(m_noFurther.asked.contains(kAbortQuestion), byAbort) << m_noFurther.asked.join(QStringLiteral(" | ")).toStdString();
    m_noFurther.yesToAbort = false;
    if (HasFatalFailure()) return;
    Ui::Prompt::Install(&prompt);
    prompt.Clear();
    // The same run again, from a new measurement of the mode.
    ChooseMode(row.Caption, setUp);
    if (HasFatalFailure()) return;

    // What the folder holds where the process ends (the program's end runs it last).
    bool processEnded = false;
    QString ended;
    RunAndEnd(QDir(home.Path()).filePath(QStringLiteral("exit")), true, [&](const std::function<QString()>& listing) {
        EXPECT_TRUE(MainWindowHost::EndAfterTheRun(QStringLiteral("the test's end"), [&, listing] {
            ended = listing();
            std::cout << "as the process ends:\n" << ended.toStdString() << std::flush;
            processEnded = true;
        }));
    });
    EXPECT_TRUE(RunUntil([&processEnded] { return processEnded; })) << "the program's end never came";
    // Nobody is there to answer a question.
    EXPECT_FALSE(m_noFurther.asked.contains(kAbortQuestion));
    EXPECT_TRUE(host->Unloaded());
    EXPECT_EQ(ended.toStdString(), stopped.toStdString());
    // The curve the move was for holds nothing, whoever ended the run.
    if (*row.Unmeasured) {
        const QString key = QString::fromLatin1(row.Unmeasured);
        const QStringList line = stopped.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^") + key + QStringLiteral(" ")));
        ASSERT_EQ(line.size(), 1) << stopped.toStdString();
        EXPECT_FALSE(line[0].endsWith(QStringLiteral(" measured"))) << line[0].toStdString();
    }
    if (row.Earlier && row.CardStart == 1)
        EXPECT_TRUE(ended.endsWith(QStringLiteral("the earlier file as it was\n"))) << ended.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Runs, EndUnderARun, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<RunEnd>& info) { return std::string(info.param.Name); });

// ---- Runs that the program's end ends by their own end: the focus scan (its Cancel) and a
// Lifetime run (its Stop, the card's completion run): the run ends first, measuring nothing after
// the end began, and the shutdown's steps with the hub (Brevita's power switched off, the
// stirrers stopped, its status message and display) are then taken without a collision, the
// card's completion done before the hub goes.

struct ProgramEndsARun {
    const char* Name;
    // The log line of the run's start from which the end's moment is counted ...
    const char* Began;
    qint64 AfterMs;   // ... and the simulated time after it
    // The log line of an acquisition: none begins after the end began.
    const char* Acquires;
    // Starts the run; returns as its starting click does.
    std::function<void(EndToEnd&)> Start;
};

// The focus scan from its tool, Start pressed in its window as soon as it shows.
void StartFocusScan(EndToEnd& t) {
    t.LightTheSample();
    auto* start = new QTimer(t.window.get());
    QObject::connect(start, &QTimer::timeout, [&t] {
        if (auto* w = t.window->findChild<FFocusScan*>(); w && w->isVisible() && !w->fInput) w->cmdStart->click();
    });
    start->start(10);
    t.window->DispatchTool(QStringLiteral("FocusScan"));
}

// A Lifetime decay with no preset: it runs until it is ended.
void StartLifetime(EndToEnd& t) {
    t.LightTheSample();
    t.Click(QStringLiteral("Plot-2"));
    t.window->DAQCard->setRTPreset(0);
    t.window->DAQCard->setPeakPreset(0);
    t.window->DispatchTool(QStringLiteral("Start"));
}

const ProgramEndsARun kOwnEnds[] = {
    {"FocusScanPasses", "FocusScan: moving mounts to calibration positions", 1000, "AFMain.FocusScanAcquire: ...", StartFocusScan},
    {"FocusScanHoming", "FocusScan: moving mounts to calibration positions", 0, "AFMain.FocusScanAcquire: ...", StartFocusScan},
    {"Lifetime", "* DAQCard - acquire started", 1500, "* DAQCard - acquire started", StartLifetime},
};

class ProgramEndUnderARun : public EndToEnd, public ::testing::WithParamInterface<ProgramEndsARun> {};

TEST_P(ProgramEndUnderARun, EndsTheRunBeforeTheShutdown) {
    const ProgramEndsARun& row = GetParam();
    Launch(QStringLiteral("SimulatedInstrument.reg"));
    if (HasFatalFailure()) return;
    ChooseMode(K::Lifetime);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(window->Instruments->KVHub()->BrevitaPresent()) << "the configuration's hub drives a Brevita";

    const QString began = QString::fromLatin1(row.Began), acquires = QString::fromLatin1(row.Acquires);
    AnswersNoFurther noFurther;
    qint64 dueNs = -1;
    qsizetype lines = 0;
    bool ended = false, processEnded = false, runUnderWay = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (ended) return;
        if (dueNs < 0) {
            if (!LogLinesWith(began).isEmpty()) dueNs = clock.MonotonicNs() + row.AfterMs * 1000000;
            return;
        }
        if (clock.MonotonicNs() < dueNs) return;
        ended = true;
        // The log's lines so far (the split leaves an empty piece after the last line's end).
        lines = LogLinesWith(QString()).size() - 1;
        runUnderWay = RunGuard::IsActive();
        Ui::Prompt::Install(&noFurther);
        EXPECT_TRUE(MainWindowHost::EndAfterTheRun(QStringLiteral("the test's end"), [&] { processEnded = true; }));
    });
    watch.start();
    row.Start(*this);
    EXPECT_TRUE(RunUntil([&] { return processEnded; }, 600000)) << "the program's end never came";
    watch.stop();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(runUnderWay) << "the run held no guard when the end came";
    EXPECT_TRUE(host->Unloaded());

    const QStringList after = LogLinesWith(QString()).mid(lines);
    const QString afterText = after.join(QLatin1Char('\n'));
    const auto at = [&after](const QString& text) {
        for (qsizetype i = 0; i < after.size(); ++i)
            if (after[i].contains(text)) return i;
        return qsizetype(-1);
    };
    EXPECT_FALSE(afterText.contains(acquires)) << "an acquisition began after the end began:\n" << afterText.toStdString();
    // The run ended first (its own end taken), then the shutdown.
    const qsizetype stopping = at(QStringLiteral("!Stopping the run under way as the process ends under the program"));
    const qsizetype unloading = at(QStringLiteral("!Unloading as the process ends under the program"));
    EXPECT_GE(stopping, 0) << afterText.toStdString();
    EXPECT_GT(unloading, stopping) << afterText.toStdString();
    // The hub's end steps, none refused.
    for (const char* refused : {"collision", "ValidateReturn failed", "not exectued"})
        EXPECT_FALSE(afterText.contains(QLatin1String(refused))) << refused << ":\n" << afterText.toStdString();
    const qsizetype powerOff = at(QStringLiteral("CKVHub.[Let].BVPowerOn: Brevita power is off"));
    EXPECT_GT(powerOff, unloading) << afterText.toStdString();
    EXPECT_GE(at(QStringLiteral("CKVHub.Class_Terminate: status message")), 0) << afterText.toStdString();
    // A card run's completion came before the hub went, with the time calibration there.
    const qsizetype hubGone = at(QStringLiteral("CKVHub.Class_Terminate: OK"));
    EXPECT_GT(hubGone, unloading) << afterText.toStdString();
    const qsizetype cardStopped = at(QStringLiteral("** DAQCard - acquire stopped"));
    if (cardStopped >= 0) EXPECT_LT(cardStopped, unloading) << afterText.toStdString();
    EXPECT_FALSE(afterText.contains(QStringLiteral("no time calibration"))) << afterText.toStdString();
    EXPECT_EQ(LogLinesWith(QStringLiteral("Application End")).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Runs, ProgramEndUnderARun, ::testing::ValuesIn(kOwnEnds),
                         [](const ::testing::TestParamInfo<ProgramEndsARun>& info) { return std::string(info.param.Name); });

} // namespace
