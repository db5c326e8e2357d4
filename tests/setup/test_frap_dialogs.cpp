// The FRAP parameters and results windows: what OK saves and refuses, how the saved values come
// back, and how the results read.
#include "AppPaths.h"
#include "FFRAPParams.h"
#include "FFRAPResults.h"
#include "FakeTavorin.h"
#include "Hive.h"
#include "MGlobalsSettings.h"
#include "RegConstants.h"
#include "Registry.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include <QComboBox>
#include <QFile>
#include <QRadioButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Ui::ScriptedPrompt;

QString FrapKey(const char* key) {
    return MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\FRAP"), QString::fromLatin1(key),
                                QStringLiteral("<none>"));
}

void SaveFrapKey(const char* key, const QVariant& v) {
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\FRAP"), QString::fromLatin1(key), v);
}

class FrapParams : public ::testing::Test {
protected:
    void SetUp() override {
        laser.Connected = true;
        laser.MaxRate = 4;
        laser.RateIndex = 3;
    }
    void TearDown() override { MGlobals::SetReportUnsavedSettings(false); }
    QStringList Boxes() const { return prompt.MsgBoxTexts(); }
    TestHome home;
    ScriptedPrompt prompt;
    FakeTavorin laser;
};

TEST_F(FrapParams, FirstUseOffersTheLaserRatesAtItsPresentRateAndKeepsTheDefaults) {
    FFRAPParams dialog(laser);
    // Both lists hold the head's rates 1 to maxrate; with nothing saved they stay at the rate
    // the laser runs at, so OK saves a rate the run can set (never index 0, the external trigger).
    ASSERT_EQ(dialog.cboRate2->count(), 4);
    EXPECT_EQ(dialog.cboRate->count(), 4);
    EXPECT_EQ(laser.Asks.Of(QStringLiteral("RepetitionRateStr")),
              (QStringList{QStringLiteral("RepetitionRateStr(1)"), QStringLiteral("RepetitionRateStr(2)"),
                           QStringLiteral("RepetitionRateStr(3)"), QStringLiteral("RepetitionRateStr(4)")}));
    EXPECT_EQ(dialog.cboRate->currentIndex(), 2);
    EXPECT_EQ(dialog.cboRate2->currentIndex(), 2);
    EXPECT_TRUE(dialog.optLaserMode[0]->isChecked());
    EXPECT_EQ(dialog.cboDwell->currentText(), QStringLiteral("0.1s"));
    EXPECT_DOUBLE_EQ(dialog.cwTimeRange->value(), 10.0);
    ASSERT_TRUE(dialog.Apply());
    EXPECT_EQ(FrapKey("LaserOnRepRate"), QStringLiteral("3"));
    EXPECT_EQ(FrapKey("MonitoringRepRate"), QStringLiteral("3"));
    EXPECT_EQ(FrapKey("LaserOnMode"), QStringLiteral("CW"));
    EXPECT_EQ(FrapKey("DwellTime"), QStringLiteral("0.1"));
    EXPECT_EQ(FrapKey("LaserOnPower"), QStringLiteral("0"));
}

TEST_F(FrapParams, ASavedRateTheHeadDoesNotOfferKeepsThePresentRate) {
    // Saved for a head of more rates than this one; and a laser on its external trigger.
    SaveFrapKey("LaserOnRepRate", 7);
    SaveFrapKey("MonitoringRepRate", 1);
    {
        FFRAPParams dialog(laser);
        EXPECT_EQ(dialog.cboRate->currentIndex(), 2);
        EXPECT_EQ(dialog.cboRate2->currentIndex(), 0);
    }
    laser.RateIndex = 0;
    SaveFrapKey("MonitoringRepRate", 0);
    FFRAPParams dialog(laser);
    EXPECT_EQ(dialog.cboRate->currentIndex(), -1);
    EXPECT_EQ(dialog.cboRate2->currentIndex(), -1);
}

TEST_F(FrapParams, SavedValuesComeBackAndOKWritesThemWithTheRatesInHz) {
    SaveFrapKey("LaserOnMode", "Pulsed");
    SaveFrapKey("LaserOnRepRate", 2);
    SaveFrapKey("MonitoringRepRate", 4);
    SaveFrapKey("LaserOnPower", 9);   // beyond the list: the first level
    SaveFrapKey("DwellTime", "1");
    SaveFrapKey("AcquisitionTime", 30);
    SaveFrapKey("LaserOnTime", 0.25);
    FFRAPParams dialog(laser);
    EXPECT_TRUE(dialog.optLaserMode[1]->isChecked());
    EXPECT_FALSE(dialog.cboLaserPower->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.cboRate->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.cboRate->currentIndex(), 1);
    EXPECT_EQ(dialog.cboRate2->currentIndex(), 3);
    EXPECT_EQ(dialog.cboLaserPower->currentIndex(), 0);
    EXPECT_EQ(dialog.cboDwell->currentText(), QStringLiteral("1.0s"));
    EXPECT_DOUBLE_EQ(dialog.cwLaserOnDuration->value(), 0.25);
    dialog.cboDwell->setCurrentIndex(2);
    ASSERT_TRUE(dialog.Apply());
    EXPECT_EQ(FrapKey("LaserOnRepRate"), QStringLiteral("2"));
    EXPECT_EQ(FrapKey("MonitoringRepRate"), QStringLiteral("4"));
    EXPECT_EQ(laser.Asks.Of(QStringLiteral("RepetitionRateInHz")),
              (QStringList{QStringLiteral("RepetitionRateInHz(2)"), QStringLiteral("RepetitionRateInHz(4)")}));
    EXPECT_EQ(FrapKey("DwellTime"), QStringLiteral("10"));
    EXPECT_EQ(FrapKey("LaserOnMode"), QStringLiteral("Pulsed"));
    EXPECT_EQ(FrapKey("LaserOnPower"), QStringLiteral("0"));
}

// A kept power level the laser does not have selects its first, "1%", in either laser mode, and
// OK keeps that level without a word: the run is never given a level beyond the list.
TEST_F(FrapParams, AKeptPowerLevelTheLaserLacksSelectsTheFirstAndOKKeepsIt) {
    for (const char* mode : {"CW", "Pulsed"}) {
        for (const int kept : {7, 9, -1}) {
            SCOPED_TRACE(std::string(mode) + " " + std::to_string(kept));
            prompt.Clear();
            SaveFrapKey("LaserOnMode", mode);
            SaveFrapKey("LaserOnPower", kept);
            FFRAPParams dialog(laser);
            EXPECT_EQ(dialog.cboLaserPower->currentIndex(), 0);
            EXPECT_EQ(dialog.cboLaserPower->currentText(), QStringLiteral("1%"));
            ASSERT_TRUE(dialog.Apply());
            EXPECT_EQ(Boxes(), QStringList());
            EXPECT_EQ(FrapKey("LaserOnPower"), QStringLiteral("0"));
        }
    }
    // A level the laser has comes back chosen.
    SaveFrapKey("LaserOnPower", 6);
    FFRAPParams dialog(laser);
    EXPECT_EQ(dialog.cboLaserPower->currentIndex(), 6);
}

TEST_F(FrapParams, ATimeResolutionNotShorterThanTheRangeIsRefused) {
    struct Case {
        int dwell;
        double range;
        bool accepted;
    };
    for (const Case& k : {Case{2, 5.0, false}, Case{2, 10.0, false}, Case{1, 1.0, false}, Case{1, 1.5, true}, Case{0, 0.2, true}}) {
        FFRAPParams dialog(laser);
        dialog.cboDwell->setCurrentIndex(k.dwell);
        dialog.cwTimeRange->setValue(k.range);
        if (!k.accepted) prompt.QueueMsgBox(Ui::OK);
        EXPECT_EQ(dialog.Apply(), k.accepted) << k.dwell << " " << k.range;
        if (!k.accepted) {
            EXPECT_EQ(prompt.Asks().back().Text, QStringLiteral("The acquisition time must be longer than the time resolution"));
            EXPECT_EQ(prompt.Asks().back().Title, QStringLiteral("Error"));
        }
    }
}

TEST_F(FrapParams, WithoutALaserHeadTheDialogOpensEmptyAndOKIsRefused) {
    laser.Connected = false;
    prompt.QueueMsgBox(Ui::OK);
    FFRAPParams dialog(laser);
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("No head connected")});
    EXPECT_EQ(dialog.cboRate->count(), 0);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(dialog.Apply());
    EXPECT_EQ(Boxes().size(), 2);
    EXPECT_EQ(FrapKey("LaserOnMode"), QStringLiteral("<none>"));
}

// OK stores what the window shows in one write. On settings the user may not write, what they
// left as shown (the rates in Hz with the rates they follow) is held without a word, while a
// value they changed, a rate with its figure in Hz, is told in one box.
TEST_F(FrapParams, OKIsOneWriteAndOnReadOnlySettingsOnlyAChangeOfTheUsersIsTold) {
    {
        FFRAPParams dialog(laser);
        int writes = 0;
        Reg::Hive::SetBeforeReplace([&writes] { ++writes; });
        ASSERT_TRUE(dialog.Apply());
        Reg::Hive::SetBeforeReplace(nullptr);
        EXPECT_EQ(writes, 1);
        EXPECT_EQ(FrapKey("LaserOnRepRate_Hz"), QStringLiteral("0"));
    }
    const QString hive = AppPaths::Registry().HiveFilePath(Reg::HKEY_LOCAL_MACHINE);
    const auto bytes = [&hive] {
        QFile f(hive);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Held for this run where the file may not be written: every Hz value is new to the file.
    SaveFrapKey("LaserOnRepRate_Hz", 1);
    SaveFrapKey("MonitoringRepRate_Hz", 1);
    const QByteArray before = bytes();
    ASSERT_TRUE(QFile::setPermissions(hive, QFileDevice::ReadOwner));
    const struct {
        const char* change;
        std::function<void(FFRAPParams&)> make;
        int boxes;
    } cases[] = {
        {"none", [](FFRAPParams&) {}, 0},
        {"the bleaching rate", [](FFRAPParams& d) { d.cboRate->setCurrentIndex(0); }, 1},
        {"the monitoring rate", [](FFRAPParams& d) { d.cboRate2->setCurrentIndex(3); }, 1},
        {"the power", [](FFRAPParams& d) { d.cboLaserPower->setCurrentIndex(4); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        MGlobals::SetReportUnsavedSettings(true);   // told once a run where nothing names the change
        prompt.Clear();
        FFRAPParams dialog(laser);
        c.make(dialog);
        for (int i = 0; i < c.boxes; ++i) prompt.QueueMsgBox(Ui::OK);
        ASSERT_TRUE(dialog.Apply());
        ASSERT_EQ(Boxes().size(), c.boxes) << Boxes().join(QLatin1Char('|')).toStdString();
        if (c.boxes) EXPECT_TRUE(Boxes().front().contains(QStringLiteral("could not be saved"))) << Boxes().front().toStdString();
        EXPECT_EQ(bytes(), before);
        EXPECT_EQ(FrapKey("LaserOnRepRate_Hz"), QStringLiteral("0"));
    }
}

TEST_F(FrapParams, CancelAndEscapeReadAsCancelled) {
    FFRAPParams dialog(laser);
    EXPECT_FALSE(dialog.Cancel());
    dialog.reject();
    EXPECT_TRUE(dialog.Cancel());
}

TEST(FrapResults, TheFiveValuesAsTheWindowShowsThem) {
    FFRAPResults r;
    r.SetInitialIntensity(2000);
    r.SetFinalIntensity(1500);
    r.SetMinIntensity(400);
    r.SetHalftime(1.5f);
    EXPECT_EQ(r.InitialText(), QStringLiteral(" 2000 counts"));
    EXPECT_EQ(r.FinalText(), QStringLiteral(" 1500 counts"));
    EXPECT_EQ(r.MinText(), QStringLiteral(" 400 counts"));
    EXPECT_EQ(r.HalftimeText(), QStringLiteral(" 1.5 s"));
    EXPECT_EQ(r.RecoveredText(), QStringLiteral("75.0 %"));
    r.SetHalftime(-99.0f);
    EXPECT_EQ(r.HalftimeText(), QStringLiteral("n/a"));
    r.SetInitialIntensity(0);
    EXPECT_EQ(r.RecoveredText(), QStringLiteral("n/a"));
    // A run that never bleached has no intensity after a bleach.
    r.SetBleached(false);
    EXPECT_EQ(r.MinText(), QStringLiteral("n/a"));
    r.SetBleached(true);
    EXPECT_EQ(r.MinText(), QStringLiteral(" 400 counts"));
    EXPECT_EQ(FFRAPResults::RecoveredFraction(3, 1), QStringLiteral("33.3 %"));
}

// Whole, above the start, below one per cent or rounding up to whole: a tenth is always written,
// never a point with nothing after it ("150. %") nor one with nothing before it (".5 %").
TEST(FrapResults, TheRecoveredFractionIsWrittenToATenth) {
    struct Case {
        qint32 initial, finalCounts;
        const char* shown;
    };
    const Case cases[] = {
        {2000, 3000, "150.0 %"}, {2000, 2000, "100.0 %"}, {2000, 1500, "75.0 %"},
        {2000, 10, "0.5 %"},     {10000, 9996, "100.0 %"}, {2000, 0, "0.0 %"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(FFRAPResults::RecoveredFraction(k.initial, k.finalCounts), QString::fromLatin1(k.shown))
            << k.initial << " " << k.finalCounts;
}

} // namespace
