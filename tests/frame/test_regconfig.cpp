// The start-up configuration chooser: which files in the configuration folder count, what the
// list shows, and what OK and Cancel do.
#include "NoFileAtName.h"
#include "QtPrinters.h"
#include "TestMain.h"
#include "AppPaths.h"
#include "Cp1252.h"
#include "FRegConfig.h"
#include "MGlobalsSettings.h"
#include "MRegistryUtil.h"
#include "Registry.h"
#include "RegistryRawWrites.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QElapsedTimer>
#include <QListWidget>
#include <QScrollBar>
#include <QStyle>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>


namespace {

const QString kDAQCardKeyLine = QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\DAQCard]");

QStringList Block(const QString& description) {
    return {QStringLiteral("REGEDIT4"), QStringLiteral("#<signature>"), QStringLiteral("#KVCONFIGV1"), QStringLiteral("#</signature>"),
            QStringLiteral("#<description>"), QStringLiteral("#") + description, QStringLiteral("#</description>")};
}

class RegConfigTest : public ::testing::Test {
protected:
    QString Folder() { return home.Path() + QStringLiteral("/Config"); }
    QString Put(const QString& name, const QStringList& lines, const char* eol = "\r\n") {
        QDir().mkpath(Folder());
        const QString path = Folder() + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Cp1252::Encode(lines.join(QString::fromLatin1(eol))) + eol);
        return path;
    }
    QString Log() {
        QFile f(AppPaths::LogFilePath());
        return f.open(QIODevice::ReadOnly) ? Cp1252::Decode(f.readAll()) : QString();
    }
    QString CardType() {
        return MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("DAQCard"), QStringLiteral("Type"), QStringLiteral("<unset>"));
    }
    TestHome home;
    Ui::ScriptedPrompt prompt;
};

TEST_F(RegConfigTest, FixtureFolderCountsOnlyValidFiles) {
    struct Fixture { const char* file; QStringList lines; bool valid; const char* logged; };
    QStringList badClose = Block(QStringLiteral("Bad closing line"));
    badClose[3] = QStringLiteral("#</signatur>");
    QStringList badVersion = Block(QStringLiteral("Bad version"));
    badVersion[2] = QStringLiteral("#KVCONFIGV2");
    QStringList noSignature = Block(QStringLiteral("No signature"));
    noSignature[1] = QStringLiteral("#<Signature>");   // compared case-sensitively
    QStringList badDescriptionTags = Block(QStringLiteral("Tags wrong"));
    badDescriptionTags[4] = QStringLiteral("#<desc>");
    badDescriptionTags[6] = QStringLiteral("#</desc>");
    const Fixture fixtures[] = {
        {"a_valid.reg", Block(QStringLiteral("Valid one")) + QStringList{kDAQCardKeyLine, QStringLiteral(R"("Type"="99")")}, true,
         "FRegConfig.ParseConfigFile: description is [Valid one]"},
        {"b_badclose.reg", badClose, true, "b_badclose.reg contains an invalid closing signature (#</signatur>)"},
        {"c_badversion.reg", badVersion, false, "c_badversion.reg contains an invalid signature (#KVCONFIGV2)"},
        {"d_truncated.reg", Block(QStringLiteral("Cut short")).mid(0, 5), false, "d_truncated.reg ends inside its signature block"},
        {"e_UPPER.REG", Block(QStringLiteral("Upper case")), true, "description is [Upper case]"},
        {"f_notregedit.reg", QStringList{QStringLiteral("hello")} + Block(QStringLiteral("x")).mid(1), false,
         "f_notregedit.reg is not a Regedit file"},
        {"g_nosig.reg", noSignature, false, "g_nosig.reg contains no signature"},
        {"h_tags.reg", badDescriptionTags, true, "h_tags.regcontains an invalid closing description (#</desc>)"},
        {"i_v5.reg", QStringList{QStringLiteral("Windows Registry Editor Version 5.00")} + Block(QStringLiteral("Five")).mid(1), true,
         "description is [Five]"},
        {"j_emptyfile.reg", QStringList{}, false, "j_emptyfile.reg ends inside its signature block"},
        {"k_no7.reg", Block(QStringLiteral("No closing tag")).mid(0, 6), false, "k_no7.reg ends inside its signature block"},
        {"l_other.txt", Block(QStringLiteral("Not a .reg")), false, nullptr},
    };
    int expectedValid = 0;
    for (const Fixture& f : fixtures) {
        Put(QString::fromUtf8(f.file), f.lines);
        if (f.valid) ++expectedValid;
    }
    // Blank lines between the block's lines do not count.
    Put(QStringLiteral("m_blanklines.reg"), QStringList{QString(), QStringLiteral("REGEDIT4"), QString(), QStringLiteral("#<signature>"),
                                                         QStringLiteral("#KVCONFIGV1"), QStringLiteral("#</signature>"), QString(),
                                                         QStringLiteral("#<description>"), QStringLiteral("#Spaced"),
                                                         QStringLiteral("#</description>")},
        "\n");
    ++expectedValid;
    QDir().mkpath(Folder() + QStringLiteral("/n_folder.reg"));   // a folder that matches is not a file to load

    FRegConfig chooser;
    EXPECT_EQ(chooser.FileCount(), expectedValid);
    const QString log = Log();
    for (const Fixture& f : fixtures) {
        if (!f.logged) continue;
        SCOPED_TRACE(f.file);
        EXPECT_TRUE(log.contains(QString::fromUtf8(f.logged))) << log.toStdString();
    }
    EXPECT_TRUE(log.contains(QStringLiteral("FRegConfig.FileCount: there are %1 valid config files").arg(expectedValid)));
    EXPECT_TRUE(log.contains(QStringLiteral(" :Warning - FRegConfig.ParseConfigFile: ") + Folder() + QStringLiteral("/c_badversion.reg")));

    QStringList valid;
    for (const auto& c : chooser.Candidates())
        if (c.Valid) valid << QFileInfo(c.Path).fileName() + QLatin1Char('=') + c.Description;
    EXPECT_EQ(valid, (QStringList{QStringLiteral("a_valid.reg=Valid one"), QStringLiteral("b_badclose.reg=Bad closing line"),
                                  QStringLiteral("e_UPPER.REG=Upper case"), QStringLiteral("h_tags.reg=Tags wrong"),
                                  QStringLiteral("i_v5.reg=Five"), QStringLiteral("m_blanklines.reg=Spaced")}));
}

// A named pipe, a link to a device, a socket or a folder among the configurations is read as the
// settings file is: without waiting and as no file, so the chooser is built at once, counts only
// the real configurations and logs what each of the others is.
TEST_F(RegConfigTest, WhatIsNoFileAmongTheConfigurationsIsPassedOverAtOnce) {
    Put(QStringLiteral("a_valid.reg"), Block(QStringLiteral("Valid one")));
    Put(QStringLiteral("b_valid.reg"), Block(QStringLiteral("Valid two")));
    std::vector<const NoFileAtName*> logged;
    for (const NoFileAtName& c : EveryNoFileAtName()) {
        const QString path = Folder() + QStringLiteral("/NoInstrument_") + NoFileName(c, ".reg");
        ASSERT_TRUE(c.Make(QFile::encodeName(path))) << c.Name;
        if (!QByteArray(c.Kind).contains("folder")) logged.push_back(&c);
    }
    std::vector<std::unique_ptr<PipeRelease>> releases;
    for (const NoFileAtName* c : logged)
        releases.push_back(std::make_unique<PipeRelease>(QFile::encodeName(Folder() + QStringLiteral("/NoInstrument_") + NoFileName(*c, ".reg"))));
    QElapsedTimer took;
    took.start();
    FRegConfig chooser;
    EXPECT_EQ(chooser.FileCount(), 2);
    EXPECT_LT(took.elapsed(), 2000);
    const QString log = Log();
    for (const NoFileAtName* c : logged) {
        SCOPED_TRACE(c->Name);
        EXPECT_TRUE(log.contains(QStringLiteral(" :Warning - FRegConfig.ParseConfigFile: ") + Folder() + QStringLiteral("/NoInstrument_") +
                                 NoFileName(*c, ".reg") + QStringLiteral(" cannot be read: it is ") + QString::fromLatin1(c->Kind) +
                                 QStringLiteral(", not a file")))
            << log.toStdString();
    }
}

// Candidates that are not configurations are logged by what they are: an empty file as empty,
// a registry editor's UTF-16 export as UTF-16, and a value line in the signature's place by its
// name only (its data may be a secret).
TEST_F(RegConfigTest, CandidatesThatAreNotConfigurationsSayWhatTheyAre) {
    const auto putBytes = [this](const QString& name, const QByteArray& bytes) {
        QDir().mkpath(Folder());
        QFile f(Folder() + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    putBytes(QStringLiteral("a_zero.reg"), QByteArray());
    QByteArray utf16("\xff\xfe", 2);
    for (const QChar c : Block(QStringLiteral("Unicode")).join(QStringLiteral("\r\n"))) {
        utf16.append(static_cast<char>(c.unicode() & 0xff));
        utf16.append(static_cast<char>(c.unicode() >> 8));
    }
    putBytes(QStringLiteral("b_utf16.reg"), utf16);
    QStringList secret = Block(QStringLiteral("Secret"));
    secret[2] = QStringLiteral(R"("AdminPassword"="SECRET1")");
    secret[3] = QStringLiteral(R"("Pin"="SECRET2)");
    Put(QStringLiteral("c_secret.reg"), secret);
    QStringList longLine = Block(QStringLiteral("Long"));
    longLine[2] = QStringLiteral("#KVCONFIGV1") + QString(5000, QLatin1Char('x'));
    Put(QStringLiteral("d_long.reg"), longLine);

    FRegConfig chooser;
    EXPECT_EQ(chooser.FileCount(), 0);
    const QString log = Log();
    const QString who = QStringLiteral("FRegConfig.ParseConfigFile: ") + Folder() + QLatin1Char('/');
    for (const QString& line : {who + QStringLiteral("a_zero.reg is empty"),
                                who + QStringLiteral("b_utf16.reg is not a Regedit file (it is UTF-16 text, which is not read)"),
                                who + QStringLiteral("c_secret.reg contains an invalid signature (\"AdminPassword\"=...)"),
                                who + QStringLiteral("d_long.reg contains an invalid signature (#KVCONFIGV1") + QString(189, QLatin1Char('x')) +
                                    QStringLiteral("...)")})
        EXPECT_TRUE(log.contains(line)) << line.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("SECRET")));
}

// A configuration whose signature is whole but whose lines after it are random bytes (a file
// overwritten by other data) is refused at OK by the number of the line at fault; the box shows
// none of its bytes.
TEST_F(RegConfigTest, ARandomBytesConfigurationIsRefusedByItsLineNumber) {
    const QString path = Folder() + QStringLiteral("/noise.reg");
    QDir().mkpath(Folder());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Cp1252::Encode(Block(QStringLiteral("Noise")).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        f.write(QByteArray("s\x9d\x03\xc4\x11zq\x7f\xfe\r\n\x05[\x81\r\n"));
    }
    FRegConfig chooser;
    chooser.show();
    chooser.lstConfigs->setCurrentRow(0);
    prompt.QueueMsgBox(Ui::OK);
    chooser.cmdButton_Click(0);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Failed to load the selected configuration entries from ") + path +
                                         QStringLiteral("\r\n\r\nNothing was loaded from it: line 8 gives a value before any key."));
    EXPECT_TRUE(chooser.isVisible());
    EXPECT_EQ(CardType(), QStringLiteral("<unset>"));
}

TEST_F(RegConfigTest, SignatureTextsAreSettings) {
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\RegConfig"), QStringLiteral("SignatureV1"),
                          QStringLiteral("#SITECONFIG2"));
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\RegConfig"), QStringLiteral("ConfigFolder"),
                          QStringLiteral("Site\\\\Configs"));
    QStringList lines = Block(QStringLiteral("Site"));
    lines[2] = QStringLiteral("#SITECONFIG2");
    QDir().mkpath(home.Path() + QStringLiteral("/Site/Configs"));
    QFile f(home.Path() + QStringLiteral("/Site/Configs/site.reg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Cp1252::Encode(lines.join(QStringLiteral("\r\n"))));
    f.close();
    Put(QStringLiteral("default.reg"), Block(QStringLiteral("Default signature")));   // in Config/, not looked at

    EXPECT_EQ(FRegConfig::ConfigFolder(), home.Path() + QStringLiteral("/Site/Configs/"));
    FRegConfig chooser;
    EXPECT_EQ(chooser.FileCount(), 1);
}

TEST_F(RegConfigTest, ListShowsDescriptionsAndOkLoadsTheChosenFile) {
    Put(QStringLiteral("nocard.reg"), Block(QStringLiteral("No instrument")) + QStringList{kDAQCardKeyLine, QStringLiteral(R"("Type"="2")")});
    Put(QStringLiteral("sim.reg"), Block(QStringLiteral("Simulated instrument")) + QStringList{kDAQCardKeyLine, QStringLiteral(R"("Type"="99")")});
    Put(QStringLiteral("broken.reg"), Block(QStringLiteral("Broken")).mid(0, 3));

    FRegConfig chooser;
    chooser.show();
    ASSERT_EQ(chooser.lstConfigs->count(), 2);
    EXPECT_EQ(chooser.lstConfigs->item(0)->text(), QStringLiteral("No instrument"));
    EXPECT_EQ(chooser.lstConfigs->item(1)->text(), QStringLiteral("Simulated instrument"));

    // OK with nothing selected asks for a choice and stays.
    prompt.QueueMsgBox(Ui::OK);
    QTest::mouseClick(chooser.cmdButton[0], Qt::LeftButton);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Please select an instrument configuration from the list"));
    EXPECT_EQ(prompt.LastAsk().Style, Ui::Information);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Kestrova"));
    EXPECT_TRUE(chooser.isVisible());
    EXPECT_EQ(CardType(), QStringLiteral("<unset>"));
    // The focus goes back to the list the box asked for: Down, Return then choose by keys.
    chooser.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&chooser));
    chooser.cmdButton[0]->setFocus();
    prompt.QueueMsgBox(Ui::OK);
    QTest::keyClick(chooser.cmdButton[0], Qt::Key_Space);
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_TRUE(chooser.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), chooser.lstConfigs);

    // A double click on an item presses OK: the file is loaded and the window goes.
    QListWidgetItem* sim = chooser.lstConfigs->item(1);
    sim->setSelected(true);
    chooser.lstConfigs->setCurrentItem(sim);
    emit chooser.lstConfigs->itemDoubleClicked(sim);
    EXPECT_FALSE(chooser.isVisible());
    EXPECT_FALSE(chooser.Cancel());
    EXPECT_EQ(CardType(), QStringLiteral("99"));
    EXPECT_EQ(QFileInfo(FRegConfig::LoadedFile()).fileName(), QStringLiteral("sim.reg"));
    EXPECT_TRUE(Log().contains(QStringLiteral("FRegConfig.Form_Unload: unloading")));
}

// The entry the keys move to is the chosen one, also where a key stays on the entry that
// only had the focus frame: Home on the first, End on the last, Up on the first.
TEST_F(RegConfigTest, TheEntryAKeyMovesToIsChosen) {
    Put(QStringLiteral("a.reg"), Block(QStringLiteral("First")) + QStringList{kDAQCardKeyLine, QStringLiteral(R"("Type"="2")")});
    Put(QStringLiteral("b.reg"), Block(QStringLiteral("Second")) + QStringList{kDAQCardKeyLine, QStringLiteral(R"("Type"="99")")});
    struct Case {
        const char* what;
        int currentBefore;   // the entry with the focus frame, not chosen
        Qt::Key key;
        QString chosen;
    } cases[] = {
        {"Home on the first", 0, Qt::Key_Home, QStringLiteral("First")},
        {"End on the last", 1, Qt::Key_End, QStringLiteral("Second")},
        {"Up on the first", 0, Qt::Key_Up, QStringLiteral("First")},
        {"Down to the last", 0, Qt::Key_Down, QStringLiteral("Second")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FRegConfig chooser;
        chooser.show();
        ASSERT_EQ(chooser.lstConfigs->count(), 2);
        chooser.lstConfigs->selectionModel()->setCurrentIndex(chooser.lstConfigs->model()->index(c.currentBefore, 0),
                                                               QItemSelectionModel::NoUpdate);
        ASSERT_TRUE(chooser.lstConfigs->selectedItems().isEmpty());
        QTest::keyClick(chooser.lstConfigs, c.key);
        const QList<QListWidgetItem*> chosen = chooser.lstConfigs->selectedItems();
        ASSERT_EQ(chosen.size(), 1);
        EXPECT_EQ(chosen.front()->text(), c.chosen);
        EXPECT_EQ(chooser.lstConfigs->currentItem(), chosen.front()) << "the highlighted entry is the chosen one";
    }
    // Return then loads the entry Home chose, with no box asking for a choice.
    FRegConfig chooser;
    chooser.show();
    chooser.lstConfigs->selectionModel()->setCurrentIndex(chooser.lstConfigs->model()->index(0, 0), QItemSelectionModel::NoUpdate);
    QTest::keyClick(chooser.lstConfigs, Qt::Key_Home);
    QTest::keyClick(chooser.lstConfigs, Qt::Key_Return);
    for (const auto& ask : prompt.Asks()) EXPECT_NE(ask.Text, QStringLiteral("Please select an instrument configuration from the list"));
    EXPECT_FALSE(chooser.isVisible());
    EXPECT_EQ(CardType(), QStringLiteral("2"));
}

TEST_F(RegConfigTest, AFileThatFailsToLoadKeepsTheWindowUp) {
    // Listed (the chooser accepts a version-5 header) but refused by the REGEDIT4 loader.
    const QString path = Put(QStringLiteral("five.reg"), QStringList{QStringLiteral("Windows Registry Editor Version 5.00")} +
                                                             Block(QStringLiteral("Five")).mid(1));
    Put(QStringLiteral("other.reg"), Block(QStringLiteral("Other")));
    FRegConfig chooser;
    chooser.show();
    chooser.lstConfigs->setCurrentRow(0);
    prompt.QueueMsgBox(Ui::OK);
    chooser.cmdButton_Click(0);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Failed to load the selected configuration entries from ") + path +
                                         QStringLiteral("\r\n\r\nThe file is not a configuration file: its first line is not REGEDIT4."));
    EXPECT_EQ(prompt.LastAsk().Style, Ui::Exclamation);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Configure Kestrova"));
    EXPECT_TRUE(chooser.isVisible());
    EXPECT_NE(FRegConfig::LoadedFile(), path);
    EXPECT_TRUE(Log().contains(QStringLiteral(" :Warning - FRegConfig.OKClick: LoadRegFile (") + path + QStringLiteral(") failed")));
}

// A first start by a user who may not write the settings (the folder, or the file): the chosen
// configuration is held for this run, so the instrument starts as chosen, and one box says it
// will not be kept for the next start, and why. The settings file stays as it was.
TEST_F(RegConfigTest, AConfigurationTheSettingsRefuseIsHeldForThisRunWithOneBox) {
    struct Case {
        const char* what;
        bool folder;
    };
    for (const Case& c : {Case{"read-only folder", true}, Case{"read-only file", false}}) {
        SCOPED_TRACE(c.what);
        // Each case on a registry of its own: a held hive stays held for the process.
        qputenv("KESTROVA_REGISTRY", QFile::encodeName(home.Path() + QStringLiteral("/registry-") + QString::fromLatin1(c.what)));
        AppPaths::Reset();
        const QString path = Put(QStringLiteral("sim.reg"), Block(QStringLiteral("Sim")) + QStringList{kDAQCardKeyLine, QStringLiteral(R"("Type"="99")")});
        Put(QStringLiteral("other.reg"), Block(QStringLiteral("Other")));
        const QString hive = AppPaths::Registry().HiveFilePath(Reg::HKEY_LOCAL_MACHINE);
        ASSERT_EQ(Reg::RawWrites(AppPaths::Registry()).CreateKey(Reg::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE")), Reg::ERROR_SUCCESS);
        const QByteArray target = QFile::encodeName(c.folder ? AppPaths::RegistryRoot() : hive);
        ASSERT_EQ(::chmod(target.constData(), c.folder ? 0555 : 0444), 0);
        QFile h(hive);
        ASSERT_TRUE(h.open(QIODevice::ReadOnly));
        const QByteArray was = h.readAll();
        h.close();
        const QString why = c.folder ? QStringLiteral("you may not write in the settings folder ") + AppPaths::RegistryRoot()
                                     : QStringLiteral("the settings file ") + hive + QStringLiteral(" is read-only");
        FRegConfig chooser;
        chooser.show();
        chooser.lstConfigs->setCurrentRow(1);
        ASSERT_EQ(chooser.SelectedPath(), path);
        prompt.QueueMsgBox(Ui::OK);
        chooser.cmdButton_Click(0);
        ::chmod(target.constData(), c.folder ? 0700 : 0644);
        EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("The configuration \"Sim\" is used for this run, but it will not be "
                                                                   "kept for the next start: ") + why + QLatin1Char('.')});
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Configure Kestrova"));
        EXPECT_FALSE(chooser.isVisible());
        EXPECT_FALSE(chooser.Cancel());
        EXPECT_EQ(FRegConfig::LoadedFile(), path);
        EXPECT_EQ(CardType(), QStringLiteral("99"));
        ASSERT_TRUE(h.open(QIODevice::ReadOnly));
        EXPECT_EQ(h.readAll(), was);
        h.close();
        prompt.Clear();
    }
}

// The chooser comes back at the next start on a configuration without the spectrometer optics,
// after a change made in the System Configuration application: it tells the user that Cancel
// keeps that change, which a configuration chosen again would undo.
TEST_F(RegConfigTest, TheChooserSaysCancelKeepsAConfiguratorsChange) {
    const QString settingsKey = QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings]");
    Put(QStringLiteral("card.reg"), Block(QStringLiteral("Test card")) + QStringList{settingsKey, QStringLiteral(R"("TempPresent"="False")")});
    Put(QStringLiteral("other.reg"), Block(QStringLiteral("Other")));
    const auto tempPresent = [] {
        return MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), QStringLiteral("TempPresent"), QString());
    };
    {
        FRegConfig first;
        first.show();
        first.lstConfigs->setCurrentRow(0);
        first.cmdButton_Click(0);
        ASSERT_FALSE(first.Cancel());
    }
    ASSERT_EQ(tempPresent(), QStringLiteral("False"));
    // The configurator's OK with the temperature controller ticked.
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), QStringLiteral("TempPresent"), QStringLiteral("True"));

    FRegConfig next;
    next.show();
    QStringList told;
    for (const QLabel* label : next.findChildren<QLabel*>())
        if (label->isVisible()) told << label->text();
    const QString all = told.join(QLatin1Char(' '));
    EXPECT_TRUE(all.contains(QStringLiteral("Cancel keeps the settings as they are, with the changes made in the System "
                                            "Configuration application")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("a configuration chosen here is loaded again from its file"))) << all.toStdString();
    QTest::mouseClick(next.cmdButton[1], Qt::LeftButton);
    EXPECT_TRUE(next.Cancel());
    EXPECT_EQ(tempPresent(), QStringLiteral("True"));
}

TEST_F(RegConfigTest, CancelEscapeAndCloseAllCancel) {
    Put(QStringLiteral("one.reg"), Block(QStringLiteral("One")));
    Put(QStringLiteral("two.reg"), Block(QStringLiteral("Two")));
    {
        FRegConfig chooser;
        chooser.show();
        QTest::mouseClick(chooser.cmdButton[1], Qt::LeftButton);
        EXPECT_TRUE(chooser.Cancel());
        EXPECT_FALSE(chooser.isVisible());
        EXPECT_TRUE(Log().contains(QStringLiteral("FRegConfig.CancelClick: Cancel selected")));
    }
    {
        FRegConfig chooser;
        chooser.show();
        QTest::keyClick(&chooser, Qt::Key_Escape);
        EXPECT_TRUE(chooser.Cancel());
        EXPECT_FALSE(chooser.isVisible());
    }
    {
        FRegConfig chooser;
        chooser.show();
        chooser.close();   // Alt+F4
        EXPECT_TRUE(chooser.Cancel());
        EXPECT_FALSE(chooser.isVisible());
    }
    EXPECT_EQ(CardType(), QStringLiteral("<unset>"));
}

// The configurations the program ships are valid, and load the card they name.
TEST_F(RegConfigTest, ShippedConfigurationsAreValid) {
    const QString shipped = TestMain::SourceDir() + QStringLiteral("/resources/Config");
    QDir().mkpath(Folder());
    QMap<QString, QString> cardByDescription;
    for (const QFileInfo& fi : QDir(shipped).entryInfoList(QStringList{QStringLiteral("*.reg")}, QDir::Files))
        ASSERT_TRUE(QFile::copy(fi.absoluteFilePath(), Folder() + QLatin1Char('/') + fi.fileName()));
    FRegConfig chooser;
    ASSERT_GE(chooser.FileCount(), 2);
    for (const auto& c : chooser.Candidates()) {
        ASSERT_TRUE(c.Valid) << c.Path.toStdString();
        ASSERT_TRUE(MRegistryUtil::LoadRegFile(c.Path));
        cardByDescription[c.Description] = CardType();
    }
    EXPECT_EQ(cardByDescription.value(QStringLiteral("Simulated instrument")), QStringLiteral("4"));
    EXPECT_EQ(cardByDescription.value(QStringLiteral("Simulated instrument with a counter board on the Trump card")), QStringLiteral("1"));
    EXPECT_EQ(cardByDescription.value(QStringLiteral("Test card with a serial hub")), QStringLiteral("99"));
    EXPECT_EQ(cardByDescription.value(QStringLiteral("Simulated instrument with a marker comb (time calibration)")), QStringLiteral("4"));
    EXPECT_EQ(cardByDescription.value(QStringLiteral("No instrument")), QStringLiteral("2"));
    EXPECT_EQ(cardByDescription.value(QStringLiteral("Simulated instrument with a stepper-motor box")), QStringLiteral("4"));
    EXPECT_EQ(cardByDescription.value(QStringLiteral("Simulated instrument with the MCA-3 card and a serial hub")), QStringLiteral("3"));
    EXPECT_EQ(cardByDescription.value(QStringLiteral("Simulated instrument on the PCA3 card")), QStringLiteral("0"));
    EXPECT_EQ(cardByDescription.value(QStringLiteral("Simulated instrument on the Trump card")), QStringLiteral("1"));
    EXPECT_EQ(cardByDescription.value(QStringLiteral("Simulated gated steady state on a counter board")), QStringLiteral("4"));
    EXPECT_EQ(cardByDescription.value(QStringLiteral("Simulated microscope on the hub TDC card: FLIM and FRAP")), QStringLiteral("4"));
    EXPECT_EQ(cardByDescription.value(QStringLiteral("Simulated microscope with the P7886 multiscaler (Fast MCS)")), QStringLiteral("2"));
    EXPECT_EQ(MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\Quorvane"), QStringLiteral("Present"), QString()),
              QStringLiteral("False"));
}

// A shipped configuration is imported at every start: it describes the instrument and must not
// carry values the user sets while working, or each start would undo them.
TEST_F(RegConfigTest, ShippedConfigurationsKeepTheUsersWorkingValues) {
    const QString shipped = TestMain::SourceDir() + QStringLiteral("/resources/Config");
    const QFileInfoList files = QDir(shipped).entryInfoList(QStringList{QStringLiteral("*.reg")}, QDir::Files);
    ASSERT_GE(files.size(), 2);
    struct Working { const char* section; const char* key; const char* value; };
    const Working values[] = {
        {"Settings", "ManualTCal", "0.025"},     // Edit > Time Calibration
        {"Settings", "LastTAC", "3"},            // the TAC range last chosen
        {"Settings", "CalFile", "/data/my.cal"}, // the calibration file last chosen
        {"Settings\\TCSPC", "RTPreset", "17"},  // the presets of the hardware tree
        {"Settings\\TCSPC", "PeakPreset", "1234"},
    };
    for (const QFileInfo& fi : files) {
        SCOPED_TRACE(fi.fileName().toStdString());
        for (const Working& v : values)
            MGlobals::SaveSetting(QStringLiteral("Kestrova"), QString::fromLatin1(v.section), QString::fromLatin1(v.key),
                                  QString::fromLatin1(v.value));
        ASSERT_TRUE(MRegistryUtil::LoadRegFile(fi.absoluteFilePath()));
        for (const Working& v : values)
            EXPECT_EQ(MGlobals::GetSetting(QStringLiteral("Kestrova"), QString::fromLatin1(v.section), QString::fromLatin1(v.key),
                                           QString()),
                      QString::fromLatin1(v.value))
                << v.section << "\\" << v.key;
    }
}

// The hardware tree shows the camera by the name the configuration gives it ("Camera: " +
// CameraName): a shipped microscope that names none shows "Camera: " and nothing after it.
TEST_F(RegConfigTest, ShippedMicroscopeConfigurationsNameTheirCamera) {
    const QString shipped = TestMain::SourceDir() + QStringLiteral("/resources/Config");
    const QString section = QStringLiteral("Settings\\Microscope");
    QStringList microscopes;
    for (const QFileInfo& fi : QDir(shipped).entryInfoList(QStringList{QStringLiteral("*.reg")}, QDir::Files)) {
        SCOPED_TRACE(fi.fileName().toStdString());
        // A file loaded earlier leaves its values: start each from none.
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), section, QStringLiteral("MicroscopePresent"), QStringLiteral("False"));
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), section, QStringLiteral("CameraName"), QString());
        ASSERT_TRUE(MRegistryUtil::LoadRegFile(fi.absoluteFilePath()));
        if (!MGlobals::GetSettingBool(section, QStringLiteral("MicroscopePresent"), false)) continue;
        microscopes << fi.fileName();
        EXPECT_EQ(MGlobals::GetSetting(QStringLiteral("Kestrova"), section, QStringLiteral("CameraName"), QString()),
                  QStringLiteral("Simulated camera"));
    }
    EXPECT_TRUE(microscopes.contains(QStringLiteral("SimulatedMicroscope.reg"))) << microscopes.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(microscopes.contains(QStringLiteral("SimulatedFRAP.reg"))) << microscopes.join(QLatin1Char(' ')).toStdString();
}

// The list is as wide as the window allows: a description longer than that wraps within its
// item, whole, with no line cut off at the right or the bottom.
TEST_F(RegConfigTest, EveryShippedDescriptionIsReadableWhole) {
    const QString shipped = TestMain::SourceDir() + QStringLiteral("/resources/Config");
    QDir().mkpath(Folder());
    for (const QFileInfo& fi : QDir(shipped).entryInfoList(QStringList{QStringLiteral("*.reg")}, QDir::Files))
        ASSERT_TRUE(QFile::copy(fi.absoluteFilePath(), Folder() + QLatin1Char('/') + fi.fileName()));
    // One longer than any shipped yet, so that the test shows the wrapping whatever they say.
    Put(QStringLiteral("zz.reg"), Block(QStringLiteral("A configuration of the user's own whose description runs on well past the "
                                                       "width of the list, on and on, past a second line, to a third one")));
    FRegConfig chooser;
    chooser.show();
    QApplication::processEvents();
    QListWidget* list = chooser.lstConfigs;
    ASSERT_EQ(list->count(), chooser.FileCount());
    const int width = list->viewport()->width();
    const QFontMetrics metrics(list->font());
    // The text's margin inside an item, as the item's drawing leaves it on each side.
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    bool wrapped = false;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        SCOPED_TRACE(item->text().toStdString());
        const QRect rect = list->visualItemRect(item);
        EXPECT_LE(rect.right(), width - 1);
        const QRect needed = metrics.boundingRect(QRect(0, 0, rect.width() - 2 * margin, 100000), Qt::TextWordWrap, item->text());
        EXPECT_LE(needed.width(), rect.width() - 2 * margin);
        EXPECT_LE(needed.height(), rect.height());
        EXPECT_EQ(item->toolTip(), item->text());
        wrapped = wrapped || needed.height() > metrics.height();
    }
    EXPECT_TRUE(wrapped) << "no description was long enough to wrap";
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
}

} // namespace
