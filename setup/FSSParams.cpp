/*
 * Extends ScanParamsDialog for the steady-state scan. It adds a dwell list for the TDC card,
 * enables one option per valid monochromator and picks which one opens. LoadMono keeps the list in
 * step with the dwell box. ShownValues replaces the box's dwell with the list's dwell when the
 * card is present. Apply checks the values, then saves them together with the chosen
 * monochromator.
 */
#include "FSSParams.h"
#include "IDevices.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "Prompt.h"
#include "QtPrompt.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

FSSParams::FSSParams(IDevices& devices, bool tdcCard, QWidget* parent)
    : ScanParamsDialog(devices, QStringLiteral("Settings\\SS"), QStringLiteral("Steady State"), parent), m_tdcCard(tdcCard) {
    MDebug::Log(QStringLiteral("FSSParams.Form_Load: ..."));
    setWindowTitle(QStringLiteral("Steady State Parameters"));
    // The window manager does not widen the window for its caption.
    setMinimumWidth(Ui::TitleBoxWidth(windowTitle()));
    cboDwell = new QComboBox(fraParams);
    cboDwell->addItems({QStringLiteral("0.1s"), QStringLiteral("1.0s"), QStringLiteral("10s")});
    m_paramsGrid->addWidget(cboDwell, 3, 1);
    // Made after the buttons, it is put where it is shown: Tab reaches it after the step, not after Cancel.
    QWidget::setTabOrder(cwDwell, cboDwell);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraMono);
    layout->addWidget(fraParams);
    layout->addLayout(buttons);

    int enabled = 0, only = -1;
    // Devices 1 to 3 map to options 0 to 2. only ends as the last valid index, which is the one
    // used when exactly one is valid.
    for (int i = 0; i < 3; ++i) {
        const bool valid = devices.Valid(i + 1);
        optSSMono(i)->setEnabled(valid);
        if (valid) {
            ++enabled;
            only = i;
        }
    }
    if (enabled == 1) {
        ChooseMono(only);
    } else if (enabled > 1) {
        // The saved choice is used only if it names a device that is still valid. For example,
        // Selected = 2 with device 3 invalid leaves the parameters disabled until the user picks
        // one.
        const int chosen = Vb::CInt(MGlobals::GetSetting(VersionInfo::Title(), m_section, QStringLiteral("Selected"), 0));
        if (chosen >= 0 && chosen <= 2 && devices.Valid(chosen + 1)) ChooseMono(chosen);
        else fraParams->setEnabled(false);
    } else {
        fraParams->setEnabled(false);
    }
    // With no valid monochromator, OK is disabled, so nothing can be saved.
    if (enabled == 0) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("Automatic Steady State measurements cannot be performed.\n"
                                                    "There are no computer controlled monochromators on this system."),
                                     Ui::Critical, QStringLiteral("Steady State"));
        cmdOK->setEnabled(false);
    }
    // With the TDC card, the list replaces the box and the reverse count mode is hidden.
    cwDwell->setVisible(!tdcCard);
    cboDwell->setVisible(tdcCard);
    chkRevMode->setVisible(!tdcCard);
    TakeOpeningChoice({"Selected"});
    MDebug::Log(QStringLiteral("FSSParams.Form_Load: OK"));
}

void FSSParams::LoadMono(int index) {
    ScanParamsDialog::LoadMono(index);
    const double dwell = cwDwell->value();
    // Exact matches only: a dwell that is not 0.1, 1 or 10 leaves the list where it was.
    if (dwell == 0.1) cboDwell->setCurrentIndex(0);
    else if (dwell == 1.0) cboDwell->setCurrentIndex(1);
    else if (dwell == 10.0) cboDwell->setCurrentIndex(2);
    MDebug::Log(QStringLiteral("FSSParams.optSSMono_Click: OK"));
}

std::vector<ScanParamsDialog::ShownValue> FSSParams::ShownValues() const {
    std::vector<ShownValue> values = ScanParamsDialog::ShownValues();
    if (m_tdcCard) {
        // The hub's TDC card counts for one of three dwells, chosen in the list in place of the box.
        const char* dwell[3] = {"0.1", "1", "10"};
        for (ShownValue& v : values)
            if (std::strcmp(v.first, "Dwell") == 0) v.second = QString::fromLatin1(dwell[std::max(0, cboDwell->currentIndex())]);
    }
    return values;
}

bool FSSParams::Apply() {
    // With no monochromator chosen nothing is saved, and Apply returns false.
    if (m_selected < 0) return false;
    if (!CheckWavelengths()) return false;
    SaveShown({"Selected"});
    MDebug::Log(QStringLiteral("FSSParams.Apply: OK"));
    return true;
}
