#pragma once
// The mark of a window that belongs to a run under way: its progress view or dialog, a please-
// wait while a device moves. The key that ends a run acts there as in the main window; every
// other window keeps its own keys. The mark lives here so that the windows of the vendor
// libraries' stand-ins, which know nothing of the run, can carry it.
class QWidget;

namespace RunWindowMark {

void Mark(QWidget& window);
bool IsMarked(const QWidget& window);

} // namespace RunWindowMark
