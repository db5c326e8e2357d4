#pragma once
// How the calibration file's editor is started: the program of Settings\TextEditor with the
// file's path as its one argument, never through a shell, waiting until it ends. Tests install
// a runner of their own instead of starting a process.
#include <QString>
#include <QStringList>
#include <functional>

namespace CalFileEditor {

// Starts the program with the arguments and waits until it ends; the exit code, or -1 when
// it could not be started.
using Runner = std::function<int(const QString& program, const QStringList& arguments)>;

// The runner in use: MGlobals::RunAndWait unless another is installed.
int Run(const QString& program, const QStringList& arguments);
// Installs a runner; an empty one restores MGlobals::RunAndWait.
void Install(Runner runner);

} // namespace CalFileEditor
