// The key that stops a run: Esc in the main window, in a window it owns (a run's progress
// view) or in a run's progress dialog presses Stop while Stop is enabled; any other dialog keeps
// its own Escape, and without a run the key is left alone.
#include "AFMain.h"
#include "AppPaths.h"
#include "RunStopKey.h"
#include "TestHome.h"
#include "Tool.h"
#include "ToolBarBinding.h"
#include "ToolBarModel.h"
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class StopKey : public ::testing::Test {
protected:
    void SetUp() override {
        w = std::make_unique<AFMain>();
        w->resize(800, 600);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        // A run's progress view: a window of its own, owned by the main window.
        progress = new QWidget(w.get(), Qt::Window);
        progress->setWindowTitle(QStringLiteral("TRES Progress"));
        // A dialog open beside the run, whose Escape is its own.
        dialog = new QDialog(w.get());
        // A run's progress dialog ("please wait" while the turret moves, a map's count rate).
        progressDialog = new QDialog(w.get());
        RunStopKey::MarkAsRunWindow(*progressDialog);
        Stop().SetEnabled(true);
    }
    Tool& Stop() { return w->abarMain->Tools(QStringLiteral("Stop")); }
    // How many Stop clicks reached the window's click handler (without a command dispatcher the
    // handler logs each one).
    static int Stops() {
        QFile f(AppPaths::LogFilePath());
        if (!f.open(QIODevice::ReadOnly)) return 0;
        static const QRegularExpression line(QStringLiteral("AFMain\\.abarMain\\.ToolClick: Stop, .* \\(no command dispatcher\\)"));
        int n = 0;
        for (auto it = line.globalMatch(QString::fromLatin1(f.readAll())); it.hasNext(); it.next()) ++n;
        return n;
    }
    static void Press(QWidget* target, Qt::Key key = Qt::Key_Escape, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        target->activateWindow();
        QTest::keyClick(target, key, modifiers);
    }

    TestHome home;
    std::unique_ptr<AFMain> w;
    QWidget* progress = nullptr;
    QDialog* dialog = nullptr;
    QDialog* progressDialog = nullptr;
};

} // namespace

TEST_F(StopKey, TheToolsTipNamesTheKey) {
    EXPECT_EQ(w->abarBinding->Action(QStringLiteral("Stop"))->toolTip(), QStringLiteral("Stop (Esc)"));
}

TEST_F(StopKey, EscStopsTheRunFromTheMainWindowAndFromAWindowItOwns) {
    struct Case {
        const char* where;
        std::function<QWidget*()> target;
        bool stopEnabled;
        Qt::KeyboardModifiers modifiers;
        int stops;   // the Stop clicks the key made
    };
    const std::vector<Case> cases = {
        {"the main window", [this] { return static_cast<QWidget*>(w.get()); }, true, Qt::NoModifier, 1},
        {"the tree in the main window", [this] { return static_cast<QWidget*>(w->tvMain); }, true, Qt::NoModifier, 1},
        {"the progress view", [this] { progress->show(); return progress; }, true, Qt::NoModifier, 1},
        {"a dialog beside the run", [this] { dialog->show(); return static_cast<QWidget*>(dialog); }, true, Qt::NoModifier, 0},
        {"the run's progress dialog", [this] { progressDialog->show(); return static_cast<QWidget*>(progressDialog); }, true, Qt::NoModifier, 1},
        {"no run: Stop greyed", [this] { return static_cast<QWidget*>(w.get()); }, false, Qt::NoModifier, 0},
        {"Shift+Esc", [this] { return static_cast<QWidget*>(w.get()); }, true, Qt::ShiftModifier, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Stop().SetEnabled(c.stopEnabled);
        QWidget* target = c.target();
        ASSERT_NE(target, nullptr);
        const int before = Stops();
        Press(target, Qt::Key_Escape, c.modifiers);
        EXPECT_EQ(Stops() - before, c.stops);
        dialog->hide();
        progressDialog->hide();
        progress->hide();
    }
}

TEST_F(StopKey, AHeldKeyStopsOnce) {
    progress->show();
    const int before = Stops();
    for (int i = 0; i < 5; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), i > 0);
        QApplication::sendEvent(progress, &press);
    }
    EXPECT_EQ(Stops() - before, 1);
}
