// The SPC codec against the published layout: files written by an independent writer (a small
// Python script packing the header, X array, subfile headers and log block by hand) are read
// back, files we write are unpacked by the same script, and damaged files are refused.
#include "AppError.h"
#include "CSpcFile.h"
#include "TestHome.h"
#include "TestMain.h"
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Writes the sample files into argv[2], or prints the fields of the file argv[2] ("read").
const char* kSpcScript = R"PY(
import struct, sys, os

def header(flags, exp, npts, first, last, nsub, logoff=0, xtype=3, memo=b''):
    h = struct.pack('<BBBbIddIBBBBI9s9sH32s130s30sIIBBHf48sfIfB187s',
        flags, 0x4B, 0, exp, npts, first, last, nsub, xtype, 0, 0, 0, 0,
        b'', b'', 0, b'', memo, b'', logoff, 0, 0, 0, 0, 1.0, b'', 0.0, 0, 0.0, 0, b'')
    assert len(h) == 512
    return h

def sub(exp, index, z0=0.0, z1=0.0):
    return struct.pack('<BbHfffIIf4s', 0, exp, index, z0, z1, 0.0, 0, 0, 0.0, b'')

def log(text):
    t = text.encode('cp1252') + b'\0'
    return struct.pack('<IIIII44s', 64 + len(t), 4096, 64, 0, 0, b'') + t

def write(path, data):
    with open(path, 'wb') as f:
        f.write(data)

if sys.argv[1] == 'write':
    d = sys.argv[2]
    # XYY multifile, float Y, X running from 700 down to 300, three subfiles and a log.
    n = 401
    xs = [700.0 - i for i in range(n)]
    body = struct.pack('<%df' % n, *xs)
    for k in range(3):
        body += sub(-128, k, k, k + 0.5) + struct.pack('<%df' % n, *[k * 1000 + i for i in range(n)])
    head = header(0x84, -128, n, 700.0, 300.0, 3, 512 + len(body), memo=b'independent')
    write(os.path.join(d, 'xyy.spc'), head + body + log('File signature={KV:SS}\r\nStart: =300nm\r\n'))
    # Evenly spaced Y values as 32-bit integers scaled by 2^(exp-32), exp 17: y = int / 32768.
    n = 11
    ints = [i * 65536 for i in range(n)]
    write(os.path.join(d, 'even32.spc'), header(0x00, 17, n, 400.0, 500.0, 1) + sub(17, 0) + struct.pack('<%di' % n, *ints))
    # The same with 16-bit integers scaled by 2^(exp-16), exp 16: y = int.
    write(os.path.join(d, 'even16.spc'), header(0x01, 16, n, 400.0, 500.0, 1) + sub(16, 0) + struct.pack('<%dh' % n, *range(-5, 6)))
    # Every subfile its own X: several X axes.
    write(os.path.join(d, 'xyxy.spc'), header(0xC4, -128, 0, 0.0, 0.0, 2) + b'\0' * 64)
    # 801 points over 300..700 nm (a step of 0.5 nm).
    n = 801
    write(os.path.join(d, 'half.spc'), header(0x80, -128, n, 300.0, 700.0, 1) + struct.pack('<%df' % n, *[300 + i / 2 for i in range(n)]) + sub(-128, 0) + struct.pack('<%df' % n, *([1.0] * n)))
else:
    b = open(sys.argv[2], 'rb').read()
    flags, ver, exper, exp, npts, first, last, nsub, xt, yt, zt, post, date = struct.unpack_from('<BBBbIddIBBBBI', b, 0)
    memo = b[88:218].split(b'\0')[0].decode('cp1252')
    logoff = struct.unpack_from('<I', b, 248)[0]
    print('flags=%02x ver=%02x exp=%d npts=%d first=%g last=%g nsub=%d xtype=%d ytype=%d ztype=%d' % (flags, ver, exp, npts, first, last, nsub, xt, yt, zt))
    print('date=%d-%d-%d %d:%d' % (date >> 20, (date >> 16) & 15, (date >> 11) & 31, (date >> 6) & 31, date & 63))
    print('memo=' + memo)
    at = 512
    xs = struct.unpack_from('<%df' % npts, b, at); at += 4 * npts
    print('x=' + ','.join('%g' % v for v in xs))
    for k in range(nsub):
        sflags, sexp, sidx, z0, z1, noise = struct.unpack_from('<BbHfff', b, at); at += 32
        ys = struct.unpack_from('<%df' % npts, b, at); at += 4 * npts
        print('sub%d exp=%d index=%d z=%g..%g y=%s' % (k, sexp, sidx, z0, z1, ','.join('%g' % v for v in ys)))
    print('logoff_ok=%s' % (logoff == at))
    sizd, sizm, txto = struct.unpack_from('<III', b, logoff)
    print('log sizd_ok=%s txto=%d' % (sizd == len(b) - logoff, txto))
    for line in b[logoff + txto:].split(b'\0')[0].decode('cp1252').split('\r\n'):
        if line:
            print('log ' + line)
)PY";

// Runs the embedded script through python3 -c, so args become sys.argv[1] onward. ok is true only
// when the script finishes within the outside-program limit with exit code 0. On failure the
// standard error text is returned, so the assertion message carries the Python traceback;
// otherwise standard output is returned.
QString SpcPython(const QStringList& args, bool* ok) {
    QProcess p;
    p.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), QString::fromLatin1(kSpcScript)} + args);
    *ok = p.waitForFinished(TestMain::kOutsideProgramMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!*ok) return QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Probes for a python3 that can import struct. If the interpreter can't start, waitForFinished
// returns false.
bool HavePython() {
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral("import struct")});
    return p.waitForFinished(TestMain::kOutsideProgramMs) && p.exitCode() == 0;
}

} // namespace

TEST(SpcFile, ReadsFilesOfAnIndependentWriter) {
    KV_REQUIRE_TOOL(HavePython(), "python3");
    TestHome home;
    bool ok = false;
    // Writes xyy.spc, even32.spc, even16.spc, xyxy.spc and half.spc into the temporary home. Only
    // the first four are read below.
    const QString err = SpcPython({QStringLiteral("write"), home.Path()}, &ok);
    ASSERT_TRUE(ok) << err.toStdString();

    CSpcFile xyy;
    ASSERT_EQ(xyy.Load(home.Path() + QStringLiteral("/xyy.spc")), 0);
    // The script gives xyy.spc flags 0x84, even32 flags 0 and xyxy flags 0xC4. The reader reports
    // these as file types 1, 0 and 2.
    EXPECT_EQ(xyy.FileType(), 1);
    EXPECT_EQ(xyy.SubfileCount(), 3);
    EXPECT_EQ(xyy.PointCount(), 401);
    // X runs downward from 700 to 300, and first and last come back in stored order, not sorted.
    EXPECT_DOUBLE_EQ(xyy.FirstX(), 700.0);
    EXPECT_DOUBLE_EQ(xyy.LastX(), 300.0);
    // Subfile k holds k*1000 + i, so subfile 2 starts at 2000 and ends at 2400 for i = 400.
    xyy.SelectSubfile(2);
    const std::vector<float> y2 = xyy.YValues();
    ASSERT_EQ(y2.size(), 401u);
    EXPECT_FLOAT_EQ(y2[0], 2000.0f);
    EXPECT_FLOAT_EQ(y2[400], 2400.0f);
    EXPECT_EQ(xyy.Memo(), QStringLiteral("independent"));
    // The log text has two lines. The second, "Start: =300nm", splits at the equals sign into the
    // key "Start: " with its trailing space and the value "300nm".
    ASSERT_EQ(xyy.LogEntries().size(), 2u);
    EXPECT_EQ(xyy.LogEntries()[1].first, QStringLiteral("Start: "));
    EXPECT_EQ(xyy.LogEntries()[1].second, QStringLiteral("300nm"));

    CSpcFile even;
    ASSERT_EQ(even.Load(home.Path() + QStringLiteral("/even32.spc")), 0);
    EXPECT_EQ(even.FileType(), 0);
    // The X axis is built from first 400 and last 500 over 11 points, a step of 10, so index 10 is
    // 500.
    EXPECT_FLOAT_EQ(even.XValues()[10], 500.0f);
    EXPECT_FLOAT_EQ(even.YValues()[3], 6.0f);   // 3 x 65536 x 2^(17 - 32)

    CSpcFile shortY;
    ASSERT_EQ(shortY.Load(home.Path() + QStringLiteral("/even16.spc")), 0);
    // The 16-bit values -5..5 with exponent 16 are scaled by 2^0, so they come back unchanged.
    EXPECT_FLOAT_EQ(shortY.YValues()[0], -5.0f);
    EXPECT_FLOAT_EQ(shortY.YValues()[10], 5.0f);

    CSpcFile several;
    ASSERT_EQ(several.Load(home.Path() + QStringLiteral("/xyxy.spc")), 0);
    // xyxy.spc has zero points and only 64 zero bytes after its header, yet it loads. Only its
    // file type is checked.
    EXPECT_EQ(several.FileType(), 2);
}

TEST(SpcFile, WritesAnXyyMultifileTheIndependentReaderUnpacks) {
    KV_REQUIRE_TOOL(HavePython(), "python3");
    TestHome home;
    CSpcFile spc;
    CSpcFile::Settings s;
    // The stored date keeps minutes but not seconds, so the read-back at the end expects 15:09
    // without the 26 seconds.
    s.Date = QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26));
    s.Memo = QStringLiteral("Kestrova XYY multifile");
    spc.SetSettings(s);
    // Y values come first and X second: the dump shows x=300,301,302 and sub0 y=10,20,30.
    spc.AddFirstSubfile({10, 20, 30}, {300, 301, 302});
    // Later subfiles give only Y and share the first subfile's X axis, making the XYY multifile
    // the dump reports.
    spc.AddSubfile({1.5f, 2.5f, 3.5f});
    // Sets the Z range of the subfile just added. The first subfile's z=0..0.5 in the dump comes
    // from the writer without any such call.
    spc.SetLastSubfileZ(2.0f, 2.5f);
    spc.AddSubfile({0.25f, 0.5f, 0.75f});
    spc.SetLastSubfileZ(3.0f, 3.5f);
    spc.AddLogEntry(QStringLiteral("File signature"), QStringLiteral("{KV:SS}"));
    spc.AddLogEntry(QStringLiteral("Start: "), QStringLiteral("300nm"));
    const QString path = home.Path() + QStringLiteral("/ours.spc");
    spc.Save(path);
    bool ok = false;
    const QString dump = SpcPython({QStringLiteral("read"), path}, &ok);
    ASSERT_TRUE(ok) << dump.toStdString();
    // The expected dump pins the header fields, including exponent -128 for float Y. It also pins
    // subfile indices 0..2, that the log block begins right after the last subfile, that its size
    // runs to the end of the file, and that the text starts 64 bytes into the block.
    EXPECT_EQ(dump.toStdString(),
              "flags=84 ver=4b exp=-128 npts=3 first=300 last=302 nsub=3 xtype=3 ytype=0 ztype=5\n"
              "date=2026-3-14 15:9\n"
              "memo=Kestrova XYY multifile\n"
              "x=300,301,302\n"
              "sub0 exp=-128 index=0 z=0..0.5 y=10,20,30\n"
              "sub1 exp=-128 index=1 z=2..2.5 y=1.5,2.5,3.5\n"
              "sub2 exp=-128 index=2 z=3..3.5 y=0.25,0.5,0.75\n"
              "logoff_ok=True\n"
              "log sizd_ok=True txto=64\n"
              "log File signature={KV:SS}\n"
              "log Start: =300nm\n");
    // And our reader takes it back.
    CSpcFile back;
    ASSERT_EQ(back.Load(path), 0);
    EXPECT_EQ(back.SubfileCount(), 3);
    back.SelectSubfile(1);
    EXPECT_EQ(back.YValues(), (std::vector<float>{1.5f, 2.5f, 3.5f}));
    // The comparison uses a time without seconds, matching the minute resolution of the stored
    // date.
    EXPECT_EQ(back.Date(), QDateTime(QDate(2026, 3, 14), QTime(15, 9)));
}

// Encodes a valid single-subfile file in memory and patches fields at fixed offsets. Each damaged
// copy must be refused, while the unpatched bytes load.
TEST(SpcFile, DamagedFilesAreRefused) {
    CSpcFile spc;
    spc.AddFirstSubfile({1, 2, 3, 4}, {400, 401, 402, 403});
    spc.AddLogEntry(QStringLiteral("k"), QStringLiteral("v"));
    const QByteArray valid = spc.Encode();
    // Copies the valid bytes and overwrites them from the offset on, keeping the total length.
    const auto patched = [&](int at, QByteArray bytes) {
        QByteArray b = valid;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    // Offsets follow the script's little-endian header layout: 1 is the version byte, 4 the point
    // count, 24 the subfile count and 248 the log offset. 0x200 puts the log at 512, right where
    // the data begins. The truncated case keeps the header, four X floats, one subfile header and
    // two of the four Y floats.
    const struct { const char* name; QByteArray bytes; } cases[] = {
        {"shorter than a header", valid.left(511)},
        {"old format", patched(1, QByteArray(1, char(0x4D)))},
        {"points beyond the file", patched(4, QByteArray("\xff\xff\xff\x0f", 4))},
        {"no points", patched(4, QByteArray(4, '\0'))},
        {"subfiles beyond the file", patched(24, QByteArray("\x00\x00\x01\x00", 4))},
        {"no subfiles in a multifile", patched(24, QByteArray(4, '\0'))},
        {"log block beyond the end", patched(248, QByteArray("\xff\xff\x00\x00", 4))},
        {"log block over the data", patched(248, QByteArray("\x00\x02\x00\x00", 4))},
        {"truncated data", valid.left(512 + 16 + 32 + 8)},
    };
    for (const auto& c : cases) {
        CSpcFile r;
        // Each kind of damage, whether a size, a count or an offset, must give ErrNotSpc rather
        // than any other code.
        EXPECT_EQ(r.LoadBytes(c.bytes), CSpcFile::ErrNotSpc) << c.name;
    }
    CSpcFile r;
    // Confirms that the valid encoding is accepted, so the refusals above come from the patches
    // alone.
    EXPECT_EQ(r.LoadBytes(valid), 0);
    // A path that can't be opened gives the separate ErrCannotOpen, not ErrNotSpc.
    EXPECT_EQ(r.Load(QStringLiteral("/nonexistent/file.spc")), CSpcFile::ErrCannotOpen);
}
