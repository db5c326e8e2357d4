// AFMain: the end of a card-driven acquisition: the item's times, time calibration and quick
// estimate, the window's idle look, and the box that names the preset that stopped the run.
#include "AFMain.h"
#include "AFMain_AcquireSupport.h"
#include "AFMain_ModeHost.h"
#include "Mode.h"
#include "ModeTable.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CardDisplay.h"
#include "CTreeItemStorageIUnknown.h"
#include "IGraph.h"
#include "LifetimeEstimate.h"
#include "MDebug.h"
#include "MGlobals.h"
#include "MGlobalsFatal.h"
#include "MGlobalsRoutines.h"
#include "MGlobalsTables.h"
#include "MeasurementTree.h"
#include "Prompt.h"
#include "StatusPanelBar.h"
#include "Tool.h"
#include "ToolBarModel.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "WindowInstruments.h"
#include <QTreeWidget>
#include <cmath>
#include <optional>
#include <utility>

using namespace AcquireSupport;

namespace {
using MDebug::Log;

void PlotCurve(IGraph& graph, qint32 plotIndex, const VbArray<float>& data) {
    if (plotIndex < 1 || plotIndex > graph.PlotCount()) return;
    graph.Plot(plotIndex).PlotYValues(std::vector<double>(data.begin(), data.end()), 1.0, 1.0);
}

void SetLifetimePanel(AFMain& w, const QString& text) {
    const QString key = QStringLiteral("LIFETIME");
    if (w.sbarInfo && w.sbarInfo->Panel(key))
        w.sbarInfo->Panel(key)->SetText(text);
    else if (w.sbarMain && w.sbarMain->Panel(key))
        w.sbarMain->Panel(key)->SetText(text);
}

// A curve on plot "Active" (drawn as the item view draws it, aligned to its pair with peak
// matching) and the item's own peak in the PEAK panel, as the item view shows them; an empty
// curve leaves both as they are.
void ShowOnActive(AFMain& w, const VbArray<float>& drawn, const VbArray<float>& curve) {
    if (!curve.IsDimensioned() || curve.Count() == 0 || !w.cwgGraph || !w.cwgGraph->HasPlot(QStringLiteral("Active")))
        return;
    w.cwgGraph->Plot(QStringLiteral("Active")).PlotYValues(std::vector<double>(drawn.begin(), drawn.end()), 1.0, 1.0);
    const CardDisplay::Peak peak = CardDisplay::FindPeak(curve);
    SetInfoPanel(w, "PEAK", CardDisplay::PeakText(peak.Channel, peak.Maximum));
}

} // namespace

void AFMain::DAQCard_AcquireComplete(bool& CancelErase) {
    // A card run that is a run by itself holds the program until this completion has run,
    // whatever it does: its end (Esc, the program's end) is taken before the shutdown closes
    // the hub, and the completion runs with the instrument still there.
    const std::optional<RunGuard> run = std::exchange(CardTimedRun, std::nullopt);
    const qint16 mode = PresentRow(*this).Number;
    const std::shared_ptr<CTreeItem> item = CurrentItem(*this);

    // 1.
    if (OpticsPresent(*this)) {
        Log(QStringLiteral("AFMain.DAQCard_AcquireComplete: closing the spectrometer shutter"), MDebug::Information);
        SetShutter(*this, 3);
    }
    // 2. Times.
    if (!fSAFEMode) {
        if (item && DAQCard) {
            item->SetRealTime(DAQCard->runtime());
            item->SetLiveTime(DAQCard->LiveTime());
        }
    } else if (!fSAFEBalancerOpen) {
        const qint32 paired = PairedItem(*this);
        const bool currentIsPrompt = MGlobals::IsPromptItem(hCurrentItem);
        const qint32 hPrompt = currentIsPrompt ? hCurrentItem : paired;
        const qint32 hDecay = currentIsPrompt ? paired : hCurrentItem;
        // The PCA3 card's SAFE halves keep their own clocks (2 prompt, 3 decay).
        auto segmentTime = [this](qint16 s) { return DAQCard ? static_cast<float>(DAQCard->SAFESegmentRealTime(s)) : 0.0f; };
        if (TreeItemStore) {
            if (auto p = hPrompt ? TreeItemStore->ItemData(hPrompt) : nullptr) {
                p->SetRealTime(segmentTime(2));
                p->SetDataValid(true);
            }
            if (auto d = hDecay ? TreeItemStore->ItemData(hDecay) : nullptr) {
                d->SetRealTime(segmentTime(3));
                d->SetDataValid(true);
            }
        }
    }
    // 3. Elapsed time.
    const ModeRow& row = ModeTable::RowOf(mode);
    if (row.OverTurretPositions) {
        const double base = ActiveMode(*this)->ElapsedBefore();
        const double rt = DAQCard ? DAQCard->runtime() : 0.0;
        SetInfoPanel(*this, "RT", Vb::Format(base + rt, QStringLiteral("0.0")) + QStringLiteral("s elapsed  "));
    } else if (!fSAFEBalancerOpen && item) {
        SetInfoPanel(*this, "RT",
                     Vb::Format(item->RealTime(), QStringLiteral("0.0")) + QStringLiteral("s elapsed  ") + SweepsSuffix(*this));
    }
    // 4. The balancer keeps the window as it is.
    if (fSAFEBalancerOpen) return;

    // 5. Tree images.
    SetTreeImage(*this, hCurrentItem, QStringLiteral("TICK"));
    const qint32 paired = fSAFEMode ? PairedItem(*this) : 0;
    if (fSAFEMode) SetTreeImage(*this, paired, QStringLiteral("TICK"));
    if (TreeModel) SetTreeImage(*this, TreeModel->HandleByKey(QStringLiteral("ROOT")), QStringLiteral("PLOT"));

    // 6. The trace. The live view was drawn at the last poll; the card may have counted on
    // until it stopped, and the item holds what it counted to the end. Plot "Active" and the
    // peak panel show the item, so that the window shows what a save will write.
    if (!row.DrawsOwnCurves && cwgGraph && item) {
        const VbArray<float> curve = item->Data();
        VbArray<float> onActive = curve;
        if (!fSAFEMode) {
            PlotCurve(*cwgGraph, iCurrentIndex, curve);
        } else if (fPeakMatch) {
            const std::shared_ptr<CTreeItem> other = paired && TreeItemStore ? TreeItemStore->ItemData(paired) : nullptr;
            const VbArray<float>& mine = curve;
            const VbArray<float> theirs = other ? other->Data() : VbArray<float>();
            Log(QStringLiteral("AFMain.DAQCard_AcquireComplete: calculating shift for peak match"), MDebug::Information);
            const qint16 otherIndex = other ? other->PlotIndex() : 0;
            const MGlobals::PeakMatchedPair matched = MGlobals::MatchPeaks(mine, theirs);
            if (matched.Shift == 0)
                Log(QStringLiteral("AFMain.DAQCard_AcquireComplete: already matched!"), MDebug::Information);
            else if (matched.Shift > 0)
                Log(QStringLiteral("AFMain.DAQCard_AcquireComplete: shifting current up by ") + QString::number(matched.Shift),
                    MDebug::Information);
            else
                Log(QStringLiteral("AFMain.DAQCard_AcquireComplete: shifting sibling up by ") + QString::number(-matched.Shift),
                    MDebug::Information);
            PlotCurve(*cwgGraph, iCurrentIndex, matched.A);
            if (other) PlotCurve(*cwgGraph, otherIndex, matched.B);
            onActive = matched.A;
        }
        ShowOnActive(*this, onActive, curve);
    }
    // 7.-8. Idle look.
    if (cwgGraph) SetGraphColours(*cwgGraph, false);
    SetMainPanel(*this, QStringLiteral("Ready"), false, "HIGREENLED");

    // 9.-11. Time calibration and the quick estimate.
    const bool tdc = DAQCard && DAQCard->ActiveCardType() == DAQCardType::TDC;
    if (item) {
        // The range the card measured in and the width of its channels, from what took the
        // range; the item keeps both, so that no later run adds counts of another calibration.
        const TimeCalibration measured = PresentTimeCalibration(*this);
        const float tcal = measured.NsPerChannel;
        if (tcal == 0.0f)
            Log(QStringLiteral("AFMain.DAQCard_AcquireComplete: no time calibration for range index ") +
                    QString::number(MGlobals::TACRangeIndex), MDebug::Warning);
        item->SetTCal(tcal);
        item->TimeRangeNs = measured.RangeNs;
        LifetimeEstimate::Store(*item, tcal, [this](const VbArray<float>& d) { return FwHm(d); });
        const QString estimate = LifetimeEstimate::PanelText(*item);
        if (!estimate.isEmpty()) SetLifetimePanel(*this, estimate);
        // A divided laser clock: the graph zooms to one period of the laser.
        const ITavorin& laser = Tavorin(*this);
        if (tdc && laser.fConnected() && laser.ClockDiv() > 1) {
            const double perChannel = UpdateTCalValue();
            const double rate = laser.RepetitionRate();
            if (perChannel > 0 && rate > 0)
                item->SetZoomMax(static_cast<qint32>(std::nearbyint(1000000000.0 / perChannel / rate)));
        }
    }

    // 12. The mode's end of the run.
    const std::shared_ptr<Mode> current = ActiveMode(*this);
    current->AcquireComplete(CancelErase);
}

void AFMain::DAQCard_PresetReached(qint32& Reason) {
    const std::shared_ptr<Mode> current = ActiveMode(*this);
    current->PresetReached(Reason);
}
