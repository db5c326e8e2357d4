// Batches: a writer that dies inside a batch leaves a valid file holding every earlier batch
// whole and nothing of the batch it died in; a batch that ended is on disk.
#include "CfbBatch.h"
#include "CfbTestUtil.h"
#include "TestMain.h"
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <stdexcept>
#include <gtest/gtest.h>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

using namespace CfbTest;

namespace {

using BatchOp = std::function<void(Cfb::Storage& root, Node& model)>;

void BatchCheck(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

// The storage at `where` ("" the root, else one child of the root) and its model.
Cfb::Storage* BatchPlace(Cfb::Storage& root, Node& model, const std::u16string& where, Cfb::Storage& keep, Node*& m) {
    m = &model;
    if (where.empty()) return &root;
    BatchCheck(root.OpenStorage(where, keep).Ok(), "open storage");
    m = &model.Kids[where];
    return &keep;
}

BatchOp BatchWrite(std::u16string where, std::u16string name, uint64_t off, size_t len, uint32_t seed) {
    return [=](Cfb::Storage& root, Node& model) {
        Cfb::Storage keep;
        Node* m = nullptr;
        Cfb::Storage* s = BatchPlace(root, model, where, keep, m);
        Cfb::Stream st;
        if (!s->OpenStream(name, st)) BatchCheck(s->CreateStream(name, st).Ok(), "create stream");
        const std::string d = Pattern(len, seed);
        BatchCheck(st.Write(off, d.data(), d.size()).Ok(), "write");
        Node& leaf = m->Kids[name];
        leaf.IsStorage = false;
        if (leaf.Data.size() < off + len) leaf.Data.resize(size_t(off + len), '\0');
        leaf.Data.replace(size_t(off), len, d);
    };
}

BatchOp BatchSetSize(std::u16string where, std::u16string name, uint64_t size) {
    return [=](Cfb::Storage& root, Node& model) {
        Cfb::Storage keep;
        Node* m = nullptr;
        Cfb::Storage* s = BatchPlace(root, model, where, keep, m);
        Cfb::Stream st;
        BatchCheck(s->OpenStream(name, st).Ok() && st.SetSize(size).Ok(), "set size");
        m->Kids[name].Data.resize(size_t(size), '\0');
    };
}

// Each batch mixes what a unit of work does: new storages and streams (mini and regular), bytes
// written over in place in both, growth across the mini cutoff, shrinking, shrinking then
// growing again, destroying, renaming and moving.
std::vector<std::vector<BatchOp>> BatchScript() {
    std::vector<std::vector<BatchOp>> b(6);
    b[0].push_back([](Cfb::Storage& r, Node& m) {
        Cfb::Storage s;
        BatchCheck(r.CreateStorage(u"Run", s).Ok(), "create Run");
        m.Kids[u"Run"];
    });
    b[0].push_back(BatchWrite(u"Run", u"Curve0", 0, 6000, 1));
    b[0].push_back(BatchWrite(u"", u"Small", 0, 700, 2));
    b[0].push_back(BatchWrite(u"Run", u"Info", 0, 100, 3));
    b[1].push_back(BatchWrite(u"Run", u"Curve0", 1000, 2000, 4));  // sectors written over, partly
    b[1].push_back(BatchWrite(u"", u"Small", 10, 50, 5));          // mini sectors written over
    b[1].push_back(BatchWrite(u"Run", u"Info", 100, 200, 6));      // appended in a shared mini sector
    b[1].push_back(BatchWrite(u"", u"Small", 700, 4000, 7));       // grows past the cutoff
    b[2].push_back([](Cfb::Storage& r, Node& m) {
        BatchCheck(r.DestroyElement(u"Small").Ok(), "destroy");
        m.Kids.erase(u"Small");
    });
    b[2].push_back(BatchWrite(u"Run", u"Curve1", 0, 5000, 8));     // may take the freed sectors
    b[2].push_back(BatchWrite(u"", u"Big", 0, 9000, 9));
    b[3].push_back(BatchSetSize(u"Run", u"Curve0", 1000));          // back below the cutoff
    b[3].push_back(BatchSetSize(u"", u"Big", 5000));
    b[3].push_back(BatchSetSize(u"", u"Big", 7000));                // the kept tail is zeroed again
    b[3].push_back([](Cfb::Storage& r, Node& m) {
        Cfb::Storage run;
        BatchCheck(r.OpenStorage(u"Run", run).Ok() && run.RenameElement(u"Info", u"Notes").Ok(), "rename");
        Node& n = m.Kids[u"Run"];
        n.Kids[u"Notes"] = n.Kids[u"Info"];
        n.Kids.erase(u"Info");
    });
    b[4].push_back([](Cfb::Storage& r, Node& m) {
        Cfb::Storage run2;
        BatchCheck(r.CreateStorage(u"Run2", run2).Ok() && r.MoveElementTo(u"Big", run2, u"Big", false).Ok(), "move");
        m.Kids[u"Run2"].Kids[u"Big"] = m.Kids[u"Big"];
        m.Kids.erase(u"Big");
    });
    b[4].push_back(BatchWrite(u"Run2", u"Tail", 0, 4500, 10));
    b[5].push_back(BatchWrite(u"Run", u"Curve1", 0, 5000, 11));     // every sector written over
    b[5].push_back(BatchWrite(u"Run", u"Notes", 0, 300, 12));
    b[5].push_back(BatchWrite(u"Run", u"Curve0", 0, 64, 13));
    return b;
}

// Where a writer dies: after `done` whole batches, having made the first `into` calls of the
// next one (before its first call, inside it, and after its last call); with "early" every write
// of a batch goes out at once instead of waiting in memory for the batch's end (then only the
// copies of what the disk holds keep the earlier batches whole).
struct CrashPoint {
    size_t done = 0, into = 0;
    bool early = false;
    QString File(const QString& dir) const {
        return dir + QStringLiteral("/b%1_%2_%3.kvm").arg(done).arg(into).arg(early);
    }
};

std::vector<CrashPoint> CrashPoints() {
    const auto batches = BatchScript();
    std::vector<CrashPoint> points;
    for (size_t done = 0; done <= batches.size(); ++done) {
        const size_t calls = done < batches.size() ? batches[done].size() : 0;
        for (size_t into = 0; into <= calls; ++into)
            for (const bool early : {true, false}) points.push_back({done, into, early});
    }
    return points;
}

// Writes the file of one crash point and dies there without ending the batch or closing the file.
[[noreturn]] void DieAt(const CrashPoint& p, const QString& dir) {
    Cfb::File f;
    if (!Cfb::File::Create(p.File(dir).toStdString(), f)) _exit(3);
    if (p.early) f.SetBatchMemory(0);
    Cfb::Storage root = f.Root();
    Node scratch;
    const auto batches = BatchScript();
    try {
        for (size_t b = 0; b < p.done; ++b) {
            Cfb::Batch batch(f);
            for (const BatchOp& op : batches[b]) op(root, scratch);
            if (!batch.End()) _exit(6);
        }
        if (p.done < batches.size()) {
            Cfb::Batch batch(f);
            for (size_t i = 0; i < p.into; ++i) batches[p.done][i](root, scratch);
            _exit(0);
        }
    } catch (const std::exception&) {
        _exit(5);
    }
    _exit(0);
}

// One writer process per crash point, each forked from this helper (one start of the test
// program for the whole sweep) and dying at its point. Returns the first writer's failure.
KV_TEST_HELPER(cfb_batch_crashes) {
    if (args.size() != 1) return 2;
    for (const CrashPoint& p : CrashPoints()) {
        const pid_t pid = fork();
        if (pid < 0) return 7;
        if (pid == 0) DieAt(p, args[0]);
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return 8;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "writer dying at %zu batches, %zu calls%s: status %d\n", p.done, p.into,
                         p.early ? ", early" : "", status);
            return WIFEXITED(status) ? WEXITSTATUS(status) : 9;
        }
    }
    return 0;
}

TEST(CfbBatch, AWriterDyingInsideABatchKeepsEveryEarlierBatchAndNothingOfItsOwn) {
    const bool olefile = !PythonWithOlefile().isEmpty();
    QTemporaryDir dir;
    ASSERT_EQ(TestMain::RunHelper(QStringLiteral("cfb_batch_crashes"), {dir.path()}), 0);
    const auto batches = BatchScript();
    Node model; // after the completed batches
    Cfb::File scratch;
    ASSERT_TRUE(Cfb::File::CreateMemory(scratch).Ok());
    Cfb::Storage scratchRoot = scratch.Root();
    size_t modelDone = 0;
    // olefile reads the early files in one run at the end, each against its model.
    std::vector<std::string> olePaths;
    std::vector<std::set<std::string>> oleExpected;
    std::vector<std::string> oleTraces;
    for (const CrashPoint& p : CrashPoints()) {
        for (; modelDone < p.done; ++modelDone)
            for (const BatchOp& op : batches[modelDone]) ASSERT_NO_THROW(op(scratchRoot, model));
        const std::string trace =
            std::to_string(p.done) + " batches, " + std::to_string(p.into) + " calls" + (p.early ? ", early" : "");
        SCOPED_TRACE(trace);
        const QString path = p.File(dir.path());
        Cfb::File f;
        const Cfb::Status s = Cfb::File::Open(path.toStdString(), false, f);
        ASSERT_TRUE(s.Ok()) << s.Text;
        EXPECT_EQ(ProblemsText(f.CheckInvariants()), "");
        EXPECT_EQ(Diff(model, Dump(f)), "");
        f.Close();
        if (olefile && p.early) {
            olePaths.push_back(path.toStdString());
            oleExpected.emplace_back();
            Describe(model, "", oleExpected.back());
            oleTraces.push_back(trace);
        }
    }
    if (olePaths.empty()) return;
    const std::vector<std::set<std::string>> seen = OlefileViews(olePaths);
    for (size_t i = 0; i < olePaths.size(); ++i) {
        SCOPED_TRACE(oleTraces[i]);
        EXPECT_EQ(seen[i], oleExpected[i]);
    }
}

TEST(CfbBatch, TheFileWrittenInBatchesIsTheFileWrittenCallByCall) {
    // Same calls, in batches and one by one: same contents, sound structure, and a reopened
    // file can carry on in batches.
    const auto batches = BatchScript();
    Cfb::File plain, batched;
    ASSERT_TRUE(Cfb::File::CreateMemory(plain).Ok());
    ASSERT_TRUE(Cfb::File::CreateMemory(batched).Ok());
    Cfb::Storage plainRoot = plain.Root(), batchedRoot = batched.Root();
    Node a, b;
    for (const auto& ops : batches) {
        Cfb::Batch outer(batched);
        Cfb::Batch inner(batched); // nested: only the outer one writes
        for (const BatchOp& op : ops) {
            op(plainRoot, a);
            op(batchedRoot, b);
        }
        const std::vector<uint8_t> before = batched.MemoryBytes();
        EXPECT_TRUE(inner.End().Ok());
        EXPECT_EQ(batched.MemoryBytes(), before);
        EXPECT_TRUE(outer.End().Ok());
        EXPECT_NE(batched.MemoryBytes(), before);
        EXPECT_EQ(ProblemsText(batched.CheckInvariants()), "");
    }
    EXPECT_EQ(Diff(a, Dump(batched)), "");
    Cfb::File reopened;
    ASSERT_TRUE(Cfb::File::OpenMemory(batched.MemoryBytes(), false, reopened).Ok());
    EXPECT_EQ(ProblemsText(reopened.CheckInvariants()), "");
    EXPECT_EQ(Diff(a, Dump(reopened)), "");
    {
        Cfb::Storage root = reopened.Root();
        Cfb::Batch again(reopened);
        for (const BatchOp& op : batches[5]) op(root, a);
    }
    Cfb::File third;
    ASSERT_TRUE(Cfb::File::OpenMemory(reopened.MemoryBytes(), true, third).Ok());
    EXPECT_EQ(ProblemsText(third.CheckInvariants()), "");
    EXPECT_EQ(Diff(a, Dump(third)), "");
}

TEST(CfbBatch, FlushAndCloseWriteAnOpenBatch) {
    QTemporaryDir dir;
    const std::string path = (dir.path() + QStringLiteral("/open.kvm")).toStdString();
    const auto batches = BatchScript();
    Node model;
    Cfb::File f;
    ASSERT_TRUE(Cfb::File::Create(path, f).Ok());
    Cfb::Storage root = f.Root();
    Cfb::Batch batch(f);
    for (const BatchOp& op : batches[0]) op(root, model);
    {
        Cfb::File outside; // the disk still holds the empty file
        ASSERT_TRUE(Cfb::File::OpenMemory([&] {
            QFile q(QString::fromStdString(path));
            q.open(QIODevice::ReadOnly);
            const QByteArray all = q.readAll();
            return std::vector<uint8_t>(all.begin(), all.end());
        }(), true, outside).Ok());
        EXPECT_EQ(Diff(Node{}, Dump(outside)), "");
    }
    ASSERT_TRUE(f.Flush().Ok());
    for (const BatchOp& op : batches[1]) op(root, model);
    root.Close();
    ASSERT_TRUE(f.Close().Ok());
    EXPECT_TRUE(batch.End().Ok()); // the file is closed: nothing left to write
    Cfb::File back;
    ASSERT_TRUE(Cfb::File::Open(path, true, back).Ok());
    EXPECT_EQ(ProblemsText(back.CheckInvariants()), "");
    EXPECT_EQ(Diff(model, Dump(back)), "");
}

// A scan's points, one batch each: a storage per point with a decay (regular sectors) and two
// small streams (mini sectors), as the microscope writes them. Point counts straddle a mini
// stream sector (four points fill one) and the mini stream's growth; a reopened file carries on.
void BatchPoints(Cfb::File& f, Node& model, int from, int to) {
    Cfb::Storage root = f.Root();
    for (int n = from; n < to; ++n) {
        Cfb::Batch point(f);
        const std::u16string name = U(std::to_string(n));
        Cfb::Storage st;
        ASSERT_TRUE(root.CreateStorage(name, st).Ok()) << n;
        Node& m = model.Kids[name];
        for (const auto& [stream, len] : {std::pair{u"Data", size_t(4104)}, {u"RT", size_t(12)}, {u"Pinhole", size_t(8)}}) {
            Cfb::Stream s;
            ASSERT_TRUE(st.CreateStream(stream, s).Ok()) << n;
            const std::string d = Pattern(len, uint32_t(n * 3 + len));
            ASSERT_TRUE(s.Write(0, d.data(), d.size()).Ok()) << n;
            Node& leaf = m.Kids[stream];
            leaf.IsStorage = false;
            leaf.Data = d;
        }
        ASSERT_TRUE(point.End().Ok()) << n;
    }
}

TEST(CfbBatch, PointsWrittenOneBatchEachReadBackAfterReopeningAndCarryOn) {
    const bool olefile = !PythonWithOlefile().isEmpty();
    QTemporaryDir dir;
    for (const int points : {1, 4, 5, 63, 300}) {
        SCOPED_TRACE(points);
        const std::string path = (dir.path() + QStringLiteral("/points%1.kvm").arg(points)).toStdString();
        Node model;
        {
            Cfb::File f;
            ASSERT_TRUE(Cfb::File::Create(path, f).Ok());
            BatchPoints(f, model, 1, points + 1);
            ASSERT_TRUE(f.Close().Ok());
        }
        {
            Cfb::File f;
            const Cfb::Status s = Cfb::File::Open(path, false, f);
            ASSERT_TRUE(s.Ok()) << s.Text;
            EXPECT_EQ(ProblemsText(f.CheckInvariants()), "");
            EXPECT_EQ(Diff(model, Dump(f)), "");
            BatchPoints(f, model, points + 1, points + 6); // into the room the mini stream kept
            EXPECT_EQ(ProblemsText(f.CheckInvariants()), "");
            ASSERT_TRUE(f.Close().Ok());
        }
        Cfb::File back;
        ASSERT_TRUE(Cfb::File::Open(path, true, back).Ok());
        EXPECT_EQ(ProblemsText(back.CheckInvariants()), "");
        EXPECT_EQ(Diff(model, Dump(back)), "");
        back.Close();
        if (olefile) {
            std::set<std::string> expected;
            Describe(model, "", expected);
            EXPECT_EQ(OlefileView(path), expected);
        }
    }
}

TEST(CfbBatch, DataAroundSpaceABatchNeverWroteKeepsEveryByte) {
    // Small streams made in one batch share the mini stream's new sectors; a stream grown by
    // SetSize alone leaves mini sectors between them unwritten (they read as zeros). The zeros
    // that round the batch's data up to a whole sector must not land on the data after them.
    // Cases: the size of the unwritten stream, and how many written streams follow it.
    const struct {
        uint64_t Hole;
        int After;
    } cases[] = {{64, 1}, {1, 1}, {200, 2}, {300, 3}};
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Hole) + " " + std::to_string(c.After));
        const std::string path = (dir.path() + QStringLiteral("/hole%1_%2.kvm").arg(c.Hole).arg(c.After)).toStdString();
        Node model;
        {
            Cfb::File f;
            ASSERT_TRUE(Cfb::File::Create(path, f).Ok());
            Cfb::Storage root = f.Root();
            Cfb::Batch batch(f);
            BatchWrite(u"", u"First", 0, 100, 1)(root, model);
            Cfb::Stream hole;
            ASSERT_TRUE(root.CreateStream(u"Hole", hole).Ok());
            ASSERT_TRUE(hole.SetSize(c.Hole).Ok());
            model.Kids[u"Hole"].IsStorage = false;
            model.Kids[u"Hole"].Data.assign(size_t(c.Hole), '\0');
            hole.Close();
            for (int i = 0; i < c.After; ++i) BatchWrite(u"", U("After" + std::to_string(i)), 0, 100, uint32_t(2 + i))(root, model);
            ASSERT_TRUE(batch.End().Ok());
            root.Close();
            ASSERT_TRUE(f.Close().Ok());
        }
        Cfb::File back;
        ASSERT_TRUE(Cfb::File::Open(path, true, back).Ok());
        EXPECT_EQ(ProblemsText(back.CheckInvariants()), "");
        EXPECT_EQ(Diff(model, Dump(back)), "");
    }
}

} // namespace
