/*
 * Scripts a TRES scan and a slice for the screenshot tool. Each function queues its answers on a
 * ScriptedPrompt before making the call that raises the dialogs. ScanThreeWavelengths drives the
 * wizard through both pages and starts the scan, Tres3DView returns the view the scan left, and
 * SliceChannels slices the loaded data over a fixed channel range.
 */
#include "TresScreenshot.h"
#include "AFMain.h"
#include "AFMain_ModeHost.h"
#include "FTRESSlice.h"
#include "FTRESWizard.h"
#include "CheckedSpinBox.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MeasurementTree.h"
#include "Mode.h"
#include "ScriptedPrompt.h"
#include "VersionInfo.h"
#include <QCheckBox>
#include <QDialog>
#include <QSpinBox>
#include <QTemporaryDir>

namespace TresScreenshot {

void ScanThreeWavelengths(AFMain& w) {
    static QTemporaryDir folder;
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\TRES"), QStringLiteral("DoNotShow"), QStringLiteral("True"));
    w.MeasurementInit();
    MGlobals::CurrentMode = MGlobals::EMode::TRES;
    const std::shared_ptr<Mode> mode = MakeActiveMode(w, MGlobals::EMode::TRES);
    mode->Init(QStringLiteral("TRES"), 0);
    Ui::ScriptedPrompt prompt;
    prompt.QueueModal([](QDialog& d) {
        auto& wizard = dynamic_cast<FTRESWizard&>(d);
        wizard.NextClick();
        // 400 to 560 in steps of 80 gives the three wavelengths 400, 480 and 560.
        wizard.cwStart->setValue(400);
        wizard.cwStop->setValue(560);
        wizard.cwInc->setValue(80);
        wizard.chkRTPresetDecay->setChecked(true);
        wizard.cwRTPresetDecay->setValue(1);
        wizard.NextClick();
        wizard.ChooseFileClick();
        wizard.StartScanClick();
        // Rejected when the wizard's Cancel() reports true, so a scan that did not start closes
        // the dialog as cancelled.
        return wizard.Cancel() ? int(QDialog::Rejected) : int(QDialog::Accepted);
    });
    // ChooseFileClick asks for a file name; this queued answer points it into the temporary
    // folder.
    prompt.QueueSaveFile(folder.filePath(QStringLiteral("TRES Measurement.evq")));
    for (int i = 0; i < 10; ++i) prompt.QueueMsgBox(Ui::OK);
    mode->ItemClick(w.TreeModel->HandleByKey(QStringLiteral("WIZARD")), false);
}

QWidget* Tres3DView(AFMain& w) { return w.frmTRES3D.data(); }

void SliceChannels(AFMain& w, int first, int last) {
    Ui::ScriptedPrompt prompt;
    prompt.QueueModal([first, last](QDialog& d) {
        auto& slice = dynamic_cast<FTRESSlice&>(d);
        slice.SetUseGraphRange(false);
        slice.SetAutoSliceTicked(false);
        slice.cwStart->setValue(first);
        slice.cwStop->setValue(last);
        return slice.AcceptSlice() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    for (int i = 0; i < 4; ++i) prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("TRESSlice"));
}

}
