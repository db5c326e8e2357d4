#pragma once
// Shows a ToolBarModel in a main window: one QAction per tool, shared by every menu, toolbar
// and context menu that shows the tool, so a change to the tool reaches all of them at once.
// The bar's events reach the program through the callbacks below; clicks never toggle a check
// mark by themselves (the command decides, as the program's commands always have).
#include "ToolBarModel.h"
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <map>

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;

class ToolBarBinding : public QObject {
    Q_OBJECT
public:
    // Builds the actions, the menu bar of the window, its menus and toolbars, and the context
    // menus. Neither the model nor the window is owned.
    ToolBarBinding(ToolBarModel* model, QMainWindow* window);
    ~ToolBarBinding() override;

    ToolBarModel* Model() const { return m_model; }
    QAction* Action(const QString& key) const;
    QAction* Action(const Tool* tool) const;
    // The menu of a Menu or Popup band, the toolbar of a ToolBar band; nullptr otherwise.
    QMenu* Menu(const QString& bandName) const;
    QToolBar* ToolBar(const QString& bandName) const;

    // Shows a context menu band at a screen position (does not wait). False when the band is
    // unknown or the band-open callback cancelled it.
    bool Popup(const QString& bandName, const QPoint& globalPos);

    // Picture of a tool: the icon look-up of the window; an empty icon shows the caption.
    std::function<QIcon(const QString& iconKey)> IconFor;

    // Why a command cannot run here: one sentence that names the command and says what it
    // lacks ("SAFE Balancer needs the PCA3 card, which this instrument does not have."), empty
    // when it can run. A command with a reason stays disabled whatever the tool's own state,
    // and the reason is its tip. Unset: every command can run.
    std::function<QString(const QString& key)> UnavailableReason;
    // The reason of a tool (empty for a separator or a command that can run).
    QString ReasonOf(const Tool* tool) const;
    bool Available(const Tool* tool) const { return ReasonOf(tool).isEmpty(); }

    std::function<void(Tool* tool)> OnClick;
    // Pointer over a tool (menu entry or button), an unavailable one too: a menu never makes a
    // greyed entry its active one, so the binding watches the pointer over it itself.
    std::function<void(Tool* tool)> OnHover;
    std::function<void()> OnLeave;                   // pointer left the tools
    std::function<void(Tool* tool)> OnMenuEntry;     // a menu entry became the active one
    std::function<void()> OnMenuExit;                // the menu closed (after any click in it)
    std::function<void(Band* band, bool& cancel)> OnBandOpen;
    std::function<void()> OnClientResize;            // a toolbar changed size or visibility

    // Re-reads every tool and band (the model's Refresh does the same).
    void SyncAll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void CreateGroups();
    void CreateMenus();
    void CreateToolBars();
    void DockToolBars();
    void SyncTool(Tool* tool);
    void SyncBand(Band* band);
    QIcon IconOf(const Tool* tool) const;
    void WatchToolButtons(QToolBar* bar);
    // The pointer moved in a menu: an unavailable entry under it is reported as hovered.
    void MenuPointerMoved(QMenu* menu, const QPoint& pos);

    ToolBarModel* m_model;
    QMainWindow* m_window;
    std::map<const Tool*, QAction*> m_actions;
    std::map<QString, QMenu*> m_menus;
    std::map<QString, QToolBar*> m_toolBars;
    std::map<const QObject*, Tool*> m_toolOfAction;
    // The unavailable menu entry last reported as hovered (reported once while under the pointer).
    QAction* m_greyedUnderPointer = nullptr;
};
