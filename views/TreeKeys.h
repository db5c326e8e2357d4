#pragma once
// The keys that act on a tree's selected node as a click on it does: Return, the keypad's
// Enter and Space, each without a modifier (Alt+Return is the window's item properties,
// Ctrl+Space the widget's own). Every other key of a tree moves in it and acts on nothing.
#include <QKeyEvent>

namespace TreeKeys {

inline bool ActsOnTheNode(const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier) return false;
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || key.key() == Qt::Key_Space;
}

} // namespace TreeKeys
