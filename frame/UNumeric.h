#pragma once
// A number with its unit in a text box beside an up-down control (the optics dialog uses one
// per monochromator for wavelengths in nm). UNumericModel holds the rules (what typing, the
// arrow keys, Enter and leaving the box do) and raises its events through callbacks, so tests
// drive it without widgets; UNumeric is the widget that feeds it keys and focus changes.
// A typed text goes through the number check (NumberEntry): one that is no number or lies
// outside the limits is not taken and stays in the box for correction; Enter and the form's
// commit show the message with the range.
#include "CheckedField.h"
#include <QString>
#include <QWidget>
#include <functional>

class QLineEdit;
class QToolButton;

class UNumericModel {
public:
    // ChangeEvent and EnterKeyPressEvent of the control.
    std::function<void()> OnChange;
    std::function<void()> OnEnterKeyPress;

    void SetUnits(const QString& units);
    void SetMinMax(qint32 min, qint32 max);
    // The up-down takes CLng(value) (its change runs when the whole number changes), then the
    // value itself is kept, fraction and all.
    void SetValue(float value);
    float GetValue() const { return m_value; }

    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }

    const QString& Units() const { return m_units; }
    qint32 Min() const { return m_min; }
    qint32 Max() const { return m_max; }
    qint32 SpinValue() const { return m_spin; }

    // The text box's contents; the widget writes what the user typed here.
    const QString& Text() const { return m_text; }
    void SetText(const QString& text) { m_text = text; }
    // True after a step that selects the whole text (focus in, refused entry); the widget
    // clears it once it has selected.
    bool SelectAllRequested() const { return m_selectAll; }
    void ClearSelectAllRequest() { m_selectAll = false; }

    // The up-down moved (by its buttons or by the arrow keys) to a new whole number.
    void SpinChanged(qint32 newValue);
    // Up-down buttons: one step within Min..Max; at a limit nothing happens.
    void SpinUp();
    void SpinDown();
    // The text box got the focus: the number alone, selected.
    void FocusIn();
    // Keys in the text box.
    void KeyUp();
    void KeyDown();
    void KeyEnter();
    void OtherKey();
    // Takes the typed text (on Enter and when the box loses the focus). Returns false when it
    // was refused: the value stays as it was, the typed text stays in the box (selected when
    // the box keeps the focus) and Refusal() says why.
    bool Accept(bool leaving = false);
    // Why the last typed text was refused; empty when it was taken.
    const QString& Refusal() const { return m_refusal; }

private:
    void RaiseChange() { if (OnChange) OnChange(); }
    QString NumberWithUnits(const QString& number) const;

    QString m_units;
    QString m_text;
    QString m_refusal;
    qint32 m_min = 0;
    qint32 m_max = 100;      // the up-down's limits before the host sets its own
    qint32 m_spin = 0;
    float m_value = 0.0f;
    bool m_enabled = true;
    bool m_selectAll = false;
};

class UNumeric : public QWidget, public CheckedField {
    Q_OBJECT
public:
    explicit UNumeric(QWidget* parent = nullptr);

    void SetUnits(const QString& units);
    void SetMinMax(qint32 min, qint32 max);
    void SetValue(float value);
    float GetValue() const { return m_model.GetValue(); }
    bool Enabled() const { return m_model.Enabled(); }
    void SetEnabled(bool enabled);

    UNumericModel& Model() { return m_model; }
    QLineEdit* TextBox() const { return m_txtValue; }
    QToolButton* UpButton() const { return m_up; }
    QToolButton* DownButton() const { return m_down; }

    // The form's commit: a typed text not yet taken is checked now.
    bool CommitTyped() override;
    void TakeAsLeaving() override;

signals:
    void ChangeEvent();
    void EnterKeyPressEvent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SyncText();
    void ShowRefusal();

    UNumericModel m_model;
    bool m_typed = false;   // the user typed since the model last took or set the text
    QLineEdit* m_txtValue;
    QToolButton* m_up;
    QToolButton* m_down;
};
