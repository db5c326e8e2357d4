/*
 * Drives the TRES scan and slice windows for screenshots by queueing scripted answers to the
 * dialogs and message boxes they raise, then making the call that raises them.
 * ScanThreeWavelengths reads the output file and scan range from the environment, starts a TRES
 * mode and clicks its wizard item, while AnswerScanWizard fills in the wizard. SliceChannels
 * answers the slice dialog and dispatches the slice tool. In both, every answer is queued before
 * the triggering call.
 */
#include "TresScreenshot.h"
#include "AFMain_Tres.h"
#include "TresDocument.h"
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
#include <QFile>
#include <QSpinBox>
#include <QTemporaryDir>

namespace TresScreenshot {

int AnswerScanWizard(FTRESWizard& wizard, int start, int stop, int step) {
    // The range, step and preset decay are filled in between two Next clicks, before the file is
    // chosen and the scan started.
    wizard.NextClick();
    wizard.cwStart->setValue(start);
    wizard.cwStop->setValue(stop);
    wizard.cwInc->setValue(step);
    wizard.chkRTPresetDecay->setChecked(true);
    wizard.cwRTPresetDecay->setValue(1);
    wizard.NextClick();
    wizard.ChooseFileClick();
    wizard.StartScanClick();
    // A wizard left in its cancelled state reports the dialog as rejected; otherwise it reports it
    // as accepted.
    return wizard.Cancel() ? int(QDialog::Rejected) : int(QDialog::Accepted);
}

void ScanThreeWavelengths(AFMain& w) {
    // Static, so the folder and the default file in it last until the program ends.
    static QTemporaryDir folder;
    // KESTROVA_SHOT_TRES_FILE: where the data set is written (kept after the tool ends);
    // KESTROVA_SHOT_TRES_SCAN: "start,stop,step" in nm (400,560,80 unless set).
    const QString file = qEnvironmentVariable("KESTROVA_SHOT_TRES_FILE", folder.filePath(QStringLiteral("TRES Measurement.evq")));
    const QStringList scan = qEnvironmentVariable("KESTROVA_SHOT_TRES_SCAN", QStringLiteral("400,560,80")).split(QLatin1Char(','));
    // Missing fields read as 0: "400,560" gives a step of 0.
    const int start = scan.value(0).toInt(), stop = scan.value(1).toInt(), step = scan.value(2).toInt();
    QFile::remove(file);   // an earlier picture's data set is replaced without asking
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\TRES"), QStringLiteral("DoNotShow"), QStringLiteral("True"));
    w.MeasurementInit();
    const std::shared_ptr<Mode> mode = MakeActiveMode(w, MGlobals::EMode::TRES);
    mode->Init(QStringLiteral("TRES"), 0);
    Ui::ScriptedPrompt prompt;
    // The reference dynamic_cast throws std::bad_cast if the first modal dialog is not the scan
    // wizard.
    prompt.QueueModal([start, stop, step](QDialog& d) { return AnswerScanWizard(dynamic_cast<FTRESWizard&>(d), start, stop, step); });
    prompt.QueueSaveFile(file);
    // Ten OK answers are queued for the message boxes the scan may raise.
    for (int i = 0; i < 10; ++i) prompt.QueueMsgBox(Ui::OK);
    mode->ItemClick(w.TreeModel->HandleByKey(QStringLiteral("WIZARD")), false);
}

QWidget* Tres3DView(AFMain& w) { return WindowTres(w).TRES3DWindow(); }

void SliceChannels(AFMain& w, int first, int last, int count) {
    Ui::ScriptedPrompt prompt;
    prompt.QueueModal([first, last, count](QDialog& d) {
        auto& slice = dynamic_cast<FTRESSlice&>(d);
        slice.SetUseGraphRange(false);
        // AutoSlice is ticked only for more than one slice, and only then is the slice count set.
        slice.SetAutoSliceTicked(count > 1);
        slice.cwStart->setValue(first);
        slice.cwStop->setValue(last);
        if (count > 1) slice.cwNumSlice->setValue(count);
        return slice.AcceptSlice() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    // Four OK answers are queued for the message boxes the slice may raise.
    for (int i = 0; i < 4; ++i) prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("TRESSlice"));
}

}
