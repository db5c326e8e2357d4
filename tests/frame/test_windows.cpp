// Control, window and process helpers of the global module, MStopClose and MLib.
#include "MGlobalsRoutines.h"
#include "MLib.h"
#include "MStopClose.h"
#include "UnshownWindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>
#include <memory>

using namespace MGlobals;

namespace {

TEST(MGlobalsControls, CheckBoxStates)
{
    QCheckBox box;
    box.setTristate(true);
    box.setCheckState(Qt::Checked);
    EXPECT_TRUE(IsChecked(&box));
    EXPECT_FALSE(IsUnchecked(&box));
    box.setCheckState(Qt::Unchecked);
    EXPECT_FALSE(IsChecked(&box));
    EXPECT_TRUE(IsUnchecked(&box));
    box.setCheckState(Qt::PartiallyChecked); // grey: neither
    EXPECT_FALSE(IsChecked(&box));
    EXPECT_FALSE(IsUnchecked(&box));
    EXPECT_FALSE(IsChecked(nullptr));

    box.setCheckState(BoolToCheckValue(true));
    EXPECT_TRUE(IsChecked(&box));
    EXPECT_EQ(BoolToCheckValue(false), Qt::Unchecked);
}

TEST(MGlobalsControls, EnableFrameReachesNestedFramesAndTheirControls)
{
    QWidget form;
    auto* frame = new QGroupBox(&form);
    auto* edit = new QLineEdit(frame);
    auto* inner = new QGroupBox(frame);
    auto* button = new QPushButton(inner);
    auto* spin = new QSpinBox(inner);
    auto* outside = new QPushButton(&form);

    EnableFrame(frame, false);
    // Each control carries its own state, so it stays disabled whatever its frame does later.
    for (QWidget* w : std::initializer_list<QWidget*>{frame, edit, inner, button, spin})
        EXPECT_TRUE(w->testAttribute(Qt::WA_ForceDisabled)) << w->metaObject()->className();
    EXPECT_TRUE(outside->isEnabled());
    EXPECT_FALSE(IsFrameEnabled(frame));
    // The spin box's own editor is part of the spin box, not a control of the frame.
    EXPECT_FALSE(spin->findChild<QLineEdit*>()->testAttribute(Qt::WA_ForceDisabled));

    EnableFrame(frame, true);
    for (QWidget* w : std::initializer_list<QWidget*>{frame, edit, inner, button, spin})
        EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
    EXPECT_TRUE(IsFrameEnabled(frame));
    EnableFrame(nullptr, true); // no frame: nothing happens
}

TEST(MGlobalsWindows, SetWindowEdge)
{
    QTreeWidget tree;
    tree.setFrameStyle(QFrame::NoFrame);
    SetWindowEdge(&tree, true);
    EXPECT_EQ(tree.frameShape(), QFrame::StyledPanel);
    EXPECT_EQ(tree.frameShadow(), QFrame::Sunken);
    EXPECT_EQ(tree.lineWidth(), 1);
    SetWindowEdge(&tree, false);
    EXPECT_EQ(tree.frameShape(), QFrame::Panel);
    EXPECT_EQ(tree.frameShadow(), QFrame::Sunken);
    EXPECT_EQ(tree.lineWidth(), 2);

    QWidget plain; // no frame to give an edge to
    SetWindowEdge(&plain, true);
    SetWindowEdge(nullptr, true);
}

// Sends a close request as the window system would (spontaneous) and reports whether the
// window accepted it.
bool WindowSystemClose(QWidget& window)
{
    QCloseEvent event;
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(&window, &event);
    return event.isAccepted();
}

TEST(MGlobalsWindows, DisableCloseGreysTheCloseButtonAndRefusesTheWindowSystemsClose)
{
    QWidget form;
    form.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                        Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    form.show();
    ASSERT_TRUE(WindowSystemClose(form));
    form.show();

    MStopClose::DisableClose(&form);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint) << "other decorations stay";
    EXPECT_TRUE(form.isVisible()) << "changing the flags does not hide the window";
    EXPECT_TRUE(MStopClose::IsCloseDisabled(&form));
    EXPECT_FALSE(WindowSystemClose(form));
    EXPECT_TRUE(form.isVisible());

    MStopClose::EnableClose(&form);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(MStopClose::IsCloseDisabled(&form));
    EXPECT_TRUE(WindowSystemClose(form));
}

// Once no window may be shown (the display is gone), a run's end that gives the close button back
// leaves its window as it is: new flags would hide it and show it anew on the screen.
TEST(MGlobalsWindows, AWindowKeepsItsFlagsOnceWindowsStayUnshown)
{
    QWidget owner;
    owner.show();
    QDialog form(&owner);
    form.show();
    MStopClose::DisableClose(&form);
    const Qt::WindowFlags flags = form.windowFlags();
    struct HidesAndShows : QObject {
        int Count = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Hide || e->type() == QEvent::Show) ++Count;
            return false;
        }
    } seen;
    form.installEventFilter(&seen);
    const UnshownWindows hold;
    MStopClose::EnableClose(&form);
    EXPECT_EQ(seen.Count, 0);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowFlags(), flags);
}

TEST(MGlobalsWindows, TheProgramCanStillCloseAWindowWithoutCloseCommand)
{
    QWidget form;
    form.show();
    RemoveCloseItem(&form);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(WindowSystemClose(form));
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
}

TEST(MGlobalsWindows, IsFormActive)
{
    QWidget a, b;
    a.show();
    b.show();
    QApplication::setActiveWindow(&a);
    EXPECT_TRUE(IsFormActive(&a));
    EXPECT_FALSE(IsFormActive(&b));
    EXPECT_TRUE(IsFormActive(&b, &a));
    EXPECT_FALSE(IsFormActive(nullptr));
    a.showMinimized();
    EXPECT_FALSE(IsFormActive(&a)) << "a minimised window is not active";
}

TEST(MGlobalsWindows, IsWindowOnDesktop)
{
    const QRect desk = QGuiApplication::primaryScreen()->availableVirtualGeometry();
    ASSERT_TRUE(desk.isValid());
    EXPECT_TRUE(IsWindowOnDesktop(desk));
    EXPECT_TRUE(IsWindowOnDesktop(QRect(desk.topLeft(), QSize(100, 100))));
    EXPECT_FALSE(IsWindowOnDesktop(desk.adjusted(0, 0, 1, 0)));
    EXPECT_FALSE(IsWindowOnDesktop(QRect(desk.left() - 10, desk.top(), 100, 100)));
    EXPECT_FALSE(IsWindowOnDesktop(QRect(desk.right() + 50, desk.top(), 100, 100)));
}

TEST(MGlobalsText, CompactPathFitsTheWidthAndKeepsBothEnds)
{
    const QFontMetrics fm(QApplication::font());
    const QString original = QStringLiteral("/home/user/very/long/folder/names/that/go/on/decay-0001.evq");
    QString path = original;
    const int width = fm.horizontalAdvance(original) / 2;
    const QString result = CompactPath(path, width, fm);
    EXPECT_EQ(result, path) << "changed in place";
    EXPECT_LE(fm.horizontalAdvance(path), width);
    EXPECT_TRUE(path.contains(QChar(0x2026)));
    EXPECT_TRUE(path.startsWith(QStringLiteral("/ho")));
    EXPECT_TRUE(path.endsWith(QStringLiteral("evq")));

    QString shortPath = QStringLiteral("/a.txt");
    CompactPath(shortPath, 10000, fm);
    EXPECT_EQ(shortPath, QStringLiteral("/a.txt"));
}

TEST(MGlobalsProcesses, RunAndWaitReturnsTheExitCodeAndPassesArgumentsWithoutAShell)
{
    const QString truePath = QStandardPaths::findExecutable(QStringLiteral("true"));
    const QString falsePath = QStandardPaths::findExecutable(QStringLiteral("false"));
    const QString touchPath = QStandardPaths::findExecutable(QStringLiteral("touch"));
    ASSERT_FALSE(truePath.isEmpty());

    bool loopRan = false;
    QTimer::singleShot(0, [&] { loopRan = true; });
    EXPECT_EQ(RunAndWait(truePath), 0);
    EXPECT_TRUE(loopRan) << "the wait keeps the event loop running";
    EXPECT_EQ(RunAndWait(falsePath), 1);
    EXPECT_EQ(RunAndWait(QStringLiteral("/nonexistent/editor")), -1);

    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("cal file; rm -rf x.txt"));
    EXPECT_EQ(RunAndWait(touchPath, {name}), 0);
    EXPECT_TRUE(QFileInfo::exists(name)) << "one argument, spaces and all";
}

TEST(MGlobalsFonts, GetSystemFontsDescribesTheDesktopsFonts)
{
    QFont menu(QStringLiteral("DejaVu Sans"));
    menu.setPointSizeF(10.7);
    menu.setBold(true);
    menu.setItalic(true);
    QApplication::setFont(menu, "QMenu");

    GetSystemFonts();
    EXPECT_EQ(MenuFont.FaceName, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(MenuFont.Size, 10) << "the whole number not above the size";
    EXPECT_TRUE(MenuFont.Bold);
    EXPECT_TRUE(MenuFont.Italic);
    for (const FontDescription* f : {&MessageFont, &CaptionFont, &StatusFont}) {
        EXPECT_FALSE(f->FaceName.isEmpty());
        EXPECT_GT(f->Size, 0);
    }
}

TEST(MLibFitList, LinesAreAppendedAndSelected)
{
    auto list = std::make_unique<QListWidget>();
    MLib::SetFitList(list.get());
    MLib::AddFitLine(QStringLiteral("Tau 1   = 2.5ns"));
    MLib::AddFitError(QStringLiteral("fit did not converge"));
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Tau 1   = 2.5ns"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("ERROR: fit did not converge"));
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_TRUE(list->item(1)->isSelected());

    list.reset(); // the window went away: lines go nowhere
    EXPECT_EQ(MLib::FitList(), nullptr);
    MLib::AddFitLine(QStringLiteral("late line"));
}

} // namespace
