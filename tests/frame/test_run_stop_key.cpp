// The key that ends a run: Esc in the main window or in a window marked as the run's (its
// progress view, its progress dialog) presses the end the run offers while that button is
// enabled: Stop, or Abort where the run shows the Abort/Finish band. Any other window, one the
// main window owns among them, keeps its own Escape, and without a run the key is left alone.
#include "AFMain.h"
#include "AppPaths.h"
#include "DesktopKeys.h"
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
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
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

// Esc held down in the main window while a run goes on, as the X server sends it: the press,
// then every 33 ms a release and a press at one time (a repeat Qt did not mark), the release
// last. The desktop's keys, installed after the stop key began to listen or before it (as the
// program does: it installs them as it starts, the stop key as a run begins), mark the repeats
// before the stop key sees them: the run's end is pressed once, and the question Abort asks
// stays up under the held key until the user answers it. Each hold is of a key the rules know
// no earlier press of, as the first Esc after the program's start.
TEST_F(StopKey, AHeldKeyEndsOnceAndItsQuestionStaysUpWhicheverKeyFilterCameFirst) {
    QAction* abort = w->abarBinding->Action(QStringLiteral("Abort"));
    ASSERT_NE(abort, nullptr);
    quint32 scanCode = 9;
    quint64 at = 100000;
    int questions = 0;
    bool upAtTheRelease = false;
    QStringList answers;
    const auto send = [&](QEvent::Type type) {
        QWidget* box = QApplication::activeModalWidget();
        QWidget* target = box ? (box->focusWidget() ? box->focusWidget() : box) : w.get();
        QKeyEvent key(type, Qt::Key_Escape, Qt::NoModifier, scanCode, 0, 0, QStringLiteral("\x1b"));
        key.setTimestamp(at);
        QApplication::sendEvent(target, &key);
    };
    bool repeated = false;
    // The key held on after its press, and let go.
    const auto repeatAndRelease = [&] {
        repeated = true;
        at += 500;
        for (int i = 0; i < 15; ++i, at += 33) {
            send(QEvent::KeyRelease);
            send(QEvent::KeyPress);
        }
        upAtTheRelease = QApplication::activeModalWidget() != nullptr;
        send(QEvent::KeyRelease);
    };
    // Abort asks its question, which takes the keyboard: the first one is answered Yes once the
    // key is let go, a later one No.
    const QMetaObject::Connection asks = QObject::connect(abort, &QAction::triggered, [&] {
        const bool first = ++questions == 1;
        QMessageBox box(QMessageBox::Question, QStringLiteral("Kestrova"), QStringLiteral("Abort the current acquisition?"),
                        QMessageBox::Yes | QMessageBox::No, w.get());
        box.setEscapeButton(QMessageBox::No);
        QTimer::singleShot(0, &box, [&, first] {
            if (first) repeatAndRelease();
            if (box.isVisible()) box.done(first ? QMessageBox::Yes : QMessageBox::No);
        });
        answers << (box.exec() == QMessageBox::Yes ? QStringLiteral("Yes") : QStringLiteral("No"));
    });
    const struct {
        const char* what;
        Bar run;
        bool keysInstalledNow;   // else the stop key begins to listen again after them
    } cases[] = {
        {"the desktop's keys installed while the stop key listens, Abort", Bar::ByAbort, true},
        {"the stop key listening after the desktop's keys, Abort", Bar::ByAbort, false},
        {"the stop key listening after the desktop's keys, Stop", Bar::ByStop, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.keysInstalledNow) Show(Bar::None);
        Show(c.run);
        if (c.keysInstalledNow) Ui::UseDesktopKeys();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        questions = 0;
        answers.clear();
        repeated = false;
        upAtTheRelease = false;
        ++scanCode;
        const int stopsBefore = Stops();
        send(QEvent::KeyPress);
        if (!repeated) repeatAndRelease();   // no question took the keyboard
        if (c.run == Bar::ByAbort) {
            EXPECT_EQ(questions, 1);
            EXPECT_TRUE(upAtTheRelease) << "the question went before the key was let go";
            EXPECT_EQ(answers, QStringList{QStringLiteral("Yes")});
        } else {
            EXPECT_EQ(Stops() - stopsBefore, 1);
        }
    }
    QObject::disconnect(asks);
}
