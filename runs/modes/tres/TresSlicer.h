#pragma once
// The TRES document's slices: intensity over wavelength, each decay of the set summed over a
// channel range, written into the set's file and shown under SLICES. The slice command asks for
// one range or an AutoSlice of many; every range is summed from one read of each decay.
#include "VbArray.h"
#include <QtGlobal>
#include <functional>
#include <utility>
#include <vector>

class ModeWindow;
class TresDataSet;
class TresSetTree;
class TresSetViews;

class TresSlicer {
public:
    // updateTools: the TRES band's tools brought up to date after the slices changed.
    TresSlicer(ModeWindow& window, TresDataSet& file, TresSetTree& tree, TresSetViews& views, std::function<void()> updateTools);

    // The slice dialog and the slices it asks for, the first of them drawn and selected. A
    // slice that cannot be made (a decay's curve unreadable) is refused in a box; a set open
    // for reading only is refused in one box before the dialog.
    void TRES_SliceClicked();
    // One slice of channels a..b: its streams in the file and its node; the node's handle, 0
    // when the slice has no peak.
    qint32 TRES_Slice(qint16 a, qint16 b);
    // The slices of every range (first and last channel) in order, the set read once: their
    // nodes' handles, 0 for one without a peak. A decay whose curve cannot be read, a range
    // without a channel or one outside a decay's channels raises AppError before anything is
    // written; a write that fails after the first slice keeps the slices made, ends the run of
    // slices and says why in SlicesNotMade().
    std::vector<qint32> TRES_Slices(const std::vector<std::pair<qint16, qint16>>& ranges);
    // Why the last run of slices ended before its last range ("" when it did not).
    const QString& SlicesNotMade() const { return m_notMade; }
    // Every slice deleted from the file and the tree, once the user confirms (a set open for
    // reading only is refused in one box before the question).
    void TRES_DeleteAllSlices();

private:
    std::vector<VbArray<float>> TresSliceValues(const std::vector<std::pair<qint16, qint16>>& ranges);
    qint32 TresAddSlice(qint16 a, qint16 b, const VbArray<float>& values);

    ModeWindow& m_c;
    TresDataSet& m_file;
    TresSetTree& m_tree;
    TresSetViews& m_views;
    std::function<void()> m_updateTools;
    QString m_notMade;
};
