// Batches of calls written to disk as one unit.
#include "CfbBatch.h"
#include "CfbImpl.h"
#include <algorithm>
#include <new>

namespace Cfb {

void Impl::CommitOrDefer() {
    if (BatchDepth > 0) BatchPending = true;
    else Commit();
}

void Impl::CommitBatch() {
    if (BatchPending) {
        // What the batch freed becomes free on disk with this commit; only then may it be reused.
        for (uint32_t s : HeldList) {
            HeldFlag[s] = 0;
            ++FreeCount;
            FreeHint = std::min(FreeHint, s);
        }
        HeldList.clear();
        for (uint32_t m : HeldMiniList) {
            HeldMiniFlag[m] = 0;
            ++MiniFreeCount;
            MiniFreeHint = std::min(MiniFreeHint, m);
        }
        HeldMiniList.clear();
        BatchPending = false;
        Commit();
    }
    ForgetBatchSpace();
}

void Impl::ForgetBatchSpace() {
    for (uint32_t s : FreshList) FreshFlag[s] = 0;
    FreshList.clear();
    for (uint32_t m : FreshMiniList) FreshMiniFlag[m] = 0;
    FreshMiniList.clear();
    // Data of a batch that was never written (a broken file) never reaches the disk either.
    WriteBehind.Clear(WriteBehindLimit);
    // Held space of a batch that was never written (a broken file) stays out of use.
}

Batch::Batch(File& file) : d(file.d) { Begin(); }

Batch::Batch(Storage& storage) : d(storage.d) { Begin(); }

// A failure here cannot be returned: it leaves the file broken, which every later call reports.
Batch::~Batch() { static_cast<void>(End()); }

void Batch::Begin() {
    if (d && !d->Closed) ++d->BatchDepth;
    else d.reset();
}

Status Batch::End() {
    if (!d) return Status{};
    std::shared_ptr<Impl> p = std::move(d);
    if (p->Closed) return Status{}; // Close wrote the batch
    if (p->BatchDepth > 0) --p->BatchDepth;
    if (p->BatchDepth > 0) return Status{};
    if (p->ReadOnly || p->BrokenState) {
        p->ForgetBatchSpace();
        return p->BrokenState ? Status{Error::Broken, "An earlier write to the compound file failed; close and reopen it",
                                       p->BrokenSysError}
                              : Status{};
    }
    try {
        p->CommitBatch();
        return Status{};
    } catch (const Failure& e) {
        p->BrokenState = true;
        p->BrokenSysError = e.SysError;
        p->ForgetBatchSpace();
        return Status{e.Code, e.Text, e.SysError};
    } catch (const std::bad_alloc&) {
        p->BrokenState = true;
        p->ForgetBatchSpace();
        return Status{Error::Io, "Out of memory"};
    }
}

} // namespace Cfb
