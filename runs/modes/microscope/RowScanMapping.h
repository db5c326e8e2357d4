#pragma once
// The row-scan mapping run (FLIM, mapping modes 2 and 3 of the microscope mapping modes): the
// user chooses a rectangular grid on the photo; the stage sweeps each row at a constant speed
// while the microscope library gives a trigger at every grid step, and the hub TDC card,
// switched into triggered acquisition, closes one decay per trigger on its own. After the rows
// the run reads the per-decay results from the card (real time, counts, lifetime in channels,
// peak), drops the first decay (it belongs to the trigger one step before the first point),
// fills each row's last point from its neighbour (that decay spans the stage's turn to the
// next row), saves the maps, has the card convert its decays into the scan file and fills
// the same points in the file.
//
// What the run takes for sound (where the card or the library might answer otherwise): it
// copies at most the positions that exist (its lists hold positions + 2 entries, zeros where
// no decay arrived, and at most 65,536 points reach the maps), it reads the card's lists only
// as far as decays arrived, a point is filled only where its own decay arrived, the fill is
// deterministic (95 % of the neighbour) and listed in the file's DecayInfo/FilledPoints, and
// the wait for the conversion is bounded, honours Stop and reports a card error instead of
// taking it for the end.
//
// Every wait yields through Surroundings::Yield (tests count the passes); the run reaches the
// window through ModeContext and the microscope document only.
#include "MicroScanFile.h"
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FFastMappingProgress;
class ITdcServer;
class ModeContext;
class MicroScanDocument;
class Oculith;
class QWidget;

class RowScanMapping {
public:
    // The run's values the wizard gives (the decay side; the prompt is the shared phase's).
    struct Inputs {
        QString FileName;
        qint16 Mode = MicroScan::kModeTcspc;   // the measurement mode the file belongs to
        float RTPresetDecay = 0.0f;   // dwell per grid point, s (0: the library's default speed)
        qint32 DecayNDFilter = 0, DecayEdgeFilter = 0, DecayEmissionFilter = 0;
        float DecayWavelength = 0.0f;
        bool PromptMeasuredFirst = false;   // a prompt was measured before the grid
    };
    struct Surroundings {
        std::function<void()> Yield;                 // one pass of the message loop
        std::function<Oculith*()> Library;           // the microscope library
        std::function<ITdcServer*()> Tdc;            // the hub TDC card's server (null: none)
        std::function<float()> UpdateTCalValue;      // ns per channel of the present range
        std::function<bool()> StopMicroscopeScan;    // the toolbar's Stop
        QString* PhotoFile = nullptr;                // the current photo (sCurrentPhotoFile)
        double* XAnchor = nullptr;                   // the anchor the stage moves keep up to date
        double* YAnchor = nullptr;
        // Owner of the progress window (null: none shown); the window once shown (tests).
        QWidget* ProgressOwner = nullptr;
        std::function<void(FFastMappingProgress&)> ProgressShown;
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
    enum class Outcome { Done, Cancelled, StartOver, Stopped, Failed };
    enum class ConversionEnd { Done, Stopped, Failed, TimedOut };

    static constexpr qint32 MaxPositions = MicroScan::kMaxPoints;
    static constexpr double SpeedCap = 100.0;
    static constexpr double DefaultSpeed = 5.0;

    RowScanMapping(ModeContext& context, MicroScanDocument& document, Surroundings surroundings);
    ~RowScanMapping();

    // ---- the run's own steps, in order
    // The grid selection with its boxes; StartOver (no prompt yet) or Stopped (a prompt was
    // measured first) when the user cancels. Then the START box and the decay filters.
    Outcome SelectGrid(const Inputs& in);
    // The card into triggered acquisition, the stage one step before the first point, the
    // speeds, the progress window, the triggers, and the acquisition started.
    Outcome TriggeredSetUp(const Inputs& in);
    // The rows; True when Stop ended them.
    bool Rows();
    // The card's results into the maps and the file's maps; the maps shown.
    void Results();
    // The conversion into the file and the fill of the row ends in it.
    ConversionEnd Conversion();

    // ---- the pure parts (tested alone)
    static Sweep SweepOf(double dX, double dY, float dwellSeconds);
    static PointResults ResultsOf(const Grid& grid, const CardResults& card, double tcal);
    // The rate in MHz and the clock divider of the laser (or the settings without one).
    struct LaserTiming {
        qint32 RateMHz = 1;
        qint32 ClockDivider = 1;
    };
    LaserTiming Timing() const;

    // ---- state
    const Grid& TheGrid() const { return m_grid; }
    const Sweep& TheSweep() const { return m_sweep; }
    const PointResults& ThePoints() const { return m_points; }
    bool fStopFastMCSMapping = false;
    FFastMappingProgress* ProgressWindow() const { return m_progress.get(); }

private:
    void Log(const QString& text) const;
    void Box(const QString& text, int style, const QString& title) const;
    void Yield() const;
    bool StopAsked() const;
    Oculith& Library() const;
    ITdcServer& Tdc() const;
    void SaveSpeeds(double vx, double vy) const;
    void MoveTo(double x, double y, bool absoluteWait);
    void ShowProgress(qint32 columns, qint32 max, bool saving);
    void CloseProgress();
    void DecayFilters(const Inputs& in) const;
    ConversionEnd WaitForConversion();
    void FillRowEndsInFile();

    ModeContext& m_c;
    MicroScanDocument& m_doc;
    Surroundings m_s;
    QString m_file;
    qint16 m_mode = MicroScan::kModeTcspc;
    Grid m_grid;
    Sweep m_sweep;
    PointResults m_points;
    double m_xAnchor = 0.0, m_yAnchor = 0.0;
    std::unique_ptr<FFastMappingProgress> m_progress;
};
