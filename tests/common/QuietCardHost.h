#pragma once
// The card's side of a test window: answers from the window (current item, keeper, graph,
// view flags) and, as the bare host, does nothing with panels, timers or shutters. Tests that
// watch one of them derive and override it. Header only, so the shared test library need not
// link the card.
#include "AFMain.h"
#include "BareCardHost.h"

class QuietCardHost : public BareCardHost {
public:
    explicit QuietCardHost(AFMain& w) : m_w(w) {}
    qint32 CurrentItemHandle() const override { return m_w.hCurrentItem; }
    CTreeItemStorageIUnknown& TreeItemStore() override { return *m_w.TreeItemStore; }
    qint32 CurrentPlotIndex() const override { return m_w.iCurrentIndex; }
    bool AllTracesView() const override { return m_w.fAllTraces; }
    bool SAFEMode() const override { return m_w.fSAFEMode; }
    IGraph& Graph() override { return *m_w.cwgGraph; }

protected:
    AFMain& m_w;
};
