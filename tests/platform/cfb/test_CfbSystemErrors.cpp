// What the system said when it refused: a failed open, create or write keeps the system's error
// number in its status (and so the reason a message can give), and a new file that could not
// be written is not left behind.
#include "CfbBatch.h"
#include "CfbFile.h"
#include "TestMain.h"
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The file size limit stands in for a full disk: writes past it are refused (EFBIG).
bool LimitFileSize(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// Exit codes of the helpers: 0 as expected; 10 + n for the step that went wrong.
constexpr int kCannotLimit = 9;

} // namespace

// Creates argv[0] with room for less than its first sector.
KV_TEST_HELPER(cfb_create_without_room) {
    if (!LimitFileSize(100)) return kCannotLimit;
    Cfb::File f;
    const Cfb::Status s = Cfb::File::Create(args.value(0).toStdString(), f, false);
    if (s) return 10;
    if (s.Code != Cfb::Error::Io) return 11;
    if (s.SysError != EFBIG) return 12;
    return 0;
}

// Writes a stream larger than the room left; the write and every later one on the broken file
// say why.
KV_TEST_HELPER(cfb_write_without_room) {
    Cfb::File f;
    if (!Cfb::File::Create(args.value(0).toStdString(), f, false)) return 10;
    if (!LimitFileSize(16 * 1024)) return kCannotLimit;
    Cfb::Storage root = f.Root();
    Cfb::Stream st;
    if (!root.CreateStream(u"Big", st)) return 11;
    const std::string bytes(64 * 1024, 'x');
    const Cfb::Status written = st.Write(0, bytes.data(), bytes.size());
    if (written) return 12;
    if (written.Code != Cfb::Error::Io || written.SysError != EFBIG) return 13;
    Cfb::Stream again;
    const Cfb::Status later = root.CreateStream(u"More", again);
    if (later) return 14;
    if (later.SysError != EFBIG) return 15;
    return 0;
}

// A unit whose writing finds no room, ended by its destructor: Flush and Close say so, and the
// file on disk is the one the unit before it left, whole.
KV_TEST_HELPER(cfb_unit_without_room) {
    const std::string path = args.value(0).toStdString();
    {
        Cfb::File f;
        if (!Cfb::File::Create(path, f, false)) return 10;
        Cfb::Storage root = f.Root();
        Cfb::Stream small;
        if (!root.CreateStream(u"Small", small)) return 11;
        if (!small.Write(0, "kept", 4)) return 12;
        if (!LimitFileSize(QFileInfo(QString::fromStdString(path)).size() + 1024)) return kCannotLimit;
        {
            Cfb::Batch unit(f);
            Cfb::Stream big;
            if (!root.CreateStream(u"Big", big)) return 13;
            // More sectors than one FAT sector describes: the unit grows the FAT as well.
            const std::string bytes(96 * 1024, 'x');
            if (!big.Write(0, bytes.data(), bytes.size())) return 14;
        }
        const Cfb::Status flushed = f.Flush();
        if (flushed) return 15;
        if (flushed.SysError != EFBIG) return 16;
        if (f.Close()) return 17;
    }
    Cfb::File back;
    if (!Cfb::File::Open(path, true, back)) return 18;
    if (!back.CheckInvariants().empty()) return 19;
    Cfb::Storage root = back.Root();
    Cfb::Stream st;
    if (!root.OpenStream(u"Small", st)) return 20;
    if (root.OpenStream(u"Big", st)) return 21;
    return 0;
}

// One unit of a growing file: a storage named n with a stream of 4104 bytes (past the mini
// stream's cutoff) and a small one, and an element of the shared index rewritten in place.
bool CfbGrowthUnit(Cfb::File& f, int n, Cfb::Status& ended) {
    Cfb::Batch unit(f);
    Cfb::Storage root = f.Root(), stg;
    Cfb::Stream data, small, index;
    const std::string name = "P" + std::to_string(n);
    if (!root.CreateStorage(std::u16string(name.begin(), name.end()), stg)) return false;
    const std::string bytes(4104, char('a' + n % 26));
    if (!stg.CreateStream(u"Data", data) || !data.Write(0, bytes.data(), bytes.size())) return false;
    if (!stg.CreateStream(u"Small", small) || !small.Write(0, "12345678", 8)) return false;
    if (!root.OpenStream(u"Index", index) || !index.Write(4 * uint64_t(n), &n, 4)) return false;
    ended = unit.End();
    return true;
}

// Grows argv[0] by thirty units, then by one more with room for only argv[1] more bytes: that
// unit fails and says why.
KV_TEST_HELPER(cfb_growth_unit_without_room) {
    Cfb::File f;
    if (!Cfb::File::Create(args.value(0).toStdString(), f, false)) return 10;
    {
        Cfb::Stream index;
        const std::string zeros(400, '\0');
        if (!f.Root().CreateStream(u"Index", index) || !index.Write(0, zeros.data(), zeros.size())) return 11;
    }
    Cfb::Status ended;
    for (int n = 1; n <= 30; ++n)
        if (!CfbGrowthUnit(f, n, ended) || !ended) return 12;
    struct stat st {};
    if (::stat(args.value(0).toLocal8Bit().constData(), &st) != 0) return 13;
    if (!LimitFileSize(rlim_t(st.st_size) + args.value(1).toULongLong())) return kCannotLimit;
    if (CfbGrowthUnit(f, 31, ended) && ended) return 14;
    if (ended.SysError != EFBIG) return 15;
    f.Close();
    return 0;
}

// Opens argv[0] as a user who may not read it.
KV_TEST_HELPER(cfb_open_unreadable) {
    if (!TestMain::LeaveRoot()) return kCannotLimit;
    Cfb::File f;
    const Cfb::Status s = Cfb::File::Open(args.value(0).toStdString(), true, f);
    if (s) return 10;
    if (s.Code != Cfb::Error::Io) return 11;
    if (s.SysError != EACCES) return 12;
    return 0;
}

TEST(CfbSystemErrors, ACreationWithoutRoomSaysWhyAndLeavesNoFile) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/new.kvm");
    EXPECT_EQ(TestMain::RunHelper(QStringLiteral("cfb_create_without_room"), {path}), 0);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(CfbSystemErrors, AWriteWithoutRoomSaysWhyAndSoDoesTheBrokenFile) {
    QTemporaryDir dir;
    EXPECT_EQ(TestMain::RunHelper(QStringLiteral("cfb_write_without_room"), {dir.path() + QStringLiteral("/big.kvm")}), 0);
}

TEST(CfbSystemErrors, AUnitEndedWithoutRoomIsReportedAndLeavesTheFileWhole) {
    QTemporaryDir dir;
    EXPECT_EQ(TestMain::RunHelper(QStringLiteral("cfb_unit_without_room"), {dir.path() + QStringLiteral("/unit.kvm")}), 0);
}

TEST(CfbSystemErrors, AnOpenRefusedByPermissionsSaysWhy) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/private.kvm");
    {
        Cfb::File f;
        ASSERT_TRUE(Cfb::File::Create(path.toStdString(), f, false).Ok());
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
    EXPECT_EQ(TestMain::RunHelper(QStringLiteral("cfb_open_unreadable"), {path}), 0);
}

TEST(CfbSystemErrors, ACreationThatFindsAFileLeavesItAlone) {
    // Only what the creation made is removed: an existing file it refused to replace stays.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/old.kvm");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("earlier");
    old.close();
    Cfb::File f;
    const Cfb::Status s = Cfb::File::Create(path.toStdString(), f, false);
    EXPECT_EQ(s.Code, Cfb::Error::AlreadyExists);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("earlier"));
}

// A unit the disk has no room for, wherever its writes would have run out, leaves the file as
// the last unit left it: its structures hold together on disk and hold every earlier unit.
TEST(CfbSystemErrors, AUnitWithoutRoomLeavesTheFileAsTheLastUnitLeftIt) {
    for (const int room : {0, 300, 700, 1024, 1500, 2600, 4100}) {
        SCOPED_TRACE(room);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/grown.kvm");
        ASSERT_EQ(TestMain::RunHelper(QStringLiteral("cfb_growth_unit_without_room"), {path, QString::number(room)}), 0);
        Cfb::File f;
        ASSERT_TRUE(Cfb::File::Open(path.toStdString(), true, f).Ok());
        const std::vector<std::string> problems = f.CheckInvariants();
        EXPECT_TRUE(problems.empty()) << problems.front();
        Cfb::Storage root = f.Root();
        for (int n = 1; n <= 31; ++n) {
            Cfb::Storage stg;
            const std::string name = "P" + std::to_string(n);
            const bool there = root.OpenStorage(std::u16string(name.begin(), name.end()), stg).Ok();
            EXPECT_EQ(there, n <= 30) << n;
            Cfb::Stream data;
            if (there) {
                ASSERT_TRUE(stg.OpenStream(u"Data", data).Ok()) << n;
                EXPECT_EQ(data.Size(), 4104u) << n;
            }
        }
    }
}
