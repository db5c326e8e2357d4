#pragma once
// FRAP at one microscope point: the detector's count in consecutive dwell periods over the
// acquisition time, paced against the run's start time; after a tenth of the points the pulsed
// laser bleaches the sample (continuous emission at a power level, or pulses at a bleaching
// rate) for the bleach duration, then monitors again, and the count's recovery is drawn as it
// grows. At the end the results window gives the intensity before the bleach, right after it
// and at the end, and the half time of the recovery.
#include "FrapSettings.h"
#include "HostDrivenMode.h"
#include "MicroscopeSetUp.h"
#include "VbTable.h"
#include <QString>

class CTreeItem;

class FrapMode : public HostDrivenMode {
public:
    // The microscope document comes with the window's roles: only the microscope modes are given it.
    FrapMode(ModeWindow& window, MicroscopeDocument& microscope, const ModeRow& row)
        : HostDrivenMode(window, row), m_microscope(microscope) {}

    void Init(const QString& caption, qint16 outgoing) override;
    StartEnd Start() override;
    StopEnd Stop() override;
    void ItemClick(qint32 hItem, bool rightButton) override;
    bool ClickOpensWindow(qint32 hItem) override;
    void TreeEmptyAreaMenu() override;
    void Save() override;

    // ---- Set-up: the tree of a FRAP point (the microscope single-point set-up every
    // microscope mode shares).
    void InitMicroscopeSingle() override { m_setUp.InitMicroscopeSingle(); }
    void InitMicroscopePhotoNode(const QString& photo, qint32 ix, qint32 iy, qint32 iz) override {
        m_setUp.InitMicroscopePhotoNode(photo, ix, iy, iz);
    }
    void HandleFRAPClick(qint32 hItem, bool rightButton);
    // The CURSOR panel: where the graph's active cursor stands ("n/a" without one).
    void ShowCursorPanel();

    // The FRAP parameters as Settings\FRAP holds them.
    using Settings = FrapSettings;
    static Settings GetFRAPSettingsFromReg() { return FrapSettings::GetFRAPSettingsFromReg(); }
    static void CopyInto(const Settings& s, CTreeItem& item) { s.CopyInto(item); }

    // The run's points: N + 1 points, the bleach from point B to point E, gates of G ticks of
    // the 100 kHz clock.
    struct Plan {
        qint32 N = 0, B = 0, E = 0, G = 0;
    };
    static Plan PlanOf(const Settings& s);

    // What the results window shows, from the stored rows 1..lastRow of the count column.
    struct Outcome {
        qint32 Initial = 0, Minimum = 0, Final = 0;
        // A point was measured before the bleach: the last of them is the initial intensity
        // (point B - 1, or the last stored point of a run stopped before it).
        bool InitialMeasured = false;
        // The run reached its bleach (point B): only then is the minimum one after a bleach.
        bool Bleached = false;
        float HalfLevel = 0.0f;
        qint32 HalfRow = 0;       // 0: the half level was never crossed
        // -99: none found (never crossed, crossed by the bleach's end, or the run ended first)
        float Halftime = -99.0f;
    };
    static Outcome Evaluate(const VbTable<float>& data, qint32 lastRow, qint32 minimum, qint32 minimumRow,
                            const Plan& plan, float dwell);

    // The FRAP run (Start after the parameters' OK): the steps of a FrapRecoveryRun.
    void StartFRAP();
    // The outcome of the last run (its results window's values).
    const Outcome& LastOutcome() const { return m_outcome; }

    // How long a wait for the hub TDC card's first reading or a counter-board gate may run past
    // its time before the run gives up (ms).
    static constexpr qint64 GraceMs = 5000;

private:
    // The run reaches the mode's loop and context and keeps the outcome here.
    friend class FrapRecoveryRun;

    MicroscopeDocument& m_microscope;
    MicroscopeSetUp m_setUp{Context(), m_microscope, Row()};
    Outcome m_outcome;
};
