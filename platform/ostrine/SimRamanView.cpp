/*
 * Shows whichever came last, the last camera picture or the last spectrum, on a black widget.
 * ShowPicture and ShowSpectrum keep their data, set m_showing to 1 or 2 and ask for a repaint.
 * paintEvent then draws that mode. PaintSpectrum draws a white framed plot with tick labels and a
 * polyline trace.
 */
#include "SimRamanView.h"
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

SimRamanView::SimRamanView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Ostrine"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
}

void SimRamanView::ShowPicture(const QImage& picture) {
    m_picture = picture;
    m_showing = 1;
    update();
}

void SimRamanView::ShowSpectrum(const QVector<double>& nm, const QVector<double>& counts, double seconds) {
    m_nm = nm;
    m_counts = counts;
    m_seconds = seconds;
    m_showing = 2;
    update();
}

void SimRamanView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_showing == 1 && !m_picture.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), m_picture);
    } else if (m_showing == 2 && m_nm.size() > 1) {
        // Reached only with at least two wavelength points; with fewer, only the black background
        // shows.
        PaintSpectrum(p);
    }
}

void SimRamanView::PaintSpectrum(QPainter& p) {
    p.fillRect(rect(), Qt::white);
    // The margins leave 56 px on the left for the counts labels and 36 px below for the wavelength
    // labels and the caption.
    const QRect plot = rect().adjusted(56, 14, -26, -36);
    const double x0 = m_nm.first(), x1 = m_nm.last();
    // The scale top sits 8% above the highest count and is never below 1: a peak of 500 gives a
    // top of 540, so the ticks read 0, 135, 270, 405 and 540.
    const double top = std::max(1.0, *std::max_element(m_counts.begin(), m_counts.end()) * 1.08);
    p.setPen(Qt::black);
    p.drawRect(plot);
    // Axis labels: five wavelength marks and the counts scale.
    for (int i = 0; i <= 4; ++i) {
        const int x = plot.left() + plot.width() * i / 4;
        p.drawLine(x, plot.bottom(), x, plot.bottom() + 4);
        p.drawText(QRect(x - 40, plot.bottom() + 6, 80, 14), Qt::AlignCenter, QString::number(x0 + (x1 - x0) * i / 4, 'f', 1));
        const int y = plot.bottom() - plot.height() * i / 4;
        p.drawLine(plot.left() - 4, y, plot.left(), y);
        p.drawText(QRect(0, y - 7, plot.left() - 6, 14), Qt::AlignRight | Qt::AlignVCenter, QString::number(top * i / 4, 'f', 0));
    }
    p.drawText(QRect(plot.left(), rect().bottom() - 16, plot.width(), 14), Qt::AlignCenter,
               QStringLiteral("Wavelength (nm) - %1 s").arg(m_seconds));
    QPainterPath path;
    for (int i = 0; i < m_nm.size(); ++i) {
        // Linear map of wavelength onto the plot width: with 500 to 600 nm over 400 px, 550 nm
        // lands 200 px right of plot.left().
        const double x = plot.left() + (m_nm[i] - x0) / (x1 - x0) * plot.width();
        const double y = plot.bottom() - std::clamp(m_counts[i] / top, 0.0, 1.0) * plot.height();
        if (i == 0) path.moveTo(x, y);
        else path.lineTo(x, y);
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 70, 170), 1.2));
    p.drawPath(path);
}
