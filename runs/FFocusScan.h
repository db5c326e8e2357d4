#pragma once
// "Focus Scan": the start, progress and cancel window of the focus scan. It is shown modeless;
// the scan waits (yielding to the message loop) until the user presses Start or cancels, then
// drives the progress bar and looks at the cancel flag between moves, and closes the window
// at the end.
//
// Start sets fInput and shows the busy pointer (Cancel keeps the arrow). Cancel before Start
// sets fInput and fCancel and closes the window; Cancel after Start only sets fCancel, and the
// scan stops at its next look. Escape is Cancel; the title bar's close sets fCancel and closes it.
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class FFocusScan : public QDialog {
    Q_OBJECT
public:
    explicit FFocusScan(QWidget* parent = nullptr);

    // The user answered with Start or Cancel.
    bool fInput = false;
    // A cancel was asked for (before or during the scan).
    bool fCancel = false;
    bool Cancel() const { return fCancel; }

    // The bar the scan drives (maximum 20 for two mounts, 7 for one; +1 per step).
    QProgressBar* pbarScan = nullptr;
    QLabel* lblScanInfo = nullptr;
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdCancel = nullptr;

    void StartClick();
    void CancelClick();
    // Hides the window (it stays alive until the scan that made it ends).
    void Unload();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
};
