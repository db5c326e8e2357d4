#pragma once
// "Mapping progress - Count rate": the progress of a triggered microscope mapping run (one
// decay per map pixel) and two 3-D surfaces of the count rate over the scanned area. The rates
// come from the conversion log, log.txt in the program's folder, which the hub TDC card's
// conversion writes while the run goes on; the window only reads it, every 2 s once the second
// decay is done and once more at the end. MappingLog.h says how the log is read.
#include <QDialog>
#include <QString>
#include <vector>

class QLabel;
class QProgressBar;
class QTimer;
class QWidget;
class QValue3DAxis;
class Q3DCamera;

class FFastMappingProgress : public QDialog {
    Q_OBJECT
public:
    explicit FFastMappingProgress(QWidget* parent = nullptr);
    ~FFastMappingProgress() override;

    // Where the conversion log is read from (log.txt in the program's folder).
    static QString LogPath();

    qint32 NumberOfColumns() const { return m_columns; }
    void SetNumberOfColumns(qint32 columns);
    // Keeps elements 0 to size - 2 (the last one is not part of the map).
    void SetIntensityArray(const std::vector<float>& intensities);
    const std::vector<float>& Intensities() const { return m_intensity; }
    void InitProgressBar(qint32 max);
    void SetProgressBar(qint32 value);
    void StartFastMappingTimer();
    void StopFastMappingTimer();
    void Update3D(qint32 columns);
    // Draws a map in both surfaces (Update3D's last step).
    void ShowMap(std::vector<std::vector<double>> map);
    // The saving view: shortened, with the caption "Saving data...Please wait...".
    void ShowSaving();

    QTimer* RefreshTimer() const { return m_timer; }
    QLabel* ProgressLabel() const { return m_label; }
    QProgressBar* ProgressBar() const { return m_bar; }
    // The map last drawn (rows of columns), empty before the first.
    const std::vector<std::vector<double>>& MapShown() const { return m_map; }
    // The right-hand surface's first-axis maximum.
    double RightAxisMaximum() const { return m_rightAxisMax; }
    // A surface's axes (columns along X, the rate up, rows along Z): titled, their labels turned to
    // the viewer, and the camera at the viewpoint the maps open with.
    static void DressAxes(QValue3DAxis& columns, QValue3DAxis& rate, QValue3DAxis& rows, Q3DCamera& camera);
    // The axes' ranges for a grid of gridColumns x gridRows points of which `map` holds the rows
    // measured so far: the columns and rows span the whole grid, labelled at whole numbers, and
    // the rate runs from 0 to the highest rate of the map (to 1 before there is one).
    static void FitAxes(QValue3DAxis& columns, QValue3DAxis& rate, QValue3DAxis& rows, qint32 gridColumns, qint32 gridRows,
                        const std::vector<std::vector<double>>& map);
    // The 3-D surfaces exist (they need OpenGL). They are made when the window is first shown
    // with its maps (MapsMade), never for the saving view, which hides them: the two cost a
    // large part of a second of work in a software renderer.
    bool HasSurfaces() const { return m_left != nullptr; }
    bool MapsMade() const { return m_mapsMade; }

    // Makes the maps' surfaces before the window first shows them.
    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void MakeMaps();
    // Draws the map held and fits the axes in both surfaces, when they are made.
    void DrawMaps();

    bool m_saving = false;
    bool m_mapsMade = false;

    qint32 m_columns = 1;
    std::vector<float> m_intensity;
    std::vector<std::vector<double>> m_map;
    double m_rightAxisMax = 1.0;
    qint32 m_rows = 1;
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    QTimer* m_timer = nullptr;
    QWidget* m_maps = nullptr;
    class MappingSurface* m_left = nullptr;
    class MappingSurface* m_right = nullptr;
};
