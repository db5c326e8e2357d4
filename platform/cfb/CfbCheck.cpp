// Structure check of an open compound file: every sector has one owner, chains end and hold
// their streams, FAT/DIFAT sectors are marked, sibling trees are ordered red-black trees.
#include "CfbImpl.h"
#include <string>

namespace Cfb {

// Gathers every problem it finds instead of stopping at the first. The passes run in order: FAT
// and DIFAT sectors, the directory, mini FAT and mini stream chains, then each storage's sibling
// tree starting from the root entry 0, and last the count of sectors nobody owns. Sectors are
// claimed in the shared owner table as each pass walks them, so the leak count at the end depends
// on every earlier walk having run.
std::vector<std::string> Impl::Check() const {
    std::vector<std::string> problems;
    // The list stops at 50 entries, so a badly broken file still yields a short report.
    auto problem = [&](std::string s) {
        if (problems.size() < 50) problems.push_back(std::move(s));
    };
    // Stream chains record their own directory entry id here. A second claim on any sector,
    // whatever the first owner was, is then reported as owned twice.
    std::vector<int> owner(SectorCount, -1); // -1 free; -2 FAT; -3 DIFAT; -4 dir; -5 minifat; -6 mini stream
    // An out-of-range sector is reported and not recorded. A doubly claimed sector is reported,
    // and the later owner overwrites the earlier one.
    auto own = [&](uint32_t s, int who, const std::string& what) {
        if (s >= SectorCount) {
            problem(what + ": sector " + std::to_string(s) + " outside the file");
            return;
        }
        if (owner[s] != -1) problem(what + ": sector " + std::to_string(s) + " owned twice");
        owner[s] = who;
    };
    // Follows the FAT from start to end-of-chain, claiming each sector, and returns the sectors it
    // visited so callers can compare them with their cached chains. A chain holding more entries
    // than there are sectors must repeat a sector, so that size is taken as a loop.
    auto walk = [&](uint32_t start, int who, const std::string& what) {
        std::vector<uint32_t> chain;
        for (uint32_t s = start; s != kEndOfChain;) {
            if (s >= SectorCount) {
                problem(what + ": chain leaves the file");
                break;
            }
            if (chain.size() > SectorCount) {
                problem(what + ": chain loops");
                break;
            }
            chain.push_back(s);
            own(s, who, what);
            s = Fat[s];
        }
        return chain;
    };
    // SectorOffset(SectorCount) is where a sector after the last would begin, so the file must
    // reach the end of its last sector.
    if (PhysLen < SectorOffset(SectorCount)) problem("file shorter than its sectors");
    if (Fat.size() < SectorCount) problem("FAT does not cover every sector");
    for (uint32_t fs : FatSectors) {
        own(fs, -2, "FAT");
        if (fs < SectorCount && Fat[fs] != kFatSect) problem("FAT sector not marked FATSECT");
    }
    for (uint32_t ds : DifatSectors) {
        own(ds, -3, "DIFAT");
        if (ds < SectorCount && Fat[ds] != kDifSect) problem("DIFAT sector not marked DIFSECT");
    }
    const uint64_t fatNeeded = FatSectors.size();
    // FAT sector numbers beyond the kHeaderDifat held in the header go into DIFAT sectors, each
    // holding Eps - 1 of them, rounded up. For example, 191 extra numbers at 127 per sector give
    // (191 + 126) / 127 = 2.
    const uint64_t difatNeeded = fatNeeded > kHeaderDifat ? (fatNeeded - kHeaderDifat + Eps - 2) / (Eps - 1) : 0;
    if (DifatSectors.size() < difatNeeded) problem("too few DIFAT sectors");
    // Walking the chain also claims its sectors. An empty cached directory chain is itself a
    // problem and is not walked.
    if (DirChain.empty() || walk(DirChain[0], -4, "directory") != DirChain) problem("directory chain differs");
    if (!MiniFatChain.empty() && walk(MiniFatChain[0], -5, "mini FAT") != MiniFatChain) problem("mini FAT chain differs");
    if (!MiniStreamChain.empty() && walk(MiniStreamChain[0], -6, "mini stream") != MiniStreamChain)
        problem("mini stream chain differs");
    // The root entry's size is the mini stream's length, so its regular chain must cover it.
    if (MiniStreamChain.size() * uint64_t(SectorSize) < Dir[0].Size) problem("mini stream chain too short");
    if (MiniSectorCount() > MiniFat.size()) problem("mini FAT shorter than the mini stream");

    std::vector<int> miniOwner(MiniSectorCount(), -1);
    std::vector<uint8_t> reached(Dir.size(), 0);
    // The storages still to visit. reached marks each entry found in any tree, so an entry met
    // twice reveals a loop or a shared node.
    std::vector<uint32_t> storages{0};
    reached[0] = 1;
    while (!storages.empty()) {
        const uint32_t st = storages.back();
        storages.pop_back();
        // Red-black and order checks over an explicit stack: (node, parent, black count).
        struct Frame { uint32_t Node, Parent; int Blacks; };
        // Each tree starts at the storage's child, with kNoStream as the expected parent. Black
        // counts accumulate down each path, and every empty link compares its count with the first
        // one seen.
        std::vector<Frame> stack{{Dir[st].Child, kNoStream, 0}};
        int blackHeight = -1;
        if (Dir[st].Child != kNoStream && Dir[Dir[st].Child].Color != kBlack)
            problem("tree root of " + std::to_string(st) + " is red");
        while (!stack.empty()) {
            Frame f = stack.back();
            stack.pop_back();
            if (f.Node == kNoStream) {
                if (blackHeight < 0) blackHeight = f.Blacks;
                else if (blackHeight != f.Blacks) problem("unequal black height under " + std::to_string(st));
                continue;
            }
            // A node reached before, whether in this tree or another, is reported once and not
            // descended again.
            if (f.Node >= Dir.size() || reached[f.Node]) {
                problem("directory loop or bad id");
                continue;
            }
            reached[f.Node] = 1;
            const DirEntry& e = Dir[f.Node];
            const std::string what = "entry " + std::to_string(f.Node);
            if (e.Type != 1 && e.Type != 2) problem(what + ": bad type");
            if (e.Parent != f.Parent) problem(what + ": parent link wrong");
            if (e.Owner != st) problem(what + ": owner wrong");
            if (e.Color == kRed && (ColorOf(e.Left) == kRed || ColorOf(e.Right) == kRed))
                problem(what + ": red node with red child");
            const int b = f.Blacks + (e.Color == kBlack ? 1 : 0);
            stack.push_back({e.Left, f.Node, b});
            stack.push_back({e.Right, f.Node, b});
            // A child storage is queued, and its own tree is checked in a later round of the outer
            // loop.
            if (e.Type == 1) storages.push_back(f.Node);
            if (e.Type == 2) {
                // Streams of size 0 hold no sectors. Those under kMiniCutoff live in the mini
                // stream and follow MiniFat; larger ones follow the FAT.
                if (e.Size == 0) {
                    if (e.Start != kEndOfChain) problem(what + ": empty stream with sectors");
                } else if (e.Size < kMiniCutoff) {
                    uint64_t n = 0;
                    for (uint32_t m = e.Start; m != kEndOfChain; m = MiniFat[m], ++n) {
                        // Counting past the number of mini sectors stops a looping mini chain.
                        if (m >= miniOwner.size() || n > miniOwner.size()) {
                            problem(what + ": bad mini chain");
                            break;
                        }
                        if (miniOwner[m] != -1) problem(what + ": mini sector owned twice");
                        miniOwner[m] = int(f.Node);
                    }
                    // For example, 100 bytes over 64-byte mini sectors need (100 + 63) / 64 = 2
                    // mini sectors.
                    if (n != (e.Size + kMiniSectorSize - 1) / kMiniSectorSize) problem(what + ": mini chain length");
                } else {
                    auto chain = walk(e.Start, int(f.Node), what);
                    if (chain.size() != (e.Size + SectorSize - 1) / SectorSize) problem(what + ": chain length");
                }
            }
        }
        // Children in strictly increasing order.
        try {
            // Children can throw a Failure on a broken tree; its text becomes one more problem,
            // and the check goes on.
            auto kids = Children(st);
            for (size_t i = 1; i < kids.size(); ++i)
                if (CompareNames(Dir[kids[i - 1]].Name, Dir[kids[i]].Name) >= 0)
                    problem("children of " + std::to_string(st) + " out of order");
        } catch (const Failure& f) {
            problem(f.Text);
        }
    }
    for (size_t i = 0; i < Dir.size(); ++i)
        if (!reached[i] && Dir[i].Type == 1) problem("unreachable storage " + std::to_string(i));
        else if (!reached[i] && Dir[i].Type == 2) problem("unreachable stream " + std::to_string(i));
    // No leaks: every sector marked in use has an owner, every free one none.
    uint64_t leaked = 0, freeMarked = 0;
    // Bounded by Fat.size() as well, since a FAT that is too short was reported above and must not
    // be read past its end.
    for (uint32_t s = 0; s < SectorCount && s < Fat.size(); ++s) {
        if (Fat[s] == kFreeSect) {
            ++freeMarked;
            if (owner[s] != -1) problem("sector " + std::to_string(s) + " in use but marked free");
        } else if (owner[s] == -1) {
            ++leaked;
        }
    }
    if (leaked) problem(std::to_string(leaked) + " sectors leaked");
    // Every FAT entry marked free must be counted either in FreeCount or in HeldList.
    if (freeMarked != FreeCount + HeldList.size()) problem("free sector count differs");
    uint64_t miniLeaked = 0;
    for (uint32_t m = 0; m < miniOwner.size(); ++m) {
        // Only mini sectors within the mini stream's sector count are checked here.
        if (MiniFat[m] == kFreeSect && miniOwner[m] != -1) problem("mini sector in use but marked free");
        if (MiniFat[m] != kFreeSect && miniOwner[m] == -1) ++miniLeaked;
    }
    if (miniLeaked) problem(std::to_string(miniLeaked) + " mini sectors leaked");
    return problems;
}

} // namespace Cfb
