#pragma once
// While one of these lives, no window is made on the screen or shown: the program's display is
// gone, and a window made on a connection that broke writes past the X library's buffer. Qt
// makes a window's native counterpart inside QWidget::setVisible(true), before any event reaches
// the widget (the first, QEvent::PlatformSurface, says the native window is there already), so an
// event filter on Show comes too late, and a check in each place that shows a window would have
// to be in every one of them. What setVisible(true) does check first is the state asked for: a
// widget whose show was asked already (WA_WState_ExplicitShowHide without WA_WState_Hidden)
// returns from it at once. So every hidden window is put in that state when the hold begins,
// each widget made later as it is made (QEvent::Create), and a window that is hidden again (a
// hide, a change of its parent or flags) as soon as it receives an event. Such a window is
// neither visible nor made on the screen; hide(), close() and deletion work on it as on any hidden
// window. A dialog's exec() would wait for good: the program's modal shows go through the prompt
// seam, whose answers come unshown by then.
#include <QObject>

class QWidget;

class UnshownWindows final : public QObject {
public:
    explicit UnshownWindows(QObject* parent = nullptr);
    ~UnshownWindows() override;
    UnshownWindows(const UnshownWindows&) = delete;
    UnshownWindows& operator=(const UnshownWindows&) = delete;

    // A hold lives: no window is to be shown.
    static bool Holding();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
