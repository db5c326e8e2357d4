// The working store temp.dat: written by the program and read back by an independent reader
// (python3-olefile) for its property sets and stream bytes; its replacement at start, the
// refusal to delete or write through anything but a regular file, and its lock.
#include "CurvesTestSupport.h"
#include "DataSetDump.h"
#include "MFile.h"
#include "MStorage.h"
#include "Storage.h"
#include "Stream.h"
#include "TestMain.h"
#include "../platform/cfb/CfbFile.h"
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace CurvesTest;
using DataSetDump::PythonWithOlefile;

namespace {
// Python run with the store's path as its only argument; props keeps only text and integer
// properties keyed by their id as a string, with byte strings stripped of trailing NULs and
// decoded as cp1252. docsections is the little-endian count at byte 24 of the document-summary
// stream. second_fmtid is the hex of bytes 48 to 64, the second section's format id. streams
// holds, under each name, the hex of every stream directly inside DiskStore.
const char* kReader = R"PY(
import json, struct, sys
import olefile
f = olefile.OleFileIO(sys.argv[1])
def props(name):
    out = {}
    for k, v in f.getproperties(name, convert_time=False).items():
        if isinstance(v, bytes):
            v = v.rstrip(b'\x00').decode('cp1252')
        if isinstance(v, (str, int)):
            out[str(k)] = v
    return out
raw = f.openstream('\x05DocumentSummaryInformation').read()
result = {
    'summary': props('\x05SummaryInformation'),
    'docsummary': props('\x05DocumentSummaryInformation'),
    'docsections': struct.unpack_from('<I', raw, 24)[0],
    'second_fmtid': raw[48:64].hex(),
    'storages': ['/'.join(e) for e in f.listdir(streams=False, storages=True)],
    'streams': {},
}
for e in f.listdir(streams=True, storages=False):
    if e[0] == 'DiskStore':
        result['streams'][e[1]] = f.openstream(e).read().hex()
print(json.dumps(result))
)PY";

// Returns an empty object when no interpreter is found, or when the script prints nothing
// parsable, so the caller's checks then fail rather than crash.
QJsonObject ReadWithOlefile(const QString& path) {
    const QString py = PythonWithOlefile();
    if (py.isEmpty()) {
        ADD_FAILURE() << "python3-olefile is needed to check temp.dat";
        return {};
    }
    QProcess p;
    p.start(py, {QStringLiteral("-c"), QString::fromUtf8(kReader), path});
    // The EXPECTs here do not stop the test: on a time-out or a failed run the stderr text is
    // reported and the JSON parse of whatever was printed still goes ahead.
    EXPECT_TRUE(p.waitForFinished(TestMain::kOutsideProgramMs));
    const QByteArray err = p.readAllStandardError();
    EXPECT_EQ(p.exitCode(), 0) << err.constData();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// memcpy copies the host's byte order, so this gives the little-endian bytes the reader sees only
// on a little-endian host.
QByteArray Le32(qint32 v) {
    QByteArray b(4, '\0');
    std::memcpy(b.data(), &v, 4);
    return b;
}

// The bytes of an array as the store keeps it: first index, last index, elements.
QByteArray Expected(const VbArray<float>& curve) {
    // For a 4096-channel curve with bounds 1 and 4096: 8 header bytes, then 4096 × 4 = 16384 float
    // bytes.
    QByteArray b = Le32(curve.LBound()) + Le32(curve.UBound());
    b.append(reinterpret_cast<const char*>(curve.data()), curve.Count() * 4);
    return b;
}

class WorkingStoreFile : public Fixture {
protected:
    QString TempDat() const { return home.Path() + "/temp.dat"; }
    // One DiskStore element per stream written, so this counts the curves the store has taken.
    static qint32 DiskStoreChildren() { return WorkingStore::DiskStore()->Elements().Count(); }
};
}

// Runs in a separate process, so its open meets the lock the program holds; exit code 3 means the
// file is in use, 0 opened, 1 any other failure.
KV_TEST_HELPER(open_working_store) {
    Cfb::File f;
    const Cfb::Status st = Cfb::File::Open(args.value(0).toStdString(), true, f);
    if (st.Code == Cfb::Error::FileInUse) return 3;
    return st.Ok() ? 0 : 1;
}

TEST_F(WorkingStoreFile, AnIndependentReaderSeesThePropertySetsAndTheCurves) {
    Settings(true, false);
    WorkingStore::InitDiskStore();
    ASSERT_EQ(WorkingStore::FilePath(), TempDat());

    CTreeItem plain;                     // 4096 channels, uncompressed
    plain.SetPlotIndex(1);
    const VbArray<float> decay = Ramp(4096, 3.25f);
    plain.SetData(decay);

    Settings(true, true);
    host.DataSize = 1024;
    CTreeItem coded;                     // 1024 zero channels, run-length coded
    coded.SetPlotIndex(2);
    coded.SetData(Zeros(1024));

    Settings(true, false);
    CTreeItem shrinking;                 // a shorter curve over a longer one
    shrinking.SetPlotIndex(16);
    shrinking.SetData(Ramp(4096));
    shrinking.SetData(Curve({5, 6, 7}));

    // Read only after all three items have written, so the file holds their final states.
    const QJsonObject r = ReadWithOlefile(TempDat());
    const QJsonObject summary = r["summary"].toObject();
    EXPECT_EQ(summary["1"].toInt(), 1252); // an ANSI set
    EXPECT_EQ(summary["2"].toString(), "Temporary Work File");
    EXPECT_EQ(summary["3"].toString(), "Valdane Corvel Aslit Kestrova");
    EXPECT_EQ(summary["6"].toString(),
              "This is a temporary workspace file.\r\nDo *NOT* delete this file while Kestrova is running.");
    EXPECT_EQ(summary["18"].toString(), "Kestrova");
    EXPECT_EQ(r["docsummary"].toObject()["15"].toString(), "Valdane Corvel Aslit");
    // The user-defined set is the second section of the document-summary stream.
    EXPECT_EQ(r["docsections"].toInt(), 2);
    EXPECT_EQ(r["second_fmtid"].toString(), "05d5cdd59c2e1b10939708002b2cf9ae");
    EXPECT_TRUE(r["storages"].toArray().contains("DiskStore"));

    const QJsonObject streams = r["streams"].toObject();
    // QJsonObject sorts its keys as strings, which is why "16" comes before "2".
    EXPECT_EQ(streams.keys(), (QStringList{"1", "16", "2"}));
    const QByteArray s1 = QByteArray::fromHex(streams["1"].toString().toLatin1());
    EXPECT_EQ(s1.size(), 8 + 16384);
    EXPECT_EQ(s1, Expected(decay)); // header 1 / 4096, then the floats

    const QByteArray s2 = QByteArray::fromHex(streams["2"].toString().toLatin1());
    // The bounds 1 and 64 count the 64 coded bytes, not the 1024 channels, which took 4096 bytes
    // before coding.
    ASSERT_EQ(s2.size(), 8 + 64);
    EXPECT_EQ(s2.left(8), Le32(1) + Le32(64));
    EXPECT_EQ(s2.mid(8, 4), QByteArray::fromHex("000000ff"));  // a run of 258 zero bytes

    const QByteArray s16 = QByteArray::fromHex(streams["16"].toString().toLatin1());
    EXPECT_EQ(s16.size(), 8 + 16384);                        // not shortened
    // 20 bytes: the header with bounds 1 and 3, then 3 floats × 4. The stream keeps the 16384
    // bytes of the earlier ramp past them, and Data() still returns only three values, read up to
    // the header's upper bound.
    EXPECT_EQ(s16.left(20), Expected(Curve({5, 6, 7})));     // the header ends the new content
    EXPECT_EQ(shrinking.Data(), Curve({5, 6, 7}));
}

// Reading an item that was never written must neither create a stream nor log a warning.
TEST_F(WorkingStoreFile, AMissingStreamReadsAsZerosOfTheCardSize) {
    Settings(true, true);
    WorkingStore::InitDiskStore();
    host.DataSize = 2048;
    CTreeItem item;
    item.SetPlotIndex(11);
    EXPECT_EQ(item.Data(), Zeros(2048));
    // The index one past the last channel still reads as zero.
    EXPECT_EQ(item.DataElement(2048), 0.0f);
    EXPECT_EQ(DiskStoreChildren(), 0);
    EXPECT_EQ(WarningCount(), 0);
}

TEST_F(WorkingStoreFile, EachStartReplacesTheOldStoreByAnEmptyOne) {
    // A leftover of an earlier run, and then the store of this run replaced at a reset.
    QFile junk(TempDat());
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("left over");
    junk.close();
    WorkingStore::InitDiskStore();
    EXPECT_TRUE(Logged("AFMain.InitDiskStore: previous diskstore killed"));
    EXPECT_TRUE(Logged("AFMain.InitDiskStore: OK"));
    EXPECT_EQ(DiskStoreChildren(), 0);

    Settings(true, false);
    CTreeItem item;
    item.SetPlotIndex(3);
    item.SetData(Ramp(4096));
    // The write makes the stream that the next InitDiskStore must drop along with the rest of the
    // store.
    EXPECT_EQ(DiskStoreChildren(), 1);
    WorkingStore::InitDiskStore();
    EXPECT_EQ(DiskStoreChildren(), 0);
    EXPECT_EQ(item.Data(), Zeros(4096)); // the measurement starts afresh
}

TEST_F(WorkingStoreFile, TheFileIsLockedWhileTheProgramHoldsIt) {
    WorkingStore::InitDiskStore();
    // Exit code 3 from the helper: its open finds the store locked while the program holds it.
    EXPECT_EQ(TestMain::RunHelper("open_working_store", {TempDat()}), 3);
    WorkingStore::Release();
    // After Release the same open succeeds, so the lock ends with the program's hold.
    EXPECT_EQ(TestMain::RunHelper("open_working_store", {TempDat()}), 0);
    EXPECT_TRUE(QFile::exists(TempDat())); // stays until the next start
}

// Each case plants something other than a regular file at temp.dat. InitDiskStore must then refuse
// with a fatal error, leaving the link's target and any file it would have created untouched.
TEST_F(WorkingStoreFile, OnlyARegularFileIsEverDeleted) {
    const QString victim = home.Path() + "/precious.evq";
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("user data");
    v.close();
    struct Case {
        const char* name;
        std::function<void()> plant;
    } cases[] = {
        {"link to a user's file", [&] { ASSERT_TRUE(QFile::link(victim, TempDat())); }},
        {"dangling link", [&] { ASSERT_TRUE(QFile::link(home.Path() + "/made-through-link", TempDat())); }},
        {"folder", [&] { ASSERT_TRUE(QDir(home.Path()).mkdir("temp.dat")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.plant();
        // The fatal error shows a message box; this queued answer closes it before FatalExit is
        // thrown.
        prompt.QueueMsgBox(Ui::OK);
        EXPECT_THROW(WorkingStore::InitDiskStore(), FatalExit);
        EXPECT_TRUE(Logged("MGlobals.FatalError: MFile.KillFile: failed to kill file " + TempDat()));
        // The dangling link's target must not come into being by the store writing through the
        // link.
        EXPECT_FALSE(QFile::exists(home.Path() + "/made-through-link"));
        EXPECT_EQ(WorkingStore::DiskStore(), nullptr);
        // Clears the planted entry before the next case: remove deletes a link itself, not its
        // target, and rmdir removes the folder.
        QFile::remove(TempDat());
        QDir(home.Path()).rmdir("temp.dat");
    }
    // The file the first link pointed at must still hold its original bytes after all three cases.
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), "user data");
}

TEST_F(WorkingStoreFile, AStoreHeldByAnotherProgramIsNotPulledFromUnderIt) {
    WorkingStore::InitDiskStore();
    WorkingStore::Release();
    // Another process's lock, as a second open file description would hold it.
    const int fd = ::open(TempDat().toLocal8Bit().constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // flock locks belong to an open file description, so this descriptor conflicts with the
    // program's own even within one process.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_THROW(WorkingStore::InitDiskStore(), FatalExit);
    // The refused start must leave the held file in place.
    EXPECT_TRUE(QFile::exists(TempDat()));
    ::close(fd);
    // With the lock gone, the same start deletes the leftover and goes on.
    WorkingStore::InitDiskStore();
    EXPECT_TRUE(Logged("AFMain.InitDiskStore: previous diskstore killed"));
}

TEST_F(WorkingStoreFile, DataSetSkeletonLaysOutTheCommonFrame) {
    const QString path = home.Path() + "/seq.evq";
    // Saved here and restored at the end, so later tests see the global range index unchanged.
    const qint16 oldRange = MGlobals::TACRangeIndex;
    // The table is filled only at the chosen index 3, so the TCal stream can only have taken its
    // value from that entry.
    MGlobals::TCalTable.ReDim(1, 15);
    MGlobals::TCalTable(3) = 0.0125f;
    MGlobals::TACRangeIndex = 3;
    {
        bool created = true;
        // Scoped so that the root is closed before the file is opened again below.
        auto root = MStorage::CreateStorageFile(path, created, true);
        ASSERT_TRUE(root->IsBound());
        MFile::CreateDataSetSkeleton(*root, "seq", QStringLiteral("Sequential TCSPC"));
    }
    {
        auto root = MStorage::OpenStorageFile(path);
        ASSERT_TRUE(root);
        QStringList names;
        for (const VBSTATSTG& e : root->Elements()) names << e.Name();
        for (const char* n : {"Information", "Prompts", "Decays", "Fits", "Version"}) EXPECT_TRUE(names.contains(n)) << n;
        EXPECT_EQ(root->OpenStream("Version")->ReadData(vbString).toString(), "version 1.0");
        auto info = root->OpenStorage("Information");
        EXPECT_EQ(info->OpenStream("Name")->ReadData(vbString).toString(), "seq");
        EXPECT_EQ(info->OpenStream("Measurement")->ReadData(vbString).toString(), QStringLiteral("Sequential TCSPC"));
        EXPECT_EQ(info->OpenStream("TCal")->ReadData(vbSingle).toFloat(), 0.0125f);
        // 4 bytes: a single float, with no length or type header before it.
        EXPECT_EQ(info->OpenStream("TCal")->Stat().Record().cbSize, 4u);
    }
    MGlobals::TACRangeIndex = oldRange;
}
