// Hooks to procedures not in this build: the default answer and its log line, connecting and
// disconnecting, arguments passed by reference, and the list of hooks still on their defaults.
#include "AppPaths.h"
#include "TestLog.h"
#include "Hook.h"
#include "TestHome.h"
#include "VbArray.h"
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

namespace {

// Each hook registers with the group through this, in declaration order, which is the order
// OnDefault lists them. Each name appears as the group's name, a dot and the hook's name.
struct SampleHookGroup : HookGroup {
    SampleHookGroup() : HookGroup("SampleHooks") {}
    Hook<double(qint16 segment)> RealTime{this, "RealTime"};
    Hook<void(qint32& x, qint32& y)> Position{this, "Position"};
    Hook<VbArray<float>(qint16 plot)> ReadData{this, "ReadData"};
    Hook<QString()> FileName{this, "FileName"};
};

TEST(Hook, UnconnectedAnswersEmptyAndLogsItsName) {
    TestHome home;
    SampleHookGroup h;
    // An unconnected hook tests false.
    EXPECT_FALSE(h.RealTime);
    // Unconnected, each hook answers an empty value (0.0, an empty array, an empty string) and
    // leaves reference arguments as they were.
    EXPECT_EQ(h.RealTime(2), 0.0);
    EXPECT_EQ(h.ReadData(1).Count(), 0);
    EXPECT_TRUE(h.FileName().isEmpty());
    qint32 x = 7, y = 8;
    h.Position(x, y);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    // Each call of an unconnected hook logs "<group>.<hook>: not available in this build".
    const QString log = TestLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("SampleHooks.RealTime: not available in this build"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("SampleHooks.Position: not available in this build")));
}

TEST(Hook, ConnectedCallsThroughWithReferencesAndCanBeDisconnected) {
    TestHome home;
    SampleHookGroup h;
    h.RealTime = [](qint16 segment) { return segment * 1.5; };
    h.Position = [](qint32& x, qint32& y) {
        x = 10;
        y = 20;
    };
    EXPECT_TRUE(h.RealTime);
    // 3 × 1.5 = 4.5, computed by the connected lambda.
    EXPECT_DOUBLE_EQ(h.RealTime(3), 4.5);
    qint32 x = 0, y = 0;
    h.Position(x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    // Assigning nullptr disconnects the hook, and calls answer the default again.
    h.RealTime = nullptr;
    EXPECT_FALSE(h.RealTime);
    EXPECT_EQ(h.RealTime(3), 0.0);
    // Position was connected when called, so no "not available" line was logged for it.
    EXPECT_FALSE(TestLogText().contains(QStringLiteral("SampleHooks.Position: not available")));
}

TEST(Hook, GroupListsTheHooksOnTheirDefaultsInOrder) {
    SampleHookGroup h;
    EXPECT_EQ(h.OnDefault(), (QStringList{QStringLiteral("SampleHooks.RealTime"), QStringLiteral("SampleHooks.Position"),
                                          QStringLiteral("SampleHooks.ReadData"), QStringLiteral("SampleHooks.FileName")}));
    h.Position = [](qint32&, qint32&) {};
    h.FileName = [] { return QStringLiteral("a.tres"); };
    EXPECT_EQ(h.OnDefault(), (QStringList{QStringLiteral("SampleHooks.RealTime"), QStringLiteral("SampleHooks.ReadData")}));
    // Hooks lists all four whether connected or not; DisconnectAll returns every one to its
    // default.
    EXPECT_EQ(h.Hooks().size(), 4u);
    h.DisconnectAll();
    EXPECT_EQ(h.OnDefault().size(), 4);
}

} // namespace
