#pragma once
// Steady state: records a spectrum. The scan steps one monochromator from the start to the stop
// wavelength and counts the signal channel S for the dwell time at each point (on the counter
// board, or as a rate of the hub's TDC card), reads the reference channel R of the
// spectrometer optics, and draws the spectrum as it grows. Every wait is bounded and ends on
// Stop; a point that Stop interrupts is not stored.
#include "HostDrivenMode.h"
#include "WavelengthScan.h"
#include <QString>
#include <optional>

class SteadyStateMode : public HostDrivenMode {
public:
    using HostDrivenMode::HostDrivenMode;

    void Init(const QString& caption, qint16 outgoing) override;
    StartEnd Start() override;
    void ItemClick(qint32 hItem, bool rightButton) override;
    void TreeEmptyAreaMenu() override;
    void Save() override;

    void InitSS();
    // The scan: the steps of a SteadyStateRun.
    void StartSteadyState();
    void HandleSSClick(qint32 hItem, bool rightButton);
    void PresetReached(qint32 reason) override;
    // Stop, Abort or Finish was asked for since the scan began.
    bool StopRequested() { return Loop().StopRequested(); }

    // A counter-board point's wait beyond its dwell, and a hub TDC refresh's beyond its interval.
    static constexpr qint64 CounterGraceMs = 5000;
    static constexpr qint64 RateGraceMs = 5000;

private:
    // The scan's steps reach the loop, the settings, the counting helpers and the icon.
    friend class SteadyStateRun;

    struct Scan {
        qint32 Selected = 0, Start = 200, Stop = 800, Inc = 400;
        float Dwell = 1.0f;
        quint32 Counter = 0;   // counter-board code of S, 0 none
    };
    Scan ReadScan();
    // The dispatcher's Display S: the S channel of every item on its plot, Y in counts.
    void ShowSChannel();
    // One point's S on the counter board; nullopt when the scan ends there (Stop or a time-out).
    std::optional<qint32> CountOnBoard(const Scan& s, qint32 hItem, qint32 wavelength);
    // One point's S from the hub TDC card's rate meter; nullopt likewise.
    std::optional<qint32> CountOnTDC(const Scan& s, qint32 wavelength);
    bool WaitForRate(const Scan& s, qint32 wavelength);
    void NextIconFrame(qint32 hItem);
    void TimedOut(const QString& what);

    qint16 m_iconFrame = 1;
    bool m_timedOut = false;
};
