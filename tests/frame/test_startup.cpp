// The entry procedure: the configuration program's mark, the hand-over to a running copy (both
// across two processes), the chooser offer, the settings dump into the log, the version
// records and the order of the whole start-up.
#include "QtPrinters.h"
#include "AMMain.h"
#include "AppPaths.h"
#include "CInstanceLink.h"
#include "Clock.h"
#include "Cp1252.h"
#include "CRegistry.h"
#include "FRegConfig.h"
#include "FSplash.h"
#include "MAppGUIDs.h"
#include "MDebug.h"
#include "MExceptionFilter.h"
#include "AppError.h"
#include "ProgramEnded.h"
#include "MGlobalsFatal.h"
#include "MGlobalsSettings.h"
#include "MGlobalsStartup.h"
#include "NoFileAtName.h"
#include "Registry.h"
#include "RegistryRawWrites.h"
#include "QtPrompt.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "TestMain.h"
#include "VbTestLocale.h"
#include "VersionInfo.h"
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>
#include <gtest/gtest.h>
#include <cstdio>
#include <unistd.h>


namespace {

// ---- Child processes -----------------------------------------------------------------------
// Each writes "ready" once it holds what it holds, then waits for its standard input to close.

void WaitForStdinClose() {
    char buf[64];
    while (fread(buf, 1, sizeof buf, stdin) > 0) {
    }
}

// The configuration program: holds its mark while its window is open.
KV_TEST_HELPER(config_program) {
    QLockFile mark(MAppGUIDs::MarkFilePath(MAppGUIDs::ConfigAppProperty));
    if (!mark.tryLock(0)) return 2;
    printf("ready\n");
    fflush(stdout);
    if (args.value(0) == QStringLiteral("crash")) _exit(0);   // dies without giving the mark up
    WaitForStdinClose();
    return 0;
}

// A running copy of the program: answers a later copy's request and reports it.
KV_TEST_HELPER(running_copy) {
    CInstanceLink link;
    if (!link.Claim()) return 2;
    int result = 3;
    link.OnActivate = [&result] {
        printf("activated\n");
        fflush(stdout);
        result = 0;
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    };
    printf("ready\n");
    fflush(stdout);
    QTimer::singleShot(20000, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    return result;
}

// A later copy: asks the running one to come forward; 0 when it answered.
KV_TEST_HELPER(second_copy) { return CInstanceLink::HandOver(5000) ? 0 : 1; }

class Child {
public:
    explicit Child(const QString& helper, const QStringList& args = {}) {
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start(TestMain::SelfPath(), QStringList{QStringLiteral("--kv-helper=") + helper} + args);
        ready = p.waitForStarted(TestMain::kOutsideProgramMs) && p.waitForReadyRead(TestMain::kOutsideProgramMs) && p.readLine().trimmed() == "ready";
    }
    ~Child() {
        if (p.state() != QProcess::NotRunning) {
            p.closeWriteChannel();
            if (!p.waitForFinished(5000)) p.kill();
            p.waitForFinished();
        }
    }
    int Finish() {
        p.closeWriteChannel();
        p.waitForFinished(TestMain::kOutsideProgramMs);
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QProcess p;
    bool ready = false;
};

// ---- Fixture -------------------------------------------------------------------------------

const QString kMachineKey = QStringLiteral("SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova");

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::Install(&clock);
        AMMain::ResetHooks();
        FSplash::LabelPauseMs = 0;
    }
    void TearDown() override {
        AMMain::ResetHooks();
        AMMain::ReleaseInstance();
        FSplash::Unload();
        if (MExceptionFilter::IsInstalled()) MExceptionFilter::ClearExceptionFilter();
        Clock::Install(nullptr);
    }
    Reg::Registry& Raw() { return AppPaths::Registry(); }
    void Put(quint32 root, const QString& path, const QString& name, quint32 type, const QByteArray& data) {
        ASSERT_EQ(Reg::RawWrites(Raw()).CreateKey(root, path), Reg::ERROR_SUCCESS);
        ASSERT_EQ(Reg::RawWrites(Raw()).SetValue(root, path, name, type, data), Reg::ERROR_SUCCESS);
    }
    void PutText(const QString& section, const QString& key, const QString& text) {
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), section, key, text);
    }
    QString Setting(const QString& key) {
        return MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), key, QStringLiteral("<unset>"));
    }
    QByteArray LogBytes() {
        QFile f(AppPaths::LogFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Log lines without their time stamps.
    QStringList LogLines() {
        QStringList lines = Cp1252::Decode(LogBytes()).split(QStringLiteral("\r\n"));
        static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d "));
        for (QString& l : lines) l.remove(stamp);
        return lines;
    }
    void WriteConfig(const QString& name, const QString& description, int cardType) {
        QDir().mkpath(home.Path() + QStringLiteral("/Config"));
        QFile f(home.Path() + QStringLiteral("/Config/") + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Cp1252::Encode(QStringList{
            QStringLiteral("REGEDIT4"), QStringLiteral("#<signature>"), QStringLiteral("#KVCONFIGV1"), QStringLiteral("#</signature>"),
            QStringLiteral("#<description>"), QStringLiteral("#") + description, QStringLiteral("#</description>"),
            QStringLiteral("[HKEY_LOCAL_MACHINE\\") + kMachineKey + QStringLiteral("\\DAQCard]"),
            QStringLiteral("\"Type\"=\"%1\"").arg(cardType), QString()}.join(QStringLiteral("\r\n"))));
    }

    TestHome home;
    FakeClock clock{QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53))};
    Ui::ScriptedPrompt prompt;
};

// ---- The configuration program's mark ------------------------------------------------------

const QString kConcurrentText = QStringLiteral(
    "Kestrova cannot run concurrently with the System Configuration application.\r\n\r\n"
    "Please close the System Configuration application before running Kestrova.");

TEST_F(StartupTest, RefusesToStartWhileTheConfigurationProgramRuns) {
    Child configurator(QStringLiteral("config_program"));
    ASSERT_TRUE(configurator.ready);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_EQ(AMMain::Main(), AMMain::StartResult::EndProgram);
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Text, kConcurrentText);
    EXPECT_EQ(prompt.LastAsk().Style, Ui::Exclamation);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Kestrova"));
    // Nothing logged, no log created, and this process did not become the running copy.
    EXPECT_FALSE(QFileInfo::exists(AppPaths::LogFilePath()));
    EXPECT_EQ(AMMain::InstanceLink(), nullptr);

    // Once it has closed, the program starts.
    EXPECT_EQ(configurator.Finish(), 0);
    EXPECT_FALSE(AMMain::ConfigProgramRunning());
    EXPECT_EQ(prompt.Asks().size(), 1u);
}

TEST_F(StartupTest, AMarkLeftByADeadConfigurationProgramDoesNotBlock) {
    Child configurator(QStringLiteral("config_program"), {QStringLiteral("crash")});
    ASSERT_TRUE(configurator.ready);
    configurator.Finish();
    ASSERT_TRUE(QFileInfo::exists(MAppGUIDs::MarkFilePath(MAppGUIDs::ConfigAppProperty)));   // left behind
    EXPECT_FALSE(MAppGUIDs::FindWindowWithProperty(MAppGUIDs::ConfigAppProperty));
    EXPECT_FALSE(AMMain::ConfigProgramRunning());
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(StartupTest, WindowMarkIsHeldByTheWindowAndSeenByAProbe) {
    const QString name = QStringLiteral("{TEST-MARK}");
    EXPECT_FALSE(MAppGUIDs::FindWindowWithProperty(name));
    {
        QWidget w;
        ASSERT_TRUE(MAppGUIDs::SetWindowProperty(&w, name, 1));
        EXPECT_TRUE(MAppGUIDs::WindowHasProperty(&w, name, 1));
        EXPECT_TRUE(MAppGUIDs::FindWindowWithProperty(name));
        EXPECT_EQ(MAppGUIDs::LastPropertySearched(), name);
        QWidget other;
        EXPECT_FALSE(MAppGUIDs::SetWindowProperty(&other, name, 1));   // one holder at a time
        EXPECT_TRUE(MAppGUIDs::WindowHasProperty(&other, name, 0));
        ASSERT_TRUE(MAppGUIDs::SetWindowProperty(&w, name, 0));
        EXPECT_FALSE(MAppGUIDs::FindWindowWithProperty(name));
        ASSERT_TRUE(MAppGUIDs::SetWindowProperty(&w, name, 1));
    }
    // The window is gone, and its mark with it.
    EXPECT_FALSE(MAppGUIDs::FindWindowWithProperty(name));
}

// ---- Hand-over to a running copy -----------------------------------------------------------

TEST_F(StartupTest, ASecondCopyHandsOverToTheRunningOneAndEnds) {
    Child running(QStringLiteral("running_copy"));
    ASSERT_TRUE(running.ready);
    EXPECT_EQ(AMMain::Main(), AMMain::StartResult::EndProgram);
    EXPECT_TRUE(running.p.waitForFinished(TestMain::kOutsideProgramMs));
    EXPECT_EQ(running.p.exitCode(), 0);
    EXPECT_TRUE(running.p.readAll().contains("activated"));
    EXPECT_FALSE(QFileInfo::exists(AppPaths::LogFilePath()));
    EXPECT_TRUE(prompt.Asks().empty());

    // With the first copy gone, this process becomes the running copy and answers the next one.
    EXPECT_EQ(AMMain::HandOverToRunningInstance(), AMMain::StartResult::Continue);
    ASSERT_NE(AMMain::InstanceLink(), nullptr);
    EXPECT_TRUE(AMMain::InstanceLink()->IsClaimed());
    int activations = 0;
    AMMain::InstanceLink()->OnActivate = [&activations] { ++activations; };
    QProcess third;
    third.start(TestMain::SelfPath(), {QStringLiteral("--kv-helper=second_copy")});
    QEventLoop loop;
    QObject::connect(&third, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(third.state(), QProcess::NotRunning);
    EXPECT_EQ(third.exitCode(), 0);   // its hand-over was answered
    EXPECT_EQ(activations, 1);
}

TEST_F(StartupTest, BringForwardRestoresAMinimisedWindow) {
    QWidget w;
    w.show();
    w.showMinimized();
    AMMain::BringForward();
    EXPECT_FALSE(w.isMinimized());
    EXPECT_TRUE(w.isVisible());
}

} // namespace

namespace {

// ---- The settings dump ---------------------------------------------------------------------

TEST_F(StartupTest, DumpIsByteExact) {
    const QString key = kMachineKey;
    const QString settings = key + QStringLiteral("\\Settings");
    Put(Reg::HKEY_LOCAL_MACHINE, key, QStringLiteral("Path"), Reg::REG_SZ, QByteArray("C:\\Data\\x\0", 10));
    Put(Reg::HKEY_LOCAL_MACHINE, key, QString(), Reg::REG_SZ, QByteArray("d\0", 2));
    Put(Reg::HKEY_LOCAL_MACHINE, settings, QStringLiteral("Major"), Reg::REG_SZ, QByteArray("2"));
    Put(Reg::HKEY_LOCAL_MACHINE, settings, QStringLiteral("AdminPassword"), Reg::REG_SZ, QByteArray("s3cret\0", 7));
    Put(Reg::HKEY_LOCAL_MACHINE, settings, QStringLiteral("Count"), Reg::REG_DWORD, QByteArray("\x0a\x01\0\0", 4));
    Put(Reg::HKEY_LOCAL_MACHINE, settings, QStringLiteral("Quote"), Reg::REG_SZ, QByteArray("say \"x\" \xe9\0", 10));
    Put(Reg::HKEY_LOCAL_MACHINE, settings, QStringLiteral("Env"), Reg::REG_EXPAND_SZ, QByteArray("%T%\0", 4));
    Put(Reg::HKEY_LOCAL_MACHINE, settings, QStringLiteral("Blob"), Reg::REG_BINARY, QByteArray("\x01\xff", 2));
    Put(Reg::HKEY_LOCAL_MACHINE, settings, QStringLiteral("pin_password"), Reg::REG_DWORD, QByteArray("\x39\x30\0\0", 4));
    Put(Reg::HKEY_LOCAL_MACHINE, settings, QStringLiteral("Short"), Reg::REG_DWORD, QByteArray("\x01", 1));
    ASSERT_EQ(Reg::RawWrites(Raw()).CreateKey(Reg::HKEY_LOCAL_MACHINE, settings + QStringLiteral("\\MCS")), Reg::ERROR_SUCCESS);
    Put(Reg::HKEY_LOCAL_MACHINE, key + QStringLiteral("\\daqcard"), QStringLiteral("Type"), Reg::REG_SZ, QByteArray("99\0", 3));

    CRegistry reg;
    reg.SetClassKey(CRegistry::HKEY_LOCAL_MACHINE);
    reg.SetSectionKey(key);
    MGlobals::DumpRegistryTree(reg);
    CRegistry missing;
    missing.SetClassKey(CRegistry::HKEY_CURRENT_USER);
    missing.SetSectionKey(QStringLiteral("Software\\Nothing"));
    MGlobals::DumpRegistryTree(missing);

    const QByteArray expected =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova]\r\n"
        "\"Path\"=\"C:\\\\Data\\\\x\"\r\n"
        "\"\"=\"d\"\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\daqcard]\r\n"
        "\"Type\"=\"99\"\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings]\r\n"
        "\"Major\"=\"2\"\r\n"
        "\"AdminPassword\"=\"********\"\r\n"
        "\"Count\"=dword:0000010a\r\n"
        "\"Quote\"=\"say \"x\" \xe9\"\r\n"
        "\"Env\"=hex(2):25,54,25,00\r\n"
        "\"Blob\"=hex(3):01,ff\r\n"
        "\"pin_password\"=\"********\"\r\n"
        "\"Short\"=hex(4):01\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings\\MCS]\r\n"
        "\r\n"
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Nothing]\r\n"
        "\r\n";
    EXPECT_EQ(LogBytes().toStdString(), expected.toStdString());
}

// The start-up's dump of a large settings tree: its first keys whole, then one line that counts
// the rest; a value with a secret name never shows; the settings file is looked at once.
TEST_F(StartupTest, DumpOfALargeTreeIsShortAndReadInOneBatch) {
    Reg::Registry& reg = AppPaths::Registry();
    const QString settings = kMachineKey + QStringLiteral("\\Settings");
    ASSERT_EQ(Reg::RawWrites(reg).SetValues(Reg::HKEY_LOCAL_MACHINE, settings,
                            {{QStringLiteral("AdminPassword"), Reg::REG_SZ, QByteArray("s3cret\0", 7)}, {QStringLiteral("Major"), Reg::REG_SZ, QByteArray("2")}}),
              Reg::ERROR_SUCCESS);
    std::vector<Reg::Registry::Edit> edits;
    for (int k = 0; k < 100; ++k)
        for (int v = 0; v < 50; ++v)
            edits.push_back({Reg::Registry::Edit::Kind::SetValue, Reg::HKEY_LOCAL_MACHINE, settings + QStringLiteral("\\Bulk\\K%1").arg(k, 3, 10, QLatin1Char('0')),
                             QStringLiteral("v%1").arg(v), Reg::REG_SZ, QByteArray("x")});
    ASSERT_EQ(Reg::RawWrites(reg).Apply(edits), Reg::ERROR_SUCCESS);
    CRegistry top;
    top.SetClassKey(CRegistry::HKEY_LOCAL_MACHINE);
    top.SetSectionKey(kMachineKey);

    const quint64 checks = Reg::ReadBatch::FileChecks();
    const QStringList lines = MGlobals::RegistryTreeLines(top);
    EXPECT_EQ(Reg::ReadBatch::FileChecks() - checks, 1u);
    EXPECT_LE(lines.size(), MGlobals::DumpLineLimit + 4);
    // The first keys whole, in the dump's order: the program's key, Settings with its values.
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines[2], QStringLiteral("[HKEY_LOCAL_MACHINE\\") + kMachineKey + QLatin1Char(']'));
    EXPECT_EQ(lines[5], QStringLiteral("\"AdminPassword\"=\"********\""));
    EXPECT_EQ(lines[6], QStringLiteral("\"Major\"=\"2\""));
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("s3cret")));
    // 100 keys of 50 values take 5,200 lines: the dump stops inside them and counts the rest.
    const int shown = static_cast<int>(lines.filter(QRegularExpression(QStringLiteral("^\\[.*\\\\Bulk\\\\K"))).size());
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 100);
    const QString tail = QStringLiteral("; ... and %1 more keys with %2 more values, not shown (103 keys with 5002 values in all)")
                             .arg(100 - shown)
                             .arg((100 - shown) * 50);
    EXPECT_EQ(lines[lines.size() - 2], tail);
}

// A value of a megabyte is dumped at every start by its first characters, as every other log
// line cuts a long value: the text's and the bytes' lines stay short, and show how they begin.
TEST_F(StartupTest, DumpCutsLongValues) {
    Reg::Registry& reg = AppPaths::Registry();
    const QString settings = kMachineKey + QStringLiteral("\\Settings");
    const QByteArray text = QByteArray("C:\\Data\\") + QByteArray(Reg::MaxValueBytes - 10, 'a') + '\0';
    const QByteArray bytes(Reg::MaxValueBytes, '\x5c');
    ASSERT_EQ(Reg::RawWrites(reg).SetValues(Reg::HKEY_LOCAL_MACHINE, settings,
                            {{QStringLiteral("Long"), Reg::REG_SZ, text}, {QStringLiteral("Bytes"), Reg::REG_BINARY, bytes},
                             {QStringLiteral("Short"), Reg::REG_BINARY, QByteArray("\x01\x02", 2)}}),
              Reg::ERROR_SUCCESS);
    CRegistry top;
    top.SetClassKey(CRegistry::HKEY_LOCAL_MACHINE);
    top.SetSectionKey(kMachineKey);
    const QStringList lines = MGlobals::RegistryTreeLines(top);
    const QStringList longLine = lines.filter(QStringLiteral("\"Long\"="));
    const QStringList bytesLine = lines.filter(QStringLiteral("\"Bytes\"="));
    ASSERT_EQ(longLine.size(), 1);
    ASSERT_EQ(bytesLine.size(), 1);
    EXPECT_TRUE(longLine[0].startsWith(QStringLiteral("\"Long\"=\"C:\\\\Data\\\\aaa"))) << longLine[0].left(80).toStdString();
    EXPECT_TRUE(longLine[0].endsWith(QStringLiteral("aaa...\""))) << longLine[0].right(80).toStdString();
    EXPECT_LE(longLine[0].size(), 220);
    EXPECT_TRUE(bytesLine[0].startsWith(QStringLiteral("\"Bytes\"=hex(3):5c,5c,5c,"))) << bytesLine[0].left(80).toStdString();
    EXPECT_TRUE(bytesLine[0].endsWith(QStringLiteral("..."))) << bytesLine[0].right(80).toStdString();
    EXPECT_LE(bytesLine[0].size(), 220);
    EXPECT_TRUE(lines.contains(QStringLiteral("\"Short\"=hex(3):01,02")));
}

// ---- Version records -----------------------------------------------------------------------

TEST_F(StartupTest, VersionRecords) {
    const QString now = QStringLiteral("%1.%2.%3").arg(VersionInfo::Major).arg(VersionInfo::Minor).arg(VersionInfo::Revision);
    const QString update = QStringLiteral("Update") + now;

    // First start: an update from -1.-1.-1.
    AMMain::CheckVersion();
    EXPECT_EQ(Setting(QStringLiteral("PrevMajor")), QStringLiteral("-1"));
    EXPECT_EQ(Setting(QStringLiteral("PrevMinor")), QStringLiteral("-1"));
    EXPECT_EQ(Setting(QStringLiteral("PrevRevision")), QStringLiteral("-1"));
    EXPECT_EQ(Setting(QStringLiteral("Major")), QString::number(VersionInfo::Major));
    EXPECT_EQ(Setting(QStringLiteral("Minor")), QString::number(VersionInfo::Minor));
    EXPECT_EQ(Setting(QStringLiteral("Revision")), QString::number(VersionInfo::Revision));
    EXPECT_EQ(Setting(update), QStringLiteral("from -1.-1.-1 on 14/03/2026"));
    QStringList log = LogLines();
    EXPECT_TRUE(log.contains(QStringLiteral(":Information - AMMain.Main: registry reports: -1.-1.-1")));
    EXPECT_TRUE(log.contains(QStringLiteral(":Information - AMMain.Main: this version is: ") + now));
    EXPECT_TRUE(log.contains(QStringLiteral(":Information - AMMain.Main: version update: -1.-1.-1 to ") + now));

    // Same version again: nothing changes.
    PutText(QStringLiteral("Settings"), update, QStringLiteral("marker"));
    PutText(QStringLiteral("Settings"), QStringLiteral("PrevMajor"), QStringLiteral("7"));
    AMMain::CheckVersion();
    EXPECT_EQ(Setting(update), QStringLiteral("marker"));
    EXPECT_EQ(Setting(QStringLiteral("PrevMajor")), QStringLiteral("7"));

    // An older version ran last: its numbers become the previous ones.
    PutText(QStringLiteral("Settings"), QStringLiteral("Major"), QStringLiteral("0"));
    PutText(QStringLiteral("Settings"), QStringLiteral("Minor"), QStringLiteral("9"));
    PutText(QStringLiteral("Settings"), QStringLiteral("Revision"), QStringLiteral("12"));
    clock.SetWall(QDateTime(QDate(2026, 11, 2), QTime(8, 0)));
    AMMain::CheckVersion();
    EXPECT_EQ(Setting(QStringLiteral("PrevMajor")), QStringLiteral("0"));
    EXPECT_EQ(Setting(QStringLiteral("PrevMinor")), QStringLiteral("9"));
    EXPECT_EQ(Setting(QStringLiteral("PrevRevision")), QStringLiteral("12"));
    EXPECT_EQ(Setting(update), QStringLiteral("from 0.9.12 on 02/11/2026"));
    EXPECT_EQ(Setting(QStringLiteral("Major")), QString::number(VersionInfo::Major));
}

// The date of an update is written in the user's short date form, not a fixed pattern.
TEST_F(StartupTest, VersionRecordDateFollowsTheUsersShortDateForm) {
    const QString update = QStringLiteral("Update%1.%2.%3").arg(VersionInfo::Major).arg(VersionInfo::Minor).arg(VersionInfo::Revision);
    struct Case { const char* form; QChar separator; const char* written; };
    const Case cases[] = {
        {"yyyy/mm/dd", QLatin1Char('-'), "from -1.-1.-1 on 2026-03-14"},
        {"m/d/yy", QLatin1Char('/'), "from -1.-1.-1 on 3/14/26"},
        {"dd/mm/yyyy", QLatin1Char('.'), "from -1.-1.-1 on 14.03.2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        Vb::NumberLocale user;
        user.ShortDate = QString::fromLatin1(c.form);
        user.DateSeparator = c.separator;
        ScopedVbLocale pin(user);
        for (const char* part : {"Major", "Minor", "Revision"})
            PutText(QStringLiteral("Settings"), QString::fromLatin1(part), QStringLiteral("-1"));
        AMMain::CheckVersion();
        EXPECT_EQ(Setting(update), QString::fromLatin1(c.written));
    }
}

TEST_F(StartupTest, AVersionSettingThatIsNotANumberReadsAsMinusOne) {
    PutText(QStringLiteral("Settings"), QStringLiteral("Major"), QStringLiteral("two"));
    PutText(QStringLiteral("Settings"), QStringLiteral("Minor"), QStringLiteral("99999"));   // beyond 16 bits
    EXPECT_EQ(AMMain::ReadVersionSetting(QStringLiteral("Major")), -1);
    EXPECT_EQ(AMMain::ReadVersionSetting(QStringLiteral("Minor")), -1);
    EXPECT_EQ(AMMain::ReadVersionSetting(QStringLiteral("Revision")), -1);   // unset
    const QStringList log = LogLines();
    EXPECT_TRUE(log.contains(QStringLiteral(":Warning - AMMain.Main: the setting Settings\\Major is not a number (two), taken as -1")));
    EXPECT_EQ(log.filter(QStringLiteral(":Warning - ")).size(), 2);
    AMMain::CheckVersion();   // and the start-up goes on
    EXPECT_EQ(Setting(QStringLiteral("PrevMajor")), QStringLiteral("-1"));
}

// ---- The chooser ---------------------------------------------------------------------------

TEST_F(StartupTest, ChooserIsOfferedOnlyWhenThereIsAChoice) {
    int shown = 0;
    AMMain::StartupHooks().RunChooser = [&shown](FRegConfig&) { ++shown; };
    EXPECT_FALSE(AMMain::OfferConfigChooser());   // no folder at all
    WriteConfig(QStringLiteral("a.reg"), QStringLiteral("A"), 2);
    EXPECT_FALSE(AMMain::OfferConfigChooser());
    EXPECT_EQ(shown, 0);
    WriteConfig(QStringLiteral("b.reg"), QStringLiteral("B"), 99);
    EXPECT_TRUE(AMMain::OfferConfigChooser());
    EXPECT_EQ(shown, 1);
    const QStringList log = LogLines();
    const qsizetype at = log.indexOf(QStringLiteral(":Information - AMMain.Main: configs found, showing config window"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(log.value(at + 1), QStringLiteral(":Information - AMMain.Main: config window closed"));

    PutText(QStringLiteral("Settings\\Quorvane"), QStringLiteral("Present"), QStringLiteral("True"));
    EXPECT_FALSE(AMMain::OfferConfigChooser());
    PutText(QStringLiteral("Settings\\Quorvane"), QStringLiteral("Present"), QStringLiteral("False"));
    PutText(QStringLiteral("Settings"), QStringLiteral("SkipFCConfig"), QStringLiteral("True"));
    EXPECT_FALSE(AMMain::OfferConfigChooser());
    EXPECT_EQ(shown, 1);
}

// The default chooser step shows the window and waits while the user works with it.
TEST_F(StartupTest, DefaultChooserWaitsUntilTheWindowCloses) {
    WriteConfig(QStringLiteral("a.reg"), QStringLiteral("No instrument"), 2);
    WriteConfig(QStringLiteral("b.reg"), QStringLiteral("Simulated instrument"), 99);
    bool sawWindow = false;
    QTimer::singleShot(0, [&sawWindow] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* chooser = qobject_cast<FRegConfig*>(w);
            if (!chooser || !chooser->isVisible()) continue;
            sawWindow = true;
            chooser->lstConfigs->setCurrentRow(1);
            chooser->cmdButton_Click(0);
        }
    });
    EXPECT_TRUE(AMMain::OfferConfigChooser());
    EXPECT_TRUE(sawWindow);
    EXPECT_EQ(MGlobals::GetDAQCardType(), 99);
}

// ---- The whole start-up --------------------------------------------------------------------

// A settings file that cannot be read as one (damaged, cut short, or holding a key nested past
// what the registry holds) is kept aside under a name that says so, the start goes on with
// fresh settings, and one box says which file was kept where and why.
TEST_F(StartupTest, ADamagedSettingsFileIsKeptAsideAndTheStartGoesOn) {
    QByteArray deep("KestrovaRegistryHive 1\nK \"\"\nK \"SOFTWARE\\Valdane%20Corvel%20Aslit%20QTM\\Kestrova\\Settings");
    for (int i = 0; i < 20000; ++i) deep += "\\a";
    deep += "\"\nEnd\n";
    struct Case {
        const char* what;
        QByteArray bytes;
        QString reason;
    };
    const std::vector<Case> cases = {
        {"20,000 levels deep", deep, QStringLiteral("line 3 names a key 20004 levels deep; a key lies at most 512 levels deep")},
        {"cut short", QByteArray("KestrovaRegistryHive 1\nK \"\"\nK \"SOFTWARE\"\nV \"x\" 1 :3"),
         QStringLiteral("it ends before its last line \"End\" (it is cut short)")},
        {"random bytes", QByteArray("\x7f\x45\x4c\x46\x02\x01\x01\xff\xfe", 9),
         QStringLiteral("it is not a settings file (its first line is not \"KestrovaRegistryHive 1\")")},
        {"no bytes at all", QByteArray(), QStringLiteral("it is empty")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        AMMain::ReleaseInstance();
        prompt.Clear();
        const QString hive = Raw().HiveFilePath(Reg::HKEY_LOCAL_MACHINE);
        {
            QFile f(hive);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.bytes);
        }
        bool launched = false;
        AMMain::StartupHooks().LaunchMainForm = [&launched] {
            launched = true;
            FSplash::Unload();
        };
        prompt.QueueMsgBox(Ui::OK);
        ASSERT_EQ(AMMain::Main(), AMMain::StartResult::Continue);
        EXPECT_TRUE(launched);
        const QString kept = QFileInfo(hive).absolutePath() + QStringLiteral("/HKLM (damaged %1).hive").arg(n);
        ASSERT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("The settings file ") + hive + QStringLiteral(" is damaged: ") + c.reason +
                                                    QStringLiteral(". It is kept as ") + kept +
                                                    QStringLiteral(", and Kestrova starts with fresh settings.")});
        EXPECT_EQ(prompt.LastAsk().Style, Ui::Exclamation);
        QFile aside(kept);
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), c.bytes);
        // The fresh settings take the start's own records.
        EXPECT_EQ(Setting(QStringLiteral("Major")), QString::number(VersionInfo::Major));
        EXPECT_TRUE(LogLines().contains(QStringLiteral(":Warning - MGlobals.SetAsideDamagedSettings: ") + hive + QStringLiteral(" is damaged (") +
                                        c.reason + QStringLiteral("), kept as ") + kept));
    }
}

// Child process: Kestrova's start on whatever stands at the settings file's name. The box's
// text goes to argv[0]; 0 when the start went on to the main window.
KV_TEST_WIDGET_HELPER(start_on_a_hive_that_is_no_file) {
    Ui::ScriptedPrompt prompt;
    prompt.QueueMsgBox(Ui::OK);
    bool launched = false;
    AMMain::StartupHooks().LaunchMainForm = [&launched] {
        launched = true;
        FSplash::Unload();
    };
    const bool goesOn = AMMain::Main() == AMMain::StartResult::Continue && launched;
    QFile out(args.value(0));
    if (!out.open(QIODevice::WriteOnly)) return 3;
    out.write(prompt.MsgBoxTexts().join(QLatin1Char('|')).toUtf8());
    AMMain::ReleaseInstance();
    return goesOn ? 0 : 1;
}

// A named pipe, a link to a device, a folder, a socket or a link to a folder at the settings
// file's name is told as a damaged file within seconds: kept aside, named with what it is, and
// the start goes on with fresh settings (it never waits on the pipe nor reads the device
// without end, and never takes a folder for a file it may not read).
TEST_F(StartupTest, ASettingsFileThatIsNoFileIsKeptAsideWithoutWaiting) {
    for (const NoFileAtName& c : EveryNoFileAtName()) {
        SCOPED_TRACE(c.Name);
        const QString hive = AppPaths::RegistryRoot() + QStringLiteral("/HKLM.hive");
        RemoveNoFileAt(QFile::encodeName(hive));
        QFile::remove(hive);
        RemoveNoFileAt(QFile::encodeName(AppPaths::RegistryRoot() + QStringLiteral("/HKLM (damaged 1).hive")));
        ASSERT_TRUE(c.Make(QFile::encodeName(hive)));
        QString words;
        EXPECT_EQ(NoFileChildRun(QStringLiteral("start_on_a_hive_that_is_no_file"), home.Path() + QStringLiteral("/box.txt"), words), 0);
        const QString kept = AppPaths::RegistryRoot() + QStringLiteral("/HKLM (damaged 1).hive");
        EXPECT_EQ(words, QStringLiteral("The settings file ") + hive + QStringLiteral(" is damaged: it is ") + QString::fromLatin1(c.Kind) +
                             QStringLiteral(", not a settings file. It is kept as ") + kept +
                             QStringLiteral(", and Kestrova starts with fresh settings."));
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(kept).constData(), &st), 0);
    }
}

// Child process: the start's look for the configuration program's mark, its claim of the
// program folder and its log, with whatever stands at those names. 0 when neither lock is held
// and the log was written.
KV_TEST_HELPER(claims_with_no_file_at_the_locks) {
    if (MAppGUIDs::FindWindowWithProperty(MAppGUIDs::ConfigAppProperty)) return 2;
    CInstanceLink link;
    if (!link.Claim()) return 3;
    MDebug::InitLog();
    MDebug::Log(QStringLiteral("a start past the locks"));
    MDebug::CloseLog();
    QFile out(args.value(0));
    return out.open(QIODevice::WriteOnly) ? 0 : 4;
}

// A named pipe or a link to a device at the name of the configuration program's mark or of the
// running copy's lock is no lock, and one at the log's name no log: the start takes its own
// lock at once and writes a new log instead of waiting on them.
TEST_F(StartupTest, APipeAtALocksOrTheLogsNameDoesNotHoldTheStart) {
    const QString mark = MAppGUIDs::MarkFilePath(MAppGUIDs::ConfigAppProperty), instance = CInstanceLink::LockFilePath(),
                  log = AppPaths::LogFilePath();
    MDebug::CloseLog();
    for (const NoFileAtName& c : NoFilesAtNames()) {
        SCOPED_TRACE(c.Name);
        for (const QString& name : {mark, instance, log}) {
            QFile::remove(name);
            ASSERT_TRUE(c.Make(QFile::encodeName(name)));
        }
        QString words;
        EXPECT_EQ(NoFileChildRun(QStringLiteral("claims_with_no_file_at_the_locks"), home.Path() + QStringLiteral("/done.txt"), words), 0);
        for (const QString& name : {mark, instance, log}) {
            struct stat st {};
            const bool noFile = ::lstat(QFile::encodeName(name).constData(), &st) == 0 && !S_ISREG(st.st_mode);
            EXPECT_FALSE(noFile) << name.toStdString();
            // Nothing of it is left for this program's own log to wait on.
            if (noFile) QFile::remove(name);
        }
        EXPECT_TRUE(LogLines().filter(QStringLiteral("a start past the locks")).size() == 1);
        QFile::remove(log);
    }
}

// A folder (or a link to one) at the running copy's lock is no copy running: the start says at
// once what stands there and ends, instead of handing over to a copy that is not there and
// ending without a word. The folder and what it holds stay.
TEST_F(StartupTest, AFolderAtTheInstanceLockIsToldNotTakenForACopyRunning) {
    const QString lock = CInstanceLink::LockFilePath();
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link to a folder" : "a folder");
        AMMain::ReleaseInstance();
        prompt.Clear();
        const QString folder = link ? home.Path() + QStringLiteral("/elsewhere") : lock;
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inside")));
        if (link) ASSERT_EQ(::symlink(QFile::encodeName(folder).constData(), QFile::encodeName(lock).constData()), 0);
        prompt.QueueMsgBox(Ui::OK);
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(AMMain::Main(), AMMain::StartResult::Refused);
        EXPECT_LT(took.elapsed(), 2000);
        EXPECT_EQ(prompt.MsgBoxTexts(),
                  QStringList{QStringLiteral("Kestrova cannot start: ") + lock +
                              QStringLiteral(" is a folder, not its lock.\r\n\r\nKestrova keeps a lock there to know whether it is already "
                                             "running. Move it away or rename it, then start Kestrova again.")});
        EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/inside")).isDir());
        if (link) QFile::remove(lock);
        else QDir(lock).removeRecursively();
    }
    // With the folder gone, the start takes its lock.
    AMMain::ReleaseInstance();
    EXPECT_EQ(AMMain::HandOverToRunningInstance(), AMMain::StartResult::Continue);
    ASSERT_NE(AMMain::InstanceLink(), nullptr);
    EXPECT_TRUE(AMMain::InstanceLink()->IsClaimed());
}

TEST_F(StartupTest, MainRunsTheStepsInOrder) {
    WriteConfig(QStringLiteral("a.reg"), QStringLiteral("No instrument"), 2);
    WriteConfig(QStringLiteral("b.reg"), QStringLiteral("Simulated instrument"), 99);
    Put(Reg::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Corvel Aslit\\Mono"), QStringLiteral("Grating"), Reg::REG_SZ, QByteArray("1200"));
    AMMain::StartupHooks().RunChooser = [](FRegConfig& chooser) {
        chooser.show();
        chooser.lstConfigs->setCurrentRow(1);
        chooser.cmdButton_Click(0);
    };
    bool splashAtLaunch = false;
    bool filterAtLaunch = false;
    AMMain::StartupHooks().LaunchMainForm = [&] {
        splashAtLaunch = MGlobals::SplashVisible && FSplash::Current() && FSplash::Current()->isVisible();
        filterAtLaunch = MExceptionFilter::IsInstalled();
        FSplash::Unload();
    };

    ASSERT_EQ(AMMain::Main(), AMMain::StartResult::Continue);
    EXPECT_TRUE(splashAtLaunch);
    EXPECT_TRUE(filterAtLaunch);
    EXPECT_FALSE(MGlobals::SplashVisible);
    EXPECT_EQ(MGlobals::GetDAQCardType(), 99);
    ASSERT_NE(AMMain::InstanceLink(), nullptr);
    EXPECT_TRUE(prompt.Asks().empty());

    const QStringList log = LogLines();
    const QString i = QStringLiteral(":Information - ");
    const QString rule = i + QString(64, QLatin1Char('='));
    // The milestones, in this order.
    const QStringList order{
        i + QStringLiteral("Application Start"),
        i + QStringLiteral("FRegConfig.FileCount: there are 2 valid config files"),
        i + QStringLiteral("AMMain.Main: configs found, showing config window"),
        i + QStringLiteral("MRegistryUtil.LoadRegFile: OK (return True)"),
        i + QStringLiteral("AMMain.Main: config window closed"),
        i + QStringLiteral("AMMain.Main: dumping current HKLM Kestrova settings"),
        QStringLiteral("\"Type\"=\"99\""),
        i + QStringLiteral("AMMain.Main: dumping current HKCU Kestrova settings"),
        QStringLiteral("[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\Kestrova]"),
        i + QStringLiteral("AMMain.Main: dumping current RQ/Tarquil settings"),
        QStringLiteral("\"Grating\"=\"1200\""),
        i + QStringLiteral("AMMain.Main: finished dumping application settings"),
        i + QStringLiteral("AMMain.Main: setting the unhandled exception filter"),
        i + QStringLiteral("AMMain.Main: application version check ..."),
        i + QStringLiteral("AMMain.Main: application version check OK"),
        i + QStringLiteral("AMMain.Main: Windows version..."),
        i + QStringLiteral("AMMain.Main: Windows version OK"),
        i + QStringLiteral("AMMain.Main: launching main form"),
        i + QStringLiteral("AMMain.Main: application is now completely event-driven"),
    };
    qsizetype at = -1;
    for (const QString& line : order) {
        const qsizetype next = log.indexOf(line, at + 1);
        ASSERT_GT(next, at) << "missing or out of order: " << line.toStdString();
        at = next;
    }
    // Each tree is framed: empty line, heading, rule, empty line, dump, empty line, rule.
    const qsizetype h = log.indexOf(i + QStringLiteral("AMMain.Main: dumping current HKLM Kestrova settings"));
    EXPECT_EQ(log.value(h - 1), QString());
    EXPECT_EQ(log.value(h + 1), rule);
    EXPECT_EQ(log.value(h + 2), QString());
    EXPECT_EQ(log.value(h + 3), QStringLiteral("Windows Registry Editor Version 5.00"));
    const qsizetype hcu = log.indexOf(i + QStringLiteral("AMMain.Main: dumping current HKCU Kestrova settings"));
    EXPECT_EQ(log.value(hcu - 2), rule);
    EXPECT_EQ(log.value(hcu - 3), QString());
    // The user, computer and system line sits between its two markers.
    const qsizetype w = log.indexOf(i + QStringLiteral("AMMain.Main: Windows version..."));
    static const QRegularExpression system(QStringLiteral("^:Information - AMMain\\.Main: .+ on .+ is running .+, version: \\d+\\.\\d+ \\(Build .+\\)$"));
    EXPECT_TRUE(system.match(log.value(w + 1)).hasMatch()) << log.value(w + 1).toStdString();
    // The end: the rule and an empty line.
    const qsizetype end = log.indexOf(i + QStringLiteral("AMMain.Main: application is now completely event-driven"));
    EXPECT_EQ(log.value(end + 1), rule);
    EXPECT_EQ(log.value(end + 2), QString());
}

// ---- The start-up as the program runs it -----------------------------------------------------

class GuardedStartupTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        MGlobals::SetProcessEndHook([](int code) { throw ProgramEnded{code}; });
    }
    void TearDown() override {
        MGlobals::SetReportUnsavedSettings(false);
        MGlobals::SetProcessEndHook(nullptr);
        StartupTest::TearDown();
    }
    void MakeMachineHiveReadOnly() {
        ASSERT_EQ(Reg::RawWrites(Raw()).CreateKey(Reg::HKEY_LOCAL_MACHINE, kMachineKey), Reg::ERROR_SUCCESS);
        ASSERT_EQ(::chmod(QFile::encodeName(Raw().HiveFilePath(Reg::HKEY_LOCAL_MACHINE)).constData(), 0444), 0);
    }
    QByteArray Hive() {
        QFile f(Raw().HiveFilePath(Reg::HKEY_LOCAL_MACHINE));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(GuardedStartupTest, WhatTheStartUpRaisesIsFatalWithItsBoxAndLogLine) {
    struct Case {
        const char* what;
        std::function<void()> raise;
        QString reason;
    };
    const std::vector<Case> cases = {
        {"the program's error",
         [] { throw AppError(26001, QStringLiteral("Kestrova.cRegistry"), QStringLiteral("Failed to set registry value")); },
         QStringLiteral("26001, Failed to set registry value")},
        {"a standard exception", [] { throw std::runtime_error("out of range"); }, QStringLiteral("out of range")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(AppPaths::LogFilePath());
        AMMain::ReleaseInstance();
        AMMain::StartupHooks().LaunchMainForm = c.raise;
        prompt.QueueMsgBox(Ui::OK);
        EXPECT_THROW(AMMain::Start(), ProgramEnded);
        ASSERT_EQ(prompt.Asks().size(), 1u);
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Fatal Error"));
        EXPECT_TRUE(prompt.LastAsk().Text.startsWith(c.reason + QStringLiteral("\r\n\r\nThis error is fatal, Kestrova cannot continue")))
            << prompt.LastAsk().Text.toStdString();
        EXPECT_TRUE(LogLines().contains(QStringLiteral(":Critical - MGlobals.FatalError: ") + c.reason));
        prompt.Clear();
        FSplash::Unload();
        if (MExceptionFilter::IsInstalled()) MExceptionFilter::ClearExceptionFilter();
    }
}

// The version records are the program's own bookkeeping: the user changed none of them, so a
// settings file that refuses them is the log's business, not a box's.
TEST_F(GuardedStartupTest, AReadOnlySettingsFileStartsWithTheRefusedVersionRecordsInTheLogOnly) {
    // A first start: the version records are all to be written, and none can be.
    MakeMachineHiveReadOnly();
    const QByteArray before = Hive();
    bool launched = false;
    AMMain::StartupHooks().LaunchMainForm = [&] {
        launched = true;
        FSplash::Unload();
    };
    ASSERT_EQ(AMMain::Start(), AMMain::StartResult::Continue);
    EXPECT_TRUE(launched);
    EXPECT_TRUE(prompt.Asks().empty()) << prompt.LastAsk().Text.toStdString();
    // Each refused setting is in the log, by name; the file is as it was.
    const QStringList log = LogLines();
    for (const char* key : {"PrevMajor", "PrevMinor", "PrevRevision", "Major", "Minor", "Revision"}) {
        const QString line = QStringLiteral(":Warning - MGlobals.SaveSetting: the setting Settings\\") + QLatin1String(key) +
                             QStringLiteral(" could not be saved: 26001, ");
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const QString& l) { return l.startsWith(line); })) << key;
    }
    EXPECT_EQ(Hive(), before);
    // The run goes on as the version it is.
    EXPECT_EQ(Setting(QStringLiteral("Major")), QString::number(VersionInfo::Major));
}

TEST_F(GuardedStartupTest, ReportingUnsavedSettingsLeavesOtherFailuresToTheCaller) {
    MGlobals::SetReportUnsavedSettings(true);
    // A damaged settings file is no question of rights: its writes still raise, and nothing is
    // shown for them here.
    QFile hive(Raw().HiveFilePath(Reg::HKEY_LOCAL_MACHINE));
    QDir().mkpath(QFileInfo(hive).absolutePath());
    ASSERT_TRUE(hive.open(QIODevice::WriteOnly));
    hive.write("not a hive\n");
    hive.close();
    EXPECT_THROW(PutText(QStringLiteral("Settings"), QStringLiteral("Gain"), QStringLiteral("2")), AppError);
    EXPECT_TRUE(prompt.Asks().empty());
    // Off again (the configuration program), a refusal of rights raises as well.
    ASSERT_TRUE(hive.remove());
    MakeMachineHiveReadOnly();
    MGlobals::SetReportUnsavedSettings(false);
    EXPECT_THROW(PutText(QStringLiteral("Settings"), QStringLiteral("Gain"), QStringLiteral("2")), AppError);
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(StartupTest, SplashShowsVersionAndStatus) {
    FSplash* splash = FSplash::ShowSplash();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(MGlobals::SplashVisible);
    EXPECT_EQ(splash->VersionText(), QStringLiteral("v%1.%2").arg(VersionInfo::Major).arg(VersionInfo::Minor));
    EXPECT_EQ(splash->Label(), QStringLiteral("Preparing Startup Tasks..."));
    splash->SetLabel(QStringLiteral("Initialising hub devices..."));
    EXPECT_EQ(splash->Label(), QStringLiteral("Initialising hub devices..."));
    EXPECT_TRUE(LogLines().contains(QStringLiteral(":Information - FSplash.SetLabel: setting label to \"Initialising hub devices...\"")));
    FSplash::HideForMessage();
    EXPECT_FALSE(splash->isVisible());
    FSplash::ShowAgain();
    EXPECT_TRUE(splash->isVisible());
    FSplash::Unload();
    EXPECT_FALSE(MGlobals::SplashVisible);
    EXPECT_EQ(FSplash::Current(), nullptr);
}

// The splash stays on top of every window: a box asked during the start-up (a fatal error, a
// device's question) would be hidden behind it.
TEST_F(StartupTest, SplashStepsAsideWhileABoxIsUp) {
    FSplash* splash = FSplash::ShowSplash();
    ASSERT_TRUE(splash->isVisible());

    // The real box: the splash is away while it is up, and back when it has been answered.
    std::optional<bool> splashWhileBoxUp;
    QTimer::singleShot(0, [&] {
        splashWhileBoxUp = splash->isVisible();
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    Ui::QtPrompt().MsgBox(QStringLiteral("Kestrova has encountered a fatal error"), Ui::Critical, QStringLiteral("Fatal Error"));
    ASSERT_TRUE(splashWhileBoxUp.has_value());
    EXPECT_FALSE(*splashWhileBoxUp);
    EXPECT_TRUE(splash->isVisible());

    // A box opened from a dialog: away for both, back once after the dialog.
    std::vector<bool> seen;
    prompt.QueueModal([&](QDialog&) {
        seen.push_back(splash->isVisible());
        Ui::Prompt::Current().MsgBox(QStringLiteral("inner"));
        seen.push_back(splash->isVisible());
        return int(QDialog::Accepted);
    });
    prompt.QueueMsgBox(Ui::OK);
    QDialog dialog;
    Ui::Prompt::Current().ShowModal(dialog);
    EXPECT_EQ(seen, (std::vector<bool>{false, false}));
    EXPECT_TRUE(splash->isVisible());

    // A splash its caller hid stays hidden after the box: the caller shows it again.
    FSplash::HideForMessage();
    prompt.QueueMsgBox(Ui::OK);
    Ui::Prompt::Current().MsgBox(QStringLiteral("hub not found"));
    EXPECT_FALSE(splash->isVisible());
    FSplash::ShowAgain();
    EXPECT_TRUE(splash->isVisible());

    // Once the splash is gone, boxes go on without it.
    FSplash::Unload();
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_EQ(Ui::Prompt::Current().MsgBox(QStringLiteral("after")), Ui::OK);
}

} // namespace
