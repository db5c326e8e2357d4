#pragma once
// Escape, alone or on the keypad, closes a window that is no dialog as its close box does,
// wherever its focus is; a control that takes the key for its own keeps it. A dialog has this
// of Qt already (its reject).
class QWidget;

namespace Ui {
// Installed once, as the window is made.
void CloseOnEscape(QWidget& window);
}
