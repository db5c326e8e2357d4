/*
 * Implements the prompt seam with real Qt widgets, each parented to the active window and
 * captioned with the given title or the application's name. Every public method holds a Showing
 * for as long as its box or dialog lives, so the step-aside and wait callbacks run around it.
 * Message-box style numbers are split into icon, button set and default button, and the pressed
 * button maps back to a MsgResult. File requests in the program's filter string and flag form
 * become Qt name filters and dialog options, and a checking dialog stays open on a path the flags
 * forbid.
 */
#include "QtPrompt.h"
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpacerItem>

namespace Ui {

namespace {

// An empty title falls back to the application name, and an unnamed application to a fixed
// caption, so no box opens untitled.
QString Caption(const QString& title) {
    if (!title.isEmpty()) return title;
    const QString app = QCoreApplication::applicationName();
    return app.isEmpty() ? QStringLiteral("Kestrova") : app;
}

// With no active window this is null and the box opens as a top-level window.
QWidget* Owner() { return QApplication::activeWindow(); }

// The program's own file dialog: Qt's widget dialog (the same on every desktop, so the flags
// below behave the same everywhere) that also refuses a file whose folder does not exist.
class CheckedFileDialog : public QFileDialog {
public:
    CheckedFileDialog(QWidget* parent, int flags) : QFileDialog(parent), m_flags(flags) {}

protected:
    // Only the first selected file is checked, and a directory is left to Qt's own handling;
    // returning early keeps the dialog open so the user can correct the path.
    void accept() override {
        const QStringList files = selectedFiles();
        if (!files.isEmpty()) {
            const QFileInfo info(files.first());
            if (!info.isDir()) {
                // The folder is checked before the file, so a missing folder is named as such
                // rather than reported as a missing file.
                if ((m_flags & (PathMustExist | FileMustExist)) && !info.absoluteDir().exists()) {
                    QMessageBox::warning(this, windowTitle(),
                                         info.absolutePath() + QStringLiteral("\nThe folder does not exist. Check the path and try again."));
                    return;
                }
                if ((m_flags & FileMustExist) && !info.exists()) {
                    QMessageBox::warning(this, windowTitle(),
                                         info.fileName() + QStringLiteral("\nFile not found. Check the file name and try again."));
                    return;
                }
            }
        }
        QFileDialog::accept();
    }

private:
    int m_flags;
};

std::optional<QString> RunFileDialog(const FileRequest& request, bool save) {
    CheckedFileDialog dialog(Owner(), request.Flags);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowTitle(Caption(request.Title));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Only an open dialog with FileMustExist restricts the choice to existing files; a save dialog
    // accepts any name.
    dialog.setFileMode(!save && (request.Flags & FileMustExist) ? QFileDialog::ExistingFile
                                                                : QFileDialog::AnyFile);
    // Overwriting is confirmed only when the caller asks for it.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(request.Flags & OverwritePrompt));
    // FilterIndex is 1-based and falls back to 1 when out of range: with two filters, an index of
    // 0 or 3 selects the first.
    const QStringList filters = QtNameFilters(request.Filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const int index = request.FilterIndex >= 1 && request.FilterIndex <= filters.size() ? request.FilterIndex : 1;
        dialog.selectNameFilter(filters.at(index - 1));
    }
    if (!request.DefaultExt.isEmpty()) {
        QString ext = request.DefaultExt;
        // ".evq" becomes "evq", since Qt's default suffix takes no dot.
        if (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
        dialog.setDefaultSuffix(ext);
    }
    if (!request.InitialDir.isEmpty()) dialog.setDirectory(request.InitialDir);
    if (!request.FileName.isEmpty()) {
        const QFileInfo proposed(request.FileName);
        // An absolute proposed name sets the folder after InitialDir, so its own folder wins, and
        // only its bare name is put in the name field.
        if (proposed.isAbsolute()) dialog.setDirectory(proposed.absolutePath());
        dialog.selectFile(proposed.isAbsolute() ? proposed.fileName() : request.FileName);
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty()) return std::nullopt;
    // The path comes back with the platform's separators, e.g. backslashes on Windows.
    return QDir::toNativeSeparators(files.first());
}

} // namespace

// Pairs of description and pattern list become Qt filters: "Data set (*.evq)|*.evq|All files
// (*.*)|*.*" gives "Data set (*.evq)" and "All files (*.*)". A trailing description without
// patterns gets "*".
QStringList QtNameFilters(const QString& filter) {
    QStringList result;
    if (filter.isEmpty()) return result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    static const QRegularExpression trailingList(QStringLiteral("\\s*\\(([^()]*)\\)\\s*$"));
    for (int i = 0; i < parts.size(); i += 2) {
        QString description = parts.at(i).trimmed();
        QStringList patterns;
        if (i + 1 < parts.size()) {
            for (const QString& p : parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const QString t = p.trimmed();
                if (!t.isEmpty()) patterns << t;
            }
        }
        if (patterns.isEmpty()) patterns << QStringLiteral("*");
        // "Data set (*.evq)": the list in the description is dropped, the real list follows.
        const QRegularExpressionMatch m = trailingList.match(description);
        // Only a parenthesised list holding a wildcard is dropped, so "Report (old)" keeps its
        // text; "Data set (*.evq)" is cut to "Data set" before "(*.evq)" is added back from the
        // pattern list.
        if (m.hasMatch() && (m.captured(1).contains(QLatin1Char('*')) || m.captured(1).contains(QLatin1Char('?'))))
            description.truncate(m.capturedStart(0));
        // A pair with no description is shown by its patterns alone, e.g. "*.evq (*.evq)".
        if (description.isEmpty()) description = patterns.join(QLatin1Char(' '));
        result << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return result;
}

// The width is measured with the bold title-bar font, so the caption fits without being elided.
int TitleBoxWidth(const QString& title) {
    // Room for the window's icon and its three title-bar buttons, with their margins.
    constexpr int kTitleBarRoom = 160;
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + kTitleBarRoom;
}

int QtPrompt::MsgBox(const QString& text, int style, const QString& title) {
    // Declared before the box, so the box is destroyed first and the back and answered callbacks
    // run only once it has gone.
    const Showing showing;
    QMessageBox box(Owner());
    box.setWindowTitle(Caption(title));
    box.setText(text);

    // Icon, buttons and default are separate bit fields: style 292 (4 + 32 + 256) gives a Question
    // icon, Yes and No, and index 1, so No is the default.
    switch (style & 0x70) {
    case Critical: box.setIcon(QMessageBox::Critical); break;
    case Question: box.setIcon(QMessageBox::Question); break;
    case Exclamation: box.setIcon(QMessageBox::Warning); break;
    case Information: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    struct B { QMessageBox::StandardButton Qt; int Result; };
    std::vector<B> buttons;
    switch (style & 0x7) {
    case OKCancel: buttons = {{QMessageBox::Ok, OK}, {QMessageBox::Cancel, Cancel}}; break;
    case AbortRetryIgnore: buttons = {{QMessageBox::Abort, Abort}, {QMessageBox::Retry, Retry}, {QMessageBox::Ignore, Ignore}}; break;
    case YesNoCancel: buttons = {{QMessageBox::Yes, Yes}, {QMessageBox::No, No}, {QMessageBox::Cancel, Cancel}}; break;
    case YesNo: buttons = {{QMessageBox::Yes, Yes}, {QMessageBox::No, No}}; break;
    case RetryCancel: buttons = {{QMessageBox::Retry, Retry}, {QMessageBox::Cancel, Cancel}}; break;
    default: buttons = {{QMessageBox::Ok, OK}}; break;
    }
    QMessageBox::StandardButtons set;
    for (const B& b : buttons) set |= b.Qt;
    box.setStandardButtons(set);
    // A default index beyond the box's buttons, such as DefaultButton3 on YesNo, falls back to the
    // first button.
    const size_t defaultIndex = static_cast<size_t>((style & 0x300) >> 8);
    box.setDefaultButton(buttons.at(defaultIndex < buttons.size() ? defaultIndex : 0).Qt);
    // The box sizes itself to its text and leaves its title only a little room: a spacer
    // across its grid (laid out anew by setIcon, so added last) makes it wide enough.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(TitleBoxWidth(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
    // The Qt button pressed is looked up in the same table to give the program's own answer
    // number.
    const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    for (const B& b : buttons)
        if (b.Qt == pressed) return b.Result;
    // Closed without a button: the box's cancel answer, or its only button.
    for (const B& b : buttons)
        if (b.Result == Cancel) return Cancel;
    return buttons.size() == 1 ? buttons.front().Result : Cancel;
}

std::optional<QString> QtPrompt::InputBox(const QString& prompt, const QString& title, const QString& defaultText) {
    const Showing showing;
    QInputDialog dialog(Owner());
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(Caption(title));
    dialog.setLabelText(prompt);
    // The dialog's layout fixes its minimum size from its contents: the label is made as wide
    // as the whole title needs.
    if (auto* label = dialog.findChild<QLabel*>()) label->setMinimumWidth(TitleBoxWidth(dialog.windowTitle()));
    dialog.setTextValue(defaultText);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

std::optional<QString> QtPrompt::OpenFile(const FileRequest& request) {
    const Showing showing;
    // The Showing outlives the whole file dialog, including any warning box its checks open.
    return RunFileDialog(request, false);
}

std::optional<QString> QtPrompt::SaveFile(const FileRequest& request) {
    const Showing showing;
    return RunFileDialog(request, true);
}

int QtPrompt::ShowModal(QDialog& dialog) {
    const Showing showing;
    // The dialog's own result code is passed through unchanged.
    return dialog.exec();
}

} // namespace Ui
