#pragma once
// The TRES document's views on the main graph: the set view (every curve of PROMPTS or DECAYS
// on the background plots, the selected one on Active), the pair view (a prompt and its decay),
// the slices as spectra over the wavelengths, and the information bar's panels for each. The
// curves are read from the open file as they are drawn; a damaged one is passed over.
#include "TresDocument.h"
#include <QString>
#include <QtGlobal>

class CTreeItem;
class IGraph;
class IGraphPlot;
class ModeWindow;
class Tool;
class TresDataSet;
class TresSetTree;
template <class T>
class VbTable;

class TresSetViews {
public:
    TresSetViews(ModeWindow& window, TresDataSet& file, TresSetTree& tree, const TresDocument::Surroundings& surroundings);

    IGraph* Graph();
    void ClearAllPlots();
    void FixYLog();
    void SetPlotsLineStyle(qint32 style);
    void TresPanel(const char* key, const QString& text);
    Tool* TresTool(const char* key);

    void TRES_PlotSet(qint32 h);
    void TRES_PlotPair(qint32 h);
    void TRES_PlotSlices(qint32 h);
    void TRES_ShowActive(qint32 h, const VbArray<float>& curve);
    void TRES_PeakNormClicked(Tool& tool);
    // A slice clicked after another slice: only Active and the panels change.
    void TresShowSliceActive(qint32 h);
    // Curve n of the file for a view: false, and nothing drawn, for a damaged curve.
    bool TresViewCurve(qint32 n, bool prompt, VbArray<float>& curve);
    // The selected curve is damaged: Active shows nothing and the panels say so.
    void TresNoActiveCurve();
    // A node without a curve (a folder): Active cleared, the panels "n/a".
    void TresNoCurve();
    // The graph's channels are the opened set's.
    void TresZoomToSet();
    // No set (a refused Open): the graph in the card's channels, the panels "n/a".
    void TresNoSet();

private:
    IGraphPlot* TresNamedPlot(const QString& name);
    IGraphPlot* TresNumberedPlot(qint32 i);
    qint32 TresSetPlots();
    void TresCursorPanel();
    void TresCurvePanels(qint32 h, const VbArray<float>& curve);
    void TresSlicePanels(const CTreeItem& item, const VbTable<float>& t);
    bool TresPeakNormOn();
    void TresPointsOnly();
    void TresFinishCurveView();

    ModeWindow& m_c;
    TresDataSet& m_file;
    TresSetTree& m_tree;
    const TresDocument::Surroundings& m_s;
    // The graph's channel range when slices (over wavelength) took its place, given back when
    // a prompt or decay is drawn again; max <= min: none kept.
    double m_channelXMin = 0, m_channelXMax = 0;
    // The Y scale before the slices were normalised to their peaks, given back after.
    bool m_yLogBeforeNorm = false;
};
