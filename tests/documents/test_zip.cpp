// The zip archive wrappers over libzip: archives they make are read by Python's zipfile,
// archives Python makes are listed and extracted, and no entry is ever written outside the
// folder it is extracted into.
#include "AppError.h"
#include "CUnzip.h"
#include "CZip.h"
#include "TestHome.h"
#include "TestMain.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The system's interpreter first, as the install script provides it: a version manager's
// "python3" on the path may take seconds to start, and every check here starts one.
QString ZipInterpreter() {
    static const QString found = [] {
        for (const QString& py : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
            QProcess p;
            p.start(py, {QStringLiteral("-c"), QStringLiteral("import zipfile")});
            if (p.waitForFinished(TestMain::kOutsideProgramMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return py;
        }
        return QString();
    }();
    return found;
}

QString ZipPython(const QString& script, const QStringList& args, bool* ok) {
    QProcess p;
    p.start(ZipInterpreter(), QStringList{QStringLiteral("-c"), script} + args);
    *ok = p.waitForFinished(TestMain::kOutsideProgramMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromUtf8(*ok ? p.readAllStandardOutput() : p.readAllStandardError());
}

bool HaveZipPython() {
    return !ZipInterpreter().isEmpty();
}

void Put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray Get(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const char* kZipList = R"PY(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
for i in sorted(z.infolist(), key=lambda i: i.filename):
    print(i.filename, i.file_size, z.read(i.filename).decode() if not i.filename.endswith('/') else '')
)PY";

} // namespace

TEST(Zip, ArchivesAreReadByPythonsZipfile) {
    KV_REQUIRE_TOOL(HaveZipPython(), "python3");
    TestHome home;
    const QString base = home.Path() + QStringLiteral("/data");
    Put(base + QStringLiteral("/a.txt"), "alpha\r\n");
    Put(base + QStringLiteral("/sub/b.txt"), "beta");
    Put(base + QStringLiteral("/sub/c.dat"), "gamma");
    Put(base + QStringLiteral("/.hidden.txt"), "secret");

    CZip zip;
    zip.ZipFile = home.Path() + QStringLiteral("/out.zip");
    zip.BasePath = base;
    zip.AddFileSpec(QStringLiteral("*.txt"));
    EXPECT_EQ(zip.FileSpecCount(), 1);
    EXPECT_EQ(zip.FileSpec(1), QStringLiteral("*.txt"));
    EXPECT_THROW(zip.FileSpec(2), AppError);
    // By default: no folders, no recursion, no hidden files.
    EXPECT_EQ(zip.Zip(), 1);
    bool ok = false;
    EXPECT_EQ(ZipPython(QString::fromLatin1(kZipList), {zip.ZipFile}, &ok).toStdString(), "a.txt 7 alpha\r\n\n");
    ASSERT_TRUE(ok);

    // Folder names, folders and subfolders, line ends changed; added to the same archive.
    zip.StoreFolderNames = true;
    zip.StoreDirectories = true;
    zip.RecurseSubDirs = true;
    zip.ConvertCRLFToLF = true;
    EXPECT_EQ(zip.Zip(), 2);
    EXPECT_EQ(ZipPython(QString::fromLatin1(kZipList), {zip.ZipFile}, &ok).toStdString(),
              "a.txt 6 alpha\n\nsub/ 0 \nsub/b.txt 4 beta\n");

    // Delete by pattern; a fresh archive without appending holds only what is added now.
    zip.ClearFileSpecs();
    zip.AddFileSpec(QStringLiteral("b.txt"));
    EXPECT_EQ(zip.Delete(), 1);
    EXPECT_EQ(ZipPython(QString::fromLatin1(kZipList), {zip.ZipFile}, &ok).toStdString(), "a.txt 6 alpha\n\nsub/ 0 \n");
    zip.AllowAppend = false;
    zip.ClearFileSpecs();
    zip.AddFileSpec(QStringLiteral("sub/c.dat"));
    zip.MoveFiles = true;
    EXPECT_EQ(zip.Zip(), 1);
    EXPECT_EQ(ZipPython(QString::fromLatin1(kZipList), {zip.ZipFile}, &ok).toStdString(), "sub/ 0 \nsub/c.dat 5 gamma\n");
    EXPECT_FALSE(QFile::exists(base + QStringLiteral("/sub/c.dat")));
}

TEST(Zip, ListsAndExtractsAnArchiveMadeByPython) {
    KV_REQUIRE_TOOL(HaveZipPython(), "python3");
    TestHome home;
    const QString archive = home.Path() + QStringLiteral("/in.zip");
    bool ok = false;
    ZipPython(QStringLiteral("import sys, zipfile\n"
                             "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                             "z.writestr('top.txt', 'x' * 1000)\n"
                             "z.writestr('dir/my file.txt', 'line1\\nline2')\n"
                             "z.writestr(zipfile.ZipInfo('stored.bin'), b'abc', compress_type=zipfile.ZIP_STORED)\n"),
              {archive}, &ok);
    ASSERT_TRUE(ok);
    CUnzip unzip;
    unzip.SetZipFile(archive);
    ASSERT_EQ(unzip.Directory(), 3);
    const qint32 top = unzip.FindFile(QStringLiteral("TOP.TXT"));
    ASSERT_GT(top, 0);
    EXPECT_EQ(unzip.FileSize(top), 1000);
    EXPECT_LT(unzip.FilePackedSize(top), 100);
    EXPECT_GT(unzip.FileCompressionRatio(top), 90);
    EXPECT_EQ(unzip.FileCompressionMethod(top), QStringLiteral("Deflated"));
    EXPECT_FALSE(unzip.FileEncrypted(top));
    const qint32 mine = unzip.FindFile(QStringLiteral("dir/my file.txt"));
    EXPECT_EQ(unzip.FileName(mine), QStringLiteral("my file.txt"));
    EXPECT_EQ(unzip.FileDirectory(mine), QStringLiteral("dir"));
    EXPECT_EQ(unzip.FileCompressionMethod(unzip.FindFile(QStringLiteral("stored.bin"))), QStringLiteral("Stored"));
    unzip.CaseSensitiveFileNames = true;
    EXPECT_EQ(unzip.FindFile(QStringLiteral("TOP.TXT")), 0);

    // Only the selected file, its folder dropped, spaces as underscores, line ends CR LF.
    unzip.UnzipFolder = home.Path() + QStringLiteral("/out");
    unzip.SetFileSelected(mine, true);
    unzip.UseFolderNames = false;
    unzip.SpaceToUnderScore = true;
    unzip.ConvertCRToCRLF = true;
    EXPECT_EQ(unzip.UnZip(), 1);
    EXPECT_EQ(Get(home.Path() + QStringLiteral("/out/my_file.txt")), QByteArray("line1\r\nline2"));
    EXPECT_FALSE(QFile::exists(home.Path() + QStringLiteral("/out/top.txt")));

    // Every file, folders kept; an existing file is kept unless overwriting is asked for.
    unzip.SetFileSelected(mine, false);
    unzip.UseFolderNames = true;
    unzip.SpaceToUnderScore = false;
    unzip.ConvertCRToCRLF = false;
    Put(home.Path() + QStringLiteral("/out/top.txt"), "mine");
    EXPECT_EQ(unzip.UnZip(), 2);
    EXPECT_EQ(Get(home.Path() + QStringLiteral("/out/top.txt")), QByteArray("mine"));
    EXPECT_EQ(Get(home.Path() + QStringLiteral("/out/dir/my file.txt")), QByteArray("line1\nline2"));
    unzip.OverwriteExisting = true;
    EXPECT_EQ(unzip.UnZip(), 3);
    EXPECT_EQ(Get(home.Path() + QStringLiteral("/out/top.txt")).size(), 1000);

    // Testing reads every entry and writes nothing.
    unzip.TestZip = true;
    unzip.UnzipFolder = home.Path() + QStringLiteral("/tested");
    EXPECT_EQ(unzip.UnZip(), 3);
    EXPECT_FALSE(QFileInfo::exists(home.Path() + QStringLiteral("/tested")));

    qint32 major = 0, minor = 0, revision = 0;
    QDateTime date;
    QString extra;
    CUnzip::GetVersion(major, minor, revision, date, extra);
    EXPECT_GE(major, 1);
    EXPECT_TRUE(extra.startsWith(QStringLiteral("libzip ")));
}

TEST(Zip, EntriesThatWouldLeaveTheFolderAreRefused) {
    KV_REQUIRE_TOOL(HaveZipPython(), "python3");
    TestHome home;
    const std::vector<const char*> names{"../escape.txt", "/tmp/absolute.txt", "a/../../escape.txt", "C:/drive.txt"};
    // Python writes every archive in one run: a good entry, then one whose name leaves the folder.
    QStringList made;
    for (size_t i = 0; i < names.size(); ++i)
        made << home.Path() + QStringLiteral("/evil%1.zip").arg(i) << QString::fromLatin1(names[i]);
    bool ok = false;
    ZipPython(QStringLiteral("import sys, zipfile\n"
                             "for archive, name in zip(sys.argv[1::2], sys.argv[2::2]):\n"
                             "    z = zipfile.ZipFile(archive, 'w')\n"
                             "    z.writestr('good.txt', 'fine')\n"
                             "    i = zipfile.ZipInfo('x')\n"
                             "    i.filename = name\n"
                             "    z.writestr(i, 'bad')\n"
                             "    z.close()\n"),
              made, &ok);
    ASSERT_TRUE(ok);
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        CUnzip unzip;
        unzip.SetZipFile(made[qsizetype(2 * i)]);
        unzip.UnzipFolder = home.Path() + QStringLiteral("/inside/folder");
        EXPECT_THROW(unzip.UnZip(), AppError);
        // Nothing of the archive was written, the good entry neither.
        EXPECT_FALSE(QFile::exists(home.Path() + QStringLiteral("/inside/folder/good.txt")));
        EXPECT_FALSE(QFile::exists(home.Path() + QStringLiteral("/inside/escape.txt")));
        EXPECT_FALSE(QFile::exists(home.Path() + QStringLiteral("/escape.txt")));
    }
    // A link inside the folder that points out of it is not followed.
    const QString folder = home.Path() + QStringLiteral("/linked");
    QDir().mkpath(folder);
    QDir().mkpath(home.Path() + QStringLiteral("/elsewhere"));
    ASSERT_TRUE(QFile::link(home.Path() + QStringLiteral("/elsewhere"), folder + QStringLiteral("/out")));
    const QString archive = home.Path() + QStringLiteral("/link.zip");
    ok = false;
    ZipPython(QStringLiteral("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\nz.writestr('out/x.txt', 'x')\n"),
              {archive}, &ok);
    ASSERT_TRUE(ok);
    CUnzip unzip;
    unzip.SetZipFile(archive);
    unzip.UnzipFolder = folder;
    EXPECT_THROW(unzip.UnZip(), AppError);
    EXPECT_FALSE(QFile::exists(home.Path() + QStringLiteral("/elsewhere/x.txt")));
}
