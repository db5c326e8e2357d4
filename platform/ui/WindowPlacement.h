#pragma once
// Where a window that a run opens beside the main window first appears: inside the main
// window's client area, below its menu and tool bars, so that the toolbar's Stop stays in
// reach while the run goes on, and to the right of the pane the main window keeps clear (its
// trees, whose working nodes - "Click here to begin", the point of interest - the user clicks
// next). Each window of a set takes its own step down and to the right, so that none hides
// another's title.
class QWidget;
class QString;

namespace WindowPlacement {

// Names the child of `mainWindow` (by its object name) that the windows placed below its bars
// stay to the right of.
void KeepClearOf(QWidget& mainWindow, const QString& paneName);

// Names the child of `mainWindow` (a bar along the top of the client area, by its object name)
// that the windows placed below its bars open below, so that what it shows while a run goes
// on stays in sight.
void KeepBelow(QWidget& mainWindow, const QString& barName);

// Moves `window` (a top-level window not shown yet) below the bars of `owner`'s main window
// and right of its kept-clear pane, `cascade` steps in; on a screen too small for it the
// window is made narrower and shorter, never moved up over the bars (nor left over the pane
// while it still fits at its least width). Nothing happens without an owner.
void PlaceBelowMainBars(QWidget& window, const QWidget* owner, int cascade);

} // namespace WindowPlacement
