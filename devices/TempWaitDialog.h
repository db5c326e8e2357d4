#pragma once
// What the two temperature waits share (FTempWait, until the target is read; FTempLatencyWait,
// the stable time before an acquisition): a "Please wait..." tool window over the temperature
// controller that reads it on a timer while shown, hands each reading's text to the main
// window's TEMP panel, and ends when the wait is over or when its Cancel button, Esc or the
// close box ends it early.
#include <QDialog>
#include <functional>

class ITempControl;
class QHBoxLayout;
class QTimer;

class TempWaitDialog : public QDialog {
    Q_OBJECT
public:
    bool Cancel() const { return m_cancel; }
    // The wait has ended (over, cancelled or given up).
    bool Finished() const { return m_finished; }

    // One reading; the wait decides from it whether it is over.
    virtual void Tick() = 0;
    void CancelWait();

    void reject() override;

protected:
    // `name` names the window and its timer in the log; a tick every `tickMs` while shown.
    // `showReading` writes a reading's text into the main window's TEMP panel (may be empty).
    TempWaitDialog(const QString& name, int tickMs, ITempControl& control,
                   std::function<void(const QString&)> showReading, QWidget* owner);

    ITempControl& Control() const { return m_control; }
    void ShowReading(const QString& text) const {
        if (m_showReading) m_showReading(text);
    }
    // The row of the button that ends the wait early, right-aligned, with the given caption.
    QHBoxLayout* CancelRow(const QString& caption);
    // Ends the wait: accepted when over, rejected when cancelled.
    void Finish(bool cancel);
    // A wait that starts afresh is no longer cancelled.
    void ClearCancel() { m_cancel = false; }
    // Runs as the window is shown, before its timer starts.
    virtual void Shown() {}

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    ITempControl& m_control;
    std::function<void(const QString&)> m_showReading;
    QTimer* m_timer = nullptr;
    bool m_cancel = false;
    bool m_finished = false;
};
