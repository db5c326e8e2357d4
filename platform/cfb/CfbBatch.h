#pragma once
// One unit of work on a compound file, written to disk as a whole.
//
// Outside a batch every call writes the directory, FAT and mini FAT before it returns. Inside
// one, calls change them in memory only and the outermost batch writes them once when it ends
// (File::Flush and File::Close write them too). Until then the file on disk keeps the state of
// the last completed batch or call: space freed inside the batch is not handed out again before
// it ends, and a sector or mini sector the disk state holds is copied before it is overwritten.
// So a writer that dies inside a batch leaves a valid file with every earlier batch or call
// whole, and none of the batch it died in.
//
// Batches nest; only the outermost one writes. A failed call inside a batch marks the file
// broken (as outside one): the batch's changes are then lost, the earlier ones kept.
//
// A unit is on disk only when its end succeeded: a writer that counts a unit as saved calls
// End and checks its status. The destructor ends a unit left on an error path or by an
// exception; it cannot say that the writing failed, so a failure there leaves the file broken
// and every later call on it, Flush and Close included, reports the failure.
#include "CfbFile.h"
#include <memory>

namespace Cfb {

class Impl;

class Batch {
public:
    Batch() = default;                  // no batch: End does nothing
    explicit Batch(File& file);
    explicit Batch(Storage& storage);   // on the file the storage belongs to
    ~Batch();                           // ends the batch; a failure leaves the file broken
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Ends the batch now; the outermost one writes what changed. Later calls return Ok.
    [[nodiscard]] Status End();

private:
    void Begin();
    std::shared_ptr<Impl> d;
};

} // namespace Cfb
