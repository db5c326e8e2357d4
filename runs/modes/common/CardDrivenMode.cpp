#include "CardDrivenMode.h"
#include "MDebug.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeContext.h"
#include "Tool.h"

Mode::StartEnd CardDrivenMode::Start() {
    ModeContext& c = Context();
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
