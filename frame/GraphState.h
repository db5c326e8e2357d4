#pragma once
// The graph as the window keeps it, and what its procedures ask of subsystems built later.
#include <QtGlobal>
#include <functional>
#include <memory>

class IGraph;
class IGraphListener;

struct GraphState {
    // The graph procedures draw on cwgGraph and read the current item through TreeItemStore; the load calls
    // ListenToGraph once cwgGraph is in place.
    class IGraph* cwgGraph = nullptr;
    // Other subsystems' answers. Unset: the X range stays where it is, no 3-D view, no time
    // per channel (the zoom panel then shows channels only).
    struct GraphHooks {
        std::function<qint32()> TRESDecayUBound;           // upper index of the TRES "DECAY1" curve
        std::function<bool()> TRES3DVisible;               // FTRES3D is shown
        std::function<void(qint32 xMin, qint32 xMax, qint32 elements)> TRES3DZoomTo;
        std::function<double(qint32 dwellIndex)> GetFastMCSCal;  // ns per channel
    };
    GraphHooks GraphProcs;
    std::shared_ptr<class IGraphListener> m_graphEvents;
};
