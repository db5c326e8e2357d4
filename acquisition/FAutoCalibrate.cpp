/*
 * Builds the calibration dialog: a fixed 420 by 300 window with a list for the fit's lines above
 * OK and Cancel, and records in m_cancel how it closed. Every route except OK ends in CancelClick,
 * because reject and the Escape release both call it. A screenshot factory fills the list with a
 * sample fit listing.
 */
#include "FAutoCalibrate.h"
#include "ScreenshotRegistry.h"
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

FAutoCalibrate::FAutoCalibrate(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Calibrate"));
    // A fixed dialog without the help button; as a child of its owner it stays off the task bar.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    m_list = new QListWidget(this);
    // A fixed-pitch font keeps the padded "name = value" columns of the listing lined up.
    m_list->setFont(QFont(QStringLiteral("Courier New"), 9));
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    m_ok->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    setFixedSize(420, 300);

    connect(m_ok, &QPushButton::clicked, this, &FAutoCalibrate::OKClick);
    connect(m_cancelButton, &QPushButton::clicked, this, &FAutoCalibrate::CancelClick);
}

void FAutoCalibrate::OKClick() {
    m_cancel = false;
    done(QDialog::Accepted);
}

void FAutoCalibrate::CancelClick() {
    m_cancel = true;
    done(QDialog::Rejected);
}

// Sends the close button and every other reject through CancelClick, so m_cancel is set before the
// dialog ends.
void FAutoCalibrate::reject() { CancelClick(); }

void FAutoCalibrate::keyPressEvent(QKeyEvent* event) {
    // Escape acts when it is let go (keyReleaseEvent), not here.
    if (event->key() == Qt::Key_Escape) {
        // Swallowing the press stops QDialog from rejecting on it, which would close the dialog
        // before the release arrives.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FAutoCalibrate::keyReleaseEvent(QKeyEvent* event) {
    // Auto-repeat releases from a held key are ignored, so only the real release cancels.
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        event->accept();
        CancelClick();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

namespace {
// The listing of a successful fit on a comb of 20 markers.
[[maybe_unused]] const bool kFAutoCalibrateScreenshot = ScreenshotRegistry::Register(QStringLiteral("FAutoCalibrate"), []() -> QWidget* {
    auto* d = new FAutoCalibrate;
    const char* const lines[] = {"Valdane Corvel Aslit STATS Version 6.01", "", "Least squares time calibration", "",
                                 "Calibration filename = Internal data", "Time between markers = 10 ns",
                                 "Number of markers    =  20", "Calibration          =  .0244141 ns/ch",
                                 "Standard Deviation   =  .0012 %", ""};
    for (const char* l : lines) d->List()->addItem(QString::fromLatin1(l));
    return d;
});
} // namespace
