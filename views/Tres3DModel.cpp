/*
 * Lays out the wavelength axis of a time-resolved 3D view and holds its decays for drawing. Init
 * sets the scan's steps and labels and starts an empty set. AppendColumn copies each decay into
 * large blocks handed out by Room. Cut then max-pools the stored columns into a grid of at most
 * the asked rows and columns, and Extend pools only the columns added since. Blocks outlive a set;
 * Reserve maps more on another thread, and TakeReserve collects them before the blocks are used or
 * counted.
 */
#include "Tres3DModel.h"
#include "BigAllocator.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace {

QString Tres3DNm(qint32 wavelength) { return QString::number(wavelength) + QStringLiteral("nm"); }

// The step between the inner labels of a scan of a > 10 steps.
qint32 Tres3DInnerLabelStep(qint32 a) {
    // a = 11 to 16 gives 1, raised to 2; a = 17 to 24 gives 2; a = 25 gives 3, so the step is
    // never below 2.
    const qint32 c = (a - 1) / 8;
    return c == 1 ? 2 : c;
}

} // namespace

std::vector<Tres3DModel::Label> Tres3DModel::LabelsFor(qint32 iStart, qint32 iStop, qint32 iInc) {
    std::vector<Label> labels;
    // A zero increment gives one label, at position 0.
    if (iInc == 0) return {{0, Tres3DNm(iStart)}};
    // The step count truncates; a stop below the start gives a negative a, which the else branch
    // turns into one label at the start.
    const qint32 a = (iStop - iStart) / iInc;
    // For a = 20 (c = 2) the labels sit at 20, 0, then 3, 5, …, 19.
    if (a > 10) {
        labels.push_back({a, Tres3DNm(iStop)});
        labels.push_back({0, Tres3DNm(iStart)});
        const qint32 c = Tres3DInnerLabelStep(a);
        // Position 1 stays unlabelled; from there every c-th inner wavelength is labelled.
        for (qint32 p = 1 + c; p <= a - 1; p += c) labels.push_back({p, Tres3DNm(iStart + p * iInc)});
    } else {
        for (qint32 p = 0; p <= std::max(a, 0); ++p) labels.push_back({p, Tres3DNm(iStart + p * iInc)});
    }
    return labels;
}

std::vector<Tres3DModel::Label> Tres3DModel::DrawnLabelsFor(qint32 iStart, qint32 iStop, qint32 iInc) {
    std::vector<Label> labels = LabelsFor(iStart, iStop, iInc);
    const qint32 a = iInc != 0 ? (iStop - iStart) / iInc : 0;
    if (a <= 10) return labels;
    const qint32 c = Tres3DInnerLabelStep(a);
    // Inner labels closer than c to the last one are dropped so they do not crowd it; for a = 20,
    // c = 2, label 19 goes and 3 to 17 stay.
    std::erase_if(labels, [a, c](const Label& l) { return l.Position != 0 && l.Position != a && a - l.Position < c; });
    return labels;
}

// Returns at most `most` evenly spaced positions, always including 0 and `steps`. With steps = 20
// and most = 6, k = 24 / 5 = 4 gives 0, 4, 8, 12, 16, 20. `most` is at least 2, so the divisor is
// never 0.
std::vector<qint32> Tres3DModel::DrawnMarksFor(qint32 steps, qint32 most) {
    std::vector<qint32> marks;
    if (steps < 0) return marks;
    most = std::max(most, 2);
    if (steps + 1 <= most) {
        for (qint32 p = 0; p <= steps; ++p) marks.push_back(p);
        return marks;
    }
    // most - 1 marks from the first leave room for the last.
    const qint32 k = (steps + most - 2) / (most - 1);
    for (qint32 p = 0; p < steps; p += k) marks.push_back(p);
    marks.push_back(steps);
    return marks;
}

void Tres3DModel::Init(qint16 iStart, qint16 iStop, qint16 iInc, qint16 iXMin, qint16 ixMax) {
    m_marks.clear();
    m_steps = iInc != 0 ? (iStop - iStart) / iInc : 0;
    for (qint32 p = 0; p <= std::max(m_steps, 0); ++p) m_marks.push_back(p);
    m_labels = LabelsFor(iStart, iStop, iInc);
    m_drawnLabels = DrawnLabelsFor(iStart, iStop, iInc);
    m_xMin = iXMin;
    m_xMax = ixMax;
    // The stored columns are forgotten, but their blocks are kept for the next set.
    ForgetSetCounts();
}

void Tres3DModel::ForgetSetCounts() {
    m_columns.clear();
    // Returning the fill position to the first block lets the next set reuse every kept block from
    // its start.
    m_block = 0;
    m_blockUsed = 0;
    m_setBlocks = 0;
    m_firstDuplicated = false;
    m_highest = 0;
}

void Tres3DModel::Release() {
    TakeReserve();
    // At most kKeptBlocks stay mapped; BlockDeleter frees the rest. Those kept are marked
    // MADV_FREE so the system can reclaim their pages while the addresses stay valid.
    if (m_blocks.size() > size_t(kKeptBlocks)) m_blocks.resize(size_t(kKeptBlocks));
    for (const CountsBlock& b : m_blocks) GiveBack(b);
    ForgetSetCounts();
    m_columns.shrink_to_fit();
    m_marks.clear();
    m_labels.clear();
    m_drawnLabels.clear();
    m_steps = 0;
    m_xMin = m_xMax = 0;
    m_pooledColumns = 0;
}

void Tres3DModel::BlockDeleter::operator()(float* p) const { Cfb::BigAllocator<float>().deallocate(p, Floats); }

void Tres3DModel::GiveBack(const CountsBlock& block) {
    // The length is rounded up to whole 4096-byte pages: 1000 floats (4000 bytes) become 4096.
    const size_t bytes = (block.get_deleter().Floats * sizeof(float) + 4095) & ~size_t(4095);
    ::madvise(block.get(), bytes, MADV_FREE);
}

void Tres3DModel::Reserve(qint32 blocks) {
    TakeReserve();
    const qint32 more = blocks - static_cast<qint32>(m_blocks.size());
    if (more <= 0) return;
    // Only the missing blocks are mapped, on another thread, and TakeReserve waits for them.
    m_reserve = std::async(std::launch::async, [more] {
        std::vector<CountsBlock> made;
        try {
            for (qint32 i = 0; i < more; ++i) {
                made.emplace_back(Cfb::BigAllocator<float>().allocate(kBlockFloats), BlockDeleter{kBlockFloats});
                // A write a page has the system put one under it (a huge page, where it can).
                float* p = made.back().get();
                // One float is written every 1024 floats, one per 4096-byte page.
                for (size_t f = 0; f < kBlockFloats; f += 4096 / sizeof(float)) p[f] = 0.0f;
                GiveBack(made.back());
            }
        } catch (const std::bad_alloc&) {
            // A machine short of memory gets what could be had; the set maps the rest itself.
        }
        return made;
    });
}

void Tres3DModel::TakeReserve() const {
    // After get() the future is no longer valid, so a second call does nothing.
    if (!m_reserve.valid()) return;
    std::vector<CountsBlock> made = m_reserve.get();
    m_blocksMapped += static_cast<qint64>(made.size());
    for (CountsBlock& b : made) m_blocks.push_back(std::move(b));
}

qint32 Tres3DModel::KeptBlocks() const {
    TakeReserve();
    return static_cast<qint32>(m_blocks.size());
}

qint64 Tres3DModel::KeptBytesResident() const {
    TakeReserve();
    const size_t page = 4096;
    qint64 resident = 0;
    std::vector<unsigned char> pages;
    for (const CountsBlock& b : m_blocks) {
        const size_t bytes = (b.get_deleter().Floats * sizeof(float) + page - 1) & ~(page - 1);
        pages.assign(bytes / page, 0);
        // mincore sets bit 0 of a page's byte when that page is resident; a block whose query
        // fails counts nothing.
        if (::mincore(b.get(), bytes, pages.data()) != 0) continue;
        for (unsigned char p : pages) resident += (p & 1) ? qint64(page) : 0;
    }
    return resident;
}

// Hands out n floats from the current block and advances the fill position. When every kept block
// is in use, it first collects the reserve, then maps a new block of max(n, kBlockFloats) floats.
// m_setBlocks counts the blocks this set has started.
float* Tres3DModel::Room(size_t n) {
    for (;;) {
        if (m_block == m_blocks.size()) {
            TakeReserve();
            if (m_block == m_blocks.size()) {
                const size_t floats = std::max(n, kBlockFloats);
                m_blocks.emplace_back(Cfb::BigAllocator<float>().allocate(floats), BlockDeleter{floats});
                ++m_blocksMapped;
            }
        }
        if (m_blockUsed + n <= m_blocks[m_block].get_deleter().Floats) {
            if (m_blockUsed == 0) ++m_setBlocks;
            float* to = m_blocks[m_block].get() + m_blockUsed;
            m_blockUsed += n;
            return to;
        }
        // A kept block too small for a column larger than a block is passed over for this set.
        ++m_block;
        m_blockUsed = 0;
    }
}

void Tres3DModel::AppendColumn(const VbArray<float>& aData) {
    Column col;
    // A damaged decay comes as an empty column: the channels are those of the decays that came.
    if (aData.IsDimensioned() && aData.Count() > 0) {
        m_highest = std::max(m_highest, aData.UBound());
        col.LBound = aData.LBound();
        col.Count = aData.Count();
        const size_t n = static_cast<size_t>(col.Count);
        float* to = Room(n);
        std::memcpy(to, aData.data(), n * sizeof(float));
        col.Data = to;
    }
    // The first decay is stored twice so that a surface has two columns from the start; the second
    // decay then overwrites the duplicate.
    if (m_columns.empty()) {
        m_columns.push_back(col);
        m_columns.push_back(col);
        m_firstDuplicated = true;
        return;
    }
    if (m_firstDuplicated) {
        m_columns.back() = col;
        m_firstDuplicated = false;
        return;
    }
    m_columns.push_back(col);
}

qint32 Tres3DModel::HighestChannel() const { return m_columns.empty() ? 0 : m_highest; }

// With dataSize 4096, a range 0 to 5000 becomes 1 to 4096 and is then cut to the highest channel
// stored. A range wholly outside the data falls back to 1 to dataSize.
void Tres3DModel::CorrectRange(qint32& minChan, qint32& maxChan, qint32 dataSize) const {
    if (minChan <= 0) minChan = 1;
    if (maxChan > dataSize) maxChan = dataSize;
    if (maxChan < 0 || minChan > dataSize) {
        minChan = 1;
        maxChan = dataSize;
    }
    const qint32 highest = HighestChannel();
    if (!m_columns.empty() && maxChan > highest) maxChan = highest;
}

qint32 Tres3DModel::ColumnsFor(qint32 elementCount, qint32 decaysInFile) const {
    // -1 asks for every decay in the file; a single element becomes 2, counting the duplicate.
    qint32 n = elementCount == -1 ? decaysInFile : elementCount;
    if (n == 1) n = 2;
    return std::min<qint32>(n, StoredColumns());
}

qint32 Tres3DModel::ColumnGroupFor(qint32 n, qint32 maxColumns) {
    maxColumns = std::max<qint32>(maxColumns, 2);   // a surface needs two columns
    // n = 1000 with 300 columns at most pools 4 columns per group, giving 250.
    return n <= maxColumns ? 1 : (n + maxColumns - 1) / maxColumns;
}

void Tres3DModel::PoolColumn(Block& b, qint32 c) const {
    const size_t rows = static_cast<size_t>(b.Rows);
    const qint32 target = c / b.ColumnGroup;
    if (target >= b.Columns) {
        // The grid grows by zero-filled columns as needed; zero is the floor for the max below.
        b.Values.resize(static_cast<size_t>(target + 1) * rows, 0.0f);
        b.Columns = target + 1;
    }
    float* cells = b.Values.data() + static_cast<size_t>(target) * rows;
    const Column& col = m_columns[static_cast<size_t>(c)];
    if (col.Count > 0) {
        // Only the channels both in the block's range and in the column are pooled; each cell
        // keeps the largest count of its channel group and column group.
        const qint32 lo = std::max(b.MinChan, col.LBound), hi = std::min(b.MaxChan, col.LBound + col.Count - 1);
        for (qint32 ch = lo; ch <= hi; ++ch) {
            float& cell = cells[static_cast<size_t>((ch - b.MinChan) / b.Group)];
            cell = std::max(cell, col.Data[ch - col.LBound]);
        }
    }
    ++b.Pooled;
    ++m_pooledColumns;
}

Tres3DModel::Block Tres3DModel::Cut(qint32 minChan, qint32 maxChan, qint32 elementCount, qint32 decaysInFile, qint32 maxColumns,
                                    qint32 maxRows) const {
    Block b;
    b.MinChan = minChan;
    b.MaxChan = maxChan;
    const qint32 n = ColumnsFor(elementCount, decaysInFile);
    const qint32 channels = maxChan - minChan + 1;
    if (n <= 0 || channels <= 0) return b;
    maxRows = std::clamp<qint32>(maxRows, 2, kMaxRows);
    // 4096 channels with 1000 rows at most give Group = 5 and Rows = 820; RowChannel holds each
    // row's channel offset from MinChan.
    b.Group = (channels + maxRows - 1) / maxRows;
    b.Rows = (channels + b.Group - 1) / b.Group;
    b.RowChannel.resize(static_cast<size_t>(b.Rows));
    for (qint32 r = 0; r < b.Rows; ++r) b.RowChannel[static_cast<size_t>(r)] = static_cast<float>(r * b.Group);
    b.ColumnGroup = ColumnGroupFor(n, maxColumns);
    b.Values.reserve(static_cast<size_t>(b.Rows) * ((n + b.ColumnGroup - 1) / b.ColumnGroup));
    for (qint32 c = 0; c < n; ++c) PoolColumn(b, c);
    b.FirstTwice = m_firstDuplicated && b.Columns >= 2;
    return b;
}

bool Tres3DModel::Extend(Block& b, qint32 elementCount, qint32 decaysInFile, qint32 maxColumns) const {
    if (b.Rows <= 0 || b.Columns <= 0) return false;
    const qint32 n = ColumnsFor(elementCount, decaysInFile);
    // Extend refuses when the column grouping would change, and the caller must Cut again.
    if (ColumnGroupFor(n, maxColumns) != b.ColumnGroup) return false;
    // The second decay took the place of the first one's duplicate (one stored column a column).
    if (b.FirstTwice && !m_firstDuplicated) {
        b.Columns = 1;
        b.Pooled = 1;
        b.Values.resize(static_cast<size_t>(b.Rows));
        b.FirstTwice = false;
    }
    // Fewer columns than already pooled means the set started anew.
    if (n < b.Pooled) return false;
    for (qint32 c = b.Pooled; c < n; ++c) PoolColumn(b, c);
    b.FirstTwice = m_firstDuplicated && b.Columns >= 2;
    return true;
}

Tres3DModel::CountsScale Tres3DModel::CountsAxisFor(float maximum) {
    // About five steps over the data.
    const double raw = std::max(double(maximum), 1.0) / 5.0;
    double step = 1.0;
    if (raw > 1.0) {
        const double decade = std::pow(10.0, std::floor(std::log10(raw)));
        const double f = raw / decade;
        step = (f <= 1.0 ? 1.0 : f <= 2.0 ? 2.0 : f <= 5.0 ? 5.0 : 10.0) * decade;
    }
    // The small epsilon keeps an exact multiple from getting an extra segment: 1000 with step 200
    // stays at 5.
    const qint32 segments = std::max<qint32>(1, static_cast<qint32>(std::ceil(std::max(double(maximum), 1.0) / step - 1e-9)));
    return {static_cast<float>(step * segments), segments};
}
