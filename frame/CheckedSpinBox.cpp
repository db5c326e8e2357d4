#include "CheckedSpinBox.h"
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <type_traits>

template <class SpinBox>
CheckedSpinBox<SpinBox>::CheckedSpinBox(QWidget* parent) : SpinBox(parent) {
    // A refused text corrected (or replaced by the form) is drawn as usual again.
    QObject::connect(this->lineEdit(), &QLineEdit::textChanged, this, [this] {
        if (m_refused && CheckText().Taken()) MarkRefused(false);
    });
}

template <class SpinBox>
NumberEntry::Limits CheckedSpinBox<SpinBox>::Limits() const {
    NumberEntry::Limits limits;
    limits.Min = static_cast<double>(this->minimum());
    limits.Max = static_cast<double>(this->maximum());
    if constexpr (std::is_same_v<SpinBox, QDoubleSpinBox>) limits.Whole = this->decimals() == 0;
    else limits.Whole = true;
    limits.Unit = this->suffix().trimmed();
    if (limits.Unit.isEmpty()) limits.Unit = m_unit;
    return limits;
}

template <class SpinBox>
NumberEntry::Result CheckedSpinBox<SpinBox>::CheckText() const {
    // Only what the user typed is checked: a box the program filled (or has not filled yet)
    // holds its value.
    if (!this->lineEdit()->isModified()) return {static_cast<double>(this->value()), QString()};
    return CheckOf(this->lineEdit()->displayText());
}

template <class SpinBox>
NumberEntry::Result CheckedSpinBox<SpinBox>::CheckOf(const QString& text) const {
    QString copy = text;
    int pos = 0;
    const bool qtTakes = SpinBox::validate(copy, pos) == QValidator::Acceptable;
    // The box's special value text ("Log") is its minimum.
    if (qtTakes && !this->specialValueText().isEmpty() && copy == this->specialValueText())
        return {static_cast<double>(this->valueFromText(copy)), QString()};
    // The number as typed, without the box's own prefix and suffix, in the box's locale.
    QString number = text;
    const QString prefix = this->prefix();
    const QString suffix = this->suffix();
    if (!prefix.isEmpty() && number.startsWith(prefix)) number.remove(0, prefix.size());
    if (!suffix.isEmpty() && number.endsWith(suffix)) number.chop(suffix.size());
    const NumberEntry::Result checked = NumberEntry::Check(number, Limits(), this->locale());
    // Qt's own reading is taken only where the check takes the text too: a box of steps
    // reads a typed value to its nearest step.
    if (checked.Taken() && qtTakes) return {static_cast<double>(this->valueFromText(copy)), QString()};
    return checked;
}

template <class SpinBox>
bool CheckedSpinBox<SpinBox>::CommitTyped() {
    const NumberEntry::Result r = CheckText();
    if (r.Taken()) {
        MarkRefused(false);
        Take(*r.Value);
        return true;
    }
    MarkRefused(true);
    NumberEntry::Reveal(this);
    NumberEntry::Refuse(r.Refusal, this->window()->windowTitle());
    this->setFocus(Qt::OtherFocusReason);
    this->selectAll();
    return false;
}

template <class SpinBox>
QValidator::State CheckedSpinBox<SpinBox>::validate(QString& input, int& pos) const {
    // Every key reaches the box; whether the text is taken is the check's to say. A box that
    // follows the keys takes a text only where the check does.
    const QValidator::State state = SpinBox::validate(input, pos);
    if (state == QValidator::Acceptable && !CheckOf(input).Taken()) return QValidator::Intermediate;
    return state == QValidator::Invalid ? QValidator::Intermediate : state;
}

template <class SpinBox>
void CheckedSpinBox<SpinBox>::fixup(QString&) const {
    // Nothing is corrected behind the user's back.
}

template <class SpinBox>
void CheckedSpinBox<SpinBox>::TakeAsLeaving() {
    const NumberEntry::Result r = CheckText();
    MarkRefused(!r.Taken());
    if (r.Taken()) Take(*r.Value);
}

template <class SpinBox>
void CheckedSpinBox<SpinBox>::focusOutEvent(QFocusEvent* event) {
    TakeAsLeaving();
    if (!m_refused) {
        SpinBox::focusOutEvent(event);
        return;
    }
    // The box's own focus-out would put the last value back: the typed text stays, refused.
    static_cast<QObject*>(this->lineEdit())->event(event);
    this->QWidget::focusOutEvent(event);
}

template <class SpinBox>
void CheckedSpinBox<SpinBox>::hideEvent(QHideEvent* event) {
    // Hidden with its page (another tab or panel): a refused text stays for the commit to find.
    if (!CheckText().Taken()) {
        this->QWidget::hideEvent(event);
        return;
    }
    SpinBox::hideEvent(event);
}

template <class SpinBox>
void CheckedSpinBox<SpinBox>::showEvent(QShowEvent* event) {
    // Shown again with its page: the box's own showing would write its value over the text.
    if (!CheckText().Taken()) {
        this->QWidget::showEvent(event);
        return;
    }
    SpinBox::showEvent(event);
}

template <class SpinBox>
void CheckedSpinBox<SpinBox>::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const NumberEntry::Result r = CheckText();
        if (!r.Taken()) {
            // Refused: the message, and the box keeps the focus (the form's default button
            // does not see this Enter).
            CommitTyped();
            event->accept();
            return;
        }
        Take(*r.Value);
    }
    SpinBox::keyPressEvent(event);
}

template <class SpinBox>
void CheckedSpinBox<SpinBox>::changeEvent(QEvent* event) {
    // A box the form disables is not read as typed: it shows its value again.
    if (event->type() == QEvent::EnabledChange && !this->isEnabled() && m_refused) {
        MarkRefused(false);
        this->interpretText();
    }
    SpinBox::changeEvent(event);
}

template <class SpinBox>
void CheckedSpinBox<SpinBox>::Take(double value) {
    if constexpr (std::is_same_v<SpinBox, QDoubleSpinBox>) this->setValue(value);
    else this->setValue(static_cast<int>(value));
}

template <class SpinBox>
void CheckedSpinBox<SpinBox>::MarkRefused(bool refused) {
    if (m_refused == refused) return;
    m_refused = refused;
    QPalette palette = this->palette();
    if (refused) palette.setColor(QPalette::Text, Qt::red);
    this->lineEdit()->setPalette(palette);
}

template class CheckedSpinBox<QSpinBox>;
template class CheckedSpinBox<QDoubleSpinBox>;
