// The export to a version-5 registry text file: the exact bytes, every value type, secrets left
// out, the file dialog's flow and failures, and the main program's import reading it back.
#include "ConfiguratorFixture.h"
#include "RegistryRawWrites.h"
#include "MConfigExport.h"
#include "MRegistryUtil.h"
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QtEndian>

namespace {

// Writes four little-endian bytes, as a REG_DWORD is stored; 255 appears in the golden file as
// dword:000000ff.
QByteArray ExportDword(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(v, b.data());
    return b;
}

// Returns empty when the file cannot be opened, so a file that was never written compares unequal
// to any non-empty expected content.
QByteArray ExportReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ConfigExportTest : public ConfiguratorTest {
protected:
    const QString kMachine = MachinePath(QStringLiteral("Kestrova"), QString());
    // A registry holding every kind of value the export meets.
    void StoreEveryKind() {
        // Besides covering each type, these values test quoting and encoding. Path holds a
        // backslash and quotes, Unit holds non-ASCII letters stored as CP1252, and one value name
        // holds a quote. LEDPassword must be left out. The legacy value and the key outside the
        // application's tree show that the export covers more than one tree.
        const quint32 hklm = Reg::HKEY_LOCAL_MACHINE;
        const QString settings = kMachine + QStringLiteral("\\Settings");
        // An empty name is the key's default value, which the golden file writes as "".
        RawPut(hklm, kMachine, QString(), Reg::REG_SZ, QByteArray("top\0", 4));
        RawPut(hklm, settings, QStringLiteral("Port"), Reg::REG_SZ, QByteArray("1\0", 2));
        RawPut(hklm, settings, QStringLiteral("Path"), Reg::REG_SZ, Cp1252::Encode(QStringLiteral("C:\\Data\\\"x\"")) + '\0');
        RawPut(hklm, settings, QStringLiteral("Unit"), Reg::REG_SZ, Cp1252::Encode(QStringLiteral("\u00b5s \u00e9")) + '\0');
        RawPut(hklm, settings, QStringLiteral("Count"), Reg::REG_DWORD, ExportDword(255));
        RawPut(hklm, settings, QStringLiteral("Max"), Reg::REG_DWORD, ExportDword(0xffffffffu));
        RawPut(hklm, settings, QStringLiteral("LEDPassword"), Reg::REG_SZ, QByteArray("secret\0", 7));
        RawPut(hklm, settings, QStringLiteral("Home"), Reg::REG_EXPAND_SZ, QByteArray("%HOME%\\x\0", 9));
        RawPut(hklm, settings, QStringLiteral("List"), Reg::REG_MULTI_SZ, QByteArray("a\0b\0\0", 5));
        RawPut(hklm, settings, QStringLiteral("Blob"), Reg::REG_BINARY, QByteArray("\x01\xab", 2));
        RawPut(hklm, settings, QStringLiteral("Big"), Reg::REG_QWORD, QByteArray("\x01\0\0\0\0\0\0\0", 8));
        RawPut(hklm, settings, QStringLiteral("Odd"), Reg::REG_DWORD_BIG_ENDIAN, QByteArray("\0\0\0\x01", 4));
        RawPut(hklm, settings, QStringLiteral("A\"B"), Reg::REG_SZ, QByteArray("v\0", 2));
        // Created after Settings, listed before it: sub-keys come in the registry's order.
        RawPut(hklm, kMachine + QStringLiteral("\\KVHub\\Motor"), QStringLiteral("DeviceNameAt1"), Reg::REG_SZ, QByteArray("Ex\0", 3));
        StoreLegacy(QStringLiteral("Settings"), QStringLiteral("Old"), QStringLiteral("2"));
        // A key outside the application's tree; the golden file lists it last, under the fifth of
        // its fixed roots.
        RawPut(hklm, QStringLiteral("SOFTWARE\\Corvel Aslit\\Lib"), QStringLiteral("Name"), Reg::REG_SZ, QByteArray("RQ\0", 3));
    }
    // Export files go into the test's private folder and are removed with it.
    QString Target(const QString& name) { return home.Path() + QLatin1Char('/') + name; }
};

// The file holds the five fixed roots in turn, each key's values before its sub-keys, and a blank
// line after every key, with CR LF line ends. Settings keeps the order its values were stored in,
// less LEDPassword. Text values appear quoted; other types appear as hex(n) with the type's number
// in hex, such as hex(b) for REG_QWORD.
const char kExportGolden[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova]\r\n"
    "\"\"=\"top\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\KVHub]\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\KVHub\\Motor]\r\n"
    "\"DeviceNameAt1\"=\"Ex\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings]\r\n"
    "\"Port\"=\"1\"\r\n"
    "\"Path\"=\"C:\\\\Data\\\\\\\"x\\\"\"\r\n"
    "\"Unit\"=\"\xb5s \xe9\"\r\n"
    "\"Count\"=dword:000000ff\r\n"
    "\"Max\"=dword:ffffffff\r\n"
    "\"Home\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,5c,00,78,00,00,00\r\n"
    "\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
    "\"Blob\"=hex:01,ab\r\n"
    "\"Big\"=hex(b):01,00,00,00,00,00,00,00\r\n"
    "\"Odd\"=hex(5):00,00,00,01\r\n"
    "\"A\\\"B\"=\"v\"\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\Kestrova]\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\Kestrova\\Settings]\r\n"
    "\"Old\"=\"2\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\EVQ6]\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\EVQ6]\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvel Aslit]\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvel Aslit\\Lib]\r\n"
    "\"Name\"=\"RQ\"\r\n"
    "\r\n";

} // namespace

// Comparing bytes checks the encoding as well as the text. Unit must appear as one byte per
// letter, so the file is CP1252, not UTF-8. On failure, the failures list is printed.
TEST_F(ConfigExportTest, GoldenFileByteForByte) {
    StoreEveryKind();
    QStringList failures;
    ASSERT_TRUE(MConfigExport::ExportToFile(Raw(), Target(QStringLiteral("golden.reg")), failures)) << failures.join('\n').toStdString();
    EXPECT_EQ(ExportReadFile(Target(QStringLiteral("golden.reg"))), QByteArray(kExportGolden));
}

// With nothing stored, each of the five roots still gets its key line and a blank line, with no
// values and no sub-keys.
TEST_F(ConfigExportTest, EmptyRegistryGivesTheFiveKeyLines) {
    QStringList failures;
    const QString text = MConfigExport::ExportText(Raw(), failures);
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_EQ(text, QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova]\r\n\r\n"
                                   "[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\Kestrova]\r\n\r\n"
                                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\EVQ6]\r\n\r\n"
                                   "[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\EVQ6]\r\n\r\n"
                                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvel Aslit]\r\n\r\n"));
}

TEST_F(ConfigExportTest, ValueLinesOfOddData) {
    // ValueLine falls back to hex when the text form would lose data. A REG_SZ with no zero at all
    // is written as "", but one with a zero inside becomes hex(1) with every byte kept. A DWORD
    // that is not four bytes long becomes hex(4). REG_NONE with no data gives hex(0): with nothing
    // after the colon.
    const struct {
        quint32 type;
        QByteArray data;
        const char* line;
    } cases[] = {
        {Reg::REG_SZ, QByteArray("", 0), "\"N\"=\"\""},                           // no terminating zero
        {Reg::REG_SZ, QByteArray("a\0b\0", 4), "\"N\"=hex(1):61,00,62,00"},    // a zero inside: nothing lost
        {Reg::REG_DWORD, QByteArray("\x1e\0\0\0", 4), "\"N\"=dword:0000001e"},
        {Reg::REG_DWORD, QByteArray("\x1e\0", 2), "\"N\"=hex(4):1e,00"},
        {Reg::REG_NONE, QByteArray(), "\"N\"=hex(0):"},
        {Reg::REG_RESOURCE_REQUIREMENTS_LIST, QByteArray("\xff", 1), "\"N\"=hex(a):ff"},
    };
    for (const auto& c : cases) EXPECT_EQ(MConfigExport::ValueLine(QStringLiteral("N"), c.type, c.data), QString::fromLatin1(c.line));
    // A name counts as secret whether it contains "Password" or "password", alone or inside a
    // longer name; "Pass" on its own does not count.
    EXPECT_TRUE(MConfigExport::IsSecret(QStringLiteral("LEDOutputPassword")));
    EXPECT_TRUE(MConfigExport::IsSecret(QStringLiteral("password")));
    EXPECT_FALSE(MConfigExport::IsSecret(QStringLiteral("Pass")));
}

// The export leaves out what the programs keep out of every message and log: a name like a
// password or its hash in any form the programs write ("AdminPwd", the LED password's hash),
// and nothing whose name only looks a little like one.
TEST_F(ConfigExportTest, EveryNameLikeAPasswordOrItsHashIsLeftOut) {
    const struct {
        const char* name;
        bool secret;
    } cases[] = {{"LEDPassword", true}, {"AdminPwd", true},   {"PasswordHash", true}, {"KeyHash", true},
                 {"user_passwd", true}, {"HasHole", false}, {"Pass", false},         {"Hashes", false}};
    // All eight values sit in one key, and each value is a common prefix followed by its own name,
    // so the test can tell for each one whether it reached the text.
    for (const auto& c : cases) Store(QStringLiteral("KVHub\\Brevita"), QString::fromLatin1(c.name), QStringLiteral("s3cr3t-") + QLatin1String(c.name));
    QStringList failures, leftOut;
    const QString text = MConfigExport::ExportText(Raw(), failures, &leftOut);
    EXPECT_TRUE(failures.isEmpty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString value = QStringLiteral("s3cr3t-") + QLatin1String(c.name);
        // A secret's value must be absent from the text, and its entry in leftOut must read
        // "HKEY_LOCAL_MACHINE\<path>: <name>". A non-secret must be the other way round: in the
        // text and not listed.
        EXPECT_EQ(text.contains(value), !c.secret);
        EXPECT_EQ(leftOut.contains(QStringLiteral("HKEY_LOCAL_MACHINE\\") +
                                   MachinePath(QStringLiteral("Kestrova"), QStringLiteral("KVHub\\Brevita")) + QStringLiteral(": ") +
                                   QLatin1String(c.name)),
                  c.secret);
    }
}

TEST_F(ConfigExportTest, TheMainProgramsImportReadsTheExportBack) {
    // A configuration made with the window, a dword, a value only in the legacy tree, a secret.
    {
        // The window is destroyed at the end of the block, after OK has saved, so the registry
        // holds what the window wrote before the export runs.
        auto w = Open();
        w->chkHubPresent->click();
        Type(w->cboHubPort, QStringLiteral("3"));
        w->txtMonoName[0]->setText(QStringLiteral("Ex \"A\\1\""));
        Choose(w->cboDAQCardType, 4);
        Choose(w->cboTempControllerType, 2);
        ASSERT_TRUE(w->btnOK_Click());
    }
    RawPut(Reg::HKEY_LOCAL_MACHINE, MachinePath(QStringLiteral("Kestrova"), QStringLiteral("KVHub")), QStringLiteral("Baud"),
           Reg::REG_DWORD, ExportDword(9600));
    Store(QStringLiteral("KVHub\\Light"), QStringLiteral("LEDPassword"), QStringLiteral("secret"));
    StoreLegacy(QStringLiteral("Settings\\MCS"), QStringLiteral("Sweeps"), QStringLiteral("12"));

    // Every value the main program reads, as it reads it.
    std::vector<std::tuple<QString, QString, QString>> expected;
    // Walks the machine tree depth first and records each value as GetSetting returns it. The
    // check after the import uses the same reader, so the comparison does not depend on how each
    // type is stored.
    std::function<void(const QString&)> walk = [&](const QString& section) {
        const QString path = MachinePath(QStringLiteral("Kestrova"), section);
        QStringList names, subs;
        Raw().ValueNames(Reg::HKEY_LOCAL_MACHINE, path, &names);
        for (const QString& name : names)
            expected.emplace_back(section, name, ::MGlobals::GetSetting(QStringLiteral("Kestrova"), section, name, QString()));
        Raw().SubKeyNames(Reg::HKEY_LOCAL_MACHINE, path, &subs);
        for (const QString& sub : subs) walk(section.isEmpty() ? sub : section + QLatin1Char('\\') + sub);
    };
    walk(QString());
    // The legacy value is added by hand because the walk covers only the machine tree.
    expected.emplace_back(QStringLiteral("Settings\\MCS"), QStringLiteral("Sweeps"), QStringLiteral("12"));
    // More than 40 values shows the window's save wrote a full configuration, so a nearly empty
    // walk cannot pass.
    ASSERT_GT(expected.size(), 40u);

    const QString file = Target(QStringLiteral("instrument"));
    // Two queued answers: the file name for the save dialog, and OK for the message listing what
    // was left out.
    prompt.QueueSaveFile(file);
    prompt.QueueMsgBox(Ui::OK);
    MConfigExport::BtnExportConfigClick();
    // The chosen name had no extension, so .reg was added.
    ASSERT_TRUE(QFile::exists(file + QStringLiteral(".reg")));
    // The export says what it left out.
    EXPECT_EQ(prompt.LastAsk().Style, Ui::Information);
    EXPECT_TRUE(prompt.LastAsk().Text.endsWith(QStringLiteral("were left out of the file:\r\n\r\n") +
                                               QStringLiteral("HKEY_LOCAL_MACHINE\\") + MachinePath(QStringLiteral("Kestrova"), QStringLiteral("KVHub\\Light")) +
                                               QStringLiteral(": LEDPassword")))
        << prompt.LastAsk().Text.toStdString();

    // A second TestHome points the program at an empty registry for the import. The export file
    // stays in the first folder, which still exists.
    TestHome elsewhere;   // a machine with nothing configured
    ASSERT_TRUE(MRegistryUtil::LoadV5RegFile(file + QStringLiteral(".reg")));
    for (const auto& [section, key, text] : expected) {
        // The secret was never written to the file, so on the empty machine it must stay absent.
        if (key == QLatin1String("LEDPassword")) {
            EXPECT_EQ(::MGlobals::GetSetting(QStringLiteral("Kestrova"), section, key, QStringLiteral("<absent>")), QStringLiteral("<absent>"));
            continue;
        }
        EXPECT_EQ(::MGlobals::GetSetting(QStringLiteral("Kestrova"), section, key, QStringLiteral("<absent>")), text)
            << section.toStdString() << "\\" << key.toStdString();
    }
    // The dword stored by hand comes back as the text "9600".
    EXPECT_EQ(::MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("KVHub"), QStringLiteral("Baud"), QString()),
              QStringLiteral("9600"));
}

TEST_F(ConfigExportTest, TheSaveDialogsFlow) {
    StoreEveryKind();
    // Cancel: nothing written.
    prompt.QueueSaveFile(std::nullopt);
    MConfigExport::BtnExportConfigClick();
    ASSERT_EQ(prompt.Asks().size(), 1u);
    const Ui::FileRequest& request = prompt.LastAsk().Request;
    EXPECT_EQ(request.Title, QStringLiteral("Save"));
    EXPECT_EQ(request.Filter, QStringLiteral("REG Files (*.reg)|*.reg"));
    EXPECT_EQ(request.Flags, int(Ui::HideReadOnly));
    EXPECT_EQ(request.InitialDir, AppPaths::ProgramFolder() + QLatin1Char('/'));
    EXPECT_TRUE(QDir(home.Path()).entryList({QStringLiteral("*.reg")}).isEmpty());

    // ".reg" only when missing, in any letter case; an existing file is replaced without a question.
    QFile old(Target(QStringLiteral("Lab.REG")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // Lab.REG already ends in .reg in another letter case, so no second extension is added. The
    // old file is replaced without a question: the three asks are the cancelled dialog, this
    // dialog and the one message box.
    prompt.QueueSaveFile(Target(QStringLiteral("Lab.REG")));
    prompt.QueueMsgBox(Ui::OK);
    MConfigExport::BtnExportConfigClick();
    EXPECT_EQ(ExportReadFile(Target(QStringLiteral("Lab.REG"))), QByteArray(kExportGolden));
    EXPECT_FALSE(QFile::exists(Target(QStringLiteral("Lab.REG.reg"))));
    // A good export says only what it left out: the secret among the values.
    ASSERT_EQ(prompt.Asks().size(), 3u);
    EXPECT_TRUE(prompt.LastAsk().Text.startsWith(QStringLiteral("The configuration was exported to ") + Target(QStringLiteral("Lab.REG"))));
    EXPECT_TRUE(prompt.LastAsk().Text.endsWith(QStringLiteral(": LEDPassword"))) << prompt.LastAsk().Text.toStdString();

    // Without a secret, no message at all.
    ASSERT_EQ(Reg::RawWrites(Raw()).DeleteValue(Reg::HKEY_LOCAL_MACHINE, MachinePath(QStringLiteral("Kestrova"), QStringLiteral("Settings")), QStringLiteral("LEDPassword")),
              Reg::ERROR_SUCCESS);
    // Only the save dialog is queued. Without a secret no message follows, so the ask count rises
    // by one, to four.
    prompt.QueueSaveFile(Target(QStringLiteral("Lab.REG")));
    MConfigExport::BtnExportConfigClick();
    EXPECT_EQ(prompt.Asks().size(), 4u);
}

TEST_F(ConfigExportTest, FailuresAreReportedAndWriteNothing) {
    StoreEveryKind();
    // The folder does not exist, so the write fails. The error message still names the file with
    // .reg added.
    prompt.QueueSaveFile(Target(QStringLiteral("missing/folder/out")));
    prompt.QueueMsgBox(Ui::OK);
    MConfigExport::BtnExportConfigClick();
    // Two asks: the save dialog and the Critical message titled KVConfigurator.
    ASSERT_EQ(prompt.Asks().size(), 2u);
    EXPECT_TRUE(prompt.LastAsk().Text.startsWith(QStringLiteral("The configuration was not exported to ") + Target(QStringLiteral("missing/folder/out.reg"))));
    EXPECT_TRUE(prompt.LastAsk().Text.contains(QStringLiteral("could not be written")));
    EXPECT_EQ(prompt.LastAsk().Style, Ui::Critical);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("KVConfigurator"));

    // A damaged hive file: reported, and the file already there is left alone.
    QFile keep(Target(QStringLiteral("keep.reg")));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("keep");
    keep.close();
    // Overwrites the current-user hive file with text that is not a hive, so reading the legacy
    // tree fails during the export.
    QFile hive(Raw().HiveFilePath(Reg::HKEY_CURRENT_USER));
    ASSERT_TRUE(hive.open(QIODevice::WriteOnly | QIODevice::Truncate));
    hive.write("not a hive\n");
    hive.close();
    prompt.QueueSaveFile(Target(QStringLiteral("keep.reg")));
    prompt.QueueMsgBox(Ui::OK);
    MConfigExport::BtnExportConfigClick();
    EXPECT_TRUE(prompt.LastAsk().Text.contains(QStringLiteral("HKEY_CURRENT_USER"))) << prompt.LastAsk().Text.toStdString();
    EXPECT_TRUE(prompt.LastAsk().Text.contains(QStringLiteral("damaged")));
    // A failed read must leave the existing keep.reg with its earlier bytes: nothing is written
    // over it.
    EXPECT_EQ(ExportReadFile(Target(QStringLiteral("keep.reg"))), QByteArray("keep"));
}
