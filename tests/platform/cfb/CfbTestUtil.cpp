/*
 * Implements the compound-file test helpers. Dump and DumpStorage read a Cfb file into a Node
 * tree, Diff reports the first place two trees part, and WriteTree builds a file from a tree.
 * Describe flattens a tree into the same lines the embedded olefile script prints, so OlefileViews
 * can set the engine's view beside python3-olefile's. PythonWithOlefile finds an interpreter once,
 * and RunTool runs it under a time limit, failing the test on any standard error output.
 */
#include "CfbTestUtil.h"
#include "TestMain.h"
#include <QCryptographicHash>
#include <QProcess>
#include <gtest/gtest.h>

namespace CfbTest {

// Each byte becomes one code unit, so only ASCII input gives the intended name.
std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string N(const std::u16string& s) {
    std::string out;
    // Every code unit at or above 0x80 prints as '?', so two different non-ASCII names can read
    // alike in a message.
    for (char16_t c : s) out.push_back(c < 0x80 ? char(c) : '?');
    return out;
}

std::string Pattern(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    // The seed is scrambled by a multiply and add before the xorshift steps, so the same length
    // and seed always give the same bytes, and neighbouring seeds start far apart.
    uint32_t x = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = char(x & 0xFF);
    }
    return s;
}

std::string ReadAll(Cfb::Stream& s) {
    std::string out(size_t(s.Size()), '\0');
    size_t got = 0;
    // One read of the whole stream from offset 0; a failed or short read is only an expectation
    // failure, and the zero-filled buffer is still returned.
    Cfb::Status st = s.Read(0, out.data(), out.size(), &got);
    EXPECT_TRUE(st.Ok()) << st.Text;
    EXPECT_EQ(got, out.size());
    return out;
}

Node DumpStorage(Cfb::Storage& s) {
    Node n;
    std::vector<Cfb::StatInfo> kids;
    Cfb::Status st = s.Enumerate(kids);
    EXPECT_TRUE(st.Ok()) << st.Text;
    // Children must come strictly ascending by CompareNames, the same order NameLess gives
    // Node.Kids, so a duplicate name also fails here.
    for (size_t i = 1; i < kids.size(); ++i)
        EXPECT_LT(Cfb::CompareNames(kids[i - 1].Name, kids[i].Name), 0) << "enumeration order";
    for (const auto& k : kids) {
        if (k.Type == Cfb::ElementType::Storage) {
            Cfb::Storage sub;
            st = s.OpenStorage(k.Name, sub);
            EXPECT_TRUE(st.Ok()) << st.Text;
            // A storage that fails to open is left out of the tree, so Diff then reports it
            // missing.
            if (st) n.Kids[k.Name] = DumpStorage(sub);
        } else {
            Cfb::Stream sub;
            st = s.OpenStream(k.Name, sub);
            EXPECT_TRUE(st.Ok()) << st.Text;
            Node leaf;
            leaf.IsStorage = false;
            if (st) {
                // The size from enumeration must match the size of the opened stream.
                EXPECT_EQ(sub.Size(), k.Size);
                leaf.Data = ReadAll(sub);
            }
            n.Kids[k.Name] = std::move(leaf);
        }
    }
    return n;
}

Node Dump(Cfb::File& f) {
    Cfb::Storage root = f.Root();
    return DumpStorage(root);
}

// Both maps are ordered by NameLess, so walking them in step finds the first mismatch depth-first;
// for example, expected {A,B} against actual {A} reaches the end of actual with B left and returns
// "/: missing B".
std::string Diff(const Node& e, const Node& a, const std::string& path) {
    if (e.IsStorage != a.IsStorage) return path + ": kind differs";
    if (!e.IsStorage) {
        if (e.Data.size() != a.Data.size())
            return path + ": size " + std::to_string(a.Data.size()) + " expected " + std::to_string(e.Data.size());
        if (e.Data != a.Data) return path + ": bytes differ";
        return {};
    }
    auto i = e.Kids.begin();
    auto j = a.Kids.begin();
    for (; i != e.Kids.end() && j != a.Kids.end(); ++i, ++j) {
        if (i->first != j->first) return path + ": child " + N(j->first) + " expected " + N(i->first);
        std::string d = Diff(i->second, j->second, path + N(i->first) + "/");
        if (!d.empty()) return d;
    }
    if (i != e.Kids.end()) return path + ": missing " + N(i->first);
    if (j != a.Kids.end()) return path + ": unexpected " + N(j->first);
    return {};
}

// chain[0] is the root and chain[k] the storage named by path[k-1]; an empty path gives just the
// root, and on failure chain keeps the storages opened so far.
bool OpenPath(Cfb::File& f, const std::vector<std::u16string>& path, std::vector<Cfb::Storage>& chain) {
    chain.clear();
    chain.push_back(f.Root());
    for (const auto& name : path) {
        Cfb::Storage next;
        if (!chain.back().OpenStorage(name, next)) return false;
        chain.push_back(std::move(next));
    }
    return true;
}

// Children are created in map order; an ASSERT failure returns from this call only, leaving later
// siblings unwritten. Empty streams are created without a Write.
void WriteTree(Cfb::Storage& s, const Node& n) {
    for (const auto& [name, kid] : n.Kids) {
        if (kid.IsStorage) {
            Cfb::Storage sub;
            ASSERT_TRUE(s.CreateStorage(name, sub).Ok());
            WriteTree(sub, kid);
        } else {
            Cfb::Stream st;
            ASSERT_TRUE(s.CreateStream(name, st).Ok());
            if (!kid.Data.empty()) {
                ASSERT_TRUE(st.Write(0, kid.Data.data(), kid.Data.size()).Ok());
            }
        }
    }
}

std::string ProblemsText(const std::vector<std::string>& p) {
    std::string out;
    for (const auto& s : p) out += s + "\n";
    return out;
}

QString PythonWithOlefile() {
    // Asked once per program: every comparison with olefile needs the answer, and each question
    // starts an interpreter.
    static const QString found = [] {
        // The absolute path is tried before the PATH lookup; the first where the import succeeds
        // in time wins.
        for (const QString& py : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
            QProcess p;
            p.start(py, {QStringLiteral("-c"), QStringLiteral("import olefile")});
            if (p.waitForFinished(TestMain::kOutsideProgramMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return py;
        }
        return QString();
    }();
    return found;
}

std::string Md5(const std::string& s) {
    return QCryptographicHash::hash(QByteArray::fromRawData(s.data(), qsizetype(s.size())), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// Paths join with "/" and no leading slash, as the script's '/'.join does, and the set keeps the
// lines sorted.
void Describe(const Node& n, const std::string& prefix, std::set<std::string>& out) {
    for (const auto& [k, v] : n.Kids) {
        const std::string p = prefix.empty() ? N(k) : prefix + "/" + N(k);
        if (v.IsStorage) {
            out.insert("D " + p);
            Describe(v, p, out);
        } else {
            out.insert("F " + p + " " + std::to_string(v.Data.size()) + " " + Md5(v.Data));
        }
    }
}

QByteArray RunTool(const QString& prog, const QStringList& args, int* exitCode) {
    QProcess p;
    p.start(prog, args);
    if (!p.waitForFinished(TestMain::kOutsideProgramMs)) {
        p.kill();
        p.waitForFinished();
    }
    // A crash or a kill after the timeout reports exit code -1.
    if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    QByteArray err = p.readAllStandardError();
    if (!err.isEmpty()) ADD_FAILURE() << prog.toStdString() << ": " << err.toStdString();
    return p.readAllStandardOutput();
}

namespace {
const char* kCfbTestOlefileScript = R"(
import hashlib, sys, olefile
for path in sys.argv[1:]:
    print('=')
    o = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
    for e in o.listdir(streams=True, storages=True):
        p = '/'.join(e)
        if o.get_type(e) == olefile.STGTY_STREAM:
            d = o.openstream(e).read()
            print('F', p, len(d), hashlib.md5(d).hexdigest())
        else:
            print('D', p)
    o.close()
)";
} // namespace

std::set<std::string> OlefileView(const std::string& path) {
    // Safe to take element 0 because OlefileViews resizes its result to the number of paths.
    return OlefileViews({path}).at(0);
}

std::vector<std::set<std::string>> OlefileViews(const std::vector<std::string>& paths) {
    const QString py = PythonWithOlefile();
    QStringList args{QStringLiteral("-c"), QString::fromUtf8(kCfbTestOlefileScript)};
    for (const std::string& path : paths) args << QString::fromStdString(path);
    int code = 0;
    QByteArray out = RunTool(py, args, &code);
    EXPECT_EQ(code, 0);
    // One set per file, in the order given; a file olefile refused ends the list early.
    std::vector<std::set<std::string>> views;
    for (const QByteArray& l : out.split('\n')) {
        const QByteArray t = l.trimmed();
        // Lines before the first "=" are dropped.
        if (t == "=") views.emplace_back();
        else if (!t.isEmpty() && !views.empty()) views.back().insert(t.toStdString());
    }
    // Files olefile never reached get empty sets, so they compare as empty rather than falling out
    // of range.
    views.resize(paths.size());
    return views;
}

} // namespace CfbTest
