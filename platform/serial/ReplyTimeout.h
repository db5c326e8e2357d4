#pragma once
// How long the program waits for a serial device's reply. Each device keeps its own time-out
// (the hub's per command, a temperature controller's per model); one process-wide factor, 1
// unless set, stretches every one of them, whether the wait runs in real time (the exchange's,
// the hub's time-out timer) or on the program's clock (the hub's USB reply, the temperature
// controllers). The program itself never sets it: real devices get their own time-outs. A test
// program whose simulated devices answer from inside the same process sets it high, because on a
// loaded machine a simulated device may not get the processor within a real device's time-out,
// and a device that answers must not be taken for a silent one.
#include <QtGlobal>

namespace Serial {

// The wait the device's own time-out calls for: deviceMs times the factor. A negative time-out
// (no limit) and 0 stay as they are; a product past the largest value is the largest value.
qint64 ReplyTimeoutMs(qint64 deviceMs);

int ReplyTimeoutFactor();
// Factors below 1 are taken as 1.
void SetReplyTimeoutFactor(int factor);

} // namespace Serial
