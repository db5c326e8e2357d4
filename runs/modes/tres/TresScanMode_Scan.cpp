// The TRES scan: the prompts, one decay per wavelength, each written into the file as soon as
// it is acquired, and the three ways it ends (complete, stopped early, invalid).
#include "TresScanMode.h"
#include "AppError.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FTRESWizard.h"
#include "MDebug.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "TresDocument.h"
#include "Prompt.h"
#include "ScanLoop.h"
#include "Storage.h"
#include "Tool.h"
#include "TresDataSet.h"
#include "Vb.h"
#include <functional>

namespace {

// Every scan message goes to the debug log under one shared prefix, at Information level unless a
// caller passes another.
void TresRunLog(const QString& text, int level = MDebug::Information) {
    MDebug::Log(QStringLiteral("AFMain.StartTRESScan: ") + text, level);
}

} // namespace

// The wizard must have been kept after closing: its parameters are copied into the data set and it
// is released before the loop starts, so from then on the scan reads only the data set. Each
// return before the loop ends clears both running flags set below.
void TresScanMode::StartTRESScan() {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    TresDataSet& ds = TresDoc().TresFile();
    TresRunLog(QStringLiteral("..."));
    // Returning here sets no running flag, so there is nothing to undo.
    if (!m_wizard) {
        TresRunLog(QStringLiteral("no wizard was shown, nothing to scan"), MDebug::Warning);
        return;
    }
    m_scanRunning = true;
    TresDoc().SetTRESScanRunning(true);
    CopyParameters(*m_wizard, ds);
    m_wizard.reset();

    ScanLoop loop(c);
    if (!loop.Begin()) {
        m_scanRunning = false;
        TresDoc().SetTRESScanRunning(false);
        return;
    }
    // A stop requested before the loop began is forgotten here, so only a stop during this scan
    // ends it early.
    m_stopTRES = false;

    TresRunLog(QStringLiteral("creating TRES file"));
    if (!ds.TRES_CreateFile(ds.sTRESFilename, MeasuredInformation())) {
        // The file routine told the user why; nothing is acquired into nothing, and "Click here
        // to begin" stays for another try.
        TresRunLog(QStringLiteral("the TRES file could not be created, scan abandoned"), MDebug::Warning);
        // The loop has already begun, so this failure must end it and clear the flags as the
        // normal end does.
        ds.TRES_CloseFile();
        loop.End();
        m_scanRunning = false;
        TresDoc().SetTRESScanRunning(false);
        return;
    }

    // The WIZARD node is the current item when the click came from it; otherwise it is found by
    // key. EndInvalid adds it back when the measurement is dropped.
    if (t.TreeModel) {
        const qint32 wizard = t.TreeModel->Exists(t.hCurrentItem) && t.TreeModel->Key(t.hCurrentItem) == QLatin1String("WIZARD")
                                  ? t.hCurrentItem
                                  : t.TreeModel->HandleByKey(QStringLiteral("WIZARD"));
        RemoveNode(wizard);
    }
    // The current item is cleared so it cannot point at the node just removed.
    t.hCurrentItem = 0;
    c.ZoomFull(-1);

    TresRunLog(QStringLiteral("showing 3D progress form"));
    TresDoc().TRES3DInit(ds.iTRESStart, ds.iTRESStop, ds.iTRESInc);

    // A zero handle or a missing store gives no item, and saveCurve then writes an empty array
    // with a real time of 0.
    const auto itemOf = [&t](qint32 h) { return t.TreeItemStore && h ? t.TreeItemStore->ItemData(h) : nullptr; };
    // Positioning and acquiring: a device or the card that fails stops the scan as Stop does.
    const auto acquireStep = [this](bool positioned, qint16 rt, qint32 peak) {
        if (positioned) Acquire(rt, peak);
    };
    // An AppError from positioning or acquiring becomes a stop request plus a message box. The
    // steps after it read m_stopTRES to choose their end.
    const auto guarded = [this](const std::function<void()>& step) {
        try {
            step();
        } catch (const AppError& e) {
            TresRunLog(QStringLiteral("error ") + QString::number(e.Number) + QStringLiteral(", ") + e.Description, MDebug::Warning);
            m_stopTRES = true;
            Ui::Prompt::Current().MsgBox(QStringLiteral("The TRES scan stopped: ") + e.Description, Ui::Exclamation,
                                         QStringLiteral("TRES Measurement"));
        }
    };
    // A curve written into the file; a write that fails stops the scan at this step.
    const auto saveCurve = [&](bool prompt, qint32 n) {
        const std::shared_ptr<CTreeItem> item = itemOf(t.hCurrentItem);
        const VbArray<float> data = item ? item->Data() : VbArray<float>();
        const float rt = item ? item->RealTime() : 0.0f;
        // n is the 1-based curve number in the file, the same number the tree item was added with.
        const bool saved = prompt ? ds.TRES_SavePromptData(data, n, rt) : ds.TRES_SaveDecayData(data, n, rt);
        if (!saved) {
            TresRunLog(QStringLiteral("the curve was not written, stopping the scan"), MDebug::Warning);
            m_stopTRES = true;
        }
        return saved;
    };
    const auto destroyCurve = [&ds](bool prompt, qint32 n) { ds.DestroyCurve(prompt, n); };

    bool invalid = false;
    // This stays 0 unless a stop comes at step 2 or later, since the saved flags only become true
    // after step 1 completes.
    qint32 stoppedAt = 0;   // the step whose wavelength and later ones were dropped
    if (ds.fTRESPromptReqd && ds.fTRESSinglePrompt) {
        TresRunLog(QStringLiteral("single prompt mode selected, acquiring prompt"));
        t.hCurrentItem = TresDoc().TRES_AddPromptItem(1);
        guarded([&] { acquireStep(PositionForPrompt(), ds.iTRESRTPresetPrompt, ds.lTRESPeakPresetPrompt); });
        TresRunLog(QStringLiteral("prompt acquired"));
        if (!m_stopTRES) {
            TresRunLog(QStringLiteral("flushing prompt data to disk"));
            if (!saveCurve(true, 1)) destroyCurve(true, 1);
        }
        // No decay exists yet, so any stop here makes the measurement invalid and the decay loop
        // never runs.
        if (m_stopTRES) {
            TresRunLog(QStringLiteral("abort selected"));
            RemoveNodeByKey(QStringLiteral("PROMPTS"));
            invalid = true;
        }
    }

    // For example, start 400, stop 450 and inc 20 give 400, 420, 440.
    const std::vector<qint16> wavelengths = Wavelengths(ds.iTRESStart, ds.iTRESStop, ds.iTRESInc);
    // In this mode every step takes its own prompt, numbered like its decay, before the decay.
    const bool multiple = ds.fTRESPromptReqd && !ds.fTRESSinglePrompt;
    bool promptSaved = false, decaySaved = false, sampleInPlace = false;
    for (qint32 i = 1; !invalid && i <= static_cast<qint32>(wavelengths.size()); ++i) {
        const qint16 wavelength = wavelengths[static_cast<size_t>(i - 1)];
        TresRunLog(QStringLiteral("scan on iteration ") + QString::number(i) + QStringLiteral(" [") + QString::number(wavelength) +
                   QStringLiteral("nm]"));
        if (multiple) {
            TresRunLog(QStringLiteral("acquiring prompt in multiple mode"));
            t.hCurrentItem = TresDoc().TRES_AddPromptItem(i);
            guarded([&] { acquireStep(PositionForPrompt(), ds.iTRESRTPresetPrompt, ds.lTRESPeakPresetPrompt); });
            TresRunLog(QStringLiteral("prompt acquired"));
            if (!m_stopTRES) {
                TresRunLog(QStringLiteral("flushing prompt data to disk"));
                if (!saveCurve(true, i)) destroyCurve(true, i);
            }
            if (m_stopTRES) {
                TresRunLog(QStringLiteral("abort selected"));
                // promptSaved is false only at step 1, where nothing usable has been measured. At
                // a later step, only this step's prompt node goes, and the earlier steps are kept.
                if (!promptSaved) {
                    TresRunLog(QStringLiteral("first prompt not complete, measurement invalid"));
                    RemoveNodeByKey(QStringLiteral("PROMPTS"));
                    invalid = true;
                } else {
                    TresRunLog(QStringLiteral("this is not scan 1, truncating measurement"));
                    RemoveNode(t.hCurrentItem);
                    stoppedAt = i;
                }
                break;
            }
            promptSaved = true;
            // The prompt has just moved the optics for the scatterer, so the coming decay is told
            // the sample is not in place.
            sampleInPlace = false;
        }

        TresRunLog(QStringLiteral("acquiring decay"));
        t.hCurrentItem = TresDoc().TRES_AddDecayItem(i, wavelength);
        guarded([&] { acquireStep(PositionForDecay(wavelength, sampleInPlace), ds.iTRESRTPresetDecay, ds.lTRESPeakPresetDecay); });
        TresRunLog(QStringLiteral("decay acquired"));
        if (!m_stopTRES) {
            TresRunLog(QStringLiteral("flushing decay data to disk"));
            if (!saveCurve(false, i)) destroyCurve(false, i);
        }
        if (m_stopTRES) {
            TresRunLog(QStringLiteral("abort selected"));
            // At a later step, this decay's node is removed. In multiple mode, this step's prompt,
            // already saved to the file, is removed from both the tree and the file, so the file
            // ends on a complete prompt and decay pair.
            if (decaySaved) {
                TresRunLog(QStringLiteral("this is not scan 1, truncating measurment"));
                RemoveNode(t.hCurrentItem);
                if (multiple) {
                    RemoveNodeByKey(QStringLiteral("PROMPT") + QString::number(i));
                    destroyCurve(true, i);
                }
                stoppedAt = i;
            } else {
                TresRunLog(QStringLiteral("first decay incomplete, measurement invalid"));
                RemoveNodeByKey(QStringLiteral("DECAYS"));
                if (ds.fTRESPromptReqd) RemoveNodeByKey(QStringLiteral("PROMPTS"));
                invalid = true;
            }
            break;
        }
        decaySaved = true;
        TresRunLog(QStringLiteral("plotting decay on the 3D graph"));
        // The curve is read back from the file for the 3D view. A drawing failure is only logged
        // and does not stop the scan.
        try {
            TresDoc().TRES3DPlotData(ds.TRES_ReadData(i, false), -1);
        } catch (const AppError& e) {
            // The decay is in the file; only its picture is missing.
            TresRunLog(QStringLiteral("decay ") + QString::number(i) + QStringLiteral(" not drawn: ") + e.Description, MDebug::Warning);
        }
        // The sample stays in place for the next decay unless a prompt runs first.
        sampleInPlace = true;
    }

    TresRunLog(QStringLiteral("scan done"));
    // The loop ends and both flags are cleared before any of the three ends is chosen.
    loop.End();
    m_scanRunning = false;
    TresDoc().SetTRESScanRunning(false);

    if (invalid) {
        EndInvalid();
        return;
    }
    // A stop asked for after the last decay was saved ends nothing early.
    if (stoppedAt < 2) m_stopTRES = false;
    if (m_stopTRES) {
        TresRunLog(QStringLiteral("scan aborted"));
        // The new stop is the last completed step. For example, with 400, 420 and 440 and
        // stoppedAt 3, index 1 gives 420.
        ds.iTRESStop = wavelengths[static_cast<size_t>(stoppedAt - 2)];
        TresRunLog(QStringLiteral("truncating measurement, new stop is ") + QString::number(ds.iTRESStop));
        TresRunLog(QStringLiteral("updating stop parameter"));
        try {
            // A failure here is logged, and the scan still ends with its saved curves shown.
            ds.RewriteStopWL();
        } catch (const AppError& e) {
            TresRunLog(QStringLiteral("the stop wavelength was not written: ") + e.Description, MDebug::Warning);
        }
    }

    // The scan's file replaces the one it was chosen over only now that it holds a measurement.
    ds.TRES_PutInPlace();

    TresRunLog(QStringLiteral("entering TRES display mode"));
    // The slice and normalising tools start off, and pairs viewing is enabled only when prompts
    // were taken.
    for (const char* key : {"TRESSlice", "TRESDeleteSlices", "TRESPeakNorm"})
        if (Tool* tool = c.FindTool(QString::fromLatin1(key), QStringLiteral("tbTRES"))) tool->SetEnabled(false);
    if (Tool* pairs = c.FindTool(QStringLiteral("TRESViewAsPairs"), QStringLiteral("tbTRES"))) pairs->SetEnabled(ds.fTRESPromptReqd);
    c.ShowBand(QStringLiteral("tbTRES"), true);
    c.RefreshTools();
    // Even if the document is not in set mode, the tree is still rebuilt after the warning.
    if (!TresDoc().TRESSetMode()) {
        TresRunLog(QStringLiteral("Not in set mode at end of scan"), MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("Not in set mode at end of scan"), Ui::Exclamation,
                                     QStringLiteral("Incorrect code point"));
    }
    TresDoc().TRES_BuildTreeSetMode();
    // The message depends only on whether a stop survived the truncation check above.
    Ui::Prompt::Current().MsgBox(m_stopTRES ? QStringLiteral("TRES measurement stopped early, acquired data retained.\r\n"
                                                             "The scan stop wavelength has been adjusted.")
                                            : QStringLiteral("TRES measurement compete."),
                                 Ui::Information, QStringLiteral("TRES Measurement"));
    TresRunLog(QStringLiteral("OK"));
}

// This is reached only when nothing was saved before the stop.
void TresScanMode::EndInvalid() {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    // "Click here to begin" comes back first, then the fresh measurement replaces the tree.
    if (t.TreeModel) {
        const qint32 root = t.TreeModel->HandleByKey(QStringLiteral("ROOT"));
        // The node is added only under an existing ROOT and only if no WIZARD node is already
        // there, so it is never duplicated.
        if (root && !t.TreeModel->HandleByKey(QStringLiteral("WIZARD"))) AddWizardNode(root);
    }
    TresRunLog(QStringLiteral("scan aborted"));
    TresDoc().UnloadTRES3D();
    Ui::Prompt::Current().MsgBox(QStringLiteral("TRES measurement stopped."), Ui::Information, QStringLiteral("TRES Measurement"));
    TresRunLog(QStringLiteral("invalidating measurement"));
    // Nothing was measured: the new file goes and a file it was chosen over stays as it was.
    TresDoc().TresFile().TRES_DiscardFile();
    // The measurement is reset and then InitTRES builds the fresh TRES tree, in that order.
    c.MeasurementInit();
    InitTRES();
    TresRunLog(QStringLiteral("OK"));
}
