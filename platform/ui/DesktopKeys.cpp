#include "DesktopKeys.h"
#include "GroupFocus.h"
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {

class DesktopKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (!receiver->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(receiver);
        switch (event->type()) {
        case QEvent::FocusIn:
            SelectWhole(widget, static_cast<QFocusEvent*>(event)->reason());
            return false;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
            return Pressed(widget, static_cast<QKeyEvent*>(event));
        case QEvent::KeyRelease:
            return Released(widget, static_cast<QKeyEvent*>(event));
        default:
            return false;
        }
    }

private:
    // Selected before the field's own focus-in runs, which keeps a selection it finds (the
    // caret a click places is the mouse press's, after it).
    static void SelectWhole(QWidget* field, Qt::FocusReason reason) {
        // A click places the caret; a menu or a list that popped up over the field gives the
        // focus back to where the user left it.
        if (reason == Qt::MouseFocusReason || reason == Qt::PopupFocusReason) return;
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(field)) {
            spin->selectAll();
        } else if (auto* combo = qobject_cast<QComboBox*>(field)) {
            if (combo->isEditable() && combo->lineEdit()) combo->lineEdit()->selectAll();
        } else if (auto* line = qobject_cast<QLineEdit*>(field)) {
            line->selectAll();
        }
    }

    // A line with a completer (an editable list's) takes Return on a selection that runs to
    // its end as the acceptance of an inline completion, and keeps the key from the window's
    // default. The whole text selected is what the focus's coming selected, no completion:
    // the key goes on as in any field.
    static void LetReturnThroughAWholeSelection(QWidget* widget) {
        auto* combo = qobject_cast<QComboBox*>(widget);
        QLineEdit* line = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(widget);
        if (!line || !line->completer() || line->text().isEmpty()) return;
        if (line->selectionStart() == 0 && line->selectedText() == line->text()) line->deselect();
    }

    // The same key pressed and let go: its scan code where the system gives one (a shifted
    // key's code changes with the shift let go first).
    static quint32 KeyOf(const QKeyEvent* key) {
        return key->nativeScanCode() != 0 ? key->nativeScanCode() : static_cast<quint32>(key->key()) | 0x80000000u;
    }

    // A held key's repeat that came as a release and a press at the same time: the X server
    // sends every repeat so, and Qt marks the two as a repeat only when it read both at once.
    // Events made by a program carry no time (0) and are taken as they are.
    bool RepeatNotMarked(const QKeyEvent* key) const {
        if (key->isAutoRepeat() || key->timestamp() == 0) return false;
        const auto it = m_releasedAt.constFind(KeyOf(key));
        return it != m_releasedAt.constEnd() && it.value() == key->timestamp();
    }

    // The press goes on marked as the repeat it is, so that every widget's own guard against
    // repeats (a tree's Return, a button's Space) sees it as one; a shortcut is not looked for.
    static bool DeliverAsRepeat(QWidget* widget, QKeyEvent* key) {
        if (key->type() == QEvent::KeyPress) {
            QKeyEvent repeat(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                             key->nativeModifiers(), key->text(), true, key->count(), key->device());
            repeat.setTimestamp(key->timestamp());
            QCoreApplication::sendEvent(widget, &repeat);
        }
        return Swallow(key);
    }

    bool Pressed(QWidget* widget, QKeyEvent* key) {
        if (RepeatNotMarked(key)) return DeliverAsRepeat(widget, key);
        QWidget* window = widget->window();
        const quint32 id = KeyOf(key);
        if (key->isAutoRepeat()) {
            // Held down since it was pressed in a window that is gone or behind this one.
            const auto it = m_pressedIn.constFind(id);
            if (it != m_pressedIn.constEnd() && it.value() != window) return Swallow(key);
        } else {
            m_pressedIn.insert(id, window);
        }
        if (key->type() != QEvent::KeyPress) return false;
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        LetReturnThroughAWholeSelection(widget);
        auto* button = qobject_cast<QPushButton*>(widget);
        if (!button || !button->hasFocus() || !button->isEnabled() || !button->isVisible()) return false;
        if (!key->isAutoRepeat()) button->click();
        return Swallow(key);
    }

    // The release goes on up from the focused widget to its window, each step seen here: the
    // key's record stays until the key is pressed again.
    bool Released(QWidget* widget, QKeyEvent* key) {
        if (!key->isAutoRepeat()) m_releasedAt.insert(KeyOf(key), key->timestamp());
        const auto it = m_pressedIn.constFind(KeyOf(key));
        const bool here = it != m_pressedIn.constEnd() && it.value() && it.value() == widget->window();
        return here ? false : Swallow(key);
    }

    static bool Swallow(QKeyEvent* key) {
        key->accept();
        return true;
    }

    // The window each key held down was pressed in.
    QHash<quint32, QPointer<QWidget>> m_pressedIn;
    // The time of each key's last release.
    QHash<quint32, quint64> m_releasedAt;
};

} // namespace

namespace {
// The rules of this application, while they are installed.
QPointer<QObject> g_keys;
} // namespace

namespace Ui {

void UseDesktopKeys() {
    if (g_keys || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    g_keys = new DesktopKeys(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(g_keys);
    TabIntoGroupsAtTheirChoice();
}

void ListenToKeys(QObject* filter) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !filter) return;
    app->installEventFilter(filter);
    // Qt asks the filter installed last first: the rules are put in front of it again, so a
    // repeat reaches it marked and the window a key was pressed in is known to them.
    if (g_keys) app->installEventFilter(g_keys);
}

} // namespace Ui
