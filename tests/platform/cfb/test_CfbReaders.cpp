// Files written by the engine are read by independent readers (python3-olefile, libgsf's gsf
// tool), and a file written by libgsf is read and changed by the engine.
#include "TestMain.h"
#include "CfbTestUtil.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

using namespace CfbTest;

namespace {

// gsf list prints "d|f  [date time]  size  path"; streams are then read one by one. gsf lists
// a storage without children as an empty file, so those are taken from `storages`.
std::set<std::string> GsfView(const std::string& path, size_t maxCats, const std::set<std::string>& storages) {
    int code = 0;
    QByteArray out = RunTool(QStringLiteral("gsf"), {QStringLiteral("list"), QString::fromStdString(path)}, &code);
    EXPECT_EQ(code, 0);
    std::set<std::string> lines;
    size_t cats = 0;
    for (const QByteArray& raw : out.split('\n')) {
        QList<QByteArray> parts = raw.simplified().split(' ');
        if (parts.size() < 3 || (parts[0] != "d" && parts[0] != "f")) continue;
        const QString name = QString::fromUtf8(parts.last());
        if (name == QLatin1String("*root*")) continue;
        if (parts[0] == "d" || (parts[parts.size() - 2] == "0" && storages.count("D " + name.toStdString()))) {
            lines.insert("D " + name.toStdString());
            continue;
        }
        const std::string size = parts[parts.size() - 2].toStdString();
        std::string md5 = "-";
        if (cats++ < maxCats) {
            QByteArray data = RunTool(QStringLiteral("gsf"), {QStringLiteral("cat"), QString::fromStdString(path), name});
            md5 = Md5(data.toStdString());
        }
        lines.insert("F " + name.toStdString() + " " + size + " " + md5);
    }
    return lines;
}

class CfbReaders : public ::testing::Test {
protected:
    void SetUp() override {
        KV_REQUIRE_TOOL(!QStandardPaths::findExecutable(QStringLiteral("gsf")).isEmpty(), "gsf (libgsf-bin)");
    }
    QTemporaryDir dir;
    std::string Path(const char* n) { return (dir.path() + "/" + n).toStdString(); }
};

Node SampleTree() {
    Node t;
    const size_t sizes[] = {0, 1, 64, 100, 4095, 4096, 4097, 9000, 70000};
    for (size_t i = 0; i < std::size(sizes); ++i) {
        Node leaf;
        leaf.IsStorage = false;
        leaf.Data = Pattern(sizes[i], uint32_t(i + 1));
        t.Kids[U("Stream" + std::to_string(i))] = leaf;
        t.Kids[u"Nested"].Kids[U("Inner" + std::to_string(i))] = leaf;
    }
    t.Kids[u"Nested"].Kids[u"Deeper"].Kids[u"Empty"];
    // Enough children that the directory spans many sectors and the tree is deep.
    Node& many = t.Kids[u"Many"];
    for (int i = 0; i < 700; ++i) {
        Node leaf;
        leaf.IsStorage = false;
        leaf.Data = Pattern(size_t(i % 5) * 37, uint32_t(i));
        many.Kids[U("n" + std::to_string(i * 7919 % 1000))] = leaf;
    }
    return t;
}

TEST_F(CfbReaders, OlefileAndGsfReadWhatTheEngineWrites) {
    KV_REQUIRE_TOOL(!PythonWithOlefile().isEmpty(), "python3-olefile");
    Node model = SampleTree();
    const std::string path = Path("engine.kvm");
    {
        Cfb::File f;
        ASSERT_TRUE(Cfb::File::Create(path, f).Ok());
        Cfb::Storage root = f.Root();
        WriteTree(root, model);
        // Churn: destroy, rename and rewrite so that freed sectors and entries get reused.
        Cfb::Storage many;
        ASSERT_TRUE(root.OpenStorage(u"Many", many).Ok());
        for (int i = 0; i < 1000; i += 3) {
            std::u16string name = U("n" + std::to_string(i));
            if (model.Kids[u"Many"].Kids.erase(name)) {
                ASSERT_TRUE(many.DestroyElement(name).Ok());
            }
        }
        ASSERT_TRUE(root.DestroyElement(u"Stream7").Ok());
        model.Kids.erase(u"Stream7");
        ASSERT_TRUE(root.RenameElement(u"Stream8", u"Renamed").Ok());
        model.Kids[u"Renamed"] = model.Kids[u"Stream8"];
        model.Kids.erase(u"Stream8");
        Cfb::Stream st;
        ASSERT_TRUE(root.OpenStream(u"Stream5", st).Ok());
        ASSERT_TRUE(st.SetSize(10).Ok()); // regular -> mini
        model.Kids[u"Stream5"].Data.resize(10);
        ASSERT_EQ(ProblemsText(f.CheckInvariants()), "");
    }
    std::set<std::string> expected;
    Describe(model, "", expected);
    EXPECT_EQ(OlefileView(path), expected);

    // gsf reads every stream of the small part; the many small streams are only listed.
    std::set<std::string> gsf = GsfView(path, 60, expected);
    size_t cats = 0;
    std::set<std::string> expectedNoMd5;
    for (const std::string& l : expected) expectedNoMd5.insert(l[0] == 'F' ? l.substr(0, l.rfind(' ')) : l);
    for (const std::string& l : gsf) {
        if (l[0] == 'F' && l.size() > 2 && l.substr(l.size() - 2) == " -") {
            EXPECT_TRUE(expectedNoMd5.count(l.substr(0, l.size() - 2))) << l;
        } else {
            if (l[0] == 'F') ++cats;
            EXPECT_TRUE(expected.count(l)) << l;
        }
    }
    EXPECT_EQ(gsf.size(), expected.size());
    EXPECT_GT(cats, 0u);
}

TEST_F(CfbReaders, LargeFileWithDifatSectorsReadsBack) {
    KV_REQUIRE_TOOL(!PythonWithOlefile().isEmpty(), "python3-olefile");
    // More than 109 FAT sectors (about 7 MB of 512-byte sectors) needs DIFAT sectors.
    Node model;
    for (int i = 0; i < 3; ++i) {
        Node leaf;
        leaf.IsStorage = false;
        leaf.Data = Pattern(4 << 20, uint32_t(i + 50));
        model.Kids[U("big" + std::to_string(i))] = leaf;
    }
    const std::string path = Path("large.kvm");
    {
        Cfb::File f;
        ASSERT_TRUE(Cfb::File::Create(path, f).Ok());
        Cfb::Storage root = f.Root();
        WriteTree(root, model);
    }
    QFile file(QString::fromStdString(path));
    ASSERT_GT(file.size(), 10 << 20);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray header = file.read(512);
    const uint32_t numDifat = uint8_t(header[72]) | uint8_t(header[73]) << 8;
    EXPECT_GT(numDifat, 0u);
    std::set<std::string> expected;
    Describe(model, "", expected);
    EXPECT_EQ(OlefileView(path), expected);
    EXPECT_EQ(GsfView(path, 3, expected), expected);
}

TEST_F(CfbReaders, EngineReadsAndExtendsAFileWrittenByLibgsf) {
    // Source tree on disk, packed by gsf createole.
    QDir src(dir.path() + "/src");
    ASSERT_TRUE(QDir().mkpath(src.path() + "/sub"));
    Node model;
    auto put = [&](const QString& rel, const std::string& data) {
        QFile out(src.path() + "/" + rel);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data.data(), qint64(data.size()));
    };
    const std::string a = Pattern(300, 1), b = Pattern(10000, 2), c = Pattern(5000, 3);
    put("a.txt", a);
    put("sub/b.bin", b);
    put("sub/c.bin", c);
    model.Kids[u"a.txt"].IsStorage = false;
    model.Kids[u"a.txt"].Data = a;
    model.Kids[u"sub"].Kids[u"b.bin"].IsStorage = false;
    model.Kids[u"sub"].Kids[u"b.bin"].Data = b;
    model.Kids[u"sub"].Kids[u"c.bin"].IsStorage = false;
    model.Kids[u"sub"].Kids[u"c.bin"].Data = c;
    const std::string path = Path("gsf.ole");
    int code = 0;
    QProcess p;
    p.setWorkingDirectory(src.path());
    p.start(QStringLiteral("gsf"), {QStringLiteral("createole"), QString::fromStdString(path), QStringLiteral("a.txt"),
                                   QStringLiteral("sub")});
    ASSERT_TRUE(p.waitForFinished(TestMain::kOutsideProgramMs));
    code = p.exitCode();
    ASSERT_EQ(code, 0) << p.readAllStandardError().toStdString();

    Cfb::File f;
    Cfb::Status s = Cfb::File::Open(path, false, f);
    ASSERT_TRUE(s.Ok()) << s.Text;
    EXPECT_EQ(Diff(model, Dump(f)), "");
    // Change it in place, then let olefile read the result.
    {
        Cfb::Storage root = f.Root();
        Cfb::Storage sub;
        ASSERT_TRUE(root.OpenStorage(u"sub", sub).Ok());
        Cfb::Stream st;
        ASSERT_TRUE(sub.OpenStream(u"c.bin", st).Ok());
        std::string more = Pattern(3000, 9);
        ASSERT_TRUE(st.Write(4000, more.data(), more.size()).Ok());
        model.Kids[u"sub"].Kids[u"c.bin"].Data.resize(7000);
        model.Kids[u"sub"].Kids[u"c.bin"].Data.replace(4000, 3000, more);
        Cfb::Stream added;
        ASSERT_TRUE(root.CreateStream(u"added", added).Ok());
        ASSERT_TRUE(added.Write(0, "xyz", 3).Ok());
        model.Kids[u"added"].IsStorage = false;
        model.Kids[u"added"].Data = "xyz";
        ASSERT_TRUE(root.DestroyElement(u"a.txt").Ok());
        model.Kids.erase(u"a.txt");
        // libgsf colours every entry black; a tree is rebuilt balanced once it is changed.
        Cfb::Stream tmp;
        ASSERT_TRUE(sub.CreateStream(u"tmp", tmp).Ok());
        tmp.Close();
        ASSERT_TRUE(sub.DestroyElement(u"tmp").Ok());
    }
    EXPECT_EQ(ProblemsText(f.CheckInvariants()), "");
    f.Close();
    if (!PythonWithOlefile().isEmpty()) {
        std::set<std::string> expected;
        Describe(model, "", expected);
        EXPECT_EQ(OlefileView(path), expected);
    }
}

} // namespace
