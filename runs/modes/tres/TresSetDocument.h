#pragma once
// The TRES document in the measurement tree: the data set of the open TRES file shown as two
// sets (PROMPTS, DECAYS) or as prompt/decay pairs per wavelength, with the time slices under
// SLICES. Prompt and decay items hold no curves: a click reads them from the file. Slices are
// cut from the decays into the same file and keep their tables (intensity over wavelength) in
// their items. Also the 3-D view the loader and the run feed. The window keeps one for the
// whole program (the mode table makes it); it reaches the window only through its roles and
// its surroundings.
#include "MeasurementTree.h"
#include "TresDocument.h"
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

class CTreeItem;
class FTRES3D;
class IGraph;
class IGraphPlot;
class ModeWindow;
template <class T>
class VbTable;

class TresSetDocument final : public TresDocument {
public:
    TresSetDocument(ModeWindow& window, Surroundings surroundings);
    ~TresSetDocument() override;
    TresSetDocument(const TresSetDocument&) = delete;
    TresSetDocument& operator=(const TresSetDocument&) = delete;

    // ---- The role (TresDocument)
    TresDataSet& TresFile() override;
    void SetTRESScanRunning(bool running) override { m_scanRunning = running; }
    qint32 TRES_AddPromptItem(qint32 n) override;
    qint32 TRES_AddDecayItem(qint32 n, qint16 wavelength) override;
    void TRES_BuildTreeSetMode() override;
    void HandleTRESClick(qint32 h, bool rightButton) override;
    void TRES3DInit(qint16 start, qint16 stop, qint16 inc) override;
    void TRES3DPlotData(const VbArray<float>& decay, qint32 elementCount) override;
    void UnloadTRES3D() override;
    void PrepareTRES3D() override;
    QWidget* TRES3DWindow() override { return m_view3D.data(); }
    bool TRESSetMode() override { return m_setMode; }
    void SetTRESSetMode(bool setMode) override { m_setMode = setMode; }
    // Loads a TRES file (an empty path asks for one), builds the set view and shows the 3-D view.
    void TRES_LoadFile(const QString& path) override;
    void TRES_SliceClicked() override;
    void TRES_DeleteAllSlices() override;
    void TRES_PeakNormClicked(Tool& tool) override;
    void TRES_ViewAsPairsClicked(Tool& tool) override;

    // ---- The views and slices
    void TRES_BuildTreePairMode();
    // The slice items of the file's Slices storage, under SLICES.
    void TRES_AddSliceItems();
    // One slice of channels a..b: its streams in the file and its node; the node's handle, 0 when
    // the slice has no peak.
    qint32 TRES_Slice(qint16 a, qint16 b);
    // The slices of every range (first and last channel) in order, the set read once: their
    // nodes' handles, 0 for one without a peak. A decay whose curve cannot be read, or a range
    // outside a decay's channels, raises AppError before anything is written.
    std::vector<qint32> TRES_Slices(const std::vector<std::pair<qint16, qint16>>& ranges);
    void TRES_PlotSlices(qint32 h);
    void TRES_PlotSet(qint32 h);
    void TRES_PlotPair(qint32 h);
    void TRES_ShowActive(qint32 h, const VbArray<float>& curve);
    // ItemType and PlotIndex of a node's item; -1 when it has none.
    qint32 ItemTypeOf(qint32 h);
    qint16 PlotIndexOf(qint32 h);
    // The 3-D view: shown (made when missing); the one kept hidden between loads (null: none).
    FTRES3D* TRES3DView();
    QWidget* TRES3DKeptWindow() const { return m_kept3D.data(); }
    bool TRESScanRunning() const { return m_scanRunning; }

private:
    MeasurementTree* TresTree();
    IGraph* Graph();
    std::shared_ptr<CTreeItem> TresItem(qint32 h);
    void TresPanel(const char* key, const QString& text);
    Tool* TresTool(const char* key);
    IGraphPlot* TresNamedPlot(const QString& name);
    IGraphPlot* TresNumberedPlot(qint32 i);
    qint32 TresSetPlots();
    void TresCursorPanel();
    void TresCurvePanels(qint32 h, const VbArray<float>& curve);
    void TresSlicePanels(const CTreeItem& item, const VbTable<float>& t);
    bool TresPeakNormOn();
    std::shared_ptr<CTreeItem> TresCurveItem(bool prompt, qint16 plotIndex, const QString& caption, bool fromFile);
    bool TresViewCurve(qint32 n, bool prompt, VbArray<float>& curve);
    void TresNoActiveCurve();
    qint32 TresAddNode(qint32 relative, MeasurementTree::Relation rel, const QString& key, const QString& caption, const QString& image,
                       std::shared_ptr<CTreeItem> item);
    qint32 TresAddCurveNode(qint32 parent, const QString& key, const QString& caption, bool prompt, qint16 plotIndex);
    qint32 TresStartTree(const QString& proc);
    void TresSelect(const QString& key);
    std::shared_ptr<CTreeItem> TresSliceItem(qint32 k, qint16 first, qint16 last, const QString& name, const VbArray<float>& values,
                                             float& peak);
    qint32 TresSlicesFolder();
    std::vector<VbArray<float>> TresSliceValues(const std::vector<std::pair<qint16, qint16>>& ranges);
    qint32 TresAddSlice(qint16 a, qint16 b, const VbArray<float>& values);
    void TresUpdateTools();
    void TresPointsOnly();
    void TresFinishCurveView();
    void TresNoSet();
    void TresZoomToSet();
    FTRES3D* MakeTRES3D();
    void ClearAllPlots();
    void FixYLog();
    void SetPlotsLineStyle(qint32 style);

    ModeWindow& m_c;
    Surroundings m_s;
    std::unique_ptr<TresDataSet> m_file;
    bool m_scanRunning = false;
    bool m_setMode = true;               // the tree shows the sets (False: the pairs)
    QPointer<QWidget> m_view3D;          // the 3-D view (FTRES3D), null when not loaded
    // An unloaded 3-D view, hidden and empty, shown again by the next load rather than made anew
    // (its OpenGL surface takes a good part of a second to make).
    QPointer<QWidget> m_kept3D;
    // The graph's channel range when slices (over wavelength) took its place, given back when
    // a prompt or decay is drawn again; max <= min: none kept.
    double m_channelXMin = 0, m_channelXMax = 0;
    // The Y scale before the slices were normalised to their peaks, given back after.
    bool m_yLogBeforeNorm = false;
    // The receiver of the idle-time preparation of the 3-D view: a pending one goes with the
    // document.
    QObject m_idle;
};
