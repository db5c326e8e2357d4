#pragma once
// "Brevita Settings": the pulsed LED source on the hub. It sets the source's repetition rate,
// sync delay and sync mode (marked as changed, sent with Apply or OK), switches its output
// (at once) and manages the password that guards switching the output on. Every value goes
// through the hub's LED members, which send the commands and keep the settings; the dialog
// stores nothing.
//
// The password never stays in the dialog: the box is cleared after every use, and a typed
// text is only ever handed to the hub's check (HasBVPassword, CheckBVPassword) or to
// SetBVPassword, which keeps a salted hash. Nothing the user types is logged or shown.
#include <QDialog>
#include <QList>
#include <QString>
#include <functional>
#include <utility>

class IKVHub;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

struct BrevitaSurroundings {
    IKVHub* Hub = nullptr;
    // The main window's hardware tree after a change was sent.
    std::function<void()> UpdateHardwareTree;
};

class FBrevita : public QDialog {
    Q_OBJECT
public:
    // The control that gets the focus once the dialog shows.
    enum Focus : qint32 { FocusRate = 0, FocusPassword = 1, FocusDelay = 2 };

    explicit FBrevita(BrevitaSurroundings around, QWidget* parent = nullptr);
    ~FBrevita() override;

    // The rate list's entries and their rates in Hz, fastest first.
    static const QList<std::pair<QString, qint32>>& Rates();

    void SetFocusOn(qint32 focus) { m_focusOn = focus; }
    qint32 FocusOn() const { return m_focusOn; }
    // True when the dialog was left with Cancel, Esc or the close box.
    bool Cancel() const { return m_cancel; }

    // Apply's work (OK does the same and closes). A typed delay the number check refuses is
    // not sent: false, and the dialog stays open with the delay box for its correction.
    bool Apply();
    void OK();
    // The output button switched on or off (by a click, or a test).
    void OutputSwitched(bool on);
    // The Change/Assign button.
    void ChangePassword();

    QComboBox* RateList() const { return m_rate; }
    QSpinBox* DelayField() const { return m_delay; }
    QRadioButton* InternalOption() const { return m_internal; }
    QRadioButton* ExternalOption() const { return m_external; }
    QPushButton* OutputButton() const { return m_output; }
    QLineEdit* PasswordBox() const { return m_password; }
    QPushButton* PasswordButton() const { return m_passwordButton; }
    QPushButton* OKButton() const { return m_ok; }
    QPushButton* ApplyButton() const { return m_apply; }
    QPushButton* CancelButton() const { return m_cancelButton; }

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Load();
    void SetAllEnabled(bool enabled);
    void ShowOutput(bool on);
    void ShowPasswordSet(bool set);
    void ClearPassword();
    void RefreshTree();
    IKVHub& Hub() const;

    BrevitaSurroundings m_around;
    qint32 m_focusOn = FocusRate;
    bool m_cancel = false;
    bool m_loading = false;
    bool m_rateChanged = false, m_syncChanged = false, m_delayChanged = false;

    QComboBox* m_rate = nullptr;
    QSpinBox* m_delay = nullptr;
    QRadioButton* m_internal = nullptr;
    QRadioButton* m_external = nullptr;
    QPushButton* m_output = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_passwordButton = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
