#include "UnshownWindows.h"
#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

int g_holds = 0;

// A window, or a widget with a native window of its own: what a show would make on the screen.
bool MadeOnTheScreen(const QWidget& w) { return w.isWindow() || w.testAttribute(Qt::WA_NativeWindow); }

// Its show counts as asked already: QWidget::setVisible(true) returns before it makes anything.
void KeepUnshown(QWidget& w) {
    if (!w.testAttribute(Qt::WA_WState_Hidden)) return;
    w.setAttribute(Qt::WA_WState_ExplicitShowHide);
    w.setAttribute(Qt::WA_WState_Hidden, false);
}

} // namespace

UnshownWindows::UnshownWindows(QObject* parent) : QObject(parent) {
    ++g_holds;
    qApp->installEventFilter(this);
    for (QWidget* w : QApplication::allWidgets())
        if (MadeOnTheScreen(*w)) KeepUnshown(*w);
}

UnshownWindows::~UnshownWindows() { --g_holds; }

bool UnshownWindows::Holding() { return g_holds > 0; }

bool UnshownWindows::eventFilter(QObject* watched, QEvent* event) {
    if (watched->isWidgetType()) {
        auto& w = static_cast<QWidget&>(*watched);
        // A widget made without a parent is a window when it is shown. A window hidden again is
        // held at its next event; not at its Hide, which comes in the middle of the hide.
        if (event->type() == QEvent::Create ? MadeOnTheScreen(w) || !w.parentWidget()
                                            : event->type() != QEvent::Hide && MadeOnTheScreen(w))
            KeepUnshown(w);
    }
    return false;
}
