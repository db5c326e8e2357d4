#pragma once
// One acquisition on a fast multiscaler card (FastMcsAcquisition::Run), step by step:
//
//   FastMcsRun run(acquisition, request);
//   run.Begin();             // the stop request and the halt cleared, the start time
//   if (!run.Erase())        // the card failed its erase (and was left)
//       return run.NotErased();
//   run.WriteProperties();   // the dwell index and the range
//   run.LoadBuffer();        // the histogram buffer sized, the earlier counts in it
//   run.SetSweepPreset();    // the sweep preset (0: none)
//   run.StartCard();         // the buffer handed over, the card started or continued
//   run.Poll();              // the status ticks until the card stops
//   return run.End();        // the sweeps and the curve
//
// The run keeps what its steps share (the request, the card's library handle, the sweeps, the
// peak, the display's clocks and the alpha figure, whether the card stopped); the acquisition
// keeps the card, the buffer, the stop request and when the card was asked to halt, which its
// Stop sets.
#include "FastMcsAcquisition.h"
#include "MP788x.h"
#include "McsRun.h"
#include <QString>
#include <QtGlobal>
#include <optional>

class ModeWindow;

class FastMcsRun {
public:
    using Request = FastMcsAcquisition::Request;
    using Result = FastMcsAcquisition::Result;

    FastMcsRun(FastMcsAcquisition& acquisition, const Request& request);
    FastMcsRun(const FastMcsRun&) = delete;
    FastMcsRun& operator=(const FastMcsRun&) = delete;

    // The stop request and the halt cleared, the start the time-out counts from.
    void Begin();
    // The card erased (a real, known card); False when it failed its erase.
    bool Erase();
    // The dwell index and the range written to the card, logged.
    void WriteProperties();
    // The buffer sized to the range, with the item's earlier counts when the run continues.
    void LoadBuffer();
    // The card's sweep preset, logged.
    void SetSweepPreset();
    // The buffer handed to the card and the card started (afresh or continuing), logged.
    void StartCard();
    // The passes until the card stops: by its sweep preset, by Stop, the peak preset, the
    // time-out, or a halt the card never confirmed.
    void Poll();
    // One pass: the events, and when the 250 ms tick is due, the card's sweeps, the end checked
    // and the buffer shown.
    void Pass();
    // The card's status (or one simulated sweep); the sweeps it reports.
    MP788x::AcqStatus ReadSweeps();
    // The sweeps on the RT panel.
    void ShowSweeps();
    // The stop flag, the time-out, the card's own end, the halt's grace and the peak preset.
    void CheckEnd(const MP788x::AcqStatus& st);
    // The curve, its maximum and the alpha figure from the buffer.
    void ShowBuffer();
    // The stop request and the halt cleared; the sweeps and the curve.
    Result End();
    // What a run whose card failed its erase gives: no sweeps, no curve.
    Result NotErased() const;
    // The run's end was asked before the card was touched: nothing erased, started or measured.
    Result Refused() const;

private:
    FastMcsAcquisition& m_acq;
    ModeWindow& c;
    const Request& q;
    const QString& p;              // the log lines' prefix
    const QString suffix;          // P86, P87 or P88
    Result result;                 // the time-out and the unconfirmed halt as they happen
    qint64 startNs = 0;
    const bool known;              // a card code the run knows (1, 2, 3)
    const MP788x::Card card;
    const qint32 device;
    qint32 range = 1;
    std::optional<McsRun::Tick> display, alphaTick;
    McsRun::Alpha alpha;
    bool presetOn = false;
    qint32 frame = 1;
    qint32 peak = 0, peakIndex = 0;
    double sweeps = 0.0;
    double simulatedSweeps = 0.0;
    bool done = false;
    double wOverDwell = 0.0;
};
