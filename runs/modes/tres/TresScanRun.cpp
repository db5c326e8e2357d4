// The TRES scan's steps: the prompts, one decay per wavelength, each written into the file as
// soon as it is acquired, and the ends of a complete and of an early-stopped scan.
#include "TresScanRun.h"
#include "TresDocument.h"
#include "AppError.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FTRESWizard.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "Storage.h"
#include "Tool.h"
#include "TresDataSet.h"
#include "TresScanMode.h"
#include "Vb.h"

namespace {

void TresRunLog(const QString& text, int level = MDebug::Information) {
    MDebug::Log(QStringLiteral("AFMain.StartTRESScan: ") + text, level);
}

} // namespace

TresScanRun::TresScanRun(TresScanMode& mode) : m_mode(mode), loop(mode.Context()) {}

ModeWindow& TresScanRun::Context() { return m_mode.Context(); }
TresDocument& TresScanRun::TresDoc() { return m_mode.TresDoc(); }

bool TresScanRun::TakeWizard() {
    TresDataSet& ds = TresDoc().TresFile();
    TresRunLog(QStringLiteral("..."));
    if (!m_mode.m_wizard) {
        TresRunLog(QStringLiteral("no wizard was shown, nothing to scan"), MDebug::Warning);
        return false;
    }
    m_mode.m_scanRunning = true;
    TresDoc().SetTRESScanRunning(true);
    m_mode.CopyParameters(*m_mode.m_wizard, ds);
    m_mode.m_wizard.reset();
    return true;
}

bool TresScanRun::Begin() {
    if (!loop.Begin()) {
        m_mode.m_scanRunning = false;
        TresDoc().SetTRESScanRunning(false);
        return false;
    }
    m_mode.m_stopTRES = false;
    return true;
}

bool TresScanRun::CreateFile() {
    TresDataSet& ds = TresDoc().TresFile();
    TresRunLog(QStringLiteral("creating TRES file"));
    if (!ds.TRES_CreateFile(ds.sTRESFilename, m_mode.MeasuredInformation())) {
        // The file routine told the user why; nothing is acquired into nothing, and "Click here
        // to begin" stays for another try.
        TresRunLog(QStringLiteral("the TRES file could not be created, scan abandoned"), MDebug::Warning);
        ds.TRES_CloseFile();
        loop.End();
        m_mode.m_scanRunning = false;
        TresDoc().SetTRESScanRunning(false);
        return false;
    }
    return true;
}

void TresScanRun::ShowProgress() {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    TresDataSet& ds = TresDoc().TresFile();
    if (t.TreeModel) {
        const qint32 wizard = t.TreeModel->Exists(t.hCurrentItem) && t.TreeModel->Key(t.hCurrentItem) == QLatin1String("WIZARD")
                                  ? t.hCurrentItem
                                  : t.TreeModel->HandleByKey(QStringLiteral("WIZARD"));
        m_mode.RemoveNode(wizard);
    }
    t.hCurrentItem = 0;
    c.ZoomFull(-1);

    TresRunLog(QStringLiteral("showing 3D progress form"));
    TresDoc().TRES3DInit(ds.iTRESStart, ds.iTRESStop, ds.iTRESInc);
}

std::shared_ptr<CTreeItem> TresScanRun::ItemOf(qint32 h) {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    return t.TreeItemStore && h ? t.TreeItemStore->ItemData(h) : nullptr;
}

void TresScanRun::AcquireStep(const std::function<bool()>& position, qint16 rt, qint32 peak) {
    // What the step sets (the drives' positions, the card's presets and the card's own records
    // of its start) reaches the settings file in one write once the card has started, before it
    // counts: a crash during the count leaves the drives' positions true in the file. A box
    // shown on the way writes what was set before it.
    MGlobals::OneSettingsWrite step;
    if (!position()) return;
    m_mode.SetPresets(rt, peak);
    m_mode.Acquire(rt, [&step] { step.End(); });
}

void TresScanRun::Guarded(const std::function<void()>& step) {
    try {
        step();
    } catch (const AppError& e) {
        TresRunLog(QStringLiteral("error ") + QString::number(e.Number) + QStringLiteral(", ") + e.Description, MDebug::Warning);
        m_mode.m_stopTRES = true;
        Ui::Prompt::Current().MsgBox(QStringLiteral("The TRES scan stopped: ") + e.Description, Ui::Exclamation,
                                     QStringLiteral("TRES Measurement"));
    }
}

bool TresScanRun::SaveCurve(bool prompt, qint32 n) {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    TresDataSet& ds = TresDoc().TresFile();
    const std::shared_ptr<CTreeItem> item = ItemOf(t.hCurrentItem);
    const VbArray<float> data = item ? item->Data() : VbArray<float>();
    const float rt = item ? item->RealTime() : 0.0f;
    const bool saved = prompt ? ds.TRES_SavePromptData(data, n, rt) : ds.TRES_SaveDecayData(data, n, rt);
    if (!saved) {
        TresRunLog(QStringLiteral("the curve was not written, stopping the scan"), MDebug::Warning);
        m_mode.m_stopTRES = true;
    }
    return saved;
}

void TresScanRun::DestroyCurve(bool prompt, qint32 n) {
    TresDataSet& ds = TresDoc().TresFile();
    ds.DestroyCurve(prompt, n);
}

void TresScanRun::SinglePrompt() {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    TresDataSet& ds = TresDoc().TresFile();
    invalid = false;
    stoppedAt = 0;
    if (ds.fTRESPromptReqd && ds.fTRESSinglePrompt) {
        TresRunLog(QStringLiteral("single prompt mode selected, acquiring prompt"));
        t.hCurrentItem = TresDoc().TRES_AddPromptItem(1);
        Guarded([&] { AcquireStep([&] { return m_mode.PositionForPrompt(); }, ds.iTRESRTPresetPrompt, ds.lTRESPeakPresetPrompt); });
        TresRunLog(QStringLiteral("prompt acquired"));
        if (!m_mode.m_stopTRES) {
            TresRunLog(QStringLiteral("flushing prompt data to disk"));
            if (!SaveCurve(true, 1)) DestroyCurve(true, 1);
        }
        if (m_mode.m_stopTRES) {
            TresRunLog(QStringLiteral("abort selected"));
            m_mode.RemoveNodeByKey(QStringLiteral("PROMPTS"));
            invalid = true;
        }
    }
}

void TresScanRun::ScanWavelengths() {
    TresDataSet& ds = TresDoc().TresFile();
    wavelengths = TresScanMode::Wavelengths(ds.iTRESStart, ds.iTRESStop, ds.iTRESInc);
    multiple = ds.fTRESPromptReqd && !ds.fTRESSinglePrompt;
    promptSaved = false, decaySaved = false, sampleInPlace = false;
    for (qint32 i = 1; !invalid && i <= static_cast<qint32>(wavelengths.size()); ++i)
        if (!ScanStep(i, wavelengths[static_cast<size_t>(i - 1)])) break;
}

bool TresScanRun::ScanStep(qint32 i, qint16 wavelength) {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    TresDataSet& ds = TresDoc().TresFile();
    TresRunLog(QStringLiteral("scan on iteration ") + QString::number(i) + QStringLiteral(" [") + QString::number(wavelength) +
               QStringLiteral("nm]"));
    if (multiple) {
        TresRunLog(QStringLiteral("acquiring prompt in multiple mode"));
        t.hCurrentItem = TresDoc().TRES_AddPromptItem(i);
        Guarded([&] { AcquireStep([&] { return m_mode.PositionForPrompt(); }, ds.iTRESRTPresetPrompt, ds.lTRESPeakPresetPrompt); });
        TresRunLog(QStringLiteral("prompt acquired"));
        if (!m_mode.m_stopTRES) {
            TresRunLog(QStringLiteral("flushing prompt data to disk"));
            if (!SaveCurve(true, i)) DestroyCurve(true, i);
        }
        if (m_mode.m_stopTRES) {
            TresRunLog(QStringLiteral("abort selected"));
            if (!promptSaved) {
                TresRunLog(QStringLiteral("first prompt not complete, measurement invalid"));
                m_mode.RemoveNodeByKey(QStringLiteral("PROMPTS"));
                invalid = true;
            } else {
                TresRunLog(QStringLiteral("this is not scan 1, truncating measurement"));
                m_mode.RemoveNode(t.hCurrentItem);
                stoppedAt = i;
            }
            return false;
        }
        promptSaved = true;
        sampleInPlace = false;
    }

    TresRunLog(QStringLiteral("acquiring decay"));
    t.hCurrentItem = TresDoc().TRES_AddDecayItem(i, wavelength);
    Guarded([&] { AcquireStep([&] { return m_mode.PositionForDecay(wavelength, sampleInPlace); }, ds.iTRESRTPresetDecay, ds.lTRESPeakPresetDecay); });
    TresRunLog(QStringLiteral("decay acquired"));
    if (!m_mode.m_stopTRES) {
        TresRunLog(QStringLiteral("flushing decay data to disk"));
        if (!SaveCurve(false, i)) DestroyCurve(false, i);
    }
    if (m_mode.m_stopTRES) {
        TresRunLog(QStringLiteral("abort selected"));
        if (decaySaved) {
            TresRunLog(QStringLiteral("this is not scan 1, truncating measurment"));
            m_mode.RemoveNode(t.hCurrentItem);
            if (multiple) {
                m_mode.RemoveNodeByKey(QStringLiteral("PROMPT") + QString::number(i));
                DestroyCurve(true, i);
            }
            stoppedAt = i;
        } else {
            TresRunLog(QStringLiteral("first decay incomplete, measurement invalid"));
            m_mode.RemoveNodeByKey(QStringLiteral("DECAYS"));
            if (ds.fTRESPromptReqd) m_mode.RemoveNodeByKey(QStringLiteral("PROMPTS"));
            invalid = true;
        }
        return false;
    }
    decaySaved = true;
    TresRunLog(QStringLiteral("plotting decay on the 3D graph"));
    try {
        TresDoc().TRES3DPlotData(ds.TRES_ReadData(i, false), -1);
    } catch (const AppError& e) {
        // The decay is in the file; only its picture is missing.
        TresRunLog(QStringLiteral("decay ") + QString::number(i) + QStringLiteral(" not drawn: ") + e.Description, MDebug::Warning);
    }
    sampleInPlace = true;
    return true;
}

void TresScanRun::EndLoop() {
    TresRunLog(QStringLiteral("scan done"));
    loop.End();
    m_mode.m_scanRunning = false;
    TresDoc().SetTRESScanRunning(false);
}

void TresScanRun::Truncate() {
    TresDataSet& ds = TresDoc().TresFile();
    // A stop asked for after the last decay was saved ends nothing early.
    if (stoppedAt < 2) m_mode.m_stopTRES = false;
    if (m_mode.m_stopTRES) {
        TresRunLog(QStringLiteral("scan aborted"));
        ds.iTRESStop = wavelengths[static_cast<size_t>(stoppedAt - 2)];
        TresRunLog(QStringLiteral("truncating measurement, new stop is ") + QString::number(ds.iTRESStop));
        TresRunLog(QStringLiteral("updating stop parameter"));
        stopWritten = WriteStop();
    }
}

bool TresScanRun::WriteStop() {
    TresDataSet& ds = TresDoc().TresFile();
    try {
        ds.RewriteStopWL();
        return true;
    } catch (const AppError& e) {
        TresRunLog(QStringLiteral("the stop wavelength was not written: ") + e.Description, MDebug::Warning);
    }
    // A write refused earlier in the scan (a full disk) leaves the open file refusing every
    // other. On disk it is whole up to its last saved curve: put in place and opened again,
    // it takes the stop over the one it holds.
    TresRunLog(QStringLiteral("opening the TRES file again to write the stop wavelength"));
    if (!ds.TRES_PutInPlace()) return false;
    try {
        ds.RewriteStopWL();
        return true;
    } catch (const AppError& e) {
        TresRunLog(QStringLiteral("the stop wavelength was not written: ") + e.Description, MDebug::Warning);
        return false;
    }
}

void TresScanRun::Display() {
    ModeWindow& c = Context();
    TresDataSet& ds = TresDoc().TresFile();
    // The scan's file replaces the one it was chosen over only now that it holds a measurement.
    ds.TRES_PutInPlace();

    TresRunLog(QStringLiteral("entering TRES display mode"));
    for (const char* key : {"TRESSlice", "TRESDeleteSlices", "TRESPeakNorm"})
        if (Tool* tool = c.FindTool(QString::fromLatin1(key), QStringLiteral("tbTRES"))) tool->SetEnabled(false);
    if (Tool* pairs = c.FindTool(QStringLiteral("TRESViewAsPairs"), QStringLiteral("tbTRES"))) pairs->SetEnabled(ds.fTRESPromptReqd);
    c.ShowBand(QStringLiteral("tbTRES"), true);
    c.RefreshTools();
    if (!TresDoc().TRESSetMode()) {
        TresRunLog(QStringLiteral("Not in set mode at end of scan"), MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("Not in set mode at end of scan"), Ui::Exclamation,
                                     QStringLiteral("Incorrect code point"));
    }
    TresDoc().TRES_BuildTreeSetMode();
    // A stop that is not in the file is not called adjusted: the file says more decays than it holds.
    const QString stopped = stopWritten ? QStringLiteral("The scan stop wavelength has been adjusted.")
                                        : QStringLiteral("The scan stop wavelength could not be written to ") + ds.sTRESFilename +
                                              QStringLiteral(", which still gives the stop chosen in the wizard.");
    Ui::Prompt::Current().MsgBox(m_mode.m_stopTRES ? QStringLiteral("TRES measurement stopped early, acquired data retained.\r\n") + stopped
                                                   : QStringLiteral("TRES measurement compete."),
                                 m_mode.m_stopTRES && !stopWritten ? Ui::Exclamation : Ui::Information, QStringLiteral("TRES Measurement"));
    TresRunLog(QStringLiteral("OK"));
}

void TresScanRun::EndInvalid() {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    // "Click here to begin" comes back first, then the fresh measurement replaces the tree.
    if (t.TreeModel) {
        const qint32 root = t.TreeModel->HandleByKey(QStringLiteral("ROOT"));
        if (root && !t.TreeModel->HandleByKey(QStringLiteral("WIZARD"))) m_mode.AddWizardNode(root);
    }
    TresRunLog(QStringLiteral("scan aborted"));
    TresDoc().UnloadTRES3D();
    Ui::Prompt::Current().MsgBox(QStringLiteral("TRES measurement stopped."), Ui::Information, QStringLiteral("TRES Measurement"));
    TresRunLog(QStringLiteral("invalidating measurement"));
    // Nothing was measured: the new file goes and a file it was chosen over stays as it was.
    TresDoc().TresFile().TRES_DiscardFile();
    c.MeasurementInitKeepingMode();
    m_mode.InitTRES();
    TresRunLog(QStringLiteral("OK"));
}
