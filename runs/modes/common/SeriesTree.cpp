/*
 * Builds the starting tree of a series measurement. Each node gets a CTreeItem stored under the
 * handle the model returns, so later clicks can read its type and plot index.
 */
#include "SeriesTree.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include <memory>

namespace SeriesTree {

Handles AddRootAndStartItem(MeasurementTreeState& t, const QString& rootText, const QString& startText) {
    Handles h;
    // Without a model nothing is added and both handles stay 0.
    if (!t.TreeModel) return h;
    auto rootItem = std::make_shared<CTreeItem>();
    rootItem->SetItemType(TreeItemType::NoData);
    rootItem->SetCanComment(true);
    rootItem->SetCanRename(true);
    rootItem->SetItemName(rootText);
    h.Root = t.TreeModel->Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), rootText, QStringLiteral("PLOT"));
    // With no item store the node is still added and drawn, but carries no item data.
    if (t.TreeItemStore) t.TreeItemStore->SetItemData(h.Root, rootItem);
    t.TreeModel->SetBold(h.Root, true);

    auto item = std::make_shared<CTreeItem>();
    item->SetItemType(TreeItemType::Decay);
    item->SetPlotIndex(1);
    item->SetItemName(startText);
    // The start item is a child of the root, so the root must exist first.
    h.Start = t.TreeModel->Add(h.Root, MeasurementTree::Child, QStringLiteral("Plot-1"), startText, QStringLiteral("CROSS"));
    if (t.TreeItemStore) t.TreeItemStore->SetItemData(h.Start, item);
    t.TreeModel->SetBold(h.Start, true);
    t.TreeModel->SetForeColor(h.Start, 0x000080);   // RGB(128, 0, 0)
    t.TreeModel->SetExpanded(h.Root, true);
    return h;
}

} // namespace SeriesTree
