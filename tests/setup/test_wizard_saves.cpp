// The wizards' Start on a shipped configuration, which holds only some of the values they show:
// Start stores every value in one write of the settings; on settings the user may not write an
// untouched wizard says nothing and leaves the file as it was, while a value the user changed
// is told in one box.
#include "AppPaths.h"
#include "FAniPromptWizard.h"
#include "FTRESWizard.h"
#include "FakeDevices.h"
#include "Hive.h"
#include "MGlobalsSettings.h"
#include "MRegistryUtil.h"
#include "RegConstants.h"
#include "Registry.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "TestMain.h"
#include "VersionInfo.h"
#include <QCheckBox>
#include <QFile>
#include <QSpinBox>
#include <functional>
#include <gtest/gtest.h>

namespace {

class WizardSaves : public ::testing::Test {
protected:
    void SetUp() override {
        devices.RegisterSimulatedSpectrometer();
        ASSERT_TRUE(MRegistryUtil::LoadRegFile(TestMain::SourceDir() + QStringLiteral("/resources/Config/SimulatedTRES.reg")));
        Reg::Hive::SetBeforeReplace([this] { ++writes; });
    }
    void TearDown() override {
        Reg::Hive::SetBeforeReplace(nullptr);
        MGlobals::SetReportUnsavedSettings(false);
        QFile::setPermissions(Hive(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    static QString Hive() { return AppPaths::Registry().HiveFilePath(Reg::HKEY_LOCAL_MACHINE); }
    static QByteArray HiveBytes() {
        QFile f(Hive());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QString Stored(const char* section, const char* key) {
        return MGlobals::GetSetting(VersionInfo::Title(), QString::fromLatin1(section), QString::fromLatin1(key), QStringLiteral("-"));
    }
    void MakeSettingsReadOnly() {
        ASSERT_TRUE(QFile::setPermissions(Hive(), QFileDevice::ReadOwner));
        MGlobals::SetReportUnsavedSettings(true);
    }

    // A wizard opened on these settings and started; `change` is what the user does first.
    struct Case {
        const char* wizard;
        std::function<void(WizardSaves&, const std::function<void(QDialog&)>& change)> openAndStart;
        std::function<void(QDialog&)> change;
        // A value the settings lacked that Start stores (section, key, value).
        const char* section;
        const char* key;
        const char* value;
    };
    static std::vector<Case> Cases() {
        return {
            {"TRES",
             [](WizardSaves& t, const std::function<void(QDialog&)>& change) {
                 FTRESWizard w(&t.devices);
                 if (change) change(w);
                 w.NextClick();
                 w.NextClick();
                 ASSERT_EQ(w.CurrentStep(), 3);
                 w.SaveSettings();
             },
             [](QDialog& d) {
                 // A prompt, which needs a preset of its own.
                 auto& w = dynamic_cast<FTRESWizard&>(d);
                 w.chkPromptReqd->click();
                 w.chkRTPresetPrompt->click();
                 w.cwRTPresetPrompt->setValue(5);
             },
             "Settings\\TRES", "GetSinglePrompt",
             "True"},
            {"anisotropy prompt",
             [](WizardSaves& t, const std::function<void(QDialog&)>& change) {
                 FAniPromptWizard w(t.values, t.devices, 10000);
                 if (change) change(w);
                 ASSERT_TRUE(w.StartClick());
             },
             [](QDialog& d) {
                 auto& w = dynamic_cast<FAniPromptWizard&>(d);
                 w.cwAniPeakCounts->setValue(w.cwAniPeakCounts->value() + 1);
             },
             "Settings\\Ani", "PromptTurretPos", "1"},
        };
    }

    TestHome home;
    Ui::ScriptedPrompt prompt;
    FakeDevices devices;
    AniWizardValues values;
    int writes = 0;
};

TEST_F(WizardSaves, StartStoresWhatTheWizardShowsInOneWrite) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.wizard);
        ASSERT_EQ(Stored(c.section, c.key), QStringLiteral("-")) << "the configuration holds it already";
        writes = 0;
        c.openAndStart(*this, {});
        EXPECT_EQ(writes, 1);
        EXPECT_EQ(Stored(c.section, c.key), QString::fromLatin1(c.value));
        EXPECT_EQ(prompt.MsgBoxTexts(), QStringList());
    }
}

TEST_F(WizardSaves, OnReadOnlySettingsOnlyAChangeOfTheUsersIsTold) {
    MakeSettingsReadOnly();
    const QByteArray before = HiveBytes();
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.wizard);
        prompt.Clear();
        c.openAndStart(*this, {});
        EXPECT_EQ(prompt.MsgBoxTexts(), QStringList());
        EXPECT_EQ(HiveBytes(), before);
        // The run that follows reads what the wizard showed.
        EXPECT_EQ(Stored(c.section, c.key), QString::fromLatin1(c.value));
    }
    for (const Case& c : Cases()) {
        SCOPED_TRACE(std::string(c.wizard) + ", changed");
        prompt.Clear();
        // Told once a run when nothing names the change.
        MGlobals::SetReportUnsavedSettings(true);
        prompt.QueueMsgBox(Ui::OK);
        c.openAndStart(*this, c.change);
        ASSERT_EQ(prompt.MsgBoxTexts().size(), 1);
        EXPECT_TRUE(prompt.MsgBoxTexts().front().contains(QStringLiteral("could not be saved"))) << prompt.MsgBoxTexts().front().toStdString();
        EXPECT_EQ(HiveBytes(), before);
    }
}

} // namespace
