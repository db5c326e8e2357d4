// The engine's operations, checked against a model after the file is reopened.
#include "CfbTestUtil.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

using namespace CfbTest;
using Cfb::Error;

namespace {

class CfbEngine : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string Path(const char* name = "t.kvm") { return (dir.path() + "/" + name).toStdString(); }
    static uint64_t FileSize(const std::string& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
    }
    void Reopen(Cfb::File& f, const std::string& p) {
        ASSERT_TRUE(f.Close().Ok());
        Cfb::Status s = Cfb::File::Open(p, false, f);
        ASSERT_TRUE(s.Ok()) << s.Text;
        EXPECT_EQ(ProblemsText(f.CheckInvariants()), "");
    }
};

TEST_F(CfbEngine, StreamsAcrossTheCutoffSurviveReopen) {
    Cfb::File f;
    ASSERT_TRUE(Cfb::File::Create(Path(), f).Ok());
    Node model;
    // Sizes on both sides of the mini-stream cutoff and of sector boundaries.
    const size_t sizes[] = {0, 1, 63, 64, 65, 511, 512, 4095, 4096, 4097, 70000};
    {
        Cfb::Storage root = f.Root();
        for (size_t i = 0; i < std::size(sizes); ++i) {
            std::u16string name = U("s" + std::to_string(sizes[i]));
            Cfb::Stream st;
            ASSERT_TRUE(root.CreateStream(name, st).Ok());
            std::string data = Pattern(sizes[i], uint32_t(i));
            ASSERT_TRUE(st.Write(0, data.data(), data.size()).Ok());
            Node leaf;
            leaf.IsStorage = false;
            leaf.Data = data;
            model.Kids[name] = leaf;
        }
    }
    EXPECT_EQ(ProblemsText(f.CheckInvariants()), "");
    Reopen(f, Path());
    EXPECT_EQ(Diff(model, Dump(f)), "");
}

TEST_F(CfbEngine, GrowAndShrinkMigrateBetweenMiniAndRegularSectors) {
    Cfb::File f;
    ASSERT_TRUE(Cfb::File::Create(Path(), f).Ok());
    Cfb::Storage root = f.Root();
    Cfb::Stream st;
    ASSERT_TRUE(root.CreateStream(u"data", st).Ok());
    std::string expect;
    struct Step { uint64_t Offset; size_t Len; uint64_t SetSize; };
    // Writes that cross the cutoff upwards, SetSize down below it and up again (gap reads 0).
    const Step steps[] = {{0, 100, 0}, {3000, 2000, 0}, {0, 0, 1000}, {0, 0, 9000}, {8990, 20, 0},
                          {0, 0, 4096}, {0, 0, 4095}, {50000, 10, 0}, {0, 0, 0}, {10, 5, 0}};
    uint32_t seed = 1;
    for (const Step& s : steps) {
        if (s.Len) {
            std::string data = Pattern(s.Len, seed++);
            ASSERT_TRUE(st.Write(s.Offset, data.data(), data.size()).Ok());
            if (expect.size() < s.Offset + s.Len) expect.resize(size_t(s.Offset + s.Len), '\0');
            expect.replace(size_t(s.Offset), s.Len, data);
        } else {
            ASSERT_TRUE(st.SetSize(s.SetSize).Ok());
            expect.resize(size_t(s.SetSize), '\0');
        }
        ASSERT_EQ(st.Size(), expect.size());
        ASSERT_EQ(ReadAll(st), expect);
        ASSERT_EQ(ProblemsText(f.CheckInvariants()), "");
    }
    st.Close();
    root.Close();
    Reopen(f, Path());
    Cfb::Storage r2 = f.Root();
    ASSERT_TRUE(r2.OpenStream(u"data", st).Ok());
    EXPECT_EQ(ReadAll(st), expect);
}

TEST_F(CfbEngine, ShrinkingExposesZerosNotOldBytesWhenGrownAgain) {
    Cfb::File f;
    ASSERT_TRUE(Cfb::File::Create(Path(), f).Ok());
    Cfb::Storage root = f.Root();
    for (size_t big : {size_t(3000), size_t(20000)}) {
        Cfb::Stream st;
        ASSERT_TRUE(root.CreateStream(u"x", st, true).Ok());
        std::string ff(big, '\xFF');
        ASSERT_TRUE(st.Write(0, ff.data(), ff.size()).Ok());
        ASSERT_TRUE(st.SetSize(10).Ok());
        ASSERT_TRUE(st.SetSize(big).Ok());
        std::string back = ReadAll(st);
        EXPECT_EQ(back.substr(0, 10), std::string(10, '\xFF'));
        EXPECT_EQ(back.substr(10), std::string(big - 10, '\0')) << big;
    }
}

TEST_F(CfbEngine, FreedSectorsAreReused) {
    Cfb::File f;
    ASSERT_TRUE(Cfb::File::Create(Path(), f).Ok());
    Cfb::Storage root = f.Root();
    std::string data = Pattern(200000, 7);
    for (int round = 0; round < 5; ++round) {
        Cfb::Stream a, b;
        ASSERT_TRUE(root.CreateStream(u"a", a, true).Ok());
        ASSERT_TRUE(a.Write(0, data.data(), data.size()).Ok());
        ASSERT_TRUE(root.CreateStream(u"b", b, true).Ok());
        ASSERT_TRUE(b.Write(0, data.data(), 3000).Ok());
        a.Close();
        b.Close();
        ASSERT_TRUE(root.DestroyElement(u"a").Ok());
        ASSERT_TRUE(root.DestroyElement(u"b").Ok());
    }
    // One round's worth of space, not five.
    EXPECT_LT(FileSize(Path()), 200000u + 20000u);
    EXPECT_EQ(ProblemsText(f.CheckInvariants()), "");
}

TEST_F(CfbEngine, EnumerationFollowsTheFormatsOrder) {
    Cfb::File f;
    ASSERT_TRUE(Cfb::File::Create(Path(), f).Ok());
    Cfb::Storage root = f.Root();
    const char* names[] = {"bb", "B", "a", "Aaa", "abc", "Z", "zz", "c1", "C2"};
    for (const char* n : names) {
        Cfb::Stream st;
        ASSERT_TRUE(root.CreateStream(U(n), st).Ok());
    }
    std::vector<Cfb::StatInfo> kids;
    ASSERT_TRUE(root.Enumerate(kids).Ok());
    std::vector<std::string> got;
    for (auto& k : kids) got.push_back(N(k.Name));
    EXPECT_EQ(got, (std::vector<std::string>{"a", "B", "Z", "bb", "c1", "C2", "zz", "Aaa", "abc"}));
    // Names match without regard to case, both for lookup and for clashes.
    Cfb::Stream st;
    EXPECT_TRUE(root.OpenStream(u"AAA", st).Ok());
    Cfb::Stream dup;
    EXPECT_EQ(root.CreateStream(u"BB", dup).Code, Error::AlreadyExists);
}

TEST_F(CfbEngine, ElementRulesAreEnforced) {
    Cfb::File f;
    ASSERT_TRUE(Cfb::File::Create(Path(), f).Ok());
    Cfb::Storage root = f.Root();
    Cfb::Storage sub;
    ASSERT_TRUE(root.CreateStorage(u"sub", sub).Ok());
    Cfb::Stream inner;
    ASSERT_TRUE(sub.CreateStream(u"inner", inner).Ok());

    Cfb::Storage again;
    EXPECT_EQ(root.OpenStorage(u"sub", again).Code, Error::ElementInUse);
    Cfb::Stream inner2;
    EXPECT_EQ(sub.OpenStream(u"inner", inner2).Code, Error::ElementInUse);
    // An open element or a storage holding one is neither destroyed, renamed nor moved.
    EXPECT_EQ(sub.DestroyElement(u"inner").Code, Error::ElementInUse);
    EXPECT_EQ(root.DestroyElement(u"sub").Code, Error::ElementInUse);
    EXPECT_EQ(root.RenameElement(u"sub", u"other").Code, Error::ElementInUse);
    inner.Close();
    sub.Close();

    Cfb::Stream s;
    EXPECT_EQ(root.OpenStream(u"sub", s).Code, Error::NotFound);
    EXPECT_EQ(root.OpenStream(u"missing", s).Code, Error::NotFound);
    for (const char* bad : {"", "a/b", "a\\b", "a:b", "a!b", "0123456789012345678901234567890X"})
        EXPECT_EQ(root.CreateStream(U(bad), s).Code, Error::InvalidName) << bad;
    EXPECT_TRUE(root.CreateStream(U("0123456789012345678901234567890"), s).Ok()); // 31 is the most
    s.Close();

    // Replace destroys the old element and all it holds.
    ASSERT_TRUE(root.CreateStream(u"sub", s, true).Ok());
    s.Close();
    Cfb::StatInfo info;
    ASSERT_TRUE(root.StatElement(u"sub", info).Ok());
    EXPECT_EQ(info.Type, Cfb::ElementType::Stream);
    EXPECT_EQ(ProblemsText(f.CheckInvariants()), "");
}

TEST_F(CfbEngine, RenameMoveAndCopyWithinAndAcrossFiles) {
    Cfb::File f, g;
    ASSERT_TRUE(Cfb::File::Create(Path("a.kvm"), f).Ok());
    ASSERT_TRUE(Cfb::File::Create(Path("b.kvm"), g).Ok());
    Node tree;
    Node& s1 = tree.Kids[u"S1"];
    Node leaf;
    leaf.IsStorage = false;
    leaf.Data = Pattern(5000, 1);
    s1.Kids[u"big"] = leaf;
    leaf.Data = Pattern(100, 2);
    s1.Kids[u"small"] = leaf;
    s1.Kids[u"deeper"].Kids[u"x"] = leaf;
    tree.Kids[u"S2"];
    {
        Cfb::Storage root = f.Root();
        WriteTree(root, tree);
        Cfb::Clsid cls{};
        cls[0] = 0x42;
        Cfb::Storage s1h;
        ASSERT_TRUE(root.OpenStorage(u"S1", s1h).Ok());
        ASSERT_TRUE(s1h.SetClass(cls).Ok());
        s1h.Close();

        ASSERT_TRUE(root.RenameElement(u"S1", u"First").Ok());
        tree.Kids[u"First"] = tree.Kids[u"S1"];
        tree.Kids.erase(u"S1");
        EXPECT_EQ(root.RenameElement(u"First", u"s2").Code, Error::AlreadyExists);

        Cfb::Storage s2;
        ASSERT_TRUE(root.OpenStorage(u"S2", s2).Ok());
        // Copy within the file, then move within it (the moved storage keeps its contents).
        ASSERT_TRUE(root.MoveElementTo(u"First", s2, u"Copy", true).Ok());
        tree.Kids[u"S2"].Kids[u"Copy"] = tree.Kids[u"First"];
        Cfb::Storage first;
        ASSERT_TRUE(root.OpenStorage(u"First", first).Ok());
        ASSERT_TRUE(first.MoveElementTo(u"big", s2, u"moved", false).Ok());
        first.Close();
        tree.Kids[u"S2"].Kids[u"moved"] = tree.Kids[u"First"].Kids[u"big"];
        tree.Kids[u"First"].Kids.erase(u"big");
        // A storage cannot go into itself.
        EXPECT_EQ(root.MoveElementTo(u"S2", s2, u"loop", true).Code, Error::InvalidArgument);
        s2.Close();
        Cfb::Storage s2b;
        ASSERT_TRUE(root.OpenStorage(u"S2", s2b).Ok());
        Cfb::Storage copyH;
        ASSERT_TRUE(s2b.OpenStorage(u"Copy", copyH).Ok());
        EXPECT_EQ(root.MoveElementTo(u"First", copyH, u"x", false).Ok(), true);
        tree.Kids[u"S2"].Kids[u"Copy"].Kids[u"x"] = tree.Kids[u"First"];
        tree.Kids.erase(u"First");
        copyH.Close();
        s2b.Close();
        Cfb::Storage again;
        ASSERT_TRUE(root.OpenStorage(u"S2", again).Ok());
        Cfb::Storage self;
        ASSERT_TRUE(again.OpenStorage(u"Copy", self).Ok());
        EXPECT_EQ(again.MoveElementTo(u"Copy", self, u"y", true).Code, Error::InvalidArgument);
        self.Close();
        again.Close();

        // Across files: move the whole S2 into g, and copy it back as S3.
        Cfb::Storage groot = g.Root();
        ASSERT_TRUE(root.MoveElementTo(u"S2", groot, u"Moved", false).Ok());
        Cfb::Storage gm;
        ASSERT_TRUE(groot.OpenStorage(u"Moved", gm).Ok());
        Cfb::StatInfo st;
        ASSERT_TRUE(gm.Stat(st).Ok());
        gm.Close();
        ASSERT_TRUE(groot.MoveElementTo(u"Moved", root, u"S3", true).Ok());
    }
    Node gtree;
    gtree.Kids[u"Moved"] = tree.Kids[u"S2"];
    tree.Kids[u"S3"] = tree.Kids[u"S2"];
    tree.Kids.erase(u"S2");
    Reopen(f, Path("a.kvm"));
    Reopen(g, Path("b.kvm"));
    EXPECT_EQ(Diff(tree, Dump(f)), "");
    EXPECT_EQ(Diff(gtree, Dump(g)), "");
    Cfb::Storage root = f.Root();
    Cfb::StatInfo st;
    ASSERT_TRUE(root.StatElement(u"S3", st).Ok());
    EXPECT_EQ(st.Type, Cfb::ElementType::Storage);

    // CopyTo merges storages and replaces streams.
    Cfb::Storage groot = g.Root();
    ASSERT_TRUE(root.CopyTo(groot).Ok());
    for (auto& [k, v] : tree.Kids) gtree.Kids[k] = v;
    EXPECT_EQ(Diff(gtree, Dump(g)), "");
    EXPECT_EQ(ProblemsText(g.CheckInvariants()), "");
}

TEST_F(CfbEngine, StatReportsClassAndTimes) {
    Cfb::File f;
    ASSERT_TRUE(Cfb::File::Create(Path(), f).Ok());
    {
        Cfb::Storage root = f.Root();
        Cfb::Storage s;
        ASSERT_TRUE(root.CreateStorage(u"s", s).Ok());
        Cfb::Clsid c{};
        for (int i = 0; i < 16; ++i) c[i] = uint8_t(i + 1);
        ASSERT_TRUE(s.SetClass(c).Ok());
        ASSERT_TRUE(s.SetTimes(111, 222).Ok());
        ASSERT_TRUE(s.SetStateBits(5).Ok());
    }
    Reopen(f, Path());
    Cfb::Storage root = f.Root();
    Cfb::StatInfo st;
    ASSERT_TRUE(root.StatElement(u"S", st).Ok());
    EXPECT_EQ(st.Name, u"s");
    EXPECT_EQ(st.Class[0], 1);
    EXPECT_EQ(st.Class[15], 16);
    EXPECT_EQ(st.Created, 111u);
    EXPECT_EQ(st.Modified, 222u);
    EXPECT_EQ(st.StateBits, 5u);
}

TEST_F(CfbEngine, SecondOpenOfTheSameFileIsRefusedInProcess) {
    Cfb::File f, g;
    ASSERT_TRUE(Cfb::File::Create(Path(), f).Ok());
    EXPECT_EQ(Cfb::File::Open(Path(), true, g).Code, Error::FileInUse);
    EXPECT_EQ(Cfb::File::Create(Path(), g).Code, Error::FileInUse);
    // Through another name of the same file too.
    ASSERT_EQ(::link(Path().c_str(), Path("alias.kvm").c_str()), 0);
    EXPECT_EQ(Cfb::File::Open(Path("alias.kvm"), false, g).Code, Error::FileInUse);
    f.Close();
    EXPECT_TRUE(Cfb::File::Open(Path("alias.kvm"), false, g).Ok());
    Cfb::File h;
    EXPECT_EQ(Cfb::File::Open(Path("missing.kvm"), false, h).Code, Error::NotFound);
}

TEST_F(CfbEngine, ReadOnlyAndClosedHandlesRefuseWork) {
    Cfb::File f;
    ASSERT_TRUE(Cfb::File::Create(Path(), f).Ok());
    {
        Cfb::Storage root = f.Root();
        Cfb::Stream st;
        ASSERT_TRUE(root.CreateStream(u"s", st).Ok());
        ASSERT_TRUE(st.Write(0, "abc", 3).Ok());
    }
    f.Close();
    ASSERT_TRUE(Cfb::File::Open(Path(), true, f).Ok());
    Cfb::Storage root = f.Root();
    Cfb::Stream st;
    ASSERT_TRUE(root.OpenStream(u"s", st).Ok());
    EXPECT_EQ(st.Write(0, "x", 1).Code, Error::ReadOnly);
    EXPECT_EQ(root.DestroyElement(u"s").Code, Error::ReadOnly);
    Cfb::Stream other;
    EXPECT_EQ(root.CreateStream(u"t", other).Code, Error::ReadOnly);
    f.Close();
    char c;
    size_t got;
    EXPECT_EQ(st.Read(0, &c, 1, &got).Code, Error::Closed);
    std::vector<Cfb::StatInfo> kids;
    EXPECT_EQ(root.Enumerate(kids).Code, Error::Closed);
}

TEST_F(CfbEngine, GrowthPastTheVersion3LimitIsRefusedAndTheFileStaysValid) {
    // A sparse 2 GB file is cheap in memory-backed storage; a disk file system is slower.
    QTemporaryDir shm(QStringLiteral("/dev/shm/kv_cfb_XXXXXX"));
    const std::string path = shm.isValid() ? (shm.path() + "/big.kvm").toStdString() : Path();
    Cfb::File f;
    ASSERT_TRUE(Cfb::File::Create(path, f).Ok());
    Cfb::Storage root = f.Root();
    Cfb::Stream st;
    ASSERT_TRUE(root.CreateStream(u"huge", st).Ok());
    // Grown sectors past the end are not written, so this stays sparse and quick.
    ASSERT_TRUE(st.SetSize(0x7E000000).Ok());
    // With its FAT, 0x7F000000 bytes of data no longer fit below the limit.
    Cfb::Status s = st.SetSize(0x7F000000);
    EXPECT_EQ(s.Code, Error::TooLarge);
    EXPECT_NE(s.Text.find("2 GB"), std::string::npos);
    EXPECT_EQ(st.Write(0x7E000000, "x", 1).Code, Error::None);
    std::string chunk(16 << 20, 'a');
    EXPECT_EQ(st.Write(0x7E000000, chunk.data(), chunk.size()).Code, Error::TooLarge);
    // Step up to the limit: the last step is refused cleanly, never half done.
    uint64_t size = st.Size();
    Cfb::Status step;
    while ((step = st.SetSize(size + (256 << 10))).Ok()) size += 256 << 10;
    EXPECT_EQ(step.Code, Error::TooLarge);
    EXPECT_EQ(st.Size(), size);
    EXPECT_GT(size, 0x7EF00000u); // data plus its FAT fill the 2 GB
    Cfb::Stream small;
    ASSERT_TRUE(root.CreateStream(u"small", small).Ok());
    EXPECT_TRUE(small.Write(0, "ok", 2).Ok()); // the file still works
    small.Close();
    st.Close();
    root.Close();
    Reopen(f, path);
    EXPECT_LE(FileSize(path), Cfb::kMaxFileSizeV3);
    Cfb::Storage r = f.Root();
    Cfb::StatInfo info;
    ASSERT_TRUE(r.StatElement(u"huge", info).Ok());
    EXPECT_EQ(info.Size, size);
}

// Random operation sequences against the model, reopening the file every few steps.
TEST_F(CfbEngine, RandomOperationSequencesMatchTheModel) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&](size_t n) { return size_t(rng() % n); };
        const std::string path = Path(("r" + std::to_string(seed) + ".kvm").c_str());
        Cfb::File f;
        ASSERT_TRUE(Cfb::File::Create(path, f).Ok());
        Node model;
        // Enough names that storages hold a few dozen children, so deletes need tree repairs.
        std::vector<std::string> pool = {"a", "B", "cc", "Data", "x1", "LongerName", "e", "f", "g", "h"};
        for (int i = 0; i < 40; ++i) pool.push_back((i % 3 ? "s" : "Curve") + std::to_string(i * 7));
        // All storages of the model, as paths.
        auto storages = [&] {
            std::vector<std::vector<std::u16string>> out{{}};
            for (size_t i = 0; i < out.size(); ++i) {
                const Node* n = &model;
                for (auto& p : out[i]) n = &n->Kids.at(p);
                for (auto& [k, v] : n->Kids)
                    if (v.IsStorage) {
                        auto q = out[i];
                        q.push_back(k);
                        out.push_back(q);
                    }
            }
            return out;
        };
        auto nodeAt = [&](const std::vector<std::u16string>& p) {
            Node* n = &model;
            for (auto& k : p) n = &n->Kids.at(k);
            return n;
        };
        for (int step = 0; step < 1500; ++step) {
            auto all = storages();
            auto where = all[pick(all.size())];
            Node* here = nodeAt(where);
            std::vector<Cfb::Storage> chain;
            ASSERT_TRUE(OpenPath(f, where, chain));
            Cfb::Storage& s = chain.back();
            std::u16string name = U(pool[pick(pool.size())]);
            // Use the model's spelling of an existing name half of the time.
            auto existing = here->Kids.find(name);
            const int op = int(pick(9));
            if (op <= 3) { // write into a (new or existing) stream
                Cfb::Stream st;
                bool isStream = existing != here->Kids.end() && !existing->second.IsStorage;
                if (existing != here->Kids.end() && !isStream) continue;
                if (isStream) {
                    ASSERT_TRUE(s.OpenStream(name, st).Ok());
                } else {
                    ASSERT_TRUE(s.CreateStream(name, st).Ok());
                    here->Kids[name].IsStorage = false;
                }
                Node& leaf = here->Kids.find(name)->second;
                const size_t len = pick(3) == 0 ? pick(20000) : pick(5000);
                const size_t off = leaf.Data.empty() ? 0 : pick(leaf.Data.size() + 100);
                std::string data = Pattern(len, uint32_t(step + seed * 1000));
                ASSERT_TRUE(st.Write(off, data.data(), data.size()).Ok());
                if (len) {
                    if (leaf.Data.size() < off + len) leaf.Data.resize(off + len, '\0');
                    leaf.Data.replace(off, len, data);
                }
            } else if (op == 4) { // resize
                if (existing == here->Kids.end() || existing->second.IsStorage) continue;
                Cfb::Stream st;
                ASSERT_TRUE(s.OpenStream(name, st).Ok());
                const size_t n = pick(2) ? pick(6000) : pick(30000);
                ASSERT_TRUE(st.SetSize(n).Ok());
                existing->second.Data.resize(n, '\0');
            } else if (op == 5) { // new storage
                if (existing != here->Kids.end()) continue;
                Cfb::Storage sub;
                ASSERT_TRUE(s.CreateStorage(name, sub).Ok());
                here->Kids[name];
            } else if (op == 6) { // destroy
                if (existing == here->Kids.end()) continue;
                ASSERT_TRUE(s.DestroyElement(name).Ok());
                here->Kids.erase(existing);
            } else if (op == 7) { // rename
                if (existing == here->Kids.end()) continue;
                std::u16string to = U(pool[pick(pool.size())]) + u"_";
                if (here->Kids.count(to)) continue;
                ASSERT_TRUE(s.RenameElement(name, to).Ok());
                Node moved = existing->second;
                here->Kids.erase(existing);
                here->Kids[to] = moved;
            } else { // move or copy to another storage
                if (existing == here->Kids.end()) continue;
                auto target = all[pick(all.size())];
                // Not into itself or below itself.
                auto self = where;
                self.push_back(existing->first);
                if (target.size() >= self.size() && std::equal(self.begin(), self.end(), target.begin())) continue;
                std::u16string to = name + u"m";
                Node* dest = nodeAt(target);
                if (dest->Kids.count(to)) continue;
                const bool copy = pick(2);
                chain.clear();
                std::vector<Cfb::Storage> src, dst;
                if (target == where) {
                    ASSERT_TRUE(OpenPath(f, where, src));
                    ASSERT_TRUE(src.back().MoveElementTo(name, src.back(), to, copy).Ok());
                } else {
                    // Open the two paths; they may share a prefix, which is opened once.
                    ASSERT_TRUE(OpenPath(f, where, src));
                    std::vector<Cfb::Storage> tail;
                    size_t common = 0;
                    while (common < where.size() && common < target.size() && where[common] == target[common]) ++common;
                    Cfb::Storage* base = &src[common];
                    std::vector<Cfb::Storage> extra;
                    for (size_t i = common; i < target.size(); ++i) {
                        Cfb::Storage next;
                        Cfb::Storage& from = extra.empty() ? *base : extra.back();
                        ASSERT_TRUE(from.OpenStorage(target[i], next).Ok());
                        extra.push_back(std::move(next));
                    }
                    Cfb::Storage& d = extra.empty() ? *base : extra.back();
                    Cfb::Status ms = src.back().MoveElementTo(name, d, to, copy);
                    ASSERT_TRUE(ms.Ok()) << ms.Text;
                }
                Node moved = existing->second;
                if (!copy) here->Kids.erase(existing);
                dest->Kids[to] = moved;
            }
            chain.clear();
            if (step % 100 == 99) {
                Reopen(f, path);
                ASSERT_EQ(Diff(model, Dump(f)), "") << "step " << step;
            }
        }
        Reopen(f, path);
        EXPECT_EQ(Diff(model, Dump(f)), "");
    }
}

} // namespace
