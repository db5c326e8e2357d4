/*
 * Keeps one process-wide runner in a function-local static; Run calls it when it is set and
 * MGlobals::RunAndWait when it is empty.
 */
#include "CalFileEditor.h"
#include "MGlobalsRoutines.h"

namespace CalFileEditor {

namespace {
Runner& Installed() {
    static Runner runner;
    return runner;
}
} // namespace

int Run(const QString& program, const QStringList& arguments) {
    if (const Runner& r = Installed()) return r(program, arguments);
    return MGlobals::RunAndWait(program, arguments);
}

void Install(Runner runner) { Installed() = std::move(runner); }

} // namespace CalFileEditor
