// The read of a file by its name where anything may stand: each way of reading it (whole within
// a bound, its head, its tail, opened for the reader's own steps) never waits on a named pipe,
// reads no device, and names what stands there instead of a file.
#include "NoFileAtName.h"
#include "OwnFileRead.h"
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using OwnFileRead::Outcome;

QString Write(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

} // namespace

// Every way of reading answers NotAFile within moments for each kind of no file, with the kind
// in the user's words; a reader that waited on the pipe would be let go only after seconds.
TEST(OwnFileRead, EveryReadNamesWhatIsNoFileWithoutWaiting) {
    QTemporaryDir dir;
    const std::vector<std::pair<const char*, std::function<OwnFileRead::Result(const QString&)>>> reads{
        {"Read", [](const QString& p) { return OwnFileRead::Read(p, 1024); }},
        {"ReadHead", [](const QString& p) { return OwnFileRead::ReadHead(p, 16); }},
        {"ReadTail", [](const QString& p) { return OwnFileRead::ReadTail(p, 16); }},
        {"Open", [](const QString& p) {
             QFile f;
             OwnFileRead::Result r = OwnFileRead::Open(f, p);
             EXPECT_EQ(f.isOpen(), r.What == Outcome::Read);
             return r;
         }},
    };
    for (const NoFileAtName& c : EveryNoFileAtName()) {
        SCOPED_TRACE(c.Name);
        const QString path = dir.filePath(NoFileName(c, ""));
        ASSERT_TRUE(c.Make(QFile::encodeName(path)));
        const PipeRelease release(QFile::encodeName(path));
        EXPECT_EQ(OwnFileRead::NotAFile(path), QString::fromLatin1(c.Kind));
        for (const auto& [name, read] : reads) {
            SCOPED_TRACE(name);
            QElapsedTimer took;
            took.start();
            const OwnFileRead::Result r = read(path);
            EXPECT_LT(took.elapsed(), 2000);
            EXPECT_EQ(r.What, Outcome::NotAFile);
            EXPECT_TRUE(r.Bytes.isEmpty());
            EXPECT_EQ(OwnFileRead::Why(r), QStringLiteral("it is ") + QString::fromLatin1(c.Kind) + QStringLiteral(", not a file"));
        }
    }
}

// The head and the tail of a regular file, and all of a smaller one; nothing at the name is
// Missing, with the system's words; a regular file is no "no file".
TEST(OwnFileRead, HeadAndTailOfAFile) {
    QTemporaryDir dir;
    const QString path = Write(dir, "f.txt", "0123456789abcdef");
    const OwnFileRead::Result head = OwnFileRead::ReadHead(path, 4), tail = OwnFileRead::ReadTail(path, 4);
    EXPECT_EQ(head.What, Outcome::Read);
    EXPECT_EQ(head.Bytes, QByteArray("0123"));
    EXPECT_EQ(tail.What, Outcome::Read);
    EXPECT_EQ(tail.Bytes, QByteArray("cdef"));
    EXPECT_EQ(OwnFileRead::ReadHead(path, 100).Bytes, QByteArray("0123456789abcdef"));
    EXPECT_EQ(OwnFileRead::ReadTail(path, 100).Bytes, QByteArray("0123456789abcdef"));
    EXPECT_EQ(OwnFileRead::Read(path, 15).What, Outcome::TooLarge);
    EXPECT_EQ(OwnFileRead::NotAFile(path), QString());

    QFile opened;
    ASSERT_EQ(OwnFileRead::Open(opened, path).What, Outcome::Read);
    EXPECT_EQ(opened.readAll(), QByteArray("0123456789abcdef"));

    const OwnFileRead::Result gone = OwnFileRead::ReadTail(dir.filePath(QStringLiteral("gone")), 4);
    EXPECT_EQ(gone.What, Outcome::Missing);
    EXPECT_EQ(OwnFileRead::Why(gone), QStringLiteral("No such file or directory"));
    EXPECT_EQ(OwnFileRead::NotAFile(dir.filePath(QStringLiteral("gone"))), QString());
}
