#include "MExceptionFilter.h"
#include "AppPaths.h"
#include "Cp1252.h"
#include "Vb.h"
#include <QDateTime>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

namespace MExceptionFilter {

namespace {

struct CodeName { quint32 Code; const char* Name; };
constexpr CodeName kNames[] = {
    {0x80000001u, "Guard Page Violation"},
    {0x80000002u, "Data Type Misalignment"},
    {0x80000003u, "Breakpoint"},
    {0x80000004u, "Single Step"},
    {0xC0000005u, "Access Violation"},
    {0xC0000006u, "In Page Error"},
    {0xC0000008u, "Invalid Handle"},
    {0xC000001Du, "Illegal Instruction"},
    {0xC0000025u, "Non Continuable Exception"},
    {0xC0000026u, "Invalid Disposition"},
    {0xC000008Cu, "Array Bounds Exceeded"},
    {0xC000008Du, "Float Denormal Operand"},
    {0xC000008Eu, "Divide By Zero"},
    {0xC000008Fu, "Floating Point Inexact Result"},
    {0xC0000090u, "Invalid Operation"},
    {0xC0000091u, "Float Overflow"},
    {0xC0000092u, "Float Stack Check"},
    {0xC0000093u, "Float Underflow"},
    {0xC0000094u, "Integer Divide By Zero"},
    {0xC0000095u, "Integer Overflow"},
    {0xC0000096u, "Privileged Instruction"},
    {0xC00000FDu, "Stack Overflow"},
    {0xC000013Au, "Control-C Exit"},
};
constexpr int kCodeCount = sizeof(kNames) / sizeof(kNames[0]);

// Not SIGINT: a Control-C asks the program to end, and it ends as a close does (DisplayLoss).
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

// Everything the handler needs is prepared at install time in static storage: the handler
// may only use async-signal-safe calls (no allocation, no Qt, no locale).
constexpr size_t kLineMax = 160;
char g_logPath[4096];
bool g_havePath = false;
char g_lines[kCodeCount][kLineMax];   // " :Critical - MyExceptionFilter: error 10000, <text>\r\n"
size_t g_lineLengths[kCodeCount];
char g_timeSeparator = ':';
long g_utcOffsetSeconds = 0;
// The installing thread's stack: a segmentation fault just below its lowest address is a
// stack overflow.
uintptr_t g_stackLow = 0;
uintptr_t g_stackHigh = 0;
uintptr_t g_pageSize = 4096;

alignas(16) char g_altStack[64 * 1024];
struct sigaction g_previous[kSignalCount];
stack_t g_previousAltStack;
bool g_installed = false;

void WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
}

// "hh:mm:ss" of the local time, from the offset to UTC taken at install time.
void FormatTime(char* out) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    long long local = static_cast<long long>(now.tv_sec) + g_utcOffsetSeconds;
    long long day = local % 86400;
    if (day < 0) day += 86400;
    const int h = static_cast<int>(day / 3600), m = static_cast<int>(day / 60 % 60), s = static_cast<int>(day % 60);
    out[0] = static_cast<char>('0' + h / 10); out[1] = static_cast<char>('0' + h % 10); out[2] = g_timeSeparator;
    out[3] = static_cast<char>('0' + m / 10); out[4] = static_cast<char>('0' + m % 10); out[5] = g_timeSeparator;
    out[6] = static_cast<char>('0' + s / 10); out[7] = static_cast<char>('0' + s % 10);
}

bool IsStackOverflow(const siginfo_t* info) {
    if (!info || g_stackLow == 0) return false;
    const uintptr_t addr = reinterpret_cast<uintptr_t>(info->si_addr);
    // The guard area below the stack (and the last pages of it, where the kernel refuses to
    // grow the stack further).
    return addr + 256 * g_pageSize >= g_stackLow && addr < g_stackLow + 4 * g_pageSize;
}

void Handler(int signo, siginfo_t* info, void*) {
    const int savedErrno = errno;
    const quint32 code = ExceptionCodeForSignal(signo, info ? info->si_code : 0,
                                                signo == SIGSEGV && IsStackOverflow(info));
    if (g_havePath) {
        int index = -1;
        for (int i = 0; i < kCodeCount; ++i)
            if (kNames[i].Code == code) index = i;
        const int fd = ::open(g_logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0 && index >= 0) {
            char time[8];
            FormatTime(time);
            WriteAll(fd, time, sizeof time);
            WriteAll(fd, g_lines[index], g_lineLengths[index]);
        }
        if (fd >= 0) ::close(fd);
    }
    errno = savedErrno;
    // SA_RESETHAND has already put back the default action: the signal raised again (or the
    // faulting instruction run again on return) ends the process the ordinary way.
    ::raise(signo);
}

void PrepareLines() {
    for (int i = 0; i < kCodeCount; ++i) {
        const QByteArray line = " :Critical - MyExceptionFilter: error 10000, " +
                                Cp1252::Encode(GetExceptionText(kNames[i].Code)) + "\r\n";
        const size_t n = std::min(static_cast<size_t>(line.size()), kLineMax);
        std::memcpy(g_lines[i], line.constData(), n);
        g_lineLengths[i] = n;
    }
    const QChar sep = Vb::Locale().TimeSeparator;
    g_timeSeparator = sep.unicode() > 0 && sep.unicode() < 128 ? static_cast<char>(sep.unicode()) : ':';
    g_utcOffsetSeconds = QDateTime::currentDateTime().offsetFromUtc();

    const QByteArray path = QFile::encodeName(AppPaths::LogFilePath());
    g_havePath = static_cast<size_t>(path.size()) < sizeof g_logPath;
    if (g_havePath) {
        std::memcpy(g_logPath, path.constData(), static_cast<size_t>(path.size()));
        g_logPath[path.size()] = '\0';
    }

    g_pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* addr = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
            g_stackLow = reinterpret_cast<uintptr_t>(addr);
            g_stackHigh = g_stackLow + size;
        }
        pthread_attr_destroy(&attr);
    }
}

} // namespace

QString GetExceptionText(quint32 code) {
    const char* name = "Unknown";
    for (const CodeName& entry : kNames)
        if (entry.Code == code) name = entry.Name;
    return QString::fromLatin1(name) + QStringLiteral(" (&H") +
           QStringLiteral("%1").arg(code, 8, 16, QLatin1Char('0')).toUpper() + QLatin1Char(')');
}

quint32 ExceptionCodeForSignal(int signo, int siCode, bool stackOverflow) {
    switch (signo) {
    case SIGFPE:
        switch (siCode) {
        case FPE_INTDIV: return 0xC0000094u;
        case FPE_INTOVF: return 0xC0000095u;
        case FPE_FLTDIV: return 0xC000008Eu;
        case FPE_FLTOVF: return 0xC0000091u;
        case FPE_FLTUND: return 0xC0000093u;
        case FPE_FLTRES: return 0xC000008Fu;
        case FPE_FLTINV: return 0xC0000090u;
        case FPE_FLTSUB: return 0xC000008Cu;
        // Sent rather than raised by an instruction: on this platform only an integer
        // division traps unless floating-point traps were enabled.
        default: return 0xC0000094u;
        }
    case SIGSEGV: return stackOverflow ? 0xC00000FDu : 0xC0000005u;
    case SIGBUS: return siCode == BUS_ADRALN ? 0x80000002u : 0xC0000006u;
    case SIGILL: return siCode == ILL_PRVOPC || siCode == ILL_PRVREG ? 0xC0000096u : 0xC000001Du;
    case SIGTRAP: return siCode == TRAP_TRACE ? 0x80000004u : 0x80000003u;
    case SIGINT: return 0xC000013Au;
    default: return 0;
    }
}

void SetExceptionFilter() {
    if (g_installed) ClearExceptionFilter();
    PrepareLines();

    stack_t alt{};
    alt.ss_sp = g_altStack;
    alt.ss_size = sizeof g_altStack;
    alt.ss_flags = 0;
    sigaltstack(&alt, &g_previousAltStack);

    struct sigaction action{};
    action.sa_sigaction = Handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
    g_installed = true;
}

void ClearExceptionFilter() {
    if (!g_installed) return;
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == g_altStack && !(current.ss_flags & SS_ONSTACK))
        sigaltstack(&g_previousAltStack, nullptr);
    g_installed = false;
}

bool IsInstalled() { return g_installed; }

} // namespace MExceptionFilter
