#pragma once
// The hardware tree as the window keeps it: its model and view, the node clicks, the laser
// timer and the Raman optics pop-up menus.
#include <QString>
#include <QtGlobal>
#include <functional>
#include <vector>

class HardwareTreeModel;
class HardwareTreeView;
class QTimer;

struct HardwareTreeState {
    // (window/views/AFMain_HardwareTree*.cpp) The nodes of tvHardware by key. HardwareTree() makes the
    // model on first use (so it exists without a host); BindHardwareTree shows it in
    // tvHardware (a press on a node sets fNodeHit, a click goes to tvHardware_NodeClick).
    class HardwareTreeModel* HardwareTreeNodes = nullptr;
    class HardwareTreeView* tvHardwareView = nullptr;
    bool fNodeHit = false;          // a hardware-tree node click came from the program
    // The laser status timer (1000 ms, started by StartTavorinTimer) and its tick.
    QTimer* tmrTavorin = nullptr;
    bool fAddQVSCDNode = false;    // the optics made a detector channel object

    // Mouse-down on the tree: the key of the node under the mouse, "" when none (the selection
    // is then cleared). A click acts only on the node pressed last, or once after
    // fForceNodeClick (the TCAL panel passes TACRANGE).
    QString HitNodeKey;            // node under the last mouse-down ("" none)
    bool fForceNodeClick = false;
    // Raman optics pop-up menus: rebuilt from the device at every opening; item i (from 1) is
    // the device's choice i - 1 and carries the device function as text.
    struct RamanMenuItem {
        QString Caption;
        QString Tag;
        bool Checked = false;
    };
    struct RamanMenu {
        QString Name, Caption;
        std::vector<RamanMenuItem> Items;   // items 1..n at 0..n-1
    };
    RamanMenu popFilterList{QStringLiteral("popFilterList"), QStringLiteral("FilterList"), {}};
    RamanMenu popGratingList{QStringLiteral("popGratingList"), QStringLiteral("GratingList"), {}};
    RamanMenu popSlitList{QStringLiteral("popSlitList"), QStringLiteral("SlitList"), {}};
    RamanMenu popHoleList{QStringLiteral("popHoleList"), QStringLiteral("HoleList"), {}};
    RamanMenu popEdgeFilterList{QStringLiteral("popEdgeFilterList"), QStringLiteral("EdgeFilterList"), {}};
    RamanMenu popEmissionFilterList{QStringLiteral("popEmissionFilterList"), QStringLiteral("EmissionFilterList"), {}};
    RamanMenu popMicroscopeModeList{QStringLiteral("popMicroscopeModeList"), QStringLiteral("MicroscopeModeList"), {}};
};
