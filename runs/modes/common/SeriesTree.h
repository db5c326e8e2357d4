#pragma once
// The tree a series measurement starts with: a bold root that can be renamed and commented, and
// under it one bold, dark-red decay item that the user clicks to set up and start the series.
#include <QString>
#include <QtGlobal>

struct MeasurementTreeState;

namespace SeriesTree {

struct Handles {
    qint32 Root = 0;
    qint32 Start = 0;
};

// Adds the root and its start item (key "Plot-1", plot index 1) and expands the root; nothing
// is selected. Both handles are 0 when the window has no tree yet.
Handles AddRootAndStartItem(MeasurementTreeState& tree, const QString& rootText, const QString& startText);

} // namespace SeriesTree
