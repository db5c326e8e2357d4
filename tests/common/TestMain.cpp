/*
 * One main serves as both the test runner and a helper child. When argv[1] is --kv-helper=<name>,
 * it runs the named helper from the registry that the KV_TEST_HELPER macros fill during static
 * initialisation, and returns that helper's code. Otherwise it runs every gtest test under a
 * QApplication, offscreen unless QT_QPA_PLATFORM says otherwise. RunHelper starts argv[0] again in
 * helper mode, so g_self must be set at the top of main.
 */
#include "TestMain.h"
#include "TestSourceDir.h"
#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>
#include <map>
#include <grp.h>
#include <unistd.h>

namespace {
struct RegisteredHelper {
    TestMain::HelperFn Fn;
    bool Widgets = false;   // runs in a QApplication (offscreen unless told otherwise)
};
// A function-local static, so registrations made from static initialisers in other files find it
// already built, whatever order those files initialise in.
std::map<QString, RegisteredHelper>& Helpers() {
    static std::map<QString, RegisteredHelper> helpers;
    return helpers;
}
QString g_self;
}

namespace TestMain {
bool RegisterHelper(const QString& name, HelperFn fn) {
    // A second registration under the same name replaces the first. The bool return lets the
    // macros register through a static initialiser.
    Helpers()[name] = RegisteredHelper{std::move(fn), false};
    return true;
}

bool RegisterWidgetHelper(const QString& name, HelperFn fn) {
    Helpers()[name] = RegisteredHelper{std::move(fn), true};
    return true;
}

QString SelfPath() { return g_self; }

QString SourceDir() { return QStringLiteral(KV_SOURCE_DIR); }

std::string CaseName(const std::string& text, long index) {
    std::string name;
    for (char ch : text) {
        const bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
        name += plain ? ch : '_';
    }
    // Examples: "a b" with index 3 gives "a_b_3"; "" with index 2 gives "2"; "" with no index
    // gives "case".
    if (index >= 0) name += (name.empty() ? "" : "_") + std::to_string(index);
    return name.empty() ? std::string("case") : name;
}

bool RunningInCI() { return qgetenv("CI").trimmed().toLower() == "true"; }

bool LeaveRoot() {
    if (::geteuid() != 0) return true;
    constexpr gid_t kNobodyGroup = 65534;
    constexpr uid_t kNobody = 65534;
    // Groups first: once the user is no longer root it cannot change them.
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobodyGroup) == 0 && ::setuid(kNobody) == 0 && ::geteuid() == kNobody;
}

int RunHelper(const QString& name, const QStringList& args, int timeoutMs) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(g_self, QStringList{QStringLiteral("--kv-helper=") + name} + args);
    if (!p.waitForStarted(timeoutMs)) return -2;
    // A child that never ends is killed so it cannot outlive the test. The codes -2 and -3 tell a
    // failed start and a time-out apart from a crash, which gives -1.
    if (!p.waitForFinished(timeoutMs)) { p.kill(); p.waitForFinished(); return -3; }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}
} // namespace TestMain

int main(int argc, char** argv) {
    g_self = QString::fromLocal8Bit(argv[0]);
    if (argc >= 2 && QString::fromLocal8Bit(argv[1]).startsWith(QStringLiteral("--kv-helper="))) {
        // 12 is the length of "--kv-helper=".
        const QString name = QString::fromLocal8Bit(argv[1]).mid(12);
        QStringList args;
        for (int i = 2; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
        auto it = Helpers().find(name);
        // 127 means no helper has that name.
        if (it == Helpers().end()) return 127;
        if (it->second.Widgets) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
            QApplication app(argc, argv);
            return it->second.Fn(args);
        }
        QCoreApplication app(argc, argv);
        return it->second.Fn(args);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
