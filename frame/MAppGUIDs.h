#pragma once
// Marks that tell the program and the configuration program apart from each other. A mark is
// a per-user lock file named after the mark ("<registry folder>/<name>.lock", a QLockFile held
// by the process that shows the marked window): the registry folder is what both programs
// share, and a lock left behind by a process that died counts as no mark.
//
// The configuration program holds ConfigAppProperty while its window is open; the program
// refuses to start beside it.
#include <QString>

class QObject;
class QWidget;

namespace MAppGUIDs {

inline const QString ConfigAppProperty = QStringLiteral("{DDDECCE5-AF62-497A-862D-4691B49BE0BC}");

// The lock file of a mark.
QString MarkFilePath(const QString& propertyName);
// True when some live process holds the mark with the value 1 (this process included). The
// module remembers the name searched for.
bool FindWindowWithProperty(const QString& propertyName);
QString LastPropertySearched();
// Value 1 makes the window hold the mark until the window is destroyed or the value is set
// to 0. False when another process holds it already, or when its lock file cannot be made (a
// settings folder this user may not write): whyNot (optional) is then empty for the first and
// the system's reason for the second.
bool SetWindowProperty(QObject* window, const QString& propertyName, qint32 value, QString* whyNot = nullptr);
// The mark's present value for the window: 1 while the window holds it, else 0.
bool WindowHasProperty(QWidget* window, const QString& propertyName, qint32 value);
QString GetWindowCaption(const QWidget* window);

} // namespace MAppGUIDs
