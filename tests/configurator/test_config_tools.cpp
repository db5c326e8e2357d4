// The Utilities page's recent-file clearing and the extended filter-list dialog.
#include "ConfiguratorFixture.h"
#include "FExtendedFilters.h"
#include <QGroupBox>
#include <QPushButton>

TEST_F(ConfiguratorTest, CleanMRUsDeletesOnlyTheFirstEntryInBothTrees) {
    // The earlier per-user tree holds both entries and the current tree only MRUPath2, so the
    // click has to remove MRUPath1 wherever it is and leave every MRUPath2 value alone.
    StoreLegacy(QStringLiteral("MRU"), QStringLiteral("MRUPath1"), QStringLiteral("/data/a.evq"), QStringLiteral("EVQ6"));
    StoreLegacy(QStringLiteral("MRU"), QStringLiteral("MRUPath2"), QStringLiteral("/data/b.evq"), QStringLiteral("EVQ6"));
    Store(QStringLiteral("MRU"), QStringLiteral("MRUPath2"), QStringLiteral("/data/c.evq"), QStringLiteral("EVQ6"));
    auto w = Open();
    // One OK answer is queued for the single box the click is expected to raise.
    prompt.QueueMsgBox(Ui::OK);
    w->BtnCleanMRUs_Click();
    EXPECT_FALSE(LegacyExists(QStringLiteral("MRU"), QStringLiteral("MRUPath1"), QStringLiteral("EVQ6")));
    EXPECT_TRUE(LegacyExists(QStringLiteral("MRU"), QStringLiteral("MRUPath2"), QStringLiteral("EVQ6")));
    // In the current tree MRUPath2 keeps its own path, and MRUPath1 reads back as <absent>.
    EXPECT_EQ(Stored(QStringLiteral("MRU"), QStringLiteral("MRUPath2"), QStringLiteral("EVQ6")), QStringLiteral("/data/c.evq"));
    EXPECT_EQ(Stored(QStringLiteral("MRU"), QStringLiteral("MRUPath1"), QStringLiteral("EVQ6")), QStringLiteral("<absent>"));
    // Deleting from two trees still raises just one box, an OK-only one with the configurator's
    // title.
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("MRUs have now been deleted."));
    EXPECT_EQ(prompt.LastAsk().Style, Ui::OKOnly);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("KVConfigurator"));

    // Again, with nothing left to delete: the same message.
    Store(QStringLiteral("MRU"), QStringLiteral("MRUPath1"), QStringLiteral("/data/d.evq"), QStringLiteral("EVQ6"));
    // This click finds MRUPath1 only in the current tree and removes it there.
    prompt.QueueMsgBox(Ui::OK);
    w->BtnCleanMRUs_Click();
    EXPECT_EQ(Stored(QStringLiteral("MRU"), QStringLiteral("MRUPath1"), QStringLiteral("EVQ6")), QStringLiteral("<absent>"));
    // The third click has nothing left to delete, yet adds a third box with the same text, so the
    // message does not depend on whether anything was found.
    prompt.QueueMsgBox(Ui::OK);
    w->BtnCleanMRUs_Click();
    EXPECT_EQ(prompt.Asks().size(), 3u);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("MRUs have now been deleted."));
}

TEST_F(ConfiguratorTest, AFailedMRUDeleteIsReported) {
    Store(QStringLiteral("MRU"), QStringLiteral("MRUPath1"), QStringLiteral("/data/a.evq"), QStringLiteral("EVQ6"));
    auto w = Open();
    // Open runs while the hive is still writable, so only the click's delete meets the read-only
    // file.
    ASSERT_TRUE(QFile::setPermissions(Raw().HiveFilePath(Reg::HKEY_LOCAL_MACHINE), QFileDevice::ReadOwner));
    prompt.QueueMsgBox(Ui::OK);
    w->BtnCleanMRUs_Click();
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_TRUE(prompt.LastAsk().Text.startsWith(QStringLiteral("The recent-file entry could not be deleted:")));
    EXPECT_EQ(prompt.LastAsk().Style, Ui::Critical);
    // The failed delete leaves the entry with its path.
    EXPECT_EQ(Stored(QStringLiteral("MRU"), QStringLiteral("MRUPath1"), QStringLiteral("EVQ6")), QStringLiteral("/data/a.evq"));
}

TEST_F(ConfiguratorTest, FilterListsAreStoredAsTypedAtOnce) {
    FExtendedFilters edge;
    edge.FilterType = QStringLiteral("Edge");
    // FilterType is set before Load, because the window title and the section written below both
    // carry it.
    edge.Load();
    EXPECT_EQ(edge.windowTitle(), QStringLiteral("Extended Edge Filters"));
    // The frame's title keeps its placeholder; only the window title gets the type.
    EXPECT_EQ(edge.fraMicroscopeExtendedFilters->title(), QStringLiteral("Extended xxx filters"));
    EXPECT_TRUE(edge.ExtendedFilterNames->text().isEmpty());
    ASSERT_TRUE(edge.cmd_OK_Click());
    // OK with every field empty still writes each key, as empty text rather than leaving it
    // absent.
    for (const char* key : {"Names", "Steps", "Values"})
        EXPECT_EQ(Stored(QStringLiteral("Settings\\Raman\\EdgeFilters"), QString::fromLatin1(key)), QString()) << key;

    // Two names, one step, two values: stored unchanged, unchecked.
    FExtendedFilters emission;
    // A second type writes to its own section, Settings\Raman\EmissionFilters.
    emission.FilterType = QStringLiteral("Emission");
    emission.Load();
    emission.ExtendedFilterNames->setText(QStringLiteral("532 LP/633 LP"));
    emission.ExtendedFilterSteps->setText(QStringLiteral("100"));
    emission.ExtendedFilterValues->setText(QStringLiteral("532/633"));
    ASSERT_TRUE(emission.cmd_OK_Click());
    EXPECT_EQ(Stored(QStringLiteral("Settings\\Raman\\EmissionFilters"), QStringLiteral("Names")), QStringLiteral("532 LP/633 LP"));
    EXPECT_EQ(Stored(QStringLiteral("Settings\\Raman\\EmissionFilters"), QStringLiteral("Steps")), QStringLiteral("100"));
    EXPECT_EQ(Stored(QStringLiteral("Settings\\Raman\\EmissionFilters"), QStringLiteral("Values")), QStringLiteral("532/633"));

    // Closing with the close box after editing writes nothing.
    FExtendedFilters again;
    again.FilterType = QStringLiteral("Emission");
    again.Load();
    // A new dialog of the same type loads what the previous OK wrote.
    EXPECT_EQ(again.ExtendedFilterValues->text(), QStringLiteral("532/633"));
    again.show();
    again.ExtendedFilterValues->setText(QStringLiteral("1/2/3"));
    again.close();
    EXPECT_EQ(Stored(QStringLiteral("Settings\\Raman\\EmissionFilters"), QStringLiteral("Values")), QStringLiteral("532/633"));
    // Nor did closing ask whether to save.
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(ConfiguratorTest, AFailedFilterWriteIsReportedAndTheDialogStays) {
    Store(QStringLiteral("Settings"), QStringLiteral("Seen"), QStringLiteral("1"));
    // The stored value gives the hive a file whose permissions can then be narrowed to read-only.
    ASSERT_TRUE(QFile::setPermissions(Raw().HiveFilePath(Reg::HKEY_LOCAL_MACHINE), QFileDevice::ReadOwner));
    FExtendedFilters edge;
    edge.FilterType = QStringLiteral("Edge");
    edge.Load();
    edge.show();
    prompt.QueueMsgBox(Ui::OK);
    // OK returns false on the failed write, and the dialog stays shown so the typed lists are not
    // lost.
    EXPECT_FALSE(edge.cmd_OK_Click());
    EXPECT_TRUE(prompt.LastAsk().Text.startsWith(QStringLiteral("The filter lists could not be written:")));
    EXPECT_TRUE(edge.isVisible());
}
