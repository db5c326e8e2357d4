// libFuzzer target for the compound-file reader: any bytes are opened as a file in memory,
// everything reachable is listed and read, and a few writes, one by one and in a batch, must
// leave a file that reopens.
#include "CfbBatch.h"
#include "CfbFile.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void Walk(Cfb::Storage& s, int depth) {
    std::vector<Cfb::StatInfo> kids;
    if (!s.Enumerate(kids)) return;
    std::vector<uint8_t> buf(65536);
    for (const auto& k : kids) {
        if (k.Type == Cfb::ElementType::Storage) {
            if (depth > 32) continue;
            Cfb::Storage sub;
            if (s.OpenStorage(k.Name, sub)) Walk(sub, depth + 1);
        } else {
            Cfb::Stream st;
            if (!s.OpenStream(k.Name, st)) continue;
            for (uint64_t off = 0; off < st.Size(); off += buf.size()) {
                size_t got = 0;
                if (!st.Read(off, buf.data(), buf.size(), &got) || got == 0) break;
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Cfb::File f;
    if (!Cfb::File::OpenMemory(std::vector<uint8_t>(data, data + size), false, f)) return 0;
    {
        Cfb::Storage root = f.Root();
        Walk(root, 0);
        (void)f.CheckInvariants();
        // Changes to an accepted file must keep it acceptable.
        Cfb::Stream st;
        if (root.CreateStream(u"fuzz", st, true)) {
            std::vector<uint8_t> d(5000, 0xA5);
            st.Write(0, d.data(), d.size());
            st.SetSize(100);
            st.Close();
            root.DestroyElement(u"fuzz");
        }
        Cfb::Storage sub;
        if (root.CreateStorage(u"fuzzdir", sub, true)) {
            sub.Close();
            root.RenameElement(u"fuzzdir", u"fuzzdir2");
        }
    }
    {
        // The same kind of changes as one batch, its data held back or written out at once (then
        // the copies of what the file held are made), and a stream of the file written over.
        if (data[0] & 1) f.SetBatchMemory(0);
        Cfb::Batch batch(f);
        Cfb::Storage root = f.Root();
        Cfb::Stream st;
        if (root.CreateStream(u"fuzzb", st, true)) {
            std::vector<uint8_t> d(5000, 0x5A);
            st.Write(0, d.data(), d.size());
            st.Write(10, d.data(), 100);
            st.SetSize(3000);
            st.SetSize(4500);
            st.Close();
        }
        std::vector<Cfb::StatInfo> kids;
        if (root.Enumerate(kids)) {
            for (const auto& k : kids) {
                Cfb::Stream old;
                if (k.Type != Cfb::ElementType::Stream || k.Size == 0 || !root.OpenStream(k.Name, old)) continue;
                const uint8_t b[3] = {1, 2, 3};
                old.Write(k.Size / 2, b, sizeof b);
                break;
            }
        }
        (void)batch.End();
        (void)f.CheckInvariants();
    }
    std::vector<uint8_t> after = f.MemoryBytes();
    f.Close();
    Cfb::File g;
    Cfb::Status s = Cfb::File::OpenMemory(std::move(after), true, g);
    if (!s) {
        std::fprintf(stderr, "a changed file no longer opens: %s\n", s.Text.c_str());
        std::abort();
    }
    return 0;
}

#ifdef CFB_FUZZ_MAKE_SEED
// Writes a small valid file to seed the corpus: cfb_fuzz_seed <path>
#include <fstream>
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Cfb::File f;
    if (!Cfb::File::CreateMemory(f)) return 1;
    {
        Cfb::Storage root = f.Root();
        Cfb::Storage sub;
        root.CreateStorage(u"Dir", sub);
        const size_t sizes[] = {10, 300, 5000};
        const char16_t* names[] = {u"a", u"Bb", u"ccc"};
        for (int i = 0; i < 3; ++i) {
            Cfb::Stream st;
            Cfb::Storage& where = i == 1 ? sub : root;
            if (where.CreateStream(names[i], st)) {
                std::vector<uint8_t> d(sizes[i], uint8_t('a' + i));
                st.Write(0, d.data(), d.size());
            }
        }
    }
    std::vector<uint8_t> b = f.MemoryBytes();
    std::ofstream(argv[1], std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return 0;
}
#endif
