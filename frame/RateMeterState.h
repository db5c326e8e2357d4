#pragma once
// The background rate meters as the window keeps them: which channels count, the gate the
// counter board counts through, and the two readings the TAC ratio is made of. fRatemetersOn
// (CurveState) and the last gate state (AcquisitionState, lRateGateState) live with the code
// that read them first.
#include <QtGlobal>
#include <array>

class QTimer;

struct RateMeterState {
    // The host's background rate timer: one refresh per rate period while the meters run.
    QTimer* tmrBGRate = nullptr;
    // The rate period in seconds (Settings\BgRateFreq as the load accepted it: 1 to 32, and
    // only 1 or 10 with the hub TDC card).
    qint32 RatemeterPeriod = 1;
    // Channels 1 to 6 in use (index 0 is channel 1).
    std::array<bool, 6> RateChannelOn{};
    // The counter board's gate timebase, Hz (the 100 kHz timebase once the meters started).
    double RateGateTimebase = 100000.0;
    // The meters run: the refresh shows the TAC ratio.
    bool fRateRunning = false;
    // The counters have been set up once since the start: the next refresh shows readings.
    bool fRateArmed = false;
    // The last readings of channels 1 and 2 (start and stop), for the TAC ratio.
    qint32 lRateStart = 0;
    qint32 lRateStop = 0;
    // Set by every refresh from the hub TDC card; the steady-state scan and the FRAP run clear
    // one and wait for it.
    bool fSSRateReady = false;
    bool fFRAPRateReady = false;
    // When the counter board's gate was last programmed (monotonic clock, ns): a gate that has
    // not finished long after its end is given up and armed again.
    qint64 lRateGateProgrammedNs = 0;
    // Gates given up in a row since the last one that finished; at three the board counts as
    // stopped and the meters stop.
    qint32 iRateGateFailures = 0;
};
