// How a hive is written: one whole new file renamed over the old one, never a cut or emptied
// file, also on a full disk; the file read again only when another process replaced it; many
// changes in one write; a key's values found by an index.
#include "QtPrinters.h"
#include "Hive.h"
#include "Registry.h"
#include "RegistryRawWrites.h"
#include "SmallDisk.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <chrono>
#include <functional>
#include <fcntl.h>
#include <unistd.h>

using namespace Reg;

namespace {

QByteArray BytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray Nul(const QByteArray& text) { return text + '\0'; }

// Counts the hive files that replace old ones while it lives.
struct ReplaceCounter {
    int Count = 0;
    ReplaceCounter() { Hive::SetBeforeReplace([this] { ++Count; }); }
    ~ReplaceCounter() { Hive::SetBeforeReplace(nullptr); }
};

// A settings folder on a small file system of its own, which the test fills.
class HiveOnASmallDisk : public ::testing::Test {
protected:
    bool Mount(const char* size) {
        disk = dir.path() + QStringLiteral("/disk");
        return small.Mount(disk, size);
    }
    // Takes every byte left on the disk.
    void Fill() { ASSERT_TRUE(small.Fill()); }
    QStringList Entries() const {
        QStringList names = QDir(disk).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        names.removeAll(QStringLiteral("filler"));
        return names;
    }
    QString Hklm() const { return disk + QStringLiteral("/HKLM.hive"); }

    QTemporaryDir dir;
    QString disk;
    SmallDisk small;   // after dir: let go before its folder goes
};

class HiveWrites : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Registry reg{dir.path()};
    QString Hklm() const { return dir.path() + QStringLiteral("/HKLM.hive"); }
};

} // namespace

// A save that finds no room leaves the settings file byte for byte (or, before the first save,
// absent), says the disk is full, and leaves nothing of its own behind; once there is room
// again, the next save is made.
TEST_F(HiveOnASmallDisk, AFullDiskLeavesTheFileAsItWasAndSaysSo) {
    if (!Mount("64k")) GTEST_SKIP() << "a file system can be mounted by root only";
    const QString key = QStringLiteral("SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings");
    struct Case {
        const char* Name;
        bool Earlier;   // the file holds settings before the disk fills
    };
    for (const Case c : {Case{"a file the disk holds", true}, Case{"the first save", false}}) {
        SCOPED_TRACE(c.Name);
        QFile::remove(Hklm());
        small.Empty();
        Registry reg(disk);
        if (c.Earlier) ASSERT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, QString(), QStringLiteral("Path"), REG_SZ, Nul(QByteArray(6000, 'a'))), ERROR_SUCCESS);
        const QByteArray before = BytesOf(Hklm());
        const QStringList entries = Entries();
        Fill();

        const std::vector<Registry::NamedValue> values{{QStringLiteral("Path"), REG_SZ, Nul(QByteArray(6000, 'b'))},
                                                       {QStringLiteral("Count"), REG_SZ, Nul("12")}};
        EXPECT_EQ(Reg::RawWrites(reg).SetValues(HKEY_LOCAL_MACHINE, key, values), ERROR_DISK_FULL);
        EXPECT_EQ(ErrorMessage(ERROR_DISK_FULL), QStringLiteral("There is not enough space on the disk."));
        EXPECT_EQ(QFile::exists(Hklm()), c.Earlier);
        EXPECT_EQ(BytesOf(Hklm()), before);
        EXPECT_EQ(Entries(), entries);   // no new file left beside it
        EXPECT_EQ(reg.LastWriteResult(HKEY_LOCAL_MACHINE), ERROR_DISK_FULL);
        EXPECT_EQ(reg.WriteRefusal(HKEY_LOCAL_MACHINE),
                  QStringLiteral("the disk that holds the settings file ") + QDir::toNativeSeparators(Hklm()) + QStringLiteral(" is full"));
        // The settings read are the file's, not the refused change.
        EXPECT_FALSE(reg.KeyExists(HKEY_LOCAL_MACHINE, key));

        small.Empty();
        ASSERT_EQ(Reg::RawWrites(reg).SetValues(HKEY_LOCAL_MACHINE, key, values), ERROR_SUCCESS);
        EXPECT_EQ(reg.LastWriteResult(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
        EXPECT_TRUE(reg.WriteRefusal(HKEY_LOCAL_MACHINE).isEmpty());
        Registry fresh(disk);
        QByteArray data;
        ASSERT_EQ(fresh.QueryValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("Path"), nullptr, &data), ERROR_SUCCESS);
        EXPECT_EQ(data, values[0].Data);
    }
}

// Many changes of many keys are one write: all of them are stored, or, when the write is
// refused, none, the file byte for byte as it was.
TEST_F(HiveWrites, ManyChangesAreOneWriteOfAllOrNothing) {
    ASSERT_EQ(Reg::RawWrites(reg).SetValues(HKEY_LOCAL_MACHINE, QStringLiteral("Ports"), {{QStringLiteral("/dev/old"), REG_SZ, Nul("COM1")}}), ERROR_SUCCESS);
    std::vector<Registry::Edit> edits;
    edits.push_back({Registry::Edit::Kind::DeleteValue, HKEY_LOCAL_MACHINE, QStringLiteral("Ports"), QStringLiteral("/DEV/OLD"), 0, {}});
    edits.push_back({Registry::Edit::Kind::DeleteValue, HKEY_LOCAL_MACHINE, QStringLiteral("Ports"), QStringLiteral("/dev/never"), 0, {}});
    edits.push_back({Registry::Edit::Kind::CreateKey, HKEY_LOCAL_MACHINE, QStringLiteral("Empty\\Chain"), {}, 0, {}});
    for (int i = 0; i < 10000; ++i)
        edits.push_back({Registry::Edit::Kind::SetValue, HKEY_LOCAL_MACHINE, QStringLiteral("Bulk\\K%1").arg(i % 10),
                         QStringLiteral("v%1").arg(i), REG_SZ, Nul(QByteArray::number(i))});
    {
        ReplaceCounter replaced;
        ASSERT_EQ(Reg::RawWrites(reg).Apply(edits), ERROR_SUCCESS);
        EXPECT_EQ(replaced.Count, 1);
        // The same again changes nothing: no write.
        ASSERT_EQ(Reg::RawWrites(reg).Apply(edits), ERROR_SUCCESS);
        EXPECT_EQ(replaced.Count, 1);
    }
    Registry fresh(dir.path());
    QStringList names;
    ASSERT_EQ(fresh.ValueNames(HKEY_LOCAL_MACHINE, QStringLiteral("Ports"), &names), ERROR_SUCCESS);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_TRUE(fresh.KeyExists(HKEY_LOCAL_MACHINE, QStringLiteral("Empty\\Chain")));
    ASSERT_EQ(fresh.ValueNames(HKEY_LOCAL_MACHINE, QStringLiteral("Bulk\\K7"), &names), ERROR_SUCCESS);
    ASSERT_EQ(names.size(), 1000);
    EXPECT_EQ(names.first(), QStringLiteral("v7"));
    EXPECT_EQ(names.last(), QStringLiteral("v9997"));

    struct Refusal {
        const char* Name;
        long Result;
        std::function<void(std::vector<Registry::Edit>&)> Arrange;
    };
    const Refusal refusals[] = {
        {"a value past the bounds after the others", ERROR_INVALID_PARAMETER,
         [](std::vector<Registry::Edit>& e) { e.back().Data = QByteArray(MaxValueBytes + 1, 'x'); }},
        {"an unknown root after the others", ERROR_INVALID_HANDLE, [](std::vector<Registry::Edit>& e) { e.back().Root = 0x1234; }},
        {"a read-only settings file", ERROR_ACCESS_DENIED,
         [this](std::vector<Registry::Edit>&) { ASSERT_TRUE(QFile::setPermissions(Hklm(), QFileDevice::ReadOwner)); }},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.Name);
        std::vector<Registry::Edit> changed = edits;
        for (Registry::Edit& e : changed) e.Data = Nul("changed");
        r.Arrange(changed);
        const QByteArray before = BytesOf(Hklm());
        EXPECT_EQ(Reg::RawWrites(reg).Apply(changed), r.Result);
        EXPECT_EQ(BytesOf(Hklm()), before);
        QByteArray data;
        ASSERT_EQ(reg.QueryValue(HKEY_LOCAL_MACHINE, QStringLiteral("Bulk\\K3"), QStringLiteral("v3"), nullptr, &data), ERROR_SUCCESS);
        EXPECT_EQ(data, Nul("3"));
    }
}

// A write starts from the tree this process last read or wrote: the file is read again only
// when another process replaced it, and then nothing the other wrote is lost.
TEST_F(HiveWrites, AWriteReadsTheFileAgainOnlyWhenAnotherReplacedIt) {
    const QString key = QStringLiteral("Software\\Mine");
    ASSERT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, QString(), QStringLiteral("first"), REG_SZ, Nul("1")), ERROR_SUCCESS);
    const quint64 reads = Hive::FileReads();
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, QString(), QStringLiteral("v%1").arg(i), REG_SZ, Nul("x")), ERROR_SUCCESS);
    ASSERT_EQ(Reg::RawWrites(reg).CreateKey(HKEY_LOCAL_MACHINE, key), ERROR_SUCCESS);
    EXPECT_EQ(Hive::FileReads(), reads);

    Registry other(dir.path());
    ASSERT_EQ(Reg::RawWrites(other).SetValue(HKEY_LOCAL_MACHINE, QString(), QStringLiteral("theirs"), REG_SZ, Nul("t")), ERROR_SUCCESS);
    const quint64 afterOther = Hive::FileReads();
    ASSERT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, QString(), QStringLiteral("mine"), REG_SZ, Nul("m")), ERROR_SUCCESS);
    EXPECT_EQ(Hive::FileReads(), afterOther + 1);
    Registry fresh(dir.path());
    for (const char* name : {"first", "v4", "theirs", "mine"})
        EXPECT_EQ(fresh.QueryValue(HKEY_LOCAL_MACHINE, QString(), QLatin1String(name), nullptr, nullptr), ERROR_SUCCESS) << name;
}

// A writer ended between writing its new file and renaming it leaves that file beside the
// settings; the next writer removes it.
TEST_F(HiveWrites, ANewFileLeftByAWriterThatEndedIsRemovedByTheNext) {
    ASSERT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, QString(), QStringLiteral("a"), REG_SZ, Nul("1")), ERROR_SUCCESS);
    QFile left(Hklm() + QStringLiteral(".new-Ab12Cd"));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write("KestrovaRegistryHive 1\nK \"\"\n");
    left.close();
    ASSERT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, QString(), QStringLiteral("a"), REG_SZ, Nul("2")), ERROR_SUCCESS);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("HKLM.hive*")}, QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("HKLM.hive"), QStringLiteral("HKLM.hive.lock")}));
}

// A new file left by a save ended part-way is removed at the next start, before any write, and
// only under the lock: while another writer holds it (it may be making that file), it stays.
TEST_F(HiveWrites, ANewFileLeftByAWriterThatEndedIsRemovedAtTheNextStart) {
    ASSERT_EQ(Reg::RawWrites(reg).SetValue(HKEY_LOCAL_MACHINE, QString(), QStringLiteral("a"), REG_SZ, Nul("1")), ERROR_SUCCESS);
    const QByteArray before = BytesOf(Hklm());
    const QString left = Hklm() + QStringLiteral(".new-Ab12Cd");
    QFile file(left);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(8000, 'x'));
    file.close();

    // Another writer holds the hive's lock byte.
    const int holder = ::open(QFile::encodeName(Hklm() + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(holder, 0);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 1;
    fl.l_len = 1;
    ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &fl), 0);
    LockWait::SetPatience(std::chrono::milliseconds(100));
    {
        Registry started(dir.path());
        started.RemoveLeftovers();
    }
    EXPECT_TRUE(QFile::exists(left));
    ::close(holder);
    LockWait::SetPatience(std::chrono::milliseconds(5000));

    Registry started(dir.path());
    started.RemoveLeftovers();
    EXPECT_FALSE(QFile::exists(left));
    EXPECT_EQ(BytesOf(Hklm()), before);
}

// An action's changes are weighed against the file at its end: where every value they touch
// ends as the file holds it (set and set back, added and deleted again), the file is not
// written and nothing is held; one value that ends otherwise, a value that takes a new place,
// a key made, a value another program changed meanwhile or what a full disk held before that
// is not so again, and the action is one write of all of it.
TEST_F(HiveWrites, AnActionWhoseValuesEndAsTheFileHoldsThemWritesNothing) {
    using Edit = Registry::Edit;
    const QString key = QStringLiteral("SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\KVHub\\Brevita");
    struct Case {
        const char* Name;
        // Before the action: the file holds SyncInternal "True" and Delay "5"; this may hold a
        // change that a full disk refused, or let another program write.
        std::function<void(Registry& reg, const QString& folder)> Before;
        std::vector<std::pair<const char*, const char*>> Sets;   // in order; a null value deletes
        int Writes;
        std::vector<std::pair<const char*, const char*>> Holds;  // the file after it (null: absent)
    };
    const auto set = [&key](Registry& r, const char* name, const char* value) {
        return r.Store({value ? Edit{Edit::Kind::SetValue, HKEY_LOCAL_MACHINE, key, QLatin1String(name), REG_SZ, Nul(value)}
                              : Edit{Edit::Kind::DeleteValue, HKEY_LOCAL_MACHINE, key, QLatin1String(name), 0, {}}},
                       Registry::Keep::Setting);
    };
    // An action of its own whose write finds the disk full: its change is held for the next.
    const auto fullDiskHolds = [set](const char* name, const char* value) {
        return [set, name, value](Registry& r, const QString&) {
            Hive::SetWriteFault([] { return ENOSPC; });
            Registry::OneWrite action(r);
            ASSERT_EQ(set(r, name, value), ERROR_SUCCESS);
            const std::vector<Registry::Refusal> refused = action.End();
            Hive::SetWriteFault(nullptr);
            ASSERT_EQ(refused.size(), 1u);
            ASSERT_TRUE(r.Held(HKEY_LOCAL_MACHINE));
        };
    };
    const auto nothingBefore = [](Registry&, const QString&) {};
    const Case cases[] = {
        {"a value set and set back", nothingBefore, {{"SyncInternal", "True"}, {"SyncInternal", "False"}, {"SyncInternal", "True"}}, 0,
         {{"SyncInternal", "True"}}},
        {"a value set as the file holds it", nothingBefore, {{"SyncInternal", "True"}}, 0, {{"SyncInternal", "True"}}},
        {"a value added and deleted again", nothingBefore, {{"Extra", "1"}, {"Extra", nullptr}}, 0, {{"Extra", nullptr}}},
        {"a value set back beside one changed", nothingBefore, {{"SyncInternal", "False"}, {"SyncInternal", "True"}, {"Delay", "7"}}, 1,
         {{"SyncInternal", "True"}, {"Delay", "7"}}},
        {"a value deleted and put back", nothingBefore, {{"Delay", nullptr}, {"Delay", "5"}}, 1, {{"Delay", "5"}}},
        {"a value set back that another program changed meanwhile",
         [set](Registry&, const QString& folder) {
             Registry other(folder);
             ASSERT_EQ(set(other, "SyncInternal", "False"), ERROR_SUCCESS);
         },
         {{"SyncInternal", "False"}, {"SyncInternal", "True"}}, 1, {{"SyncInternal", "True"}}},
        {"what a full disk held, set back as the file holds it", fullDiskHolds("SyncInternal", "False"), {{"SyncInternal", "True"}}, 0,
         {{"SyncInternal", "True"}}},
        {"what a full disk held, beside a value set and set back", fullDiskHolds("Delay", "9"),
         {{"SyncInternal", "False"}, {"SyncInternal", "True"}}, 1, {{"SyncInternal", "True"}, {"Delay", "9"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QTemporaryDir folder;
        Registry r(folder.path());
        ASSERT_EQ(r.Store({{Edit::Kind::SetValue, HKEY_LOCAL_MACHINE, key, QStringLiteral("SyncInternal"), REG_SZ, Nul("True")},
                           {Edit::Kind::SetValue, HKEY_LOCAL_MACHINE, key, QStringLiteral("Delay"), REG_SZ, Nul("5")}},
                          Registry::Keep::Setting),
                  ERROR_SUCCESS);
        c.Before(r, folder.path());
        if (HasFatalFailure()) return;
        const QString file = folder.path() + QStringLiteral("/HKLM.hive");
        const QByteArray before = BytesOf(file);
        ReplaceCounter replaced;
        {
            Registry::OneWrite action(r);
            for (const auto& [name, value] : c.Sets) ASSERT_EQ(set(r, name, value), ERROR_SUCCESS);
            EXPECT_TRUE(action.End().empty());
        }
        EXPECT_EQ(replaced.Count, c.Writes);
        if (c.Writes == 0) EXPECT_EQ(BytesOf(file), before);
        // Nothing is held any more: the file has it all.
        EXPECT_FALSE(r.Held(HKEY_LOCAL_MACHINE));
        Registry fresh(folder.path());
        for (const auto& [name, value] : c.Holds) {
            QByteArray data;
            const long rc = fresh.QueryValue(HKEY_LOCAL_MACHINE, key, QLatin1String(name), nullptr, &data);
            if (!value) {
                EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND) << name;
                continue;
            }
            ASSERT_EQ(rc, ERROR_SUCCESS) << name;
            EXPECT_EQ(data, Nul(value)) << name;
        }
        // What this run reads is what the file holds.
        for (const auto& [name, value] : c.Holds) {
            QByteArray data;
            if (value) EXPECT_EQ(r.QueryValue(HKEY_LOCAL_MACHINE, key, QLatin1String(name), nullptr, &data), ERROR_SUCCESS) << name;
            if (value) EXPECT_EQ(data, Nul(value)) << name;
        }
    }
}

// The index of a key's values follows every addition, change and removal: each name is found
// in any case at its place, in creation order.
TEST(HiveKeyValues, FoundByNameInAnyCaseAfterEveryChange) {
    HiveKey key;
    for (const char* name : {"Alpha", "Beta", "Gamma", "Delta"})
        ASSERT_TRUE(key.AddValue(HiveValue{QLatin1String(name), REG_SZ, QByteArray(name)}));
    EXPECT_FALSE(key.AddValue(HiveValue{QStringLiteral("GAMMA"), REG_SZ, QByteArray("again")}));
    EXPECT_TRUE(key.RemoveValue(QStringLiteral("beta")));
    EXPECT_FALSE(key.RemoveValue(QStringLiteral("beta")));
    EXPECT_FALSE(key.PutValue(QStringLiteral("alpha"), REG_SZ, QByteArray("Alpha")));   // as it was
    EXPECT_TRUE(key.PutValue(QStringLiteral("ALPHA"), REG_DWORD, QByteArray("1234")));
    EXPECT_TRUE(key.PutValue(QStringLiteral("Epsilon"), REG_SZ, QByteArray("Epsilon")));
    EXPECT_TRUE(key.RemoveValue(QStringLiteral("Alpha")));

    QStringList order;
    for (const HiveValue& v : key.Values()) order << v.Name;
    EXPECT_EQ(order, (QStringList{"Gamma", "Delta", "Epsilon"}));
    for (const QString& name : order) {
        for (const QString& asked : {name, name.toUpper(), name.toLower()}) {
            const HiveValue* v = key.Value(asked);
            ASSERT_NE(v, nullptr) << asked.toStdString();
            EXPECT_EQ(v->Name, name);
            EXPECT_EQ(v->Data, name.toLatin1());
        }
    }
    EXPECT_EQ(key.Value(QStringLiteral("Alpha")), nullptr);
    EXPECT_EQ(key.Value(QStringLiteral("Beta")), nullptr);
    key.ClearValues();
    EXPECT_EQ(key.Value(QStringLiteral("Gamma")), nullptr);
    EXPECT_TRUE(key.AddValue(HiveValue{QStringLiteral("gamma"), REG_SZ, {}}));
}
