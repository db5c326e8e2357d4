#include "ToolBarBinding.h"
#include "Twips.h"
#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QHelpEvent>
#include <algorithm>
#include <vector>

ToolBarBinding::ToolBarBinding(ToolBarModel* model, QMainWindow* window)
    : QObject(window), m_model(model), m_window(window) {
    CreateActions();
    CreateGroups();
    CreateMenus();
    CreateToolBars();
    SyncAll();
    connect(m_model, &ToolBarModel::Refreshed, this, &ToolBarBinding::SyncAll);
}

// The menus, toolbars and actions belong to the window; Qt drops this object's event filters
// by itself when it goes.
ToolBarBinding::~ToolBarBinding() = default;

QAction* ToolBarBinding::Action(const QString& key) const {
    Tool* t = m_model->FindTool(key);
    return t ? Action(t) : nullptr;
}

QAction* ToolBarBinding::Action(const Tool* tool) const {
    auto it = m_actions.find(tool);
    return it == m_actions.end() ? nullptr : it->second;
}

QMenu* ToolBarBinding::Menu(const QString& bandName) const {
    auto it = m_menus.find(bandName);
    return it == m_menus.end() ? nullptr : it->second;
}

QToolBar* ToolBarBinding::ToolBar(const QString& bandName) const {
    auto it = m_toolBars.find(bandName);
    return it == m_toolBars.end() ? nullptr : it->second;
}

void ToolBarBinding::CreateActions() {
    // Menus first: a menu-bar title uses its menu's own action, so the title's text, enabled
    // state and visibility are the tool's.
    for (Band* band : m_model->AllBands()) {
        if (band->BandKind() != Band::Kind::Menu && band->BandKind() != Band::Kind::Popup) continue;
        auto* menu = new QMenu(band->Caption(), m_window);
        menu->setObjectName(band->Name());
        menu->setToolTipsVisible(false);
        m_menus.emplace(band->Name(), menu);
    }

    auto bind = [this](Tool* tool, QAction* action) {
        m_actions.emplace(tool, action);
        m_toolOfAction.emplace(action, tool);
        connect(tool, &Tool::Changed, this, &ToolBarBinding::SyncTool);
        if (tool->IsSeparator()) return;
        connect(action, &QAction::hovered, this, [this, tool] {
            if (OnHover) OnHover(tool);
        });
        if (tool->ToolKind() == Tool::Kind::MenuTitle) return;
        connect(action, &QAction::triggered, this, [this, tool, action] {
            // Qt flips a checkable action (and its group) before telling us; the command owns
            // the marks, so put them back as the tools have them.
            if (QActionGroup* group = action->actionGroup()) {
                for (QAction* a : group->actions())
                    if (auto it = m_toolOfAction.find(a); it != m_toolOfAction.end() && it->second)
                        a->setChecked(it->second->Checked());
            } else if (action->isCheckable()) {
                action->setChecked(tool->Checked());
            }
            if (OnClick) OnClick(tool);
        });
    };

    for (const QString& key : m_model->ToolKeys()) {
        Tool* tool = m_model->FindTool(key);
        QAction* action = nullptr;
        if (tool->ToolKind() == Tool::Kind::MenuTitle) {
            if (QMenu* menu = Menu(key); menu && m_model->FindBand(key)->BandKind() == Band::Kind::Menu)
                action = menu->menuAction();
        }
        if (!action) action = new QAction(m_window);
        action->setObjectName(key);
        if (tool->IsSeparator()) action->setSeparator(true);
        bind(tool, action);
    }
    // Unnamed separators are per band and live in no collection.
    for (Band* band : m_model->AllBands()) {
        for (Tool* tool : band->Tools()) {
            if (m_actions.count(tool)) continue;
            auto* action = new QAction(m_window);
            action->setSeparator(true);
            bind(tool, action);
        }
    }
}

void ToolBarBinding::CreateGroups() {
    for (const QStringList& keys : m_model->ExclusiveGroups()) {
        auto* group = new QActionGroup(this);
        // Optional: the program may leave every tool of the group unchecked.
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        for (const QString& key : keys)
            if (QAction* a = Action(key)) group->addAction(a);
    }
}

void ToolBarBinding::CreateMenus() {
    for (Band* band : m_model->AllBands()) {
        switch (band->BandKind()) {
        case Band::Kind::MenuBar: {
            QMenuBar* bar = m_window->menuBar();
            for (Tool* t : band->Tools()) bar->addAction(Action(t));
            break;
        }
        case Band::Kind::Menu:
        case Band::Kind::Popup: {
            QMenu* menu = Menu(band->Name());
            for (Tool* t : band->Tools()) menu->addAction(Action(t));
            connect(menu, &QMenu::hovered, this, [this](QAction* a) {
                auto it = m_toolOfAction.find(a);
                if (it != m_toolOfAction.end() && OnMenuEntry) OnMenuEntry(it->second);
            });
            menu->installEventFilter(this);
            connect(menu, &QMenu::aboutToShow, this, [this, band, menu] {
                bool cancel = false;
                if (OnBandOpen) OnBandOpen(band, cancel);
                if (cancel) QTimer::singleShot(0, menu, &QMenu::close);
            });
            // A click in a menu is delivered after the menu hides: report the exit after it.
            // A menu closed by a click leaves panel 1 to the command (it may have written a
            // message there); one closed without a click counts as the pointer leaving.
            connect(menu, &QMenu::triggered, this, [menu] { menu->setProperty("kvTriggered", true); });
            connect(menu, &QMenu::aboutToShow, this, [menu] { menu->setProperty("kvTriggered", false); });
            connect(menu, &QMenu::aboutToHide, this, [this, menu] {
                QTimer::singleShot(0, this, [this, menu = QPointer<QMenu>(menu)] {
                    const bool clicked = menu && menu->property("kvTriggered").toBool();
                    if (menu) menu->setProperty("kvTriggered", false);
                    if (OnMenuExit) OnMenuExit();
                    if (!clicked && OnLeave) OnLeave();
                });
            });
            break;
        }
        case Band::Kind::ToolBar:
            break;
        }
        connect(band, &Band::Changed, this, &ToolBarBinding::SyncBand);
    }
}

void ToolBarBinding::CreateToolBars() {
    for (Band* band : m_model->AllBands()) {
        if (band->BandKind() != Band::Kind::ToolBar) continue;
        auto* bar = new QToolBar(band->Caption(), m_window);
        bar->setObjectName(band->Name());
        bar->setFloatable(false);
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        for (Tool* t : band->Tools()) bar->addAction(Action(t));
        bar->installEventFilter(this);
        m_toolOfAction.emplace(bar, nullptr);
        WatchToolButtons(bar);
        m_toolBars.emplace(band->Name(), bar);
    }
    DockToolBars();
}

void ToolBarBinding::WatchToolButtons(QToolBar* bar) {
    for (QAction* a : bar->actions()) {
        QWidget* w = bar->widgetForAction(a);
        if (!w || m_toolOfAction.count(w)) continue;
        w->installEventFilter(this);
        auto it = m_toolOfAction.find(a);
        m_toolOfAction.emplace(w, it == m_toolOfAction.end() ? nullptr : it->second);
    }
}

void ToolBarBinding::DockToolBars() {
    std::vector<Band*> bands;
    for (Band* band : m_model->AllBands())
        if (band->BandKind() == Band::Kind::ToolBar) bands.push_back(band);
    std::stable_sort(bands.begin(), bands.end(),
                     [](const Band* a, const Band* b) { return a->DockingOffset() < b->DockingOffset(); });
    for (Band* band : bands) {
        QToolBar* bar = ToolBar(band->Name());
        m_window->addToolBar(Qt::TopToolBarArea, bar);
        bar->setProperty("kvDockOffset", band->DockingOffset());
        bar->setVisible(band->Visible());
    }
}

QIcon ToolBarBinding::IconOf(const Tool* tool) const {
    if (!IconFor || tool->IconKey().isEmpty()) return QIcon();
    return IconFor(tool->IconKey());
}

namespace {

// A caption without its access-key mark ("&&", a shown "&", stays).
QString WithoutAccessKey(const QString& caption) {
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&')) {
            out += caption.at(i);
        } else if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&')) {
            out += QStringLiteral("&&");
            ++i;
        }
    }
    return out;
}

} // namespace

void ToolBarBinding::SyncTool(Tool* tool) {
    QAction* a = Action(tool);
    if (!a) return;
    bool visible = tool->Visible();
    if (tool->ToolKind() == Tool::Kind::MenuTitle) {
        if (Band* band = m_model->FindBand(tool->Name()); band && band->BandKind() == Band::Kind::Menu)
            visible = visible && band->Visible();
    }
    if (!tool->IsSeparator()) {
        // The menu bar holds the access key of every title it has, shown or not, and shares a
        // key between two titles press by press: a hidden "&Anisotropy" would take every other
        // Alt+A from the "&Acquire" on show. A hidden title keeps no access key.
        const bool hiddenTitle = tool->ToolKind() == Tool::Kind::MenuTitle && !visible;
        a->setText(hiddenTitle ? WithoutAccessKey(tool->Caption()) : tool->Caption());
        a->setToolTip(tool->ToolTip().isEmpty() ? QString(tool->Caption()).remove(QLatin1Char('&')) : tool->ToolTip());
        a->setIcon(IconOf(tool));
        a->setIconVisibleInMenu(!a->icon().isNull());
        a->setCheckable(tool->Checkable() || tool->Checked());
        a->setChecked(tool->Checked());
    }
    const QString reason = ReasonOf(tool);
    // A greyed command's tip says why it is greyed; the reason names the command itself.
    if (!reason.isEmpty()) a->setToolTip(reason);
    a->setEnabled(tool->Enabled() && reason.isEmpty());
    a->setVisible(visible);
}

QString ToolBarBinding::ReasonOf(const Tool* tool) const {
    if (!tool || tool->IsSeparator() || !UnavailableReason) return QString();
    return UnavailableReason(tool->Name());
}

void ToolBarBinding::SyncBand(Band* band) {
    switch (band->BandKind()) {
    case Band::Kind::Menu:
        if (Tool* title = m_model->FindTool(band->Name())) SyncTool(title);
        break;
    case Band::Kind::ToolBar: {
        QToolBar* bar = ToolBar(band->Name());
        if (!bar) break;
        // Re-dock only when a docking offset changed; widths change on every layout.
        if (bar->property("kvDockOffset").toInt() != band->DockingOffset()) DockToolBars();
        if (bar->isHidden() == band->Visible()) bar->setVisible(band->Visible());
        break;
    }
    case Band::Kind::MenuBar:
        m_window->menuBar()->setVisible(band->Visible());
        break;
    case Band::Kind::Popup:
        break;
    }
}

void ToolBarBinding::SyncAll() {
    for (auto& [tool, action] : m_actions) {
        (void)action;
        SyncTool(const_cast<Tool*>(tool));
    }
    for (Band* band : m_model->AllBands()) SyncBand(band);
    m_window->update();
}

bool ToolBarBinding::Popup(const QString& bandName, const QPoint& globalPos) {
    QMenu* menu = Menu(bandName);
    Band* band = m_model->FindBand(bandName);
    if (!menu || !band) return false;
    bool cancel = false;
    if (OnBandOpen) OnBandOpen(band, cancel);
    if (cancel) return false;
    menu->popup(globalPos);
    return true;
}

void ToolBarBinding::MenuPointerMoved(QMenu* menu, const QPoint& pos) {
    QAction* a = menu->actionAt(pos);
    auto it = a ? m_toolOfAction.find(a) : m_toolOfAction.end();
    Tool* tool = it == m_toolOfAction.end() ? nullptr : it->second;
    // Enabled entries report themselves through the menu (QAction::hovered).
    if (!tool || a->isEnabled() || Available(tool)) {
        m_greyedUnderPointer = nullptr;
        return;
    }
    if (a == m_greyedUnderPointer) return;
    m_greyedUnderPointer = a;
    if (OnHover) OnHover(tool);
}

bool ToolBarBinding::eventFilter(QObject* watched, QEvent* event) {
    if (auto* menu = qobject_cast<QMenu*>(watched)) {
        // A menu shows no tips of its own; a greyed entry's reason is the one it shows, since
        // the pointer resting on it is how a user asks why it is greyed.
        if (event->type() == QEvent::ToolTip) {
            const auto* help = static_cast<QHelpEvent*>(event);
            QAction* a = menu->actionAt(help->pos());
            auto it = a ? m_toolOfAction.find(a) : m_toolOfAction.end();
            const QString reason = it == m_toolOfAction.end() || a->isEnabled() ? QString() : ReasonOf(it->second);
            if (reason.isEmpty()) QToolTip::hideText();
            else QToolTip::showText(help->globalPos(), reason, menu, menu->actionGeometry(a));
            return true;
        }
        if (event->type() == QEvent::MouseMove)
            MenuPointerMoved(menu, static_cast<QMouseEvent*>(event)->position().toPoint());
        else if (event->type() == QEvent::Hide || event->type() == QEvent::Leave)
            m_greyedUnderPointer = nullptr;
        return false;
    }
    if (auto* bar = qobject_cast<QToolBar*>(watched)) {
        Band* band = m_model->FindBand(bar->objectName());
        switch (event->type()) {
        case QEvent::Resize:
            if (band) band->SetWidth(Twips::FromPixels(bar->width()));
            if (OnClientResize) OnClientResize();
            break;
        case QEvent::ActionAdded:
            QTimer::singleShot(0, this, [this, bar] { WatchToolButtons(bar); });
            break;
        default:
            break;
        }
        return false;
    }
    if (event->type() == QEvent::Leave && qobject_cast<QToolButton*>(watched)) {
        if (OnLeave) OnLeave();
    }
    return false;
}
