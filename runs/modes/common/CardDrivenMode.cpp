#include "CardDrivenMode.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "MDebug.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeContext.h"
#include "Prompt.h"
#include "TimeCalibration.h"
#include "Tool.h"
#include <algorithm>
#include <vector>

namespace {

// The item holds counts: a run that stopped before it counted anything leaves none to mix.
bool HoldsCounts(const CTreeItem& item) {
    if (!item.DataValid()) return false;
    const VbArray<float> curve = item.Data();
    return std::any_of(curve.begin(), curve.end(), [](float v) { return v != 0.0f; });
}

} // namespace

bool CardDrivenMode::RefuseMixedCalibration() {
    ModeContext& c = Context();
    const MeasurementTreeState& tree = c.Tree();
    if (!tree.TreeItemStore || !tree.TreeModel || tree.hCurrentItem == 0) return false;
    // In SAFE mode the card fills both curves of the pair.
    std::vector<qint32> handles{tree.hCurrentItem};
    if (tree.fSAFEMode && tree.TreeModel->Exists(tree.hCurrentItem)) {
        const qint32 next = tree.TreeModel->NextSibling(tree.hCurrentItem);
        handles.push_back(next ? next : tree.TreeModel->PreviousSibling(tree.hCurrentItem));
    }
    bool asked = false;
    TimeCalibration now;
    for (const qint32 h : handles) {
        const std::shared_ptr<CTreeItem> item = h ? tree.TreeItemStore->ItemData(h) : nullptr;
        if (!item || !HoldsCounts(*item)) continue;
        if (!asked) {
            now = c.PresentTimeCalibration();
            asked = true;
        }
        const TimeCalibration measured = TimeCalibration::Of(*item);
        if (!measured.DiffersFrom(now)) continue;
        const QString name = item->ItemName();
        MDebug::LogMessage(QStringLiteral("AFMain.abarMain_ToolClick: ") + name + QStringLiteral(" holds counts of ") +
                               measured.Text() + QStringLiteral(", the card measures at ") + now.Text() +
                               QStringLiteral("; acquisition not started"),
                           MDebug::Warning);
        Ui::Prompt::Current().MsgBox(
            name + QStringLiteral(" holds counts measured at ") + measured.Text() +
                QStringLiteral("; the instrument now measures at ") + now.Text() +
                QStringLiteral(".\n\nOne curve cannot hold counts of two time calibrations: they would "
                               "sit at channels that mean other times.\n\nTo measure at the present "
                               "range, erase the curve or make a new measurement (a new decay or prompt, "
                               "or New Measurement). To add to these counts, return to the range they "
                               "were measured at."),
            Ui::Exclamation, QStringLiteral("Start Data Acquisition"));
        return true;
    }
    return false;
}

Mode::StartEnd CardDrivenMode::Start() {
    ModeContext& c = Context();
    if (RefuseMixedCalibration()) return StartEnd::GiveStartBack;
    if (!c.StartDAQCard()) return StartEnd::GiveStartBack;
    const MeasurementTreeState& tree = c.Tree();
    const qint32 h = tree.hCurrentItem;
    const QString key = tree.TreeModel && tree.TreeModel->Exists(h) ? tree.TreeModel->Key(h) : QString();
    MDebug::LogMessage(QStringLiteral("AFMain.abarMain_ToolClick: starting acquire for: ") + key, MDebug::Information);
    if (Tool* start = c.FindTool(QStringLiteral("Start"))) start->SetEnabled(false);
    c.UpdateToolsStart();
    return StartEnd::Full;
}

Mode::StopEnd CardDrivenMode::Stop() {
    ModeContext& c = Context();
    if (!c.StopDAQCard()) {
        // The card did not stop: Stop stays on offer.
        if (Tool* stop = c.FindTool(QStringLiteral("Stop"))) stop->SetEnabled(true);
    } else if (Tool* start = c.FindTool(QStringLiteral("Start"))) {
        start->SetEnabled(true);
    }
    return StopEnd::Full;
}

void CardDrivenMode::ItemClick(qint32 hItem, bool rightButton) { Context().ShowDecayItem(hItem, rightButton); }

void CardDrivenMode::AcquireComplete(bool&) { Context().UpdateToolsStop(); }
