#pragma once
// Where a window that a run opens beside the main window first appears: inside the main
// window's client area, below its menu and tool bars, so that the toolbar's Stop stays in
// reach while the run goes on. Each window of a set takes its own step down and to the right,
// so that none hides another's title.
class QWidget;

namespace WindowPlacement {

// Moves `window` (a top-level window not shown yet) below the bars of `owner`'s main window,
// `cascade` steps in; on a screen too small for it the window is made shorter, never moved up
// over the bars. Nothing happens without an owner.
void PlaceBelowMainBars(QWidget& window, const QWidget* owner, int cascade);

} // namespace WindowPlacement
