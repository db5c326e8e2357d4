#pragma once
// A spin box whose typed text goes through the number check (NumberEntry) instead of Qt's
// silent corrections: a key that takes the text out of range is not swallowed (400 does not
// become 40 in a box up to 360), leaving the box does not put the last value back, and a text
// Qt would read as another number ("3,5" as 35 where ',' groups digits) is not taken. A text
// that does not pass stays in the box, drawn in red, and its value is not taken; Enter in the
// box, and the form's commit (NumberEntry::CommitFields, run by OK, Apply or Next), show the
// message with the range and give the box the focus for correction.
//
// The box keeps its Qt class (qobject_cast and findChild<QSpinBox*> still find it): the two
// kinds are NumberSpinBox (whole numbers) and DecimalSpinBox.
#include "CheckedField.h"
#include "NumberEntry.h"
#include <QDoubleSpinBox>
#include <QSpinBox>

template <class SpinBox>
class CheckedSpinBox : public SpinBox, public CheckedField {
public:
    explicit CheckedSpinBox(QWidget* parent = nullptr);

    // The box's range, whole numbers for a box without decimals, its suffix as the unit (or,
    // for a box whose unit is chosen beside it, the unit it was last told).
    NumberEntry::Limits Limits() const;
    void SetUnit(const QString& unit) { m_unit = unit; }
    // The check of what the box shows now: its value while it shows what the program put
    // there, the typed text read in the box's own locale once the user has typed.
    NumberEntry::Result CheckText() const;
    // True while the box shows a text that was refused.
    bool HoldsRefusedText() const { return m_refused; }
    bool CommitTyped() override;
    void TakeAsLeaving() override;

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The check of a text as the box shows it (its prefix and suffix around the number).
    NumberEntry::Result CheckOf(const QString& text) const;
    void Take(double value);
    void MarkRefused(bool refused);

    bool m_refused = false;
    QString m_unit;
};

extern template class CheckedSpinBox<QSpinBox>;
extern template class CheckedSpinBox<QDoubleSpinBox>;

using NumberSpinBox = CheckedSpinBox<QSpinBox>;
using DecimalSpinBox = CheckedSpinBox<QDoubleSpinBox>;
