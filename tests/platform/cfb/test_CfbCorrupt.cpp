// Hostile input: damaged files are refused with an error, never a crash or a hang; tolerable
// oddities of other writers (colours, junk in the high half of a size) are accepted.
#include "CfbTestUtil.h"
#include "TestMain.h"
#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace CfbTest;

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the four bytes at off as a little-endian number, lowest byte first, which is how the
// header and directory store each 32-bit field; the bytes 00 02 00 00 give 512.
uint32_t Get32(const Bytes& b, size_t off) {
    return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 | uint32_t(b[off + 3]) << 24;
}
// Writes v back in the same byte order, byte i taking bits 8i to 8i+7, so Get32 at the same offset
// returns v.
void Put32(Bytes& b, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = uint8_t(v >> (8 * i));
}

// An independent look at a version 3 file's layout, enough to aim the damage.
struct Layout {
    // Held by reference, so each lookup reads the vector as it is at that call: a field already
    // changed with Put32 steers later lookups, and the vector must outlive the Layout.
    const Bytes& B;
    explicit Layout(const Bytes& b) : B(b) {}
    // Assumes 512-byte sectors: sector s starts just after the 512-byte header, so sector 0 is at
    // 512 and sector 3 at 2048.
    size_t SectorOff(uint32_t s) const { return (size_t(s) + 1) * 512; }
    // The i-th FAT sector number, taken from the header's list of FAT sectors that starts at
    // offset 76.
    uint32_t FatSector(uint32_t i) const { return Get32(B, 76 + 4 * i); }
    // Each 512-byte FAT sector holds 128 four-byte entries, so the entry for sector 300 is slot 44
    // of the third FAT sector, 176 bytes into it.
    size_t FatEntryOff(uint32_t s) const { return SectorOff(FatSector(s / 128)) + 4 * (s % 128); }
    uint32_t Fat(uint32_t s) const { return Get32(B, FatEntryOff(s)); }
    // Starts at the first directory sector named at header offset 48 and follows the FAT one step
    // per full sector of four 128-byte entries; id 9 takes two steps and sits 128 bytes into the
    // sector reached.
    size_t DirEntryOff(uint32_t id) const {
        uint32_t s = Get32(B, 48);
        for (uint32_t i = 0; i < id / 4; ++i) s = Fat(s);
        return SectorOff(s) + 128 * (id % 4);
    }
    // Entry id of a child of the root with the given ASCII name.
    uint32_t Find(const std::string& name) const {
        // Scans only the first 64 ids, which is enough for the small sample file; any used entry
        // with the name matches, so "inner" under "dir" is found too, and 0xFFFFFFFF means no
        // match.
        for (uint32_t id = 0; id < 64; ++id) {
            size_t o = DirEntryOff(id);
            if (B[o + 66] == 0) continue;
            std::string n;
            // The length at offset 64 counts bytes including the terminating zero unit, and only
            // each unit's low byte is kept; for "big" the length is 8, so k takes 0, 2 and 4 and
            // stops before the terminator.
            for (size_t k = 0; k + 2 < Get32(B, o + 64) % 65536 && k < 62; k += 2) n.push_back(char(B[o + k]));
            if (n == name) return id;
        }
        return 0xFFFFFFFF;
    }
    // Treats the mini FAT as one run starting at the sector named at header offset 60, which holds
    // while m stays below 128.
    size_t MiniFatEntryOff(uint32_t m) const { return SectorOff(Get32(B, 60)) + 4 * m; }
};

// Builds the file that every damage starts from: "big" at 20000 bytes lies in regular sectors,
// "small" and "tiny" lie in the mini stream, and "dir" is a storage with one stream, so both kinds
// of chain and a nested tree exist to damage.
Bytes SampleFile() {
    Cfb::File f;
    EXPECT_TRUE(Cfb::File::CreateMemory(f).Ok());
    Node t;
    for (auto [name, size] : {std::pair<const char*, size_t>{"big", 20000}, {"small", 300}, {"tiny", 10}}) {
        Node leaf;
        leaf.IsStorage = false;
        // Seeding each pattern with its own size makes the content reproducible, so later tests
        // can compare "big" with Pattern(20000, 20000).
        leaf.Data = Pattern(size, uint32_t(size));
        t.Kids[U(name)] = leaf;
    }
    t.Kids[u"dir"].Kids[u"inner"].IsStorage = false;
    t.Kids[u"dir"].Kids[u"inner"].Data = "abc";
    Cfb::Storage root = f.Root();
    WriteTree(root, t);
    root.Close();
    return f.MemoryBytes();
}

// Returns the open status; a file that opens is also dumped in full and checked for sectors
// claimed twice, so damage cannot pass by opening and failing only later.
Cfb::Status OpenBytes(const Bytes& b) {
    Cfb::File f;
    Cfb::Status s = Cfb::File::OpenMemory(b, false, f);
    if (s) {
        // Whatever opens must also read completely without trouble.
        Node n = Dump(f);
        EXPECT_EQ(ProblemsText(f.CheckInvariants()).find("owned twice"), std::string::npos);
    }
    return s;
}

struct Case {
    const char* Name;
    std::function<void(Bytes&)> Damage;
};

// Each case changes a fresh copy of the sample, and the open must fail with the Corrupt code and a
// message, not just fail.
TEST(CfbCorrupt, DamagedFilesAreRefused) {
    const Bytes good = SampleFile();
    ASSERT_TRUE(OpenBytes(good).Ok());
    const Case cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }},
        {"shorter than a header", [](Bytes& b) { b.resize(300); }},
        {"bad signature", [](Bytes& b) { b[0] = 0; }},
        {"bad byte order", [](Bytes& b) { b[28] = 0; }},
        {"sector size not of the version", [](Bytes& b) { b[30] = 12; }},
        {"mini cutoff changed", [](Bytes& b) { Put32(b, 56, 1024); }},
        {"FAT count beyond the file", [](Bytes& b) { Put32(b, 44, 1000000); }},
        {"FAT sector outside the file", [](Bytes& b) { Put32(b, 76, 0x00FFFFFF); }},
        {"FAT sectors overlap the directory", [](Bytes& b) { Put32(b, 76, Get32(b, 48)); }},
        {"cyclic FAT",
         [](Bytes& b) {
             // Links the fifth successor of big's start sector back to the start, making a loop of
             // six sectors; big's 20000 bytes fill 40 sectors, so all five steps stay inside its
             // chain.
             Layout l(b);
             size_t e = l.DirEntryOff(l.Find("big"));
             uint32_t s0 = Get32(b, e + 116);
             uint32_t s5 = s0;
             for (int i = 0; i < 5; ++i) s5 = l.Fat(s5);
             Put32(b, l.FatEntryOff(s5), s0);
         }},
        {"chain into a free sector",
         [](Bytes& b) {
             Layout l(b);
             size_t e = l.DirEntryOff(l.Find("big"));
             // Marks big's first sector as free in the FAT while the directory entry still starts
             // the chain there.
             Put32(b, l.FatEntryOff(Get32(b, e + 116)), 0xFFFFFFFF);
         }},
        {"cyclic mini FAT",
         [](Bytes& b) {
             Layout l(b);
             size_t e = l.DirEntryOff(l.Find("small"));
             // small's 300 bytes take five 64-byte mini sectors, so m1 exists, and pointing it
             // back at m0 makes a two-step loop.
             uint32_t m0 = Get32(b, e + 116);
             uint32_t m1 = Get32(b, l.MiniFatEntryOff(m0));
             Put32(b, l.MiniFatEntryOff(m1), m0);
         }},
        {"oversized declared stream",
         [](Bytes& b) {
             Layout l(b);
             Put32(b, l.DirEntryOff(l.Find("big")) + 120, 0x7FFF0000);
         }},
        {"declared size longer than the chain",
         [](Bytes& b) {
             Layout l(b);
             // 20600 bytes need 41 sectors of 512, but big's chain has 40 (20480 bytes), so the
             // declared size runs one sector past the chain's end.
             Put32(b, l.DirEntryOff(l.Find("big")) + 120, 20600);
         }},
        {"mini stream larger than the file",
         [](Bytes& b) { Put32(b, Layout(b).DirEntryOff(0) + 120, 0x10000000); }},
        {"two streams share sectors",
         [](Bytes& b) {
             Layout l(b);
             size_t big = l.DirEntryOff(l.Find("big"));
             size_t inner = l.DirEntryOff(l.Find("inner"));
             // inner gets big's start sector and a size of 5000, above the 4096 mini cutoff, so it
             // is read from regular sectors and claims the first ten sectors of big's chain.
             Put32(b, inner + 116, Get32(b, big + 116));
             Put32(b, inner + 120, 5000);
         }},
        {"second FAT sector missing",
         [](Bytes& b) {
             // Declares two FAT sectors but leaves the second without a place: the DIFAT start
             // (68) is outside the file, one DIFAT sector is counted (72), and the header's second
             // FAT slot (80) is free.
             Put32(b, 44, 2);
             Put32(b, 68, 0x00FFFFFF);
             Put32(b, 72, 1);
             Put32(b, 80, 0xFFFFFFFF);
         }},
        {"directory loop",
         [](Bytes& b) {
             Layout l(b);
             uint32_t top = Get32(b, l.DirEntryOff(0) + 76);
             // Hang the tree's root below one of its own leaves.
             uint32_t n = top;
             // Follows left links (offset 68) down at most eight steps to reach a leaf, then makes
             // the tree's top that leaf's left child, so the tree contains itself.
             for (int i = 0; i < 8; ++i) {
                 uint32_t nx = Get32(b, l.DirEntryOff(n) + 68);
                 if (nx == 0xFFFFFFFF) break;
                 n = nx;
             }
             Put32(b, l.DirEntryOff(n) + 68, top);
         }},
        {"storage child points at the root", [](Bytes& b) {
             Layout l(b);
             // The child link of "dir" now names entry 0, the root itself.
             Put32(b, l.DirEntryOff(l.Find("dir")) + 76, 0);
         }},
        {"sibling id outside the directory",
         [](Bytes& b) { Put32(b, Layout(b).DirEntryOff(Get32(b, Layout(b).DirEntryOff(0) + 76)) + 72, 5000); }},
        {"name length odd", [](Bytes& b) { b[Layout(b).DirEntryOff(Layout(b).Find("tiny")) + 64] = 9; }},
        {"name length too long", [](Bytes& b) { b[Layout(b).DirEntryOff(Layout(b).Find("tiny")) + 64] = 66; }},
        {"name with a slash",
         [](Bytes& b) { b[Layout(b).DirEntryOff(Layout(b).Find("tiny"))] = '/'; }},
        {"entry type unknown", [](Bytes& b) { b[Layout(b).DirEntryOff(Layout(b).Find("tiny")) + 66] = 3; }},
        {"stream with children",
         [](Bytes& b) { Put32(b, Layout(b).DirEntryOff(Layout(b).Find("tiny")) + 76, 1); }},
        {"root entry missing", [](Bytes& b) { b[Layout(b).DirEntryOff(0) + 66] = 1; }},
    };
    for (const Case& c : cases) {
        Bytes b = good;
        c.Damage(b);
        Cfb::Status s = OpenBytes(b);
        EXPECT_EQ(s.Code, Cfb::Error::Corrupt) << c.Name << ": " << s.Text;
        EXPECT_FALSE(s.Text.empty()) << c.Name;
    }
}

// A file cut short anywhere past its header is refused as cut short, not as damaged: the user is
// told it is incomplete. A chain that points past what even the FAT describes stays damage.
TEST(CfbCorrupt, AFileCutShortIsToldFromADamagedOne) {
    const Bytes good = SampleFile();
    ASSERT_TRUE(OpenBytes(good).Ok());
    // Cuts at each sector boundary from 1024 up, and also 100 bytes earlier, mid-sector; keep 1024
    // tests lengths 1024 and 924, and both must report Truncated.
    for (size_t keep = 1024; keep < good.size(); keep += 512) {
        for (size_t cut : {keep, keep - 100}) {
            Bytes b(good.begin(), good.begin() + cut);
            const Cfb::Status s = OpenBytes(b);
            EXPECT_EQ(s.Code, Cfb::Error::Truncated) << cut << " of " << good.size() << " bytes: " << s.Text;
        }
    }
    Bytes wild = good;
    Layout l(wild);
    Put32(wild, l.FatEntryOff(Get32(wild, l.DirEntryOff(l.Find("big")) + 116)), 0x00FFFFF0);
    EXPECT_EQ(OpenBytes(wild).Code, Cfb::Error::Corrupt);
}

TEST(CfbCorrupt, CyclicDifatChainIsRefused) {
    // A file big enough for a DIFAT sector, whose chain then points back at itself.
    Cfb::File f;
    ASSERT_TRUE(Cfb::File::CreateMemory(f).Ok());
    {
        Cfb::Storage root = f.Root();
        Cfb::Stream st;
        ASSERT_TRUE(root.CreateStream(u"big", st).Ok());
        // 8 MiB is 16384 sectors of 512, which needs at least 128 FAT sectors, more than the 109
        // slots in the header, so a DIFAT sector is written; the assertion on offset 72 below
        // confirms it.
        ASSERT_TRUE(st.SetSize(8 << 20).Ok());
    }
    Bytes b = f.MemoryBytes();
    f.Close();
    ASSERT_GT(Get32(b, 72), 0u);
    ASSERT_TRUE(OpenBytes(b).Ok());
    const uint32_t d = Get32(b, 68);
    // Claims two DIFAT sectors and 109 + 127 + 5 FAT sectors: the header lists 109 and the first
    // DIFAT sector 127 more, so the last five need a second DIFAT sector, whose link in slot 127
    // of the first is set to that same sector.
    Put32(b, 72, 2);
    Put32(b, 44, 109 + 127 + 5);
    Put32(b, (size_t(d) + 1) * 512 + 127 * 4, d);
    EXPECT_EQ(OpenBytes(b).Code, Cfb::Error::Corrupt);
    Put32(b, 68, 0x00FFFFFF); // DIFAT start outside the file
    EXPECT_EQ(OpenBytes(b).Code, Cfb::Error::Corrupt);
    // Puts the DIFAT start back, then declares no DIFAT sectors while 241 FAT sectors are still
    // claimed and only 109 fit in the header.
    Put32(b, 68, d);
    Put32(b, 72, 0); // DIFAT sectors needed but none declared
    EXPECT_EQ(OpenBytes(b).Code, Cfb::Error::Corrupt);
}

TEST(CfbCorrupt, OtherWritersOdditiesAreTolerated) {
    const Bytes good = SampleFile();
    // Colours all red, and junk in the high half of a version 3 stream size.
    Bytes b = good;
    Layout l(b);
    // Sets the colour byte (67) of the first eight entries to 0, red; offset 124 is the high half
    // of big's size, which a version 3 reader ignores, so the size must still read as 20000.
    for (uint32_t id = 0; id < 8; ++id) b[l.DirEntryOff(id) + 67] = 0;
    Put32(b, l.DirEntryOff(l.Find("big")) + 124, 0xDEADBEEF);
    Cfb::File f;
    Cfb::Status s = Cfb::File::OpenMemory(b, false, f);
    ASSERT_TRUE(s.Ok()) << s.Text;
    Cfb::Storage root = f.Root();
    Cfb::Stream st;
    ASSERT_TRUE(root.OpenStream(u"big", st).Ok());
    EXPECT_EQ(st.Size(), 20000u);
    EXPECT_EQ(ReadAll(st), Pattern(20000, 20000));
    st.Close();
    // Changing the root's children rebuilds the broken tree into a valid one.
    ASSERT_TRUE(root.DestroyElement(u"tiny").Ok());
    // (The untouched storage "dir" keeps its foreign colours; only the root's tree is checked.)
    const std::string problems = ProblemsText(f.CheckInvariants());
    EXPECT_EQ(problems.find("of 0 "), std::string::npos) << problems;
    EXPECT_EQ(problems.find("under 0\n"), std::string::npos) << problems;
}

TEST(CfbCorrupt, ForeignTreeShapedAsAListIsSearchedAndRebuilt) {
    // Some writers link siblings as a plain list, all black. Reading must still find every
    // child and list them in order; the first change rebuilds the tree.
    const int count = 3000;
    Cfb::File f;
    ASSERT_TRUE(Cfb::File::CreateMemory(f).Ok());
    {
        Cfb::Storage root = f.Root();
        for (int i = 0; i < count; ++i) {
            Cfb::Stream st;
            ASSERT_TRUE(root.CreateStream(U("k" + std::to_string(i)), st).Ok());
            ASSERT_TRUE(st.Write(0, &i, sizeof i).Ok());
        }
    }
    Bytes b = f.MemoryBytes();
    f.Close();
    Layout l(b);
    std::vector<std::pair<std::u16string, uint32_t>> kids;
    // Indexed by id directly; slot 0, the root, stays unused.
    std::vector<size_t> offsets(count + 1);
    for (uint32_t id = 1; id <= uint32_t(count); ++id) {
        offsets[id] = l.DirEntryOff(id);
        std::u16string n;
        // The names are ASCII "k0" to "k2999", so the low byte of each unit is enough.
        for (size_t k = 0; k + 2 < b[offsets[id] + 64]; k += 2) n.push_back(char16_t(b[offsets[id] + k]));
        kids.push_back({n, id});
    }
    // Sorts with the library's own name order, so the relinked list matches the order enumeration
    // must give.
    std::sort(kids.begin(), kids.end(), [](auto& a, auto& c) { return Cfb::CompareNames(a.first, c.first) < 0; });
    // Makes the root's children a list: the root points at the smallest name, and each entry is
    // black (1) with no left link and a right link to the next name, the last ending the list.
    Put32(b, l.DirEntryOff(0) + 76, kids[0].second);
    for (size_t j = 0; j < kids.size(); ++j) {
        const size_t o = offsets[kids[j].second];
        b[o + 67] = 1;
        Put32(b, o + 68, 0xFFFFFFFF);
        Put32(b, o + 72, j + 1 < kids.size() ? kids[j + 1].second : 0xFFFFFFFF);
    }
    Cfb::Status s = Cfb::File::OpenMemory(b, false, f);
    ASSERT_TRUE(s.Ok()) << s.Text;
    Cfb::Storage root = f.Root();
    // Looks up every seventh stream with an upper-case "K" although the names were written with
    // "k", so the search through the list must match without regard to case; it then checks the
    // stored int.
    for (int i = 0; i < count; i += 7) {
        Cfb::Stream st;
        ASSERT_TRUE(root.OpenStream(U("K" + std::to_string(i)), st).Ok()) << i;
        int v = -1;
        size_t got = 0;
        ASSERT_TRUE(st.Read(0, &v, sizeof v, &got).Ok());
        EXPECT_EQ(v, i);
    }
    std::vector<Cfb::StatInfo> list;
    ASSERT_TRUE(root.Enumerate(list).Ok());
    ASSERT_EQ(list.size(), size_t(count));
    for (size_t j = 0; j < list.size(); ++j) ASSERT_EQ(list[j].Name, kids[j].first);
    Cfb::Stream added;
    // The first change rebuilds the tree, after which the invariant check must report nothing.
    ASSERT_TRUE(root.CreateStream(u"added", added).Ok());
    EXPECT_EQ(ProblemsText(f.CheckInvariants()), "");
}

TEST(CfbCorrupt, RandomByteDamageNeverCrashes) {
    const Bytes good = SampleFile();
    // A fixed seed gives the same 3000 damaged variants on every run.
    uint32_t x = 12345;
    for (int round = 0; round < 3000; ++round) {
        Bytes b = good;
        // Round r changes 1 + r % 8 bytes, so one to eight.
        for (int k = 0; k < 1 + round % 8; ++k) {
            // A linear congruential step; the position comes from the bits above the lowest eight,
            // the new byte from the top eight.
            x = x * 1664525u + 1013904223u;
            size_t pos = (x >> 8) % b.size();
            x = x * 1664525u + 1013904223u;
            b[pos] = uint8_t(x >> 24);
        }
        Cfb::File f;
        if (Cfb::File::OpenMemory(b, false, f).Ok()) {
            Dump(f);
            // Writing into whatever opened must keep it readable.
            Cfb::Storage root = f.Root();
            Cfb::Stream st;
            // Creating or writing may fail on a damaged file; the only demand is that the
            // resulting bytes open again.
            if (root.CreateStream(u"new", st, true).Ok()) {
                std::string d = Pattern(5000, uint32_t(round));
                st.Write(0, d.data(), d.size());
            }
            st.Close();
            root.Close();
            Bytes after = f.MemoryBytes();
            f.Close();
            Cfb::File g;
            EXPECT_TRUE(Cfb::File::OpenMemory(after, true, g).Ok()) << round;
        }
    }
}

// A hand-made version 4 file (4096-byte sectors) with a regular and a mini stream.
TEST(CfbCorrupt, Version4FileIsRead) {
    // Eight 4096-byte regions: the header, which in version 4 fills a whole sector, then sectors 0
    // to 6.
    const uint32_t S = 4096;
    Bytes b(size_t(S) * 8, 0);
    const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(b.data(), sig, 8);
    // Minor version, major version 4, byte order mark, sector shift 12 (4096 bytes) and mini
    // sector shift 6 (64 bytes).
    b[24] = 0x3E;
    b[26] = 4;
    b[28] = 0xFE;
    b[29] = 0xFF;
    b[30] = 12;
    b[32] = 6;
    Put32(b, 40, 1);          // directory sectors
    Put32(b, 44, 1);          // FAT sectors
    Put32(b, 48, 1);          // first directory sector
    // A mini cutoff of 4096 sends small (100 bytes) to the mini stream and big (10000 bytes) to
    // regular sectors.
    Put32(b, 56, 4096);
    Put32(b, 60, 2);          // mini FAT
    Put32(b, 64, 1);
    Put32(b, 68, 0xFFFFFFFE); // no DIFAT
    for (int i = 0; i < 109; ++i) Put32(b, 76 + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
    auto sec = [&](uint32_t s) { return size_t(s + 1) * S; };
    // Sector 0 is the FAT itself; sectors 1, 2 and 3 (directory, mini FAT, mini stream) each end
    // their chain, and big runs 4 to 5 to 6, three sectors for 10000 bytes.
    const uint32_t fat[] = {0xFFFFFFFD, 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFE, 5, 6, 0xFFFFFFFE};
    for (uint32_t i = 0; i < 1024; ++i) Put32(b, sec(0) + 4 * i, i < 7 ? fat[i] : 0xFFFFFFFF);
    // small's two 64-byte mini sectors run 0 to 1, then end; all other entries are free.
    for (uint32_t i = 0; i < 1024; ++i) Put32(b, sec(2) + 4 * i, i == 0 ? 1 : i == 1 ? 0xFFFFFFFE : 0xFFFFFFFF);
    auto entry = [&](uint32_t id, const std::string& name, uint8_t type, uint8_t color, uint32_t left, uint32_t right,
                     uint32_t child, uint32_t start, uint32_t size) {
        size_t o = sec(1) + 128 * id;
        for (size_t i = 0; i < name.size(); ++i) b[o + 2 * i] = uint8_t(name[i]);
        b[o + 64] = uint8_t((name.size() + 1) * 2);
        b[o + 66] = type;
        b[o + 67] = color;
        Put32(b, o + 68, left);
        Put32(b, o + 72, right);
        Put32(b, o + 76, child);
        Put32(b, o + 116, start);
        Put32(b, o + 120, size);
    };
    const uint32_t none = 0xFFFFFFFF;
    // The root (type 5) holds the 128-byte mini stream at sector 3, the two mini sectors small
    // uses; big (type 2, black) is the root's child, with red small as its right sibling.
    entry(0, "Root Entry", 5, 1, none, none, 1, 3, 128);
    entry(1, "big", 2, 1, none, 2, none, 4, 10000);
    entry(2, "small", 2, 0, none, none, none, 0, 100);
    // The other slots of the 32-entry directory sector stay type 0, unused, with every link set to
    // none.
    for (uint32_t id = 3; id < 32; ++id) {
        Put32(b, sec(1) + 128 * id + 68, none);
        Put32(b, sec(1) + 128 * id + 72, none);
        Put32(b, sec(1) + 128 * id + 76, none);
    }
    const std::string small = Pattern(100, 1), big = Pattern(10000, 2);
    std::memcpy(b.data() + sec(3), small.data(), small.size());
    std::memcpy(b.data() + sec(4), big.data(), big.size());

    Cfb::File f;
    Cfb::Status s = Cfb::File::OpenMemory(b, false, f);
    ASSERT_TRUE(s.Ok()) << s.Text;
    EXPECT_EQ(f.MajorVersion(), 4);
    EXPECT_EQ(ProblemsText(f.CheckInvariants()), "");
    Node expected;
    expected.Kids[u"big"].IsStorage = false;
    expected.Kids[u"big"].Data = big;
    expected.Kids[u"small"].IsStorage = false;
    expected.Kids[u"small"].Data = small;
    EXPECT_EQ(Diff(expected, Dump(f)), "");
    // Writing into it keeps it a sound version 4 file.
    {
        Cfb::Storage root = f.Root();
        Cfb::Stream st;
        ASSERT_TRUE(root.CreateStream(u"added", st).Ok());
        // 50000 bytes is above the cutoff, so this write grows regular sectors in the 4096-byte
        // layout.
        std::string d = Pattern(50000, 3);
        ASSERT_TRUE(st.Write(0, d.data(), d.size()).Ok());
        expected.Kids[u"added"].IsStorage = false;
        expected.Kids[u"added"].Data = d;
    }
    Bytes after = f.MemoryBytes();
    f.Close();
    ASSERT_TRUE(Cfb::File::OpenMemory(after, true, f).Ok());
    EXPECT_EQ(ProblemsText(f.CheckInvariants()), "");
    EXPECT_EQ(Diff(expected, Dump(f)), "");
    f.Close();
    // And an independent reader agrees.
    const QString py = PythonWithOlefile();
    if (py.isEmpty()) return;
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/v4.cfb").toStdString();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(after.data()), std::streamsize(after.size()));
    QProcess p;
    // The script prints the sector size and the MD5 of added, big and small in that order; the
    // expected line is built from local hashes in the same order.
    p.start(py, {QStringLiteral("-c"),
                 QStringLiteral("import olefile,sys,hashlib; o=olefile.OleFileIO(sys.argv[1]); "
                                "print(o.sectorsize, *[hashlib.md5(o.openstream(n).read()).hexdigest() "
                                "for n in ('added','big','small')])"),
                 QString::fromStdString(path)});
    ASSERT_TRUE(p.waitForFinished(TestMain::kOutsideProgramMs));
    auto md5 = [](const std::string& s) {
        return QCryptographicHash::hash(QByteArray::fromStdString(s), QCryptographicHash::Md5).toHex().toStdString();
    };
    EXPECT_EQ(p.readAllStandardOutput().trimmed().toStdString(),
              "4096 " + md5(expected.Kids[u"added"].Data) + " " + md5(big) + " " + md5(small));
}

} // namespace
