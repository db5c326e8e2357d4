#pragma once
// What the data-set readers call of the program around them, answered silently for a fuzz
// target: the log, the message boxes, and the globals the writers read (they link with the
// readers). The fatal route aborts: a damaged file must never close the program. Included by
// one source of each target only (it defines the functions).
#include "AppPaths.h"
#include "MGlobalsFatal.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "Prompt.h"
#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <cstdlib>

namespace MDebug {
void LogMessage(const QString&, int) {}
}
namespace MGlobals {
VbArray<float> TCalTable;
qint16 TACRangeIndex = 0;
void FatalError(const QString&) { std::abort(); }
// The window's entries tell what the settings could not keep; a reader changes no setting.
void ShowSettingsNotKept() {}
}
namespace AppPaths {
// The writers note a file they build under its temporary name in the program's folder: a
// target's own folder, never the user's.
QString ProgramFolder() {
    static const QString folder = [] {
        const QString f = QDir::tempPath() + QStringLiteral("/kestrova-fuzz-") + QString::number(QCoreApplication::applicationPid());
        QDir().mkpath(f);
        return f;
    }();
    return folder;
}
}
namespace Ui {
namespace {
class FuzzSilentPrompt : public Prompt {
public:
    int MsgBox(const QString&, int, const QString&) override { return OK; }
    std::optional<QString> InputBox(const QString&, const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> OpenFile(const FileRequest&) override { return std::nullopt; }
    std::optional<QString> SaveFile(const FileRequest&) override { return std::nullopt; }
    int ShowModal(QDialog&) override { return 0; }
};
}
Prompt& Prompt::Current() {
    static FuzzSilentPrompt silent;
    return silent;
}
}
