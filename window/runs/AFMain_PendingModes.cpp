/*
 * Implements PendingMode, a Mode with no class of its own whose answers come from its ModeRow
 * flags and the AFMain window it holds by reference. Start switches on the row's StartWithoutClass
 * value, and Save switches on SaveWithoutClass. Stop, Finish, AcquireComplete and AcquireStarted
 * act directly on the window's toolbar tools, flags and main panel. ItemClick sends non-MCS items
 * to the context's decay view. BarTool and EnableTool look up toolbar tools by key, and a missing
 * toolbar or tool is quietly skipped.
 */
#include "AFMain_PendingModes.h"
#include "AFMain_MicroScan.h"
#include "MicroScanDocument.h"
#include "AFMain.h"
#include "AFMain_TreeAccess.h"
#include "AFMain_AcquireSupport.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "ICelvista.h"
#include "MDebug.h"
#include "MGlobals.h"
#include "MGlobalsFatal.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MTVOverlay.h"
#include "MeasurementTree.h"
#include "ModeContext.h"
#include "Prompt.h"
#include "StatusPanelBar.h"
#include "Tool.h"
#include "ToolBarModel.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "WaitUntil.h"
#include "WindowInstruments.h"
#include <QApplication>
#include <QTreeWidget>

using namespace AcquireSupport;

namespace {

using MDebug::Log;

// With a band name, the tool is looked up in that band only if the band exists. Otherwise it falls
// back to the whole bar, so an unknown band still finds a bar-level tool.
Tool* BarTool(AFMain& w, const char* key, const char* band = nullptr) {
    if (!w.abarMain) return nullptr;
    if (band)
        if (Band* b = w.abarMain->FindBand(QString::fromLatin1(band))) return b->FindTool(QString::fromLatin1(key));
    return w.abarMain->FindTool(QString::fromLatin1(key));
}

void EnableTool(AFMain& w, const char* key, bool enabled) {
    if (Tool* t = BarTool(w, key)) t->SetEnabled(enabled);
}

} // namespace

PendingMode::PendingMode(AFMain& window, ModeContext& context, const ModeRow& row)
    : Mode(context, row), m_w(window) {}

void PendingMode::Init(const QString& caption, qint16) {
    Log(QStringLiteral("AFMain.NewMeasurement: no set-up for ") + caption + QStringLiteral(" in this build"),
        MDebug::Warning);
}

// Nothing leaves the full start path to run, and NoMeasurementChosen stops after the toolbar.
// Fatal falls through to the critical log and the fatal error below it.
Mode::StartEnd PendingMode::Start() {
    switch (Row().StartWithoutClass) {
    case ModeRow::UnbuiltStart::Nothing:
        return StartEnd::Full;
    case ModeRow::UnbuiltStart::NoMeasurementChosen:
        // No measurement was chosen (the chooser was cancelled): nothing knows how to run, and
        // Start stays off until a measurement is chosen.
        Log(QStringLiteral("AFMain.abarMain_ToolClick: Start with no measurement chosen"), MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("There is no measurement to start.\n\n"
                                                    "Choose New Measurement in the File menu first."),
                                     Ui::Information, QStringLiteral("Start Data Acquisition"));
        return StartEnd::BarOnly;
    case ModeRow::UnbuiltStart::Fatal:
        break;
    }
    Log(QStringLiteral("Case Else in abarMain.ToolClick[Start]: Tool.Name = Start, CurrentMode = ") +
            Row().DisplayName(),
        MDebug::Critical);
    MGlobals::FatalError(QString());
    return StartEnd::None;
}

Mode::StopEnd PendingMode::Stop() {
    // If StopDAQCard reports failure, Stop stays enabled for another try. If it succeeds, Start is
    // re-enabled instead. Both routes return Full.
    if (!m_w.StopDAQCard()) EnableTool(m_w, "Stop", true);
    else EnableTool(m_w, "Start", true);
    return StopEnd::Full;
}

void PendingMode::Abort() {
    Mode::Abort();
}

void PendingMode::Finish() { m_w.fAniFinish = true; }

// The decay view serves the items of no measurement; the microscope MCS modes' items are the
// MCS counter's, whose views come with the modes' classes, which this build does not have.
void PendingMode::ItemClick(qint32 hItem, bool rightButton) {
    // Only MCS rows are refused, and they are logged with the mode number rather than shown.
    if (!Row().IsMCS()) {
        Context().ShowDecayItem(hItem, rightButton);
        return;
    }
    Log(QStringLiteral("AFMain.tvMain_ItemClick: no item view for mode ") + QString::number(Number()), MDebug::Warning);
}

void PendingMode::TreeEmptyAreaMenu() {}

void PendingMode::AcquireStarted() {
    // Only rows flagged ShowsOwnAcquireText write the window's acquire status text into the main
    // panel.
    if (Row().ShowsOwnAcquireText) SetMainPanel(m_w, m_w.sAcquireStatusText, true, "HIREDLED");
}

void PendingMode::PollTick() {}

void PendingMode::AcquireComplete(bool&) { m_w.UpdateToolsStop(); }

// No mode without a class runs the card to a preset: reaching one means the state is broken.
void PendingMode::PresetReached(qint32) {
    Log(QStringLiteral("AFMain.DAQCard_PresetReached: Invalid mode: ") + QString::number(Number()),
        MDebug::Critical);
    MGlobals::FatalError(QString());
}

void PendingMode::Save() {
    // Only UnknownTypeBox rows show a box to the user. Every other save value is just logged as a
    // warning.
    if (Row().SaveWithoutClass == ModeRow::UnbuiltSave::UnknownTypeBox) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("Save Unknown EVQ file - not implemented"), Ui::Critical,
                                     QStringLiteral("Save EVQ File - Unknown type!"));
        return;
    }
    Log(QStringLiteral("Case Else in abarMain.ToolClick/Save: CurrentMode=") + QString::number(Number()),
        MDebug::Warning);
}
