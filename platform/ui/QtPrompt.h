#pragma once
// The prompt seam's real implementation: QMessageBox, QInputDialog and QFileDialog.
#include "Prompt.h"
#include <QStringList>

namespace Ui {

// "Desc|*.a;*.b|Desc2|*.c" (the program's filter form) -> Qt name filters
// {"Desc (*.a *.b)", "Desc2 (*.c)"}. A description that already ends in its pattern list
// ("Data set (*.evq)") is not given the list twice.
QStringList QtNameFilters(const QString& filter);

// The width a box needs for its title to show whole: the caption in the title bar's (bold)
// font beside the window's icon and buttons. Window managers do not widen a box for its
// title, so a short message under a long title ("Incorrect password" under "Brevita
// Password") would otherwise show the title cut.
int TitleBoxWidth(const QString& title);

class QtPrompt : public Prompt {
public:
    int MsgBox(const QString& text, int style = OKOnly, const QString& title = QString()) override;
    std::optional<QString> InputBox(const QString& prompt, const QString& title = QString(),
                                    const QString& defaultText = QString()) override;
    std::optional<QString> OpenFile(const FileRequest& request) override;
    std::optional<QString> SaveFile(const FileRequest& request) override;
    int ShowModal(QDialog& dialog) override;
};

} // namespace Ui
