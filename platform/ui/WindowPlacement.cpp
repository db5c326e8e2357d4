#include "WindowPlacement.h"
#include <QMainWindow>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace WindowPlacement {

namespace {
constexpr int kPlacementStep = 32;   // pixels down and right per window of a set
}

void PlaceBelowMainBars(QWidget& window, const QWidget* owner, int cascade) {
    const QWidget* top = owner ? owner->window() : nullptr;
    if (!top || top == &window) return;
    // The client area below the bars: a main window's central widget, else the owner's inside.
    QPoint origin = top->mapToGlobal(QPoint(0, 0));
    if (const auto* main = qobject_cast<const QMainWindow*>(top); main && main->centralWidget())
        origin = main->centralWidget()->mapToGlobal(QPoint(0, 0));
    const int step = kPlacementStep * (std::max(0, cascade) + 1);
    QPoint at = origin + QPoint(step, step);
    if (const QScreen* screen = top->screen()) {
        const QRect room = screen->availableGeometry();
        // Kept on the screen: to the left when it is too wide, shorter when it is too tall.
        at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - window.width())));
        at.setY(std::max(room.top(), at.y()));
        const int height = room.bottom() + 1 - at.y();
        if (height > 0 && window.height() > height) window.resize(window.width(), std::max(window.minimumHeight(), height));
    }
    window.move(at);
}

} // namespace WindowPlacement
