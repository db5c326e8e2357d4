#pragma once
// The row-scan mapping run (FLIM, mapping modes 2 and 3 of the microscope mapping modes): the
// user chooses a rectangular grid on the photo; the stage sweeps each row at a constant speed
// while the microscope library gives a trigger at every grid step, and the hub TDC card,
// switched into triggered acquisition, closes one decay per trigger on its own. After the rows
// the run reads the per-decay results from the card (real time, counts, lifetime in channels,
// peak), drops the first decay (it belongs to the trigger one step before the first point),
// fills a row's last point from its neighbour where its decay spans the stage's turn to the
// next row (it ran more than TurnFactor times its neighbour's time), saves the maps, has the
// card convert its decays into the scan file and fills the same points in the file.
//
// What the run takes for sound (where the card or the library might answer otherwise): it
// copies at most the positions that exist (its lists hold positions + 2 entries, zeros where
// no decay arrived, and at most 65,536 points reach the maps), it reads the card's lists only
// as far as decays arrived, a point is filled only where its own decay arrived and spans the
// turn (a row end measured over its own step is kept), the fill is
// deterministic (95 % of the neighbour) and listed in the file's DecayInfo/FilledPoints, and
// the wait for the conversion is bounded, honours Stop and reports a card error (a decay the
// disk would not take among them) instead of taking it for the end; a conversion cut short
// says in one box how many of the decays measured the file keeps, and the file's count and maps
// then hold those points only. The card converts into the new file under its temporary name,
// so a conversion that keeps no decay leaves the file at the chosen path as it was. On Stop the card lets go of its acquisition before the stage moves
// again (a later pulse would close the decay under way with counts from after the Stop), so
// every decay kept is its own point's, and a box counts the decays the file keeps.
//
// Every wait yields through Surroundings::Yield (tests count the passes); the run reaches the
// window through its roles (ModeWindow) and the microscope document only.
#include "MappingRun.h"
#include "MicroScanFile.h"
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FFastMappingProgress;
class ITdcServer;
class MappingAcquisition;
class MicroscopeDocument;
class ModeWindow;
class MicroScanDocument;
class Oculith;
class QWidget;

class RowScanMapping {
public:
    // What a test replaces; unset, the run takes the window's (through its roles).
    struct Surroundings {
        std::function<void()> Yield;                 // one pass of the message loop
        std::function<ITdcServer*()> Tdc;            // the hub TDC card's server (null: none)
        std::function<float()> UpdateTCalValue;      // ns per channel of the present range
        // Owner of the progress window (null: the dialogs' owner; none in tests without one);
        // the window once shown (tests).
        std::function<QWidget*()> ProgressOwner;
        std::function<void(FFastMappingProgress&)> ProgressShown;
        // The prompt's card (the TCSPC card in both modes); null: the window's.
        MappingAcquisition* PromptAcquisition = nullptr;
        // The mapping measurement built again after a run that ended without data.
        std::function<void()> RebuildMapping;
        // The conversion may take this long, and this much more per point, before the wait gives up.
        qint64 ConversionTimeoutMs = 120000;
        qint64 ConversionMsPerPoint = 5;
    };

    // The grid the user chose and its geometry.
    struct Grid {
        qint32 Positions = 0;      // lScanPositions (at most 65,536)
        qint32 Intervals = 0;      // n: X intervals per row (n + 1 points per row)
        qint32 Rows = 0;           // R
        std::vector<qint16> X, Y, Z;           // photo positions (aScanX, aScanY, aScanZ)
        std::vector<float> SX, SY, SZ;         // the same as Singles (the library's grid)
        double HalfStepX = 0.0, HalfStepY = 0.0;
        qint32 LastOfRow(qint32 row) const { return row * (Intervals + 1) - 1; }
        qint32 FirstOfRow(qint32 row) const { return (row - 1) * (Intervals + 1); }
    };
    // Trigger spacing and sweep speeds.
    struct Sweep {
        double DX = 0.0, DY = 0.0;   // stage distances of one grid step
        double VX = 5.0, VY = 5.0;   // sweep speeds
    };
    // The per-decay lists of the card (A real times, B counts, D lifetimes in channels, C peaks).
    struct CardResults {
        qint32 Acquired = 0;
        std::vector<float> RealTimes, Counts, Peaks;
        std::vector<double> Lifetimes;
    };
    // The maps of the points and what the file's fill needs.
    struct PointResults {
        MicroScan::Maps Maps;              // Positions points, Rsquare 0
        std::vector<float> RealTimes;      // per point, after the first decay is dropped
        std::vector<qint32> FilledPoints;  // points (from 0) filled from their neighbour
        qint32 DecaysInFile = 0;           // point decays the card acquired
    };
    enum class Outcome { Done, StartOver, Stopped, Failed };
    enum class ConversionEnd { Done, Stopped, Failed, TimedOut };

    static constexpr qint32 MaxPositions = MicroScan::kMaxPoints;
    static constexpr double SpeedCap = 100.0;
    static constexpr double DefaultSpeed = 5.0;
    // A row end whose decay ran longer than this many times its neighbour's spans the turn.
    static constexpr float TurnFactor = 1.5f;

    // `row`: the mapping mode's row the scan file belongs to.
    RowScanMapping(ModeWindow& context, MicroscopeDocument& microscope, const ModeRow& row, Surroundings surroundings);
    ~RowScanMapping();
    RowScanMapping(const RowScanMapping&) = delete;
    RowScanMapping& operator=(const RowScanMapping&) = delete;

    // AFMain.StartMicroscopeScanningSequentialTriggeredDecays: the whole run, from the wizard to
    // the file's tree. The mapping mode (2 or 3) is only logged.
    void Run(qint32 mappingMode);

    // The shared frame of the mapping runs (wizard values, file, prompt, end) this run uses.
    MappingRun& Frame() { return *m_run; }

    // ---- the run's own steps, in order
    // The grid selection with its boxes; StartOver (no prompt yet) or Stopped (a prompt was
    // measured first) when the user cancels. Then the START box and the decay filters.
    Outcome SelectGrid();
    // The card into triggered acquisition, the stage one step before the first point, the
    // speeds, the progress window, the triggers, and the acquisition started.
    Outcome TriggeredSetUp();
    // The rows; True when Stop ended them.
    bool Rows();
    // The card's results into the document's maps and the file's (DecayInfo).
    void Results();
    // The conversion into the file and the fill of the row ends in it.
    ConversionEnd Conversion();

    // ---- the pure parts (tested alone)
    static Sweep SweepOf(double dX, double dY, float dwellSeconds);
    static PointResults ResultsOf(const Grid& grid, const CardResults& card, double tcal);
    // The rate in MHz and the clock divider of the laser (or the settings without one).
    struct LaserTiming {
        double RateHz = 1000000.0;
        qint32 RateMHz = 1;
        qint32 ClockDivider = 1;
    };
    LaserTiming Timing() const;

    // ---- state
    const Grid& TheGrid() const { return m_grid; }
    const Sweep& TheSweep() const { return m_sweep; }
    const PointResults& ThePoints() const { return m_points; }
    FFastMappingProgress* ProgressWindow() const { return m_progress.get(); }

private:
    void Log(const QString& text) const;
    void Box(const QString& text, int style, const QString& title) const;
    void Yield() const;
    bool StopAsked() const;
    Oculith& Library() const;
    ITdcServer& Tdc() const;
    bool HasTdc() const;
    void SaveSpeeds(double vx, double vy) const;
    float TCal() const;
    void MoveTo(double x, double y, bool absoluteWait);
    void ShowProgress(qint32 columns, qint32 max, bool saving);
    void CloseProgress();
    // The prompt as this run measures it: the run-time tools off, the card's ordinary
    // acquisition mode, one card-driven curve.
    MappingRun::PromptOutcome Prompt();
    // The run ends before any point had its decay (`why`, in the user's words): the card's
    // triggered acquisition ended when it was started, no conversion, a prompt measured first
    // let go, the box, and the end without data (the mapping built again, the file at the
    // path as it was).
    void EndWithoutDecays(const QString& why, bool promptMeasured, bool triggered);
    // The scan without a decay let go: no progress window, a prompt measured first out of the
    // tree, the START node again, and the end without data (the new file discarded).
    void LetTheScanGo(bool promptMeasured);
    // The conversion's trouble in a box when decays reached the file, with how many of the
    // `measured` it keeps; when none did, the reason for the end's box (which says nothing was
    // saved).
    void SayHowTheConversionEnded(ConversionEnd end, qint32 measured);
    // The decays the card wrote into the open file, counted from the first (at most `measured`).
    static qint32 DecaysWritten(const MicroScanFile& file, qint32 measured);
    // The points past the saved decays emptied in the maps, the document's too.
    void KeepOnlySavedPoints();
    QString NothingMeasuredText(const QString& why, bool promptMeasured) const;
    void RunSteps(qint32 mappingMode);
    // The end: the file's tree (or the mapping built again), the speeds back to 2, "Ready".
    void Finish(qint32 positions);
    // The scan's file again where its close put it (for the prompt after the rows); False when
    // it cannot be opened there.
    bool ReopenFile();
    bool RowsStopped() const;
    QString File() const;
    ConversionEnd WaitForConversion();
    void FillRowEndsInFile();

    MicroscopeDocument& MicroscopeDoc() { return m_microscope; }

    ModeWindow& m_c;
    MicroscopeDocument& m_microscope;
    Surroundings m_s;
    std::unique_ptr<MappingAcquisition> m_promptCard;
    std::unique_ptr<MappingRun> m_run;
    Grid m_grid;
    Sweep m_sweep;
    PointResults m_points;
    QString m_setUpRefusal;   // why the triggered set-up refused to start
    QString m_conversionFault;   // the card's reason when the conversion failed
    std::unique_ptr<FFastMappingProgress> m_progress;
};
