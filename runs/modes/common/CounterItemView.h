#pragma once
// The item views of the counter modes (MCS on the counter board, Fast MCS, MCA-3 MCS): the
// frame they share (the right button's menu, the current item, an empty Active plot, the
// empty-item panels of a root or folder, the fatal end on a kind they do not serve, Start)
// and the decay steps that draw a channel curve (its maximum, the Y axis, the background
// traces, the curve on Active from the mode's first X, the PEAK and CURSOR panels). Each mode
// adds its elapsed panel and what it loads into its card.
#include <QString>
#include <QtGlobal>
#include <memory>

class CTreeItem;
class ModeWindow;

namespace CounterItemView {

// What the frame left for the view: nothing more to do, or a curve item to draw.
struct Frame {
    bool Draw = false;
    std::shared_ptr<CTreeItem> Item;
};

// Steps 1 and 3 to 5 of the frame (the repeated click of the card modes is the caller's).
// `prefix` names the view in the fatal log line; `startEnabled` tells Start's state for a
// served item.
Frame Begin(ModeWindow& c, qint32 hItem, bool rightButton, const QString& prefix,
            bool (*startEnabled)(const CTreeItem& item, bool running), bool running);

// The decay steps: the item's curve on Active from channel 1 (where the runs draw it), the Y
// axis, the background plots, the PEAK and CURSOR panels.
void DrawCurve(ModeWindow& c, const CTreeItem& item);

// The empty-item panels: RT "n/a  ", PEAK "Peak: n/a  ", CURSOR "Cursor: n/a  ".
void ShowEmpty(ModeWindow& c);

} // namespace CounterItemView
