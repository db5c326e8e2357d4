#pragma once
// A frame host that answers the pair look-ups from a window's measurement tree and item keeper
// (a handle no longer in the tree has no type) and reports a 1024-channel card: of type 0, or
// of the type the given function reads.
#include "AFMain.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "IFrameHost.h"
#include "MeasurementTree.h"
#include <functional>
#include <utility>

class TreeFrameHost : public IFrameHost {
public:
    TreeFrameHost(const AFMain& w, const MeasurementTree& tree, const CTreeItemStorageIUnknown& keeper,
                  std::function<qint32()> cardType = {})
        : m_w(w), m_tree(tree), m_keeper(keeper), m_cardType(std::move(cardType)) {}
    qint32 CardADCSize() const override { return 1024; }
    qint32 CardType() const override { return m_cardType ? m_cardType() : 0; }
    bool HubPresent() const override { return false; }
    bool BiasedAmpPresent() const override { return false; }
    bool BiasedAmpOn() const override { return false; }
    void SetStatusPanelText(const QString&, const QString&) override {}
    void RefreshStatusBar() override {}
    qint32 TreeItemType(qint32 handle) const override {
        if (!m_tree.Exists(handle)) return -1;
        auto item = m_keeper.ItemData(handle);
        return item ? item->ItemType() : -1;
    }
    qint32 NextSibling(qint32 handle) const override { return m_tree.NextSibling(handle); }
    qint32 PreviousSibling(qint32 handle) const override { return m_tree.PreviousSibling(handle); }
    qint32 CurrentItem() const override { return m_w.hCurrentItem; }

private:
    const AFMain& m_w;
    const MeasurementTree& m_tree;
    const CTreeItemStorageIUnknown& m_keeper;
    std::function<qint32()> m_cardType;
};
