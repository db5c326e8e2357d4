// What a refused open or make of a user's file says, whichever reader or writer met it: the
// engine's own refusal and the run-time error it becomes read the same.
#include "CfbFile.h"
#include "FileRefusal.h"
#include "MStorage.h"
#include "TestHome.h"
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <cerrno>
#include <functional>
#include <vector>

namespace {

using FileRefusal::Why;

class FileRefusalTest : public ::testing::Test {
protected:
    TestHome home;

    QString Path(const char* name) const { return home.Path() + QLatin1Char('/') + QLatin1String(name); }

    QString Write(const char* name, const QByteArray& bytes) const {
        QFile f(Path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return Path(name);
    }

    // A compound file with a stream large enough to need sectors of its own past the header.
    QByteArray SoundCompoundFile() const {
        const QString path = Path("sound.evq");
        Cfb::File f;
        EXPECT_TRUE(Cfb::File::Create(QFile::encodeName(path).toStdString(), f, true).Ok());
        Cfb::Storage root = f.Root();
        Cfb::Stream s;
        EXPECT_TRUE(root.CreateStream(u"Data", s).Ok());
        const QByteArray data(64 * 1024, 'd');
        EXPECT_TRUE(s.Write(0, data.constData(), static_cast<size_t>(data.size())).Ok());
        s = Cfb::Stream();
        EXPECT_TRUE(f.Close().Ok());
        QFile in(path);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        return in.readAll();
    }
};

// Each way a file can fail to open, met through the engine: the engine's refusal and the error
// the documents layer raises from it give the same reason.
TEST_F(FileRefusalTest, TheEnginesRefusalAndItsErrorGiveTheSameReason) {
    const QByteArray sound = SoundCompoundFile();
    QByteArray noSignature = sound;
    noSignature[0] = 'X';
    QByteArray badHeader = sound.left(1536);
    for (int i = 8; i < 512; ++i) badHeader[i] = char(0xEE);
    ASSERT_TRUE(QDir(home.Path()).mkpath(QStringLiteral("folder.evq")));
    // Another holder keeps the file for itself.
    const QString held = Write("held.evq", sound);
    Cfb::File holder;
    ASSERT_TRUE(Cfb::File::Open(QFile::encodeName(held).toStdString(), false, holder).Ok());
    struct Case {
        QString path;
        Why why;
    } cases[] = {
        {Write("empty.evq", QByteArray()), Why::Empty},
        {Write("text.evq", QByteArray("Decay 1\t12\r\n").repeated(200)), Why::NotThisKind},
        {Write("nosig.evq", noSignature), Why::NotThisKind},
        {Write("head.evq", sound.left(300)), Why::CutShort},
        // Its header whole and nothing after it: no FAT, no directory.
        {Write("headeronly.evq", sound.left(512)), Why::CutShort},
        // The engine's own code for a file that ends before the sectors it describes.
        {Write("half.evq", sound.left(sound.size() / 2)), Why::CutShort},
        {Write("header.evq", badHeader), Why::Damaged},
        {Path("gone.evq"), Why::Missing},
        {Path("folder.evq"), Why::Folder},
        {held, Why::InUse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        Cfb::Status why;
        ASSERT_EQ(MStorage::OpenStorageFile(c.path, why), nullptr);
        EXPECT_EQ(FileRefusal::Classify(why, c.path), c.why) << why.Text;
        const AppError raised = MStorage::PlatformError(why, QStringLiteral("test"));
        EXPECT_EQ(FileRefusal::Classify(raised, c.path), c.why) << raised.Number << ", " << raised.Description.toStdString();
    }
}

// A file cut short reads as cut short from its error number alone, whatever the engine's words.
TEST_F(FileRefusalTest, ACutShortFileIsToldByTheEnginesCodeNotItsWords) {
    const QString path = Write("cut.evq", SoundCompoundFile().left(4096));
    for (const char* text : {"A FAT sector lies outside the compound file", "anything else"}) {
        Cfb::Status why;
        why.Code = Cfb::Error::Truncated;
        why.Text = text;
        EXPECT_EQ(FileRefusal::Classify(why, path), Why::CutShort) << text;
        EXPECT_EQ(FileRefusal::Classify(MStorage::PlatformError(why, QStringLiteral("test")), path), Why::CutShort) << text;
    }
    // A structure broken inside a whole file is damage, not a cut.
    Cfb::Status broken;
    broken.Code = Cfb::Error::Corrupt;
    broken.Text = "A directory entry points outside the directory";
    EXPECT_EQ(FileRefusal::Classify(broken, Write("whole.evq", SoundCompoundFile())), Why::Damaged);
}

// A value read past its end: in a whole compound file (the engine tells one that ends early
// itself) a stream shorter than its value is damage; a text file ended before its reader's line.
TEST_F(FileRefusalTest, AValueReadPastItsEndIsCutShortOnlyWhereTheFileEndsEarly) {
    const AppError pastEnd(62, QStringLiteral("ReadData"), QStringLiteral("Input past end of file"));
    EXPECT_EQ(FileRefusal::Classify(pastEnd, Write("whole.evq", SoundCompoundFile())), Why::Damaged);
    EXPECT_EQ(FileRefusal::Classify(pastEnd, Write("short.cal", QByteArray("0.05\r\n"))), Why::CutShort);
}

// The system's reason for a refused read or write is what the words say, not the number.
TEST_F(FileRefusalTest, TheSystemsReasonDecidesTheWords) {
    const QString file = Write("there.evq", QByteArray("x"));
    struct Case {
        bool writing;
        int sysError;
        QString path;
        Why why;
    } cases[] = {
        {false, EACCES, file, Why::NoPermission},
        {false, EIO, file, Why::Unreadable},
        {true, ENOSPC, file, Why::DiskFull},
        {true, EDQUOT, file, Why::DiskFull},
        {true, EACCES, file, Why::NoWritePermission},
        {true, ENOENT, file, Why::FolderMissing},
        {true, EROFS, file, Why::ReadOnlyDisk},
        {true, EIO, file, Why::Unwritable},
        // Without the system's reason, what is at the place.
        {true, 0, Path("no such folder/x.evq"), Why::FolderMissing},
        {true, 0, home.Path(), Why::Folder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " errno " + std::to_string(c.sysError));
        Cfb::Status status;
        status.Code = Cfb::Error::Io;
        status.SysError = c.sysError;
        const AppError e = MStorage::PlatformError(status, QStringLiteral("test"));
        EXPECT_EQ(e.SysError, c.sysError);
        EXPECT_EQ(c.writing ? FileRefusal::ClassifyWrite(e, c.path) : FileRefusal::Classify(e, c.path), c.why);
    }
}

// Each trouble reads differently, so the user can tell them apart; the kind asked for is named.
TEST_F(FileRefusalTest, EachReasonHasItsOwnWords) {
    EXPECT_EQ(FileRefusal::Words(Why::NotThisKind, QStringLiteral("a TRES file")), QStringLiteral("it is not a TRES file"));
    QStringList seen;
    for (Why why : {Why::Damaged, Why::CutShort, Why::Empty, Why::NotThisKind, Why::TooManyChannels, Why::InUse, Why::Missing,
                    Why::Folder, Why::NoPermission, Why::NoMemory, Why::Unreadable, Why::NoWritePermission, Why::FolderMissing,
                    Why::DiskFull, Why::ReadOnlyDisk, Why::Unwritable}) {
        const QString words = FileRefusal::Words(why, QStringLiteral("a TRES file"));
        EXPECT_FALSE(seen.contains(words)) << words.toStdString();
        seen << words;
    }
}

} // namespace
