// The bar's widgets follow the tools; clicks, hovers and menu events reach the main window.
#include "AFMain.h"
#include "AppPaths.h"
#include "RunningCard.h"
#include "StatusPanelBar.h"
#include "TestHome.h"
#include "ToolBarBinding.h"
#include "ToolBarModel.h"
#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QHelpEvent>
#include <gtest/gtest.h>

namespace {

class Binding : public ::testing::Test {
protected:
    void SetUp() override {
        w = std::make_unique<AFMain>();
    }
    Tool& T(const char* key) { return w->abarMain->Tools(QString::fromUtf8(key)); }
    QAction* A(const char* key) { return w->abarBinding->Action(QString::fromUtf8(key)); }
    QString Panel1() { return w->sbarMain->Panel(1)->Text(); }
    // The tools whose clicks reached the window's click handler, in order: with no command
    // dispatcher behind it (no host), the handler logs each one.
    static QStringList Clicked() {
        QFile f(AppPaths::LogFilePath());
        if (!f.open(QIODevice::ReadOnly)) return {};
        static const QRegularExpression line(QStringLiteral("AFMain\\.abarMain\\.ToolClick: ([^,]*), .* \\(no command dispatcher\\)"));
        QStringList out;
        for (auto it = line.globalMatch(QString::fromLatin1(f.readAll())); it.hasNext();) out << it.next().captured(1);
        return out;
    }

    TestHome home;
    std::unique_ptr<AFMain> w;
};

TEST_F(Binding, OneActionIsSharedByEveryBandThatShowsTheTool) {
    QAction* logLin = A("LogLin");
    ASSERT_NE(logLin, nullptr);
    EXPECT_TRUE(w->abarBinding->Menu(QStringLiteral("mnuView"))->actions().contains(logLin));
    EXPECT_TRUE(w->abarBinding->ToolBar(QStringLiteral("tbPanZoom"))->actions().contains(logLin));
    QAction* prompt = A("TCSPCPrompt");
    EXPECT_TRUE(w->abarBinding->Menu(QStringLiteral("mnuFile"))->actions().contains(prompt));
    EXPECT_TRUE(w->abarBinding->Menu(QStringLiteral("mnuTCSPCNew"))->actions().contains(prompt));
}

TEST_F(Binding, MenusAndToolbarsHoldTheBandsInOrder) {
    for (Band* band : w->abarMain->AllBands()) {
        QList<QAction*> actions;
        if (band->BandKind() == Band::Kind::ToolBar)
            actions = w->abarBinding->ToolBar(band->Name())->actions();
        else if (band->BandKind() == Band::Kind::MenuBar)
            actions = w->menuBar()->actions();
        else
            actions = w->abarBinding->Menu(band->Name())->actions();
        ASSERT_EQ(actions.size(), band->Count()) << band->Name().toStdString();
        for (int i = 0; i < band->Count(); ++i) {
            EXPECT_EQ(actions.at(i), w->abarBinding->Action(band->ToolAt(i))) << band->Name().toStdString() << " " << i;
            EXPECT_EQ(actions.at(i)->isSeparator(), band->ToolAt(i)->IsSeparator());
        }
    }
}

TEST_F(Binding, ToolChangesReachTheActions) {
    QAction* start = A("Start");
    T("Start").SetEnabled(false);
    EXPECT_FALSE(start->isEnabled());
    T("Start").SetEnabled(true);
    EXPECT_TRUE(start->isEnabled());

    T("ConnectTavorin").SetCaption(QStringLiteral("Disconnect Aurelis"));
    EXPECT_EQ(A("ConnectTavorin")->text(), QStringLiteral("Disconnect Aurelis"));

    T("EditTCal").SetVisible(false);
    EXPECT_FALSE(A("EditTCal")->isVisible());

    T("AllTraces").SetChecked(true);
    EXPECT_TRUE(A("AllTraces")->isChecked());
    T("AllTraces").SetChecked(false);
    EXPECT_FALSE(A("AllTraces")->isChecked());

    // A menu title is its menu's action: disabling the tool disables the menu.
    T("mnuFile").SetEnabled(false);
    EXPECT_FALSE(w->abarBinding->Menu(QStringLiteral("mnuFile"))->menuAction()->isEnabled());
}

TEST_F(Binding, BandVisibilityShowsAndHidesWidgets) {
    w->show();
    QToolBar* tres = w->abarBinding->ToolBar(QStringLiteral("tbTRES"));
    EXPECT_FALSE(tres->isVisible());
    w->abarMain->Bands(QStringLiteral("tbTRES")).SetVisible(true);
    EXPECT_TRUE(tres->isVisible());
    w->abarMain->Bands(QStringLiteral("tbStandard")).SetVisible(false);
    EXPECT_FALSE(w->abarBinding->ToolBar(QStringLiteral("tbStandard"))->isVisible());

    // Hiding a menu band hides its title in the menu bar; the title's own flag stays.
    QAction* rateTitle = A("mnuRatemeters");
    w->abarMain->Bands(QStringLiteral("mnuRatemeters")).SetVisible(false);
    EXPECT_FALSE(rateTitle->isVisible());
    EXPECT_TRUE(T("mnuRatemeters").Visible());
    w->abarMain->Bands(QStringLiteral("mnuRatemeters")).SetVisible(true);
    EXPECT_TRUE(rateTitle->isVisible());
}

// Every press of a shown title's access key opens its menu. "&Anisotropy" is hidden outside its
// mode and "&Acquire" is shown: Alt+A is the Acquire menu's alone, every time.
TEST_F(Binding, EveryPressOfAShownTitlesAccessKeyOpensItsMenu) {
    ASSERT_FALSE(A("mnuAni")->isVisible());
    ASSERT_TRUE(A("mnuAcquire")->isVisible());
    w->show();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    QMenu* acquire = w->abarBinding->Menu(QStringLiteral("mnuAcquire"));
    for (int press = 1; press <= 4; ++press) {
        SCOPED_TRACE(press);
        QTest::keyClick(w.get(), Qt::Key_A, Qt::AltModifier);
        EXPECT_TRUE(acquire->isVisible());
        // Closed as the user closes it: Escape leaves the menu for its title, a second one
        // leaves the menu bar.
        if (acquire->isVisible()) QTest::keyClick(acquire, Qt::Key_Escape);
        QTest::keyClick(w->menuBar(), Qt::Key_Escape);
        ASSERT_FALSE(acquire->isVisible());
    }
    // Shown again, the title has its access key back.
    T("mnuAni").SetVisible(true);
    EXPECT_EQ(A("mnuAni")->text(), QStringLiteral("&Anisotropy"));
    T("mnuAni").SetVisible(false);
    EXPECT_EQ(A("mnuAni")->text(), QStringLiteral("Anisotropy"));
}

TEST_F(Binding, ToolbarsReportTheirWidth) {
    w->show();
    QApplication::processEvents();
    QToolBar* standard = w->abarBinding->ToolBar(QStringLiteral("tbStandard"));
    EXPECT_GT(standard->width(), 0);
    EXPECT_EQ(w->abarMain->Bands(QStringLiteral("tbStandard")).Width(), standard->width() * 15);  // twips
}

TEST_F(Binding, ClickDispatchesTheKeyAndLeavesTheMarkToTheCommand) {
    QAction* allTraces = A("AllTraces");
    allTraces->trigger();
    EXPECT_FALSE(allTraces->isChecked());  // Qt's own toggle undone
    EXPECT_FALSE(T("AllTraces").Checked());
    EXPECT_EQ(Clicked(), QStringList{QStringLiteral("AllTraces")});

    // In a choice group the previous mark survives a click on another member.
    w->SelectGraphTool(QStringLiteral("Cursor"));
    A("ZoomX")->trigger();
    EXPECT_TRUE(A("Cursor")->isChecked());
    EXPECT_FALSE(A("ZoomX")->isChecked());
    EXPECT_TRUE(Clicked().contains(QStringLiteral("ZoomX")));
}

TEST_F(Binding, TheLogQuotesACaptionAsTheMenuShowsIt) {
    A("ZoomFull")->trigger();
    QFile f(AppPaths::LogFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString log = QString::fromLatin1(f.readAll());
    EXPECT_TRUE(log.contains(QStringLiteral("ToolClick: ZoomFull, Zoom Full (no command dispatcher)"))) << log.toStdString();
}

TEST_F(Binding, ClickOnAToolbarButtonReachesTheDispatcher) {
    w->show();
    QToolBar* standard = w->abarBinding->ToolBar(QStringLiteral("tbStandard"));
    auto* erase = qobject_cast<QToolButton*>(standard->widgetForAction(A("Erase")));
    ASSERT_NE(erase, nullptr);
    QTest::mouseClick(erase, Qt::LeftButton);
    EXPECT_EQ(Clicked(), QStringList{QStringLiteral("Erase")});
    // A disabled tool does not reach it.
    T("Stop").SetEnabled(false);
    QTest::mouseClick(standard->widgetForAction(A("Stop")), Qt::LeftButton);
    EXPECT_FALSE(Clicked().contains(QStringLiteral("Stop")));
}

TEST_F(Binding, HoverShowsTheHelpTextAndLeaveRestoresReady) {
    A("LogLin")->hover();
    EXPECT_EQ(Panel1(), QStringLiteral("Toggle the Y axis between logarithmic and linear scales"));
    w->abarMain_MouseExit();
    EXPECT_EQ(Panel1(), QStringLiteral("Ready"));

    RunningCard card(*w, true);
    w->abarMain_MouseExit();
    EXPECT_EQ(Panel1(), QStringLiteral("Acquiring data..."));
}

TEST_F(Binding, HoverWithoutAHelpTextLeavesPanelOne) {
    w->sbarMain->Panel(1)->SetText(QStringLiteral("Stopping TRES..."));
    A("Cut")->hover();  // no help text
    EXPECT_EQ(Panel1(), QStringLiteral("Stopping TRES..."));
    Tool more(QStringLiteral("tbtMoreTools"));
    more.SetDescription(QStringLiteral("More tools"));
    w->abarMain_MouseEnter(&more);
    EXPECT_EQ(Panel1(), QStringLiteral("Stopping TRES..."));
}

TEST_F(Binding, LeavingAToolbarButtonRestoresReady) {
    w->show();
    QToolBar* standard = w->abarBinding->ToolBar(QStringLiteral("tbStandard"));
    QWidget* start = standard->widgetForAction(A("Start"));
    A("Start")->hover();
    EXPECT_EQ(Panel1(), QStringLiteral("Start data acquisition"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(start, &leave);
    EXPECT_EQ(Panel1(), QStringLiteral("Ready"));
}

// A greyed command says why in the status bar, whether the pointer is over its menu entry (a
// menu never makes a greyed entry its active one) or over its toolbar button.
TEST_F(Binding, AGreyedCommandSaysWhyInPanelOne) {
    // Each greyed command has its own reason; the binding shows it as it is.
    const QString copyWhy = QStringLiteral("Copy to Clipboard needs a clipboard, which this desktop does not have.");
    const QString zoomWhy = QStringLiteral("Zoom XY needs a graph, which this window does not have.");
    w->abarBinding->UnavailableReason = [copyWhy, zoomWhy](const QString& key) {
        if (key == QLatin1String("Copy")) return copyWhy;
        if (key == QLatin1String("ZoomXY")) return zoomWhy;
        return QString();
    };
    w->abarBinding->SyncAll();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));

    QMenu* edit = w->abarBinding->Menu(QStringLiteral("mnuEdit"));
    edit->popup(w->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(edit));
    const auto moveTo = [edit, this](const char* key) {
        QMouseEvent move(QEvent::MouseMove, edit->actionGeometry(A(key)).center(), edit->mapToGlobal(edit->actionGeometry(A(key)).center()),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(edit, &move);
    };
    moveTo("Copy");
    EXPECT_EQ(Panel1(), copyWhy);
    // An entry that is there shows its own help text, and the greyed one says why again.
    moveTo("Settings");
    A("Settings")->hover();   // what the menu does for its active entry
    EXPECT_EQ(Panel1(), T("Settings").Description());
    moveTo("Copy");
    EXPECT_EQ(Panel1(), copyWhy);
    edit->hide();
    // A disabled entry that is available stays silent, as before.
    T("Settings").SetEnabled(false);
    w->sbarMain->Panel(1)->SetText(QStringLiteral("Ready"));
    edit->popup(w->mapToGlobal(QPoint(10, 10)));
    moveTo("Settings");
    EXPECT_EQ(Panel1(), QStringLiteral("Ready"));
    edit->hide();

    // The toolbar button's tip and the status bar say the same.
    EXPECT_EQ(A("ZoomXY")->toolTip(), zoomWhy);
    EXPECT_FALSE(A("ZoomXY")->isEnabled());
    QWidget* zoom = w->abarBinding->ToolBar(QStringLiteral("tbPanZoom"))->widgetForAction(A("ZoomXY"));
    ASSERT_FALSE(zoom->isEnabled());
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), zoom->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(zoom, &enter);
    EXPECT_EQ(Panel1(), zoomWhy);

    // Once the command can run, its own tip and state come back.
    w->abarBinding->UnavailableReason = nullptr;
    w->abarBinding->SyncAll();
    EXPECT_EQ(A("ZoomXY")->toolTip(), QStringLiteral("Zoom XY"));
    EXPECT_TRUE(A("ZoomXY")->isEnabled());
}

// The pointer resting on a greyed menu entry asks why: the menu's tip gives the reason, even
// where the status bar's text was since written over. An entry that can run shows no tip.
TEST_F(Binding, AGreyedMenuEntryGivesItsReasonAsItsTip) {
    const QString copyWhy = QStringLiteral("Copy to Clipboard needs a clipboard, which this desktop does not have.");
    w->abarBinding->UnavailableReason = [copyWhy](const QString& key) {
        return key == QLatin1String("Copy") ? copyWhy : QString();
    };
    w->abarBinding->SyncAll();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    QMenu* edit = w->abarBinding->Menu(QStringLiteral("mnuEdit"));
    edit->popup(w->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(edit));
    const auto askTip = [edit, this](const char* key) {
        const QPoint at = edit->actionGeometry(A(key)).center();
        QHelpEvent ask(QEvent::ToolTip, at, edit->mapToGlobal(at));
        QApplication::sendEvent(edit, &ask);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(askTip("Settings"), QString());
    // Greyed by its own state without a reason: no tip either.
    T("Settings").SetEnabled(false);
    w->abarBinding->SyncAll();
    EXPECT_EQ(askTip("Settings"), QString());
    ASSERT_FALSE(A("Copy")->isEnabled());
    EXPECT_EQ(askTip("Copy"), copyWhy);
    edit->hide();
}

TEST_F(Binding, RenameFromMenuIsSetByTheMenuEntryAndClearedAfterTheMenu) {
    QMenu* tree = w->abarBinding->Menu(QStringLiteral("mnuTree"));
    emit tree->hovered(A("Rename"));
    EXPECT_TRUE(w->fRenameFromMenu);
    emit tree->hovered(A("Delete"));
    EXPECT_FALSE(w->fRenameFromMenu);
    emit tree->hovered(A("Rename"));
    emit tree->aboutToHide();
    // The click that closed the menu is handled before the exit event.
    EXPECT_TRUE(w->fRenameFromMenu);
    QApplication::processEvents();
    EXPECT_FALSE(w->fRenameFromMenu);
}

TEST_F(Binding, AMenuClosedByAClickLeavesPanelOneToTheCommand) {
    QMenu* acquire = w->abarBinding->Menu(QStringLiteral("mnuAcquire"));
    emit acquire->aboutToShow();
    emit acquire->hovered(A("Stop"));
    emit acquire->aboutToHide();
    // The command run by the click writes its own message.
    w->sbarMain->Panel(1)->SetText(QStringLiteral("Stopping TRES..."));
    emit acquire->triggered(A("Stop"));
    QApplication::processEvents();
    EXPECT_EQ(Panel1(), QStringLiteral("Stopping TRES..."));

    // Closed without a click: the pointer left the tools.
    emit acquire->aboutToShow();
    A("Start")->hover();  // what the menu does for the entry under the pointer
    EXPECT_EQ(Panel1(), QStringLiteral("Start data acquisition"));
    emit acquire->aboutToHide();
    QApplication::processEvents();
    EXPECT_EQ(Panel1(), QStringLiteral("Ready"));
}

TEST_F(Binding, ContextMenuClickReachesTheDispatcher) {
    w->show();
    ASSERT_TRUE(w->abarBinding->Popup(QStringLiteral("mnuTree"), QPoint(10, 10)));
    QMenu* tree = w->abarBinding->Menu(QStringLiteral("mnuTree"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree));
    const QPoint rename = tree->actionGeometry(A("Rename")).center();
    // The pointer may already rest where an earlier menu had Rename (a repeated run): come in
    // from the menu's corner so the entry sees the pointer arrive.
    QTest::mouseMove(tree, QPoint(1, 1));
    QTest::mouseMove(tree, rename);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->fRenameFromMenu; }, 2000));
    QTest::mouseClick(tree, Qt::LeftButton, Qt::NoModifier, rename);
    EXPECT_EQ(Clicked(), QStringList{QStringLiteral("Rename")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->fRenameFromMenu; }, 2000));  // cleared once the menu is gone
    EXPECT_FALSE(tree->isVisible());
}

TEST_F(Binding, CustomisationBandIsNeverOpened) {
    bool cancel = false;
    Band custom(QStringLiteral("SysCustomize"), QStringLiteral("Customize"), Band::Kind::Popup);
    w->abarMain_BandOpen(&custom, cancel);
    EXPECT_TRUE(cancel);
    cancel = false;
    w->abarMain_BandOpen(&w->abarMain->Bands(QStringLiteral("mnuTree")), cancel);
    EXPECT_FALSE(cancel);
    EXPECT_FALSE(w->abarBinding->Popup(QStringLiteral("NoSuchBand"), QPoint(0, 0)));
}

TEST_F(Binding, DockingOffsetOrdersTheToolbars) {
    w->show();
    QApplication::processEvents();
    QToolBar* standard = w->abarBinding->ToolBar(QStringLiteral("tbStandard"));
    QToolBar* panZoom = w->abarBinding->ToolBar(QStringLiteral("tbPanZoom"));
    EXPECT_LT(standard->x(), panZoom->x());
    w->abarMain->Bands(QStringLiteral("tbPanZoom")).SetDockingOffset(-100);
    QApplication::processEvents();
    EXPECT_LT(panZoom->x(), standard->x());
    EXPECT_TRUE(panZoom->isVisible());
    EXPECT_TRUE(standard->isVisible());
}

TEST_F(Binding, MissingToolPicturesFallBackToTheCaption) {
    // Whatever pictures exist, a tool without one must still be usable: its button shows text.
    T("Start").SetIconKey(QStringLiteral("no-such-picture"));
    EXPECT_TRUE(A("Start")->icon().isNull());
    EXPECT_EQ(A("Start")->text(), QStringLiteral("&Start"));
}

} // namespace
