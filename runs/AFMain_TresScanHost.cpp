/*
 * Adds the tree nodes for a TRES run's prompt and decay curves, and logs a warning when one of the
 * TRES document's views is called in this build. Both adders go through one helper: it finds the
 * curve's folder under ROOT by key, making it when missing, then appends a locked item that
 * carries the plot index. Each adder returns the new node's handle, or 0 when the window has no
 * tree model, and only the prompt adder selects its node.
 */
#include "AFMain_TresScanHost.h"
#include "AFMain.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "MDebug.h"
#include "MeasurementTree.h"

namespace {

// A folder under ROOT made when missing (prompts first, decays last), then the curve's node
// with its item: a prompt or decay of plot index n, not kept in the working store (the file
// holds its curve) and neither erased, deleted, renamed nor commented.
qint32 TresScanAddCurve(AFMain& w, const QString& folderKey, const QString& folderText, bool prompt, const QString& key,
                        const QString& text, qint32 n) {
    MeasurementTree* tree = w.TreeModel;
    // Without a tree model nothing is added and the caller gets 0, so AddPromptItem also skips its
    // selection.
    if (!tree) return 0;
    qint32 folder = tree->HandleByKey(folderKey);
    if (!folder) {
        const qint32 root = tree->HandleByKey(QStringLiteral("ROOT"));
        const qint32 first = root ? tree->FirstChild(root) : 0;
        // Prompts goes in front of ROOT's current first child. Decays, or Prompts when ROOT has no
        // child yet, is appended as ROOT's last child.
        folder = prompt && first ? tree->Add(first, MeasurementTree::Previous, folderKey, folderText, QStringLiteral("FOLDER_CLOSED"))
                                 : tree->Add(root, MeasurementTree::Child, folderKey, folderText, QStringLiteral("FOLDER_CLOSED"));
        auto none = std::make_shared<CTreeItem>();
        none->SetItemType(TreeItemType::NoData);
        if (w.TreeItemStore) w.TreeItemStore->SetItemData(folder, none);
        tree->SetExpanded(folder, true);
    }
    const qint32 h = tree->Add(folder, MeasurementTree::Child, key, text, QStringLiteral("CROSS"));
    auto item = std::make_shared<CTreeItem>();
    if (prompt) item->AsPrompt();
    else item->AsDecay();
    item->SetUseDiskStore(false);
    item->SetCanErase(false);
    item->SetCanDelete(false);
    item->SetCanRename(false);
    item->SetCanComment(false);
    item->SetPlotIndex(static_cast<qint16>(n));
    item->SetItemName(text);
    if (w.TreeItemStore) w.TreeItemStore->SetItemData(h, item);
    return h;
}

} // namespace

namespace TresScanHost {

qint32 AddPromptItem(AFMain& w, qint32 n) {
    const qint32 h = TresScanAddCurve(w, QStringLiteral("PROMPTS"), QStringLiteral("Prompts"), true, QStringLiteral("PROMPT%1").arg(n),
                                      QStringLiteral("Prompt [%1]").arg(n), n);
    if (h && w.TreeModel) w.TreeModel->SetSelected(h);
    return h;
}

// The key follows the plot index while the text shows the wavelength: n 3 at 450 nm gives the key
// DECAY3 and the text "Decay [450nm]".
qint32 AddDecayItem(AFMain& w, qint32 n, qint16 wavelength) {
    return TresScanAddCurve(w, QStringLiteral("DECAYS"), QStringLiteral("Decays"), false, QStringLiteral("DECAY%1").arg(n),
                            QStringLiteral("Decay [%1nm]").arg(wavelength), n);
}

void NotBuilt(const char* procedure) {
    MDebug::Log(QString::fromLatin1(procedure) + QStringLiteral(": the TRES document is not part of this build"), MDebug::Warning);
}

} // namespace TresScanHost
