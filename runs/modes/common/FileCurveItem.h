#pragma once
// A prompt or decay item whose curve a data file keeps (a TRES set, a microscope scan): it
// stays out of the working store, and the user can neither erase, delete, rename nor comment
// it, as the file would no longer match the tree.
#include "CTreeItem.h"
#include <memory>

inline std::shared_ptr<CTreeItem> NewFileCurveItem(bool prompt) {
    auto item = std::make_shared<CTreeItem>();
    if (prompt) item->AsPrompt();
    else item->AsDecay();
    item->SetUseDiskStore(false);
    item->SetCanErase(false);
    item->SetCanDelete(false);
    item->SetCanRename(false);
    item->SetCanComment(false);
    return item;
}
