#pragma once
// What measurement selection and the reset ask of subsystems built later.
#include "Hook.h"
#include <QHash>
#include <QString>
#include <QtGlobal>
#include <functional>

struct SelectionState {
    // Procedures of subsystems that are not part of this build. Unset hooks stand for "not
    // there": no open data-set files, nothing to do.
    struct SelectionHookGroup : HookGroup {
        SelectionHookGroup() : HookGroup("AFMain.SelectionHooks") {}
        // Data-set files: Close returns True when one was open.
        Hook<bool()> MicroScan_CloseFile{this, "MicroScan_CloseFile"};
        Hook<void()> MicroScan_OpenFile{this, "MicroScan_OpenFile"};
        Hook<void()> KillAllPhotoFiles{this, "KillAllPhotoFiles"};
    };
    SelectionHookGroup SelectionHooks;
};
