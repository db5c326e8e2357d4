#pragma once
// What the Save command asks of writers that live in other subsystems.
#include "Hook.h"
#include <QString>
#include <QtGlobal>
#include <functional>

struct SaveState {
    // Writers that live in subsystems not part of this build. Unset: an information box that
    // this build cannot save that kind of measurement.
    struct SaveHookGroup : HookGroup {
        SaveHookGroup() : HookGroup("AFMain.SaveHooks") {}
        Hook<bool()> MicroScanFileOpen{this, "MicroScanFileOpen"};        // a microscope-scan file is open
        // Compression dialog and compressed copy of the microscope-scan file: the new path,
        // "" when cancelled or not made.
        Hook<QString()> CompressMicroScanFile{this, "CompressMicroScanFile"};
    };
    SaveHookGroup SaveHooks;
};
