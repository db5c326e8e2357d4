#pragma once
// The key that ends a run. While a run goes on the menu bar is greyed, the toolbar's Stop and
// Abort take no focus, and the run's own windows (its progress views) hold the focus: Esc,
// pressed while the main window or a window marked as the run's (RunWindowMark) has the focus,
// presses the end the run offers (RunEnding: Stop, or Abort with its question), for as long as
// that button is enabled. Any other window keeps its own Escape (a dialog's Cancel or Close, a
// video window's close), and a modal box or an open menu has the key first. Without a run the
// key is left to the windows.
#include <QObject>
#include <QPointer>

class QAction;
class QWidget;
class ToolBarBinding;

class RunStopKey : public QObject {
    Q_OBJECT
public:
    static constexpr int Key = Qt::Key_Escape;
    // The key as the Stop tool's tip names it.
    static QString TipText();

    // `bar` shows the main bar (a button's click is its action's trigger); `window` is the main
    // window. Neither is owned.
    RunStopKey(ToolBarBinding& bar, QWidget& window);
    ~RunStopKey() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Follow();
    // The enabled button of the end the run offers; nullptr while there is none to press.
    QAction* EndButton() const;
    bool InRunWindow(QObject* receiver) const;

    QPointer<ToolBarBinding> m_bar;
    QPointer<QWidget> m_window;
    bool m_listening = false;
};
