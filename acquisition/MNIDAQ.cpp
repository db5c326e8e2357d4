/*
 * Routes each counter-board routine to the board in use and records its status. Board() returns
 * the board that InstallBoard set, or otherwise a simulated board built on first use, whose rates,
 * rate scale and sweeps come from the simulated instrument. Each forwarding routine passes its
 * arguments through unchanged and stores the returned status in iNIStatus through Keep, so
 * iNIStatus holds the status of the latest call. StartGatedCount chains these routines to set up a
 * counted channel gated by counter 0's single pulse.
 */
#include "MNIDAQ.h"
#include "CounterBoard.h"
#include "SimCounterBoard.h"
#include "SimFocusPhysics.h"
#include "SimTdcPhysics.h"

namespace MNIDAQ {

namespace {
// The board InstallBoard set. The pointer is not owned, and null means the simulated board is
// used.
ICounterBoard* g_board = nullptr;

// The board's rate inputs see the simulated instrument.
SimCounterBoard& SimulatedBoard() {
    // A function-local static: the lambda's set-up runs once, on the first call, and every later
    // call returns the same board, so state set on it lasts between calls.
    static SimCounterBoard board = [] {
        SimCounterBoard b(1);
        // The inputs see the simulated instrument (its sample as well focused as the hub's
        // focus lenses are); rates a test sets one by one follow the focus too.
        b.SetRateSource(SimTdcPhysics::CounterBoardRates());
        b.SetRateScale(SimFocusPhysics::SampleFactor);
        b.SetSweepSource(SimTdcPhysics::CounterBoardSweeps());
        return b;
    }();
    return board;
}

// Stores the status in the global iNIStatus and hands it back unchanged, so each forwarding
// routine can return it in one expression.
qint16 Keep(qint16 status) {
    iNIStatus = status;
    return status;
}
} // namespace

// The main window's load sets the device number (MGlobals::CounterBoardDevice, the same value).
qint16 iNIDevice() { return MGlobals::CounterBoardDevice; }

// The choice is made on every call, so an InstallBoard takes effect at the next routine.
ICounterBoard& Board() { return g_board ? *g_board : SimulatedBoard(); }

// The pointer is stored as given. The caller keeps that board alive while it is installed, and
// nullptr goes back to the simulated board.
void InstallBoard(ICounterBoard* board) { g_board = board; }

qint16 GPCTR_Control(qint16 device, quint32 counter, quint32 action) {
    return Keep(Board().GPCTR_Control(device, counter, action));
}

qint16 GPCTR_Set_Application(qint16 device, quint32 counter, quint32 application) {
    return Keep(Board().GPCTR_Set_Application(device, counter, application));
}

qint16 GPCTR_Change_Parameter(qint16 device, quint32 counter, quint32 parameter, quint32 value) {
    return Keep(Board().GPCTR_Change_Parameter(device, counter, parameter, value));
}

qint16 GPCTR_Watch(qint16 device, quint32 counter, quint32 entity, quint32& value) {
    return Keep(Board().GPCTR_Watch(device, counter, entity, value));
}

qint16 Select_Signal(qint16 device, quint32 signal, quint32 source, quint32 edge) {
    return Keep(Board().Select_Signal(device, signal, source, edge));
}

qint16 GPCTR_Config_Buffer(qint16 device, quint32 counter, quint32 reserved, quint32 count) {
    return Keep(Board().GPCTR_Config_Buffer(device, counter, reserved, count));
}

qint16 GPCTR_Read_Buffer(qint16 device, quint32 counter, quint32 readMode, qint32 readOffset, quint32 count,
                         double timeoutSeconds, quint32& read, std::vector<quint32>& buffer) {
    return Keep(Board().GPCTR_Read_Buffer(device, counter, readMode, readOffset, count, timeoutSeconds, read, buffer));
}

qint16 DIG_Line_Config(qint16 device, qint16 port, qint16 line, qint16 direction) {
    return Keep(Board().DIG_Line_Config(device, port, line, direction));
}

qint16 DIG_Out_Line(qint16 device, qint16 port, qint16 line, qint16 level) {
    return Keep(Board().DIG_Out_Line(device, port, line, level));
}

qint16 DIG_In_Line(qint16 device, qint16 port, qint16 line, qint16& level) {
    return Keep(Board().DIG_In_Line(device, port, line, level));
}

qint16 StartGatedCount(quint32 counter, quint32 input, quint32 firstCount, quint32 secondCount) {
    const qint16 dev = iNIDevice();
    qint16 first = NoError;
    // Only the first non-zero status is kept, and later failures do not overwrite it. iNIStatus
    // still ends with the last call's status. For example, if call 3 answers ValueConflict and
    // call 7 answers BadCounter, the result is ValueConflict.
    const auto keep = [&first](qint16 status) {
        if (first == NoError) first = status;
    };
    // The counted counter is reset, set to a gated event count, gated by counter 0's output, fed
    // from `input`, started at 0 and programmed. All of this happens before counter 0 is touched.
    keep(GPCTR_Control(dev, counter, ActionReset));
    keep(GPCTR_Set_Application(dev, counter, AppGatedEventCount));
    keep(GPCTR_Change_Parameter(dev, counter, ParamGate, GateCounter0Output));
    keep(GPCTR_Change_Parameter(dev, counter, ParamSource, input));
    keep(GPCTR_Change_Parameter(dev, counter, ParamInitialCount, 0));
    keep(GPCTR_Control(dev, counter, ActionProgram));
    keep(GPCTR_Control(dev, Counter0, ActionReset));
    keep(GPCTR_Set_Application(dev, Counter0, AppSinglePulse));
    keep(Select_Signal(dev, GateLine0, SignalCounter0Output, 15900));
    // On the 100 kHz timebase one tick is 10 µs. For example, firstCount 100 and secondCount 50000
    // give a 1 ms delay, then a 0.5 s gate.
    keep(GPCTR_Change_Parameter(dev, Counter0, ParamSource, SourceTimebase100kHz));
    keep(GPCTR_Change_Parameter(dev, Counter0, ParamFirstCount, firstCount));
    keep(GPCTR_Change_Parameter(dev, Counter0, ParamSecondCount, secondCount));
    keep(GPCTR_Control(dev, Counter0, ActionProgram));
    return first;
}

} // namespace MNIDAQ
