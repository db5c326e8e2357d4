#pragma once
// The graph as the window keeps it, and what its procedures ask of subsystems built later.
#include "Hook.h"
#include <QtGlobal>
#include <functional>
#include <memory>

class IGraph;
class IGraphListener;

struct GraphState {
    // The graph procedures draw on cwgGraph and read the current item through TreeItemStore; the load calls
    // ListenToGraph once cwgGraph is in place.
    class IGraph* cwgGraph = nullptr;
    // Other subsystems' answers. Unset: the X range stays where it is, no 3-D view.
    struct GraphHookGroup : HookGroup {
        GraphHookGroup() : HookGroup("AFMain.GraphHooks") {}
        Hook<qint32()> TRESDecayUBound{this, "TRESDecayUBound"};           // upper index of the TRES "DECAY1" curve
        Hook<bool()> TRES3DVisible{this, "TRES3DVisible"};               // FTRES3D is shown
        Hook<void(qint32 xMin, qint32 xMax, qint32 elements)> TRES3DZoomTo{this, "TRES3DZoomTo"};
    };
    GraphHookGroup GraphHooks;
    std::shared_ptr<class IGraphListener> m_graphEvents;
};
