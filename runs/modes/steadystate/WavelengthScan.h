#pragma once
// What the steady-state and gated steady-state scans share: the settings of the scanned
// monochromator, the points of a scan, the spectrum tables (row 0 the wavelengths, row 1 the
// values, one column per point from 1), their peak, the plots they are drawn on, and the item
// view's panels.
#include "VbTable.h"
#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <memory>

class CTreeItem;
class IGraph;
class ModeWindow;

namespace WavelengthScan {

// A setting of the program (read with its default at every use).
QString Setting(const QString& section, const QString& key, const QVariant& fallback);
// A plot colour of section Settings; the fallback when the setting is not a number.
quint32 Colour(const QString& key, qint32 fallback);

// A new measurement's tree: the root "<rootText>" (renamed and commented, its item counter at
// 1) and its first spectrum "Plot 1" of type itemType, selected and current; canComment says
// whether the spectrum takes a comment.
void AddFirstPlot(ModeWindow& context, const QString& rootText, qint32 itemType, bool canComment);

// The scan's points: (Stop - Start) \ Inc + 1 with the division truncating toward zero; 0 when
// the increment is 0 or the scan goes the other way.
qint32 PointCount(qint32 start, qint32 stop, qint32 inc);
// The reference channel's integration time for a point of this dwell: a second, or the dwell
// when that is shorter, so the reference (read while the signal channel counts) never holds a
// short point up for longer than its own dwell.
double ReferenceSeconds(float dwellSeconds);
// The device function a monochromator index moves (1, 2, 3 for 0, 1, 2; 0 for any other).
qint32 DeviceOf(qint32 selected);

// A table of n points whose wavelengths are Start, Start + Inc, ... and whose values are 0.
template <typename T>
VbTable<T> Wavelengths(qint32 start, qint32 inc, qint32 n) {
    VbTable<T> t(0, 1, 1, n);
    for (qint32 i = 1; i <= n; ++i) t(0, i) = static_cast<T>(start + (i - 1) * inc);
    return t;
}

// The largest value of a spectrum, the first when several are equal, starting from 0 (an
// all-zero or empty curve gives wavelength 0 and peak 0).
struct Peak {
    qint32 Wavelength = 0;
    double Value = 0.0;
};
template <typename T>
Peak PeakOf(const VbTable<T>& t) {
    Peak p;
    if (!t.IsDimensioned() || t.Dimensions() != 2) return p;
    for (qint32 c = t.LBound(2); c <= t.UBound(2); ++c)
        if (static_cast<double>(t(1, c)) > p.Value) {
            p.Value = static_cast<double>(t(1, c));
            p.Wavelength = static_cast<qint32>(t(0, c));
        }
    return p;
}

// The largest value of a curve, the first when several are equal, whatever its sign: a
// corrected curve that is zero or below everywhere still has its peak at a wavelength of its
// own (the steady-state view's peak; the gated view starts from 0 as PeakOf does). An empty
// curve gives wavelength 0 and peak 0.
template <typename T>
Peak CurvePeak(const VbTable<T>& t) {
    Peak p;
    if (!t.IsDimensioned() || t.Dimensions() != 2 || t.UBound(2) < t.LBound(2)) return p;
    p.Value = static_cast<double>(t(1, t.LBound(2)));
    p.Wavelength = static_cast<qint32>(t(0, t.LBound(2)));
    for (qint32 c = t.LBound(2) + 1; c <= t.UBound(2); ++c)
        if (static_cast<double>(t(1, c)) > p.Value) {
            p.Value = static_cast<double>(t(1, c));
            p.Wavelength = static_cast<qint32>(t(0, c));
        }
    return p;
}

// Draws a spectrum as X-Y data on a plot of the graph, if the graph has it.
template <typename T>
void Draw(IGraph* graph, const QString& plot, const VbTable<T>& t);

// "Peak: <wl>;<value>  " with the value as a whole number or formatted "0.0##".
QString PeakText(const Peak& p, bool decimals);
// "Cursor: <x>;<y>  " from the Active cursor, y as its whole part or formatted "0.0##"; raw
// values when `raw`.
QString CursorText(IGraph* graph, bool decimals, bool raw = false);

// The Y axis after a point or a click: autoscaled unless DisableYZoom, its minimum by the
// logarithmic rule.
void ScaleY(IGraph* graph, bool autoscale);

// The monochromator moved to a wavelength (nothing for another index).
void MoveMonochromator(ModeWindow& context, qint32 selected, qint32 wavelength);

// The card's preset event in a mode that runs no card: fatal.
void PresetReachedWithoutCardRun(qint16 mode);

// The item of a handle, null when there is none.
std::shared_ptr<CTreeItem> ItemOf(ModeWindow& context, qint32 handle);

// What a click on a spectrum's item does before its view: a right click shows the decay item;
// otherwise the item becomes the current one, the active plot is cleared, an item without data
// shows "n/a" in the panels, and an item of another type than `kind` is fatal (logged under
// `procedure`). Gives the item when its view is to be drawn, null when the click is done.
std::shared_ptr<CTreeItem> ClickedItem(ModeWindow& context, qint32 hItem, bool rightButton, qint32 kind,
                                       const QString& procedure);

} // namespace WavelengthScan
