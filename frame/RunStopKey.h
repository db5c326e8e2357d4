#pragma once
// The key that stops a run. While a run goes on the menu bar is greyed, the toolbar's Stop takes
// no focus, and the run's own windows (its progress views) hold the focus: Esc, pressed while
// the main window, a window it owns or a run's progress dialog has the focus, stops the run as
// the Stop button does, for as long as Stop is enabled. Any other dialog keeps its own Escape
// (its Cancel, its Close), and a modal box or an open menu has the key first. Without a run the
// key is left to the windows.
#include <QObject>
#include <QPointer>

class QAction;
class QWidget;

class RunStopKey : public QObject {
    Q_OBJECT
public:
    static constexpr int Key = Qt::Key_Escape;
    // The key as the Stop tool's tip names it.
    static QString TipText();
    // A dialog that shows a run's progress: Esc there stops the run (its own Escape would only
    // hide it while the run goes on).
    static void MarkAsRunWindow(QWidget& dialog);

    // `stop` is the Stop command's action (its trigger is the button's click); `window` the main
    // window. Neither is owned.
    RunStopKey(QAction& stop, QWidget& window);
    ~RunStopKey() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Follow();
    bool InRunWindow(QObject* receiver) const;

    QPointer<QAction> m_stop;
    QPointer<QWidget> m_window;
    bool m_listening = false;
};
