#pragma once
// The TRES document in the measurement tree: the data set of the open TRES file shown as two
// sets (PROMPTS, DECAYS) or as prompt/decay pairs per wavelength, with the time slices under
// SLICES, and its 3-D view. The window keeps one for the whole program (the mode table makes
// it); it reaches the window only through its roles and its surroundings.
//
// It answers the role and ties four parts together, each of its own subject: the nodes and
// items in the tree (TresSetTree), what the graph and the information bar show of them
// (TresSetViews), the slices cut from the decays (TresSlicer) and the 3-D view
// (TresSet3DView). Opening a file, the click on a node and the tools' states are its own.
#include "TresDataSet.h"
#include "TresDocument.h"
#include <QStringList>
#include <QWidget>
#include <memory>

class ModeWindow;
class TresSet3DView;
class TresSetTree;
class TresSetViews;
class TresSlicer;

class TresSetDocument final : public TresDocument {
public:
    TresSetDocument(ModeWindow& window, Surroundings surroundings);
    ~TresSetDocument() override;
    TresSetDocument(const TresSetDocument&) = delete;
    TresSetDocument& operator=(const TresSetDocument&) = delete;

    // ---- The role (TresDocument)
    TresDataSet& TresFile() override;
    void SetTRESScanRunning(bool running) override;
    qint32 TRES_AddPromptItem(qint32 n) override;
    qint32 TRES_AddDecayItem(qint32 n, qint16 wavelength) override;
    void TRES_BuildTreeSetMode() override;
    void HandleTRESClick(qint32 h, bool rightButton) override;
    void TRES3DInit(qint16 start, qint16 stop, qint16 inc) override;
    void TRES3DPlotData(const VbArray<float>& decay, qint32 elementCount) override;
    void UnloadTRES3D() override;
    void PrepareTRES3D() override;
    QWidget* TRES3DWindow() override;
    bool TRESSetMode() override { return m_setMode; }
    void SetTRESSetMode(bool setMode) override { m_setMode = setMode; }
    // Loads a TRES file (an empty path asks for one), builds the set view and shows the 3-D view.
    void TRES_LoadFile(const QString& path) override;
    void TRES_SliceClicked() override;
    void TRES_DeleteAllSlices() override;
    void TRES_PeakNormClicked(Tool& tool) override;
    void TRES_ViewAsPairsClicked(Tool& tool) override;

    // ---- The parts' members the window's tests reach
    void TRES_BuildTreePairMode();
    // One slice of channels a..b: its streams in the file and its node; the node's handle, 0 when
    // the slice has no peak.
    qint32 TRES_Slice(qint16 a, qint16 b);
    // The 3-D view kept hidden between loads (null: none).
    QWidget* TRES3DKeptWindow() const;
    bool TRESScanRunning() const { return m_scanRunning; }

private:
    void TresUpdateTools();
    void TresNoSet();
    QString TresChooseFile(const QString& path);
    void TresShowSetIn3D();
    void TresReportOpened(const QString& chosen, const TresDataSet::CurveCheck& damaged);
    // The TCal panel gives the open set's time per channel, or the card's again.
    void TresShowFileTCal();
    void TresShowCardTCal();

    ModeWindow& m_c;
    Surroundings m_s;
    bool m_scanRunning = false;
    bool m_setMode = true;               // the tree shows the sets (False: the pairs)
    bool m_fileTCalShown = false;        // the TCal panel gives the open set's, not the card's
    std::unique_ptr<TresDataSet> m_file;
    std::unique_ptr<TresSetTree> m_tree;
    std::unique_ptr<TresSetViews> m_views;
    std::unique_ptr<TresSlicer> m_slicer;
    std::unique_ptr<TresSet3DView> m_view3D;
};
