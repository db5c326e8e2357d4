/*
 * Finds the unsaved curves by walking the measurement tree and checking each "Plot-" item's stored
 * data, then builds the question from their captions and asks it. Question is built on Names and
 * MayDiscard on Question, so all three use the same rule for what counts as unsaved.
 */
#include "UnsavedData.h"
#include "AFMain.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "MeasurementTree.h"
#include "Prompt.h"

namespace UnsavedData {

QStringList Names(const AFMain& w) {
    QStringList names;
    const MeasurementTree* tree = w.TreeModel;
    const CTreeItemStorageIUnknown* keeper = w.TreeItemStore;
    // With no tree, no keeper or an empty tree the list is empty, so Question returns an empty
    // string and MayDiscard returns true.
    if (!tree || !keeper || tree->Count() <= 0) return names;
    for (qint32 h : tree->AllHandles()) {
        // The prefix check is case-sensitive: an item keyed "plot-1" is not counted.
        if (!tree->Key(h).startsWith(QStringLiteral("Plot-"), Qt::CaseSensitive)) continue;
        const std::shared_ptr<CTreeItem> item = keeper->ItemData(h);
        // An item whose stored data is missing is skipped.
        if (item && item->NeedsSaved()) names << tree->Text(h);
    }
    return names;
}

QString Question(const AFMain& w, const QString& question) {
    const QStringList names = Names(w);
    if (names.isEmpty()) return QString();
    QString text = QStringLiteral("The following data is unsaved:\r\n\r\n");
    // For curves "A" and "B" the text is the heading, a blank line, "        A" and "        B"
    // each on its own line, then a blank line and the question.
    for (const QString& name : names) text += QString(8, QLatin1Char(' ')) + name + QStringLiteral("\r\n");
    text += QStringLiteral("\r\n") + question;
    return text;
}

bool MayDiscard(const AFMain& w, const QString& question, const QString& title) {
    const QString text = Question(w, question);
    if (text.isEmpty()) return true;
    // Only Yes returns true; No keeps the data.
    return Ui::Prompt::Current().MsgBox(text, Ui::YesNo | Ui::Question, title) == Ui::Yes;
}

} // namespace UnsavedData
