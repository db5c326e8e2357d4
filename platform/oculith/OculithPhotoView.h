#pragma once
// A photo of the slide with spots over it: the marker of a position, the chosen positions, the
// progress of a scan or a 2-D map coloured by value (blue lowest, red highest, with a legend).
// Positions are camera pixels; the photo is drawn scaled to the window.
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QRegion;

class OculithPhotoView : public QWidget {
    Q_OBJECT
public:
    struct Spot {
        double X = 0.0, Y = 0.0;   // camera pixels
        bool Done = true;          // drawn filled (done / valued) or as an outline
        bool HasValue = false;     // coloured by Value
        double Value = 0.0;
    };

    explicit OculithPhotoView(QWidget* parent = nullptr);
    // The photo file (an empty picture when it cannot be read) and the camera's pixel count.
    void SetPhoto(const QString& photoFile, int cameraWidth, int cameraHeight);
    void SetPhoto(const QImage& photo, int cameraWidth, int cameraHeight);
    // The spots, their diameter in camera pixels (0: a cross marker), and the legend's caption.
    void SetSpots(std::vector<Spot> spots, double diameter, const QString& legend = QString());
    // One spot changed and the legend's caption: only that spot is drawn again (and the legend
    // when its caption changed), unless its value moves the colour scale, which every spot
    // follows. An index past the spots is ignored.
    void SetSpot(size_t index, const Spot& spot, const QString& legend);
    const std::vector<Spot>& Spots() const { return m_spots; }
    const QImage& Photo() const { return m_photo; }
    QString Legend() const { return m_legend; }
    // The spots the last paint drew: those in the parts it was asked for, not every spot
    // between them.
    size_t LastPaintSpots() const { return m_lastPaintSpots; }
    // The spots the last paint looked at to find those: the ones filed near the parts asked
    // for, however many spots the view holds.
    size_t LastPaintSpotsLookedAt() const { return m_lastPaintLookedAt; }
    // How often the colour scale was found again from every spot.
    size_t RangeWalks() const { return m_rangeWalks; }
    // The colour of a value between lo and hi.
    static QColor ValueColour(double value, double lo, double hi);
    QSize sizeHint() const override;
    // The spot drawn at a point of the window (its index; -1: none there).
    int SpotAt(const QPointF& position) const;
    // Called with the spot's index when a click lands on a spot (unset: clicks do nothing).
    std::function<void(int)> OnSpotClicked;
    // The camera pixel drawn at a point of the window (none outside the photo), and back.
    std::optional<QPointF> CameraPointAt(const QPointF& position) const;
    QPointF WindowPointOf(const QPointF& cameraPoint) const;
    // Called with the camera pixel when a click lands on the photo (set: spots are not picked).
    std::function<void(QPointF)> OnPhotoClicked;
    // Called when the user closes the window, by its close box or by Escape (not when the
    // program hides it).
    std::function<void()> OnClosed;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Where the photo is drawn, and camera pixels to window pixels.
    QRectF PhotoRect(double& scale) const;
    double SpotRadius(double scale) const;
    // The area a spot's drawing covers, and the legend's.
    QRectF SpotArea(const Spot& spot) const;
    QRect LegendArea() const;
    // The lowest and highest value of the valued spots (the colour scale); false when none.
    bool ValueRange(double& lo, double& hi) const;
    static bool Valued(const Spot& s);
    void PaintLegend(QPainter& p, const QRegion& region);
    void UpdateRange();
    // Files every spot in the square of the camera's pixels its centre lies in, so that a paint
    // finds the spots of a part of the window without walking all of them.
    void FileSpots();
    // The spots whose centre may lie in a rectangle of camera pixels (filed near it), in order.
    void SpotsNear(const QRectF& camera, std::vector<int>& out) const;

    QImage m_photo;
    int m_cameraWidth = 1600, m_cameraHeight = 1200;
    std::vector<Spot> m_spots;
    double m_diameter = 0.0;
    QString m_legend;
    // The colour scale of the spots, kept as they change.
    double m_lo = 0.0, m_hi = 0.0;
    bool m_anyValue = false;
    // The photo scaled to the window, made again when the window's size or the photo changes.
    QPixmap m_scaled;
    QSize m_scaledFor;
    // The legend's colour bar, made again when its width changes.
    QImage m_legendBar;
    size_t m_lastPaintSpots = 0;
    size_t m_lastPaintLookedAt = 0;
    size_t m_rangeWalks = 0;
    // The spots filed by position: square s holds m_filed[m_fileStart[s]..m_fileStart[s + 1]),
    // squares of m_fileSide camera pixels from m_fileOrigin, m_fileColumns to a row. Filed again
    // when a spot moves (m_filedStale).
    QPointF m_fileOrigin;
    double m_fileSide = 1.0;
    int m_fileColumns = 0, m_fileRows = 0;
    std::vector<int> m_fileStart, m_filed;
    bool m_filedStale = true;
};
