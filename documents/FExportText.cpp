#include "FExportText.h"
#include "ScreenshotRegistry.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

FExportText::FExportText(qint32 channels, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Export Text Options"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* info = new QLabel(QStringLiteral("Data will be exported as (channel number, data value) pairs.  Please select "
                                           "the data range that you wish to export."),
                            this);
    info->setObjectName(QStringLiteral("lblInfo"));
    info->setWordWrap(true);
    info->setMinimumWidth(320);
    // The curve's length as a count of channels: a "K" after it read as thousands of them.
    optRange[0] = new QRadioButton(QStringLiteral("Full data range (%1 channels)").arg(channels), this);
    optRange[1] = new QRadioButton(QStringLiteral("Current zoom range"), this);
    optRange[0]->setChecked(true);
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { ButtonClick(0); });
    connect(cancel, &QPushButton::clicked, this, [this] { ButtonClick(1); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(info);
    layout->addWidget(optRange[0]);
    layout->addWidget(optRange[1]);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void FExportText::ButtonClick(int index) {
    if (index == 0) {
        FullRange = optRange[0]->isChecked();
        accept();
    } else {
        reject();
    }
}

void FExportText::reject() {
    Cancel = true;
    QDialog::reject();
}

namespace {
[[maybe_unused]] const bool kFExportTextScreenshot =
    ScreenshotRegistry::Register(QStringLiteral("FExportText"), [] { return new FExportText(1024); });
}
