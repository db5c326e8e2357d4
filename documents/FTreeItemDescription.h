#pragma once
// "Comment Selected Plot": edits the comment of one tree item. The caller puts the present
// comment into txtItemDescription, shows the dialog, and reads Cancel and ToolTipText (the
// text when closed by OK, empty otherwise).
#include <QDialog>
#include <QString>

class QPlainTextEdit;

class FTreeItemDescription : public QDialog {
    Q_OBJECT
public:
    // Comments are kept to this many characters.
    static constexpr int MaxLength = 256;

    explicit FTreeItemDescription(QWidget* parent = nullptr);

    bool Cancel = true;
    QString ToolTipText;
    QPlainTextEdit* txtItemDescription = nullptr;

    // "&OK", "&Cancel" and "C&lear Text".
    void OkClick();
    void CancelClick();
    void ClearClick();

    // Keeps a multi-line box to MaxLength characters (the boxes of both item dialogs).
    static void LimitLength(QPlainTextEdit* box);

protected:
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
