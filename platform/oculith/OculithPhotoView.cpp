#include "OculithPhotoView.h"
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

OculithPhotoView::OculithPhotoView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumSize(320, 240);
}

void OculithPhotoView::SetPhoto(const QString& photoFile, int cameraWidth, int cameraHeight) {
    QImage image;
    if (!photoFile.isEmpty()) image.load(photoFile);
    SetPhoto(image, cameraWidth, cameraHeight);
}

void OculithPhotoView::SetPhoto(const QImage& photo, int cameraWidth, int cameraHeight) {
    m_photo = photo;
    m_cameraWidth = cameraWidth > 0 ? cameraWidth : 1600;
    m_cameraHeight = cameraHeight > 0 ? cameraHeight : 1200;
    m_scaled = QPixmap();
    update();
}

void OculithPhotoView::SetSpots(std::vector<Spot> spots, double diameter, const QString& legend) {
    if (legend.isEmpty() != m_legend.isEmpty()) m_scaled = QPixmap();   // the photo's place moves
    m_spots = std::move(spots);
    m_diameter = diameter;
    m_legend = legend;
    UpdateRange();
    update();
}

void OculithPhotoView::SetSpot(size_t index, const Spot& spot, const QString& legend) {
    if (index >= m_spots.size()) return;
    const double lo = m_lo, hi = m_hi;
    const bool any = m_anyValue;
    const QRectF before = SpotArea(m_spots[index]);
    m_spots[index] = spot;
    UpdateRange();
    if (legend.isEmpty() != m_legend.isEmpty() || any != m_anyValue || lo != m_lo || hi != m_hi) {
        if (legend.isEmpty() != m_legend.isEmpty()) m_scaled = QPixmap();
        m_legend = legend;
        update();
        return;
    }
    update(before.toAlignedRect());
    update(SpotArea(spot).toAlignedRect());
    if (legend != m_legend) {
        m_legend = legend;
        update(LegendArea());
    }
}

bool OculithPhotoView::ValueRange(double& lo, double& hi) const {
    bool any = false;
    lo = hi = 0.0;
    for (const Spot& s : m_spots)
        if (s.HasValue && std::isfinite(s.Value) && s.Value >= 0.0) {
            lo = any ? std::min(lo, s.Value) : s.Value;
            hi = any ? std::max(hi, s.Value) : s.Value;
            any = true;
        }
    return any;
}

void OculithPhotoView::UpdateRange() { m_anyValue = ValueRange(m_lo, m_hi); }

QRectF OculithPhotoView::SpotArea(const Spot& spot) const {
    double scale = 1.0;
    const QRectF target = PhotoRect(scale);
    const QPointF c(target.x() + spot.X * scale, target.y() + spot.Y * scale);
    // The marker's cross reaches 10 pixels out; a spot its radius and the pen.
    const double reach = std::max(11.0, SpotRadius(scale) + 2.0);
    return {c.x() - reach, c.y() - reach, 2 * reach, 2 * reach};
}

QRect OculithPhotoView::LegendArea() const {
    const int legendHeight = m_legend.isEmpty() ? 0 : 36;
    return {0, height() - legendHeight, width(), legendHeight};
}

QColor OculithPhotoView::ValueColour(double value, double lo, double hi) {
    const double t = hi > lo ? std::clamp((value - lo) / (hi - lo), 0.0, 1.0) : 0.5;
    // Blue (lowest) through green to red (highest).
    return QColor::fromHsvF(static_cast<float>((1.0 - t) * 240.0 / 360.0), 0.9F, 0.95F);
}

QSize OculithPhotoView::sizeHint() const { return {640, 520}; }

QRectF OculithPhotoView::PhotoRect(double& scale) const {
    const int legendHeight = m_legend.isEmpty() ? 0 : 36;
    const QRect area = rect().adjusted(4, 4, -4, -4 - legendHeight);
    // Keep the camera's aspect.
    scale = std::min(area.width() / static_cast<double>(m_cameraWidth), area.height() / static_cast<double>(m_cameraHeight));
    const QSizeF size(m_cameraWidth * scale, m_cameraHeight * scale);
    return {area.x() + (area.width() - size.width()) / 2.0, area.y() + (area.height() - size.height()) / 2.0, size.width(),
            size.height()};
}

double OculithPhotoView::SpotRadius(double scale) const { return std::max(3.0, m_diameter * scale / 2.0); }

int OculithPhotoView::SpotAt(const QPointF& position) const {
    double scale = 1.0;
    const QRectF target = PhotoRect(scale);
    // A small spot is still hit within a few pixels of its centre; the nearest spot wins.
    const double reach = std::max(6.0, SpotRadius(scale));
    int best = -1;
    double bestDistance = reach;
    for (size_t i = 0; i < m_spots.size(); ++i) {
        const QPointF c(target.x() + m_spots[i].X * scale, target.y() + m_spots[i].Y * scale);
        const double d = std::hypot(position.x() - c.x(), position.y() - c.y());
        if (d <= bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

std::optional<QPointF> OculithPhotoView::CameraPointAt(const QPointF& position) const {
    double scale = 1.0;
    const QRectF target = PhotoRect(scale);
    if (!target.contains(position) || scale <= 0.0) return std::nullopt;
    return QPointF((position.x() - target.x()) / scale, (position.y() - target.y()) / scale);
}

QPointF OculithPhotoView::WindowPointOf(const QPointF& cameraPoint) const {
    double scale = 1.0;
    const QRectF target = PhotoRect(scale);
    return {target.x() + cameraPoint.x() * scale, target.y() + cameraPoint.y() * scale};
}

void OculithPhotoView::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (OnClosed) OnClosed();
}

void OculithPhotoView::mousePressEvent(QMouseEvent* event) {
    if (OnPhotoClicked && event->button() == Qt::LeftButton) {
        if (const std::optional<QPointF> at = CameraPointAt(event->position())) OnPhotoClicked(*at);
        return;
    }
    if (!OnSpotClicked || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    if (const int spot = SpotAt(event->position()); spot >= 0) OnSpotClicked(spot);
}

void OculithPhotoView::paintEvent(QPaintEvent* event) {
    // Only the parts the update asked for are drawn: a scan marks one spot at a time and changes
    // the legend's caption, two small parts far apart whose bounding box can hold most spots.
    const QRegion region = event->region();
    QPainter p(this);
    for (const QRect& r : region) p.fillRect(r, QColor(40, 40, 40));
    const int legendHeight = m_legend.isEmpty() ? 0 : 36;
    double scale = 1.0;
    const QRectF target = PhotoRect(scale);
    if (!m_photo.isNull()) {
        const QRect at = target.toAlignedRect();
        if (m_scaled.isNull() || m_scaledFor != at.size()) {
            m_scaled = QPixmap::fromImage(m_photo.scaled(at.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
            m_scaledFor = at.size();
        }
        for (const QRect& r : region) {
            const QRect part = r & at;
            if (!part.isEmpty()) p.drawPixmap(part, m_scaled, part.translated(-at.topLeft()));
        }
    } else {
        p.fillRect(target, QColor(90, 90, 90));
    }
    p.setRenderHint(QPainter::Antialiasing);
    const double lo = m_lo, hi = m_hi;
    const double radius = SpotRadius(scale);
    // Spots whose centre lies outside this box cannot touch the parts asked for.
    const QRectF near = QRectF(region.boundingRect()).adjusted(-radius - 2, -radius - 2, radius + 2, radius + 2);
    m_lastPaintSpots = 0;
    for (const Spot& s : m_spots) {
        const QPointF c(target.x() + s.X * scale, target.y() + s.Y * scale);
        if (m_diameter <= 0.0 && m_spots.size() == 1) {
            p.setPen(QPen(Qt::red, 2));
            p.drawLine(c + QPointF(-10, 0), c + QPointF(10, 0));
            p.drawLine(c + QPointF(0, -10), c + QPointF(0, 10));
            p.drawEllipse(c, 6, 6);
            ++m_lastPaintSpots;
            continue;
        }
        if (!near.contains(c)) continue;
        const QRect covers = QRectF(c.x() - radius - 2, c.y() - radius - 2, 2 * radius + 4, 2 * radius + 4).toAlignedRect();
        if (!region.intersects(covers)) continue;
        QColor colour = s.HasValue && s.Value >= 0.0 ? ValueColour(s.Value, lo, hi) : QColor(255, 200, 0);
        p.setPen(QPen(colour.darker(150), 1));
        p.setBrush(s.Done ? QBrush(colour) : Qt::NoBrush);
        p.drawEllipse(c, radius, radius);
        ++m_lastPaintSpots;
    }
    if (legendHeight > 0 && region.intersects(LegendArea())) {
        const QRect bar(8, height() - legendHeight + 4, width() - 16, 12);
        if (bar.width() > 0 && m_legendBar.width() != bar.width()) {
            m_legendBar = QImage(bar.width(), 1, QImage::Format_RGB32);
            for (int i = 0; i < bar.width(); ++i) m_legendBar.setPixel(i, 0, ValueColour(i, 0, std::max(1, bar.width() - 1)).rgb());
        }
        if (bar.width() > 0) p.drawImage(bar, m_legendBar);
        p.setPen(Qt::white);
        const QRect text(8, bar.bottom() + 2, width() - 16, 16);
        p.drawText(text, Qt::AlignLeft, QString::number(lo, 'g', 4));
        p.drawText(text, Qt::AlignHCenter, m_legend);
        p.drawText(text, Qt::AlignRight, QString::number(hi, 'g', 4));
    }
}
