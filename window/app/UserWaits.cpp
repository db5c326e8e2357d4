/*
 * Reports whether any modal widget is currently active.
 */
#include "UserWaits.h"
#include <QApplication>

namespace UserWaits {

bool AWindowWaitsForTheUser() { return QApplication::activeModalWidget() != nullptr; }

} // namespace UserWaits
