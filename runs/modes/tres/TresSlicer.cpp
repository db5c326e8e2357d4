#include "TresSlicer.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FTRESSlice.h"
#include "IGraph.h"
#include "IInstrumentObjects.h"
#include "ITimeRangeTarget.h"
#include "MDebug.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "TresDataSet.h"
#include "TresSetTree.h"
#include "TresSetViews.h"
#include <algorithm>

using MDebug::Log;

TresSlicer::TresSlicer(ModeWindow& window, TresDataSet& file, TresSetTree& tree, TresSetViews& views, std::function<void()> updateTools)
    : m_c(window), m_file(file), m_tree(tree), m_views(views), m_updateTools(std::move(updateTools)) {}

qint32 TresSlicer::TRES_Slice(qint16 a, qint16 b) { return TRES_Slices({{a, b}}).front(); }

// Every decay is read once, whatever the number of ranges: an AutoSlice of a hundred ranges
// over thousands of decays would otherwise read the whole set a hundred times.
std::vector<VbArray<float>> TresSlicer::TresSliceValues(const std::vector<std::pair<qint16, qint16>>& ranges) {
    TresDataSet& f = m_file;
    const qint32 n = f.DecayCount();
    std::vector<VbArray<float>> values(ranges.size(), VbArray<float>(1, n));
    QStringList unreadable;
    qint32 firstError = 0;
    for (qint32 i = 1; i <= n; ++i) {
        // The counts alone make a slice: a decay whose real time is lost is sliced all the same.
        VbArray<float> decay;
        try {
            decay = f.ReadCurve(i, false);
        } catch (const AppError& e) {
            f.MarkDamaged(i, false);
            if (!firstError) firstError = e.Number;
            Log(QStringLiteral("AFMain.TRES_Slice: ") + f.CurveCaption(i, false) + QStringLiteral(" cannot be read: ") +
                    QString::number(e.Number) + QStringLiteral(", ") + e.Description,
                MDebug::Warning);
            unreadable << f.CurveCaption(i, false) + QStringLiteral(" (") + f.Trouble(e) + QStringLiteral(")");
            continue;
        }
        for (size_t r = 0; r < ranges.size(); ++r)
            values[r](i) = static_cast<float>(TresDataSet::SliceSum(decay, ranges[r].first, ranges[r].second));
    }
    // A decay without counts has no value to give: a 0 in its place would read as measured.
    if (!unreadable.isEmpty())
        throw AppError(firstError, QStringLiteral("TresSlicer"),
                       (unreadable.size() == 1 ? QStringLiteral("this decay of ") : QStringLiteral("these decays of ")) +
                           f.sTRESFilename + QStringLiteral(" cannot be read: ") + unreadable.join(QStringLiteral(", ")));
    return values;
}

std::vector<qint32> TresSlicer::TRES_Slices(const std::vector<std::pair<qint16, qint16>>& ranges) {
    Log(QStringLiteral("AFMain.TRES_Slice: ..."), MDebug::Information);
    m_notMade.clear();
    // More slices asked for than there are channels leaves ranges without one: no slice of them
    // would hold anything, so none is made.
    for (const auto& [a, b] : ranges)
        if (b < a)
            throw AppError(5, QStringLiteral("TresSlicer"),
                           QStringLiteral("the range of channels ") + QString::number(a) + QStringLiteral(" to ") + QString::number(b) +
                               QStringLiteral(" holds no channel; ask for fewer slices or a wider range"));
    Log(QStringLiteral("AFMain.TRES_Slice: building slice data"), MDebug::Information);
    const std::vector<VbArray<float>> values = TresSliceValues(ranges);
    Log(QStringLiteral("AFMain.TRES_Slice: slice complete, saving data"), MDebug::Information);
    std::vector<qint32> made;
    made.reserve(ranges.size());
    for (size_t r = 0; r < ranges.size(); ++r) {
        try {
            made.push_back(TresAddSlice(ranges[r].first, ranges[r].second, values[r]));
        } catch (const AppError& e) {
            // The slices already in the file and the tree stay: they are whole.
            if (made.empty()) throw;
            m_notMade = QString::number(made.size()) + QStringLiteral(" of the ") + QString::number(ranges.size()) +
                        QStringLiteral(" slices were made; the next could not be saved: ") + e.Description;
            Log(QStringLiteral("AFMain.TRES_Slice: ") + m_notMade, MDebug::Warning);
            break;
        }
    }
    return made;
}

// One slice's streams in the file, its node and its item; the node's handle, 0 without a peak.
qint32 TresSlicer::TresAddSlice(qint16 a, qint16 b, const VbArray<float>& values) {
    TresDataSet& f = m_file;
    const qint32 k = f.NextSliceNumber();
    const QString name = TresDataSet::SliceName(k, a, b);
    f.WriteSlice(k, values, a, b, name);
    Log(QStringLiteral("AFMain.TRES_Slice: save complete, creating tree item"), MDebug::Information);
    const qint32 h = m_tree.TresAddSliceNode(k, a, b, name, values, QStringLiteral("TRES_Slice"));
    if (h) Log(QStringLiteral("AFMain.TRES_Slice: OK"), MDebug::Information);
    return h;
}

void TresSlicer::TRES_SliceClicked() {
    Log(QStringLiteral("AFMain.TRES_SliceClicked: loading slice form"), MDebug::Information);
    // A set this user may not write takes no slice: asked before the ranges, so nothing is asked in vain.
    if (m_file.RefusedAsReadOnly(QStringLiteral("no slice can be made in it"), QStringLiteral("TRES Slice"))) return;
    FTRESSlice::Surroundings s;
    // The channels every decay of the set holds (not the card's, which may differ from the
    // file's): a range outside them could not be summed.
    TresDataSet& f = m_file;
    s.FirstChannel = 1;
    s.LastChannel = m_c.Card() ? m_c.Card()->DataSize() : 4096;
    bool any = false;
    for (qint32 i = 1; i <= f.DecayCount(); ++i) {
        // Every decay a slice sums, with or without its real time.
        if (f.IsDamaged(i, false)) continue;
        VbArray<float> decay;
        try {
            decay = f.ReadCurve(i, false);
        } catch (const AppError&) {
            continue;   // named by the slice itself
        }
        s.FirstChannel = any ? std::max(s.FirstChannel, decay.LBound()) : decay.LBound();
        s.LastChannel = any ? std::min(s.LastChannel, decay.UBound()) : decay.UBound();
        any = true;
    }
    if (IGraph* g = m_views.Graph()) {
        s.GraphXMin = g->XAxis().Minimum();
        s.GraphXMax = g->XAxis().Maximum();
    }
    // The width of a channel from what holds the time range: the TAC's calibration table, or
    // the hub TDC card's own channel width, which the table does not hold.
    // The set's own calibration when its file has one: the channels are those it was measured
    // with, whatever the instrument is set to now.
    ITimeRangeTarget* range = m_c.Instruments().TimeRange();
    s.NsPerChannel = f.TCal > 0 ? f.TCal : range ? static_cast<float>(range->NsPerChannel()) : 0.0f;
    FTRESSlice dialog(s, m_c.DialogOwner());
    Ui::Prompt::Current().ShowModal(dialog);
    if (dialog.Cancel()) {
        Log(QStringLiteral("AFMain.TRES_SliceClicked: slice cancelled"), MDebug::Information);
        return;
    }
    Log(QStringLiteral("AFMain.TRES_SliceClicked: slicing ..."), MDebug::Information);
    if (dialog.AutoSlice())
        Log(QStringLiteral("AFMain.TRES_SliceClicked: AutoSlice , start = ") + QString::number(dialog.StartChannel()) +
                QStringLiteral(", ch per slice = ") + QString::number(dialog.ChanPerSlice() - 1),
            MDebug::Information);
    std::vector<qint32> made;
    try {
        made = TRES_Slices(dialog.Ranges());
    } catch (const AppError& e) {
        Log(QStringLiteral("AFMain.TRES_SliceClicked: no slice made: ") + QString::number(e.Number) + QStringLiteral(", ") + e.Description,
            MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("No slice was made: ") + e.Description + QStringLiteral("."), Ui::Exclamation,
                                     QStringLiteral("TRES Slice"));
        m_updateTools();
        return;
    }
    if (!SlicesNotMade().isEmpty())
        Ui::Prompt::Current().MsgBox(SlicesNotMade() + QStringLiteral("."), Ui::Exclamation, QStringLiteral("TRES Slice"));
    qint32 first = 0;
    for (const qint32 h : made) {
        if (!first) first = h;
        Log(QStringLiteral("AFMain.TRES_SliceClicked: slice done"), MDebug::Information);
    }
    // A run of slices without any peak leaves nothing to draw.
    if (first) {
        m_c.Tree().hCurrentItem = first;   // the graph's panels read the slice as the current item
        m_views.TRES_PlotSlices(first);
        m_tree.TresTree()->SetSelected(first);
    }
    m_updateTools();
    Log(QStringLiteral("AFMain.TRES_SliceClicked: slicing OK"), MDebug::Information);
}

void TresSlicer::TRES_DeleteAllSlices() {
    TresDataSet& f = m_file;
    const QString title = QStringLiteral("Delete All Slices");
    if (f.SliceElementCount() == 0) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("There are no slices to delete."), Ui::Information, title);
        return;
    }
    if (f.RefusedAsReadOnly(QStringLiteral("its slices cannot be deleted"), title)) return;
    if (Ui::Prompt::Current().MsgBox(QStringLiteral("Are you sure?"), Ui::YesNo + Ui::Question + Ui::DefaultButton2, title) != Ui::Yes)
        return;
    f.DeleteAllSlices();
    if (m_c.Tree().TreeItemStore && m_tree.TresTree()->HandleByKey(QStringLiteral("SLICES")))
        m_c.Tree().TreeItemStore->RemoveItem(QVariant(QStringLiteral("SLICES")), true);
    if (const qint32 h = m_tree.TresTree()->HandleByKey(QStringLiteral("SLICES"))) m_tree.TresTree()->Remove(h);
    m_tree.TresSelect(QStringLiteral("DECAY1"));
    m_updateTools();
}
