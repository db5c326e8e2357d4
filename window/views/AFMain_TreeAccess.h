#pragma once
// The measurement tree's items and the status panels as the window's procedures reach them;
// one copy for every window file, so each answers the same for a missing tree or bar.
#include "AFMain.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "MeasurementTree.h"
#include "StatusPanelBar.h"
#include <memory>

// The most nodes a measurement tree takes when an item is added: the root and 16 items.
inline constexpr qint32 kMaxTreeItems = 17;

// The item of a node that exists in the tree; nullptr for 0, a removed node or no tree.
inline std::shared_ptr<CTreeItem> ItemOf(const AFMain& w, qint32 h) {
    if (!w.TreeItemStore || !w.TreeModel || h == 0 || !w.TreeModel->Exists(h)) return nullptr;
    return w.TreeItemStore->ItemData(h);
}

// The item the store keeps for a handle, without asking the tree (a node being removed still
// answers); nullptr for 0 or no store.
inline std::shared_ptr<CTreeItem> StoredItem(const AFMain& w, qint32 h) {
    if (!w.TreeItemStore || h == 0) return nullptr;
    return w.TreeItemStore->ItemData(h);
}

// The other item of a prompt/decay pair: the next sibling, else the previous one, else 0.
inline qint32 PairOf(const AFMain& w, qint32 h) {
    if (!w.TreeModel || !w.TreeModel->Exists(h)) return 0;
    if (qint32 n = w.TreeModel->NextSibling(h)) return n;
    return w.TreeModel->PreviousSibling(h);
}

// A panel of the information bar, by key.
inline void SetInfo(AFMain& w, const char* key, const QString& text) {
    if (!w.sbarInfo) return;
    if (StatusPanel* p = w.sbarInfo->Panel(QString::fromLatin1(key))) p->SetText(text);
}

// The first panel of the status bar.
inline void Status1(AFMain& w, const QString& text) {
    if (!w.sbarMain) return;
    if (StatusPanel* p = w.sbarMain->Panel(1)) p->SetText(text);
}
