/*
 * Checks MExceptionFilter in three ways: the text it gives each fault code, the fault code it
 * picks for a POSIX signal and its si_code, and how installing and clearing the filter swaps the
 * process's signal handlers and then restores them. The death tests install the filter in a child
 * process and make it fault for real. Each one expects the child to die by that same signal, then
 * reads the last line of the crash log from the parent. CrashHome clears the log first and shares
 * its folder with the child, so the parent reads exactly what the child wrote.
 */
#include "AppPaths.h"
#include "MExceptionFilter.h"
#include "TestHome.h"
#include <QFile>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

// The folder where a crash's log is written; the death test's child writes where the parent
// looks.
class CrashHome {
public:
    // Removes any earlier log so the last line read belongs to this test's child.
    CrashHome() { QFile::remove(AppPaths::LogFilePath()); }
    QByteArray Log() const {
        // Returns an empty array when the log cannot be opened, so ExpectLastLine then fails on a
        // non-matching line rather than reading stale data.
        QFile f(m_home.Path() + QStringLiteral("/Kestrova.log"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    // The threadsafe death-test style re-runs the test binary for the child, so the home folder
    // must be one the child reaches too.
    TestHome m_home{TestHome::SharedWithDeathTestChild::Yes};
};

// The child is killed by its signal on purpose, and a core limit of 0 keeps it from leaving a core
// file.
void NoCoreDump() {
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

// The faults are meant: keep the sanitizers from reporting them first.
__attribute__((noinline, no_sanitize("undefined"))) int Divide(volatile int* dividend, volatile int* divisor) {
    // Reading through volatile pointers hides the zero divisor from the compiler, so the division
    // is done at run time and really traps.
    const int a = *dividend, b = *divisor;
    return a / b;
}
// Called with address 16, a low address that the write cannot reach, giving SEGV_MAPERR.
__attribute__((noinline, no_sanitize("address", "undefined"))) void WriteThrough(volatile int* p) { *p = 1; }
// Volatile so the compiler cannot prove where the recursion ends; with 4096-byte frames the stack
// is exhausted long before depth 2^30, which would need 4 TiB.
volatile int g_depthLimit = 1 << 30;
__attribute__((noinline, no_sanitize("address"))) int Recurse(int depth) {
    volatile char frame[4096];
    // Writing into the frame keeps the array alive, and the addition after the call below keeps
    // the recursion from turning into a loop.
    frame[depth % 4096] = static_cast<char>(depth);
    if (depth > g_depthLimit) return frame[0];
    return Recurse(depth + 1) + frame[depth % 4096];
}

void ExpectLastLine(const QByteArray& log, const char* text) {
    static const QRegularExpression line(QStringLiteral(
        "^\\d\\d:\\d\\d:\\d\\d :Critical - MyExceptionFilter: error 10000, (.*)\\r\\n$"));
    // Searching from size - 2 skips the log's own final newline; for "a\r\nb\r\n" (size 6) the
    // previous newline is at 2, so start is 3 and "b\r\n" is matched, while a one-line log gives
    // -1 + 1 = 0.
    const qsizetype start = log.lastIndexOf('\n', log.size() - 2) + 1;
    const auto m = line.match(QString::fromLatin1(log.mid(start)));
    ASSERT_TRUE(m.hasMatch()) << log.constData();
    EXPECT_EQ(m.captured(1), QString::fromLatin1(text));
}

class ExceptionFilterDeathTest : public ::testing::Test {
protected:
    // Threadsafe style runs the death test in a freshly started child instead of a bare fork of a
    // process that may already have threads.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    CrashHome home;
};

} // namespace

// Each known code reads as its name plus "(&H", eight upper-case hex digits and ")", and any other
// code, 0 included, reads "Unknown".
TEST(ExceptionFilter, TextIsNameAndEightDigitUpperCaseHex) {
    struct Case { quint32 code; const char* text; };
    const Case cases[] = {
        {0x80000001u, "Guard Page Violation (&H80000001)"},
        {0x80000002u, "Data Type Misalignment (&H80000002)"},
        {0x80000003u, "Breakpoint (&H80000003)"},
        {0x80000004u, "Single Step (&H80000004)"},
        {0xC0000005u, "Access Violation (&HC0000005)"},
        {0xC0000006u, "In Page Error (&HC0000006)"},
        {0xC0000008u, "Invalid Handle (&HC0000008)"},
        {0xC000001Du, "Illegal Instruction (&HC000001D)"},
        {0xC0000025u, "Non Continuable Exception (&HC0000025)"},
        {0xC0000026u, "Invalid Disposition (&HC0000026)"},
        {0xC000008Cu, "Array Bounds Exceeded (&HC000008C)"},
        {0xC000008Du, "Float Denormal Operand (&HC000008D)"},
        {0xC000008Eu, "Divide By Zero (&HC000008E)"},
        {0xC000008Fu, "Floating Point Inexact Result (&HC000008F)"},
        {0xC0000090u, "Invalid Operation (&HC0000090)"},
        {0xC0000091u, "Float Overflow (&HC0000091)"},
        {0xC0000092u, "Float Stack Check (&HC0000092)"},
        {0xC0000093u, "Float Underflow (&HC0000093)"},
        {0xC0000094u, "Integer Divide By Zero (&HC0000094)"},
        {0xC0000095u, "Integer Overflow (&HC0000095)"},
        {0xC0000096u, "Privileged Instruction (&HC0000096)"},
        {0xC00000FDu, "Stack Overflow (&HC00000FD)"},
        {0xC000013Au, "Control-C Exit (&HC000013A)"},
        {0x0000000Au, "Unknown (&H0000000A)"},
        {0xC0000097u, "Unknown (&HC0000097)"},
        {0u, "Unknown (&H00000000)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MExceptionFilter::GetExceptionText(c.code), QString::fromLatin1(c.text)) << std::hex << c.code;
}

// The overflow flag decides SEGV_ACCERR between access and stack overflow, and SIGINT sent by a
// user maps to the Control-C code.
TEST(ExceptionFilter, SignalsMapToTheFaultCodes) {
    using MExceptionFilter::ExceptionCodeForSignal;
    struct Case { int signo; int siCode; bool overflow; quint32 code; };
    const Case cases[] = {
        {SIGFPE, FPE_INTDIV, false, 0xC0000094u}, {SIGFPE, FPE_INTOVF, false, 0xC0000095u},
        {SIGFPE, FPE_FLTDIV, false, 0xC000008Eu}, {SIGFPE, FPE_FLTOVF, false, 0xC0000091u},
        {SIGFPE, FPE_FLTUND, false, 0xC0000093u}, {SIGFPE, FPE_FLTRES, false, 0xC000008Fu},
        {SIGFPE, FPE_FLTINV, false, 0xC0000090u}, {SIGFPE, FPE_FLTSUB, false, 0xC000008Cu},
        {SIGSEGV, SEGV_MAPERR, false, 0xC0000005u}, {SIGSEGV, SEGV_ACCERR, true, 0xC00000FDu},
        {SIGBUS, BUS_ADRALN, false, 0x80000002u}, {SIGBUS, BUS_ADRERR, false, 0xC0000006u},
        {SIGILL, ILL_ILLOPC, false, 0xC000001Du}, {SIGILL, ILL_PRVOPC, false, 0xC0000096u},
        {SIGTRAP, TRAP_BRKPT, false, 0x80000003u}, {SIGTRAP, TRAP_TRACE, false, 0x80000004u},
        {SIGINT, SI_USER, false, 0xC000013Au},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExceptionCodeForSignal(c.signo, c.siCode, c.overflow), c.code) << c.signo << "/" << c.siCode;
}

TEST(ExceptionFilter, ClearPutsBackThePreviousHandlers) {
    struct sigaction before{}, during{}, after{};
    sigaction(SIGFPE, nullptr, &before);
    MExceptionFilter::SetExceptionFilter();
    EXPECT_TRUE(MExceptionFilter::IsInstalled());
    sigaction(SIGFPE, nullptr, &during);
    EXPECT_TRUE(during.sa_flags & SA_ONSTACK);
    // Installing must give SIGFPE a different handler that runs on the alternate stack, and
    // clearing must give back the same handler and the three flags the filter touches.
    EXPECT_NE(reinterpret_cast<void*>(during.sa_sigaction), reinterpret_cast<void*>(before.sa_sigaction));
    MExceptionFilter::ClearExceptionFilter();
    EXPECT_FALSE(MExceptionFilter::IsInstalled());
    sigaction(SIGFPE, nullptr, &after);
    EXPECT_EQ(reinterpret_cast<void*>(after.sa_sigaction), reinterpret_cast<void*>(before.sa_sigaction));
    const int ours = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    EXPECT_EQ(after.sa_flags & ours, before.sa_flags & ours);
}

TEST_F(ExceptionFilterDeathTest, IntegerDivisionByZeroIsLoggedAndEndsTheProcess) {
    // The child divides 7 by 0 and must die by SIGFPE; exit(0) is reached only if the fault did
    // not end it, and printf uses the result so the call is kept.
    EXPECT_EXIT(
        {
            NoCoreDump();
            MExceptionFilter::SetExceptionFilter();
            volatile int seven = 7;
            volatile int zero = 0;
            std::printf("%d\n", Divide(&seven, &zero));
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGFPE), "");
    ExpectLastLine(home.Log(), "Integer Divide By Zero (&HC0000094)");
}

TEST_F(ExceptionFilterDeathTest, ARaisedSignalIsLoggedToo) {
    // A signal sent rather than caused by an instruction carries no fault detail.
    EXPECT_EXIT(
        {
            NoCoreDump();
            MExceptionFilter::SetExceptionFilter();
            std::raise(SIGFPE);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGFPE), "");
    // A raised SIGFPE carries SI_USER rather than FPE_INTDIV, yet the logged text is still the
    // integer division one.
    ExpectLastLine(home.Log(), "Integer Divide By Zero (&HC0000094)");
}

// A Control-C asks the program to end, which the program's own end takes (as SIGTERM): the
// filter leaves the handler there as it was, and logs nothing.
TEST_F(ExceptionFilterDeathTest, ControlCIsLeftToTheProgramsEnd) {
    // The child installs its own SIGINT handler, exiting with 7, before the filter; exit code 7
    // shows that handler was left in place, and the log gets no Control-C line.
    EXPECT_EXIT(
        {
            NoCoreDump();
            struct sigaction ending{};
            ending.sa_handler = [](int) { std::_Exit(7); };
            sigemptyset(&ending.sa_mask);
            ::sigaction(SIGINT, &ending, nullptr);
            MExceptionFilter::SetExceptionFilter();
            std::raise(SIGINT);
            std::exit(0);
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_FALSE(home.Log().contains("Control-C Exit"));
}

TEST_F(ExceptionFilterDeathTest, AccessViolationIsLogged) {
    // Writing to address 16 must end the child with SIGSEGV and log an access violation.
    EXPECT_EXIT(
        {
            NoCoreDump();
            MExceptionFilter::SetExceptionFilter();
            volatile uintptr_t bad = 16;
            WriteThrough(reinterpret_cast<volatile int*>(bad));
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    ExpectLastLine(home.Log(), "Access Violation (&HC0000005)");
}

TEST_F(ExceptionFilterDeathTest, StackOverflowIsLoggedFromTheAlternateStack) {
    // Runs the stack out, so the filter's handler can only run on its alternate stack and must
    // tell the overflow apart from a plain access violation.
    EXPECT_EXIT(
        {
            NoCoreDump();
            MExceptionFilter::SetExceptionFilter();
            std::printf("%d\n", Recurse(0));
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    ExpectLastLine(home.Log(), "Stack Overflow (&HC00000FD)");
}

TEST_F(ExceptionFilterDeathTest, TheLineIsAppendedToTheExistingLog) {
    {
        // The earlier line written before the crash must still open the log afterwards, which
        // shows the filter appends rather than truncating.
        QFile f(AppPaths::LogFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier line\r\n");
    }
    EXPECT_EXIT(
        {
            NoCoreDump();
            MExceptionFilter::SetExceptionFilter();
            std::raise(SIGSEGV);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const QByteArray log = home.Log();
    EXPECT_TRUE(log.startsWith("earlier line\r\n")) << log.constData();
    // A raised SIGSEGV is logged as an access violation, the same text as a real bad write.
    ExpectLastLine(log, "Access Violation (&HC0000005)");
}
