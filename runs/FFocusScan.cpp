/*
 * Builds the focus scan's small modeless window and turns its buttons, Escape and the close box
 * into the two flags the scan reads. The constructor lays out a banner, a status label, the
 * progress bar, Start and Cancel, then wires the two buttons to StartClick and CancelClick.
 * CancelClick acts on fInput: after Start it only raises fCancel, and before Start it sets both
 * flags and hides the window. Two screenshot factories are registered when the program loads: one
 * shows the idle window and one shows it mid-scan.
 */
#include "FFocusScan.h"
#include "DialogBanner.h"
#include "ScreenshotRegistry.h"
#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

FFocusScan::FFocusScan(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("FFocusScan"));
    setWindowTitle(QStringLiteral("Focus Scan"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/tools/FocusScan.svg")));
    setModal(false);
    auto* banner = MakeDialogBanner(this, QStringLiteral(":/icons/tools/FocusScan.svg"),
                                    QStringLiteral("This wizard will optimise the position of the focusing mechanisms to "
                                                   "give the greatest counts per second."));
    lblScanInfo = new QLabel(QStringLiteral("Waiting..."), this);
    lblScanInfo->setObjectName(QStringLiteral("lblScanInfo"));
    pbarScan = new QProgressBar(this);
    pbarScan->setObjectName(QStringLiteral("pbarScan"));
    pbarScan->setTextVisible(false);
    // Seven steps is the count for one mount. Two mounts need the maximum raised to 20, as the
    // running screenshot below does.
    pbarScan->setRange(0, 7);
    pbarScan->setValue(0);
    // The bar's thin static edge.
    pbarScan->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid palette(mid); background: palette(base); }"
                                           "QProgressBar::chunk { background: palette(highlight); }"));
    pbarScan->setFixedHeight(16);
    cmdStart = new QPushButton(QStringLiteral("&Start"), this);
    cmdStart->setObjectName(QStringLiteral("cmdStart"));
    QFont bold = cmdStart->font();
    bold.setBold(true);
    cmdStart->setFont(bold);
    cmdStart->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // The window shows the busy pointer once the scan runs; Cancel stays clickable-looking.
    cmdCancel->setCursor(Qt::ArrowCursor);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdStart);
    buttons->addWidget(cmdCancel);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 6, 10, 0);
    body->addWidget(lblScanInfo);
    body->addWidget(pbarScan);
    body->addSpacing(6);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(banner);
    layout->addLayout(body);
    setFixedWidth(380);
    // With the fixed width and SetFixedSize, the window stays 380 pixels wide, takes the height
    // its layout asks for, and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdStart, &QPushButton::clicked, this, &FFocusScan::StartClick);
    connect(cmdCancel, &QPushButton::clicked, this, &FFocusScan::CancelClick);
}

void FFocusScan::StartClick() {
    setCursor(Qt::WaitCursor);
    fInput = true;
    cmdStart->setEnabled(false);
}

void FFocusScan::CancelClick() {
    // The button is disabled at once, so a second click cannot repeat the cancel.
    cmdCancel->setText(QStringLiteral("Cancelling..."));
    cmdCancel->setEnabled(false);
    if (fInput) {
        // The scan is running: it stops at its next look.
        fCancel = true;
        return;
    }
    fInput = true;
    fCancel = true;
    // The window is hidden, not deleted, so the object stays alive for its flags to be read.
    Unload();
}

void FFocusScan::Unload() { hide(); }

void FFocusScan::keyPressEvent(QKeyEvent* e) {
    // Escape is the Cancel button: before Start the window closes, during the scan the scan
    // stops at its next look and the window shows it cancelling until then.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // Once fCancel is set, a further Escape is swallowed and does not call CancelClick again.
        if (!fCancel) CancelClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

void FFocusScan::closeEvent(QCloseEvent* e) {
    // Unlike Cancel before Start, closing from the title bar sets only fCancel and leaves fInput
    // as it was.
    fCancel = true;
    QDialog::closeEvent(e);
}

namespace {
[[maybe_unused]] const bool kFFocusScanScreenshot = ScreenshotRegistry::Register(QStringLiteral("FFocusScan"), []() -> QWidget* {
    return new FFocusScan;
});
[[maybe_unused]] const bool kFFocusScanScreenshotRunning =
    ScreenshotRegistry::Register(QStringLiteral("FFocusScan.running"), []() -> QWidget* {
        auto* d = new FFocusScan;
        // StartClick gives the running look: Start is disabled and the busy pointer shows, and the
        // bar is then set to 9 of 20 steps.
        d->StartClick();
        d->pbarScan->setMaximum(20);
        d->pbarScan->setValue(9);
        return d;
    });
} // namespace
