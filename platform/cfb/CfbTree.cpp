// The children of a storage form a red-black tree ordered by CompareNames. Insert and delete
// are the classic algorithms with parent links kept in memory; a tree read from another
// writer that is unordered or unbalanced is rebuilt once, the first time it is changed.
#include "CfbImpl.h"
#include <algorithm>
#include <functional>

namespace Cfb {

namespace {
// Returns the upper-case form of one UTF-16 unit, covering ASCII, Latin-1, Latin Extended-A, Greek
// and Cyrillic letters; any other unit is returned unchanged.
char16_t Upper(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    // Latin-1 lower-case letters sit 32 above their upper-case forms; 0xF7 is skipped because it
    // is not a letter.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return char16_t(c - 32);
    // This letter's upper-case form lies outside Latin-1, so it gets its own mapping.
    if (c == 0xFF) return char16_t(0x178);
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs: upper case even, lower case odd, except the shifted runs.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 0) ? char16_t(c - 1) : c;
        // These four units have no partner one below, so they are left as they are.
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        return (c % 2 == 1) ? char16_t(c - 1) : c;
    }
    // Greek lower case maps down by 32; 0x3C2 is excluded and stays unchanged.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return char16_t(c - 32);
    if (c >= 0x430 && c <= 0x44F) return char16_t(c - 32);
    // This Cyrillic run maps down by 80, to 0x400–0x40F, unlike the run above, which maps down by
    // 32.
    if (c >= 0x450 && c <= 0x45F) return char16_t(c - 80);
    return c;
}

// Bits kept in a storage's TreeBits: kChecked means TreeBstOk has examined the tree, kBst that an
// in-order walk gives strictly increasing names, and kRb that the tree also keeps the red-black
// rules.
enum : uint8_t { kChecked = 1, kBst = 2, kRb = 4 };
} // namespace

// Orders names by length first and only then unit by unit, ignoring case. For example, "ab" sorts
// after "B" because it is longer, and "abc" sorts before "ABD" because C is less than D.
int CompareNames(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x == y) continue;
        if ((x | y) < 0x80) { // the common case: ASCII
            // The unsigned subtraction wraps for units below 'a', so only 'a' to 'z' are lowered
            // by 32.
            x = char16_t(x - (unsigned(x - u'a') < 26u ? 32 : 0));
            y = char16_t(y - (unsigned(y - u'a') < 26u ? 32 : 0));
        } else {
            x = Upper(x);
            y = Upper(y);
        }
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

bool ValidName(std::u16string_view name) {
    // A name must hold 1 to 31 UTF-16 units and must not contain '/', '\\', ':', '!' or NUL.
    if (name.empty() || name.size() > 31) return false;
    for (char16_t c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!' || c == 0) return false;
    return true;
}

namespace {
// In-order walk of a storage's children, with the caller's stack (so a walk per opened storage
// allocates nothing); visit returns false to stop. A stack deeper than the directory means a
// loop, which a damaged file can hold.
template <class Visit>
void CfbTreeWalkInOrder(const ChunkedTable<DirEntry>& dir, uint32_t storage, std::vector<uint32_t>& stack, Visit visit) {
    stack.clear();
    uint32_t n = dir[storage].Child;
    while (n != kNoStream || !stack.empty()) {
        while (n != kNoStream) {
            // The check runs before each push, so a node reached again along a chain of Left links
            // makes the stack outgrow the entry count and fails instead of growing forever.
            if (stack.size() > dir.size()) Fail(Error::Corrupt, "The compound file's directory contains a loop");
            stack.push_back(n);
            n = dir[n].Left;
        }
        n = stack.back();
        stack.pop_back();
        if (!visit(n)) return;
        n = dir[n].Right;
    }
}
} // namespace

// Lists the children in in-order sequence, which is name order only when the tree is ordered.
std::vector<uint32_t> Impl::Children(uint32_t storage) const {
    std::vector<uint32_t> out, stack;
    CfbTreeWalkInOrder(Dir, storage, stack, [&out](uint32_t n) {
        out.push_back(n);
        return true;
    });
    return out;
}

// Computes the flags only on the first call for a storage and caches them in TreeBits; later calls
// just read the cache. It returns whether the children are ordered.
bool Impl::TreeBstOk(uint32_t storage) {
    if (!(Dir[storage].TreeBits & kChecked)) {
        uint8_t st = kChecked;
        // In-order walk comparing neighbours (opening a storage checks its tree once, so this
        // runs for every storage a reader opens: no allocation per storage).
        bool bst = true;
        uint32_t prev = kNoStream;
        CfbTreeWalkInOrder(Dir, storage, TreeWalk, [&](uint32_t n) {
            // A result of ">= 0" also treats two equal names as out of order, so a tree holding
            // duplicate names never gets kBst.
            if (prev != kNoStream && CompareNames(Dir[prev].Name, Dir[n].Name) >= 0) bst = false;
            prev = n;
            // Returning false ends the walk at the first pair out of order.
            return bst;
        });
        if (bst) st |= kBst;
        // Red-black: root black, no red node with a red child, equal black height.
        bool rb = bst && ColorOf(Dir[storage].Child) == kBlack;
        if (rb) {
            // Iterative walk (a tree from outside may be a long list): every path from the
            // root to a nil link must cross the same number of black nodes.
            std::vector<std::pair<uint32_t, int>>& paths = TreePaths;
            // Each stack item pairs a link with the number of black nodes above it; TreePaths is a
            // reused member buffer.
            paths.assign(1, {Dir[storage].Child, 0});
            int expected = -1;
            while (!paths.empty() && rb) {
                auto [id, blacks] = paths.back();
                paths.pop_back();
                if (id == kNoStream) {
                    // The first nil link reached sets the black height that every other nil link
                    // must match.
                    if (expected < 0) expected = blacks;
                    rb = blacks == expected;
                    continue;
                }
                const DirEntry& e = Dir[id];
                if (e.Color == kRed && (ColorOf(e.Left) == kRed || ColorOf(e.Right) == kRed)) rb = false;
                const int b = blacks + (e.Color == kBlack ? 1 : 0);
                paths.push_back({e.Left, b});
                paths.push_back({e.Right, b});
            }
        }
        if (rb) st |= kRb;
        // Writing st sets kChecked, so this check is not repeated until Rebuild sets the bits
        // again.
        Dir[storage].TreeBits = st;
    }
    return Dir[storage].TreeBits & kBst;
}

// Builds a name-sorted copy of the children once per storage and caches it in SortedKids; Rebuild
// drops it. stable_sort keeps entries with equal names in tree order.
const std::vector<uint32_t>& Impl::SortedChildren(uint32_t storage) {
    auto it = SortedKids.find(storage);
    if (it != SortedKids.end()) return it->second;
    std::vector<uint32_t> kids = Children(storage);
    std::stable_sort(kids.begin(), kids.end(),
                     [&](uint32_t a, uint32_t b) { return CompareNames(Dir[a].Name, Dir[b].Name) < 0; });
    return SortedKids.emplace(storage, std::move(kids)).first->second;
}

uint32_t Impl::Find(uint32_t storage, const std::u16string& name) {
    TreeBstOk(storage);
    if (!(Dir[storage].TreeBits & kRb)) {
        // A tree from another writer that is unordered or unbalanced (possibly a long list):
        // search a sorted copy instead, so that many lookups stay cheap.
        const std::vector<uint32_t>& kids = SortedChildren(storage);
        // lower_bound finds the first child whose name is not less than the one sought; the next
        // line accepts it only on an exact match.
        auto it = std::lower_bound(kids.begin(), kids.end(), name, [&](uint32_t id, const std::u16string& n) {
            return CompareNames(Dir[id].Name, n) < 0;
        });
        return it != kids.end() && CompareNames(Dir[*it].Name, name) == 0 ? *it : kNoStream;
    }
    {
        uint32_t n = Dir[storage].Child;
        size_t steps = 0;
        // The step bound stops a search through a looping tree after more steps than there are
        // entries.
        while (n != kNoStream && steps++ <= Dir.size()) {
            int c = CompareNames(name, Dir[n].Name);
            if (c == 0) return n;
            n = c < 0 ? Dir[n].Left : Dir[n].Right;
        }
        return kNoStream;
    }
}

void Impl::PrepareTree(uint32_t storage) {
    TreeBstOk(storage);
    // Insert and Remove need both bits set, so any tree that is unordered or breaks the red-black
    // rules is rebuilt first.
    if ((Dir[storage].TreeBits & (kBst | kRb)) != (kBst | kRb)) Rebuild(storage);
}

void Impl::Rebuild(uint32_t storage) {
    auto kids = Children(storage);
    std::sort(kids.begin(), kids.end(),
              [&](uint32_t a, uint32_t b) { return CompareNames(Dir[a].Name, Dir[b].Name) < 0; });
    // After sorting, equal names are neighbours, so one pass finds any duplicate.
    for (size_t i = 1; i < kids.size(); ++i)
        if (CompareNames(Dir[kids[i - 1]].Name, Dir[kids[i]].Name) == 0)
            Fail(Error::Corrupt, "A storage holds two elements of the same name");
    int maxDepth = 0;
    // Sets maxDepth to floor(log2 n): for n = 5 it is 2.
    for (size_t n = kids.size(); n > 1; n >>= 1) ++maxDepth;
    // Balanced by middle split: leaves sit on the last two levels; the last level is red.
    std::function<uint32_t(size_t, size_t, int, uint32_t)> build = [&](size_t lo, size_t hi, int depth,
                                                                        uint32_t parent) -> uint32_t {
        if (lo >= hi) return kNoStream;
        size_t mid = lo + (hi - lo) / 2;
        uint32_t id = kids[mid];
        DirEntry& e = Dir[id];
        e.Parent = parent;
        // With n = 5 the middle split gives a black root (index 2), black nodes at indexes 1 and
        // 4, and red leaves at 0 and 3, so every path crosses two black nodes. A single node
        // (depth 0) stays black.
        e.Color = (depth == maxDepth && depth > 0) ? kRed : kBlack;
        e.Left = build(lo, mid, depth + 1, id);
        Dir[id].Right = build(mid + 1, hi, depth + 1, id);
        MarkDir(id);
        return id;
    };
    // The root gets kNoStream as its parent, which Transplant and the fixups read as "this node is
    // the root".
    Dir[storage].Child = build(0, kids.size(), 0, kNoStream);
    MarkDir(storage);
    // The sorted copy is no longer needed: the tree is now valid, so Find walks it directly.
    SortedKids.erase(storage);
    Dir[storage].TreeBits = kChecked | kBst | kRb;
}

void Impl::SetColor(uint32_t id, uint8_t c) {
    // Nil ids are ignored, so the fixups can pass absent children; an unchanged colour skips
    // MarkDir.
    if (id == kNoStream || Dir[id].Color == c) return;
    Dir[id].Color = c;
    MarkDir(id);
}

void Impl::RotateLeft(uint32_t storage, uint32_t x) {
    // x's right child y must exist. y's left subtree moves to x, y takes x's place, and x becomes
    // y's left child; the in-order order stays the same.
    uint32_t y = Dir[x].Right;
    Dir[x].Right = Dir[y].Left;
    if (Dir[y].Left != kNoStream) { Dir[Dir[y].Left].Parent = x; }
    Transplant(storage, x, y);
    Dir[y].Left = x;
    Dir[x].Parent = y;
    MarkDir(x);
    MarkDir(y);
}

void Impl::RotateRight(uint32_t storage, uint32_t x) {
    // This is the mirror of RotateLeft: x's left child y must exist and becomes x's parent.
    uint32_t y = Dir[x].Left;
    Dir[x].Left = Dir[y].Right;
    if (Dir[y].Right != kNoStream) { Dir[Dir[y].Right].Parent = x; }
    Transplant(storage, x, y);
    Dir[y].Right = x;
    Dir[x].Parent = y;
    MarkDir(x);
    MarkDir(y);
}

// Puts v where u hangs (v may be nil); u's own links are left to the caller.
void Impl::Transplant(uint32_t storage, uint32_t u, uint32_t v) {
    uint32_t p = Dir[u].Parent;
    // A node with no parent is the storage's root, so the storage entry's Child link is changed
    // instead.
    if (p == kNoStream) {
        Dir[storage].Child = v;
        MarkDir(storage);
    } else if (Dir[p].Left == u) {
        Dir[p].Left = v;
        MarkDir(p);
    } else {
        Dir[p].Right = v;
        MarkDir(p);
    }
    if (v != kNoStream) {
        Dir[v].Parent = p;
        MarkDir(v);
    }
}

void Impl::Insert(uint32_t storage, uint32_t z) {
    // The descent below is valid only on an ordered tree, so the tree is prepared first.
    PrepareTree(storage);
    uint32_t y = kNoStream, x = Dir[storage].Child;
    int c = 0;
    while (x != kNoStream) {
        y = x;
        c = CompareNames(Dir[z].Name, Dir[x].Name);
        // The duplicate check fails before z is linked, so the tree is left unchanged.
        if (c == 0) Fail(Error::AlreadyExists, "An element of that name exists");
        x = c < 0 ? Dir[x].Left : Dir[x].Right;
    }
    DirEntry& e = Dir[z];
    e.Parent = y;
    e.Owner = storage;
    e.Left = e.Right = kNoStream;
    // A new node is red, so black heights are kept and only a red parent needs fixing.
    e.Color = kRed;
    MarkDir(z);
    if (y == kNoStream) {
        Dir[storage].Child = z;
        MarkDir(storage);
    } else if (c < 0) {
        Dir[y].Left = z;
        MarkDir(y);
    } else {
        Dir[y].Right = z;
        MarkDir(y);
    }
    InsertFixup(storage, z);
}

void Impl::InsertFixup(uint32_t storage, uint32_t z) {
    while (ColorOf(Dir[z].Parent) == kRed) {
        uint32_t p = Dir[z].Parent;
        uint32_t g = Dir[p].Parent; // a red node is never the root, so g exists
        if (g == kNoStream) break;  // (only in a damaged tree; the root is made black below)
        if (p == Dir[g].Left) {
            uint32_t u = Dir[g].Right;
            if (ColorOf(u) == kRed) {
                SetColor(p, kBlack);
                SetColor(u, kBlack);
                SetColor(g, kRed);
                // With a red uncle, recolouring pushes the problem two levels up, to g.
                z = g;
            } else {
                // An inner grandchild is first rotated to the outer side, so one rotation at g
                // ends the loop.
                if (z == Dir[p].Right) {
                    z = p;
                    RotateLeft(storage, z);
                    p = Dir[z].Parent;
                }
                SetColor(p, kBlack);
                SetColor(g, kRed);
                RotateRight(storage, g);
            }
        } else {
            uint32_t u = Dir[g].Left;
            if (ColorOf(u) == kRed) {
                SetColor(p, kBlack);
                SetColor(u, kBlack);
                SetColor(g, kRed);
                z = g;
            } else {
                if (z == Dir[p].Left) {
                    z = p;
                    RotateRight(storage, z);
                    p = Dir[z].Parent;
                }
                SetColor(p, kBlack);
                SetColor(g, kRed);
                RotateLeft(storage, g);
            }
        }
    }
    // Recolouring can leave the root red; it is always made black here.
    SetColor(Dir[storage].Child, kBlack);
}

void Impl::Remove(uint32_t storage, uint32_t z) {
    PrepareTree(storage);
    uint32_t y = z, x, xParent;
    // yColor records the colour of the node that actually leaves its place: z itself, or its
    // successor when z has two children.
    uint8_t yColor = Dir[y].Color;
    if (Dir[z].Left == kNoStream) {
        x = Dir[z].Right;
        // xParent is kept separately because x may be nil and then has no parent link to read.
        xParent = Dir[z].Parent;
        Transplant(storage, z, x);
    } else if (Dir[z].Right == kNoStream) {
        x = Dir[z].Left;
        xParent = Dir[z].Parent;
        Transplant(storage, z, x);
    } else {
        // The successor is the leftmost node of z's right subtree, so it has no left child.
        y = Dir[z].Right;
        while (Dir[y].Left != kNoStream) y = Dir[y].Left;
        yColor = Dir[y].Color;
        x = Dir[y].Right;
        // If y is z's own right child, x stays under y, and y is then the parent of x's position.
        if (Dir[y].Parent == z) {
            xParent = y;
        } else {
            xParent = Dir[y].Parent;
            Transplant(storage, y, x);
            Dir[y].Right = Dir[z].Right;
            Dir[Dir[y].Right].Parent = y;
            MarkDir(Dir[y].Right);
        }
        Transplant(storage, z, y);
        Dir[y].Left = Dir[z].Left;
        Dir[Dir[y].Left].Parent = y;
        MarkDir(Dir[y].Left);
        // y takes z's colour, so only the place y left can lose a black node.
        Dir[y].Color = Dir[z].Color;
        MarkDir(y);
    }
    DirEntry& e = Dir[z];
    e.Left = e.Right = kNoStream;
    // z is unlinked entirely; its Owner field is left as it was.
    e.Parent = kNoStream;
    MarkDir(z);
    // Removing a red node keeps every black height, so only a black one needs fixing.
    if (yColor == kBlack) DeleteFixup(storage, x, xParent);
}

void Impl::DeleteFixup(uint32_t storage, uint32_t x, uint32_t xp) {
    // x carries one extra black; the loop ends when x is red, is the root, or has no parent.
    while (x != Dir[storage].Child && ColorOf(x) == kBlack && xp != kNoStream) {
        if (x == Dir[xp].Left) {
            uint32_t w = Dir[xp].Right;
            if (w == kNoStream) break; // cannot happen in a valid tree
            if (Dir[w].Color == kRed) {
                SetColor(w, kBlack);
                SetColor(xp, kRed);
                RotateLeft(storage, xp);
                w = Dir[xp].Right;
                if (w == kNoStream) break;
            }
            // With both of the sibling's children black, making the sibling red moves the extra
            // black up to the parent.
            if (ColorOf(Dir[w].Left) == kBlack && ColorOf(Dir[w].Right) == kBlack) {
                SetColor(w, kRed);
                x = xp;
                xp = Dir[x].Parent;
            } else {
                // A black far child is first made red by rotating the sibling, so the final
                // rotation applies.
                if (ColorOf(Dir[w].Right) == kBlack) {
                    SetColor(Dir[w].Left, kBlack);
                    SetColor(w, kRed);
                    RotateRight(storage, w);
                    w = Dir[xp].Right;
                }
                SetColor(w, Dir[xp].Color);
                SetColor(xp, kBlack);
                SetColor(Dir[w].Right, kBlack);
                RotateLeft(storage, xp);
                // Setting x to the root ends the loop once the last rotation has fixed the black
                // heights.
                x = Dir[storage].Child;
                xp = kNoStream;
            }
        } else {
            uint32_t w = Dir[xp].Left;
            if (w == kNoStream) break;
            if (Dir[w].Color == kRed) {
                SetColor(w, kBlack);
                SetColor(xp, kRed);
                RotateRight(storage, xp);
                w = Dir[xp].Left;
                if (w == kNoStream) break;
            }
            if (ColorOf(Dir[w].Right) == kBlack && ColorOf(Dir[w].Left) == kBlack) {
                SetColor(w, kRed);
                x = xp;
                xp = Dir[x].Parent;
            } else {
                if (ColorOf(Dir[w].Left) == kBlack) {
                    SetColor(Dir[w].Right, kBlack);
                    SetColor(w, kRed);
                    RotateLeft(storage, w);
                    w = Dir[xp].Left;
                }
                SetColor(w, Dir[xp].Color);
                SetColor(xp, kBlack);
                SetColor(Dir[w].Left, kBlack);
                RotateRight(storage, xp);
                x = Dir[storage].Child;
                xp = kNoStream;
            }
        }
    }
    // A red x, or the root, absorbs the extra black by turning black.
    SetColor(x, kBlack);
}

} // namespace Cfb
