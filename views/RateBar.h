#pragma once
// A horizontal bar that shows one count rate, on a logarithmic scale (1 to 1e7 by default) or
// a linear one; the scale's decades or quarters are marked along it.
#include <QWidget>

class RateBar : public QWidget {
    Q_OBJECT
public:
    explicit RateBar(QWidget* parent = nullptr);

    void SetValue(double v);
    double Value() const { return m_value; }
    void SetLogScale(double min, double max);
    void SetLinearScale(double min, double max);
    bool LogScale() const { return m_log; }
    double Minimum() const { return m_min; }
    double Maximum() const { return m_max; }
    // The filled part of the bar, 0 to 1, for a value on the present scale.
    double Fraction(double v) const;
    QSize sizeHint() const override { return {320, 22}; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    double m_value = 0.0;
    double m_min = 1.0;
    double m_max = 1e7;
    bool m_log = true;
};
