#pragma once
// The graph as the window keeps it.
#include <QtGlobal>
#include <memory>

class IGraph;
class IGraphListener;

struct GraphState {
    // The graph procedures draw on cwgGraph and read the current item through TreeItemStore; the load calls
    // ListenToGraph once cwgGraph is in place.
    class IGraph* cwgGraph = nullptr;
    std::shared_ptr<class IGraphListener> m_graphEvents;
};
