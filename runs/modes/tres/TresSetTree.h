#pragma once
// The TRES document's nodes in the measurement tree: ROOT with PROMPTS and DECAYS (the set
// view) or a PAIR per wavelength (the pair view), SLICES, and the items behind them. Prompt and
// decay items hold no curves (a view reads them from the file); slice items keep their tables.
#include "MeasurementTree.h"
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

class CTreeItem;
class ModeWindow;
class TresDataSet;
template <class T>
class VbArray;

class TresSetTree {
public:
    // clearPlots: the graph's plots cleared as a view is built anew; setMode: the document's
    // flag of the set view (True) or pair view, set as each view is built.
    TresSetTree(ModeWindow& window, TresDataSet& file, std::function<void()> clearPlots, bool& setMode);

    MeasurementTree* TresTree();
    // The item of a node; null when it has none.
    std::shared_ptr<CTreeItem> TresItem(qint32 h);
    // ItemType and PlotIndex of a node's item; -1 when it has none.
    qint32 ItemTypeOf(qint32 h);
    qint16 PlotIndexOf(qint32 h);

    // The items the run adds as it acquires: PROMPT n (selected) and DECAY n.
    qint32 TRES_AddPromptItem(qint32 n);
    qint32 TRES_AddDecayItem(qint32 n, qint16 wavelength);
    // The set and pair views of the open file, DECAY1 selected.
    void TRES_BuildTreeSetMode();
    void TRES_BuildTreePairMode();
    // The slice items of the file's Slices storage, under SLICES.
    void TRES_AddSliceItems();
    // ROOT with only the node that starts a scan, selected (a refused Open).
    void TresNoSet();

    void TresSelect(const QString& key);
    // Slice k of channels first..last under SLICES (made when missing, then expanded), with its
    // item and tables from the slice values (element i: decay i): the one writer of a slice's
    // node, for a slice just made and for those read from the file. The node's handle; 0 when
    // the slice has no peak (logged under proc and reported in a box; its node keeps no item).
    qint32 TresAddSliceNode(qint32 k, qint16 first, qint16 last, const QString& name, const VbArray<float>& values,
                            const QString& proc);

private:
    qint32 TresSlicesFolder();
    // The slice item and its tables; peak is the largest value rounded, 0 when the slice has
    // none (then the item has no normalised table).
    std::shared_ptr<CTreeItem> TresSliceItem(qint32 k, qint16 first, qint16 last, const QString& name, const VbArray<float>& values,
                                             float& peak);
    static void TresZeroPeak(const QString& proc, qint32 k, const VbArray<float>& values);
    std::shared_ptr<CTreeItem> TresCurveItem(bool prompt, qint16 plotIndex, const QString& caption, bool fromFile);
    qint32 TresAddNode(qint32 relative, MeasurementTree::Relation rel, const QString& key, const QString& caption, const QString& image,
                       std::shared_ptr<CTreeItem> item);
    qint32 TresAddCurveNode(qint32 parent, const QString& key, const QString& caption, bool prompt, qint16 plotIndex);
    qint32 TresStartTree(const QString& proc);

    ModeWindow& m_c;
    TresDataSet& m_file;
    std::function<void()> m_clearPlots;
    bool& m_setMode;
};
