#pragma once
// "Mapping progress - Count rate": the progress of a triggered microscope mapping run (one
// decay per map pixel) and two 3-D surfaces of the count rate over the scanned area. The rates
// come from the conversion log, log.txt in the program's folder, which the hub TDC card's
// conversion writes while the run goes on; the window only reads it, every 2 s once the second
// decay is done and once more at the end.
//
// The log: CR LF lines of comma-separated fields; field 1 holds a time in front of a "/",
// field 2 a count, and only their digits count (a thousands separator, a unit or a decimal
// point is dropped). A line's rate is 4096 x count / (time / 8), 0 when the time is 0. The last
// line and the piece after the last CR LF may still be being written and are left out; line 0
// is never mapped. A line that cannot be read (too few fields, a number too long) is skipped:
// its pixel stays 0 and the others keep their places.
#include <QDialog>
#include <QString>
#include <vector>

class QLabel;
class QProgressBar;
class QTimer;
class QWidget;

namespace MappingLog {

// The digits of a field as a number; -1 when there are too many to be one.
double Digits(const QString& field);
// The rates of lines 0 to n - 2 of a log text (n: its number of CR LF); a skipped line is
// reported in `bad` (when given) and has rate 0.
std::vector<double> Rates(const QString& text, qint32* pieces = nullptr, std::vector<bool>* bad = nullptr);
// The rows x columns map of the rates: cell (r, c) holds the rate of line c + r x columns + 1.
// Empty when there is not one full row.
std::vector<std::vector<double>> Map(const QString& text, qint32 columns);

} // namespace MappingLog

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
    // The 3-D surfaces exist (they need OpenGL).
    bool HasSurfaces() const { return m_left != nullptr; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:

    qint32 m_columns = 1;
    std::vector<float> m_intensity;
    std::vector<std::vector<double>> m_map;
    double m_rightAxisMax = 1.0;
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    QTimer* m_timer = nullptr;
    QWidget* m_maps = nullptr;
    class MappingSurface* m_left = nullptr;
    class MappingSurface* m_right = nullptr;
};
