#include "WindowPlacement.h"
#include <QMainWindow>
#include <QScreen>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace WindowPlacement {

namespace {
constexpr int kPlacementStep = 32;   // pixels down and right per window of a set
constexpr const char* kPlacementKeepClear = "kvPlacementKeepClear";
constexpr const char* kPlacementKeepBelow = "kvPlacementKeepBelow";
}

void KeepClearOf(QWidget& mainWindow, const QString& paneName) { mainWindow.setProperty(kPlacementKeepClear, paneName); }

void KeepBelow(QWidget& mainWindow, const QString& barName) { mainWindow.setProperty(kPlacementKeepBelow, barName); }

void PlaceBelowMainBars(QWidget& window, const QWidget* owner, int cascade) {
    const QWidget* top = owner ? owner->window() : nullptr;
    if (!top || top == &window) return;
    // The client area below the bars: a main window's central widget, else the owner's inside.
    QPoint origin = top->mapToGlobal(QPoint(0, 0));
    if (const auto* main = qobject_cast<const QMainWindow*>(top); main && main->centralWidget())
        origin = main->centralWidget()->mapToGlobal(QPoint(0, 0));
    // Beside the pane the main window keeps clear, not over it.
    const QString paneName = top->property(kPlacementKeepClear).toString();
    if (const QWidget* pane = paneName.isEmpty() ? nullptr : top->findChild<QWidget*>(paneName); pane && pane->isVisible())
        origin.setX(std::max(origin.x(), pane->mapToGlobal(QPoint(pane->width(), 0)).x()));
    // Below the bar whose panels a run keeps up to date, not over them.
    const QString barName = top->property(kPlacementKeepBelow).toString();
    if (const QWidget* bar = barName.isEmpty() ? nullptr : top->findChild<QWidget*>(barName); bar && bar->isVisible())
        origin.setY(std::max(origin.y(), bar->mapToGlobal(QPoint(0, bar->height())).y()));
    const int step = kPlacementStep * (std::max(0, cascade) + 1);
    QPoint at = origin + QPoint(step, step);
    if (const QScreen* screen = top->screen()) {
        const QRect room = screen->availableGeometry();
        // Kept on the screen: narrower, then to the left, when it is too wide; shorter when it
        // is too tall.
        const int width = room.right() + 1 - at.x();
        if (width > 0 && window.width() > width) window.resize(std::max(window.minimumWidth(), width), window.height());
        at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - window.width())));
        at.setY(std::max(room.top(), at.y()));
        const int height = room.bottom() + 1 - at.y();
        if (height > 0 && window.height() > height) window.resize(window.width(), std::max(window.minimumHeight(), height));
    }
    window.move(at);
}

} // namespace WindowPlacement
