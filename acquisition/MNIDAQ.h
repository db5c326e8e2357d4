#pragma once
// Counter-board operations: the driver's codes, the board in use and the routines the runs
// call. Each routine forwards to the board and keeps its status in iNIStatus, as the runs
// expect; the device number they pass is iNIDevice() (-1 without a counter board, and then the
// runs take none of the counter paths).
#include "ICounterBoard.h"
#include <QtGlobal>
#include <vector>

namespace MNIDAQ {

// ---- Counters: the board's eight counters have the codes 13300, 13310, ... 13370. 13300 is
// the gate generator; rate channel n (1..6) counts on 13300 + 10 * n (the runs call it counter
// n + 1, so 13360 is their counter 7).
constexpr quint32 Counter0 = 13300;
constexpr int CounterCount = 8;
constexpr quint32 CounterCode(int index) { return Counter0 + 10u * quint32(index); }
constexpr quint32 ChannelCounter(int n) { return Counter0 + 10u * quint32(n); }
// The input of rate channel n (1..6).
constexpr quint32 ChannelInput(int n) { return 50530u - 40u * quint32(n); }

// ---- GPCTR_Control actions
constexpr quint32 ActionReset = 31200;
constexpr quint32 ActionProgram = 29300;
// ---- GPCTR_Set_Application applications
constexpr quint32 AppGatedEventCount = 33100;   // gated event count
constexpr quint32 AppSinglePulse = 33300;   // one pulse: first count low, second count high
constexpr quint32 AppPulseTrain = 29600;
constexpr quint32 AppBufferedCount = 12200; // MCS: cumulative count latched at each gate edge
// ---- GPCTR_Change_Parameter parameters and values
constexpr quint32 ParamSource = 33700;
constexpr quint32 ParamGate = 17100;
constexpr quint32 ParamInitialCount = 19100;
constexpr quint32 ParamFirstCount = 13500;            // first count (delay)
constexpr quint32 ParamSecondCount = 13600;            // second count (width)
constexpr quint32 SourceTimebase100kHz = 19200;   // the 100 kHz timebase
constexpr quint32 GateCounter0Output = 31400;             // counter 0's output as a gate
// ---- GPCTR_Watch entities and answers
constexpr quint32 WatchArmed = 11200;
constexpr quint32 WatchCount = 13200;
constexpr quint32 ArmedYes = 39100;                // still armed
constexpr quint32 ArmedNo = 26200;                 // finished
// ---- Routing
constexpr quint32 GateLine0 = 31400;                 // Select_Signal: the gate line counters see
constexpr quint32 SignalCounter0Output = 17400;
constexpr quint32 EdgeLowToHigh = 24100;
// ---- Buffered reads
constexpr quint32 ReadFromMark = 50020;

// ---- Statuses
constexpr qint16 NoError = 0;
constexpr qint16 InvalidValue = -10003;     // a code the routine does not take
constexpr qint16 ValueConflict = -10004;    // a call that does not fit the counter's set-up
constexpr qint16 BadLine = -10006;
constexpr qint16 BadCounter = -10009;
constexpr qint16 UnknownDevice = -10401;    // no board with that device number
constexpr qint16 TimedOut = -10800;

// The last status of any routine below.
inline qint16 iNIStatus = NoError;
// The device number of the counter board (1), or -1 when there is none.
qint16 iNIDevice();

// The board the routines drive: the simulated board unless another is installed.
ICounterBoard& Board();
// Installs a board (not owned); nullptr restores the simulated board.
void InstallBoard(ICounterBoard* board);

qint16 GPCTR_Control(qint16 device, quint32 counter, quint32 action);
qint16 GPCTR_Set_Application(qint16 device, quint32 counter, quint32 application);
qint16 GPCTR_Change_Parameter(qint16 device, quint32 counter, quint32 parameter, quint32 value);
qint16 GPCTR_Watch(qint16 device, quint32 counter, quint32 entity, quint32& value);
qint16 Select_Signal(qint16 device, quint32 signal, quint32 source, quint32 edge);
qint16 GPCTR_Config_Buffer(qint16 device, quint32 counter, quint32 reserved, quint32 count);
qint16 GPCTR_Read_Buffer(qint16 device, quint32 counter, quint32 readMode, qint32 readOffset, quint32 count,
                         double timeoutSeconds, quint32& read, std::vector<quint32>& buffer);
qint16 DIG_Line_Config(qint16 device, qint16 port, qint16 line, qint16 direction);

// One gated count: `counter` counts the signal `input` while counter 0's single pulse is high;
// counter 0 waits firstCount ticks of the 100 kHz timebase and is then high for secondCount
// ticks. Both are reset, set up and programmed (the status of every call goes to iNIStatus); the
// caller then watches counter 0's armed state and reads the count. Every call is made whatever
// the ones before answered; the result is the first status that was not 0 (0 when none failed).
qint16 StartGatedCount(quint32 counter, quint32 input, quint32 firstCount, quint32 secondCount);
qint16 DIG_Out_Line(qint16 device, qint16 port, qint16 line, qint16 level);
qint16 DIG_In_Line(qint16 device, qint16 port, qint16 line, qint16& level);

} // namespace MNIDAQ
