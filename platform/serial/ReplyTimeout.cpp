#include "ReplyTimeout.h"
#include <limits>

namespace Serial {

namespace {
int g_replyTimeoutFactor = 1;
} // namespace

qint64 ReplyTimeoutMs(qint64 deviceMs) {
    if (deviceMs <= 0) return deviceMs;
    if (deviceMs > std::numeric_limits<qint64>::max() / g_replyTimeoutFactor) return std::numeric_limits<qint64>::max();
    return deviceMs * g_replyTimeoutFactor;
}

int ReplyTimeoutFactor() { return g_replyTimeoutFactor; }

void SetReplyTimeoutFactor(int factor) { g_replyTimeoutFactor = factor < 1 ? 1 : factor; }

} // namespace Serial
