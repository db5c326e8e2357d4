/*
 * Draws a horizontal rate bar. SetValue and the two scale setters store the value and bounds and
 * ask for a repaint only, and paintEvent fills the share of the frame that Fraction gives, then
 * marks decades on a log scale or quarters on a linear one.
 */
#include "RateBar.h"
#include <QPainter>
#include <algorithm>
#include <cmath>

RateBar::RateBar(QWidget* parent) : QWidget(parent) {
    setMinimumSize(160, 18);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RateBar::SetValue(double v) {
    // An unchanged value skips the repaint.
    if (v == m_value) return;
    m_value = v;
    update();
}

void RateBar::SetLogScale(double min, double max) {
    m_log = true;
    // The log minimum is at least 1e-3 and the maximum at least a decade above it, so log10(m_max
    // / m_min) is at least 1; SetLogScale(0, 0) gives 1e-3 to 1e-2.
    m_min = std::max(min, 1e-3);
    m_max = std::max(max, m_min * 10);
    update();
}

void RateBar::SetLinearScale(double min, double max) {
    m_log = false;
    m_min = min;
    m_max = max > min ? max : min + 1;
    update();
}

double RateBar::Fraction(double v) const {
    double f;
    // On 1 to 1e7, v = 1000 gives 3 / 7 ≈ 0.43; values at or below the minimum give 0 before any
    // log is taken.
    if (m_log) f = v <= m_min ? 0.0 : std::log10(v / m_min) / std::log10(m_max / m_min);
    else f = (v - m_min) / (m_max - m_min);
    return std::clamp(f, 0.0, 1.0);
}

void RateBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.fillRect(r, isEnabled() ? QColor(24, 24, 24) : QColor(120, 120, 120));
    const int filled = static_cast<int>(std::lround(Fraction(m_value) * r.width()));
    if (filled > 0) p.fillRect(QRect(r.left(), r.top() + 2, filled, r.height() - 3), isEnabled() ? QColor(40, 200, 60) : QColor(160, 160, 160));
    p.setPen(QColor(200, 200, 200));
    if (m_log) {
        // A 1 to 1e7 scale has 7 decades, so 6 ticks sit at each seventh of the width.
        const int decades = static_cast<int>(std::lround(std::log10(m_max / m_min)));
        for (int d = 1; d < decades; ++d) {
            const int x = r.left() + r.width() * d / decades;
            p.drawLine(x, r.bottom() - 4, x, r.bottom());
        }
    } else {
        for (int q = 1; q < 4; ++q) {
            const int x = r.left() + r.width() * q / 4;
            p.drawLine(x, r.bottom() - 4, x, r.bottom());
        }
    }
    p.drawRect(r);
}
