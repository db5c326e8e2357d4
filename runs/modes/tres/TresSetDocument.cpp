#include "TresSetDocument.h"
#include "CTreeItem.h"
#include "FTRES3D.h"
#include "MDebug.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "TimeCalibrationPanel.h"
#include "Tool.h"
#include "TresDataSet.h"
#include "TresSet3DView.h"
#include "TresSetTree.h"
#include "TresSetViews.h"
#include "TresSlicer.h"

using MDebug::Log;

namespace {

// The first curves of a list by name and the rest by their number: a set may lack thousands.
QString TresFewNamed(const QStringList& curves, const QString& separator) {
    const qsizetype named = TresDataSet::kCurvesNamed;
    if (curves.size() <= named) return curves.join(separator);
    return curves.mid(0, named).join(separator) + separator + QStringLiteral("and ") + QString::number(curves.size() - named) +
           QStringLiteral(" more");
}

} // namespace

TresSetDocument::TresSetDocument(ModeWindow& window, Surroundings surroundings)
    : m_c(window), m_s(std::move(surroundings)), m_file(std::make_unique<TresDataSet>()),
      m_tree(std::make_unique<TresSetTree>(window, *m_file, [this] { if (m_views->Graph()) m_views->ClearAllPlots(); }, m_setMode)),
      m_views(std::make_unique<TresSetViews>(window, *m_file, *m_tree, m_s)),
      m_slicer(std::make_unique<TresSlicer>(window, *m_file, *m_tree, *m_views, [this] { TresUpdateTools(); })),
      m_view3D(std::make_unique<TresSet3DView>(window, *m_file)) {}

TresSetDocument::~TresSetDocument() = default;

// Kept for the whole session, so the run, the tree document and the commands share the open
// file and its scan parameters.
TresDataSet& TresSetDocument::TresFile() { return *m_file; }

// A scan measures with the card's calibration, whatever the set shown before it was measured with.
void TresSetDocument::SetTRESScanRunning(bool running) {
    m_scanRunning = running;
    if (running) TresShowCardTCal();
}

void TresSetDocument::TresShowFileTCal() {
    if (!(m_file->TCal > 0)) return TresShowCardTCal();
    ShowTCalPanel(m_c, m_file->TCal);
    m_fileTCalShown = true;
}

void TresSetDocument::TresShowCardTCal() {
    if (!m_fileTCalShown) return;
    m_fileTCalShown = false;
    ShowTCalPanel(m_c, CardNsPerChannel(m_c));
}

void TresSetDocument::TresUpdateTools() {
    if (!m_s.BandVisible || !m_s.BandVisible(QStringLiteral("tbTRES"))) return;
    const qint32 kind = m_tree->ItemTypeOf(m_c.Tree().hCurrentItem);
    if (Tool* t = m_views->TresTool("TRESSlice")) t->SetEnabled(kind == TreeItemType::Decay && m_setMode);
    if (const qint32 slices = m_tree->TresTree()->HandleByKey(QStringLiteral("SLICES")))
        if (Tool* t = m_views->TresTool("TRESDeleteSlices")) t->SetEnabled(m_tree->TresTree()->ChildCount(slices) > 0);
    if (Tool* t = m_views->TresTool("TRESPeakNorm")) t->SetEnabled(kind == TreeItemType::TRESSlice);
    if (Tool* t = m_views->TresTool("TRESViewAsPairs")) t->SetEnabled(m_file->fTRESPromptReqd);
    m_c.RefreshTools();
}

void TresSetDocument::HandleTRESClick(qint32 h, bool rightButton) {
    if (rightButton) {
        if (m_s.TreeItemRightClick) m_s.TreeItemRightClick(h);
        return;
    }
    if (m_scanRunning) return;
    MeasurementTree* t = m_tree->TresTree();
    if (!t) return;
    if (h == m_c.Tree().hCurrentItem && t->Key(h) != QStringLiteral("WIZARD")) return;
    const qint32 p = m_c.Tree().hCurrentItem;
    m_c.Tree().hCurrentItem = h;
    Log(QStringLiteral("AFMain.HandleTRESClick: item selected: ") + t->Text(h), MDebug::Information);
    const qint32 kind = m_tree->ItemTypeOf(h);
    const qint32 pKind = m_tree->ItemTypeOf(p);
    const bool samePair = m_tree->PlotIndexOf(p) == m_tree->PlotIndexOf(h);
    switch (kind) {
    case TreeItemType::Decay:
    case TreeItemType::Prompt: {
        const bool prompt = kind == TreeItemType::Prompt;
        const auto whole = [&] { m_setMode ? m_views->TRES_PlotSet(h) : m_views->TRES_PlotPair(h); };
        const auto active = [&] {
            VbArray<float> curve;
            if (m_views->TresViewCurve(m_tree->PlotIndexOf(h), prompt, curve)) m_views->TRES_ShowActive(h, curve);
            else m_views->TresNoActiveCurve();
        };
        if (pKind == TreeItemType::TRESSlice) whole();
        else if (m_setMode) {
            if (pKind == kind) active();
            else m_views->TRES_PlotSet(h);
        } else {
            if (pKind != kind && samePair) active();
            else m_views->TRES_PlotPair(h);
        }
        break;
    }
    case TreeItemType::TRESSlice:
        if (pKind == TreeItemType::TRESSlice) {
            m_views->TresShowSliceActive(h);
        } else {
            m_views->TRES_PlotSlices(h);
        }
        break;
    default:
        if (kind != TreeItemType::NoData)
            Log(QStringLiteral("AFMain.HandleTRESClick: Case Else!, ItemType = ") + QString::number(kind) + QStringLiteral(", ItemName = ") +
                    t->Text(h),
                MDebug::Warning);
        m_views->TresNoCurve();
        break;
    }
    TresUpdateTools();
}

void TresSetDocument::TRES_ViewAsPairsClicked(Tool& tool) {
    const bool toSets = !m_setMode;
    tool.SetChecked(!tool.Checked());
    if (toSets) TRES_BuildTreeSetMode();
    else TRES_BuildTreePairMode();
    m_setMode = toSets;
    if (Tool* slice = m_views->TresTool("TRESSlice")) slice->SetEnabled(toSets);
}

void TresSetDocument::TRES_LoadFile(const QString& given) {
    TresDataSet& f = *m_file;
    // The name asked for may be the open set's own (read again after its curves were
    // reversed): it is kept before that set is closed and its name cleared.
    const QString path = given;
    UnloadTRES3D();
    if (!f.sTRESFilename.isEmpty()) f.TRES_CloseFile();
    f.sTRESFilename.clear();
    m_c.ZoomFull(-1);
    const QString chosen = TresChooseFile(path);
    if (chosen.isEmpty()) return;
    f.sTRESFilename = chosen;
    Log(QStringLiteral("AFMain.TRES_LoadFile: opening file, ") + chosen, MDebug::Information);
    if (!f.TRES_OpenFile() || !f.TRES_LoadParameters()) {
        TresNoSet();
        return;
    }
    // Damaged curves are found once, here: every view then passes over them and shows the rest.
    const TresDataSet::CurveCheck damaged = f.CheckCurves();
    TresShowFileTCal();
    m_views->TresZoomToSet();
    m_c.ShowBand(QStringLiteral("tbTRES"), true);
    if (Tool* t = m_views->TresTool("TRESViewAsPairs")) t->SetChecked(false);
    TRES_BuildTreeSetMode();
    TresShowSetIn3D();
    TresReportOpened(chosen, damaged);
}

// The path to open: the one given, else the user's choice in the open dialog ("" when none).
QString TresSetDocument::TresChooseFile(const QString& path) {
    if (!path.isEmpty()) return path;
    Ui::FileRequest r;
    r.Title = QStringLiteral("Choose TRES file to open");
    r.Filter = QStringLiteral("EVQ Files (*.evq)|*.evq");
    r.Flags = Ui::FileMustExist | Ui::HideReadOnly;
    const std::optional<QString> answer = Ui::Prompt::Current().OpenFile(r);
    return answer ? *answer : QString();
}

// The 3-D view shown for the set and handed every decay in order.
void TresSetDocument::TresShowSetIn3D() {
    TresDataSet& f = *m_file;
    TRES3DInit(f.iTRESStart, f.iTRESStop, f.iTRESInc);
    if (auto* v = qobject_cast<FTRES3D*>(m_view3D->TRES3DWindow()))
        for (qint32 i = 1; i <= f.DecayCount(); ++i) {
            // A damaged decay keeps its wavelength's column, empty, so the others stand at theirs.
            VbArray<float> decay;
            m_views->TresViewCurve(i, false, decay);
            v->PlotData(decay, i);
        }
}

// What the user should know of the set just opened: a scan cut short, and damaged curves.
void TresSetDocument::TresReportOpened(const QString& chosen, const TresDataSet::CurveCheck& damaged) {
    TresDataSet& f = *m_file;
    if (const qint16 planned = f.PlannedStop()) {
        // The scan's stop could not be lowered when it ended early: the file still gives the
        // planned one, and the user should know the set is shorter than it says.
        const qint32 all = (planned - f.iTRESStart) / f.iTRESInc + 1;
        const QString text = QStringLiteral("The scan in ") + chosen + QStringLiteral(" was cut short: it holds ") +
                             QString::number(f.HeldDecays()) + QStringLiteral(" decays, ") + QString::number(f.iTRESStart) +
                             QStringLiteral(" to ") + QString::number(f.iTRESStop) + QStringLiteral(" nm, of the ") +
                             QString::number(all) + QStringLiteral(" planned to ") + QString::number(planned) + QStringLiteral(" nm.");
        Log(QStringLiteral("AFMain.TRES_LoadFile: ") + text, MDebug::Warning);
        Ui::Prompt::Current().MsgBox(text, Ui::Information, QStringLiteral("Open TRES File"));
    }
    // One box for what the curves lack: those not shown, and those shown without their real time.
    QStringList parts;
    // The lists name the curves not shown; the sentence after them says the rest are.
    if (!damaged.Missing.isEmpty())
        parts << QStringLiteral("These curves are missing from ") + chosen + QStringLiteral(" and are not shown:\r\n") +
                     TresFewNamed(damaged.Missing, QStringLiteral("\r\n"));
    if (!damaged.Unreadable.isEmpty())
        parts << QStringLiteral("These curves of ") + chosen + QStringLiteral(" cannot be read and are not shown:\r\n") +
                     TresFewNamed(damaged.Unreadable, QStringLiteral("\r\n"));
    if (!parts.isEmpty()) parts << QStringLiteral("The other curves are shown.");
    if (!damaged.WithoutRealTime.isEmpty())
        parts << QStringLiteral("These curves of ") + chosen +
                     QStringLiteral(" have lost their real time (how long each was measured); their counts are shown and "
                                    "sliced without it:\r\n") +
                     TresFewNamed(damaged.WithoutRealTime, QStringLiteral("\r\n"));
    if (!parts.isEmpty()) {
        QStringList logged;
        if (!damaged.Missing.isEmpty()) logged << QStringLiteral("missing: ") + TresFewNamed(damaged.Missing, QStringLiteral("; "));
        if (!damaged.Unreadable.isEmpty()) logged << TresFewNamed(damaged.Unreadable, QStringLiteral("; "));
        if (!damaged.WithoutRealTime.isEmpty()) logged << TresFewNamed(damaged.WithoutRealTime, QStringLiteral("; "));
        Log(QStringLiteral("AFMain.TRES_LoadFile: curves of ") + chosen + QStringLiteral(" not whole: ") + logged.join(QStringLiteral("; ")),
            MDebug::Warning);
        Ui::Prompt::Current().MsgBox(parts.join(QStringLiteral("\r\n\r\n")), Ui::Exclamation, QStringLiteral("Open TRES File"));
    }
}

// A refused Open leaves no set to show: the one shown before was closed before the file was
// chosen, and its nodes would read nothing. The tree starts a TRES measurement afresh, the
// set's tools go with the set, and the graph shows no trace of it.
void TresSetDocument::TresNoSet() {
    TresShowCardTCal();
    m_tree->TresNoSet();
    m_c.ShowBand(QStringLiteral("tbTRES"), false);
    m_views->TresNoSet();
}

// ---- The parts' own members, as the role and the window's tests reach them.
qint32 TresSetDocument::TRES_AddPromptItem(qint32 n) { return m_tree->TRES_AddPromptItem(n); }
qint32 TresSetDocument::TRES_AddDecayItem(qint32 n, qint16 wavelength) { return m_tree->TRES_AddDecayItem(n, wavelength); }
void TresSetDocument::TRES_BuildTreeSetMode() { m_tree->TRES_BuildTreeSetMode(); }
void TresSetDocument::TRES_BuildTreePairMode() { m_tree->TRES_BuildTreePairMode(); }
void TresSetDocument::TRES3DInit(qint16 start, qint16 stop, qint16 inc) { m_view3D->TRES3DInit(start, stop, inc); }
void TresSetDocument::TRES3DPlotData(const VbArray<float>& decay, qint32 elementCount) { m_view3D->TRES3DPlotData(decay, elementCount); }
void TresSetDocument::UnloadTRES3D() { m_view3D->UnloadTRES3D(); }
void TresSetDocument::PrepareTRES3D() { m_view3D->PrepareTRES3D(); }
QWidget* TresSetDocument::TRES3DWindow() { return m_view3D->TRES3DWindow(); }
QWidget* TresSetDocument::TRES3DKeptWindow() const { return m_view3D->TRES3DKeptWindow(); }
void TresSetDocument::TRES_SliceClicked() { m_slicer->TRES_SliceClicked(); }
qint32 TresSetDocument::TRES_Slice(qint16 a, qint16 b) { return m_slicer->TRES_Slice(a, b); }
void TresSetDocument::TRES_DeleteAllSlices() { m_slicer->TRES_DeleteAllSlices(); }
void TresSetDocument::TRES_PeakNormClicked(Tool& tool) { m_views->TRES_PeakNormClicked(tool); }
