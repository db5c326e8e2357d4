#pragma once
// What the window tests share: showing a window the screenshot command builds, giving it the
// keyboard, and the fields Tab visits.
#include "ScreenshotRegistry.h"
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QWidget>
#include <QtTest/QTest>
#include <memory>

namespace WindowWalk {

inline bool Shown(QWidget* w) { return w->isVisible() && w->isEnabled(); }

// The widgets Tab visits, from the window's first.
inline QList<QWidget*> TabChain(QWidget* window) {
    QList<QWidget*> chain;
    int guard = 0;
    for (QWidget* w = window->nextInFocusChain(); w && w != window && ++guard < 5000; w = w->nextInFocusChain()) {
        if (w->window() != window || !Shown(w) || w->focusProxy()) continue;
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) continue;
        chain.push_back(w);
    }
    return chain;
}

// A field the user types a value into, as it stands (shown, enabled, not read-only).
inline bool IsTypedField(QWidget* w) {
    if (!Shown(w)) return false;
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) return !spin->isReadOnly();
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->isEditable();
    auto* line = qobject_cast<QLineEdit*>(w);
    if (!line || line->isReadOnly() || !line->inputMask().isEmpty()) return false;
    // The line of a spin box or of an editable list is that field's.
    return !qobject_cast<QAbstractSpinBox*>(w->parentWidget()) && !qobject_cast<QComboBox*>(w->parentWidget());
}

// Gives `window` the keyboard, as the window the user works in.
inline bool Activate(QWidget* window) {
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window, 2000);
}

// A window shown by a test is hidden before it is deleted, as closing it does: a field that
// takes its typed text as the focus leaves it then tells its window while the window is whole.
struct HideThenDelete {
    void operator()(QWidget* w) const {
        w->hide();
        delete w;
    }
};
using ShownWindow = std::unique_ptr<QWidget, HideThenDelete>;

// Builds the window of the test's name and shows it offscreen (made the active window where
// `activate`); null for a menu.
inline ShownWindow ShowWindow(const QString& name, bool activate = false) {
    ShownWindow w(ScreenshotRegistry::Create(name));
    if (!w || qobject_cast<QMenu*>(w.get())) return w;
    if (!w->testAttribute(Qt::WA_Resized)) w->adjustSize();
    w->show();
    if (activate) w->activateWindow();
    QApplication::processEvents();
    return w;
}

} // namespace WindowWalk
