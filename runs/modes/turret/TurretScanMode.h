#pragma once
// The turret scan (TCSPC Turret Scan): up to four samples in the motorised sample turret, each
// with its own monochromator and polariser set-points and measured as a prompt or a decay,
// visited in turn and acquired on the card, the cycle repeated so that every sample builds up
// its counts (or its time) under the same conditions, interleaved in time. The wizard
// (FTurretWizard2) sets it up when the mode is chosen; Start runs the whole scan inside the
// command, one card acquisition per position with a bounded wait; Abort (or Cancel in a
// manual-move box) ends it after the current step, keeping what was acquired. The turret goes
// back where it started.
#include "CardDrivenMode.h"
#include <QString>
#include <array>
#include <memory>

class FTurretWizard2;
class IDevices;
class IKVHub;

class TurretScanMode : public CardDrivenMode {
public:
    TurretScanMode(ModeWindow& context, const ModeRow& row);
    ~TurretScanMode() override;

    // Card acquisitions that run longer than this are stopped (count mode; a time-mode
    // acquisition may run its dwell time and this grace beyond it).
    static constexpr qint64 CountModeTimeoutMs = 24LL * 3600 * 1000;
    static constexpr qint64 TimeModeGraceMs = 60 * 1000;

    void Init(const QString& caption, qint16 outgoing) override;
    StartEnd Start() override;
    StopEnd Stop() override;
    void Abort() override;
    void ItemClick(qint32 hItem, bool rightButton) override;
    void PollTick() override;
    void AcquireComplete(bool& cancelErase) override;
    void PresetReached(qint32) override {}
    void Save() override;
    double ElapsedBefore() const override;

    void InitTurretScan();
    // The scan: the steps of a TurretScanRun.
    void StartTurretScan();
    // HandleTurretClick.
    void HandleTurretClick(qint32 hItem, bool rightButton);

    // The scan's state, for the views and the tests.
    bool TurretScanDone() const { return m_turretScanDone; }
    bool AbortRequested() const { return m_abort; }
    double PositionTime(int position) const { return m_posTime[static_cast<size_t>(position - 1)]; }
    // The number of repetitions and the presets of repetition r (1-based) the wizard's
    // values give: {run-time preset s, peak preset counts}.
    static int Repetitions(const FTurretWizard2& wizard);
    static std::pair<qint32, qint32> PresetsOf(const FTurretWizard2& wizard, int repetition);
    FTurretWizard2* Wizard() const { return m_wizard.get(); }

private:
    // The scan's steps reach the wizard, the abort request, the positions' times and the
    // device helpers.
    friend class TurretScanRun;

    // Moves a monochromator (1 or 2) to the position's set-point, or asks the user to; False
    // on Cancel.
    bool MoveMonochromator(qint32 df, float wavelength, float bandpass, const QString& progressText);
    void RestartStirrer(IKVHub& hub, int position, bool wasRunning, qint32 speed);
    void Progress(const QString& text);
    IDevices* Devices();
    IKVHub* Hub();

    std::unique_ptr<FTurretWizard2> m_wizard;
    std::array<double, 4> m_posTime{};
    int m_scanPos = 0;
    bool m_abort = false;
    bool m_turretScanDone = false;
    bool m_scanning = false;
};
