// The devices' dialogs whose OK (or Apply) stores several values: each is one write of the
// settings file, however many values it stores, since on a settings file of tens of megabytes a
// write costs a second or more.
#include "FSyncMode.h"
#include "FTavorinDetails.h"
#include "Hive.h"
#include "MGlobalsSettings.h"
#include "TestHome.h"
#include <QSpinBox>
#include <functional>
#include <gtest/gtest.h>

namespace {

TEST(DeviceDialogWrites, EachOKIsOneWriteOfTheSettings) {
    const struct {
        const char* dialog;
        std::function<void()> ok;   // opens the dialog on fresh settings, changes it and applies
        const char* section;
        const char* key;            // one of the values the OK stores
        const char* value;
    } cases[] = {
        {"Synchronisation Mode", [] {
             FSyncMode d;
             ASSERT_TRUE(d.ApplyChanges());
         }, "DAQcard\\HubB", "TrigLimitRate", "1000"},
        {"Tavorin details", [] {
             FTavorinDetails d;
             d.RateField()->setValue(40000000);
             d.DividerField()->setValue(8);
             d.ApplyOK();
         }, "Settings\\Microscope", "ZVClockDivider", "8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        const TestHome home;
        int writes = 0;
        Reg::Hive::SetBeforeReplace([&writes] { ++writes; });
        c.ok();
        Reg::Hive::SetBeforeReplace(nullptr);
        EXPECT_EQ(writes, 1);
        EXPECT_EQ(MGlobals::GetSetting(QStringLiteral("Kestrova"), QString::fromLatin1(c.section), QString::fromLatin1(c.key), QStringLiteral("-")),
                  QString::fromLatin1(c.value));
    }
}

} // namespace
