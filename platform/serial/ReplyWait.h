#pragma once
// The program waiting for a serial device's reply, marked for as long as it waits. A test whose
// simulated clock runs many times faster than real time holds that clock still while a reply is
// on its way through the terminal layer: on a busy machine the kernel can take longer to pass the
// bytes on than a simulated time-out lasts in real time, and the device would seem silent.
#include <QtGlobal>

namespace Serial {

class ReplyWait {
public:
    ReplyWait();
    ~ReplyWait();
    ReplyWait(const ReplyWait&) = delete;
    ReplyWait& operator=(const ReplyWait&) = delete;

    // Real milliseconds since the outermost wait still open began; -1 while none is open.
    static qint64 OpenForMs();
};

} // namespace Serial
