/*
 * Runs a three-page dialog that writes straight into the caller's Mani::Inputs: the constructor
 * resets them and opens page 1, Next stores the decay limits and opens page 2 or 3, and Finish
 * stores that page's values and accepts. Pages 1 and 2 share one pair of limit boxes, so page 2
 * opens with the limits just entered, and Back only returns to page 1. m_cancel starts True and
 * only a completed Finish clears it.
 */
#include "FAniAniWizard.h"
#include "CheckedSpinBox.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "NumberEntry.h"
#include "Prompt.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// m_dataSize is at least 2, so both limit boxes reach channel 2 and an increasing pair such as (1,
// 2) always exists; with a data size of 0 or 1, Upper could never exceed Lower.
FAniAniWizard::FAniAniWizard(Mani::Inputs& inputs, qint32 dataSize, bool gFactorCurvesValid, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_inputs(inputs), m_dataSize(std::max<qint32>(dataSize, 2)), m_gCurves(gFactorCurvesValid) {
    setObjectName(QStringLiteral("FAniAniWizard"));
    setWindowTitle(QStringLiteral("Anisotropy Wizard"));
    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);
    lblInfo->setMinimumWidth(320);
    lblLower = new QLabel(QStringLiteral("Lower:"), this);
    lblUpper = new QLabel(QStringLiteral("Upper:"), this);
    // Channel 1 at least, so a range never starts before the curves.
    auto* lower = new NumberSpinBox(this);
    lower->setObjectName(QStringLiteral("cwLower"));
    lower->setRange(1, m_dataSize);
    cwLower = lower;
    auto* upper = new NumberSpinBox(this);
    upper->setObjectName(QStringLiteral("cwUpper"));
    upper->setRange(1, m_dataSize);
    upper->setValue(m_dataSize);
    cwUpper = upper;
    lblGFactor = new QLabel(QStringLiteral("G-Factor:"), this);
    auto* g = new DecimalSpinBox(this);
    g->setObjectName(QStringLiteral("cwGFactor"));
    g->setDecimals(3);
    g->setRange(0.01, 100.0);
    g->setValue(1.0);
    cwGFactor = g;
    lblGFactor->setVisible(false);
    cwGFactor->setVisible(false);

    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdButton0"));
    cmdBack = new QPushButton(QStringLiteral("< &Back"), this);
    cmdBack->setObjectName(QStringLiteral("cmdButton1"));
    cmdBack->setEnabled(false);
    cmdNext = new QPushButton(QStringLiteral("&Next >"), this);
    cmdNext->setObjectName(QStringLiteral("cmdButton2"));
    cmdFinish = new QPushButton(QStringLiteral("&Finish"), this);
    cmdFinish->setObjectName(QStringLiteral("cmdButton3"));

    auto* grid = new QGridLayout;
    grid->addWidget(lblLower, 0, 0);
    grid->addWidget(cwLower, 0, 1);
    grid->addWidget(lblUpper, 1, 0);
    grid->addWidget(cwUpper, 1, 1);
    grid->addWidget(lblGFactor, 2, 0);
    grid->addWidget(cwGFactor, 2, 1);
    grid->setColumnStretch(2, 1);
    // Finish sits exactly where Next is: the two take turns there.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdBack);
    buttons->addWidget(cmdNext);
    buttons->addWidget(cmdFinish);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblInfo);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
    setMinimumSize(380, 190);

    connect(cmdCancel, &QPushButton::clicked, this, &FAniAniWizard::CancelWizard);
    connect(cmdBack, &QPushButton::clicked, this, &FAniAniWizard::BackStep);
    connect(cmdNext, &QPushButton::clicked, this, [this] { NextStep(); });
    connect(cmdFinish, &QPushButton::clicked, this, [this] { FinishWizard(); });

    // Because the reset comes first, a later Cancel leaves every input at its default, with
    // nothing of an earlier analysis kept.
    m_inputs = Mani::Inputs{};
    ShowStep(1);
}

void FAniAniWizard::ShowStep(int step) {
    const bool limits = step == 1 || step == 2;
    switch (step) {
    case 1:
        lblInfo->setText(QStringLiteral("Choose the limits of integration for the decay plots:"));
        break;
    case 2:
        lblInfo->setText(QStringLiteral("Choose the limits of integration for the g-factor plots:"));
        break;
    case 3:
        lblInfo->setText(QStringLiteral("Please enter a g-factor value between 0 and 1:"));
        break;
    default:
        MDebug::LogMessage(QStringLiteral("FAniAniWizard.ShowStep: invalid step number: ") + QString::number(step),
                           MDebug::Critical);
        MGlobals::FatalError(QString());
    }
    m_step = step;
    for (QWidget* w : {static_cast<QWidget*>(lblLower), static_cast<QWidget*>(lblUpper), static_cast<QWidget*>(cwLower),
                       static_cast<QWidget*>(cwUpper)})
        w->setVisible(limits);
    lblGFactor->setVisible(!limits);
    cwGFactor->setVisible(!limits);
    if (limits) {
        // The maximum is set again on each limits page, keeping both boxes within the card's
        // channels.
        cwLower->setMaximum(m_dataSize);
        cwUpper->setMaximum(m_dataSize);
    }
    cmdBack->setEnabled(step != 1);
    // Next and Finish are never both visible: Next shows only on page 1, Finish on pages 2 and 3.
    cmdNext->setVisible(step == 1);
    cmdFinish->setVisible(step != 1);
    // Return goes on: Next on the first step, Finish on the last.
    (step == 1 ? cmdNext : cmdFinish)->setDefault(true);
}

bool FAniAniWizard::LimitsIncrease() {
    // A failed commit of typed text returns False before the limits are compared.
    if (!NumberEntry::CommitFields(this)) return false;
    // Equal limits fail too: Lower 100 with Upper 100 shows the box, while Lower 100 with Upper
    // 101 passes.
    if (cwUpper->value() > cwLower->value()) return true;
    Ui::Prompt::Current().MsgBox(QStringLiteral("Upper limit must be greater than lower limit."), Ui::Information,
                                 QStringLiteral("Decay LImits"));
    return false;
}

bool FAniAniWizard::NextStep() {
    if (m_step != 1 || !LimitsIncrease()) return false;
    // The decay limits are stored before the page changes, because page 2 reuses the same two
    // boxes for the G-factor range.
    m_inputs.iAniStart = cwLower->value();
    m_inputs.iAniStop = cwUpper->value();
    ShowStep(m_gCurves ? 2 : 3);
    return true;
}

void FAniAniWizard::BackStep() { ShowStep(1); }

bool FAniAniWizard::FinishWizard() {
    // Page 2 writes only iGStart and iGStop, and page 3 only rGFactor, so the other values stay as
    // the constructor reset them.
    if (m_step == 2) {
        if (!LimitsIncrease()) return false;
        m_inputs.iGStart = cwLower->value();
        m_inputs.iGStop = cwUpper->value();
    } else if (m_step == 3) {
        if (!NumberEntry::CommitFields(this)) return false;
        m_inputs.rGFactor = static_cast<float>(cwGFactor->value());
    } else {
        return false;
    }
    // m_cancel is cleared before accept(), so anything reacting to the accepted dialog already
    // sees it finished.
    m_cancel = false;
    accept();
    return true;
}

void FAniAniWizard::CancelWizard() { reject(); }

// Cancel, Escape and the window's close box all arrive here, so each of them marks the wizard
// cancelled.
void FAniAniWizard::reject() {
    m_cancel = true;
    QDialog::reject();
}
