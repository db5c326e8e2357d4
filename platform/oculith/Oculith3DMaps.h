#pragma once
// The 3-D maps of a scan: one bar per map point over its position on the photo, the bar's height
// the chosen value (lifetime, intensity or intensity per time). Selecting a bar raises the
// map-pixel event with the point's number (from 1).
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <map>
#include <utility>
#include <vector>

class OculithMapPixel;
class QComboBox;
class QLabel;
class Q3DBars;
class QBar3DSeries;
class QCategory3DAxis;
class QValue3DAxis;
class Q3DCamera;

class Oculith3DMaps : public QWidget {
    Q_OBJECT
public:
    Oculith3DMaps(OculithMapPixel& mdgs, QWidget* parent = nullptr);
    // The maps of the points given, laid out on the grid of all their positions; the first
    // `count` points are shown (-1: all), the others leave their cells empty.
    void SetMaps(const QStringList& captions, const std::vector<float>& lifetimes, const std::vector<float>& intensities,
                 const std::vector<float>& rates, const std::vector<qint16>& x, const std::vector<qint16>& y,
                 qint32 count = -1);
    // Point `point` (from 1) takes these values and the first `point` points are shown: only
    // its bar or cell is drawn again (every cell when its value moves the flat maps' colour
    // scale), with the other points that came within DrawIntervalMs, at the end of it. A point
    // past those given is ignored.
    void SetPoint(qint32 point, float lifetime, float intensity, float rate);
    // The bars are drawn whole in software at every change, more of them as a map fills: the
    // points of a live map are drawn together at most this often instead of one by one, and
    // that for each BarsPerInterval points shown, so that the bars drawn per point measured stay
    // the same however big the map grows (every second up to 4,096 points, every 16 s at
    // 65,536).
    int DrawIntervalMs = 1000;
    static constexpr qint32 BarsPerInterval = 4096;
    qint64 HandOverIntervalMs() const;
    // Draws the points that wait for the interval's end now.
    void ShowPendingPoints();
    size_t PendingPoints() const { return m_pending.size(); }
    // The bars handed to the drawing so far: at each hand-over of waiting points, every point
    // then shown (the drawing draws them all).
    qint64 BarsHandedOver() const { return m_barsHandedOver; }
    // The number of points shown.
    qint32 ShownPoints() const { return m_points; }
    // Which map is shown: 0 lifetime, 1 intensity, 2 intensity per time.
    void ShowMap(int index);
    int ShownMap() const { return m_shown; }
    // The grid cell (row, column) of point n (from 1), and the point of a cell (0 none).
    std::pair<int, int> CellOf(qint32 point) const;
    qint32 PointAt(int row, int column) const;
    // Selecting a cell, as a click on its bar does.
    void SelectCell(int row, int column);
    // True while a pick's event is being handled (the maps must then outlive it).
    bool Picking() const { return m_picking; }
    qint32 Points() const { return static_cast<qint32>(m_x.size()); }
    // The bars need OpenGL (OpenGLCheck), which an offscreen or minimal display does not give;
    // the maps are then a flat grid of cells coloured by value, picked the same way.
    bool Flat() const { return m_graph == nullptr; }
    // The shown map's value of a cell (NaN without a point).
    double CellValue(int row, int column) const;
    int Rows() const { return static_cast<int>(m_rows.size()); }
    int Columns() const { return static_cast<int>(m_columns.size()); }
    // The labels of a grid axis: one per row or column, the position written on at most `most`
    // of them (evenly spread, the first included) so that they do not run into each other.
    static QStringList AxisLabels(const std::vector<qint16>& positions, int most);

    // The axes' titles and label form, their labels turned to the viewer, and the camera at the
    // viewpoint the maps open with.
    static void DressAxes(QCategory3DAxis& rows, QCategory3DAxis& columns, QValue3DAxis& values, Q3DCamera& camera);

protected:

private:
    void Rebuild();
    void ShowStatus();
    OculithMapPixel& m_mdgs;
    Q3DBars* m_graph = nullptr;
    QBar3DSeries* m_series = nullptr;
    QComboBox* m_choice = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_flat = nullptr;
    QStringList m_captions;
    std::vector<float> m_values[3];
    std::vector<qint16> m_x, m_y;
    std::vector<qint16> m_columns, m_rows;        // distinct X and Y, sorted
    std::map<std::pair<int, int>, qint32> m_cells; // (row, column) -> point
    int m_shown = 0;
    qint32 m_points = 0;                           // the first m_points are shown
    std::vector<std::pair<int, int>> m_pending;    // cells set since the last drawing
    QTimer m_pendingTimer;
    qint64 m_pendingSinceMs = 0;                   // the program's clock when the first began waiting
    qint64 m_barsHandedOver = 0;
    bool m_picking = false;
};
