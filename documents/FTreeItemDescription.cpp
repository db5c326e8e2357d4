/*
 * Builds the comment dialog, which reports its result through Cancel and ToolTipText. OK converts
 * the box's LF line ends to CR LF into ToolTipText and accepts. The Cancel button and an Escape
 * release in the box empty ToolTipText and reject. Every closing path except OK goes through
 * reject and sets Cancel. LimitLength is also used by the properties dialog's comment box.
 */
#include "FTreeItemDescription.h"
#include "ScreenshotRegistry.h"
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

FTreeItemDescription::FTreeItemDescription(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Comment Selected Plot"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* image = new QLabel(this);
    image->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(32, 32));
    auto* label = new QLabel(QStringLiteral("Enter or edit the comment associated with this plot."), this);
    txtItemDescription = new QPlainTextEdit(this);
    txtItemDescription->setObjectName(QStringLiteral("txtItemDescription"));
    txtItemDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtItemDescription->setFixedSize(340, 110);
    txtItemDescription->installEventFilter(this);
    LimitLength(txtItemDescription);
    // Made in the order they stand in their row, which is the order Tab visits them.
    auto* clear = new QPushButton(QStringLiteral("C&lear Text"), this);
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { CancelClick(); });
    connect(clear, &QPushButton::clicked, this, [this] { ClearClick(); });
    auto* top = new QHBoxLayout;
    top->addWidget(image, 0, Qt::AlignTop);
    top->addWidget(label, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(clear);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(txtItemDescription);
    layout->addLayout(buttons);
    // The dialog takes the size of its layout, fixed by the box's fixed size.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Each time the text grows past MaxLength it is cut to its first MaxLength characters and the
// cursor moves to the end; pasting 300 characters keeps 256. The blocker stops setPlainText from
// running this handler again.
void FTreeItemDescription::LimitLength(QPlainTextEdit* box) {
    QObject::connect(box, &QPlainTextEdit::textChanged, box, [box] {
        const QString text = box->toPlainText();
        if (text.size() <= MaxLength) return;
        const QSignalBlocker block(box);
        box->setPlainText(text.left(MaxLength));
        box->moveCursor(QTextCursor::End);
    });
}

void FTreeItemDescription::OkClick() {
    Cancel = false;
    // Stored comments use CR LF line ends.
    ToolTipText = txtItemDescription->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    accept();
}

void FTreeItemDescription::CancelClick() {
    ToolTipText.clear();
    reject();
}

// Clearing leaves the dialog open and puts focus back in the box.
void FTreeItemDescription::ClearClick() {
    ToolTipText.clear();
    txtItemDescription->clear();
    txtItemDescription->setFocus();
}

// The close box comes here directly, leaving ToolTipText as it was.
void FTreeItemDescription::reject() {
    Cancel = true;
    QDialog::reject();
}

bool FTreeItemDescription::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtItemDescription) {
        if (event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, txtItemDescription, [box = txtItemDescription] { box->selectAll(); });
        // Escape closes on its release, as Cancel does.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) return true;
        // The press was consumed above, so Escape cancels once, on its release.
        if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            CancelClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

namespace {
// Registers a builder for a sample dialog with a two-line comment.
[[maybe_unused]] const bool kFTreeItemDescriptionScreenshot =
    ScreenshotRegistry::Register(QStringLiteral("FTreeItemDescription"), [] {
        auto* d = new FTreeItemDescription;
        d->txtItemDescription->setPlainText(QStringLiteral("Coumarin 153 in ethanol, 20 C\nexcitation 405 nm"));
        return d;
    });
}
