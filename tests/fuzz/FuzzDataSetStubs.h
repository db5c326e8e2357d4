#pragma once
// What the data-set readers call of the program around them, answered silently for a fuzz
// target: the log, the message boxes, and the globals the writers read (they link with the
// readers). The fatal route aborts: a damaged file must never close the program. Included by
// one source of each target only (it defines the functions).
#include "MGlobalsFatal.h"
#include "MGlobalsTables.h"
#include "Prompt.h"
#include <QString>
#include <cstdlib>

namespace MDebug {
void LogMessage(const QString&, int) {}
}
namespace MGlobals {
VbArray<float> TCalTable;
qint16 TACRangeIndex = 0;
void FatalError(const QString&) { std::abort(); }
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
