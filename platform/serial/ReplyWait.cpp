#include "ReplyWait.h"
#include <QElapsedTimer>

namespace Serial {

namespace {
// Waits open on the UI thread, nested when a handler inside one wait starts another.
int g_open = 0;
QElapsedTimer g_since;
} // namespace

ReplyWait::ReplyWait() {
    if (g_open++ == 0) g_since.start();
}

ReplyWait::~ReplyWait() { --g_open; }

qint64 ReplyWait::OpenForMs() { return g_open > 0 ? g_since.elapsed() : -1; }

} // namespace Serial
