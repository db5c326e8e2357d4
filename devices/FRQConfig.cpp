/*
 * Shows the configurations that CRQConfig holds and, for the one picked, which emission
 * monochromators and detectors it has; on OK it writes the user's choices back into CRQConfig.
 * Picking a list row runs ConfigClicked, which selects that configuration in CRQConfig and refills
 * the emission and detector lists. DetectorClicked keeps Detector in step with the detector list,
 * except while ConfigClicked is filling it. OK stays disabled until the first pick, and OKClick
 * reads the three controls, writes the configuration's fields and accepts.
 */
#include "FRQConfig.h"
#include "GreyedWhileWaiting.h"
#include "CRQConfig.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "MStopClose.h"
#include "QuorvaneLibrary.h"
#include "ScreenshotRegistry.h"
#include "SimQuorvane.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// Item data role under which each detector entry stores its function number; the fixed first entry
// stores 0.
constexpr int RoleFunction = Qt::UserRole;
}

FRQConfig::FRQConfig(CRQConfig& config, QWidget* parent) : QDialog(parent), m_config(config) {
    setObjectName(QStringLiteral("FRQConfig"));
    setWindowTitle(QStringLiteral("System Configuration"));
    // With CustomizeWindowHint only the listed hints apply, and no close-button hint is given.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint);

    auto* banner = new QFrame(this);
    banner->setObjectName(QStringLiteral("banner"));
    banner->setAutoFillBackground(true);
    banner->setBackgroundRole(QPalette::Base);
    banner->setFrameShape(QFrame::StyledPanel);
    auto* bannerIcon = new QLabel(banner);
    bannerIcon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    auto* bannerText = new QLabel(
        QStringLiteral("Please choose a system hardware configuration from the list of available configurations below.  "
                       "You can transform any of the existing configurations by checking the appropriate extra "
                       "configuration otions."),
        banner);
    bannerText->setWordWrap(true);
    auto* bannerRow = new QHBoxLayout(banner);
    bannerRow->addWidget(bannerIcon, 0, Qt::AlignTop);
    bannerRow->addWidget(bannerText, 1);

    m_lstConfigs = new QListWidget(this);
    m_lstConfigs->setObjectName(QStringLiteral("lstConfigs"));
    m_lstConfigs->setMaximumHeight(160);
    auto* configsLabel = new QLabel(QStringLiteral("&Available Configurations:"), this);
    configsLabel->setBuddy(m_lstConfigs);

    m_cboEmissionMono = new QComboBox(this);
    m_cboEmissionMono->setObjectName(QStringLiteral("cboEmissionMono"));
    m_cboEmissionMono->setEnabled(false);
    m_cboDetector = new QComboBox(this);
    m_cboDetector->setObjectName(QStringLiteral("cboDetector"));
    m_cboDetector->setEnabled(false);
    auto* choices = new QFormLayout;
    choices->addRow(QStringLiteral("Emission monochromator :"), m_cboEmissionMono);
    choices->addRow(QStringLiteral("Detector :"), m_cboDetector);

    m_chkBrevita = new QCheckBox(
        QStringLiteral("Use Brevita Sample Chamber Input Optics for excitation    (standard excitation devices will be "
                       "unavailable).                  This applies to Quorvane/zelk only."),
        this);
    m_chkBrevita->setObjectName(QStringLiteral("chkBrevita"));
    m_chkBrevita->setToolTip(
        QStringLiteral("And excitation monochromator, polariser and R-channel detector will be unavailable."));
    m_chkBrevita->setEnabled(false);
    // A check box caption does not wrap, so the text moves to a word-wrapping label beside the
    // box. The label takes the caption and becomes the box's buddy, and then the box's own caption
    // is cleared. The tooltip is copied to the label afterwards, so hovering over either one shows
    // it.
    auto* brevitaLabel = new QLabel(m_chkBrevita->text(), this);
    brevitaLabel->setWordWrap(true);
    brevitaLabel->setBuddy(m_chkBrevita);
    m_chkBrevita->setText(QString());
    auto* brevitaRow = new QHBoxLayout;
    brevitaRow->addWidget(m_chkBrevita, 0, Qt::AlignTop);
    brevitaRow->addWidget(brevitaLabel, 1);
    brevitaLabel->setToolTip(m_chkBrevita->toolTip());

    // OK starts disabled and is enabled by ConfigClicked. Cancel is enabled nowhere in this file,
    // which reject relies on.
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setObjectName(QStringLiteral("cmdButton0"));
    m_ok->setEnabled(false);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cmdButton1"));
    m_cancel->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(banner);
    layout->addWidget(configsLabel);
    layout->addWidget(m_lstConfigs, 1);
    layout->addLayout(choices);
    layout->addLayout(brevitaRow);
    layout->addLayout(buttons);
    // A fixed width, so the wrapped banner and option texts determine the height.
    setFixedWidth(460);

    // currentRowChanged fires for keyboard moves as well as clicks, so arrowing through the list
    // also refills the choices.
    connect(m_lstConfigs, &QListWidget::currentRowChanged, this, &FRQConfig::ConfigClicked);
    connect(m_cboDetector, &QComboBox::currentIndexChanged, this, &FRQConfig::DetectorClicked);
    connect(m_ok, &QPushButton::clicked, this, [this] { ButtonClick(0); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { ButtonClick(1); });

    // Load.
    Cancel = false;
    MStopClose::DisableClose(this);
    // Names are added in index order, so a list row equals the index passed to SetSelectedConfig.
    for (qint32 i = 0; i < m_config.NumConfigs(); ++i) m_lstConfigs->addItem(m_config.GetConfigName(i));
    adjustSize();
    // Centred on the primary screen, since the dialog may have no parent.
    if (QScreen* screen = QApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
}

FRQConfig::~FRQConfig() = default;

void FRQConfig::ConfigClicked(int row) {
    // row is -1 when the list has no current item.
    if (row < 0) return;
    // The window rests while the choices are filled; the list that was moved keeps the keys, so
    // the next arrow moves it on.
    QWidget* const keys = focusWidget();
    GreyedWhileWaiting resting(this);
    // While this is set, DetectorClicked ignores the index changes that clear and addItem cause;
    // Detector is set directly below instead.
    m_filling = true;
    m_config.SetSelectedConfig(row);

    // The emission list always starts with "None" at index 0, followed by the present
    // monochromators for functions 1 and 2 in that order. The first real monochromator is
    // preselected when there is one: with both present the list has three entries and index 1 is
    // chosen.
    m_cboEmissionMono->clear();
    m_cboEmissionMono->addItem(QStringLiteral("None"));
    for (qint32 function = 1; function <= 2; ++function)
        if (m_config.MonoPresent(function)) m_cboEmissionMono->addItem(m_config.GetMonoName(m_config.GetMonoID(function)));
    m_cboEmissionMono->setEnabled(true);
    m_cboEmissionMono->setCurrentIndex(m_cboEmissionMono->count() > 1 ? 1 : 0);

    // The detector list starts with a fixed entry carrying function 0, then each present detector
    // among functions 0 to 3 whose name is not "R", carrying its function number. If any detector
    // was added, the first is preselected and Detector takes its function; otherwise the fixed
    // entry is chosen and Detector is -1.
    m_cboDetector->clear();
    m_cboDetector->addItem(QStringLiteral("MRV-04"), 0);
    for (qint32 function = 0; function <= 3; ++function) {
        if (!m_config.SCDPresent(function)) continue;
        const QString name = m_config.GetSCDName(m_config.GetSCDID(function));
        if (name == QLatin1String("R")) continue;   // the reference channel is never the detector
        m_cboDetector->addItem(name, function);
    }
    m_cboDetector->setEnabled(true);
    if (m_cboDetector->count() > 1) {
        m_cboDetector->setCurrentIndex(1);
        Detector = m_cboDetector->itemData(1, RoleFunction).toInt();
    } else {
        m_cboDetector->setCurrentIndex(0);
        Detector = -1;
    }
    m_filling = false;
    // Enabled only after a first pick, which is also when OK becomes usable.
    m_chkBrevita->setEnabled(true);
    m_ok->setEnabled(true);
    resting.End();
    if (keys) keys->setFocus(Qt::OtherFocusReason);
}

// Reads the function stored in the chosen entry. Choosing the fixed first entry gives 0, not the
// -1 that ConfigClicked sets when that entry is the only one.
void FRQConfig::DetectorClicked(int index) {
    if (m_filling || index < 0) return;
    Detector = m_cboDetector->itemData(index, RoleFunction).toInt();
}

void FRQConfig::ButtonClick(int index) {
    switch (index) {
    case 0: OKClick(); break;
    case 1: reject(); break;
    default:
        // Any other index is logged as critical and then passed to FatalError with an empty
        // message.
        MDebug::LogMessage(QStringLiteral("FRQConfig.cmdButton_Click: Case Else, Index = ") + QString::number(index),
                           MDebug::Critical);
        MGlobals::FatalError(QString());
    }
}

// Writes the three choices in order and accepts. iEmMonoDevNum takes the emission list position,
// so the first listed monochromator gives 1, while "None" at position 0 gives -1 after two log
// lines. fUseMRV is true exactly when the detector list shows its fixed first entry.
void FRQConfig::OKClick() {
    m_config.fUseBrevitaEx = m_chkBrevita->isChecked();
    const int emission = m_cboEmissionMono->currentIndex();
    if (emission > 0) {
        m_config.iEmMonoDevNum = emission;
    } else {
        MDebug::LogMessage(QStringLiteral("FRQConfig.OKClick: neither optEmission is set to True"), MDebug::Warning);
        MDebug::LogMessage(QStringLiteral("FRQConfig.OKClick: defaulting to devnum -1"), MDebug::Information);
        m_config.iEmMonoDevNum = -1;
    }
    m_config.fUseMRV = m_cboDetector->currentIndex() == 0;
    accept();
}

void FRQConfig::reject() {
    // Escape, the Cancel button and the window's own close all end here. The program cannot go
    // on without a configuration, so Cancel is greyed; while it is, Escape and the close do
    // nothing rather than end the program.
    if (!m_cancel->isEnabled()) return;
    Cancel = true;
    QDialog::reject();
}

namespace {

// Registers a screenshot factory. The library and configuration are static, so the references the
// dialog holds stay valid. Selecting row 0 goes through currentRowChanged into ConfigClicked, so
// the shot shows filled lists and an enabled OK.
[[maybe_unused]] const bool kFRQConfigScreenshot = ScreenshotRegistry::Register(QStringLiteral("FRQConfig"), []() -> QWidget* {
    static Quorvane::SimQuorvaneLibrary library(
        Quorvane::SimQuorvaneDescription::Read(QLatin1String(Quorvane::DemoSpectrometerPath)));
    static CRQConfig config(library);
    auto* dialog = new FRQConfig(config);
    dialog->ConfigList()->setCurrentRow(0);
    return dialog;
});

} // namespace
