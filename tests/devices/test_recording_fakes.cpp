// The shared recording fakes of tests/common, which many tests lean on: how a call is written
// into the log, a failing member, the moment a command's hook runs, and the answers that are
// meant to equal the absent objects'.
#include "CallLog.h"
#include "FakeDevices.h"
#include "FakeInstrumentObjects.h"
#include "FakeKVHub.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

TEST(CallLogTest, EntriesNameTheMemberAndItsArgumentsAsTheTestsWriteThem) {
    struct Case {
        QString entry, expected;
    } cases[] = {
        {CallLog::Entry("Shutdown"), "Shutdown"},
        {CallLog::Entry("SetBVPowerOn", true), "SetBVPowerOn(True)"},
        {CallLog::Entry("SetCalibrating", 4, false), "SetCalibrating(4,False)"},
        {CallLog::Entry("SetPos", 5, 45.0f), "SetPos(5,45)"},
        {CallLog::Entry("SetSlitSize", 2, 0.1), "SetSlitSize(2,0.1)"},
        {CallLog::Entry("SetSlitSize", 2, 0.1f), "SetSlitSize(2,0.1)"},
        {CallLog::Entry("CheckBVPassword", QStringLiteral("secret")), "CheckBVPassword(secret)"},
        {CallLog::Entry("SetHub", "null"), "SetHub(null)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.entry, c.expected);
}

// ForwardTo accepts another CallLog or a std::vector<std::string>, each with its own prefix.
// Entries from several logs therefore interleave in the order they were made.
TEST(CallLogTest, OfPicksOneMembersEntriesAndForwardingKeepsTheOrderAcrossLogs) {
    CallLog a, b, shared;
    std::vector<std::string> trace;
    a.ForwardTo(shared, QStringLiteral("A."));
    b.ForwardTo(trace, "B.");
    a.Add("SetPos", 1, 2);
    a.Add("SetPosValue", 1, 3);   // another member, though its name starts alike
    b.Add("Connect");
    a.Add("SetPos", 4, 5);
    // Of matches the whole member name, so SetPosValue(1,3) is not returned for "SetPos".
    EXPECT_EQ(a.Of(QStringLiteral("SetPos")), (QStringList{"SetPos(1,2)", "SetPos(4,5)"}));
    EXPECT_EQ(a.Count(QStringLiteral("SetPosValue")), 1);
    EXPECT_EQ(shared.List, (QStringList{"A.SetPos(1,2)", "A.SetPosValue(1,3)", "A.SetPos(4,5)"}));
    EXPECT_EQ(trace, std::vector<std::string>{"B.Connect"});
    // Take returns all three entries and leaves the log empty.
    EXPECT_EQ(a.Take().size(), 3);
    EXPECT_TRUE(a.IsEmpty());
}

// A member named in Failing throws AppError number 57 with the description "<member> failed". It
// is recorded in neither Calls nor Asks, and its effect does not happen.
TEST(RecordingFakeTest, AFailingMemberRaisesTheProgramsErrorAndIsNotRecorded) {
    FakeKVHub hub;
    hub.Failing = {QStringLiteral("SetNsDelay"), QStringLiteral("HubValid")};
    try {
        hub.SetNsDelay(20);
        ADD_FAILURE() << "no error raised";
    } catch (const AppError& e) {
        EXPECT_EQ(e.Number, 57);
        EXPECT_EQ(e.Description, QStringLiteral("SetNsDelay failed"));
    }
    EXPECT_THROW(hub.HubValid(), AppError);
    EXPECT_TRUE(hub.Calls.IsEmpty());
    EXPECT_TRUE(hub.Asks.IsEmpty());
    EXPECT_EQ(hub.CoaxNs, 0) << "the failed command took no effect";
    // Members not named in Failing keep working and recording after a failure.
    hub.SetBVDelay(5);   // members not named go on
    EXPECT_EQ(hub.Calls.List, QStringList{"SetBVDelay(5)"});
}

// At the moment the hook runs, the entry is already the last line of Calls, but NsDelay still
// reads the old 12. Only after the hook returns does CoaxNs become 20.
TEST(RecordingFakeTest, TheCommandHookRunsOnceTheCommandIsRecordedAndBeforeItTakesEffect) {
    FakeKVHub hub;
    hub.CoaxNs = 12;
    QStringList seen;
    hub.OnCommand = [&](const QString& call) {
        seen << call << QString::number(hub.NsDelay()) << hub.Calls.List.last();
    };
    hub.SetNsDelay(20);
    EXPECT_EQ(seen, (QStringList{"SetNsDelay(20)", "12", "SetNsDelay(20)"}));
    EXPECT_EQ(hub.CoaxNs, 20);
}

// Device 2 is never registered. Each member's answer for it must equal AbsentDevices' answer,
// including default texts and zero or error values.
TEST(FakeDevicesTest, AnUnregisteredDeviceAnswersAsTheAbsentRegistry) {
    FakeDevices fake;
    fake.Register(1, EConnector::ConnectorHub, DevicePos::Integer(450));
    AbsentDevices absent;
    using Answer = std::function<QString(IDevices&)>;
    const std::vector<std::pair<const char*, Answer>> members = {
        {"Connector", [](IDevices& d) { return QString::number(d.Connector(2)); }},
        {"Pos", [](IDevices& d) { return QString::number(d.Pos(2)); }},
        {"PosValue", [](IDevices& d) { return d.PosValue(2).Text(); }},
        {"OptoPos", [](IDevices& d) { return d.OptoPos(2).Text(); }},
        {"Shutter", [](IDevices& d) { return QString::number(d.Shutter(2)); }},
        {"Name", [](IDevices& d) { return d.Name(2); }},
        {"Valid", [](IDevices& d) { return QString::number(d.Valid(2)); }},
        {"Enabled", [](IDevices& d) { return QString::number(d.Enabled(2)); }},
        {"IsMopolIn", [](IDevices& d) { return QString::number(d.IsMopolIn(2)); }},
        {"MoveMopolIn", [](IDevices& d) { return QString::number(d.MoveMopolIn(2)); }},
        {"GratingString", [](IDevices& d) { return d.GratingString(2); }},
        {"DispersionString", [](IDevices& d) { return d.DispersionString(2); }},
        {"HasFilters", [](IDevices& d) { return QString::number(d.HasFilters(2)); }},
        {"NumberOfGratings", [](IDevices& d) { return QString::number(d.NumberOfGratings(2)); }},
        {"FilterWheelItem", [](IDevices& d) { return QString::number(d.FilterWheelItem(2, 0)); }},
        {"Channel", [](IDevices& d) { return QString::number(d.Channel(2)); }},
    };
    // Every answer is turned into text, so members with different return types can share one
    // table.
    for (const auto& [name, answer] : members) EXPECT_EQ(answer(fake), answer(absent)) << name;
    // Writes to it change nothing.
    fake.Calls.Clear();
    fake.SetPos(2, 300.0);
    fake.SetShutter(2, 2);
    EXPECT_FALSE(fake.Valid(2));
    EXPECT_EQ(fake.Shutter(2), EShutter::ShutterError);
    // Writes to the unregistered number are still recorded, but Valid stays false and Shutter
    // stays ShutterError.
    EXPECT_EQ(fake.Calls.List, (QStringList{"SetPos(2,300)", "SetShutter(2,2)"}));
}

TEST(FakeDevicesTest, ARegisteredDeviceKeepsWhatItIsToldUnlessItsSettingsStayAsSet) {
    FakeDevices fake;
    FakeDevices::Device& d = fake.Register(1, EConnector::ConnectorHub, DevicePos::Integer(450));
    d.Slit = 4.2;
    fake.SetPosValue(1, DevicePos::Integer(500));
    fake.SetSlitSize(1, 8.0);
    EXPECT_EQ(fake.PosValue(1), DevicePos::Integer(500));
    EXPECT_EQ(fake.SlitSize(1), 8.0);

    // With KeepsSettings false, the slit stays at 8 after SetSlitSize(1, 2.0), while the position
    // still follows SetPosValue to 510.
    fake.KeepsSettings = false;
    fake.SetSlitSize(1, 2.0);
    fake.SetPosValue(1, DevicePos::Integer(510));
    EXPECT_EQ(fake.SlitSize(1), 8.0);
    EXPECT_EQ(fake.PosValue(1), DevicePos::Integer(510)) << "positions are kept all the same";

    // A stuck device throws on SetPosValue, and the refused 600 is not recorded, so only two
    // entries remain.
    d.Stuck = true;
    EXPECT_THROW(fake.SetPosValue(1, DevicePos::Integer(600)), AppError);
    EXPECT_EQ(fake.Calls.Of(QStringLiteral("SetPosValue")), (QStringList{"SetPosValue(1,500)", "SetPosValue(1,510)"}));
}

// A fresh fake hub matches the absent hub on every query checked. SetTACRange(2, 400.0) sets
// tacrange to 2 and both TACMul and GetTACRange to 400.
TEST(FakeKVHubTest, StartsAsTheAbsentHubButForThePasswordAndARangeChangeSetsThePresentRange) {
    FakeKVHub fake;
    AbsentKVHub absent;
    EXPECT_EQ(fake.HubPresent(), absent.HubPresent());
    EXPECT_EQ(fake.HubValid(), absent.HubValid());
    EXPECT_EQ(fake.BrevitaPresent(), absent.BrevitaPresent());
    EXPECT_EQ(fake.GetTACRange(), absent.GetTACRange());
    EXPECT_EQ(fake.BVRate(), absent.BVRate());
    EXPECT_EQ(fake.BVSyncInternal(), absent.BVSyncInternal());
    EXPECT_EQ(fake.FirmwareVersion(), absent.FirmwareVersion());
    EXPECT_FALSE(fake.HasBVPassword());

    fake.SetTACRange(2, 400.0);
    EXPECT_EQ(fake.tacrange(), 2);
    EXPECT_EQ(fake.TACMul(), 400);
    EXPECT_EQ(fake.GetTACRange(), 400.0);
    // Focus mounts move only where they are fitted.
    fake.Focus = {{2, 30.0f}};
    fake.SetFocusPos(1, 50);
    fake.SetFocusPos(2, 60);
    EXPECT_FALSE(fake.FocusPresent(1));
    EXPECT_EQ(fake.FocusPos(2), 60.0f);
}

// QV answers nullptr until Answer.QV is set. Both QV queries, the one before and the one after,
// are counted in Asks.
TEST(FakeInstrumentObjectsTest, AnswersItsOwnHubRegistryAndLaserButNoOptics) {
    FakeInstrumentObjects objects;
    EXPECT_EQ(objects.KVHub(), &objects.Hub);
    EXPECT_EQ(objects.Devices(), &objects.Registry);
    EXPECT_EQ(objects.Tavorin(), &objects.Laser);
    EXPECT_EQ(objects.QV(), nullptr);
    EXPECT_EQ(objects.Celvista(), nullptr);
    EXPECT_TRUE(objects.RateCounterCard().isEmpty());
    objects.Answer.QV = &objects.Optics;
    EXPECT_EQ(objects.QV(), &objects.Optics);
    EXPECT_EQ(objects.Asks.Count(QStringLiteral("QV")), 2);
}
