// Registry text import: the REGEDIT4 configuration loader and the version-5 settings import,
// into the emulated registry of a private test home.
#include "QtPrinters.h"
#include "AppPaths.h"
#include "Cp1252.h"
#include "MGlobalsSettings.h"
#include "MRegistryUtil.h"
#include "RegText.h"
#include "Registry.h"
#include "TestHome.h"
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <functional>
#include <optional>


namespace {

// Root used for every machine-wide key in these tests; Reg::HKEY_LOCAL_MACHINE is passed around as
// a plain quint32, the form the emulated registry's calls take.
constexpr quint32 kHklm = Reg::HKEY_LOCAL_MACHINE;
// Path of the program's own settings tree under kHklm, without the root name; tests append
// "\\DAQCard", "\\Settings" and so on to reach the sections that Setting reads.
const QString kRegFileKey = QStringLiteral("SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova");
// Start of a key header line for that same tree, left without its closing bracket so each test can
// append a subkey and "]", or leave the bracket off to build a line that is cut short.
const QString kKestrovaKeyLine = QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova");

// Each test gets a fresh TestHome, so the registry hive, the log file and the written .reg files
// start out absent and nothing carries over between tests.
class RegFileTest : public ::testing::Test {
protected:
    // Writes raw bytes to a file in the test home and returns its full path; a failed open is
    // recorded as a test failure, but the path is still returned and the loader then sees a
    // missing file.
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = home.Path() + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Joins the lines with CRLF, adds a final CRLF and encodes them as Cp1252; an empty list
    // therefore gives a file holding only "\r\n", which the loader rejects as not valid v4 format
    // rather than as empty.
    QString Write(const QString& name, const QStringList& lines) {
        return Write(name, Cp1252::Encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    }
    // Stored text and type of a value, or nullopt.
    std::optional<std::pair<QByteArray, quint32>> Raw(quint32 root, const QString& path, const QString& name) {
        // Type and data are filled only on ERROR_SUCCESS; any other status, such as a missing key
        // or value, gives nullopt, so tests can ASSERT_TRUE on whether the value is there.
        quint32 type = 0;
        QByteArray data;
        if (AppPaths::Registry().QueryValue(root, path, name, &type, &data) != Reg::ERROR_SUCCESS) return std::nullopt;
        return std::make_pair(data, type);
    }
    // Reads a value of the program's tree through the same call the program uses; the "<unset>"
    // default lets a test tell a missing value from an empty one.
    QString Setting(const QString& section, const QString& key) {
        return MGlobals::GetSetting(QStringLiteral("Kestrova"), section, key, QStringLiteral("<unset>"));
    }
    // Returns the whole log decoded as Cp1252, or an empty string when no log file exists yet;
    // several tests delete the log first so they see only the lines of one case.
    QString Log() {
        QFile f(AppPaths::LogFilePath());
        return f.open(QIODevice::ReadOnly) ? Cp1252::Decode(f.readAll()) : QString();
    }
    // Owns the private home for the fixture's lifetime; the registry and log paths used above
    // resolve under it.
    TestHome home;
};

// ---- The line parser ----------------------------------------------------------------------

// Text as a registry editor exports it: UTF-16, little-endian, with its byte-order mark.
QByteArray Utf16(const QString& text) {
    // After the little-endian mark, each UTF-16 code unit is written low byte first; for example
    // 'W' (0x0057) becomes 0x57 then 0x00.
    QByteArray bytes("\xff\xfe", 2);
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xff));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

// Table-driven check of ParseValueLine: each row gives the line, whether it parses, and the
// expected kind, name and text.
TEST(RegTextValueLine, ParsesTheFormsFilesUse) {
    struct Case {
        const char* line;
        bool ok;
        RegText::Value::Kind kind;
        const char* name;
        const char* text;
    };
    using K = RegText::Value::Kind;
    const Case cases[] = {
        {R"("Port"="COM3")", true, K::Text, "Port", "COM3"},
        {R"(  "Port" = "COM3"  )", true, K::Text, "Port", "COM3"},
        {R"("Path"="C:\\Data\\Run 1")", true, K::Text, "Path", R"(C:\Data\Run 1)"},
        {R"("Say"="a \"quoted\" word")", true, K::Text, "Say", R"(a "quoted" word)"},
        {R"("Odd"="a\nb")", true, K::Text, "Odd", R"(a\nb)"},            // only \\ and \" are escapes
        {R"("We\"ird=Name"="x=y")", true, K::Text, "We\"ird=Name", "x=y"}, // "=" inside quotes is text
        {R"("Empty"="")", true, K::Text, "Empty", ""},
        {R"(@="default")", true, K::Text, "", "default"},
        {R"("Count"=dword:0000000a)", true, K::Dword, "Count", "10"},
        {R"("Big"=DWORD:FFFFFFFF)", true, K::Dword, "Big", "-1"},
        {R"("Bare"=99)", true, K::Text, "Bare", "99"},
        {R"("Bin"=hex:01,02)", true, K::Unsupported, "Bin", "hex:01,02"},
        {R"("Exp"=hex(2):25,00)", true, K::Unsupported, "Exp", "hex(2):25,00"},
        {R"("Gone"=-)", true, K::Unsupported, "Gone", "-"},
        {R"("Bad"=dword:12345678a)", false, K::Text, "", ""},
        {R"("Bad"=dword:xyz)", false, K::Text, "", ""},
        {R"("Bad"=dword:)", false, K::Text, "", ""},
        {R"("Open"="no end)", false, K::Text, "", ""},
        {R"("Open=1)", false, K::Text, "", ""},
        {R"("NoEquals")", false, K::Text, "", ""},
        {R"(Name="x")", false, K::Text, "", ""},
        {R"("Tail"="x" y)", false, K::Text, "", ""},
    };
    // A failing row must also set a non-empty error message; a passing row has its kind, name and
    // text compared.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        RegText::Value v;
        QString error;
        const bool ok = RegText::ParseValueLine(QString::fromUtf8(c.line), &v, &error);
        // ASSERT ends the test at once on a wrong outcome and prints the parser's error, so the
        // field checks never run on a Value left partly filled.
        ASSERT_EQ(ok, c.ok) << error.toStdString();
        if (!ok) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(v.kind, c.kind);
        EXPECT_EQ(v.Name, QString::fromUtf8(c.name));
        EXPECT_EQ(v.Text, QString::fromUtf8(c.text));
    }
}

// StripComment cuts from the first '#' outside a quoted string to the end of the line and keeps
// the spaces before it; a '#' inside quotes, even after an escaped quote, stays, and a line that
// is only a comment becomes empty.
TEST(RegTextComment, CutsOnlyOutsideQuotes) {
    EXPECT_EQ(RegText::StripComment(QStringLiteral(R"("A"="1" # note)")), QStringLiteral(R"("A"="1" )"));
    EXPECT_EQ(RegText::StripComment(QStringLiteral(R"("A"="#1")")), QStringLiteral(R"("A"="#1")"));
    EXPECT_EQ(RegText::StripComment(QStringLiteral(R"("A"="x\"#y" #c)")), QStringLiteral(R"("A"="x\"#y" )"));
    EXPECT_EQ(RegText::StripComment(QStringLiteral("# all")), QString());
}

// Classify takes a root and a path and returns which of the program's trees holds the key, with
// the section below that tree's root.
TEST(RegTextClassify, OnlyTheProgramsTreesAreItsOwn) {
    using T = RegText::Tree;
    struct Case { quint32 root; const char* path; T tree; const char* section; };
    // Matching ignores case and doubled or trailing backslashes ("\\\\DAQCard\\" gives "DAQCard"),
    // and needs whole path components, so a longer last component makes a key Foreign; the
    // current-user root is Foreign except for the one legacy path, and the Spectrometer tree
    // returns no section.
    const Case cases[] = {
        {kHklm, "SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova", T::Settings, ""},
        {kHklm, "software\\valdane corvel aslit qtm\\KESTROVA\\Settings\\MCS", T::Settings, "Settings\\MCS"},
        {kHklm, "SOFTWARE\\\\Valdane Corvel Aslit QTM\\Kestrova\\\\DAQCard\\", T::Settings, "DAQCard"},
        {kHklm, "SOFTWARE\\Valdane Corvel Aslit QTM\\KestrovaX\\Settings", T::Foreign, ""},
        {kHklm, "SOFTWARE\\Valdane Corvel Aslit QTM", T::Foreign, ""},
        {Reg::HKEY_CURRENT_USER, "Software\\VB and VBA Program Settings\\Kestrova\\Settings", T::LegacySettings, "Settings"},
        {Reg::HKEY_CURRENT_USER, "SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings", T::Foreign, ""},
        {kHklm, "SOFTWARE\\Corvel Aslit\\Tarquil\\Mono", T::Spectrometer, ""},
        {kHklm, "SOFTWARE\\Corvel Aslitx", T::Foreign, ""},
        {kHklm, "SYSTEM\\CurrentControlSet\\Services", T::Foreign, ""},
        {Reg::HKEY_CLASSES_ROOT, "SOFTWARE\\Corvel Aslit", T::Foreign, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Section is compared in every row, including Foreign ones, where it must be empty.
        const RegText::Place p = RegText::Classify(c.root, QString::fromUtf8(c.path));
        EXPECT_EQ(p.tree, c.tree);
        EXPECT_EQ(p.Section, QString::fromUtf8(c.section));
    }
}

// ---- LoadRegFile -----------------------------------------------------------------------------

TEST_F(RegFileTest, LoadsValuesWithCommentsEscapesAndDwords) {
    // The file has a blank line before the header, '#' comment lines, a comment after a key
    // header, escapes, a dword, an empty text, a key with no values and a key in another accepted
    // tree; all of it must load.
    const QString path = Write(QStringLiteral("a.reg"), QStringList{
        QString(), QStringLiteral("REGEDIT4"),
        QStringLiteral("#<signature>"), QStringLiteral("#KVCONFIGV1"),
        QString(),
        kKestrovaKeyLine + QStringLiteral("\\DAQCard]   # the card"),
        QStringLiteral(R"("Type"="99" # simulated)"),
        QStringLiteral(R"("Folder"="C:\\Data\\Kestrova")"),
        QStringLiteral(R"("Label"="say \"hi\" #1")"),
        QStringLiteral(R"("Channels"=dword:00000010)"),
        QStringLiteral(R"("Empty"="")"),
        QStringLiteral("    # an indented comment"),
        kKestrovaKeyLine + QStringLiteral("\\Settings\\Empty Key]"),
        QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvel Aslit\\Mono]"),
        QStringLiteral(R"("Grating"="1200")"),
    });
    // The loader returns true only when it accepts the file; the log line "OK (return True)"
    // checked at the end reports the same result.
    ASSERT_TRUE(MRegistryUtil::LoadRegFile(path));
    const QString card = kRegFileKey + QStringLiteral("\\DAQCard");
    auto type = Raw(kHklm, card, QStringLiteral("Type"));
    ASSERT_TRUE(type);
    // Text is stored as REG_SZ bytes with no terminating zero, so "99" takes exactly two bytes.
    EXPECT_EQ(type->first, QByteArray("99"));   // no terminating zero
    EXPECT_EQ(type->second, Reg::REG_SZ);
    EXPECT_EQ(Setting(QStringLiteral("DAQCard"), QStringLiteral("Folder")), QStringLiteral("C:\\Data\\Kestrova"));
    EXPECT_EQ(Setting(QStringLiteral("DAQCard"), QStringLiteral("Label")), QStringLiteral("say \"hi\" #1"));
    auto channels = Raw(kHklm, card, QStringLiteral("Channels"));
    ASSERT_TRUE(channels);
    // A dword is not stored as a DWORD: hex 00000010 is written as the REG_SZ text "16".
    EXPECT_EQ(channels->first, QByteArray("16"));
    EXPECT_EQ(channels->second, Reg::REG_SZ);
    auto empty = Raw(kHklm, card, QStringLiteral("Empty"));
    ASSERT_TRUE(empty);
    // An empty text is stored as a single zero byte, not as zero bytes.
    EXPECT_EQ(empty->first, QByteArray(1, '\0'));
    // A key header with no values under it still creates the key.
    EXPECT_TRUE(AppPaths::Registry().KeyExists(kHklm, kRegFileKey + QStringLiteral("\\Settings\\Empty Key")));
    // Keys in the other accepted tree are written as well, not only the settings.
    EXPECT_TRUE(Raw(kHklm, QStringLiteral("SOFTWARE\\Corvel Aslit\\Mono"), QStringLiteral("Grating")));
    EXPECT_TRUE(Log().contains(QStringLiteral("MRegistryUtil.LoadRegFile: OK (return True)")));
}

// Keys outside the accepted trees are not written, but the rest of the file still loads and the
// call returns true.
TEST_F(RegFileTest, ForeignKeysAreSkippedWithAWarning) {
    const QString path = Write(QStringLiteral("b.reg"), QStringList{
        QStringLiteral("REGEDIT4"),
        QStringLiteral("[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\evil]"),
        QStringLiteral(R"("ImagePath"="/bin/sh")"),
        QStringLiteral("[HKEY_CURRENT_USER\\Software\\Other]"),
        QStringLiteral(R"("X"="1")"),
        kKestrovaKeyLine + QStringLiteral("\\Settings]"),
        QStringLiteral(R"("Kept"="yes")"),
    });
    ASSERT_TRUE(MRegistryUtil::LoadRegFile(path));
    EXPECT_FALSE(AppPaths::Registry().KeyExists(kHklm, QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\evil")));
    EXPECT_FALSE(AppPaths::Registry().KeyExists(Reg::HKEY_CURRENT_USER, QStringLiteral("Software\\Other")));
    EXPECT_EQ(Setting(QStringLiteral("Settings"), QStringLiteral("Kept")), QStringLiteral("yes"));
    const QString log = Log();
    // The warning quotes the whole bracketed key line followed by "is outside"; " :Warning - " is
    // the prefix the log puts before warnings.
    EXPECT_TRUE(log.contains(QStringLiteral(" :Warning - MRegistryUtil.LoadRegFile: [HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\evil] is outside")));
    EXPECT_TRUE(log.contains(QStringLiteral("[HKEY_CURRENT_USER\\Software\\Other] is outside")));
}

// Every case holds a valid value that would land in Settings\A; finding it unset after the
// rejection shows the file is judged as a whole before anything is written.
TEST_F(RegFileTest, RejectedFilesWriteNothing) {
    struct Case { const char* name; QStringList lines; const char* logged; };
    // A value before any key, an unknown root, a deletion header "[-...]", the version-5 header
    // and an empty file each reject the file; the logged text names the check that failed.
    const Case cases[] = {
        {"value before key", {QStringLiteral("REGEDIT4"), QStringLiteral(R"("Orphan"="1")"), kKestrovaKeyLine + QStringLiteral("\\Settings]"),
                              QStringLiteral(R"("A"="1")")},
         "MRegistryUtil.LoadRegFile: hKey = 0"},
        {"unknown root", {QStringLiteral("REGEDIT4"), kKestrovaKeyLine + QStringLiteral("\\Settings]"), QStringLiteral(R"("A"="1")"),
                          QStringLiteral("[HKEY_NOWHERE\\Software]"), QStringLiteral(R"("B"="2")")},
         "MRegistryUtil.GetRootKey: Case Else, sRoot = HKEY_NOWHERE, [sLine = HKEY_NOWHERE\\Software]"},
        {"deletion key", {QStringLiteral("REGEDIT4"), kKestrovaKeyLine + QStringLiteral("\\Settings]"), QStringLiteral(R"("A"="1")"),
                          QStringLiteral("[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova]")},
         "unknown root key -HKEY_LOCAL_MACHINE, the file is rejected"},
        {"version 5 header", {QStringLiteral("Windows Registry Editor Version 5.00"), kKestrovaKeyLine + QStringLiteral("\\Settings]"),
                              QStringLiteral(R"("A"="1")")},
         "MRegistryUtil.LoadRegFile: the file is not valid regedit v4 format"},
        {"empty file", {}, "MRegistryUtil.LoadRegFile: the file is not valid regedit v4 format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is removed before each case so its checks, including the closing "OK (return
        // False)", see only this case's lines.
        QFile::remove(AppPaths::LogFilePath());
        const QString path = Write(QStringLiteral("r.reg"), c.lines);
        EXPECT_FALSE(MRegistryUtil::LoadRegFile(path));
        EXPECT_EQ(Setting(QStringLiteral("Settings"), QStringLiteral("A")), QStringLiteral("<unset>"));
        const QString log = Log();
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged))) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("MRegistryUtil.LoadRegFile: OK (return False)")));
    }
}

// A missing file returns false; in a readable file, lines without '=', unsupported types, unclosed
// text and a broken key header are skipped and the load still succeeds.
TEST_F(RegFileTest, MissingFileAndBadLinesDoNotStopTheProgram) {
    EXPECT_FALSE(MRegistryUtil::LoadRegFile(home.Path() + QStringLiteral("/none.reg")));
    // A line the reader cannot understand is skipped; the rest of the file loads.
    const QString path = Write(QStringLiteral("c.reg"), QStringList{
        QStringLiteral("REGEDIT4"), kKestrovaKeyLine + QStringLiteral("\\Settings]"),
        QStringLiteral("no equals sign"), QStringLiteral(R"("Bin"=hex:00,01)"), QStringLiteral(R"("Open"="x)"),
        QStringLiteral("[broken"), QStringLiteral(R"("UnderBroken"="1")"),
        kKestrovaKeyLine + QStringLiteral("\\Settings]"), QStringLiteral(R"("Good"="1")"),
    });
    EXPECT_TRUE(MRegistryUtil::LoadRegFile(path));
    EXPECT_EQ(Setting(QStringLiteral("Settings"), QStringLiteral("Good")), QStringLiteral("1"));
    EXPECT_EQ(Setting(QStringLiteral("Settings"), QStringLiteral("Bin")), QStringLiteral("<unset>"));
    // Values after the broken header are dropped rather than written under the Settings key that
    // came before it; the next valid header brings writing back.
    EXPECT_EQ(Setting(QStringLiteral("Settings"), QStringLiteral("UnderBroken")), QStringLiteral("<unset>"));
}

// GetRootKey returns the root's handle as qint32 and removes the root name and its backslash from
// the argument in place; an unknown root gives 0.
TEST_F(RegFileTest, GetRootKeyStripsTheRootName) {
    QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\X");
    EXPECT_EQ(MRegistryUtil::GetRootKey(key), static_cast<qint32>(Reg::HKEY_CURRENT_USER));
    EXPECT_EQ(key, QStringLiteral("Software\\X"));
    QString bad = QStringLiteral("kHklm\\Software");
    // "kHklm" here is literal text, not the constant, so it is a root name the function does not
    // know.
    EXPECT_EQ(MRegistryUtil::GetRootKey(bad), 0);
}

// ---- LoadV5RegFile ---------------------------------------------------------------------------

TEST_F(RegFileTest, Version5ImportGoesIntoSettingsSections) {
    // Only values under the settings sections are imported: values directly under the tree's root
    // and the default value (@) are dropped, the legacy current-user tree maps to the same section
    // names, a look-alike path elsewhere is not written, and the other accepted tree is still
    // written.
    const QString path = Write(QStringLiteral("v5.reg"), QStringList{
        QStringLiteral("Windows Registry Editor Version 5.00"), QString(),
        kKestrovaKeyLine + QStringLiteral("]"),
        QStringLiteral(R"("TopLevel"="skipped")"),
        kKestrovaKeyLine + QStringLiteral("\\Settings\\MCS]"),
        QStringLiteral(R"("Dwell"="0.5")"),
        QStringLiteral(R"("Bins"=dword:00000400)"),
        QStringLiteral(R"("Path"="C:\\x")"),
        QStringLiteral(R"(@="default ignored")"),
        QStringLiteral("[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\Kestrova\\Settings\\Old]"),
        QStringLiteral(R"("Legacy"="moved")"),
        QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Elsewhere\\Kestrova\\Settings]"),
        QStringLiteral(R"("Sneaky"="no")"),
        QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvel Aslit\\Mono]"),
        QStringLiteral(R"("Grating"="600")"),
    });
    ASSERT_TRUE(MRegistryUtil::LoadV5RegFile(path));
    EXPECT_EQ(Setting(QStringLiteral("Settings\\MCS"), QStringLiteral("Dwell")), QStringLiteral("0.5"));
    // Hex dword 00000400 is stored as the decimal text "1024".
    EXPECT_EQ(Setting(QStringLiteral("Settings\\MCS"), QStringLiteral("Bins")), QStringLiteral("1024"));
    EXPECT_EQ(Setting(QStringLiteral("Settings\\MCS"), QStringLiteral("Path")), QStringLiteral("C:\\x"));
    // The legacy key ending "\\Settings\\Old" becomes the section "Settings\\Old" of the program's
    // tree.
    EXPECT_EQ(Setting(QStringLiteral("Settings\\Old"), QStringLiteral("Legacy")), QStringLiteral("moved"));
    EXPECT_FALSE(Raw(kHklm, kRegFileKey, QStringLiteral("TopLevel")));
    EXPECT_EQ(Setting(QStringLiteral("Settings"), QStringLiteral("Sneaky")), QStringLiteral("<unset>"));
    EXPECT_FALSE(AppPaths::Registry().KeyExists(kHklm, QStringLiteral("SOFTWARE\\Elsewhere")));
    EXPECT_TRUE(Raw(kHklm, QStringLiteral("SOFTWARE\\Corvel Aslit\\Mono"), QStringLiteral("Grating")));
    const QString log = Log();
    // These two lines are matched with the exact spelling the importer logs, "MRegistryutil".
    EXPECT_TRUE(log.contains(QStringLiteral("MRegistryutil.LoadV5RegFile: begin")));
    EXPECT_TRUE(log.contains(QStringLiteral("MRegistryutil.LoadV5RegFile: OK")));
}

// A file that gives the settings nothing is no update: the import says so and why, the settings
// file is not written, and its skipped keys are logged as the start's dump is, the first ones
// and one line counting the rest.
TEST_F(RegFileTest, Version5ImportThatTakesNothingSaysWhy) {
    // Builds 1000 keys outside every accepted tree, each named with a six-digit zero-padded number
    // starting at k000000 and holding one value, so there are more skipped keys than the log
    // keeps.
    QStringList foreign{QStringLiteral("Windows Registry Editor Version 5.00"), QString()};
    for (int k = 0; k < 1000; ++k)
        foreign << QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\M\\k%1]").arg(k, 6, 10, QLatin1Char('0')) << QStringLiteral(R"("v"="1")");
    struct Case {
        const char* what;
        QStringList lines;
        QString why;
        int outside;   // "is outside" lines the log should count
    };
    // In each case the import returns false, clears held, and gives a reason naming the file in
    // native separators; the skipped count in parentheses is singular or plural ("1 key lies",
    // "1000 keys lie") and is left out when nothing was skipped.
    const std::vector<Case> cases = {
        {"keys outside the settings", foreign, QStringLiteral("it holds no value under the program's settings (1000 keys lie outside them)"),
         1000},
        {"a value of a type not read",
         {QStringLiteral("Windows Registry Editor Version 5.00"), kKestrovaKeyLine + QStringLiteral("\\Settings]"),
          QStringLiteral(R"("Blob"=hex:01,02)"), QStringLiteral("[HKEY_CURRENT_USER\\Software\\Other]"), QStringLiteral(R"("X"="1")")},
         QStringLiteral("it holds no value under the program's settings (1 key lies outside them; 1 value is of a type that is not read)"),
         1},
        {"keys alone",
         {QStringLiteral("Windows Registry Editor Version 5.00"), kKestrovaKeyLine + QStringLiteral("\\Settings\\MCS]"),
          kKestrovaKeyLine + QStringLiteral("]"), QStringLiteral(R"("TopLevel"="skipped")")},
         QStringLiteral("it holds no value under the program's settings"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(AppPaths::LogFilePath());
        const QString path = Write(QStringLiteral("nothing.reg"), c.lines);
        QString reason;
        bool held = true;
        // held starts true, so the test shows the importer sets it false.
        EXPECT_FALSE(MRegistryUtil::LoadV5RegFile(path, &reason, &held));
        EXPECT_FALSE(held);
        EXPECT_EQ(reason, QStringLiteral("Nothing was loaded from ") + QDir::toNativeSeparators(path) + QStringLiteral(": ") + c.why +
                              QStringLiteral(". The settings are as they were."));
        // No hive file for kHklm may exist afterwards: when nothing is taken, the settings file is
        // not written at all.
        EXPECT_FALSE(QFile::exists(AppPaths::Registry().HiveFilePath(kHklm)));
        const QStringList log = Log().split(QLatin1Char('\n'));
        const qsizetype outside = log.filter(QStringLiteral("is outside the program's settings")).size();
        // Only the first RegText::KeptWarnings "is outside" lines are logged; past that, a single
        // summary line gives how many more were skipped and the total, for 1000 keys 1000 minus
        // KeptWarnings more and 1000 in all.
        EXPECT_EQ(outside, std::min<qsizetype>(c.outside, RegText::KeptWarnings));
        if (c.outside > RegText::KeptWarnings) {
            EXPECT_EQ(log.filter(QStringLiteral("MRegistryUtil.LoadV5RegFile: ... and %1 more lines skipped, not shown (%2 in all)")
                                     .arg(c.outside - RegText::KeptWarnings)
                                     .arg(c.outside))
                          .size(),
                      1);
        }
        // However many keys are skipped, the log stays under KeptWarnings plus a small fixed
        // number of lines.
        EXPECT_LT(log.size(), RegText::KeptWarnings + 20);
    }
}

TEST_F(RegFileTest, Version5RejectsWrongHeadersAndUnknownRoots) {
    // A registry editor's own export is two-byte Unicode: the header test fails.
    QByteArray utf16("\xff\xfe", 2);
    // Each character's low byte followed by a zero byte; this is correct UTF-16LE only for
    // characters below 0x100, which covers every character of the header.
    for (const QChar c : QStringLiteral("Windows Registry Editor Version 5.00\r\n")) {
        utf16.append(static_cast<char>(c.unicode() & 0xff));
        utf16.append('\0');
    }
    EXPECT_FALSE(MRegistryUtil::LoadV5RegFile(Write(QStringLiteral("u.reg"), utf16)));
    // The two-byte text fails the header test, and the importer logs "not a valid v5 format".
    EXPECT_TRUE(Log().contains(QStringLiteral("MRegistryUtil.LoadV5RegFile: not a valid v5 format")));

    // A version-4 header is refused by the version-5 importer.
    EXPECT_FALSE(MRegistryUtil::LoadV5RegFile(Write(QStringLiteral("v4.reg"), QStringList{QStringLiteral("REGEDIT4")})));

    const QString path = Write(QStringLiteral("root.reg"), QStringList{
        QStringLiteral("Windows Registry Editor Version 5.00"), kKestrovaKeyLine + QStringLiteral("\\Settings]"),
        QStringLiteral(R"("A"="1")"), QStringLiteral("[HKEY_BOGUS\\X]"),
    });
    // An unknown root anywhere in the file rejects the whole file, so the earlier value A is not
    // written.
    EXPECT_FALSE(MRegistryUtil::LoadV5RegFile(path));
    EXPECT_EQ(Setting(QStringLiteral("Settings"), QStringLiteral("A")), QStringLiteral("<unset>"));

    EXPECT_FALSE(MRegistryUtil::LoadV5RegFile(home.Path() + QStringLiteral("/missing.reg")));
    // A missing file is logged with "error 53, " followed by its details.
    EXPECT_TRUE(Log().contains(QStringLiteral("MRegistryUtil.LoadV5RegFile: error 53, ")));
}

// A file cut short, beyond the registry's bounds, too large or not a registry file at all is
// refused whole, with a reason that names the file and the line: nothing of it reaches the
// settings, not even the values before the fault.
TEST_F(RegFileTest, Version5RefusesDamagedFilesWholeAndSaysWhy) {
    const QString header = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n");
    const QString good = kKestrovaKeyLine + QStringLiteral("\\Settings]\r\n\"A\"=\"1\"\r\n");
    QString deep = kKestrovaKeyLine + QStringLiteral("\\Settings");
    // The four components SOFTWARE through Settings plus 20000 "a" components give the 20004
    // levels in the reason.
    for (int i = 0; i < 20000; ++i) deep += QStringLiteral("\\a");
    struct Case {
        const char* what;
        QByteArray bytes;
        QString problem;
    };
    // An incomplete last line (inside a text, after '=', inside a dword, an unclosed key header)
    // is a fault; so are more than 512 levels, values over Reg::MaxValueBytes counting the closing
    // zero (MaxValueBytes + 1 characters report 1048578 bytes), files over 16 MB, a wrong first
    // line, no bytes at all, and UTF-16 in either byte order.
    const std::vector<Case> cases = {
        {"cut inside a value", Cp1252::Encode(header + good + QStringLiteral("\"B\"=\"tex")),
         QStringLiteral("it ends inside its last line, line 5 (it is cut short)")},
        {"cut after the equals sign", Cp1252::Encode(header + good + QStringLiteral("\"B\"=")),
         QStringLiteral("it ends inside its last line, line 5 (it is cut short)")},
        {"cut inside a dword", Cp1252::Encode(header + good + QStringLiteral("\"B\"=dword:000")),
         QStringLiteral("it ends inside its last line, line 5 (it is cut short)")},
        {"cut inside a key line", Cp1252::Encode(header + good + kKestrovaKeyLine + QStringLiteral("\\Sett")),
         QStringLiteral("it ends inside its last line, line 5 (it is cut short)")},
        {"20,000 levels deep", Cp1252::Encode(header + good + deep + QStringLiteral("]\r\n\"B\"=\"1\"\r\n")),
         QStringLiteral("line 5 names a key 20004 levels deep; a key lies at most 512 levels deep")},
        {"a value past 1 MB", Cp1252::Encode(header + good + QStringLiteral("\"B\"=\"") + QString(Reg::MaxValueBytes + 1, QLatin1Char('x')) +
                                              QStringLiteral("\"\r\n")),
         QStringLiteral("line 5 holds a value of 1048578 bytes, more than the 1048576 a value may hold")},
        // Stored with its closing zero, a text of 1 MB is one byte more than a value may hold.
        {"a text of exactly 1 MB", Cp1252::Encode(header + good + QStringLiteral("\"B\"=\"") + QString(Reg::MaxValueBytes, QLatin1Char('x')) +
                                                   QStringLiteral("\"\r\n")),
         QStringLiteral("line 5 holds a value of 1048577 bytes, more than the 1048576 a value may hold")},
        {"random bytes", QByteArray("\x13\x9c\xff\x00\x41\r\n\xee", 8),
         QStringLiteral("it is not a registry file of version 5: its first line is not \"Windows Registry Editor Version 5.00\"")},
        {"17 MB", Cp1252::Encode(header + good) + QByteArray(17 * 1024 * 1024, ' '),
         QStringLiteral("it is larger than the 16 MB a registry file may have")},
        {"no bytes at all", QByteArray(), QStringLiteral("it is empty")},
        {"UTF-16 with its byte-order mark", Utf16(header + good), QStringLiteral("it is UTF-16 text, which is not read")},
        {"UTF-16, big-endian", QByteArray("\xfe\xff\0W", 4), QStringLiteral("it is UTF-16 text, which is not read")},
    };
    // The hive is written once through SaveSetting before the cases and its bytes are kept, so
    // each refused file is shown to leave the hive unchanged byte for byte, not only to leave A
    // unset.
    const QString hive = AppPaths::Registry().HiveFilePath(kHklm);
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), QStringLiteral("Kept"), QStringLiteral("yes"));
    QFile before(hive);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray hiveBytes = before.readAll();
    before.close();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = Write(QStringLiteral("damaged.reg"), c.bytes);
        QString reason;
        EXPECT_FALSE(MRegistryUtil::LoadV5RegFile(path, &reason));
        EXPECT_EQ(reason, QStringLiteral("Nothing was loaded from ") + path + QStringLiteral(": ") + c.problem +
                              QStringLiteral(". The settings are as they were."));
        EXPECT_EQ(Setting(QStringLiteral("Settings"), QStringLiteral("A")), QStringLiteral("<unset>"));
        QFile after(hive);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), hiveBytes);
    }
    // A last line without its line end that is whole is no fault, and a text one byte short of
    // the bound is stored whole.
    const QString largest(Reg::MaxValueBytes - 1, QLatin1Char('y'));
    QString reason;
    EXPECT_TRUE(MRegistryUtil::LoadV5RegFile(
        Write(QStringLiteral("largest.reg"), Cp1252::Encode(header + good + QStringLiteral("\"L\"=\"") + largest + QStringLiteral("\"\r\n"))),
        &reason))
        << reason.toStdString();
    EXPECT_EQ(Setting(QStringLiteral("Settings"), QStringLiteral("L")), largest);
    // The last line "B"="2" has no CRLF but is complete, so it loads and no reason is given.
    EXPECT_TRUE(MRegistryUtil::LoadV5RegFile(Write(QStringLiteral("whole.reg"), Cp1252::Encode(header + good + QStringLiteral("\"B\"=\"2\""))),
                                             &reason));
    // A successful import leaves reason empty.
    EXPECT_EQ(reason, QString());
    EXPECT_EQ(Setting(QStringLiteral("Settings"), QStringLiteral("B")), QStringLiteral("2"));
}

// A start-up configuration cut short or beyond the bounds loads nothing and says why.
TEST_F(RegFileTest, ConfigurationCutShortOrTooDeepLoadsNothing) {
    const QString start = QStringLiteral("REGEDIT4\r\n") + kKestrovaKeyLine + QStringLiteral("\\DAQCard]\r\n\"A\"=\"1\"\r\n");
    QString deep = kKestrovaKeyLine + QStringLiteral("\\Settings");
    // 600 components after Settings make 604 levels, more than the 512 allowed.
    for (int i = 0; i < 600; ++i) deep += QStringLiteral("\\a");
    struct Case {
        const char* what;
        QString text;
        QString why;
    };
    const std::vector<Case> cases = {
        {"cut inside a value", start + QStringLiteral("\"Type\"=\"9"),
         QStringLiteral("Nothing was loaded from it: it ends inside its last line, line 4 (it is cut short).")},
        {"too deep", start + deep + QStringLiteral("]\r\n"),
         QStringLiteral("Nothing was loaded from it: line 4 names a key 604 levels deep; a key lies at most 512 levels deep.")},
        {"a text of exactly 1 MB", start + QStringLiteral("\"B\"=\"") + QString(Reg::MaxValueBytes, QLatin1Char('x')) + QStringLiteral("\"\r\n"),
         QStringLiteral("Nothing was loaded from it: line 4 holds a value of 1048577 bytes, more than the 1048576 a value may hold.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString why;
        EXPECT_FALSE(MRegistryUtil::LoadRegFile(Write(QStringLiteral("c.reg"), Cp1252::Encode(c.text)), &why));
        EXPECT_EQ(why, c.why);
        // The valid value A before the fault is not written either.
        EXPECT_EQ(Setting(QStringLiteral("DAQCard"), QStringLiteral("A")), QStringLiteral("<unset>"));
    }
}

// A configuration that is not one says so by what it is, or by the line at fault: never by
// the bytes of that line, which may be a secret or binary noise.
TEST_F(RegFileTest, AConfigurationThatIsNotOneSaysWhatItIsNamingTheLine) {
    const QString signature = QStringLiteral("REGEDIT4\r\n#<signature>\r\n#KVCONFIGV1\r\n#</signature>\r\n#<description>\r\n#Noise\r\n"
                                             "#</description>\r\n");
    // Bytes after a valid signature block, as a file overwritten by other data has them.
    QByteArray noise = Cp1252::Encode(signature);
    noise += QByteArray("\r\ns\x8a\x01\xf3\x7f\x02secret\xe9\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n");
    QByteArray rootNoise = Cp1252::Encode(signature);
    // A key header whose root part is unreadable bytes gets a reason that does not quote the root,
    // while a readable misspelt root is quoted.
    rootNoise += QByteArray("[\x8a\x01\xf3junk\\x]\r\n");
    struct Case {
        const char* what;
        QByteArray bytes;
        QString why;
    };
    const std::vector<Case> cases = {
        {"random bytes after the signature", noise, QStringLiteral("Nothing was loaded from it: line 9 gives a value before any key.")},
        {"a key line of random bytes", rootNoise, QStringLiteral("Nothing was loaded from it: line 8 names a root key that is not one.")},
        {"a misspelt root", Cp1252::Encode(signature + QStringLiteral("[HKEY_LOCAL_MACHIN\\SOFTWARE]\r\n")),
         QStringLiteral("Nothing was loaded from it: line 8 names the root key \"HKEY_LOCAL_MACHIN\", which is not one.")},
        {"no bytes at all", QByteArray(), QStringLiteral("Nothing was loaded from it: it is empty.")},
        {"UTF-16", Utf16(signature), QStringLiteral("Nothing was loaded from it: it is UTF-16 text, which is not read.")},
        {"18 MB", Cp1252::Encode(signature) + QByteArray(18 * 1024 * 1024, '\n'),
         QStringLiteral("Nothing was loaded from it: it is larger than the 16 MB a registry file may have.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString why;
        EXPECT_FALSE(MRegistryUtil::LoadRegFile(Write(QStringLiteral("c.reg"), c.bytes), &why));
        EXPECT_EQ(why, c.why);
    }
    // The word from the noise line must not reach the log through any message either.
    EXPECT_FALSE(Log().contains(QStringLiteral("secret")));
}

// A line the reader skips is logged by its number and its value's name: its data may be a
// password, or a megabyte of binary that would make one log line of three million characters.
TEST_F(RegFileTest, SkippedLinesAreLoggedByTheirNameNotTheirData) {
    // A hex value of MaxValueBytes "ab," groups, about three times that many characters, checks
    // that a skipped line's data never reaches the log.
    const QString bigBinary = QStringLiteral("\"Blob\"=hex:") + QStringLiteral("ab,").repeated(Reg::MaxValueBytes) + QStringLiteral("cd");
    const QStringList body{
        QStringLiteral(R"("AdminPassword"=hex:zz,SECRET1)"),
        QStringLiteral(R"("Token"=dword:SECRET2)"),
        QStringLiteral(R"("Open"="SECRET3)"),
        QStringLiteral(R"(@=hex(2):53,45,43)"),
        bigBinary,
        QStringLiteral(R"("Good"="1")"),
    };
    struct Case {
        const char* what;
        QString header;
        std::function<bool(const QString&)> load;
        const char* who;
        bool defaultValueLines;   // the version-5 reader passes over lines that do not begin with a quote
    };
    const std::vector<Case> cases = {
        {"configuration", QStringLiteral("REGEDIT4"), [](const QString& p) { return MRegistryUtil::LoadRegFile(p); },
         "MRegistryUtil.LoadRegFile: ", true},
        {"version-5 import", QStringLiteral("Windows Registry Editor Version 5.00"),
         [](const QString& p) { return MRegistryUtil::LoadV5RegFile(p); }, "MRegistryUtil.LoadV5RegFile: ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(AppPaths::LogFilePath());
        const QString path = Write(QStringLiteral("s.reg"), QStringList{c.header, kKestrovaKeyLine + QStringLiteral("\\Settings]")} + body);
        EXPECT_TRUE(c.load(path));
        EXPECT_EQ(Setting(QStringLiteral("Settings"), QStringLiteral("Good")), QStringLiteral("1"));
        const QString log = Log();
        const QString who = QString::fromUtf8(c.who);
        QStringList expected{QStringLiteral("line 3, value \"AdminPassword\", skipped: its data is of a type that is not read"),
                             QStringLiteral("line 4, value \"Token\", skipped: the data after \"dword:\" is not a number of up to 8 hex digits"),
                             QStringLiteral("line 5, value \"Open\", skipped: the text is not closed"),
                             QStringLiteral("line 7, value \"Blob\", skipped: its data is of a type that is not read")};
        if (c.defaultValueLines) expected << QStringLiteral("line 6, the key's default value, skipped: its data is of a type that is not read");
        // Each skipped line is logged with the loader's prefix, its number, the value's name and a
        // reason, and none of its data.
        for (const QString& line : expected) EXPECT_TRUE(log.contains(who + line)) << line.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("SECRET")));
        // No log line reaches 1000 characters, so the megabyte of hex data is never echoed.
        for (const QString& line : log.split(QLatin1Char('\n')))
            EXPECT_LT(line.size(), 1000) << line.left(200).toStdString();
    }
}

} // namespace
