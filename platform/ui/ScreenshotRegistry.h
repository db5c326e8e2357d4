#pragma once
// Windows and dialogs that the screenshot tool can render, by name. A library registers its
// own with a static registrar in one of its sources:
//     static const bool reg = ScreenshotRegistry::Register("about", [] { return new FAbout; });
// The tool links the libraries whole, so such registrars always run.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace ScreenshotRegistry {
using Factory = std::function<QWidget*()>;
// Adds or replaces a name. Returns True so it can initialise a static.
bool Register(const QString& name, Factory factory);
// Registered names, sorted.
QStringList Names();
// A new widget for the name (owned by the caller); nullptr for an unknown name.
QWidget* Create(const QString& name);
}
