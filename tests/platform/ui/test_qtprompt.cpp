#include "QtPrompt.h"
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs `act` on the modal widget of type W as soon as it is shown (polled from the event loop
// that the widget's exec runs).
template <typename W>
void WhenShown(std::function<void(W*)> act, int attempts = 200) {
    QTimer::singleShot(5, [act, attempts] {
        if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
            act(w);
        } else if (attempts > 0) {
            WhenShown<W>(act, attempts - 1);
        }
    });
}

} // namespace

TEST(QtPrompt, FilterTranslation) {
    struct Case { QString in; QStringList out; };
    const Case cases[] = {
        {QStringLiteral("Desc|*.a;*.b|Desc2|*.c"), {QStringLiteral("Desc (*.a *.b)"), QStringLiteral("Desc2 (*.c)")}},
        {QStringLiteral("Data set (*.evq)|*.evq|All files (*.*)|*.*"),
         {QStringLiteral("Data set (*.evq)"), QStringLiteral("All files (*.*)")}},
        {QStringLiteral("Calibration (cal files)|*.cal"), {QStringLiteral("Calibration (cal files) (*.cal)")}},
        {QStringLiteral("Text|"), {QStringLiteral("Text (*)")}},
        {QStringLiteral("|*.txt"), {QStringLiteral("*.txt (*.txt)")}},
        {QStringLiteral("Pictures|*.bmp; *.png"), {QStringLiteral("Pictures (*.bmp *.png)")}},
        {QString(), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Ui::QtNameFilters(c.in), c.out) << c.in.toStdString();
}

TEST(QtPrompt, MessageBoxButtonsIconDefaultAndAnswer) {
    struct Case { int style; QMessageBox::StandardButtons buttons; QMessageBox::Icon icon;
                  QMessageBox::StandardButton def; QMessageBox::StandardButton press; int result; };
    const Case cases[] = {
        {Ui::OKOnly, QMessageBox::Ok, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok, Ui::OK},
        {Ui::OKCancel | Ui::Exclamation, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Cancel, Ui::Cancel},
        {Ui::AbortRetryIgnore | Ui::Critical | Ui::DefaultButton3, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore,
         QMessageBox::Critical, QMessageBox::Ignore, QMessageBox::Retry, Ui::Retry},
        {Ui::YesNoCancel | Ui::Question | Ui::DefaultButton2, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         QMessageBox::Question, QMessageBox::No, QMessageBox::Yes, Ui::Yes},
        {Ui::YesNo | Ui::Information, QMessageBox::Yes | QMessageBox::No, QMessageBox::Information, QMessageBox::Yes, QMessageBox::No, Ui::No},
        {Ui::RetryCancel | Ui::Critical, QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Critical, QMessageBox::Retry, QMessageBox::Retry, Ui::Retry},
    };
    Ui::QtPrompt prompt;
    for (const Case& c : cases) {
        bool seen = false;
        WhenShown<QMessageBox>([&](QMessageBox* box) {
            seen = true;
            EXPECT_EQ(box->text(), QStringLiteral("Line one\r\n\r\nLine two"));
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Caption"));
            EXPECT_EQ(box->standardButtons(), c.buttons);
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->standardButton(box->defaultButton()), c.def);
            box->button(c.press)->click();
        });
        EXPECT_EQ(prompt.MsgBox(QStringLiteral("Line one\r\n\r\nLine two"), c.style, QStringLiteral("Caption")), c.result)
            << "style " << c.style;
        EXPECT_TRUE(seen);
    }
}

TEST(QtPrompt, InputBoxReturnsTheTextOrNothing) {
    Ui::QtPrompt prompt;
    WhenShown<QInputDialog>([](QInputDialog* d) {
        EXPECT_EQ(d->labelText(), QStringLiteral("Sample name"));
        EXPECT_EQ(d->windowTitle(), QStringLiteral("New"));
        EXPECT_EQ(d->textValue(), QStringLiteral("S1"));
        d->setTextValue(QStringLiteral("S2"));
        QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
    });
    EXPECT_EQ(prompt.InputBox(QStringLiteral("Sample name"), QStringLiteral("New"), QStringLiteral("S1")), QStringLiteral("S2"));
    WhenShown<QInputDialog>([](QInputDialog* d) { d->reject(); });
    EXPECT_EQ(prompt.InputBox(QStringLiteral("Sample name")), std::nullopt);
}

TEST(QtPrompt, FileDialogsHonourFilterIndexAndFlags) {
    QTemporaryDir dir;
    Ui::QtPrompt prompt;

    Ui::FileRequest open;
    open.Title = QStringLiteral("Open data set");
    open.Filter = QStringLiteral("Data set (*.evq)|*.evq|All files (*.*)|*.*");
    open.FilterIndex = 2;
    open.InitialDir = dir.path();
    open.Flags = Ui::FileMustExist | Ui::PathMustExist | Ui::HideReadOnly;
    WhenShown<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Open data set"));
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(d->nameFilters(), (QStringList{QStringLiteral("Data set (*.evq)"), QStringLiteral("All files (*.*)")}));
        EXPECT_EQ(d->selectedNameFilter(), QStringLiteral("All files (*.*)"));
        EXPECT_EQ(QDir(d->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
        d->reject();
    });
    EXPECT_EQ(prompt.OpenFile(open), std::nullopt);

    Ui::FileRequest save;
    save.Title = QStringLiteral("Save data set");
    save.Filter = QStringLiteral("Data set (*.evq)|*.evq");
    save.InitialDir = dir.path();
    save.FileName = QStringLiteral("run1");
    save.DefaultExt = QStringLiteral("evq");
    save.Flags = Ui::PathMustExist | Ui::HideReadOnly;   // 2052: no overwrite prompt
    WhenShown<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(d->fileMode(), QFileDialog::AnyFile);
        EXPECT_TRUE(d->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(d->defaultSuffix(), QStringLiteral("evq"));
        QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
    });
    const auto saved = prompt.SaveFile(save);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(QFileInfo(*saved).fileName(), QStringLiteral("run1.evq"));
    EXPECT_EQ(QDir(QFileInfo(*saved).absolutePath()).canonicalPath(), QDir(dir.path()).canonicalPath());

    save.Flags |= Ui::OverwritePrompt;
    WhenShown<QFileDialog>([&](QFileDialog* d) {
        EXPECT_FALSE(d->testOption(QFileDialog::DontConfirmOverwrite));
        d->reject();
    });
    EXPECT_EQ(prompt.SaveFile(save), std::nullopt);
}

TEST(QtPrompt, SaveRefusesAFolderThatDoesNotExistWhenThePathMustExist) {
    QTemporaryDir dir;
    Ui::QtPrompt prompt;
    Ui::FileRequest save;
    save.InitialDir = dir.path();
    save.Flags = Ui::PathMustExist;
    bool warned = false, stayedOpen = false;
    WhenShown<QFileDialog>([&](QFileDialog* d) {
        d->selectFile(dir.path() + QStringLiteral("/missing/x.txt"));
        WhenShown<QMessageBox>([&](QMessageBox* box) {
            warned = true;
            box->accept();
        });
        QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);          // refused: the warning shows and the dialog stays
        stayedOpen = d->isVisible();
        d->reject();
    });
    EXPECT_EQ(prompt.SaveFile(save), std::nullopt);
    EXPECT_TRUE(warned);
    EXPECT_TRUE(stayedOpen);

    // Without the flag the same name is accepted.
    save.Flags = 0;
    WhenShown<QFileDialog>([&](QFileDialog* d) {
        d->selectFile(dir.path() + QStringLiteral("/missing/x.txt"));
        QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
    });
    const auto chosen = prompt.SaveFile(save);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_TRUE(chosen->endsWith(QStringLiteral("missing/x.txt")));
}

// A short message under a long title: the box is wide enough for the whole title beside the
// title bar's icon and buttons (the window manager cuts it otherwise).
TEST(QtPrompt, BoxesAreWideEnoughForTheirTitle) {
    Ui::QtPrompt prompt;
    const QString title = QStringLiteral("Brevita Password");
    int width = 0;
    WhenShown<QMessageBox>([&](QMessageBox* box) {
        width = box->width();
        box->button(QMessageBox::Ok)->click();
    });
    prompt.MsgBox(QStringLiteral("Incorrect password"), Ui::Critical, title);
    EXPECT_GE(width, Ui::TitleBoxWidth(title));
    QFont bold = QApplication::font("QMdiSubWindowTitleBar");
    bold.setBold(true);
    EXPECT_GE(Ui::TitleBoxWidth(title), QFontMetrics(bold).horizontalAdvance(title) + 100);

    width = 0;
    WhenShown<QInputDialog>([&](QInputDialog* d) {
        width = d->width();
        d->reject();
    });
    prompt.InputBox(QStringLiteral("Password"), QStringLiteral("A rather long title for a short question"));
    EXPECT_GE(width, Ui::TitleBoxWidth(QStringLiteral("A rather long title for a short question")));
}
