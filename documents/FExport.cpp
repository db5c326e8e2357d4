#include "FExport.h"
#include "Prompt.h"
#include "ScreenshotRegistry.h"
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

FExport::FExport(qint32 dataSize, bool zoomOffered, QWidget* parent) : QDialog(parent), m_zoomOffered(zoomOffered) {
    setWindowTitle(QStringLiteral("Export Options"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* banner = new QWidget(this);
    banner->setObjectName(QStringLiteral("picInfo"));
    banner->setAutoFillBackground(true);
    QPalette pal = banner->palette();
    pal.setColor(QPalette::Window, Qt::white);
    banner->setPalette(pal);
    auto* info = new QLabel(QStringLiteral("The data range of the current DAQ card is greater than 4K channels.  "
                                           "Traditional QTM v4.2 format files must be less than 4K channels to be usable "
                                           "with the QTM v4.2 DOS analysis software.  Please choose how you would like to "
                                           "export this file from the options below."),
                            banner);
    info->setObjectName(QStringLiteral("lblInfo"));
    info->setWordWrap(true);
    info->setMinimumWidth(380);
    auto* bannerLayout = new QVBoxLayout(banner);
    bannerLayout->addWidget(info);

    auto* frame = new QGroupBox(QStringLiteral("Export Options:"), this);
    optExport[0] = new QRadioButton(QStringLiteral("Save as full range (will not be usable with v4.2 DOS software)"), frame);
    optExport[1] = new QRadioButton(QStringLiteral("Compress the data (adjacent channels will be summed)"), frame);
    optExport[2] = new QRadioButton(QStringLiteral("Save a range of the data:"), frame);
    optRange[0] = new QRadioButton(QStringLiteral("Manually select range:"), frame);
    optRange[1] = new QRadioButton(QStringLiteral("Use current zoom range"), frame);
    auto* exportGroup = new QButtonGroup(this);
    auto* rangeGroup = new QButtonGroup(this);
    for (QRadioButton* b : optExport) exportGroup->addButton(b);
    for (QRadioButton* b : optRange) rangeGroup->addButton(b);
    optExport[0]->setChecked(true);
    optRange[0]->setChecked(true);
    cwLower = new QSpinBox(frame);
    cwUpper = new QSpinBox(frame);
    for (QSpinBox* s : {cwLower, cwUpper}) s->setRange(1, std::max(1, dataSize));
    cwUpper->setValue(std::min(4095, std::max(1, dataSize)));
    m_lowerLabel = new QLabel(QStringLiteral("Lower Channel:"), frame);
    m_upperLabel = new QLabel(QStringLiteral("Upper Channel:"), frame);
    auto* grid = new QGridLayout(frame);
    grid->addWidget(optExport[0], 0, 0, 1, 4);
    grid->addWidget(optExport[1], 1, 0, 1, 4);
    grid->addWidget(optExport[2], 2, 0, 1, 4);
    grid->addWidget(optRange[0], 3, 1, 1, 3);
    grid->addWidget(m_lowerLabel, 4, 2);
    grid->addWidget(cwLower, 4, 3);
    grid->addWidget(m_upperLabel, 5, 2);
    grid->addWidget(cwUpper, 5, 3);
    grid->addWidget(optRange[1], 6, 1, 1, 3);
    // The channels belong to the manual range: Tab reaches them before the zoom range below them.
    QWidget::setTabOrder(optRange[0], cwLower);
    QWidget::setTabOrder(cwLower, cwUpper);
    QWidget::setTabOrder(cwUpper, optRange[1]);
    grid->setColumnMinimumWidth(0, 16);
    grid->setColumnMinimumWidth(1, 16);
    for (QRadioButton* b : optExport) connect(b, &QRadioButton::toggled, this, [this] { OptionsChanged(); });
    for (QRadioButton* b : optRange) connect(b, &QRadioButton::toggled, this, [this] { OptionsChanged(); });

    auto* save = new QPushButton(QStringLiteral("&Save"), this);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, [this] { ButtonClick(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { ButtonClick(0); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(banner);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    OptionsChanged();
}

void FExport::OptionsChanged() {
    const bool range = optExport[2]->isChecked();
    if (!m_zoomOffered && optRange[1]->isChecked()) optRange[0]->setChecked(true);
    optRange[0]->setEnabled(range);
    optRange[1]->setEnabled(range && m_zoomOffered);
    const bool manual = range && optRange[0]->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(cwLower), static_cast<QWidget*>(cwUpper),
                       static_cast<QWidget*>(m_lowerLabel), static_cast<QWidget*>(m_upperLabel)})
        w->setEnabled(manual);
}

bool FExport::ButtonClick(int index) {
    if (index != 1) {
        reject();
        return true;
    }
    FullRange = Compress = ManualRange = ZoomedRange = false;
    RangeLower = RangeUpper = -1;
    if (optExport[0]->isChecked()) {
        FullRange = true;
    } else if (optExport[1]->isChecked()) {
        Compress = true;
    } else if (optRange[0]->isChecked()) {
        const qint32 lower = cwLower->value(), upper = cwUpper->value();
        if (lower >= upper) {
            Ui::Prompt::Current().MsgBox(QStringLiteral("Upper limit on range must be greater than lower limit."),
                                         Ui::Information, QStringLiteral("Export"));
            return false;
        }
        if (upper - lower > 4094) {
            Ui::Prompt::Current().MsgBox(QStringLiteral("Total range must be less than 4096."), Ui::Information,
                                         QStringLiteral("Export"));
            return false;
        }
        ManualRange = true;
        RangeLower = lower;
        RangeUpper = upper;
    } else {
        ZoomedRange = true;
    }
    accept();
    return true;
}

void FExport::reject() {
    Cancel = true;
    QDialog::reject();
}

namespace {
[[maybe_unused]] const bool kFExportScreenshot =
    ScreenshotRegistry::Register(QStringLiteral("FExport"), [] {
        auto* d = new FExport(8192, true);
        d->optExport[2]->setChecked(true);
        return d;
    });
}
