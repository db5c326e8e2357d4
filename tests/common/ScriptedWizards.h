#pragma once
// Scan wizards answered as a user fills them in, for the tests that run those scans in the
// window and end to end. Each returns the dialog's result.
#include "FMicroScanWizard.h"
#include "FScanTCSPCWiz.h"
#include "FTempWizard.h"
#include <QCheckBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QSpinBox>

// A sequential series in master mode: `scans` decays of `seconds` each, the file chosen from
// the next save-file answer.
inline int AnswerSequentialWizard(FScanTCSPCWiz& wiz, double seconds, int scans) {
    wiz.chkMasterMode->setChecked(true);
    wiz.MasterModeClicked();
    wiz.cwRT->setValue(seconds);
    wiz.cwNumScan->setValue(scans);
    wiz.BrowseClick();
    wiz.StartClick();
    return int(QDialog::Accepted);
}

// A temperature scan from start to stop by step degrees, a decay of `seconds` run time at
// each, parked at `parking` afterwards.
inline int AnswerTempScanWizard(FTempWizard& wizard, int start, int stop, int step, int seconds, int parking) {
    wizard.StartField()->setValue(start);
    wizard.StopField()->setValue(stop);
    wizard.IncField()->setValue(step);
    wizard.RTPresetBox()->setChecked(true);
    wizard.ClickRTPreset();
    wizard.RTPresetField()->setValue(seconds);
    wizard.ParkingField()->setValue(parking);
    return wizard.StartScan() ? int(QDialog::Accepted) : int(QDialog::Rejected);
}

// A point-by-point map into `file`, a second of run time a point, no prompt before it and the
// lifetimes worked out as it goes.
inline int AnswerMapWizard(FMicroScanWizard& wizard, const QString& file) {
    wizard.SetFileName(file);
    wizard.SetAcquirePrompt(false);
    wizard.SetRTPresetDecay(1.0f);
    wizard.SetPeakPresetDecay(0);
    wizard.SetProcLifetime(true);
    return int(QDialog::Accepted);
}
