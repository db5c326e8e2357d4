#include "MStopClose.h"
#include "UnshownWindows.h"

#include <QCloseEvent>
#include <QWidget>

namespace MStopClose {

namespace {

const char* const kGuardName = "kvCloseGuard";

// Refuses close requests that come from the window system (the close button, Alt+F4, the
// window menu). A close the program asks for (QWidget::close) is not spontaneous and passes.
class CloseGuard : public QObject {
public:
    explicit CloseGuard(QWidget* window) : QObject(window) { setObjectName(QLatin1String(kGuardName)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close && event->spontaneous()) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

CloseGuard* FindGuard(const QWidget* window)
{
    return window->findChild<CloseGuard*>(QLatin1String(kGuardName), Qt::FindDirectChildrenOnly);
}

// Changes window flags without losing the window's visibility (setWindowFlags hides it). Once no
// window may be shown (the display is gone), the flags stay: a new set makes the window anew on
// the screen, whether it is shown again or not.
void ApplyFlags(QWidget* window, Qt::WindowFlags flags)
{
    if (window->windowFlags() == flags || UnshownWindows::Holding())
        return;
    const bool visible = window->isVisible();
    window->setWindowFlags(flags);
    if (visible)
        window->show();
}

} // namespace

void DisableClose(QWidget* form)
{
    if (!form)
        return;
    QWidget* window = form->window();
    if (!FindGuard(window))
        window->installEventFilter(new CloseGuard(window));

    Qt::WindowFlags flags = window->windowFlags();
    if (!(flags & Qt::CustomizeWindowHint)) {
        // Spell out the decorations the window had by default, less the close button.
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
        if (window->windowType() == Qt::Window)
            flags |= Qt::WindowMinMaxButtonsHint;
    }
    flags &= ~Qt::WindowCloseButtonHint;
    ApplyFlags(window, flags);
}

void EnableClose(QWidget* form)
{
    if (!form)
        return;
    QWidget* window = form->window();
    if (CloseGuard* guard = FindGuard(window)) {
        window->removeEventFilter(guard);
        delete guard;
    }
    ApplyFlags(window, window->windowFlags() | Qt::WindowCloseButtonHint);
}

bool IsCloseDisabled(const QWidget* form)
{
    return form && FindGuard(form->window()) != nullptr;
}

} // namespace MStopClose
