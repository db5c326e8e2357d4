#pragma once
// Test programs run their own binary again as a child process for cross-process checks
// (a second writer of a registry hive, a crash). A helper is a named function run instead of
// the tests when the program is started with --kv-helper=<name> [args...].
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

namespace TestMain {
// How long a test waits for an outside program (a child of its own, bash, python3, a simulator)
// to start, to answer or to end. The test waits for that state, not for a time: the bound only
// turns a program that never gets there into a failure before ctest's own limit. A loaded
// machine running the sanitizer build starts bash or python3 many times slower than a quiet one.
inline constexpr int kOutsideProgramMs = 240000;
using HelperFn = std::function<int(const QStringList& args)>;
bool RegisterHelper(const QString& name, HelperFn fn);
// The same for a helper that makes windows: it runs in a QApplication.
bool RegisterWidgetHelper(const QString& name, HelperFn fn);
// Path of the running test program, for QProcess.
QString SelfPath();
// Runs the helper in a child process and returns its exit code (-1 when it crashed).
int RunHelper(const QString& name, const QStringList& args = {}, int timeoutMs = kOutsideProgramMs);
// The repository's top folder (for the files the program ships).
QString SourceDir();
// A readable name for a parameterised case: the text with every character outside
// [A-Za-z0-9] as '_'; with an index (>= 0) the index follows, so two cases never share a name.
std::string CaseName(const std::string& text, long index = -1);
// True under CI (CI=true): a missing independent checker is then a failure, not a skip.
bool RunningInCI();
// For a helper that needs file permissions to hold: a process running as root gives up its
// rights for good (it becomes the user "nobody"), since root reads and writes any file. False
// when that fails.
bool LeaveRoot();
}

// A test that needs an outside checker (python3-olefile, gsf): skipped on a developer's
// machine without it, failed in CI, where the install script must have provided it.
#define KV_REQUIRE_TOOL(present, what)                                                   \
    do {                                                                                 \
        if (!(present)) {                                                                \
            if (TestMain::RunningInCI()) FAIL() << (what) << " is missing in CI";        \
            GTEST_SKIP() << (what) << " not installed";                                  \
        }                                                                                \
    } while (0)

#define KV_TEST_HELPER(name)                                                           \
    static int kvHelper_##name(const QStringList& args);                               \
    static const bool kvHelperReg_##name = TestMain::RegisterHelper(#name, kvHelper_##name); \
    static int kvHelper_##name([[maybe_unused]] const QStringList& args)

#define KV_TEST_WIDGET_HELPER(name)                                                          \
    static int kvHelper_##name(const QStringList& args);                                     \
    static const bool kvHelperReg_##name = TestMain::RegisterWidgetHelper(#name, kvHelper_##name); \
    static int kvHelper_##name([[maybe_unused]] const QStringList& args)
