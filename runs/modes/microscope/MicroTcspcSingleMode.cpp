/*
 * Runs TCSPC at one microscope point on top of the card-driven mode, with the tree and node clicks
 * delegated to the MicroscopeSetUp member. Init builds the single-point tree with an empty photo
 * node and puts the card into its new-measurement mode. Start marks an unsaved current item, puts
 * a type-1 Raman microscope into mode 1, and then hands over to CardDrivenMode::Start. The
 * completion and preset callbacks re-enable the hardware tree. Tree clicks either go to the shared
 * decay view or set the current item and Start's enabled state.
 */
#include "MicroTcspcSingleMode.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "ICelvista.h"
#include "IInstrumentObjects.h"
#include "IKVHub.h"
#include "MDebug.h"
#include "MGlobals.h"
#include "MGlobalsTables.h"
#include "MTVOverlay.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "Tool.h"
#include "WaitUntil.h"
#include <QGuiApplication>

using MDebug::Log;

void MicroTcspcSingleMode::Init(const QString&, qint16) {
    InitMicroscopeSingle();
    InitMicroscopePhotoNode(QString(), 0, 0, 0);
    Context().SetTDCNewMeasurementMode();
}

Mode::StartEnd MicroTcspcSingleMode::Start() {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    const qint32 h = t.hCurrentItem;
    // With no item store or no data for the current handle, nothing is marked and the run still
    // starts.
    if (const auto item = t.TreeItemStore ? t.TreeItemStore->ItemData(h) : nullptr; item && item->NeedsSaved())
        Context().SetItemOverlay(h, MTVOverlay::NeedsSaved);
    // The Raman microscope measures in its mode 1; it is given a second to get there.
    ICelvista* raman = c.Instruments().Celvista();
    if (raman && raman->RamanType() == 1) {
        // The wait cursor is restored before the hardware tree refreshes, so the refresh shows the
        // Raman's new mode with a normal cursor.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        raman->SetMicroscopeMode(1);
        waitUntil([] { return false; }, nullptr, RamanSettleMs);
        QGuiApplication::restoreOverrideCursor();
        c.UpdateHardwareTree();
    }
    // The card run itself, and its return value, come from the base mode.
    return CardDrivenMode::Start();
}

void MicroTcspcSingleMode::AcquireComplete(bool&) {
    Context().SetHardwareTreeEnabled(true);
    Context().UpdateToolsStop();
}

void MicroTcspcSingleMode::PresetReached(qint32 reason) {
    ModeWindow& c = Context();
    if (IKVHub* hub = c.Instruments().KVHub(); hub && hub->HubValid()) hub->ClearDisplay();
    // The window is idle again (Start offered) before the box says why the run stopped.
    c.SetHardwareTreeEnabled(true);
    if (Tool* start = c.FindTool(QStringLiteral("Start"))) start->SetEnabled(true);
    const QString title = QStringLiteral("Acquire Stopped");
    // Reason 1 is the peak preset and 0 is the run-time preset; any other reason re-enables the
    // window and shows no box.
    if (reason == 1)
        Ui::Prompt::Current().MsgBox(QStringLiteral("Peak preset reached, acquisition has stopped"), Ui::Information, title);
    else if (reason == 0)
        Ui::Prompt::Current().MsgBox(QStringLiteral("Run time preset reached, acquisition has stopped"), Ui::Information, title);
}

void MicroTcspcSingleMode::TreeEmptyAreaMenu() { Context().PopupBand(QStringLiteral("mnuTCSPCNew")); }

void MicroTcspcSingleMode::Save() {
    Log(QStringLiteral("AFMain.SaveFile: current mode is ") + Row().DisplayName());
    Log(QStringLiteral("AFMain.SaveFile: TSCPC saving in Microscope Single point mode"));
    Context().SavePair();
}

void MicroTcspcSingleMode::ItemClick(qint32 hItem, bool rightButton) { HandleMicroSingleClick(hItem, rightButton); }

bool MicroTcspcSingleMode::ClickOpensWindow(qint32 hItem) { return m_setUp.IsMicroscopeNode(hItem); }

void MicroTcspcSingleMode::HandleMicroSingleClick(qint32 hItem, bool rightButton) {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    // A missing model or a vanished handle gives an empty key, which matches neither Plot- nor
    // ROOT and goes to the microscope set-up.
    const QString key = t.TreeModel && t.TreeModel->Exists(hItem) ? t.TreeModel->Key(hItem) : QString();
    // The right button's menu, and the curves: the decay view every TCSPC mode shares (its
    // SAFE pairs and peak matching included) draws them and sets Start.
    if (rightButton || key.startsWith(QStringLiteral("Plot-"), Qt::CaseInsensitive)) {
        c.ShowDecayItem(hItem, rightButton);
        return;
    }
    Log(QStringLiteral("AFMain.tvMain_ItemClick: left click"));
    // The current item is set before the branches so that the Start check below reads the clicked
    // item.
    t.hCurrentItem = hItem;
    if (key.compare(QStringLiteral("ROOT"), Qt::CaseInsensitive) == 0) {
        c.ClearActivePlot();
        t.fItemClicked = true;
    } else {
        m_setUp.ClickMicroscopeNode(hItem);
    }
    const auto current = t.TreeItemStore ? t.TreeItemStore->ItemData(t.hCurrentItem) : nullptr;
    // Without item data for the clicked handle, Start keeps whatever state it had.
    if (current)
        if (Tool* start = c.FindTool(QStringLiteral("Start"))) start->SetEnabled(current->CanAcquire());
    Log(QStringLiteral("AFMain.tvMain_ItemClick: left click complete"));
}
