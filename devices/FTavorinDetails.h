#pragma once
// "Tavorin settings": the repetition rate (Hz) and clock divider a microscope scan uses when
// no laser controller is connected (Settings\Microscope ZVRepRate and ZVClockDivider). A
// stored value outside its field's limits is replaced by the field's minimum and saved at
// once. OK saves both fields; the window's close box saves nothing.
#include <QDialog>

class QPushButton;
class QSpinBox;

class FTavorinDetails : public QDialog {
    Q_OBJECT
public:
    // The fields' limits.
    static constexpr qint32 MinRate = 1, MaxRate = 100000000;
    static constexpr qint32 MinDivider = 1, MaxDivider = 16;

    explicit FTavorinDetails(QWidget* parent = nullptr);
    // OK's work: both fields saved as text, then close.
    void ApplyOK();

    QSpinBox* RateField() const { return m_rate; }
    QSpinBox* DividerField() const { return m_divider; }
    QPushButton* OKButton() const { return m_ok; }

private:
    QSpinBox* m_rate = nullptr;
    QSpinBox* m_divider = nullptr;
    QPushButton* m_ok = nullptr;
};
