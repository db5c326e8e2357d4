#pragma once
// The simulated control's display area: the last camera picture, scaled to the area, or the
// last spectrum as a trace over a wavelength axis with its counts scale.
#include <QImage>
#include <QVector>
#include <QWidget>

class SimRamanView : public QWidget {
    Q_OBJECT
public:
    explicit SimRamanView(QWidget* parent = nullptr);
    void ShowPicture(const QImage& picture);
    void ShowSpectrum(const QVector<double>& nm, const QVector<double>& counts, double seconds);
    // What it draws now: 0 nothing, 1 a picture, 2 a spectrum.
    int Showing() const { return m_showing; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PaintSpectrum(class QPainter& p);
    int m_showing = 0;
    QImage m_picture;
    QVector<double> m_nm, m_counts;
    double m_seconds = 0.0;
};
