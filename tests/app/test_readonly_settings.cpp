// The program started as a user starts it (the whole start-up, its main window the
// demonstration's with the program's own objects) by a user who may only read the settings:
// a read-only settings file. The program starts; a setting it cannot save is named once.
#include "MainWindowFixture.h"
#include "AMMain.h"
#include "MExceptionFilter.h"
#include "MTDC.h"
#include "MRegistryUtil.h"
#include "Registry.h"
#include <QDialog>
#include <sys/stat.h>

namespace {

const QString kUnsaved = QStringLiteral("could not be saved");

class ReadOnlySettingsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        RegisterTDCDriver();   // the program's own hub TDC card, not the fixture's recording one
    }
    void TearDown() override {
        MGlobals::SetReportUnsavedSettings(false);
        AMMain::ResetHooks();
        AMMain::ReleaseInstance();
        if (MExceptionFilter::IsInstalled()) MExceptionFilter::ClearExceptionFilter();
        MainWindowTest::TearDown();
    }

    // The start-up; its main window's load makes the program's own objects, takes the
    // spectrometer's first configuration and cancels the new-measurement chooser.
    AMMain::StartResult StartTheProgram() {
        AMMain::StartupHooks().LaunchMainForm = [this] {
            MakeWindowAndHost();
            ChooseFirstSpectrometerConfiguration();
            prompt.QueueModal(int(QDialog::Rejected));
            host->Load();
        };
        return AMMain::Start();
    }
    // The run ends as the user closes the window.
    void EndTheProgram() {
        host->Unload();
        host.reset();
        window.reset();
        WorkingStore::Release();
        AMMain::ReleaseInstance();
        if (MExceptionFilter::IsInstalled()) MExceptionFilter::ClearExceptionFilter();
        prompt.Clear();
    }
    void MakeSettingsReadOnly() {
        ASSERT_EQ(::chmod(QFile::encodeName(AppPaths::Registry().HiveFilePath(Reg::HKEY_LOCAL_MACHINE)).constData(), 0444), 0);
    }
    QStringList UnsavedBoxes() const {
        QStringList found;
        for (const QString& text : prompt.MsgBoxTexts())
            if (text.contains(kUnsaved)) found << text;
        return found;
    }
    QByteArray Hive() const {
        QFile f(AppPaths::Registry().HiveFilePath(Reg::HKEY_LOCAL_MACHINE));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static bool LoggedSomewhere(const QString& part) {
        for (const QString& line : LogLines())
            if (line.contains(part)) return true;
        return false;
    }
    void LoadTheDemonstration() {
        ASSERT_TRUE(MRegistryUtil::LoadRegFile(TestMain::SourceDir() + QStringLiteral("/resources/Config/SimulatedInstrument.reg")));
    }
};

} // namespace

// The settings of an earlier run hold what this one would save at its start (the card's
// presets it reads and writes back, the version records): nothing is to be saved, so nothing
// is refused and nothing is said.
TEST_F(ReadOnlySettingsTest, AfterAnEarlierRunTheProgramStartsWithoutAWord) {
    LoadTheDemonstration();
    ASSERT_EQ(StartTheProgram(), AMMain::StartResult::Continue);
    ASSERT_TRUE(host->Loaded());
    EndTheProgram();
    MakeSettingsReadOnly();
    const QByteArray before = Hive();

    ASSERT_EQ(StartTheProgram(), AMMain::StartResult::Continue);
    EXPECT_TRUE(host->Loaded());
    EXPECT_EQ(UnsavedBoxes(), QStringList());
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_FALSE(LoggedSomewhere(QStringLiteral("MGlobals.SaveSetting: the setting")));
    EXPECT_EQ(Hive(), before);
}

// A first run: the version records and the card's presets are all to be written, and none
// can be. The program starts all the same, and one box names the first setting refused.
TEST_F(ReadOnlySettingsTest, AFirstRunStartsAndNamesTheFirstUnsavedSettingOnce) {
    LoadTheDemonstration();
    MakeSettingsReadOnly();
    const QByteArray before = Hive();
    prompt.QueueMsgBox(Ui::OK);

    ASSERT_EQ(StartTheProgram(), AMMain::StartResult::Continue);
    EXPECT_TRUE(host->Loaded());
    const QStringList boxes = UnsavedBoxes();
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("The setting Settings\\PrevMajor could not be saved (26001, "))) << boxes[0].toStdString();
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_FALSE(LoggedSomewhere(QStringLiteral("MGlobals.FatalError")));
    EXPECT_EQ(Hive(), before);
}
