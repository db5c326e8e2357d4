#include "TresSetDocument.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FTRES3D.h"
#include "FTRESSlice.h"
#include "FileCurveItem.h"
#include "IInstrumentObjects.h"
#include "IGraph.h"
#include "ITimeRangeTarget.h"
#include "MDebug.h"
#include "MGlobalsRoutines.h"
#include "MGlobalsTables.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "Registry.h"
#include "Tool.h"
#include "TresDataSet.h"
#include "Vb.h"
#include "VbTable.h"
#include <QTimer>
#include <algorithm>
#include <vector>

using MDebug::Log;

TresSetDocument::TresSetDocument(ModeWindow& window, Surroundings surroundings) : m_c(window), m_s(std::move(surroundings)) {}

TresSetDocument::~TresSetDocument() = default;

// Made at its first use and kept for the whole session, so the run, the tree document and the
// commands share the open file and its scan parameters.
TresDataSet& TresSetDocument::TresFile() {
    if (!m_file) m_file = std::make_unique<TresDataSet>();
    return *m_file;
}

IGraph* TresSetDocument::Graph() { return m_c.Graph(); }

void TresSetDocument::ClearAllPlots() {
    if (m_s.ClearAllPlots) m_s.ClearAllPlots();
}

void TresSetDocument::FixYLog() {
    if (m_s.FixYLog) m_s.FixYLog();
}

void TresSetDocument::SetPlotsLineStyle(qint32 style) {
    if (m_s.SetPlotsLineStyle) m_s.SetPlotsLineStyle(style);
}

MeasurementTree* TresSetDocument::TresTree() { return m_c.Tree().TreeModel; }

std::shared_ptr<CTreeItem> TresSetDocument::TresItem(qint32 h) {
    if (!m_c.Tree().TreeItemStore || !m_c.Tree().TreeModel || h == 0 || !m_c.Tree().TreeModel->Exists(h)) return nullptr;
    return m_c.Tree().TreeItemStore->ItemData(h);
}

void TresSetDocument::TresPanel(const char* key, const QString& text) {
    m_c.SetInfoPanel(QString::fromLatin1(key), text);
}

Tool* TresSetDocument::TresTool(const char* key) { return m_c.FindTool(QString::fromLatin1(key)); }

IGraphPlot* TresSetDocument::TresNamedPlot(const QString& name) {
    IGraph* g = Graph();
    return g && g->HasPlot(name) ? &g->Plot(name) : nullptr;
}

IGraphPlot* TresSetDocument::TresNumberedPlot(qint32 i) {
    IGraph* g = Graph();
    return g && i >= 1 && i <= g->PlotCount() ? &g->Plot(i) : nullptr;
}

// The background plots the set view draws on: the numbered plots before "Active", which
// shows the selected curve and must not be drawn over by another curve of the set.
qint32 TresSetDocument::TresSetPlots() {
    IGraph* g = Graph();
    if (!g) return 0;
    qint32 n = 0;
    while (n < g->PlotCount() && g->Plot(n + 1).Name().compare(QStringLiteral("Active"), Qt::CaseInsensitive) != 0) ++n;
    return n;
}

namespace {

// The curve background plot j of `plots` shows of a set of `count`: curve j while the set has
// a plot for each; a larger set is sampled evenly from its first curve to its last, so the
// grey band still spans every wavelength of the set.
qint32 TresSetCurveOnPlot(qint32 j, qint32 plots, qint32 count) {
    if (plots <= 1 || count <= plots) return j;
    return 1 + static_cast<qint32>(qint64(j - 1) * (count - 1) / (plots - 1));
}

} // namespace

void TresSetDocument::TresCursorPanel() {
    IGraph* g = Graph();
    if (!g) return;
    double x = 0, y = 0;
    for (int i = 1; i <= g->CursorCount(); ++i)
        if (g->Cursor(i).Name() == QStringLiteral("Active")) {
            x = g->Cursor(i).X();
            y = g->Cursor(i).Y();
        }
    TresPanel("CURSOR", (m_s.CursorPanelText ? m_s.CursorPanelText(x, y) : QString()));
}

// PEAK, RT and CURSOR of a curve: the first largest value and its channel, the item's real time.
void TresSetDocument::TresCurvePanels(qint32 h, const VbArray<float>& curve) {
    if (curve.IsDimensioned() && curve.Count() > 0) {
        qint32 at = curve.LBound();
        for (qint32 i = curve.LBound(); i <= curve.UBound(); ++i)
            if (curve(i) > curve(at)) at = i;
        TresPanel("PEAK", QStringLiteral("Peak: ") + QString::number(at) + QStringLiteral(";") + Vb::CStr(curve(at)) +
                                 QStringLiteral("  "));
    }
    if (auto item = TresItem(h))
        TresPanel("RT", Vb::Format(item->RealTime(), QStringLiteral("0.0")) + QStringLiteral("s elapsed  "));
    TresCursorPanel();
}

namespace {

// A slice table drawn as x-y pairs.
void TresPlotTable(IGraphPlot* p, const VbTable<float>& t) {
    if (!p || !t.IsDimensioned()) return;
    std::vector<double> x, y;
    for (qint32 r = t.LBound(1); r <= t.UBound(1); ++r) {
        x.push_back(t(r, 0));
        y.push_back(t(r, 1));
    }
    p->PlotXY(std::move(x), std::move(y));
}

} // namespace

// RT and PEAK of a slice, then CURSOR.
void TresSetDocument::TresSlicePanels(const CTreeItem& item, const VbTable<float>& t) {
    TresPanel("RT", QStringLiteral("Range: ") + QString::number(item.TRESSliceStart()) + QStringLiteral(" to ") +
                           QString::number(item.TRESSliceStop()) + QStringLiteral(" ch  "));
    if (t.IsDimensioned()) {
        qint32 at = t.LBound(1);
        for (qint32 r = t.LBound(1); r <= t.UBound(1); ++r)
            if (t(r, 1) > t(at, 1)) at = r;
        TresPanel("PEAK", QStringLiteral("Peak: ") + Vb::CStr(t(at, 0)) + QStringLiteral(";") +
                                 Vb::Format(double(t(at, 1)), QStringLiteral("0")) + QStringLiteral("  "));
    }
    TresCursorPanel();
}

bool TresSetDocument::TresPeakNormOn() {
    Tool* t = TresTool("TRESPeakNorm");
    return t && t->Checked();
}

// A prompt or decay item of the document (from the file: ticked, real time read).
std::shared_ptr<CTreeItem> TresSetDocument::TresCurveItem(bool prompt, qint16 plotIndex, const QString& caption, bool fromFile) {
    auto item = NewFileCurveItem(prompt);
    item->SetPlotIndex(plotIndex);
    item->SetItemName(caption);
    if (fromFile) {
        // A damaged curve keeps its node (the others after it still have theirs) but no data.
        TresDataSet& f = TresFile();
        if (!f.IsDamaged(plotIndex, prompt)) {
            // Drawn with the channels' width the set was measured with, not the instrument's.
            if (f.TCal > 0) item->SetTCal(f.TCal);
            try {
                item->SetRealTime(f.ReadRealTime(plotIndex, prompt));
                item->SetDataValid(true);
            } catch (const AppError& e) {
                f.MarkDamaged(plotIndex, prompt, false);
                Log(QStringLiteral("AFMain.TRES_BuildTree: ") + f.CurveCaption(plotIndex, prompt) + QStringLiteral(" has no real time: ") +
                        QString::number(e.Number) + QStringLiteral(", ") + e.Description,
                    MDebug::Warning);
            }
        }
    }
    return item;
}

// Curve n of the file for a view: false, and nothing drawn, for a damaged curve. A curve that
// turns out damaged only now is kept as such (logged; the set's damage was reported when it
// was opened).
bool TresSetDocument::TresViewCurve(qint32 n, bool prompt, VbArray<float>& curve) {
    TresDataSet& f = TresFile();
    // A closed set (an Open cancelled in its dialog closes the one shown) has nothing to read,
    // and its curves are not damaged: the tree's nodes show nothing until the next Open.
    if (n < 1 || !f.IsOpen() || f.IsDamaged(n, prompt)) return false;
    try {
        curve = f.TRES_ReadData(n, prompt);
        return true;
    } catch (const AppError& e) {
        f.MarkDamaged(n, prompt);
        Log(QStringLiteral("AFMain.TRES_Plot: ") + f.CurveCaption(n, prompt) + QStringLiteral(" cannot be read: ") +
                QString::number(e.Number) + QStringLiteral(", ") + e.Description,
            MDebug::Warning);
        return false;
    }
}

// The selected curve is damaged: Active shows nothing and the panels say so.
void TresSetDocument::TresNoActiveCurve() {
    if (IGraphPlot* p = TresNamedPlot(QStringLiteral("Active"))) p->ClearData();
    TresPanel("RT", QStringLiteral("n/a  "));
    TresPanel("PEAK", QStringLiteral("Peak: n/a  "));
    TresPanel("CURSOR", QStringLiteral("Cursor: n/a  "));
}

qint32 TresSetDocument::TresAddNode(qint32 relative, MeasurementTree::Relation rel, const QString& key, const QString& caption,
                   const QString& image, std::shared_ptr<CTreeItem> item) {
    const qint32 h = TresTree()->Add(relative, rel, key, caption, image);
    if (item && m_c.Tree().TreeItemStore) m_c.Tree().TreeItemStore->SetItemData(h, item);
    return h;
}

// The node of a prompt or decay read from the file: ticked, or crossed when it is damaged.
qint32 TresSetDocument::TresAddCurveNode(qint32 parent, const QString& key, const QString& caption, bool prompt, qint16 plotIndex) {
    auto item = TresCurveItem(prompt, plotIndex, caption, true);
    const QString image = item->DataValid() ? QStringLiteral("TICK") : QStringLiteral("CROSS");
    return TresAddNode(parent, MeasurementTree::Child, key, caption, image, std::move(item));
}

namespace {

std::shared_ptr<CTreeItem> TresFolderItem(const QString& name) {
    auto item = std::make_shared<CTreeItem>();
    item->SetItemType(TreeItemType::NoData);
    item->SetItemName(name);
    return item;
}

} // namespace

// Steps 1 and 2 of both views: the graph cleared, ROOT made anew.
qint32 TresSetDocument::TresStartTree(const QString& proc) {
    Log(QStringLiteral("AFMain.") + proc + QStringLiteral(": ..."), MDebug::Information);
    if (Graph()) ClearAllPlots();
    MeasurementTree* t = TresTree();
    if (const qint32 old = t->HandleByKey(QStringLiteral("ROOT"))) {
        if (m_c.Tree().TreeItemStore) m_c.Tree().TreeItemStore->RemoveItem(old, true);
        if (t->Exists(old)) t->Remove(old);
    }
    const qint32 root = TresAddNode(0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("TRES Measurement"),
                                    QStringLiteral("PLOT"), TresFolderItem(QStringLiteral("TRES Measurement")));
    t->SetBold(root, true);
    return root;
}

void TresSetDocument::TresSelect(const QString& key) {
    if (const qint32 h = TresTree()->HandleByKey(key)) {
        TresTree()->SetSelected(h);
        m_c.Tree().hCurrentItem = h;
    }
}

// The slice item and its tables from the slice values (element i: decay i).
std::shared_ptr<CTreeItem> TresSetDocument::TresSliceItem(qint32 k, qint16 first, qint16 last, const QString& name,
                                         const VbArray<float>& values, float& peak) {
    TresDataSet& f = TresFile();
    auto item = std::make_shared<CTreeItem>();
    item->SetItemType(TreeItemType::TRESSlice);
    item->SetPlotIndex(static_cast<qint16>(k));
    item->SetCanDelete(true);
    item->SetCanRename(true);
    item->SetCanExportQTM(true);
    item->SetCanExportText(true);
    item->SetTRESSliceStart(first);
    item->SetTRESSliceStop(last);
    item->SetItemName(name);
    // A decay whose curve cannot be read has no value in the slice: its row is left out, not
    // drawn as nothing. One without a real time still has its counts, and its row.
    std::vector<qint32> decays;
    for (qint32 r = 0; r < values.Count(); ++r)
        if (!f.IsCurveDamaged(r + 1, false)) decays.push_back(r + 1);
    const qint32 n = static_cast<qint32>(decays.size());
    VbTable<float> data(0, n - 1, 0, 1);
    float largest = 0;
    for (qint32 r = 0; r < n; ++r) {
        data(r, 0) = static_cast<float>(f.WavelengthOf(decays[static_cast<size_t>(r)]));
        data(r, 1) = values(values.LBound() + decays[static_cast<size_t>(r)] - 1);
        largest = std::max(largest, data(r, 1));
    }
    item->SetTRESSliceData(data);
    peak = static_cast<float>(Vb::CLng(largest));
    if (peak != 0) {
        VbTable<float> norm(0, n - 1, 0, 1);
        for (qint32 r = 0; r < n; ++r) {
            norm(r, 0) = data(r, 0);
            norm(r, 1) = data(r, 1) / peak;
        }
        item->SetTRESSliceNormData(norm);
    }
    return item;
}

qint32 TresSetDocument::TresSlicesFolder() {
    MeasurementTree* t = TresTree();
    if (const qint32 h = t->HandleByKey(QStringLiteral("SLICES"))) return h;
    return TresAddNode(t->HandleByKey(QStringLiteral("ROOT")), MeasurementTree::Child, QStringLiteral("SLICES"),
                       QStringLiteral("Slices"), QStringLiteral("FOLDER_CLOSED"), TresFolderItem(QStringLiteral("Slices")));
}

namespace {

void TresZeroPeak(const QString& proc, qint32 k, const VbArray<float>& values) {
    Log(QStringLiteral("AFMain.") + proc + QStringLiteral(": lPeak is 0 for slice number ") + QString::number(k) +
            QStringLiteral("for aSliceData(") + QString::number(values.IsDimensioned() ? values.LBound() : 0) + QStringLiteral(" to ") +
            QString::number(values.IsDimensioned() ? values.UBound() : -1) + QStringLiteral(")"),
        MDebug::Warning);
    Ui::Prompt::Current().MsgBox(QStringLiteral("Encountered a slice with no peak while normalising!"), Ui::Critical);
}

} // namespace

void TresSetDocument::TresUpdateTools() {
    if (!m_s.BandVisible || !m_s.BandVisible(QStringLiteral("tbTRES"))) return;
    const qint32 kind = ItemTypeOf(m_c.Tree().hCurrentItem);
    if (Tool* t = TresTool("TRESSlice")) t->SetEnabled(kind == TreeItemType::Decay && m_setMode);
    if (const qint32 slices = TresTree()->HandleByKey(QStringLiteral("SLICES")))
        if (Tool* t = TresTool("TRESDeleteSlices")) t->SetEnabled(TresTree()->ChildCount(slices) > 0);
    if (Tool* t = TresTool("TRESPeakNorm")) t->SetEnabled(kind == TreeItemType::TRESSlice);
    if (Tool* t = TresTool("TRESViewAsPairs")) t->SetEnabled(TresFile().fTRESPromptReqd);
    m_c.RefreshTools();
}

namespace {
const QString kTresSliceXCaption = QStringLiteral("Wavelength (nm)");
} // namespace

// The set and pair views draw the curves without lines, so every plot needs a point style of
// its own to be seen at all: a plot without one (the background plots as made, or every plot
// after the Lines view) gets the small dot that Active draws with.
void TresSetDocument::TresPointsOnly() {
    IGraph* g = Graph();
    if (!g) return;
    ClearAllPlots();
    SetPlotsLineStyle(0);
    for (int i = 1; i <= g->PlotCount(); ++i)
        if (g->Plot(i).PointStyle() == GraphPointStyle::None) g->Plot(i).SetPointStyle(GraphPointStyle::SmallDot);
}

void TresSetDocument::TresFinishCurveView() {
    if (IGraph* g = Graph()) {
        // Back from the slices: the channels shown before them, not their wavelengths.
        if (g->XAxis().Caption() == kTresSliceXCaption && m_channelXMax > m_channelXMin)
            g->XAxis().SetRange(m_channelXMin, m_channelXMax);
        g->YAxis().AutoScaleNow();
        FixYLog();
        g->XAxis().SetCaption(QStringLiteral("Channels"));
    }
    // The ZOOM panel follows what the graph now shows (channels again after a slice).
    m_c.UpdateInfoBar();
}

// A refused Open leaves no set to show: the one shown before was closed before the file was
// chosen, and its nodes would read nothing. The tree starts a TRES measurement afresh (the
// node that starts a scan, as a new measurement has), and the set's tools go with the set.
void TresSetDocument::TresNoSet() {
    const qint32 root = TresStartTree(QStringLiteral("TRES_LoadFile"));
    MeasurementTree* t = TresTree();
    const qint32 wizard = TresAddNode(root, MeasurementTree::Child, QStringLiteral("WIZARD"), QStringLiteral("Click here to begin"),
                                      QStringLiteral("START"), TresFolderItem(QString()));
    t->SetBold(wizard, true);
    t->SetForeColor(wizard, 0x0000C0);   // RGB(192, 0, 0)
    t->SetExpanded(root, true);
    t->SetSelected(root);
    m_c.Tree().hCurrentItem = root;
    m_c.ShowBand(QStringLiteral("tbTRES"), false);
    // Nor does the graph keep the old set's look: a slice's wavelength axis, its cursor and its
    // ZOOM in nm would describe data that is gone. It shows the card's channels, as a new
    // measurement does.
    if (IGraph* g = Graph()) {
        g->XAxis().SetCaption(QStringLiteral("Channels"));
        g->XAxis().SetRange(1.0, m_c.Card() ? std::max(2.0, double(m_c.Card()->DataSize())) : 4096.0);
        for (int i = 1; i <= g->CursorCount(); ++i)
            if (g->Cursor(i).Name() == QStringLiteral("Active")) g->Cursor(i).SetPosition(1.0, 0.0);
        m_channelXMin = m_channelXMax = 0;
        m_c.UpdateInfoBar();
    }
    TresPanel("RT", QStringLiteral("n/a  "));
    TresPanel("PEAK", QStringLiteral("Peak: n/a  "));
    TresPanel("CURSOR", QStringLiteral("Cursor: n/a  "));
}

// The graph's channels are the set's: those of its first readable decay, not the previous
// set's or the card's (a set of 16 channels on a card of 1024 fills the graph).
void TresSetDocument::TresZoomToSet() {
    IGraph* g = Graph();
    if (!g) return;
    TresDataSet& f = TresFile();
    for (qint32 i = 1; i <= f.DecayCount(); ++i) {
        VbArray<float> decay;
        if (!TresViewCurve(i, false, decay) || !decay.IsDimensioned() || decay.Count() == 0) continue;
        g->XAxis().SetRange(1.0, std::max(2.0, double(decay.UBound())));
        m_channelXMin = g->XAxis().Minimum();
        m_channelXMax = g->XAxis().Maximum();
        return;
    }
}

qint32 TresSetDocument::ItemTypeOf(qint32 h) {
    try {
        auto item = TresItem(h);
        return item ? item->ItemType() : -1;
    } catch (const AppError&) {
        return -1;
    }
}

qint16 TresSetDocument::PlotIndexOf(qint32 h) {
    try {
        auto item = TresItem(h);
        return item ? item->PlotIndex() : qint16(-1);
    } catch (const AppError&) {
        return -1;
    }
}

qint32 TresSetDocument::TRES_AddPromptItem(qint32 n) {
    MeasurementTree* t = TresTree();
    qint32 folder = t->HandleByKey(QStringLiteral("PROMPTS"));
    if (!folder) {
        // PROMPTS is the first child of ROOT.
        const qint32 root = t->HandleByKey(QStringLiteral("ROOT"));
        const qint32 first = t->FirstChild(root);
        folder = TresAddNode(first ? first : root, first ? MeasurementTree::First : MeasurementTree::Child, QStringLiteral("PROMPTS"),
                             QStringLiteral("Prompts"), QStringLiteral("FOLDER_CLOSED"), TresFolderItem(QStringLiteral("Prompts")));
    }
    const QString caption = QStringLiteral("Prompt [") + QString::number(n) + QStringLiteral("]");
    const qint32 h = TresAddNode(folder, MeasurementTree::Child, QStringLiteral("PROMPT") + QString::number(n), caption,
                                 QStringLiteral("CROSS"), TresCurveItem(true, static_cast<qint16>(n), caption, false));
    t->SetExpanded(folder, true);
    t->SetSelected(h);
    m_c.Tree().hCurrentItem = h;
    return h;
}

qint32 TresSetDocument::TRES_AddDecayItem(qint32 n, qint16 wavelength) {
    MeasurementTree* t = TresTree();
    qint32 folder = t->HandleByKey(QStringLiteral("DECAYS"));
    if (!folder)
        folder = TresAddNode(t->HandleByKey(QStringLiteral("ROOT")), MeasurementTree::Child, QStringLiteral("DECAYS"),
                             QStringLiteral("Decays"), QStringLiteral("FOLDER_CLOSED"), TresFolderItem(QStringLiteral("Decays")));
    const QString caption = QStringLiteral("Decay [") + QString::number(wavelength) + QStringLiteral("nm]");
    const qint32 h = TresAddNode(folder, MeasurementTree::Child, QStringLiteral("DECAY") + QString::number(n), caption,
                                 QStringLiteral("CROSS"), TresCurveItem(false, static_cast<qint16>(n), caption, false));
    t->SetExpanded(folder, true);
    return h;
}

void TresSetDocument::TRES_BuildTreeSetMode() {
    // Each of the thousands of items reads three settings: the settings file is looked at once.
    const Reg::ReadBatch settingsOnce;
    TresDataSet& f = TresFile();
    const qint32 root = TresStartTree(QStringLiteral("TRES_BuildTreeSetMode"));
    MeasurementTree* t = TresTree();
    m_setMode = true;
    qint32 prompts = 0;
    if (f.fTRESPromptReqd) {
        prompts = TresAddNode(root, MeasurementTree::Child, QStringLiteral("PROMPTS"), QStringLiteral("Prompts"),
                              QStringLiteral("FOLDER_CLOSED"), TresFolderItem(QStringLiteral("Prompts")));
        for (qint32 i = 1; i <= f.PromptCount(); ++i)
            TresAddCurveNode(prompts, QStringLiteral("PROMPT") + QString::number(i), f.CurveCaption(i, true), true,
                             static_cast<qint16>(i));
    }
    const qint32 decays = TresAddNode(root, MeasurementTree::Child, QStringLiteral("DECAYS"), QStringLiteral("Decays"),
                                      QStringLiteral("FOLDER_CLOSED"), TresFolderItem(QStringLiteral("Decays")));
    for (qint32 i = 1; i <= f.DecayCount(); ++i)
        TresAddCurveNode(decays, QStringLiteral("DECAY") + QString::number(i), f.CurveCaption(i, false), false, static_cast<qint16>(i));
    if (f.SliceElementCount() > 0) TRES_AddSliceItems();
    t->SetExpanded(root, true);
    if (prompts) t->SetExpanded(prompts, true);
    t->SetExpanded(decays, true);
    TresSelect(QStringLiteral("DECAY1"));
    Log(QStringLiteral("AFMain.TRES_BuildTreeSetMode: OK"), MDebug::Information);
}

void TresSetDocument::TRES_BuildTreePairMode() {
    // Each of the thousands of items reads three settings: the settings file is looked at once.
    const Reg::ReadBatch settingsOnce;
    TresDataSet& f = TresFile();
    const qint32 root = TresStartTree(QStringLiteral("TRES_BuildTreePairMode"));
    MeasurementTree* t = TresTree();
    m_setMode = false;
    for (qint32 i = 1; i <= f.DecayCount(); ++i) {
        const QString wl = QString::number(f.WavelengthOf(i));
        const qint32 pair = TresAddNode(root, MeasurementTree::Child, QStringLiteral("PAIR") + QString::number(i),
                                        QStringLiteral("Pair [") + wl + QStringLiteral("nm]"), QStringLiteral("FOLDER_CLOSED"),
                                        TresFolderItem(QStringLiteral("Pair [") + wl + QStringLiteral("nm]")));
        // One prompt for all wavelengths: every pair shows Prompts/1.
        const qint16 promptIndex = f.fTRESSinglePrompt ? qint16(1) : static_cast<qint16>(i);
        TresAddCurveNode(pair, QStringLiteral("PROMPT") + QString::number(i), QStringLiteral("Prompt"), true, promptIndex);
        TresAddCurveNode(pair, QStringLiteral("DECAY") + QString::number(i), QStringLiteral("Decay"), false, static_cast<qint16>(i));
        t->SetExpanded(pair, true);
    }
    if (f.SliceElementCount() > 0) TRES_AddSliceItems();
    t->SetExpanded(root, true);
    TresSelect(QStringLiteral("DECAY1"));
    Log(QStringLiteral("AFMain.TRES_BuildTreePairMode: OK"), MDebug::Information);
}

void TresSetDocument::TRES_AddSliceItems() {
    TresDataSet& f = TresFile();
    const qint32 folder = TresSlicesFolder();
    const QStringList names = f.SliceElementNames();
    const qint32 per = f.iTRESStreamsPerSlice > 0 ? f.iTRESStreamsPerSlice : 4;
    const qint32 count = static_cast<qint32>(names.size()) / per;
    for (qint32 i = 1; i <= count; ++i) {
        const qint32 k = static_cast<qint32>(Vb::Val(names[i - 1].left(MGlobals::NumberOfDigits(i))));
        const QString n = QString::number(k);
        const qint16 first = f.ReadSliceInteger(QStringLiteral("Start") + n);
        const qint16 last = f.ReadSliceInteger(QStringLiteral("Stop") + n);
        const QString name = f.HasSliceStream(QStringLiteral("Name") + n) ? f.ReadSliceText(QStringLiteral("Name") + n)
                                                                          : TresDataSet::SliceName(k, first, last);
        const qint32 h = TresTree()->Add(folder, MeasurementTree::Child, QStringLiteral("Slice") + n, name, QStringLiteral("SLICE"));
        TresTree()->SetExpanded(folder, true);
        const VbArray<float> values = f.ReadSliceValues(k);
        float peak = 0;
        auto item = TresSliceItem(k, first, last, name, values, peak);
        if (peak == 0) {
            TresZeroPeak(QStringLiteral("TRES_AddSliceItems"), i, values);
            return;
        }
        if (m_c.Tree().TreeItemStore) m_c.Tree().TreeItemStore->SetItemData(h, item);
    }
}

void TresSetDocument::TRES_ShowActive(qint32 h, const VbArray<float>& curve) {
    if (IGraphPlot* p = TresNamedPlot(QStringLiteral("Active"))) p->PlotY(curve, 1.0, 1.0);
    TresCurvePanels(h, curve);
}

void TresSetDocument::TRES_PlotSet(qint32 h) {
    TresDataSet& f = TresFile();
    TresPointsOnly();
    const bool prompt = ItemTypeOf(h) == TreeItemType::Prompt;
    const qint32 count = prompt ? f.PromptCount() : f.DecayCount();
    const qint16 own = PlotIndexOf(h);
    // Only curves that get a plot are read: a set of thousands reads as many as the graph has
    // background plots, spread over the whole set, and the selected one for Active.
    const qint32 plots = std::min(count, TresSetPlots());
    bool ownShown = false;
    for (qint32 j = 1; j <= plots; ++j) {
        const qint32 i = TresSetCurveOnPlot(j, plots, count);
        VbArray<float> curve;
        if (!TresViewCurve(i, prompt, curve)) continue;
        if (IGraphPlot* p = TresNumberedPlot(j)) p->PlotY(curve, 1.0, 1.0);
        if (i == own) {
            TRES_ShowActive(h, curve);
            ownShown = true;
        }
    }
    if (!ownShown) {
        VbArray<float> curve;
        if (own >= 1 && own <= count && TresViewCurve(own, prompt, curve)) TRES_ShowActive(h, curve);
        else TresNoActiveCurve();
    }
    TresFinishCurveView();
}

void TresSetDocument::TRES_PlotPair(qint32 h) {
    TresPointsOnly();
    MeasurementTree* t = TresTree();
    qint32 partner = t->NextSibling(h);
    if (!partner) partner = t->PreviousSibling(h);
    const bool prompt = ItemTypeOf(h) == TreeItemType::Prompt;
    VbArray<float> curve;
    if (TresViewCurve(PlotIndexOf(h), prompt, curve)) {
        TRES_ShowActive(h, curve);
        if (IGraphPlot* p = TresNamedPlot(QStringLiteral("Plot-2"))) p->PlotY(curve, 1.0, 1.0);
    } else {
        TresNoActiveCurve();
    }
    VbArray<float> other;
    if (partner && TresViewCurve(PlotIndexOf(partner), !prompt, other))
        if (IGraphPlot* p = TresNamedPlot(QStringLiteral("Plot-1"))) p->PlotY(other, 1.0, 1.0);
    TresFinishCurveView();
}

void TresSetDocument::TRES_PlotSlices(qint32 h) {
    IGraph* g = Graph();
    if (g) {
        ClearAllPlots();
        SetPlotsLineStyle(4);
        if (IGraphPlot* a = TresNamedPlot(QStringLiteral("Active"))) a->SetLineStyle(1);
    }
    const bool norm = TresPeakNormOn();
    if (norm && g) g->YAxis().SetLog(false);
    const auto table = [norm](const CTreeItem& item) { return norm ? item.TRESSliceNormData() : item.TRESSliceData(); };
    for (qint32 node : TresTree()->AllHandles()) {
        auto item = TresItem(node);
        if (item && item->ItemType() == TreeItemType::TRESSlice) TresPlotTable(TresNumberedPlot(item->PlotIndex()), table(*item));
    }
    if (auto item = TresItem(h)) {
        TresPlotTable(TresNamedPlot(QStringLiteral("Active")), table(*item));
        if (g) {
            if (g->XAxis().Caption() != kTresSliceXCaption) {
                m_channelXMin = g->XAxis().Minimum();
                m_channelXMax = g->XAxis().Maximum();
            }
            g->YAxis().AutoScaleNow();
            FixYLog();
            g->XAxis().AutoScaleNow();
            g->XAxis().SetCaption(kTresSliceXCaption);
        }
        // The ZOOM panel in nm for the spectrum (before the slice's own RT, PEAK and CURSOR).
        m_c.UpdateInfoBar();
        TresSlicePanels(*item, table(*item));
    }
    if (Tool* t = TresTool("TRESPeakNorm")) t->SetEnabled(true);
}

void TresSetDocument::HandleTRESClick(qint32 h, bool rightButton) {
    if (rightButton) {
        if (m_s.TreeItemRightClick) m_s.TreeItemRightClick(h);
        return;
    }
    if (m_scanRunning) return;
    MeasurementTree* t = TresTree();
    if (!t) return;
    if (h == m_c.Tree().hCurrentItem && t->Key(h) != QStringLiteral("WIZARD")) return;
    const qint32 p = m_c.Tree().hCurrentItem;
    m_c.Tree().hCurrentItem = h;
    Log(QStringLiteral("AFMain.HandleTRESClick: item selected: ") + t->Text(h), MDebug::Information);
    const qint32 kind = ItemTypeOf(h);
    const qint32 pKind = ItemTypeOf(p);
    const bool samePair = PlotIndexOf(p) == PlotIndexOf(h);
    switch (kind) {
    case TreeItemType::Decay:
    case TreeItemType::Prompt: {
        const bool prompt = kind == TreeItemType::Prompt;
        const auto whole = [&] { m_setMode ? TRES_PlotSet(h) : TRES_PlotPair(h); };
        const auto active = [&] {
            VbArray<float> curve;
            if (TresViewCurve(PlotIndexOf(h), prompt, curve)) TRES_ShowActive(h, curve);
            else TresNoActiveCurve();
        };
        if (pKind == TreeItemType::TRESSlice) whole();
        else if (m_setMode) {
            if (pKind == kind) active();
            else TRES_PlotSet(h);
        } else {
            if (pKind != kind && samePair) active();
            else TRES_PlotPair(h);
        }
        break;
    }
    case TreeItemType::TRESSlice:
        if (pKind == TreeItemType::TRESSlice) {
            auto item = TresItem(h);
            const bool norm = TresPeakNormOn();
            if (norm && Graph()) Graph()->YAxis().SetLog(false);
            const VbTable<float> table = norm ? item->TRESSliceNormData() : item->TRESSliceData();
            TresPlotTable(TresNamedPlot(QStringLiteral("Active")), table);
            TresSlicePanels(*item, table);
            if (Tool* tool = TresTool("TRESPeakNorm")) tool->SetEnabled(true);
        } else {
            TRES_PlotSlices(h);
        }
        break;
    default:
        if (kind != TreeItemType::NoData)
            Log(QStringLiteral("AFMain.HandleTRESClick: Case Else!, ItemType = ") + QString::number(kind) + QStringLiteral(", ItemName = ") +
                    t->Text(h),
                MDebug::Warning);
        // Clearing Active also hides and shows the graph.
        if (Graph()) m_c.ClearActivePlot();
        TresPanel("RT", QStringLiteral("n/a  "));
        TresPanel("PEAK", QStringLiteral("Peak: n/a  "));
        TresPanel("CURSOR", QStringLiteral("Cursor: n/a  "));
        break;
    }
    TresUpdateTools();
}

qint32 TresSetDocument::TRES_Slice(qint16 a, qint16 b) { return TRES_Slices({{a, b}}).front(); }

// Every decay is read once, whatever the number of ranges: an AutoSlice of a hundred ranges
// over thousands of decays would otherwise read the whole set a hundred times.
std::vector<VbArray<float>> TresSetDocument::TresSliceValues(const std::vector<std::pair<qint16, qint16>>& ranges) {
    TresDataSet& f = TresFile();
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
            f.MarkDamaged(i, false, true);
            if (!firstError) firstError = e.Number;
            unreadable << f.CurveCaption(i, false) + QStringLiteral(" (") + QString::number(e.Number) + QStringLiteral(", ") +
                              e.Description + QStringLiteral(")");
            continue;
        }
        for (size_t r = 0; r < ranges.size(); ++r)
            values[r](i) = static_cast<float>(TresDataSet::SliceSum(decay, ranges[r].first, ranges[r].second));
    }
    // A decay without counts has no value to give: a 0 in its place would read as measured.
    if (!unreadable.isEmpty())
        throw AppError(firstError, QStringLiteral("TresSetDocument"),
                       (unreadable.size() == 1 ? QStringLiteral("this decay of ") : QStringLiteral("these decays of ")) +
                           f.sTRESFilename + QStringLiteral(" cannot be read: ") + unreadable.join(QStringLiteral(", ")));
    return values;
}

std::vector<qint32> TresSetDocument::TRES_Slices(const std::vector<std::pair<qint16, qint16>>& ranges) {
    Log(QStringLiteral("AFMain.TRES_Slice: ..."), MDebug::Information);
    Log(QStringLiteral("AFMain.TRES_Slice: building slice data"), MDebug::Information);
    const std::vector<VbArray<float>> values = TresSliceValues(ranges);
    Log(QStringLiteral("AFMain.TRES_Slice: slice complete, saving data"), MDebug::Information);
    std::vector<qint32> made;
    made.reserve(ranges.size());
    for (size_t r = 0; r < ranges.size(); ++r) made.push_back(TresAddSlice(ranges[r].first, ranges[r].second, values[r]));
    return made;
}

// One slice's streams in the file, its node and its item; the node's handle, 0 without a peak.
qint32 TresSetDocument::TresAddSlice(qint16 a, qint16 b, const VbArray<float>& values) {
    TresDataSet& f = TresFile();
    const qint32 k = f.NextSliceNumber();
    const QString name = TresDataSet::SliceName(k, a, b);
    f.WriteSlice(k, values, a, b, name);
    Log(QStringLiteral("AFMain.TRES_Slice: save complete, creating tree item"), MDebug::Information);
    const qint32 folder = TresSlicesFolder();
    const qint32 h = TresTree()->Add(folder, MeasurementTree::Child, QStringLiteral("Slice") + QString::number(k), name,
                                      QStringLiteral("SLICE"));
    TresTree()->SetExpanded(folder, true);
    float peak = 0;
    auto item = TresSliceItem(k, a, b, name, values, peak);
    if (peak == 0) {
        TresZeroPeak(QStringLiteral("TRES_Slice"), k, values);
        return 0;
    }
    if (m_c.Tree().TreeItemStore) m_c.Tree().TreeItemStore->SetItemData(h, item);
    Log(QStringLiteral("AFMain.TRES_Slice: OK"), MDebug::Information);
    return h;
}

void TresSetDocument::TRES_SliceClicked() {
    Log(QStringLiteral("AFMain.TRES_SliceClicked: loading slice form"), MDebug::Information);
    FTRESSlice::Surroundings s;
    // The channels every decay of the set holds (not the card's, which may differ from the
    // file's): a range outside them could not be summed.
    TresDataSet& f = TresFile();
    s.FirstChannel = 1;
    s.LastChannel = m_c.Card() ? m_c.Card()->DataSize() : 4096;
    bool any = false;
    for (qint32 i = 1; i <= f.DecayCount(); ++i) {
        // Every decay a slice sums, with or without its real time.
        if (f.IsCurveDamaged(i, false)) continue;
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
    if (IGraph* g = Graph()) {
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
        TresUpdateTools();
        return;
    }
    qint32 first = 0;
    for (const qint32 h : made) {
        if (!first) first = h;
        Log(QStringLiteral("AFMain.TRES_SliceClicked: slice done"), MDebug::Information);
    }
    // A run of slices without any peak leaves nothing to draw.
    if (first) {
        m_c.Tree().hCurrentItem = first;   // the graph's panels read the slice as the current item
        TRES_PlotSlices(first);
        TresTree()->SetSelected(first);
    }
    TresUpdateTools();
    Log(QStringLiteral("AFMain.TRES_SliceClicked: slicing OK"), MDebug::Information);
}

void TresSetDocument::TRES_DeleteAllSlices() {
    TresDataSet& f = TresFile();
    const QString title = QStringLiteral("Delete All Slices");
    if (f.SliceElementCount() == 0) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("There are no slices to delete."), Ui::Information, title);
        return;
    }
    if (Ui::Prompt::Current().MsgBox(QStringLiteral("Are you sure?"), Ui::YesNo + Ui::Question + Ui::DefaultButton2, title) != Ui::Yes)
        return;
    f.DeleteAllSlices();
    if (m_c.Tree().TreeItemStore && TresTree()->HandleByKey(QStringLiteral("SLICES")))
        m_c.Tree().TreeItemStore->RemoveItem(QVariant(QStringLiteral("SLICES")), true);
    if (const qint32 h = TresTree()->HandleByKey(QStringLiteral("SLICES"))) TresTree()->Remove(h);
    TresSelect(QStringLiteral("DECAY1"));
    TresUpdateTools();
}

void TresSetDocument::TRES_PeakNormClicked(Tool& tool) {
    tool.SetChecked(!tool.Checked());
    if (Graph()) {
        if (tool.Checked()) {
            m_yLogBeforeNorm = Graph()->YAxis().Log();
        } else {
            Graph()->YAxis().SetLog(m_yLogBeforeNorm);
            FixYLog();
        }
    }
    TRES_PlotSlices(m_c.Tree().hCurrentItem);
}

void TresSetDocument::TRES_ViewAsPairsClicked(Tool& tool) {
    const bool toSets = !m_setMode;
    tool.SetChecked(!tool.Checked());
    if (toSets) TRES_BuildTreeSetMode();
    else TRES_BuildTreePairMode();
    m_setMode = toSets;
    if (Tool* slice = TresTool("TRESSlice")) slice->SetEnabled(toSets);
}

// A new 3-D view of the window's set, not shown yet.
FTRES3D* TresSetDocument::MakeTRES3D() {
    FTRES3D::Surroundings s;
    s.GraphXMin = [this] { return Graph() ? Graph()->XAxis().Minimum() : 1.0; };
    s.GraphXMax = [this] { return Graph() ? Graph()->XAxis().Maximum() : 4096.0; };
    s.GraphYLog = [this] { return Graph() && Graph()->YAxis().Log(); };
    s.FileOpen = [this] { return !TresFile().sTRESFilename.isEmpty(); };
    s.DecaysInFile = [this] { return TresFile().DecayCount(); };
    s.DataSize = [this] { return m_c.Card() ? qint32(m_c.Card()->DataSize()) : 4096; };
    auto* view = new FTRES3D(s, m_c.DialogOwner());
    view->setAttribute(Qt::WA_DeleteOnClose);
    return view;
}

FTRES3D* TresSetDocument::TRES3DView() {
    if (auto* v = qobject_cast<FTRES3D*>(m_view3D.data())) return v;
    if (auto* kept = qobject_cast<FTRES3D*>(m_kept3D.data())) {
        m_kept3D.clear();
        m_view3D = kept;
        kept->Reopen();
        return kept;
    }
    auto* view = MakeTRES3D();
    m_view3D = view;
    view->show();
    return view;
}

void TresSetDocument::PrepareTRES3D() {
    // Once the mode is up and the program waits for the user: the view's OpenGL surface takes
    // a quarter to half a second to make in software, which the first File > Open or scan would
    // otherwise wait for, and so do its first drawing and the pages under a set's counts
    // (FTRES3D::Prepare). Kept hidden, as a view put away after a set is.
    QTimer::singleShot(0, &m_idle, [this] {
        if (m_view3D || m_kept3D) return;
        FTRES3D* view = MakeTRES3D();
        m_kept3D = view;
        view->Prepare();
    });
}

void TresSetDocument::TRES3DInit(qint16 start, qint16 stop, qint16 inc) {
    FTRES3D* v = TRES3DView();
    const double lo = Graph() ? Graph()->XAxis().Minimum() : 1.0;
    const double hi = Graph() ? Graph()->XAxis().Maximum() : 4096.0;
    v->Init(start, stop, inc, static_cast<qint16>(std::clamp(lo, -32768.0, 32767.0)), static_cast<qint16>(std::clamp(hi, -32768.0, 32767.0)));
}

void TresSetDocument::TRES3DPlotData(const VbArray<float>& decay, qint32 elementCount) {
    if (auto* v = qobject_cast<FTRES3D*>(m_view3D.data())) v->PlotData(decay, elementCount);
}

void TresSetDocument::UnloadTRES3D() {
    QWidget* v = m_view3D.data();
    if (!v) return;
    m_view3D.clear();
    // Kept for the next load, hidden and empty; closing it by its close box still deletes it.
    if (auto* view = qobject_cast<FTRES3D*>(v)) {
        view->Release();
        if (m_kept3D && m_kept3D != view) delete m_kept3D.data();
        m_kept3D = view;
        return;
    }
    v->close();
    delete v;
}

void TresSetDocument::TRES_LoadFile(const QString& path) {
    TresDataSet& f = TresFile();
    UnloadTRES3D();
    if (!f.sTRESFilename.isEmpty()) f.TRES_CloseFile();
    f.sTRESFilename.clear();
    m_c.ZoomFull(-1);
    QString chosen = path;
    if (chosen.isEmpty()) {
        Ui::FileRequest r;
        r.Title = QStringLiteral("Choose TRES file to open");
        r.Filter = QStringLiteral("EVQ Files (*.evq)|*.evq");
        r.Flags = Ui::FileMustExist | Ui::HideReadOnly;
        const std::optional<QString> answer = Ui::Prompt::Current().OpenFile(r);
        if (!answer || answer->isEmpty()) return;
        chosen = *answer;
    }
    f.sTRESFilename = chosen;
    Log(QStringLiteral("AFMain.TRES_LoadFile: opening file, ") + chosen, MDebug::Information);
    if (!f.TRES_OpenFile() || !f.TRES_LoadParameters()) {
        TresNoSet();
        return;
    }
    // Damaged curves are found once, here: every view then passes over them and shows the rest.
    const QStringList damaged = f.CheckCurves();
    TresZoomToSet();
    m_c.ShowBand(QStringLiteral("tbTRES"), true);
    if (Tool* t = TresTool("TRESViewAsPairs")) t->SetChecked(false);
    TRES_BuildTreeSetMode();
    TRES3DInit(f.iTRESStart, f.iTRESStop, f.iTRESInc);
    if (auto* v = qobject_cast<FTRES3D*>(m_view3D.data()))
        for (qint32 i = 1; i <= f.DecayCount(); ++i) {
            // A damaged decay keeps its wavelength's column, empty, so the others stand at theirs.
            VbArray<float> decay;
            TresViewCurve(i, false, decay);
            v->PlotData(decay, i);
        }
    if (const qint16 planned = f.PlannedStop()) {
        // The scan's stop could not be lowered when it ended early: the file still gives the
        // planned one, and the user should know the set is shorter than it says.
        const qint32 all = (planned - f.iTRESStart) / f.iTRESInc + 1;
        const QString text = QStringLiteral("The scan in ") + chosen + QStringLiteral(" was cut short: it holds ") +
                             QString::number(f.DecayCount()) + QStringLiteral(" decays, ") + QString::number(f.iTRESStart) +
                             QStringLiteral(" to ") + QString::number(f.iTRESStop) + QStringLiteral(" nm, of the ") +
                             QString::number(all) + QStringLiteral(" planned to ") + QString::number(planned) + QStringLiteral(" nm.");
        Log(QStringLiteral("AFMain.TRES_LoadFile: ") + text, MDebug::Warning);
        Ui::Prompt::Current().MsgBox(text, Ui::Information, QStringLiteral("Open TRES File"));
    }
    if (!damaged.isEmpty()) {
        Log(QStringLiteral("AFMain.TRES_LoadFile: damaged curves in ") + chosen + QStringLiteral(": ") + damaged.join(QStringLiteral("; ")),
            MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("These curves of ") + chosen +
                                         QStringLiteral(" cannot be read and are not shown; the others are:\r\n") +
                                         damaged.join(QStringLiteral("\r\n")),
                                     Ui::Exclamation, QStringLiteral("Open TRES File"));
    }
}
