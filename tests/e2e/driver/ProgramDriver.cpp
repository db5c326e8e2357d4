// Loaded into the built program (LD_PRELOAD) by the test of its end: walks a user's way through
// the program's own windows, boxes and commands, as KESTROVA_DRIVE names it, and says each step
// on stderr, so the test knows what had been done when the program ended, or did not.
//
//   after-the-boxes          the configuration chooser cancelled, "MCS Lifetime" chosen in the
//                            new-measurement chooser, Start, OK on both closing boxes, File >
//                            Exit, Yes on "Quit Kestrova"
//   inside-the-total-box     the same, but Exit comes while the box of the total is still up
//   inside-start-up-chooser  Exit comes while the start-up's new-measurement chooser is up
//   run-until-the-display-goes  the same start, then "running" once the run is under way; the
//                            test then takes the display away
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>

namespace {

enum class Step { ConfigurationChooser, MeasurementChooser, Start, Running, CompleteBox, TotalBox, Exit, QuitBox, Done };

Step g_step = Step::ConfigurationChooser;
QByteArray g_way;

void Say(const char* what) {
    std::fprintf(stderr, "driver: %s\n", what);
    std::fflush(stderr);
}

QWidget* Shown(const char* className) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits(className)) return w;
    return nullptr;
}

QAbstractButton* Button(QWidget* in, const QString& text) {
    for (QAbstractButton* b : in->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text().remove(QLatin1Char('&')) == text) return b;
    return nullptr;
}

QMessageBox* Box(const QString& textStart, const QString& title = QString()) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text().startsWith(textStart) &&
                                                       (title.isEmpty() || box->windowTitle() == title))
            return box;
    return nullptr;
}

// A command of the main window's menus and bar, by its key.
QAction* Command(const char* key) {
    QWidget* main = Shown("AFMain");
    return main ? main->findChild<QAction*>(QString::fromLatin1(key)) : nullptr;
}

// Done from whichever event loop runs next, as a click comes: a box the action opens must not
// run inside the driver's own tick.
void Later(std::function<void()> action) { QTimer::singleShot(0, qApp, std::move(action)); }

void Click(QAbstractButton* button) {
    QPointer<QAbstractButton> b(button);
    Later([b] {
        if (b) b->click();
    });
}

void Trigger(QAction* action) {
    QPointer<QAction> a(action);
    Later([a] {
        if (a) a->trigger();
    });
}

void Tick() {
    switch (g_step) {
    case Step::ConfigurationChooser:
        if (QWidget* chooser = Shown("FRegConfig"))
            if (QAbstractButton* cancel = Button(chooser, QStringLiteral("Cancel"))) {
                Say("configuration chooser: Cancel");
                Click(cancel);
                g_step = Step::MeasurementChooser;
            }
        return;
    case Step::MeasurementChooser: {
        QWidget* chooser = Shown("FNewMeasurement");
        if (!chooser) return;
        if (g_way == "inside-start-up-chooser") {
            if (QAction* exit = Command("Exit")) {
                Say("exit inside the start-up chooser");
                Trigger(exit);
                g_step = Step::Done;
            }
            return;
        }
        auto* list = chooser->findChild<QListWidget*>();
        QAbstractButton* create = Button(chooser, QStringLiteral("New"));
        if (!list || !create) return;
        const QList<QListWidgetItem*> found = list->findItems(QStringLiteral("MCS Lifetime"), Qt::MatchExactly);
        if (found.isEmpty()) return;
        list->setCurrentItem(found.first());
        Say("measurement chooser: MCS Lifetime, New");
        Click(create);
        g_step = Step::Start;
        return;
    }
    case Step::Start:
        if (QApplication::activeModalWidget()) return;
        if (QAction* start = Command("Start"); start && start->isEnabled()) {
            Say("start");
            Trigger(start);
            g_step = g_way == "run-until-the-display-goes" ? Step::Running : Step::CompleteBox;
        }
        return;
    case Step::Running:
        // The run is under way once Start is no longer offered.
        if (QAction* start = Command("Start"); start && !start->isEnabled()) {
            Say("running");
            g_step = Step::Done;
        }
        return;
    case Step::CompleteBox:
        if (QMessageBox* box = Box(QStringLiteral("MCS measurement complete"))) {
            Say("measurement complete: OK");
            Click(box->button(QMessageBox::Ok));
            g_step = Step::TotalBox;
        }
        return;
    case Step::TotalBox:
        if (QMessageBox* box = Box(QStringLiteral("Total sum of counts is"))) {
            if (g_way == "inside-the-total-box") {
                if (QAction* exit = Command("Exit")) {
                    Say("exit inside the box of the total");
                    Trigger(exit);
                    g_step = Step::QuitBox;
                }
                return;
            }
            Say("total: OK");
            Click(box->button(QMessageBox::Ok));
            g_step = Step::Exit;
        }
        return;
    case Step::Exit:
        if (QApplication::activeModalWidget()) return;
        if (QAction* exit = Command("Exit")) {
            Say("exit");
            Trigger(exit);
            g_step = Step::QuitBox;
        }
        return;
    case Step::QuitBox:
        if (QMessageBox* box = Box(QString(), QStringLiteral("Quit Kestrova"))) {
            Say("quit: Yes");
            Click(box->button(QMessageBox::Yes));
            g_step = Step::Done;
        }
        return;
    case Step::Done:
        return;
    }
}

void StartDriving() {
    g_way = qgetenv("KESTROVA_DRIVE");
    if (g_way.isEmpty()) return;
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [] { Tick(); });
    timer->start();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriving)
