// The key that ends a run: Esc in the main window or in a window marked as the run's (its
// progress view, its progress dialog) presses the end the run offers while that button is
// enabled: Stop, or Abort where the run shows the Abort/Finish band. Any other window, one the
// main window owns among them, keeps its own Escape, and without a run the key is left alone.
#include "AFMain.h"
#include "AppPaths.h"
#include "RunEnding.h"
#include "RunStopKey.h"
#include "RunWindowMark.h"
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

// A window of the main window's that is not the run's (the Raman video window): Escape closes it.
class OwnEscapeWindow : public QWidget {
public:
    explicit OwnEscapeWindow(QWidget* owner) : QWidget(owner, Qt::Tool) {}
    int escapes = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() != Qt::Key_Escape) return QWidget::keyPressEvent(event);
        ++escapes;
        close();
    }
};

// The run under way as the bar shows it.
enum class Bar {
    None,          // Stop greyed, no Abort/Finish band
    ByStop,        // Stop enabled
    ByAbort,       // Stop greyed, the Abort/Finish band shown, Abort enabled
    AbortAsked,    // as ByAbort with Abort greyed (its question answered yes, the run winding down)
};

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
        RunWindowMark::Mark(*progress);
        // A dialog open beside the run, whose Escape is its own.
        dialog = new QDialog(w.get());
        // A run's progress dialog ("please wait" while the turret moves, a map's count rate).
        progressDialog = new QDialog(w.get());
        RunWindowMark::Mark(*progressDialog);
        video = new OwnEscapeWindow(w.get());
        Show(Bar::ByStop);
    }
    Tool& Stop() { return w->abarMain->Tools(QStringLiteral("Stop")); }
    void Show(Bar run) {
        Stop().SetEnabled(run == Bar::ByStop);
        const bool byAbort = run == Bar::ByAbort || run == Bar::AbortAsked;
        w->abarMain->Bands(QString::fromLatin1(RunEnding::AbortBand)).SetVisible(byAbort);
        w->abarMain->Tools(QStringLiteral("Abort")).SetEnabled(run != Bar::AbortAsked);
    }
    // How many clicks of a tool reached the window's click handler (without a command
    // dispatcher the handler logs each one).
    static int Clicks(const QString& key) {
        QFile f(AppPaths::LogFilePath());
        if (!f.open(QIODevice::ReadOnly)) return 0;
        const QRegularExpression line(QStringLiteral("AFMain\\.abarMain\\.ToolClick: ") + key +
                                      QStringLiteral(", .* \\(no command dispatcher\\)"));
        int n = 0;
        for (auto it = line.globalMatch(QString::fromLatin1(f.readAll())); it.hasNext(); it.next()) ++n;
        return n;
    }
    static int Stops() { return Clicks(QStringLiteral("Stop")); }
    static void Press(QWidget* target, Qt::Key key = Qt::Key_Escape, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        target->activateWindow();
        QTest::keyClick(target, key, modifiers);
    }

    TestHome home;
    std::unique_ptr<AFMain> w;
    QWidget* progress = nullptr;
    QDialog* dialog = nullptr;
    QDialog* progressDialog = nullptr;
    OwnEscapeWindow* video = nullptr;
};

} // namespace

TEST_F(StopKey, TheToolsTipNamesTheKey) {
    EXPECT_EQ(w->abarBinding->Action(QStringLiteral("Stop"))->toolTip(), QStringLiteral("Stop (Esc)"));
}

TEST_F(StopKey, EscEndsTheRunByItsOwnEndFromTheMainWindowAndTheRunsWindowsOnly) {
    struct Case {
        const char* where;
        std::function<QWidget*()> target;
        Bar run;
        Qt::KeyboardModifiers modifiers;
        int stops;         // the Stop clicks the key made
        int aborts;        // the Abort clicks
        int ownEscapes;    // the Escapes the video window had itself
    };
    const auto main = [this] { return static_cast<QWidget*>(w.get()); };
    const auto progressView = [this] { progress->show(); return progress; };
    const auto videoWindow = [this] { video->show(); return static_cast<QWidget*>(video); };
    const std::vector<Case> cases = {
        {"the main window", main, Bar::ByStop, Qt::NoModifier, 1, 0, 0},
        {"the tree in the main window", [this] { return static_cast<QWidget*>(w->tvMain); }, Bar::ByStop, Qt::NoModifier, 1, 0, 0},
        {"the progress view", progressView, Bar::ByStop, Qt::NoModifier, 1, 0, 0},
        {"a dialog beside the run", [this] { dialog->show(); return static_cast<QWidget*>(dialog); }, Bar::ByStop, Qt::NoModifier, 0, 0, 0},
        {"the run's progress dialog", [this] { progressDialog->show(); return static_cast<QWidget*>(progressDialog); }, Bar::ByStop, Qt::NoModifier, 1, 0, 0},
        {"a window the main window owns that is not the run's", videoWindow, Bar::ByStop, Qt::NoModifier, 0, 0, 1},
        {"no run: Stop greyed", main, Bar::None, Qt::NoModifier, 0, 0, 0},
        {"Shift+Esc", main, Bar::ByStop, Qt::ShiftModifier, 0, 0, 0},
        {"a run ended by Abort, in the main window", main, Bar::ByAbort, Qt::NoModifier, 0, 1, 0},
        {"a run ended by Abort, in its progress dialog", [this] { progressDialog->show(); return static_cast<QWidget*>(progressDialog); }, Bar::ByAbort, Qt::NoModifier, 0, 1, 0},
        {"a run ended by Abort, in a window that is not the run's", videoWindow, Bar::ByAbort, Qt::NoModifier, 0, 0, 1},
        {"a run whose Abort is under way", main, Bar::AbortAsked, Qt::NoModifier, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Show(c.run);
        QWidget* target = c.target();
        ASSERT_NE(target, nullptr);
        const int stopsBefore = Stops(), abortsBefore = Clicks(QStringLiteral("Abort"));
        video->escapes = 0;
        Press(target, Qt::Key_Escape, c.modifiers);
        EXPECT_EQ(Stops() - stopsBefore, c.stops);
        EXPECT_EQ(Clicks(QStringLiteral("Abort")) - abortsBefore, c.aborts);
        EXPECT_EQ(video->escapes, c.ownEscapes);
        dialog->hide();
        progressDialog->hide();
        progress->hide();
        video->hide();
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
