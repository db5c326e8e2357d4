// The settings file under the program's saves: a full disk leaves it byte for byte and the user
// is told so; an import is one write, all of it or none, also when the program is ended in the
// middle of it.
#include "QtPrinters.h"
#include "AppPaths.h"
#include "ErrorBoundary.h"
#include "Hive.h"
#include "MCdlg.h"
#include "FGraphColours.h"
#include "MGlobalsRoutines.h"
#include "MGlobalsSettings.h"
#include "MRegistryUtil.h"
#include "Registry.h"
#include "RegistryRawWrites.h"
#include "ScriptedPrompt.h"
#include "SmallDisk.h"
#include "TestHome.h"
#include "TestMain.h"
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <csignal>
#include <unistd.h>

namespace {

const QString kKestrovaKey = QStringLiteral("SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova");

QByteArray HiveBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString PutText(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return QString();
    return path;
}

// A start-up configuration (REGEDIT4) of n values in 10 sections, or a Tools > Load Registry
// File text (version 5) of the same.
QByteArray ImportText(bool configuration, int n, const QByteArray& tag) {
    QByteArray text = configuration ? "REGEDIT4\r\n\r\n" : "Windows Registry Editor Version 5.00\r\n\r\n";
    for (int s = 0; s < 10; ++s) {
        text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings\\Part" + QByteArray::number(s) + "]\r\n";
        for (int v = s; v < n; v += 10) text += "\"Item" + QByteArray::number(v) + "\"=\"" + tag + QByteArray::number(v) + "\"\r\n";
        text += "\r\n";
    }
    return text;
}

// What Kestrova reads of an imported value.
QString Imported(int v) {
    return MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\Part%1").arg(v % 10), QStringLiteral("Item%1").arg(v),
                                QStringLiteral("<unset>"));
}

bool Import(bool configuration, const QString& path, QString* reason) {
    return configuration ? MRegistryUtil::LoadRegFile(path, reason) : MRegistryUtil::LoadV5RegFile(path, reason);
}

// The settings folder on a small file system of its own, which the test fills.
class SettingsOnASmallDisk : public ::testing::Test {
protected:
    void TearDown() override { MGlobals::SetReportUnsavedSettings(false); }
    bool Mount(const char* size) {
        disk = home.Path() + QStringLiteral("/disk");
        return small.Mount(disk, size);
    }
    // A settings folder of its own on the disk for each case.
    void UseSettingsFolder(const QString& name) {
        qputenv("KESTROVA_REGISTRY", QFile::encodeName(disk + QLatin1Char('/') + name));
        AppPaths::Reset();
    }
    QString Hklm() { return AppPaths::Registry().HiveFilePath(Reg::HKEY_LOCAL_MACHINE); }
    // Leaves free only about `room` bytes of the disk.
    void FillLeaving(qint64 room) { ASSERT_TRUE(small.Fill(room)); }
    // A settings folder of its own (`folder`) holding an earlier import of `values` values, on
    // the disk then filled; `before` gets the settings file as it was.
    void FullDiskOverEarlierSettings(int folder, int values, QByteArray* before) {
        small.Empty();
        UseSettingsFolder(QStringLiteral("settings%1").arg(folder));
        ASSERT_TRUE(MRegistryUtil::LoadRegFile(PutText(home.Path() + QStringLiteral("/earlier.reg"), ImportText(true, values, "earlier"))));
        *before = HiveBytes(Hklm());
        FillLeaving(0);
    }

    TestHome home;
    QString disk;
    SmallDisk small;   // after home: let go before its folder goes
};

} // namespace

// Every way Kestrova saves settings, on a disk that has no room for the settings file's new
// copy: the file stays byte for byte, and what the user is told says the disk is full.
TEST_F(SettingsOnASmallDisk, AFullDiskKeepsTheSettingsFileAndSaysSo) {
    if (!Mount("128k")) GTEST_SKIP() << "a file system can be mounted by root only";
    const QString configuration = PutText(home.Path() + QStringLiteral("/c.reg"), ImportText(true, 40, "chosen"));
    const QString version5 = PutText(home.Path() + QStringLiteral("/v5.reg"), ImportText(false, 40, "imported"));
    struct Case {
        const char* Name;
        std::function<QString()> Save;   // what the user is told
    };
    const Case cases[] = {
        {"the chooser's configuration load",
         [&] {
             QString reason;
             EXPECT_FALSE(MRegistryUtil::LoadRegFile(configuration, &reason));
             return reason;
         }},
        {"Tools > Load Registry File",
         [&] {
             QString reason;
             EXPECT_FALSE(MRegistryUtil::LoadV5RegFile(version5, &reason));
             return reason;
         }},
        {"a setting the user changes",
         [&] {
             Ui::ScriptedPrompt prompt;
             prompt.QueueMsgBox(Ui::OK);
             MGlobals::SetReportUnsavedSettings(true);
             {
                 MGlobals::UserSettingChange change(QStringLiteral("Stop Wavelength"));
                 MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\SS\\1"), QStringLiteral("Stop"),
                                       QString(3000, QLatin1Char('5')));
                 change.End();
             }
             MGlobals::SetReportUnsavedSettings(false);
             // The run goes on with it.
             EXPECT_EQ(MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\SS\\1"), QStringLiteral("Stop"), 0),
                       QString(3000, QLatin1Char('5')));
             return prompt.MsgBoxTexts().join(QLatin1Char('|'));
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Settings of some size already there.
        QByteArray before;
        ASSERT_NO_FATAL_FAILURE(FullDiskOverEarlierSettings(++n, 400, &before));
        ASSERT_GT(before.size(), 8000);

        const QString told = c.Save();
        EXPECT_EQ(HiveBytes(Hklm()), before);
        const QString full = QStringLiteral("the disk that holds the settings file ") + QDir::toNativeSeparators(Hklm()) + QStringLiteral(" is full");
        EXPECT_TRUE(told.contains(full)) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("corrupt"))) << told.toStdString();
        EXPECT_EQ(QDir(QFileInfo(Hklm()).path()).entryList(QDir::Files), (QStringList{QStringLiteral("HKLM.hive"), QStringLiteral("HKLM.hive.lock")}));
        EXPECT_EQ(Imported(7), QStringLiteral("earlier7"));
    }
}

// An import that meets a refused write part-way (room on the disk for a few of its values, not
// for all) stores none of it: the settings file stays byte for byte.
TEST_F(SettingsOnASmallDisk, AnImportIsStoredWholeOrNotAtAll) {
    if (!Mount("256k")) GTEST_SKIP() << "a file system can be mounted by root only";
    int n = 0;
    for (const bool configuration : {true, false}) {
        SCOPED_TRACE(configuration ? "the chooser's configuration load" : "Tools > Load Registry File");
        small.Empty();
        UseSettingsFolder(QStringLiteral("settings%1").arg(++n));
        ASSERT_TRUE(MRegistryUtil::LoadRegFile(PutText(home.Path() + QStringLiteral("/earlier.reg"), ImportText(true, 100, "earlier"))));
        const QByteArray before = HiveBytes(Hklm());
        // Room for the settings file's copy and a little more: a few values, not 2,000.
        FillLeaving(before.size() + 6000);
        const QString path = PutText(home.Path() + QStringLiteral("/big.reg"), ImportText(configuration, 2000, "new"));
        QString reason;
        EXPECT_FALSE(Import(configuration, path, &reason));
        EXPECT_TRUE(reason.contains(QStringLiteral(" is full"))) << reason.toStdString();
        EXPECT_EQ(HiveBytes(Hklm()), before);
        EXPECT_EQ(Imported(3), QStringLiteral("earlier3"));
        EXPECT_EQ(Imported(1500), QStringLiteral("<unset>"));
    }
}

// What the file itself holds of a setting, read by a registry of its own.
QString InFile(const QString& folder, const QString& section, const QString& key) {
    Reg::Registry fresh(folder);
    QByteArray data;
    if (fresh.QueryValue(Reg::HKEY_LOCAL_MACHINE, kKestrovaKey + QLatin1Char('\\') + section, key, nullptr, &data) != Reg::ERROR_SUCCESS)
        return QStringLiteral("<unset>");
    return QString::fromLatin1(data.endsWith('\0') ? data.chopped(1) : data);
}

// A full disk is a passing state: the user's changes it refuses are held and boxed while it is
// full, and once there is room the next write (another change, or the program's end) stores
// every one of them, and the hold ends.
TEST_F(SettingsOnASmallDisk, ChangesHeldOnAFullDiskReachTheFileOnceThereIsRoom) {
    if (!Mount("64k")) GTEST_SKIP() << "a file system can be mounted by root only";
    struct Case {
        const char* Name;
        std::function<void()> WriteOnceThereIsRoom;
        int Boxes;   // after the room is back
    };
    const Case cases[] = {
        {"the next change",
         [] {
             MGlobals::UserSettingChange change(QStringLiteral("Em Mono"));
             MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("KVHub\\Motor"), QStringLiteral("Em"), 500);
             change.End();
         },
         0},
        {"the program's end", [] { MGlobals::WriteHeldSettings(); }, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QByteArray before;
        ASSERT_NO_FATAL_FAILURE(FullDiskOverEarlierSettings(++n, 100, &before));
        const QString folder = AppPaths::RegistryRoot();
        Ui::ScriptedPrompt prompt;
        MGlobals::SetReportUnsavedSettings(true);
        const QString full = QStringLiteral("the disk that holds the settings file ") + QDir::toNativeSeparators(Hklm()) + QStringLiteral(" is full");

        // Two changes while the disk is full: each is boxed, each box says the disk is full.
        for (const int wavelength : {350, 360}) {
            prompt.QueueMsgBox(Ui::OK);
            MGlobals::UserSettingChange change(QStringLiteral("Ex Mono"));
            MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("KVHub\\Motor"), QStringLiteral("Ex%1").arg(wavelength),
                                  wavelength);
            change.End();
        }
        ASSERT_EQ(prompt.MsgBoxTexts().size(), 2);
        // ... and that the change is written once there is room, not that it is lost at the end.
        for (const QString& box : prompt.MsgBoxTexts()) {
            EXPECT_TRUE(box.contains(full)) << box.toStdString();
            EXPECT_TRUE(box.contains(QStringLiteral("writes it to the settings file with the next setting it saves or when it ends, once the "
                                                    "disk has room again")))
                << box.toStdString();
        }
        EXPECT_EQ(HiveBytes(Hklm()), before);
        EXPECT_TRUE(AppPaths::Registry().Held(Reg::HKEY_LOCAL_MACHINE));
        EXPECT_EQ(MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("KVHub\\Motor"), QStringLiteral("Ex350"), 0),
                  QStringLiteral("350"));

        small.Empty();
        c.WriteOnceThereIsRoom();
        MGlobals::SetReportUnsavedSettings(false);
        EXPECT_EQ(prompt.MsgBoxTexts().size(), 2 + c.Boxes);
        EXPECT_FALSE(AppPaths::Registry().Held(Reg::HKEY_LOCAL_MACHINE));
        EXPECT_TRUE(AppPaths::Registry().WriteRefusal(Reg::HKEY_LOCAL_MACHINE).isEmpty());
        EXPECT_EQ(InFile(folder, QStringLiteral("KVHub\\Motor"), QStringLiteral("Ex350")), QStringLiteral("350"));
        EXPECT_EQ(InFile(folder, QStringLiteral("KVHub\\Motor"), QStringLiteral("Ex360")), QStringLiteral("360"));
        EXPECT_EQ(InFile(folder, QStringLiteral("Settings\\Part7"), QStringLiteral("Item7")), QStringLiteral("earlier7"));
        // A later change is written as any other.
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("KVHub\\Motor"), QStringLiteral("Ex350"), 370);
        EXPECT_EQ(InFile(folder, QStringLiteral("KVHub\\Motor"), QStringLiteral("Ex350")), QStringLiteral("370"));
    }
}

// A program's record that met the full disk first (the folder a file was chosen in) is held for
// itself, with no box, and does not hold the settings: an import on the full disk is still
// refused whole, the settings as they were; the record reaches the file once there is room.
TEST_F(SettingsOnASmallDisk, ARecordHeldOnAFullDiskLeavesAnImportRefusedWhole) {
    if (!Mount("128k")) GTEST_SKIP() << "a file system can be mounted by root only";
    const QString configuration = PutText(home.Path() + QStringLiteral("/c.reg"), ImportText(true, 40, "chosen"));
    const QString version5 = PutText(home.Path() + QStringLiteral("/v5.reg"), ImportText(false, 40, "imported"));
    int n = 0;
    for (const bool isConfiguration : {false, true}) {
        SCOPED_TRACE(isConfiguration ? "the chooser's configuration load" : "Tools > Load Registry File");
        QByteArray before;
        ASSERT_NO_FATAL_FAILURE(FullDiskOverEarlierSettings(++n, 100, &before));
        const QString folder = AppPaths::RegistryRoot();
        Ui::ScriptedPrompt prompt;
        MGlobals::SetReportUnsavedSettings(true);

        const QString path = isConfiguration ? configuration : version5;
        MCdlg::RememberFolder(QStringLiteral("reg"), path);
        EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty());
        EXPECT_EQ(HiveBytes(Hklm()), before);

        QString reason;
        bool held = true;
        EXPECT_FALSE(isConfiguration ? MRegistryUtil::LoadRegFile(path, &reason, &held) : MRegistryUtil::LoadV5RegFile(path, &reason, &held));
        EXPECT_FALSE(held);
        EXPECT_TRUE(reason.startsWith(QStringLiteral("Nothing was loaded from"))) << reason.toStdString();
        EXPECT_TRUE(reason.contains(QStringLiteral(" is full"))) << reason.toStdString();
        EXPECT_TRUE(reason.contains(QStringLiteral("The settings are as they were."))) << reason.toStdString();
        EXPECT_EQ(HiveBytes(Hklm()), before);
        EXPECT_EQ(Imported(3), QStringLiteral("earlier3"));
        EXPECT_EQ(Imported(37), QStringLiteral("earlier37"));

        small.Empty();
        MGlobals::WriteHeldSettings();
        MGlobals::SetReportUnsavedSettings(false);
        EXPECT_EQ(InFile(folder, QStringLiteral("Settings\\\\Folders"), QStringLiteral("reg")), QDir::toNativeSeparators(home.Path()));
        EXPECT_EQ(InFile(folder, QStringLiteral("Settings\\Part7"), QStringLiteral("Item37")), QStringLiteral("earlier37"));
    }
}

// Child process: imports a file, ending itself (as a kill would) at the given write of the
// settings file, just before that write replaces the old file; ends normally if there is none.
KV_TEST_HELPER(import_ended_part_way) {
    qputenv("KESTROVA_HOME", QFile::encodeName(args.value(0)));
    qputenv("KESTROVA_REGISTRY", QFile::encodeName(args.value(0) + QStringLiteral("/registry")));
    AppPaths::Reset();
    const int endAt = args.value(3).toInt();
    int writes = 0;
    Reg::Hive::SetBeforeReplace([&] {
        if (++writes == endAt) ::raise(SIGKILL);
    });
    QString reason;
    return Import(args.value(1) == QStringLiteral("configuration"), args.value(2), &reason) ? 0 : 1;
}

// A program ended in the middle of an import leaves the settings as they were before it, or,
// once its one write is made, with all of the file: never a part.
TEST(ImportEndedPartWay, LeavesTheSettingsAsBeforeOrWhole) {
    for (const char* kind : {"configuration", "version5"}) {
        for (const int endAt : {1, 2}) {
            SCOPED_TRACE(std::string(kind) + " ended at write " + std::to_string(endAt));
            TestHome home;
            const bool configuration = QLatin1String(kind) == QLatin1String("configuration");
            ASSERT_TRUE(MRegistryUtil::LoadRegFile(PutText(home.Path() + QStringLiteral("/earlier.reg"), ImportText(true, 50, "earlier"))));
            const QString hive = AppPaths::Registry().HiveFilePath(Reg::HKEY_LOCAL_MACHINE);
            const QByteArray before = HiveBytes(hive);
            const QString path = PutText(home.Path() + QStringLiteral("/big.reg"), ImportText(configuration, 500, "new"));

            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(TestMain::SelfPath(), {QStringLiteral("--kv-helper=import_ended_part_way"), home.Path(), QLatin1String(kind), path,
                                               QString::number(endAt)});
            ASSERT_TRUE(child.waitForFinished(TestMain::kOutsideProgramMs));

            Reg::Registry fresh(home.RegistryPath());
            const QByteArray after = HiveBytes(hive);
            if (after == before) {
                EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);   // ended before its write
                continue;
            }
            // Written: every value of the file is there.
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(child.exitCode(), 0);
            for (int v = 0; v < 500; ++v) {
                QByteArray data;
                ASSERT_EQ(fresh.QueryValue(Reg::HKEY_LOCAL_MACHINE, kKestrovaKey + QStringLiteral("\\Settings\\Part%1").arg(v % 10),
                                           QStringLiteral("Item%1").arg(v), nullptr, &data),
                          Reg::ERROR_SUCCESS)
                    << v;
            }
            if (endAt == 1) ADD_FAILURE() << "the import ended at its first write and still changed the settings";
        }
    }
}

// A change the settings file cannot take for a reason that does not pass (here, the file would
// pass the 64 MB it may hold) is not held: the box says the run goes on with the settings as the
// file holds them, and so it does.
TEST(SettingsPastTheirBound, AChangeNeitherWrittenNorHeldIsToldAsNotKept) {
    const TestHome home;
    Reg::Registry& reg = AppPaths::Registry();
    const QString section = kKestrovaKey + QStringLiteral("\\Settings\\Big");
    // 31.5 MB of values: 63 MB of the file's text, as each byte is written as two digits.
    std::vector<Reg::Registry::NamedValue> values;
    for (int i = 0; i < 31; ++i) values.push_back({QStringLiteral("Big%1").arg(i), Reg::REG_BINARY, QByteArray(Reg::MaxValueBytes, char(i))});
    values.push_back({QStringLiteral("Half"), Reg::REG_BINARY, QByteArray(Reg::MaxValueBytes / 2, 'h')});
    ASSERT_EQ(Reg::RawWrites(reg).SetValues(Reg::HKEY_LOCAL_MACHINE, section, values), Reg::ERROR_SUCCESS);
    values.clear();
    const QByteArray before = HiveBytes(AppPaths::RegistryRoot() + QStringLiteral("/HKLM.hive"));

    Ui::ScriptedPrompt prompt;
    prompt.QueueMsgBox(Ui::OK);
    MGlobals::SetReportUnsavedSettings(true);
    {
        MGlobals::UserSettingChange change(QStringLiteral("Comment"));
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), QStringLiteral("Comment"), QString(600000, QLatin1Char('c')));
        change.End();
    }
    MGlobals::SetReportUnsavedSettings(false);

    ASSERT_EQ(prompt.MsgBoxTexts().size(), 1);
    const QString box = prompt.MsgBoxTexts()[0];
    EXPECT_TRUE(box.startsWith(QStringLiteral("Your change to \"Comment\" could not be saved: the settings file "))) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral(" would pass the 64 MB a settings file may hold."))) << box.toStdString();
    EXPECT_TRUE(box.endsWith(QStringLiteral("Kestrova goes on with the settings as the settings file holds them: the change is not kept.")))
        << box.toStdString();
    EXPECT_EQ(MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), QStringLiteral("Comment"), QStringLiteral("none")),
              QStringLiteral("none"));
    EXPECT_EQ(HiveBytes(AppPaths::RegistryRoot() + QStringLiteral("/HKLM.hive")), before);
}

// A full disk held a change; once there is room the next write fails for a reason that does not
// pass (a failing disk): neither the change it carries nor any held before it reaches the file.
// The run goes on with them all, as the window and the devices already show them, and the box
// names every one as not kept for the next start.
TEST_F(SettingsOnASmallDisk, AWriteThatFailsAfterAFullDiskHoldsEveryChangeForTheRunAndNamesThem) {
    if (!Mount("64k")) GTEST_SKIP() << "a file system can be mounted by root only";
    QByteArray before;
    ASSERT_NO_FATAL_FAILURE(FullDiskOverEarlierSettings(1, 100, &before));
    const QString folder = AppPaths::RegistryRoot();
    Ui::ScriptedPrompt prompt;
    MGlobals::SetReportUnsavedSettings(true);
    const QString app = QStringLiteral("Kestrova");
    prompt.QueueMsgBox(Ui::OK);
    {
        MGlobals::UserSettingChange change(QStringLiteral("RT Preset"));
        MGlobals::SaveSetting(app, QStringLiteral("DAQCard"), QStringLiteral("RTPreset"), 77);
        change.End();
    }
    ASSERT_EQ(prompt.MsgBoxTexts().size(), 1);
    ASSERT_EQ(MGlobals::GetSetting(app, QStringLiteral("DAQCard"), QStringLiteral("RTPreset"), 0), QStringLiteral("77"));

    small.Empty();
    Reg::Hive::SetWriteFault([] { return EIO; });
    prompt.QueueMsgBox(Ui::OK);
    {
        MGlobals::UserSettingChange change(QStringLiteral("Coaxial Delay"));
        MGlobals::SaveSetting(app, QStringLiteral("KVHub"), QStringLiteral("NsDelay"), 6);
        change.End();
    }
    Reg::Hive::SetWriteFault(nullptr);
    MGlobals::SetReportUnsavedSettings(false);

    ASSERT_EQ(prompt.MsgBoxTexts().size(), 2);
    const QString box = prompt.MsgBoxTexts()[1];
    EXPECT_TRUE(box.startsWith(QStringLiteral("Your changes to \"RT Preset\" and \"Coaxial Delay\" could not be saved: the settings file ")))
        << box.toStdString();
    EXPECT_TRUE(box.endsWith(QStringLiteral("Kestrova goes on with them until it ends, but they will not be kept for the next start.")))
        << box.toStdString();
    // The run goes on with what the window and the devices were set to (both changes), and the
    // file, as it was, is not tried again in this run.
    EXPECT_EQ(MGlobals::GetSetting(app, QStringLiteral("DAQCard"), QStringLiteral("RTPreset"), 0), QStringLiteral("77"));
    EXPECT_EQ(MGlobals::GetSetting(app, QStringLiteral("KVHub"), QStringLiteral("NsDelay"), 0), QStringLiteral("6"));
    EXPECT_TRUE(AppPaths::Registry().HeldForRun(Reg::HKEY_LOCAL_MACHINE));
    EXPECT_EQ(HiveBytes(Hklm()), before);
    EXPECT_EQ(InFile(folder, QStringLiteral("DAQCard"), QStringLiteral("RTPreset")), QStringLiteral("<unset>"));
    // The program's end leaves the file as it is: nothing is written after the failure.
    MGlobals::WriteHeldSettings();
    EXPECT_EQ(HiveBytes(Hklm()), before);
}


// A change made in a window opened inside an action (a drive moved from a window the hardware
// tree opens) is in the settings file before the window closes, and so is what the action set
// before it opened the window: a program killed with the window open starts again from there.
TEST(SettingsOfAnAction, WhatAWindowOpenedInsideItChangesIsInTheFileBeforeItCloses) {
    const TestHome home;
    const QString folder = AppPaths::RegistryRoot();
    const QString app = QStringLiteral("Kestrova");
    const QString motor = QStringLiteral("KVHub\\Motor");
    MGlobals::SaveSetting(app, motor, QStringLiteral("QVDevicePos2"), 380);
    Ui::ScriptedPrompt prompt;
    MGlobals::SetReportUnsavedSettings(true);
    QString beforeApply, afterApply, afterScopedApply;
    prompt.QueueModal([&](QDialog&) {
        beforeApply = InFile(folder, QStringLiteral("Settings"), QStringLiteral("LastPanel"));
        // Apply: the drive moved, its place saved.
        MGlobals::SaveSetting(app, motor, QStringLiteral("QVDevicePos2"), 500);
        afterApply = InFile(folder, motor, QStringLiteral("QVDevicePos2"));
        {
            // An Apply that is an action of its own is written at its end.
            MGlobals::UserSettingChange apply(QStringLiteral("Slit"));
            MGlobals::SaveSetting(app, motor, QStringLiteral("Slit2"), 4);
            MGlobals::SaveSetting(app, motor, QStringLiteral("QVDevicePos2"), 510);
            apply.End();
        }
        afterScopedApply = InFile(folder, motor, QStringLiteral("QVDevicePos2")) + QLatin1Char('/') + InFile(folder, motor, QStringLiteral("Slit2"));
        return int(QDialog::Accepted);
    });
    {
        MGlobals::UserSettingChange click(QStringLiteral("Emission Monochromator"));
        MGlobals::SaveSetting(app, QStringLiteral("Settings"), QStringLiteral("LastPanel"), 2);
        QDialog window;
        Ui::Prompt::Current().ShowModal(window);
        // What the action sets after the window is again put off to its end.
        MGlobals::SaveSetting(app, QStringLiteral("Settings"), QStringLiteral("LastPanel"), 3);
        EXPECT_EQ(InFile(folder, QStringLiteral("Settings"), QStringLiteral("LastPanel")), QStringLiteral("2"));
        click.End();
    }
    MGlobals::SetReportUnsavedSettings(false);
    EXPECT_EQ(beforeApply, QStringLiteral("2"));
    EXPECT_EQ(afterApply, QStringLiteral("500"));
    EXPECT_EQ(afterScopedApply, QStringLiteral("510/4"));
    EXPECT_EQ(InFile(folder, QStringLiteral("Settings"), QStringLiteral("LastPanel")), QStringLiteral("3"));
    EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty());
}

// Every wait for the user passes through the prompt seam, those that show no box of it too: the
// colour dialog of Graph Colours, another program the window waits for (the calibration file's
// editor). What the action under way has set is in the settings file while the user is there,
// and what it sets after is again put off to its end.
TEST(SettingsOfAnAction, WhatItSetIsInTheFileWhileItWaitsOutsideABox) {
    const QString app = QStringLiteral("Kestrova");
    const QString section = QStringLiteral("Settings");
    const QString key = QStringLiteral("LastPanel");
    struct Case {
        const char* Name;
        // Waits as the program does; `seen` gets the value the settings file holds meanwhile.
        std::function<void(const QString& folder, QString* seen)> Wait;
    };
    const Case cases[] = {
        {"the colour dialog",
         [&](const QString& folder, QString* seen) {
             // The real dialog, as the user meets it: the file is read while it is up, then a
             // colour is chosen.
             QTimer poll;
             poll.setInterval(10);
             QObject::connect(&poll, &QTimer::timeout, [&] {
                 auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
                 if (!dialog) return;
                 poll.stop();
                 *seen = InFile(folder, section, key);
                 dialog->setCurrentColor(QColor(200, 10, 10));
                 dialog->accept();
             });
             poll.start();
             const std::optional<QColor> chosen = QtColourDialog().ChooseColour(nullptr, QStringLiteral("Choose Colour"), Qt::black);
             EXPECT_EQ(chosen, QColor(200, 10, 10));
         }},
        {"another program the window waits for",
         [&](const QString&, QString* seen) {
             // The other program copies the settings file as it finds it.
             const QTemporaryDir copy;
             const QString hive = AppPaths::Registry().HiveFilePath(Reg::HKEY_LOCAL_MACHINE);
             ASSERT_EQ(MGlobals::RunAndWait(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("cp \"$0\" \"$1\""), hive,
                                                                     copy.filePath(QFileInfo(hive).fileName())}),
                       0);
             *seen = InFile(copy.path(), section, key);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TestHome home;
        const QString folder = AppPaths::RegistryRoot();
        Ui::ScriptedPrompt prompt;   // no box is expected: one would fail the case
        MGlobals::SetReportUnsavedSettings(true);
        QString seen;
        {
            MGlobals::UserSettingChange click(QStringLiteral("Emission Monochromator"));
            MGlobals::SaveSetting(app, section, key, 2);
            Ui::Prompt::Install(nullptr);   // the real prompt: these waits are no box of the script
            c.Wait(folder, &seen);
            Ui::Prompt::Install(&prompt);
            MGlobals::SaveSetting(app, section, key, 3);
            EXPECT_EQ(InFile(folder, section, key), QStringLiteral("2"));
            click.End();
        }
        MGlobals::SetReportUnsavedSettings(false);
        EXPECT_EQ(seen, QStringLiteral("2"));
        EXPECT_EQ(InFile(folder, section, key), QStringLiteral("3"));
        EXPECT_TRUE(prompt.Asks().empty());
    }
}

// An action ended by its scope alone (an exception left it, or its code has no End) writes
// there, but its refusal's box waits for code outside the scope: the end of the entry from the
// window system shows it. An error raised while that box is up is the boundary's to report,
// not the end of the program.
TEST(SettingsOfAnAction, ARefusalAtAScopesEndIsBoxedAfterItByTheEntry) {
    const TestHome home;
    Ui::ScriptedPrompt prompt;
    MGlobals::SetReportUnsavedSettings(true);
    QStringList boxesInside;
    ErrorBoundary::Run(QStringLiteral("AFMain.Test"), [&] {
        {
            MGlobals::UserSettingChange change(QStringLiteral("Comment"));
            MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), QStringLiteral("Comment"), QStringLiteral("first"));
            MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), QStringLiteral("Other"), QStringLiteral("other"));
            Reg::Hive::SetWriteFault([] { return EIO; });
        }
        Reg::Hive::SetWriteFault(nullptr);
        boxesInside = prompt.MsgBoxTexts();
        prompt.QueueMsgBox(Ui::OK);
    });
    EXPECT_TRUE(boxesInside.isEmpty());
    ASSERT_EQ(prompt.MsgBoxTexts().size(), 1);
    EXPECT_TRUE(prompt.MsgBoxTexts()[0].startsWith(QStringLiteral("Your change to \"Comment\" could not be saved: the settings file ")))
        << prompt.MsgBoxTexts()[0].toStdString();
    MGlobals::SetReportUnsavedSettings(false);
}

// Two boxes an entry leaves are shown in the order they arose, each once: two changes ended by
// their scopes on a full disk, boxed by the end of the entry or before the next question asked.
// Each box is itself a wait for the user, where the boxes still queued are shown: not before it.
TEST(SettingsOfAnAction, TheBoxesAnEntryLeavesAreShownInTheOrderTheyArose) {
    struct Case {
        const char* Name;
        bool Question;   // a question is asked after the two changes, inside the entry
    };
    for (const Case& c : {Case{"at the end of the entry", false}, Case{"before the next question", true}}) {
        SCOPED_TRACE(c.Name);
        const TestHome home;
        Ui::ScriptedPrompt prompt;
        MGlobals::SetReportUnsavedSettings(true);
        const QString app = QStringLiteral("Kestrova");
        ErrorBoundary::Run(QStringLiteral("AFMain.Test"), [&] {
            // The disk is full from here on: each change is held until there is room.
            Reg::Hive::SetWriteFault([] { return ENOSPC; });
            {
                MGlobals::UserSettingChange change(QStringLiteral("Comment"));
                MGlobals::SaveSetting(app, QStringLiteral("Settings"), QStringLiteral("Comment"), QStringLiteral("first"));
            }
            {
                MGlobals::UserSettingChange change(QStringLiteral("Sample Name"));
                MGlobals::SaveSetting(app, QStringLiteral("Settings"), QStringLiteral("SampleName"), QStringLiteral("second"));
            }
            Reg::Hive::SetWriteFault(nullptr);
            prompt.QueueMsgBox(Ui::OK);
            prompt.QueueMsgBox(Ui::OK);
            if (c.Question) {
                prompt.QueueMsgBox(Ui::Yes);
                Ui::Prompt::Current().MsgBox(QStringLiteral("Do you want to proceed?"), Ui::YesNo + Ui::Question);
            }
        });
        MGlobals::SetReportUnsavedSettings(false);
        const QStringList boxes = prompt.MsgBoxTexts();
        ASSERT_EQ(boxes.size(), c.Question ? 3 : 2) << boxes.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Your change to \"Comment\" could not be saved: the disk")))
            << boxes[0].toStdString();
        EXPECT_TRUE(boxes[1].startsWith(QStringLiteral("Your change to \"Sample Name\" could not be saved: the disk")))
            << boxes[1].toStdString();
        if (c.Question) {
            EXPECT_EQ(boxes[2], QStringLiteral("Do you want to proceed?"));
        }
        EXPECT_EQ(prompt.Pending(), 0u);
    }
}

// The box of what a scope's end could not write is shown by the entry from the window system:
// with no answer ready for it the scripted prompt raises, as anything raised while a real box is
// up may, and the boundary catches it instead of the program ending. The run goes on with the
// change, as it did before the write failed.
TEST(SettingsOfAnAction, AnErrorWhileTheBoxOfAScopesEndIsUpIsTheEntrysToReport) {
    const TestHome home;
    Ui::ScriptedPrompt prompt;
    MGlobals::SetReportUnsavedSettings(true);
    const ErrorBoundary::Outcome outcome = ErrorBoundary::Run(QStringLiteral("AFMain.Test"), [&] {
        MGlobals::UserSettingChange change(QStringLiteral("Comment"));
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), QStringLiteral("Comment"), QStringLiteral("second"));
        Reg::Hive::SetWriteFault([] { return EIO; });
    }, nullptr);
    Reg::Hive::SetWriteFault(nullptr);
    MGlobals::SetReportUnsavedSettings(false);
    EXPECT_EQ(outcome, ErrorBoundary::Outcome::Failed);
    EXPECT_EQ(MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), QStringLiteral("Comment"), QStringLiteral("none")),
              QStringLiteral("second"));
}

// A run held in steps: what a step sets, loose or inside an action of its own (a preset's two
// records), is one write where the step ends; a step end while such an action is still open is
// that action's to make; the scope's end writes the last step, inside an action that holds on
// too; a step that set nothing writes nothing; and a box on the way writes what the step held.
TEST(SettingsOfASteppedRun, EachStepIsOneWriteWhateverItSets) {
    const TestHome home;
    const QString folder = AppPaths::RegistryRoot();
    const QString app = QStringLiteral("Kestrova");
    const QString section = QStringLiteral("KVHub\\Motor");
    auto save = [&](const char* key, int value) { MGlobals::SaveSetting(app, section, QString::fromLatin1(key), value); };
    auto inFile = [&](const char* key) { return InFile(folder, section, QString::fromLatin1(key)); };
    Ui::ScriptedPrompt prompt;
    int writes = 0;
    Reg::Hive::SetBeforeReplace([&writes] { ++writes; });
    {
        MGlobals::OneSettingsWrite outer;   // a run started inside an action
        save("Wizard", 1);
        {
            MGlobals::SettingsSteps run;
            // Step 1: two drives and a preset kept as an action of its own.
            save("Turret", 1);
            save("Mono", 400);
            {
                const MGlobals::OneSettingsWrite preset;
                save("RT", 5);
                save("Peak", 0);
            }
            EXPECT_EQ(writes, 0);
            MGlobals::EndSettingsStep();
            EXPECT_EQ(writes, 1);
            EXPECT_EQ(inFile("Turret") + inFile("Mono") + inFile("RT"), QStringLiteral("14005"));
            EXPECT_EQ(InFile(folder, section, QStringLiteral("Wizard")), QStringLiteral("1"));
            // A step that set nothing.
            MGlobals::EndSettingsStep();
            EXPECT_EQ(writes, 1);
            // Step 2: its end asked for inside an open action is that action's.
            save("Turret", 2);
            {
                MGlobals::OneSettingsWrite preset;
                save("RT", 6);
                MGlobals::EndSettingsStep();
                EXPECT_EQ(writes, 1);
                preset.End();
            }
            EXPECT_EQ(writes, 1);
            MGlobals::EndSettingsStep();
            EXPECT_EQ(writes, 2);
            // Step 3: a box on the way writes what the step held, the rest waits for the end.
            save("Turret", 3);
            prompt.QueueMsgBox(Ui::OK);
            Ui::Prompt::Current().MsgBox(QStringLiteral("Please insert the fluorescence sample."), Ui::OKCancel, QStringLiteral("Run"));
            EXPECT_EQ(writes, 3);
            EXPECT_EQ(inFile("Turret"), QStringLiteral("3"));
            save("Mono", 410);
            EXPECT_EQ(writes, 3);
        }
        // The run's end: its last step, though the action around it holds on.
        EXPECT_EQ(writes, 4);
        EXPECT_EQ(inFile("Mono"), QStringLiteral("410"));
        save("Wizard", 2);
        EXPECT_EQ(writes, 4);
        outer.End();
    }
    EXPECT_EQ(writes, 5);
    // Outside every run a step's end does nothing, and a write is made at once.
    MGlobals::EndSettingsStep();
    save("Mono", 420);
    EXPECT_EQ(writes, 6);
    Reg::Hive::SetBeforeReplace(nullptr);
}
