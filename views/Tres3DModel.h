#pragma once
// What the TRES 3-D view draws, kept apart from the drawing so it is tested without OpenGL:
// the decays stored as wavelength columns (the first one twice, so one decay already makes a
// surface), the wavelength axis's marks and labels, the correction of a channel range and the
// block of counts cut out for the surface. The block has at most as many channel rows and
// wavelength columns as it is given room for (kMaxRows each, or fewer when the window has fewer
// pixels): longer ranges and larger sets are max-pooled (each cell the largest count
// of its channels and wavelengths), so a software renderer can still draw 4,000 wavelengths of
// 8192 channels and no peak is lost from the picture; the stored data keep every channel and
// every decay.
#include "VbArray.h"
#include <QString>
#include <QtGlobal>
#include <future>
#include <memory>
#include <vector>

class Tres3DModel {
public:
    static constexpr qint32 kMaxRows = 1024;

    struct Label {
        qint32 Position;
        QString Text;
    };
    // The counts cut for the surface: Rows x Columns values, one wavelength column after the
    // other (so a new decay is appended, not interleaved); row r stands for the channels from
    // RowChannel[r] on (relative to the range's first channel: 0 is iMinChan), Group channels
    // a row; column c for the stored columns from c x ColumnGroup on, ColumnGroup of them a
    // column (the last one may hold fewer).
    struct Block {
        qint32 Rows = 0, Columns = 0;
        std::vector<float> Values;
        std::vector<float> RowChannel;
        qint32 MinChan = 0, MaxChan = 0;   // the corrected channel range
        qint32 Group = 1;
        qint32 ColumnGroup = 1;
        qint32 Pooled = 0;                 // stored columns pooled into it
        bool FirstTwice = false;           // its last column is the first decay drawn again
        float At(qint32 row, qint32 column) const { return Values[static_cast<size_t>(column) * Rows + row]; }
        // The wavelength position (0 the first decay) column c is drawn at.
        float ColumnPosition(qint32 column) const { return static_cast<float>(column * ColumnGroup); }
    };

    // Prepares the axes for a scan (marks at every wavelength, the label rule) and drops the
    // stored data; the blocks that held them are filled again by the new set.
    void Init(qint16 iStart, qint16 iStop, qint16 iInc, qint16 iXMin, qint16 ixMax);
    // Drops the set and its axes, as a model made anew. Up to kKeptBlocks blocks stay mapped
    // for the next set, their pages given back to the system for it to take whenever it needs
    // them (until it does, the next set writes over them without the system clearing them
    // again); the others are unmapped.
    void Release();
    // Counts go into blocks of 2 MiB; kKeptBlocks of them (64 MiB, a set of 4,000 decays of
    // 4096 channels) are kept from set to set.
    static constexpr size_t kBlockFloats = (size_t(2) << 20) / sizeof(float);
    static constexpr qint32 kKeptBlocks = 32;
    // Maps blocks until `blocks` are kept and has the system put pages under them, on a thread
    // of its own, ahead of a set: a set's counts written into fresh blocks wait for the system
    // to clear each page first (a quarter of a second for 64 MiB on a loaded machine). Their
    // pages are then given back as Release gives them, for the set to take. The first column
    // that needs a new block waits for the reserve.
    void Reserve(qint32 blocks);
    // The next wavelength column (the duplicate of the first one goes when the second arrives).
    // Its counts are copied into the model's own blocks.
    void AppendColumn(const VbArray<float>& aData);
    bool ArrayEmpty() const { return m_columns.empty(); }
    qint32 StoredColumns() const { return static_cast<qint32>(m_columns.size()); }
    // The blocks the stored counts take (2 MiB each, or one column when that is larger).
    qint32 CountsBlocks() const { return m_setBlocks; }
    // The blocks kept for sets, filled or not (waits for a reserve), and how many were ever
    // mapped (work done, for checks: a set that fits in the kept blocks maps none).
    qint32 KeptBlocks() const;
    qint64 BlocksMapped() const { return m_blocksMapped; }
    // The bytes of the kept blocks the system has pages under (waits for a reserve; for checks).
    qint64 KeptBytesResident() const;
    // The highest channel index of the stored data (0 when empty); an empty column (a decay
    // that could not be read) adds none.
    qint32 HighestChannel() const;

    // The range correction: min <= 0 becomes 1; max above the data size becomes the data size;
    // max < 0 or min above the data size gives 1 to the data size; max above the stored data's
    // highest channel becomes that channel.
    void CorrectRange(qint32& minChan, qint32& maxChan, qint32 dataSize) const;
    // The block of channels minChan..maxChan (already corrected) and columns 0..n-1: n is
    // elementCount, -1 meaning decaysInFile, and 1 drawn as 2; never more than stored. More
    // than maxColumns columns are max-pooled into at most maxColumns, as many stored columns
    // in each; an empty column (a decay that could not be read) adds nothing to its pool. More
    // than maxRows channels (at most kMaxRows) are max-pooled into rows the same way.
    Block Cut(qint32 minChan, qint32 maxChan, qint32 elementCount, qint32 decaysInFile, qint32 maxColumns = kMaxRows,
              qint32 maxRows = kMaxRows) const;
    // Brings a block cut earlier up to elementCount columns of its own channel range: only the
    // columns it lacks are pooled (the duplicate of the first decay replaced by the second), so
    // a scan's new decay costs its own channels whatever came before it. False when the block
    // cannot grow into the cut asked for (empty, more columns than wanted, or so many that its
    // columns would pool another number of stored columns): cut it anew.
    bool Extend(Block& b, qint32 elementCount, qint32 decaysInFile, qint32 maxColumns = kMaxRows) const;
    // How many stored columns go into one column of a cut of n columns at most maxColumns wide.
    static qint32 ColumnGroupFor(qint32 n, qint32 maxColumns);
    // How many wavelength columns were max-pooled into blocks so far (work done, for checks).
    qint64 PooledColumns() const { return m_pooledColumns; }

    // Axis marks and labels of the wavelength axis, which runs 0 to Steps().
    qint32 Steps() const { return m_steps; }
    const std::vector<qint32>& Marks() const { return m_marks; }
    // The marks the view draws on an axis with room for `most` of them: every wavelength's
    // while they fit; else every k-th from the first (k as small as fits) and the last
    // wavelength's. Thousands of marks in a few hundred pixels are a grey band, and each is a
    // draw of its own for the 3-D renderer, twice (floor and wall).
    static std::vector<qint32> DrawnMarksFor(qint32 steps, qint32 most);
    const std::vector<Label>& Labels() const { return m_labels; }
    // The label rule on its own: positions and texts for a scan of iStart to iStop by iInc.
    static std::vector<Label> LabelsFor(qint32 iStart, qint32 iStop, qint32 iInc);
    // The labels the view draws: the rule's, less an inner label that stands nearer the last
    // wavelength's label than the inner labels stand to each other (400 to 600 nm by 10 nm
    // labels 590nm beside 600nm, and the two would print over each other).
    const std::vector<Label>& DrawnLabels() const { return m_drawnLabels; }
    static std::vector<Label> DrawnLabelsFor(qint32 iStart, qint32 iStop, qint32 iInc);

    // The linear counts axis for a block whose largest count is `maximum`: 0 to Top in Segments
    // equal steps of 1, 2 or 5 times a power of ten (whole counts), Top at or above the maximum.
    struct CountsScale {
        float Top;
        qint32 Segments;
    };
    static CountsScale CountsAxisFor(float maximum);

    qint16 XMin() const { return m_xMin; }
    qint16 XMax() const { return m_xMax; }

private:
    // The number of columns a cut takes: elementCount, -1 meaning decaysInFile, 1 drawn as 2,
    // never more than stored.
    qint32 ColumnsFor(qint32 elementCount, qint32 decaysInFile) const;
    // Pools stored column c into the block, max-pooled into its rows and into the column its
    // group of stored columns makes (appended when c starts the group).
    void PoolColumn(Block& b, qint32 c) const;

    mutable qint64 m_pooledColumns = 0;
    // A stored column: Count counts of channels LBound on, at Data (in one of m_blocks). The
    // first decay's duplicate points at the same counts.
    struct Column {
        qint32 LBound = 0, Count = 0;
        const float* Data = nullptr;
    };
    // The counts of every column, one column after the other in blocks of 2 MiB mapped for huge
    // pages: a set of 4,000 decays is 64 MiB touched once, which costs its page faults in 4 KiB
    // pages (16,000 of them, more than reading the file on a virtual machine) when each column
    // has a heap allocation of its own. The decay arrays handed in are copied, so the reader's
    // buffer is freed and taken again for the next decay. The blocks are kept from set to set.
    struct BlockDeleter {
        size_t Floats;
        void operator()(float* p) const;
    };
    using CountsBlock = std::unique_ptr<float, BlockDeleter>;
    // Room for n counts: the rest of the block being filled, the next kept block, a block of the
    // reserve, or a new block.
    float* Room(size_t n);
    // The reserve's blocks added to the kept ones once it is done (waits for it): a reserve
    // taken in is no change a caller can see, so the blocks and the reserve are mutable.
    void TakeReserve() const;
    // The set's columns and where its counts stand in the blocks, dropped (the blocks kept).
    void ForgetSetCounts();
    // The pages under a block, given back to the system to take when it needs them.
    static void GiveBack(const CountsBlock& block);
    mutable std::vector<CountsBlock> m_blocks;
    size_t m_block = 0;       // the block being filled
    size_t m_blockUsed = 0;   // floats used of it
    qint32 m_setBlocks = 0;   // blocks holding counts of the set
    mutable qint64 m_blocksMapped = 0;
    mutable std::future<std::vector<CountsBlock>> m_reserve;
    std::vector<Column> m_columns;
    bool m_firstDuplicated = false;
    qint32 m_highest = 0;
    std::vector<qint32> m_marks;
    std::vector<Label> m_labels;
    std::vector<Label> m_drawnLabels;
    qint32 m_steps = 0;
    qint16 m_xMin = 0, m_xMax = 0;
};
