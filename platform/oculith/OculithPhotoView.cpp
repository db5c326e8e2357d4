/*
 * Draws a camera photo scaled to the widget in the camera's aspect, with spots over it coloured by
 * value from blue to red and an optional legend strip. SetSpots replaces every spot and recomputes
 * the value scale. SetSpot changes one spot and updates the scale incrementally, so that most
 * changes repaint only the small areas around the old and new spot. paintEvent draws only the
 * requested region, finding spots through a square grid that FileSpots builds lazily and SpotsNear
 * searches. Clicks are turned into camera coordinates or the nearest spot for the OnPhotoClicked
 * or OnSpotClicked callbacks.
 */
#include "OculithPhotoView.h"
#include "CloseOnEscape.h"
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

// With delete-on-close off, closing only hides the view, so it can be shown again; closeEvent
// reports the close through OnClosed.
OculithPhotoView::OculithPhotoView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumSize(320, 240);
    Ui::CloseOnEscape(*this);
}

void OculithPhotoView::SetPhoto(const QString& photoFile, int cameraWidth, int cameraHeight) {
    QImage image;
    // An empty path or an unreadable file leaves a null image, which paints as a grey rectangle.
    if (!photoFile.isEmpty()) image.load(photoFile);
    SetPhoto(image, cameraWidth, cameraHeight);
}

void OculithPhotoView::SetPhoto(const QImage& photo, int cameraWidth, int cameraHeight) {
    m_photo = photo;
    // Non-positive sizes fall back to 1600 by 1200, so PhotoRect never divides by zero.
    m_cameraWidth = cameraWidth > 0 ? cameraWidth : 1600;
    m_cameraHeight = cameraHeight > 0 ? cameraHeight : 1200;
    // Dropping the scaled pixmap makes the next paint rescale the new photo.
    m_scaled = QPixmap();
    update();
}

void OculithPhotoView::SetSpots(std::vector<Spot> spots, double diameter, const QString& legend) {
    // A legend takes a 36-pixel strip, so turning it on or off resizes the photo's rectangle and
    // the cached pixmap no longer fits.
    if (legend.isEmpty() != m_legend.isEmpty()) m_scaled = QPixmap();   // the photo's place moves
    m_spots = std::move(spots);
    // Filing waits for the next paint, where FileSpots rebuilds the grid for the new positions.
    m_filedStale = true;
    m_diameter = diameter;
    m_legend = legend;
    UpdateRange();
    update();
}

void OculithPhotoView::SetSpot(size_t index, const Spot& spot, const QString& legend) {
    if (index >= m_spots.size()) return;
    // The old scale and the old any-value flag are kept so that afterwards the code can choose
    // between a full and a partial repaint.
    const double lo = m_lo, hi = m_hi;
    const bool any = m_anyValue;
    const QRectF before = SpotArea(m_spots[index]);
    const Spot was = m_spots[index];
    m_spots[index] = spot;
    // Only a moved spot needs refiling; a new value or state keeps its square.
    if (was.X != spot.X || was.Y != spot.Y) m_filedStale = true;
    // The scale takes the new value in; it is found again from every spot only when the value
    // replaced held one of its ends (a scan gives values to spots that had none).
    if (Valued(was) && (was.Value <= m_lo || was.Value >= m_hi)) {
        // Example: with range [2, 8], replacing the value 8 by 5 walks all spots to find the new
        // high end. Replacing 4 by 9 takes the branch below instead and raises the high end to 9
        // without a walk.
        UpdateRange();
    } else if (Valued(spot)) {
        m_lo = m_anyValue ? std::min(m_lo, spot.Value) : spot.Value;
        m_hi = m_anyValue ? std::max(m_hi, spot.Value) : spot.Value;
        m_anyValue = true;
    }
    // Every spot's colour and the legend's numbers depend on the scale, and the photo's rectangle
    // depends on whether a legend shows, so any such change repaints the whole widget.
    if (legend.isEmpty() != m_legend.isEmpty() || any != m_anyValue || lo != m_lo || hi != m_hi) {
        if (legend.isEmpty() != m_legend.isEmpty()) m_scaled = QPixmap();
        m_legend = legend;
        update();
        return;
    }
    // Otherwise only the areas around the spot's old and new place are repainted, plus the legend
    // strip when just its caption changed.
    update(before.toAlignedRect());
    update(SpotArea(spot).toAlignedRect());
    if (legend != m_legend) {
        m_legend = legend;
        update(LegendArea());
    }
}

// Spots without a value, with NaN or infinity, or with a negative (not computed) value stay out of
// the scale.
bool OculithPhotoView::Valued(const Spot& s) { return s.HasValue && std::isfinite(s.Value) && s.Value >= 0.0; }

// lo and hi stay 0 when no spot has a value.
bool OculithPhotoView::ValueRange(double& lo, double& hi) const {
    bool any = false;
    lo = hi = 0.0;
    for (const Spot& s : m_spots)
        if (Valued(s)) {
            lo = any ? std::min(lo, s.Value) : s.Value;
            hi = any ? std::max(hi, s.Value) : s.Value;
            any = true;
        }
    return any;
}

void OculithPhotoView::UpdateRange() {
    // Counts the full walks over the spots, the cost SetSpot avoids for most changes.
    ++m_rangeWalks;
    m_anyValue = ValueRange(m_lo, m_hi);
}

// Sorts spot indices into a row-major grid of squares in two passes. It first counts the spots per
// square into m_fileStart and turns the counts into start offsets. It then places each index at
// its square's next slot in m_filed, so each square holds its spots in index order.
void OculithPhotoView::FileSpots() {
    m_filedStale = false;
    m_fileStart.clear();
    m_filed.clear();
    m_fileColumns = m_fileRows = 0;
    if (m_spots.empty()) return;
    // Non-finite coordinates are filed as 0 and so land in an edge square.
    const auto at = [](double v) { return std::isfinite(v) ? v : 0.0; };
    double x0 = at(m_spots[0].X), x1 = x0, y0 = at(m_spots[0].Y), y1 = y0;
    for (const Spot& s : m_spots) {
        x0 = std::min(x0, at(s.X));
        x1 = std::max(x1, at(s.X));
        y0 = std::min(y0, at(s.Y));
        y1 = std::max(y1, at(s.Y));
    }
    // About one spot a square: a grid of n spots gives about sqrt(n) squares a side, a row of
    // them n squares in one row.
    const double n = static_cast<double>(m_spots.size());
    const double w = x1 - x0, h = y1 - y0;
    m_fileSide = std::max({std::sqrt(w * h / n), std::max(w, h) / n, 1e-6});
    m_fileOrigin = QPointF(x0, y0);
    // Capping at n bounds the square count however thin the spread; the +1 gives the spot at the
    // far edge a square of its own.
    m_fileColumns = static_cast<int>(std::min(w / m_fileSide, n)) + 1;
    m_fileRows = static_cast<int>(std::min(h / m_fileSide, n)) + 1;
    const auto squareOf = [&](const Spot& s) {
        const int c = std::clamp(static_cast<int>((at(s.X) - x0) / m_fileSide), 0, m_fileColumns - 1);
        const int r = std::clamp(static_cast<int>((at(s.Y) - y0) / m_fileSide), 0, m_fileRows - 1);
        return static_cast<size_t>(r) * static_cast<size_t>(m_fileColumns) + static_cast<size_t>(c);
    };
    // The extra entry lets square s's spots run from m_fileStart[s] to m_fileStart[s + 1]. The
    // counts are written one slot ahead and summed in place.
    m_fileStart.assign(static_cast<size_t>(m_fileColumns) * static_cast<size_t>(m_fileRows) + 1, 0);
    for (const Spot& s : m_spots) ++m_fileStart[squareOf(s) + 1];
    for (size_t i = 1; i < m_fileStart.size(); ++i) m_fileStart[i] += m_fileStart[i - 1];
    m_filed.resize(m_spots.size());
    // next starts at each square's first slot and moves on as spots are placed.
    std::vector<int> next(m_fileStart.begin(), m_fileStart.end() - 1);
    for (size_t i = 0; i < m_spots.size(); ++i) m_filed[static_cast<size_t>(next[squareOf(m_spots[i])]++)] = static_cast<int>(i);
}

// Appends to out, without clearing it, the indices filed in every square the camera-space
// rectangle touches. Those spots may lie outside the rectangle, so callers still test each one. An
// invalid rectangle or an empty grid adds nothing.
void OculithPhotoView::SpotsNear(const QRectF& camera, std::vector<int>& out) const {
    if (m_fileColumns <= 0 || m_fileRows <= 0 || !camera.isValid()) return;
    const double c0 = std::floor((camera.left() - m_fileOrigin.x()) / m_fileSide);
    const double c1 = std::floor((camera.right() - m_fileOrigin.x()) / m_fileSide);
    const double r0 = std::floor((camera.top() - m_fileOrigin.y()) / m_fileSide);
    const double r1 = std::floor((camera.bottom() - m_fileOrigin.y()) / m_fileSide);
    if (c1 < 0 || r1 < 0 || c0 >= m_fileColumns || r0 >= m_fileRows) return;   // beside every spot
    // A rectangle partly outside the grid is clipped to it, since the edge squares also hold the
    // spots clamped into them.
    const int cFirst = static_cast<int>(std::clamp(c0, 0.0, m_fileColumns - 1.0));
    const int cLast = static_cast<int>(std::clamp(c1, 0.0, m_fileColumns - 1.0));
    const int rFirst = static_cast<int>(std::clamp(r0, 0.0, m_fileRows - 1.0));
    const int rLast = static_cast<int>(std::clamp(r1, 0.0, m_fileRows - 1.0));
    for (int r = rFirst; r <= rLast; ++r) {
        const size_t row = static_cast<size_t>(r) * static_cast<size_t>(m_fileColumns);
        // Squares are numbered row by row, so a row's squares cFirst to cLast sit together in
        // m_filed and are copied as one range.
        out.insert(out.end(), m_filed.begin() + m_fileStart[row + static_cast<size_t>(cFirst)],
                   m_filed.begin() + m_fileStart[row + static_cast<size_t>(cLast) + 1]);
    }
}

// Gives the window area a spot's drawing can cover at the current widget size, used to repaint a
// spot before and after a change.
QRectF OculithPhotoView::SpotArea(const Spot& spot) const {
    double scale = 1.0;
    const QRectF target = PhotoRect(scale);
    const QPointF c(target.x() + spot.X * scale, target.y() + spot.Y * scale);
    // The marker's cross reaches 10 pixels out; a spot its radius and the pen.
    const double reach = std::max(11.0, SpotRadius(scale) + 2.0);
    return {c.x() - reach, c.y() - reach, 2 * reach, 2 * reach};
}

QRect OculithPhotoView::LegendArea() const {
    // With no legend the area has zero height and repaints nothing.
    const int legendHeight = m_legend.isEmpty() ? 0 : 36;
    return {0, height() - legendHeight, width(), legendHeight};
}

QColor OculithPhotoView::ValueColour(double value, double lo, double hi) {
    // Equal ends, one value or no value give the middle of the scale. Example: 5 between 0 and 10
    // gives t = 0.5 and hue 120 degrees (green); 0 gives 240 degrees (blue) and 10 gives 0 (red).
    const double t = hi > lo ? std::clamp((value - lo) / (hi - lo), 0.0, 1.0) : 0.5;
    // Blue (lowest) through green to red (highest).
    return QColor::fromHsvF(static_cast<float>((1.0 - t) * 240.0 / 360.0), 0.9F, 0.95F);
}

QSize OculithPhotoView::sizeHint() const { return {640, 520}; }

QRectF OculithPhotoView::PhotoRect(double& scale) const {
    const int legendHeight = m_legend.isEmpty() ? 0 : 36;
    // Leaves a 4-pixel margin all round and the legend strip at the bottom.
    const QRect area = rect().adjusted(4, 4, -4, -4 - legendHeight);
    // Keep the camera's aspect.
    scale = std::min(area.width() / static_cast<double>(m_cameraWidth), area.height() / static_cast<double>(m_cameraHeight));
    const QSizeF size(m_cameraWidth * scale, m_cameraHeight * scale);
    // Example: a 640 by 480 widget with no legend leaves 632 by 472. A 1600 by 1200 camera then
    // gives scale min(0.395, 0.3933) = 0.3933, and a 629.3 by 472 photo centred at x = 5.33.
    return {area.x() + (area.width() - size.width()) / 2.0, area.y() + (area.height() - size.height()) / 2.0, size.width(),
            size.height()};
}

// The minimum of 3 pixels keeps a spot of zero or tiny diameter visible.
double OculithPhotoView::SpotRadius(double scale) const { return std::max(3.0, m_diameter * scale / 2.0); }

// Checks every spot. The <= lets a later spot at the same distance win, matching the drawing order
// in which later spots lie on top. Returns -1 when no spot is within reach.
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
    // Clicks on the margin or the legend give no point. A non-positive scale, from a widget
    // smaller than its margins, is refused before the division.
    if (!target.contains(position) || scale <= 0.0) return std::nullopt;
    return QPointF((position.x() - target.x()) / scale, (position.y() - target.y()) / scale);
}

// Inverse of CameraPointAt at the current widget size.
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
    // While a photo-click handler is set it takes every left click, so spot picking is off. Other
    // buttons go on to QWidget.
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
    // Each rectangle of the region is cleared on its own rather than their bounding box.
    for (const QRect& r : region) p.fillRect(r, QColor(40, 40, 40));
    double scale = 1.0;
    const QRectF target = PhotoRect(scale);
    if (!m_photo.isNull()) {
        const QRect at = target.toAlignedRect();
        // The scaled photo is cached and rebuilt only when its pixel size changes; fast scaling
        // keeps a resize cheap.
        if (m_scaled.isNull() || m_scaledFor != at.size()) {
            m_scaled = QPixmap::fromImage(m_photo.scaled(at.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
            m_scaledFor = at.size();
        }
        for (const QRect& r : region) {
            const QRect part = r & at;
            // Copies only the part of the cached pixmap under each rectangle, with source
            // coordinates taken from the photo's top left.
            if (!part.isEmpty()) p.drawPixmap(part, m_scaled, part.translated(-at.topLeft()));
        }
    } else {
        p.fillRect(target, QColor(90, 90, 90));
    }
    p.setRenderHint(QPainter::Antialiasing);
    const double lo = m_lo, hi = m_hi;
    const double radius = SpotRadius(scale);
    // The two counters record how many spots the last paint looked at and how many it drew.
    m_lastPaintSpots = 0;
    m_lastPaintLookedAt = 0;
    // A single spot with no diameter is drawn as a red cross-hair marker instead of a value spot;
    // the legend is still painted.
    if (m_diameter <= 0.0 && m_spots.size() == 1) {
        const QPointF c(target.x() + m_spots[0].X * scale, target.y() + m_spots[0].Y * scale);
        p.setPen(QPen(Qt::red, 2));
        p.drawLine(c + QPointF(-10, 0), c + QPointF(10, 0));
        p.drawLine(c + QPointF(0, -10), c + QPointF(0, 10));
        p.drawEllipse(c, 6, 6);
        m_lastPaintSpots = m_lastPaintLookedAt = 1;
        return PaintLegend(p, region);
    }
    // Only the spots filed near the parts asked for are looked at: a scan's step paints one
    // spot of a map that may hold 65,536. A spot's centre lies within its radius and pen of
    // a part it touches.
    if (m_filedStale) FileSpots();
    std::vector<int> near;
    const double reach = radius + 2;
    // Each region rectangle is widened by the spot radius and pen, then mapped into camera
    // coordinates for SpotsNear.
    if (scale > 0.0) {
        for (const QRect& r : region) {
            const QRectF w = QRectF(r).adjusted(-reach, -reach, reach, reach);
            SpotsNear(QRectF((w.x() - target.x()) / scale, (w.y() - target.y()) / scale, w.width() / scale, w.height() / scale),
                      near);
        }
        // Parts close together find the same spots; each is drawn once, in the spots' order (the
        // later over the earlier, as when all are drawn).
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
    } else {
        near.resize(m_spots.size());
        for (size_t i = 0; i < near.size(); ++i) near[i] = static_cast<int>(i);
    }
    m_lastPaintLookedAt = near.size();
    for (const int i : near) {
        const Spot& s = m_spots[static_cast<size_t>(i)];
        const QPointF c(target.x() + s.X * scale, target.y() + s.Y * scale);
        const QRect covers = QRectF(c.x() - radius - 2, c.y() - radius - 2, 2 * radius + 4, 2 * radius + 4).toAlignedRect();
        // The filed squares are coarse, so this test skips a spot that does not touch the
        // repainted region.
        if (!region.intersects(covers)) continue;
        // Spots without a value are drawn yellow-orange. Only spots marked Done are filled; the
        // others are outlined.
        QColor colour = s.HasValue && s.Value >= 0.0 ? ValueColour(s.Value, lo, hi) : QColor(255, 200, 0);
        p.setPen(QPen(colour.darker(150), 1));
        p.setBrush(s.Done ? QBrush(colour) : Qt::NoBrush);
        p.drawEllipse(c, radius, radius);
        ++m_lastPaintSpots;
    }
    PaintLegend(p, region);
}

// The colour bar and the texts are drawn only when the legend strip lies in the repainted region.
void OculithPhotoView::PaintLegend(QPainter& p, const QRegion& region) {
    const int legendHeight = m_legend.isEmpty() ? 0 : 36;
    const double lo = m_lo, hi = m_hi;
    if (legendHeight > 0 && region.intersects(LegendArea())) {
        const QRect bar(8, height() - legendHeight + 4, width() - 16, 12);
        // The gradient is a one-pixel-high image, rebuilt only when the width changes and
        // stretched to 12 pixels by drawImage. Pixel i gets ValueColour(i, 0, width - 1), so the
        // left end is blue and the right end red.
        if (bar.width() > 0 && m_legendBar.width() != bar.width()) {
            m_legendBar = QImage(bar.width(), 1, QImage::Format_RGB32);
            for (int i = 0; i < bar.width(); ++i) m_legendBar.setPixel(i, 0, ValueColour(i, 0, std::max(1, bar.width() - 1)).rgb());
        }
        if (bar.width() > 0) p.drawImage(bar, m_legendBar);
        p.setPen(Qt::white);
        const QRect text(8, bar.bottom() + 2, width() - 16, 16);
        // The three texts share one rectangle and are told apart by alignment: the low end on the
        // left, the caption centred and the high end on the right. The numbers show 4 significant
        // digits.
        p.drawText(text, Qt::AlignLeft, QString::number(lo, 'g', 4));
        p.drawText(text, Qt::AlignHCenter, m_legend);
        p.drawText(text, Qt::AlignRight, QString::number(hi, 'g', 4));
    }
}
