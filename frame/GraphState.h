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
    // Other subsystems' answers (none at present).
    struct GraphHookGroup : HookGroup {
        GraphHookGroup() : HookGroup("AFMain.GraphHooks") {}
    };
    GraphHookGroup GraphHooks;
    std::shared_ptr<class IGraphListener> m_graphEvents;
};
