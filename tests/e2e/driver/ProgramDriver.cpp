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
//   tres-until-the-display-goes  "TRES" chosen instead, its "Click here to begin" clicked, the
//                            wizard filled in (KESTROVA_DRIVE_SCAN "start,stop,step,seconds"), its
//                            file chosen in the save dialog (KESTROVA_DRIVE_FILE; a file there
//                            replaced: Yes), Start Scan, then "running"
//   series-until-the-display-goes  "Sequential TCSPC" chosen, "Click me to start" clicked, the
//                            wizard in master mode (KESTROVA_DRIVE_SCAN "seconds,scans"), its file
//                            chosen, Start, then "running"
//   turret-until-the-display-goes  "TCSPC Turret Scan" chosen, its wizard given the dwell and the
//                            positions (KESTROVA_DRIVE_SCAN "seconds,last position": positions 1
//                            to the last ticked, the others not), OK, Start, then "running"
//   lifetime-until-a-signal  "Lifetime" chosen instead, Start, then "running" once the run is
//                            under way; the test then sends the program a signal
//   chooser-until-the-display-goes  "configuration chooser up" once the start-up's
//                            configuration chooser shows, which is left up
//   refused-start            OK on the box of a start refused ("... cannot start: ..."), either
//                            program's, after "start refused"
//   configurator-until-the-display-goes  (KVConfigurator) "configurator up" once its window
//                            shows, which is left up
//
// Once the display's connection has broken, each window still made on the screen or shown is said
// ("window shown after the display went: <title>"): none should be.
//
// A scan's Start is clicked only once its wizard shows the file chosen and no other window waits
// for the user above it; its starting row is clicked again until the click opens the wizard.
// Every message box that comes up is said ("box: <title>: <text>"), so a walk that stops short
// shows what the program asked.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

enum class Step {
    ConfigurationChooser, MeasurementChooser, Start, Running, CompleteBox, TotalBox, Exit, QuitBox,
    StartingNode, Wizard, FileDialog, StartScan, ScanRunning, TurretWizard, Done
};

std::atomic<Step> g_step{Step::ConfigurationChooser};
QElapsedTimer g_rowSeen;
QByteArray g_way;

void Say(const char* what) {
    std::fprintf(stderr, "driver: %s\n", what);
    std::fflush(stderr);
}

QWidget* Shown(const char* className) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->inherits(className) || w->objectName() == QLatin1String(className))) return w;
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
// run inside the driver's own tick. Posted, not a zero timer: a wizard the action opens would run
// its loop inside that timer, which keeps every other timer (the driver's tick) from firing.
void Later(std::function<void()> action) { QMetaObject::invokeMethod(qApp, std::move(action), Qt::QueuedConnection); }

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

// The way's measurement, as the new-measurement chooser names it.
QString Measurement() {
    if (g_way == "tres-until-the-display-goes") return QStringLiteral("TRES");
    if (g_way == "series-until-the-display-goes") return QStringLiteral("Sequential TCSPC");
    if (g_way == "turret-until-the-display-goes") return QStringLiteral("TCSPC Turret Scan");
    if (g_way == "lifetime-until-a-signal") return QStringLiteral("Lifetime");
    return QStringLiteral("MCS Lifetime");
}

bool ScanWay() { return g_way == "tres-until-the-display-goes" || g_way == "series-until-the-display-goes"; }

// The numbers of KESTROVA_DRIVE_SCAN, or the fallback.
QList<int> ScanNumbers(const QList<int>& fallback) {
    const QList<QByteArray> parts = qgetenv("KESTROVA_DRIVE_SCAN").split(',');
    if (parts.size() != fallback.size()) return fallback;
    QList<int> numbers;
    for (const QByteArray& p : parts) numbers << p.trimmed().toInt();
    return numbers;
}

// A left click on the tree's row with that text, a press and a release where it is drawn; then,
// the click handled, done (a click that opens a window is handled once the window has closed).
bool ClickRow(const QString& text, std::function<void()> done) {
    QWidget* main = Shown("AFMain");
    auto* tree = main ? main->findChild<QTreeWidget*>(QStringLiteral("tvMain")) : nullptr;
    if (!tree || !tree->isEnabled()) return false;
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty()) return false;
    QTreeWidgetItem* item = found.first();
    // The row is the current one first, so that the press is a click and no change of selection.
    if (tree->currentItem() != item) {
        tree->setCurrentItem(item);
        return false;
    }
    const QRect where = tree->visualItemRect(item);
    if (where.isEmpty()) return false;
    QPointer<QWidget> viewport(tree->viewport());
    const QPointF at(where.left() + qMin(20, where.width() / 2), where.center().y());
    Later([viewport, at, done = std::move(done)] {
        if (!viewport) return;
        const QPointF global = viewport->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
        done();
    });
    return true;
}

void SetNumber(QWidget* in, const char* name, int value) {
    if (auto* field = in->findChild<QAbstractSpinBox*>(QString::fromLatin1(name))) field->setProperty("value", value);
}

// Each message box as it comes up, once.
void SayTheBoxes() {
    static QList<QPointer<QMessageBox>> up;
    QList<QPointer<QMessageBox>> now;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
            now << box;
            if (!up.contains(box))
                Say(qPrintable(QStringLiteral("box: ") + box->windowTitle() + QStringLiteral(": ") + box->text()));
        }
    up = now;
}

// The scan's wizard shows the file chosen (the TRES wizard its path, the series wizard's field
// the path as its tip), and nothing above it waits for the user.
bool ShowsTheChosenFile(QWidget* wizard) {
    if (QApplication::activeModalWidget() != wizard) return false;
    const QString file = QString::fromLocal8Bit(qgetenv("KESTROVA_DRIVE_FILE"));
    if (auto* path = wizard->findChild<QLabel*>(QStringLiteral("lblPath"))) return path->text() == file;
    if (auto* field = wizard->findChild<QLineEdit*>(QStringLiteral("txtFilename"))) return field->toolTip() == file;
    return false;
}

void Tick() {
    SayTheBoxes();
    // An instrument's own system configuration, asked during the window's load: its first.
    static QPointer<QWidget> systemConfiguration;
    if (QWidget* chooser = Shown("FRQConfig"); chooser && chooser != systemConfiguration) {
        if (auto* list = chooser->findChild<QListWidget*>(); list && list->currentRow() < 0 && list->count() > 0) list->setCurrentRow(0);
        if (QAbstractButton* ok = Button(chooser, QStringLiteral("OK")); ok && ok->isEnabled()) {
            Say("system configuration: OK");
            systemConfiguration = chooser;
            Click(ok);
        }
    }
    if (g_way == "refused-start") {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text().contains(QLatin1String(" cannot start: "))) {
                Say("start refused");
                Click(box->button(QMessageBox::Ok));
                g_step = Step::Done;
            }
        return;
    }
    if (g_way == "configurator-until-the-display-goes") {
        if (Shown("AFConfigurator")) {
            Say("configurator up");
            g_step = Step::Done;
        }
        return;
    }
    switch (g_step) {
    case Step::ConfigurationChooser:
        // An instrument with a system configuration of its own starts without the chooser.
        if (g_way != "chooser-until-the-display-goes" && Shown("FNewMeasurement")) {
            g_step = Step::MeasurementChooser;
            return;
        }
        if (QWidget* chooser = Shown("FRegConfig")) {
            if (g_way == "chooser-until-the-display-goes") {
                Say("configuration chooser up");
                g_step = Step::Done;
            } else if (QAbstractButton* cancel = Button(chooser, QStringLiteral("Cancel"))) {
                Say("configuration chooser: Cancel");
                Click(cancel);
                g_step = Step::MeasurementChooser;
            }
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
        const QList<QListWidgetItem*> found = list->findItems(Measurement(), Qt::MatchExactly);
        if (found.isEmpty()) return;
        list->setCurrentItem(found.first());
        Say(qPrintable(QStringLiteral("measurement chooser: ") + Measurement() + QStringLiteral(", New")));
        Click(create);
        g_step = ScanWay() ? Step::StartingNode : g_way == "turret-until-the-display-goes" ? Step::TurretWizard : Step::Start;
        return;
    }
    case Step::TurretWizard: {
        QWidget* wizard = Shown("FTurretWizard2");
        if (!wizard) return;
        const QList<int> n = ScanNumbers({8, 2});
        SetNumber(wizard, "cwneDwell", n[0]);
        // The positions' boxes are named by their numbers; a click keeps the wizard's own count.
        for (QCheckBox* position : wizard->findChildren<QCheckBox*>()) {
            bool isNumber = false;
            const int k = position->text().toInt(&isNumber);
            if (isNumber && position->isChecked() != (k <= n[1])) position->click();
        }
        if (QAbstractButton* ok = Button(wizard, QStringLiteral("OK"))) {
            Say("turret wizard filled in: OK");
            Click(ok);
            g_step = Step::Start;
        }
        return;
    }
    case Step::StartingNode:
        // Choosing the row may have opened the wizard already.
        if (Shown("FTRESWizard") || Shown("FScanTCSPCWiz")) {
            Say("starting row chosen");
            g_step = Step::Wizard;
            return;
        }
        if (QApplication::activeModalWidget()) return;
        // The new measurement's set-up (its hardware tree, the hub's display) is over once its
        // starting row has stood a while: a user reads it before clicking.
        if (!g_rowSeen.isValid()) g_rowSeen.start();
        if (g_rowSeen.elapsed() < 1500) return;
        // The program refuses a click while the set-up still waits on the hub ("the new
        // measurement is being set up, the click is not acted on"): a click that opened no
        // wizard is made again once the row has stood a while longer, as a user clicks again.
        if (ClickRow(g_way == "tres-until-the-display-goes" ? QStringLiteral("Click here to begin") : QStringLiteral("Click me to start"), [] {
                if (g_step != Step::Wizard || Shown("FTRESWizard") || Shown("FScanTCSPCWiz")) return;
                Say("starting row's click not acted on");
                g_rowSeen.restart();
                g_step = Step::StartingNode;
            })) {
            Say("starting row clicked");
            g_step = Step::Wizard;
        }
        return;
    case Step::Wizard:
        if (QWidget* wizard = Shown("FTRESWizard")) {
            const QList<int> n = ScanNumbers({400, 560, 5, 5});
            // The first page (the prompt) as it stands, then the decays' page.
            if (QAbstractButton* next = Button(wizard, QStringLiteral("Next >")); next && next->isEnabled()) next->click();
            SetNumber(wizard, "cwStart", n[0]);
            SetNumber(wizard, "cwStop", n[1]);
            SetNumber(wizard, "cwInc", n[2]);
            if (auto* runTime = wizard->findChild<QCheckBox*>(QStringLiteral("chkRTPresetDecay")); runTime && !runTime->isChecked()) runTime->click();
            SetNumber(wizard, "cwRTPresetDecay", n[3]);
            if (QAbstractButton* next = Button(wizard, QStringLiteral("Next >")); next && next->isEnabled()) next->click();
            if (QAbstractButton* choose = Button(wizard, QStringLiteral("Choose File"))) {
                Say("TRES wizard filled in");
                Click(choose);
                g_step = Step::FileDialog;
            }
        } else if (QWidget* wizard = Shown("FScanTCSPCWiz")) {
            const QList<int> n = ScanNumbers({5, 10});
            if (auto* master = wizard->findChild<QCheckBox*>(QStringLiteral("chkMasterMode")); master && !master->isChecked()) master->click();
            if (auto* seconds = wizard->findChild<QAbstractSpinBox*>(QStringLiteral("cwRT"))) seconds->setProperty("value", double(n[0]));
            SetNumber(wizard, "cwNumScan", n[1]);
            if (QAbstractButton* browse = Button(wizard, QStringLiteral("..."))) {
                Say("series wizard filled in");
                Click(browse);
                g_step = Step::FileDialog;
            }
        }
        return;
    case Step::FileDialog: {
        // The name given and the dialog accepted, again should it still be up a while later.
        static QElapsedTimer lastTry;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
                // The dialog's own question about a file already there: replaced.
                for (QMessageBox* box : dialog->findChildren<QMessageBox*>())
                    if (box->isVisible()) {
                        if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                            Say("file dialog's replace: Yes");
                            Click(yes);
                        }
                        return;
                    }
                if (lastTry.isValid() && lastTry.elapsed() < 500) return;
                lastTry.start();
                // Typed whole into the name field, then the dialog's Save.
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
                QAbstractButton* save = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
                if (!save && buttons) save = buttons->button(QDialogButtonBox::Open);
                if (!name || !save) return;
                name->setText(QString::fromLocal8Bit(qgetenv("KESTROVA_DRIVE_FILE")));
                Say("file chosen");
                Click(save);
                return;
            }
        if (lastTry.isValid()) g_step = Step::StartScan;
        return;
    }
    case Step::StartScan:
        if (QApplication::activeModalWidget() && qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) return;
        // A file at the chosen name: the program asks, and the user agrees to replace it.
        if (QWidget* replace = Shown("FFileReplace")) {
            if (QAbstractButton* yes = Button(replace, QStringLiteral("Yes"))) {
                Say("Confirm File Replace: Yes");
                Click(yes);
            }
            return;
        }
        for (const char* name : {"FTRESWizard", "FScanTCSPCWiz"})
            if (QWidget* wizard = Shown(name); wizard && ShowsTheChosenFile(wizard))
                if (QAbstractButton* start = Button(wizard, QString::fromLatin1(qstrcmp(name, "FTRESWizard") == 0 ? "Start Scan" : "Start"))) {
                    Say("start");
                    Click(start);
                    g_step = Step::ScanRunning;
                }
        return;
    case Step::ScanRunning:
        // The run is under way once its wizard has gone and Start is no longer offered.
        if (Shown("FTRESWizard") || Shown("FScanTCSPCWiz")) return;
        if (QAction* start = Command("Start"); start && !start->isEnabled()) {
            Say("running");
            g_step = Step::Done;
        }
        return;
    case Step::Start:
        if (QApplication::activeModalWidget()) return;
        if (QAction* start = Command("Start"); start && start->isEnabled()) {
            Say("start");
            Trigger(start);
            g_step = g_way == "run-until-the-display-goes" || g_way == "turret-until-the-display-goes" ||
                             g_way == "lifetime-until-a-signal"
                         ? Step::Running
                         : Step::CompleteBox;
        }
        return;
    case Step::Running:
        // The run is under way once Start is no longer offered; the user has its window in front.
        if (QAction* start = Command("Start"); start && !start->isEnabled()) {
            if (QWidget* main = Shown("AFMain"); main && !main->isActiveWindow() && !QApplication::activeModalWidget()) {
                main->activateWindow();
                return;
            }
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

bool DisplayBroken() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 && x11->connection() && xcb_connection_has_error(x11->connection()) != 0;
}

// Says each window made on the screen or shown once the display's connection has broken.
class WindowsAfterTheLoss : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool made = event->type() == QEvent::PlatformSurface && watched->isWindowType() &&
                          static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated;
        const bool shown = event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow();
        if ((made || shown) && DisplayBroken()) {
            const QString title = made ? static_cast<QWindow*>(watched)->title() : static_cast<QWidget*>(watched)->windowTitle();
            Say(qPrintable(QStringLiteral("window shown after the display went: ") + title));
        }
        return false;
    }
};

void StartDriving() {
    g_way = qgetenv("KESTROVA_DRIVE");
    if (g_way.isEmpty()) return;
    qApp->installEventFilter(new WindowsAfterTheLoss);
    // The tick is posted to the main thread from a thread of its own, not a timer's: a loop opened
    // inside one of the program's zero timers (a wizard shown from the tree's selection) lets no
    // other timer fire. Once the way is done, nothing more is posted.
    std::thread([] {
        static std::atomic<bool> pending{false};
        while (g_step.load() != Step::Done) {
            if (!pending.exchange(true))
                QMetaObject::invokeMethod(qApp, [] {
                    pending = false;
                    Tick();
                }, Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }).detach();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriving)
