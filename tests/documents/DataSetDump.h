#pragma once
// A canonical text form of a compound file for layout tests: one line per element in the
// order the storage lists its children, depth first. A storage is "<path>/", a stream
// "<path> <bytes as lower-case hex>". The property-set streams (names starting with \x05) are
// left out: the summary is checked on its own. The same text is made by an independent reader
// (python3-olefile), so a file that only our engine can read does not pass.
#include "TestMain.h"
#include "CfbFile.h"
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace DataSetDump {

inline QString Name(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

inline void DumpStorage(Cfb::Storage& stg, const QString& prefix, QStringList& out) {
    std::vector<Cfb::StatInfo> children;
    if (!stg.Enumerate(children)) {
        out << prefix + QStringLiteral("<unreadable>");
        return;
    }
    for (const Cfb::StatInfo& c : children) {
        const QString name = Name(c.Name);
        if (name.startsWith(QChar(5))) continue;
        const QString path = prefix + name;
        if (c.Type == Cfb::ElementType::Storage) {
            out << path + QLatin1Char('/');
            Cfb::Storage child;
            if (stg.OpenStorage(c.Name, child)) DumpStorage(child, path + QLatin1Char('/'), out);
        } else {
            Cfb::Stream s;
            QByteArray bytes;
            if (stg.OpenStream(c.Name, s)) {
                bytes.resize(static_cast<qsizetype>(s.Size()));
                size_t got = 0;
                s.Read(0, bytes.data(), bytes.size(), &got);
                bytes.resize(static_cast<qsizetype>(got));
            }
            out << path + QLatin1Char(' ') + QString::fromLatin1(bytes.toHex());
        }
    }
}

// The dump of a file through our engine (read-only).
inline QStringList Dump(const QString& path) {
    QStringList out;
    Cfb::File f;
    if (!Cfb::File::Open(QFile::encodeName(path).toStdString(), true, f)) return {QStringLiteral("<cannot open>")};
    Cfb::Storage root = f.Root();
    DumpStorage(root, QString(), out);
    return out;
}

// Only the lines whose path starts with one of the prefixes.
inline QStringList Select(const QStringList& dump, const QStringList& prefixes) {
    QStringList out;
    for (const QString& line : dump)
        for (const QString& p : prefixes)
            if (line.startsWith(p)) {
                out << line;
                break;
            }
    return out;
}

// Structure only: every line cut at its first blank.
inline QStringList Paths(const QStringList& dump) {
    QStringList out;
    for (const QString& line : dump) out << line.section(QLatin1Char(' '), 0, 0);
    return out;
}

// A golden text: one line per element; blank lines and leading blanks ignored.
inline QStringList Golden(const char* text) {
    QStringList out;
    for (const QString& line : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

inline QString PythonWithOlefile() {
    for (const QString& py : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess p;
        p.start(py, {QStringLiteral("-c"), QStringLiteral("import olefile")});
        if (p.waitForFinished(TestMain::kOutsideProgramMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return py;
    }
    return {};
}

// The dump made by python3-olefile. olefile lists in its own order, so both sides are sorted
// by the caller when compared. Empty when olefile is not there.
inline QStringList OlefileDump(const QString& path) {
    const QString py = PythonWithOlefile();
    if (py.isEmpty()) return {};
    static const char* kScript = R"PY(
import sys, olefile
o = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
for e in o.listdir(streams=True, storages=True):
    if e[-1].startswith('\x05'):
        continue
    t = o.get_type(e)
    if t == olefile.STGTY_STORAGE:
        print('/'.join(e) + '/')
    else:
        print('/'.join(e) + ' ' + o.openstream(e).read().hex())
)PY";
    QProcess p;
    p.start(py, {QStringLiteral("-c"), QString::fromLatin1(kScript), path});
    if (!p.waitForFinished(TestMain::kOutsideProgramMs) || p.exitCode() != 0) return {QStringLiteral("<olefile failed> ") + QString::fromUtf8(p.readAllStandardError())};
    QStringList out;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (!line.isEmpty()) out << line;
    return out;
}

// Our dump and olefile's agree (as sets of lines). Skips without olefile (fails in CI).
inline void ExpectOlefileAgrees(const QString& path) {
    QStringList theirs = OlefileDump(path);
    KV_REQUIRE_TOOL(!theirs.isEmpty(), "python3-olefile");
    QStringList ours = Dump(path);
    ours.sort();
    theirs.sort();
    EXPECT_EQ(ours.join(QLatin1Char('\n')).toStdString(), theirs.join(QLatin1Char('\n')).toStdString());
}

}
