/*
 * Handles clicks on the MCS parameter nodes of the hardware tree for plain MCS, fast MCS and MCA-3
 * MCS. Each handler takes the graph's current item and refuses edits with a message box once that
 * item holds valid data. Otherwise it seeds a modal parameter dialog from the item and, on
 * confirmation, copies the values back, resets the sweep counters, sets the graph's X axis to the
 * channel count and saves the values as settings. Each path that gets past the item check, apart
 * from a plain or fast MCS Cancel, refreshes the hardware tree. Only a confirmed edit highlights
 * the captions that changed.
 */
#include "AFMain_McsParams.h"
#include "AFMain.h"
#include "AFMain_ModeHost.h"
#include "Mode.h"
#include "ModeTable.h"
#include "AFMain_GraphSupport.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CommandDispatcher.h"
#include "FFastMCSParams.h"
#include "FMCA3MCSParams.h"
#include "FMCSParams.h"
#include "FastMcsAcquisition.h"
#include "HardwareTreeModel.h"
#include "HardwareTreeSupport.h"
#include "ICardDriver.h"
#include "IGraph.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "ModeContext.h"
#include "ModeRow.h"
#include "Prompt.h"
#include <cmath>

namespace {

// Every MCS value goes under the same top-level settings key, and only the section and key name
// vary. The QVariant lets integers, strings and doubles share one write path.
void SaveMcsSetting(const QString& section, const char* key, const QVariant& value) {
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), section, QString::fromLatin1(key), value);
}

// The graph's X axis over an item's channels; a window without its graph yet keeps going.
void ShowChannels(AFMain& w, qint32 channels) {
    try {
        // The range runs from 1 to the channel count, so 1024 channels gives an axis of 1 to 1024.
        AFMainGraph::Graph(w).XAxis().SetRange(1, channels);
    } catch (const AppError& e) {
        MDebug::Log(QStringLiteral("McsParams: no graph to range, ") + e.Description, MDebug::Warning);
    }
    // This sits outside the try, so the info bar is refreshed even when the graph could not be
    // ranged.
    w.UpdateInfoBar();
}

// Called before and after the dialog, so the log shows the old and new fast MCS values one after
// the other.
void LogFastSettings(const CTreeItem& item) {
    MDebug::Log(QStringLiteral("AFMain.FastMCSGroupItemClick: .FMCS_iDwellIndex = %1").arg(item.FMCS_iDwellIndex));
    MDebug::Log(QStringLiteral("AFMain.FastMCSGroupItemClick: .FMCS_iRange = %1").arg(item.FMCS_iRange));
    MDebug::Log(QStringLiteral("AFMain.FastMCSGroupItemClick: .FMCS_lSweeps = %1").arg(item.FMCS_lSweeps));
    MDebug::Log(QStringLiteral("AFMain.FastMCSGroupItemClick: .FMCS_lPeakPreset = %1").arg(item.FMCS_lPeakPreset));
}

void LogMca3Value(const char* name, qint32 value) {
    MDebug::Log(QStringLiteral("AFMain.MCA3MCSGroupItemClick: .") + QString::fromLatin1(name) + QStringLiteral(" = ") + QString::number(value));
}

} // namespace

namespace McsParams {

// Passes straight through to the acquisition code, so the index-to-time table lives there only.
float GetFastMCSCal(qint32 card, qint32 dwellIndex) { return FastMcsAcquisition::GetFastMCSCal(card, dwellIndex); }

// The key names the node clicked. MCS_OPTIONS opens page 3 of the settings dialog, and every other
// key becomes the dialog's focus field.
void MCSItemClick(AFMain& w, const QString& key) {
    if (key == QLatin1String("MCS_OPTIONS")) {
        // Commands can be null, and in that case the click only logs a warning.
        if (w.Commands) w.Commands->ShowSettingsAt(3);
        else MDebug::Log(QStringLiteral("AFMain.MCSItemClick: the settings dialog is not available"), MDebug::Warning);
        return;
    }
    const auto item = AFMainGraph::CurrentItem(w);
    if (!item) {
        MDebug::Log(QStringLiteral("AFMain.MCSItemClick: no current item"), MDebug::Warning);
        return;
    }
    // Stays false on the refusal path, so the highlight at the end only follows a confirmed edit.
    bool set = false;
    // An item with valid data is locked. The message box is the only effect, and the tree is still
    // refreshed below.
    if (item->DataValid()) {
        const QString text = QStringLiteral("This measurement already has valid data, it's properties cannot be edited.");
        Ui::Prompt::Current().MsgBox(text, Ui::Information, QStringLiteral("MCS"));
        MDebug::Log(QStringLiteral("AFMain.MCSItemClick: ") + text);
    } else {
        FMCSParams dialog(&w);
        dialog.SetDwellTime(item->MCS_iDwellTime);
        dialog.SetDwellUnits(item->MCS_sDwellUnits);
        dialog.SetChannels(item->MCS_lChannels);
        dialog.SetSweeps(item->MCS_lSweeps);
        dialog.SetPeakPreset(item->MCS_lPeakPreset);
        dialog.SetFocus(key);
        dialog.Load();
        Ui::Prompt::Current().ShowModal(dialog);
        // Cancel returns here, before the tree refresh, so nothing on the item, the graph or the
        // settings changes.
        if (dialog.Cancel()) return;
        item->MCS_iDwellTime = dialog.DwellTime();
        item->MCS_sDwellUnits = dialog.DwellUnits();
        item->MCS_lChannels = dialog.Channels();
        item->MCS_lSweeps = dialog.Sweeps();
        // Remaining is reset to the full count and complete to zero, so a confirmed edit of 50
        // sweeps leaves 50 remaining and 0 complete.
        item->MCS_lSweepsRemaining = dialog.Sweeps();
        item->MCS_lSweepsComplete = 0;
        item->MCS_lPeakPreset = dialog.PeakPreset();
        ShowChannels(w, item->MCS_lChannels);
        // The section is written with a backslash, giving the settings group Settings\MCS.
        const QString s = QStringLiteral("Settings\\MCS");
        SaveMcsSetting(s, "DwellTime", item->MCS_iDwellTime);
        SaveMcsSetting(s, "DwellUnits", item->MCS_sDwellUnits);
        SaveMcsSetting(s, "Channels", item->MCS_lChannels);
        SaveMcsSetting(s, "Sweeps", item->MCS_lSweeps);
        SaveMcsSetting(s, "PeakPreset", item->MCS_lPeakPreset);
        set = true;
    }
    // Runs both after a refusal and after a confirmed edit.
    w.UpdateHardwareTree();
    if (set) HwTree::ShowWhatWasSet(w, &HwTree::McsCaptions);
}

// Fast MCS stores the dwell as an index and the channel count as FMCS_iRange. The dwell units live
// on the window and are shared with the MCA-3 path.
void FastMCSGroupItemClick(AFMain& w, const QString& key) {
    MDebug::Log(QStringLiteral("AFMain.FastMCSGroupItemClick: ..."));
    const auto item = AFMainGraph::CurrentItem(w);
    if (!item) {
        MDebug::Log(QStringLiteral("AFMain.FastMCSGroupItemClick: no current item"), MDebug::Warning);
        return;
    }
    bool set = false;
    if (item->DataValid()) {
        // Valid data with sweeps still remaining counts as started but unfinished. With zero
        // remaining, the measurement is reported complete.
        const QString reason = item->FMCS_lSweepsRemaining != 0 ? QStringLiteral("This measurement has been started but is incomplete")
                                                                : QStringLiteral("This measurement is complete");
        Ui::Prompt::Current().MsgBox(reason + QStringLiteral(", it's properties cannot be edited."), Ui::Information,
                                     QStringLiteral("Fast MCS"));
        MDebug::Log(QStringLiteral("AFMain.FastMCSGroupItemClick: ") + reason);
    } else {
        MDebug::Log(QStringLiteral("AFMain.FastMCSGroupItemClick: current settings:"));
        LogFastSettings(*item);
        // The dialog is built for the window's fastMCSmode, which GetFastMCSCal's card argument
        // also reflects.
        FFastMCSParams dialog(w.fastMCSmode, &w);
        dialog.SetDwellTime(item->FMCS_iDwellIndex);
        dialog.SetDwellUnits(w.sMCSDwellUnits);
        dialog.SetChannels(item->FMCS_iRange);
        dialog.SetSweeps(item->FMCS_lSweeps);
        dialog.SetPeakPreset(item->FMCS_lPeakPreset);
        dialog.SetFocus(key);
        dialog.Load();
        Ui::Prompt::Current().ShowModal(dialog);
        if (dialog.Cancel()) return;
        // The input signals and the values below are one write of the settings, this click's.
        dialog.ApplyInputs();
        item->FMCS_iDwellIndex = dialog.DwellTime();
        w.sMCSDwellUnits = dialog.DwellUnits();
        item->FMCS_iRange = dialog.Channels();
        item->FMCS_lSweeps = dialog.Sweeps();
        // Remaining is set to the full new sweep count. No completed-sweeps counter is touched on
        // this path.
        item->FMCS_lSweepsRemaining = dialog.Sweeps();
        item->FMCS_lPeakPreset = dialog.PeakPreset();
        MDebug::Log(QStringLiteral("AFMain.FastMCSGroupItemClick: new settings:"));
        LogFastSettings(*item);
        ShowChannels(w, item->FMCS_iRange);
        // The same keys as the plain MCS path, apart from DwellIndex and Range, go under
        // Settings\FastMCS.
        const QString s = QStringLiteral("Settings\\FastMCS");
        SaveMcsSetting(s, "DwellIndex", item->FMCS_iDwellIndex);
        SaveMcsSetting(s, "DwellUnits", w.sMCSDwellUnits);
        SaveMcsSetting(s, "Range", item->FMCS_iRange);
        SaveMcsSetting(s, "Sweeps", item->FMCS_lSweeps);
        SaveMcsSetting(s, "PeakPreset", item->FMCS_lPeakPreset);
        set = true;
        // A fast MCS map shows its channels' time in the TCal panel: the dwell just set.
        if (PresentRow(w).ScanFile == MicroScan::Kind::FastMcs) FastMcsAcquisition::ShowMapChannelTime(WindowModeContext(w));
    }
    w.UpdateHardwareTree();
    if (set) HwTree::ShowWhatWasSet(w, &HwTree::FastMcsCaptions);
    MDebug::Log(QStringLiteral("AFMain.FastMCSGroupItemClick: OK"));
}

qint16 MCA3MCSLowerDiscriminator(qint32 channels) {
    // Scales 66 of 8192 linearly and rounds with the current rounding mode. For example, 8192
    // gives 66, 4096 gives 33, 1024 gives 8.25 and so 8, and 2048 gives 16.5, which rounds to the
    // even 16.
    return static_cast<qint16>(std::nearbyint(static_cast<double>(channels) / 8192.0 * 66.0));
}

// The card is ignored when the window runs the MCA-3 simulated, and may also arrive null.
void MCA3MCSGroupItemClick(AFMain& w, const QString& key, IMCA3Driver* card) {
    MDebug::Log(QStringLiteral("AFMain.MCA3MCSGroupItemClick: ..."));
    auto item = AFMainGraph::CurrentItem(w);
    if (!item) {
        MDebug::Log(QStringLiteral("AFMain.MCA3MCSGroupItemClick: no current item"), MDebug::Warning);
        return;
    }
    bool set = false;
    if (item->DataValid()) {
        const QString reason = item->MCA3MCS_lSweepsRemaining != 0 ? QStringLiteral("This measurement has been started but is incomplete")
                                                                   : QStringLiteral("This measurement is complete");
        Ui::Prompt::Current().MsgBox(reason + QStringLiteral(", it's properties cannot be edited."), Ui::Information,
                                     QStringLiteral("MCA3 MCS"));
        MDebug::Log(QStringLiteral("AFMain.MCA3MCSGroupItemClick: ") + reason);
    } else {
        MDebug::Log(QStringLiteral("AFMain.MCA3MCSGroupItemClick: current settings:"));
        LogMca3Value("MCA3MCS_lDwellIndex", item->MCA3MCS_lDwellIndex);
        LogMca3Value("MCA3MCS_iRange", item->MCA3MCS_iRange);
        LogMca3Value("MCA3MCS_lSweeps", item->MCA3MCS_lSweeps);
        LogMca3Value("MCA3MCS_lPeakPreset", item->MCA3MCS_lPeakPreset);
        // Bundles what the dialog may do to the window during a range change. The lambdas capture
        // w and the present row by reference, so they are only valid while this call and its modal
        // dialog run.
        MCA3MCSSurroundings around;
        around.Card = w.fMCA3MCSSimulated ? nullptr : card;
        const ModeRow& present = PresentRow(w);
        around.RangeSetting = PresentCardFacts(w).RangeSetting;
        around.SetUpAgainAfterRange = present.SetUpAgainAfterMca3Range;
        around.ModeNumber = present.Number;
        around.MeasurementInit = [&w] { w.MeasurementInit(); };
        around.InitPresentMode = [&w, &present] {
            // Returns false without touching the active mode when the mode table has not built the
            // present mode number.
            if (!ModeTable::IsModeBuilt(present.Number)) return false;
            // The mode is initialised with its first caption, or a default value when it has none.
            MakeActiveMode(w, present.Number)->Init(present.Captions().value(0), present.Number);
            return true;
        };
        // Making mode 0 active is how the dialog clears the present mode.
        around.ClearMode = [&w] { MakeActiveMode(w, 0); };
        around.UpdateStatusBar = [&w](const QString& text) { w.UpdateStatusBar(text); };
        around.ZoomFull = [&w] { w.ZoomFull(-1); };
        FMCA3MCSParams dialog(around, &w);
        dialog.SetDwellTimeIndex(item->MCA3MCS_lDwellIndex);
        dialog.SetDwellUnits(w.sMCSDwellUnits);
        dialog.SetChannels(item->MCA3MCS_iRange);
        dialog.SetSweeps(item->MCA3MCS_lSweeps);
        dialog.SetPeakPreset(item->MCA3MCS_lPeakPreset);
        dialog.SetFocus(key);
        dialog.Load();
        Ui::Prompt::Current().ShowModal(dialog);
        // A confirmed range change starts the measurement afresh: its new item takes the values.
        if (const auto now = AFMainGraph::CurrentItem(w)) item = now;
        // Unlike the other two paths, Cancel does not return. It skips only the card and item
        // updates, and still falls through to the settings save and the tree refresh.
        if (!dialog.Cancel()) {
            // The input signals and the values below are one write of the settings, this click's.
            dialog.ApplyInputs();
            item->MCA3MCS_lDwellIndex = dialog.DwellTimeIndex();
            w.sMCSDwellUnits = dialog.DwellUnits();
            item->MCA3MCS_iRange = dialog.Channels();
            // A simulated card leaves both the hardware and the discriminator ratios untouched.
            if (!w.fMCA3MCSSimulated) {
                const QString daq = QStringLiteral("DAQCard\\MCA3");
                // Fixed ratios are written on every confirmed edit with a real card, whatever the
                // channel count.
                SaveMcsSetting(daq, "LLDRatio", 0.008);
                SaveMcsSetting(daq, "ULDRatio", 1);
                const qint32 channels = item->MCA3MCS_iRange;
                // The MCA-3 card's range and discriminators; nothing without that card.
                if (IMCA3Driver* mca3 = w.DAQCard ? w.DAQCard->MCA3Driver() : nullptr) {
                    // For 4096 channels, this sets the ADC size to 4096, the LLD to 33 and the ULD
                    // to 4095.
                    w.DAQCard->setADCSize(static_cast<qint16>(channels));
                    mca3->SetLLD(MCA3MCSLowerDiscriminator(channels));
                    mca3->SetULD(static_cast<qint16>(channels - 1));
                }
            }
            // Sweeps are copied after the card setup, and remaining is reset to the full count as
            // on the other paths.
            item->MCA3MCS_lSweeps = dialog.Sweeps();
            item->MCA3MCS_lSweepsRemaining = dialog.Sweeps();
            item->MCA3MCS_lPeakPreset = dialog.PeakPreset();
            MDebug::Log(QStringLiteral("AFMain.MCA3MCSGroupItemClick: new settings:"));
            LogMca3Value("MCA3MCS_iRange", item->MCA3MCS_iRange);
            LogMca3Value("MCA3MCS_lDwellIndex", item->MCA3MCS_lDwellIndex);
            LogMca3Value("MCA3MCS_lSweeps", item->MCA3MCS_lSweeps);
            LogMca3Value("MCA3MCS_lPeakPreset", item->MCA3MCS_lPeakPreset);
            ShowChannels(w, item->MCA3MCS_iRange);
            set = true;
        }
        // Kept as the next measurement's defaults, after Cancel too.
        const QString s = QStringLiteral("Settings\\MCA3MCS");
        // After Cancel these are the item's unchanged values, or the fresh item's values if the
        // dialog restarted the measurement.
        SaveMcsSetting(s, "DwellIndex", item->MCA3MCS_lDwellIndex);
        SaveMcsSetting(s, "DwellUnits", w.sMCSDwellUnits);
        SaveMcsSetting(s, "Range", item->MCA3MCS_iRange);
        SaveMcsSetting(s, "Sweeps", item->MCA3MCS_lSweeps);
        SaveMcsSetting(s, "PeakPreset", item->MCA3MCS_lPeakPreset);
    }
    // Reached after a refusal, a confirmation or a Cancel, so the tree always reflects the
    // possibly replaced item.
    w.UpdateHardwareTree();
    if (set) HwTree::ShowWhatWasSet(w, &HwTree::Mca3McsCaptions);
    MDebug::Log(QStringLiteral("AFMain.MCA3MCSGroupItemClick: OK"));
}

} // namespace McsParams
