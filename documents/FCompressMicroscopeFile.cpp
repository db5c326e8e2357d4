#include "FCompressMicroscopeFile.h"
#include "ScreenshotRegistry.h"
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

FCompressMicroscopeFile::FCompressMicroscopeFile(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Save compressed data"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* text = new QLabel(QStringLiteral("You can compress the time range of your data or you can compress the measurement "
                                           "resolution.       Please choose how you would like to save this file from the "
                                           "options below."),
                            this);
    text->setWordWrap(true);
    text->setFrameShape(QFrame::Panel);
    text->setFrameShadow(QFrame::Sunken);
    text->setMargin(6);
    chkTimeCompression =
        new QCheckBox(QStringLiteral("Time compression (adjacent channels will be summed) by a factor of:"), this);
    chkTimeCompression->setObjectName(QStringLiteral("chkTimeCompression"));
    chkSpatialCompression =
        new QCheckBox(QStringLiteral("Spatial compression (adjacent measurement points will be summed) by a factor of:"), this);
    chkSpatialCompression->setObjectName(QStringLiteral("chkSpatialCompression"));
    cboTimeCompressionFactor = new QComboBox(this);
    cboTimeCompressionFactor->setObjectName(QStringLiteral("cboTimeCompressionFactor"));
    cboSpatialCompressionFactor = new QComboBox(this);
    cboSpatialCompressionFactor->setObjectName(QStringLiteral("cboSpatialCompressionFactor"));
    for (QComboBox* list : {cboTimeCompressionFactor, cboSpatialCompressionFactor}) {
        for (int power = 1; power <= 3; ++power) list->addItem(QString::number(1 << power));
        list->setCurrentIndex(0);
    }
    connect(cboTimeCompressionFactor, &QComboBox::activated, this, &FCompressMicroscopeFile::TimeFactorChosen);
    connect(cboSpatialCompressionFactor, &QComboBox::activated, this, &FCompressMicroscopeFile::SpatialFactorChosen);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(ok, &QPushButton::clicked, this, &FCompressMicroscopeFile::OkClicked);
    connect(cancel, &QPushButton::clicked, this, &FCompressMicroscopeFile::CancelClicked);

    auto* choices = new QGridLayout;
    choices->addWidget(chkTimeCompression, 0, 0);
    choices->addWidget(cboTimeCompressionFactor, 0, 1);
    choices->addWidget(chkSpatialCompression, 1, 0);
    choices->addWidget(cboSpatialCompressionFactor, 1, 1);
    // Tab goes along each row: a box, then its factor.
    QWidget::setTabOrder(chkTimeCompression, cboTimeCompressionFactor);
    QWidget::setTabOrder(cboTimeCompressionFactor, chkSpatialCompression);
    QWidget::setTabOrder(chkSpatialCompression, cboSpatialCompressionFactor);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(choices);
    layout->addLayout(buttons);
    text->setMinimumWidth(520);
}

void FCompressMicroscopeFile::TimeFactorChosen(int index) { TimeCompressionFactor = static_cast<qint16>(1 << (index + 1)); }
void FCompressMicroscopeFile::SpatialFactorChosen(int index) { SpatialCompressionFactor = static_cast<qint16>(1 << (index + 1)); }

void FCompressMicroscopeFile::OkClicked() {
    TimeCompressionFactor = chkTimeCompression->isChecked() ? static_cast<qint16>(1 << (cboTimeCompressionFactor->currentIndex() + 1))
                                                           : qint16(1);
    SpatialCompressionFactor = chkSpatialCompression->isChecked()
                                   ? static_cast<qint16>(1 << (cboSpatialCompressionFactor->currentIndex() + 1))
                                   : qint16(1);
    m_cancel = false;
    accept();
}

void FCompressMicroscopeFile::CancelClicked() {
    m_cancel = true;
    QDialog::reject();
}

void FCompressMicroscopeFile::reject() {
    // Esc and the window's close button count as Cancel.
    m_cancel = true;
    QDialog::reject();
}

void FCompressMicroscopeFile::closeEvent(QCloseEvent* event) {
    // Closing the window through its control menu counts as Cancel.
    m_cancel = true;
    QDialog::closeEvent(event);
}

namespace {
[[maybe_unused]] const bool kFCompressMicroscopeFileScreenshot =
    ScreenshotRegistry::Register(QStringLiteral("FCompressMicroscopeFile"), [] { return new FCompressMicroscopeFile; });
}
