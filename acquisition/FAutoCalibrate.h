#pragma once
// "Calibrate": shows the listing of the time-calibration fit (banner, settings, markers found,
// the calibration in ns per channel and its deviation, or why it failed) and asks whether to
// keep the result. Cancel reads False after OK and True after Cancel, Escape (acted on when
// the key is let go, wherever the focus is) or closing the window.
#include <QDialog>

class QListWidget;
class QPushButton;

class FAutoCalibrate : public QDialog {
    Q_OBJECT
public:
    explicit FAutoCalibrate(QWidget* parent = nullptr);

    bool Cancel() const { return m_cancel; }

    // The list the fit writes its lines into.
    QListWidget* List() const { return m_list; }
    QPushButton* OKButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancelButton; }

    // The two buttons as their clicks arrive: each sets Cancel and closes the dialog.
    void OKClick();
    void CancelClick();

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    QListWidget* m_list = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancelButton = nullptr;
    bool m_cancel = true;
};
