#include "RunWindowMark.h"
#include <QVariant>
#include <QWidget>

namespace {
const char* const kRunWindowProperty = "kestrovaRunWindow";
}

void RunWindowMark::Mark(QWidget& window) { window.setProperty(kRunWindowProperty, true); }

bool RunWindowMark::IsMarked(const QWidget& window) { return window.property(kRunWindowProperty).toBool(); }
