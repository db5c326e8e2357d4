#include "FrapMode.h"
#include <cmath>
#include "AppError.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "EvqSaveRefusal.h"
#include "IDevices.h"
#include "IGraph.h"
#include "IInstrumentObjects.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "ScanState.h"
#include "Prompt.h"
#include "Tool.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <algorithm>

namespace {

using MDebug::Log;

} // namespace

// ---- The run's numbers

FrapMode::Plan FrapMode::PlanOf(const Settings& s) {
    Plan p;
    const double dwell = s.DwellTime_s;
    // A dwell of 0 (a damaged setting) would never end: such a run has no points after the first.
    p.N = dwell > 0.0 ? Vb::CLng(static_cast<double>(s.AcquisitionTime_s) / dwell) : 0;
    if (p.N < 0) p.N = 0;
    p.B = Vb::CLng(p.N / 10.0) + 1;
    p.E = dwell > 0.0 ? Vb::CLng(p.B + static_cast<double>(s.LaserOnTime_s) / dwell) : p.B;
    p.G = Vb::CLng(100000.0 * dwell);
    return p;
}

FrapMode::Outcome FrapMode::Evaluate(const VbTable<float>& data, qint32 lastRow, qint32 minimum, qint32 minimumRow,
                                     const Plan& plan, float dwell) {
    Outcome o;
    o.Minimum = minimum;
    o.Bleached = lastRow >= plan.B;
    const auto count = [&](qint32 row) { return static_cast<double>(data(1, row)); };
    // The intensity before the bleach is its last point; a run stopped earlier has its last
    // stored point for it. A bleach from the first point leaves none measured.
    if (const qint32 before = std::min(plan.B - 1, lastRow); before >= 1) {
        o.Initial = Vb::CLng(count(before));
        o.InitialMeasured = true;
    }
    // The last stored point but one; a run stopped at its first points has no such row, and
    // then its last stored point (or nothing) stands for the end.
    if (lastRow - 1 >= 1) o.Final = Vb::CLng(count(lastRow - 1));
    else if (lastRow >= 1) o.Final = Vb::CLng(count(lastRow));
    o.HalfLevel = static_cast<float>((o.Final - o.Minimum) / 2.0);
    Log(QStringLiteral("AFMain.StartFRAP: lIfinal-lImin /2= ") + Vb::CStr(o.HalfLevel));
    for (qint32 r = minimumRow + 1; r <= lastRow; ++r) {
        if (r < 1) continue;
        if (count(r) > o.Minimum + static_cast<double>(o.HalfLevel)) {
            o.HalfRow = r;
            break;
        }
    }
    Log(QStringLiteral("AFMain.StartFRAP: jHalf= ") + QString::number(o.HalfRow));
    // The recovery is timed from the bleach's end (point E). A run that ended before the
    // bleach did (stopped early, or a bleach longer than the acquisition), a crossing at or
    // before that end, or a level never crossed give no half time: the first two would come
    // out zero or negative.
    const bool bleachEnded = lastRow >= plan.E;
    if (o.HalfRow == 0 || !bleachEnded || o.HalfRow <= plan.E) o.Halftime = -99.0f;
    else o.Halftime = static_cast<float>((o.HalfRow - plan.E) * static_cast<double>(dwell));
    return o;
}

// ---- Set-up

void FrapMode::Init(const QString&, qint16) {
    InitMicroscopeSingle();
    InitMicroscopePhotoNode(QString(), 0, 0, 0);
    Context().SetTDCNewMeasurementMode();
}

// ---- Commands

Mode::StopEnd FrapMode::Stop() {
    // fStopFRAP; the run's waits watch the loop's flag, which Stop sets with it.
    Context().Scans().fStopFRAP = true;
    Loop().RequestStop();
    return StopEnd::Full;
}

void FrapMode::TreeEmptyAreaMenu() { Context().PopupBand(QStringLiteral("mnuNewSS")); }

void FrapMode::Save() {
    // FRAP curves are kept as spectrum text files (Export), not in the measurement file.
    EvqSaveRefusal::Show(QStringLiteral("steady state"), QStringLiteral("Save Steady State"));
}

// ---- The item view

void FrapMode::ItemClick(qint32 hItem, bool rightButton) { HandleFRAPClick(hItem, rightButton); }

bool FrapMode::ClickOpensWindow(qint32 hItem) { return m_setUp.IsMicroscopeNode(hItem); }

void FrapMode::ShowCursorPanel() {
    IGraph* g = Context().Graph();
    QString cursor = QStringLiteral("Cursor: ");
    if (g && g->CursorCount() > 0) {
        try {
            IGraphCursor& cur = g->Cursor(QStringLiteral("Active"));
            // The time to a tenth (a whole second without its point) and whole counts, as the
            // panel reads when the user moves the cursor: the curve's times are floats, and
            // 0.1 s would otherwise read "0.100000001490116".
            const double tenths = std::nearbyint(cur.X() * 10.0);
            cursor += Vb::Format(cur.X(), std::fmod(tenths, 10.0) == 0.0 ? QStringLiteral("0") : QStringLiteral("0.0")) +
                      QStringLiteral(";") + Vb::Format(cur.Y(), QStringLiteral("0"));
        } catch (const AppError&) {
            cursor += QStringLiteral("n/a");
        }
    } else {
        cursor += QStringLiteral("n/a");
    }
    Context().SetInfoPanel(QStringLiteral("CURSOR"), cursor + QStringLiteral("  "));
}

void FrapMode::HandleFRAPClick(qint32 hItem, bool rightButton) {
    ModeWindow& c = Context();
    if (rightButton) {
        // The shared view opens the item's menu between the two log lines of this view.
        c.ShowDecayItem(hItem, true);
        return;
    }
    MeasurementTreeState& t = c.Tree();
    Log(QStringLiteral("AFMain.tvMain_ItemClick: left click"));
    t.hCurrentItem = hItem;
    const QString key = t.TreeModel ? t.TreeModel->Key(hItem) : QString();
    const std::shared_ptr<CTreeItem> item = t.TreeItemStore ? t.TreeItemStore->ItemData(hItem) : nullptr;
    IGraph* g = c.Graph();
    if (key.compare(QStringLiteral("ROOT"), Qt::CaseInsensitive) == 0) {
        c.ClearActivePlot();
        t.fItemClicked = true;
    } else if (key.startsWith(QStringLiteral("Plot-"), Qt::CaseInsensitive) && item &&
               item->ItemType() == TreeItemType::FRAP) {
        if (item->DataValid() && g) {
            g->YAxis().AutoScaleNow();
            g->YAxis().SetMinimum(g->YAxis().Log() ? 1.0 : 0.0);
            if (t.iCurrentIndex >= 1 && t.iCurrentIndex <= g->PlotCount()) g->Plot(t.iCurrentIndex).SetVisible(true);
            t.iCurrentIndex = item->PlotIndex();
            if (t.iCurrentIndex >= 1 && t.iCurrentIndex <= g->PlotCount()) g->Plot(t.iCurrentIndex).SetVisible(true);
            if (g->HasPlot(QStringLiteral("Active"))) {
                const VbTable<float> data = item->FRAPData();
                std::vector<double> x, y;
                if (data.IsDimensioned())
                    for (qint32 j = data.LBound(2); j <= data.UBound(2); ++j) {
                        x.push_back(data(0, j));
                        y.push_back(data(1, j));
                    }
                g->Plot(QStringLiteral("Active")).PlotXY(std::move(x), std::move(y));
            }
            g->YAxis().AutoScaleNow();
            // The curve is shown: the panel says where the cursor stands on it.
            ShowCursorPanel();
        } else if (!item->DataValid()) {
            c.ClearActivePlot();
            c.SetInfoPanel(QStringLiteral("PEAK"), QStringLiteral("Peak: n/a  "));
            c.SetInfoPanel(QStringLiteral("RT"), QStringLiteral("n/a  "));
            ShowCursorPanel();
        }
    } else {
        m_setUp.ClickMicroscopeNode(hItem);
    }
    const std::shared_ptr<CTreeItem> current = t.TreeItemStore ? t.TreeItemStore->ItemData(t.hCurrentItem) : nullptr;
    if (current)
        if (Tool* start = c.FindTool(QStringLiteral("Start"))) start->SetEnabled(current->CanAcquire());
    Log(QStringLiteral("AFMain.tvMain_ItemClick: left click complete"));
}
