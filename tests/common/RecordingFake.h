#pragma once
// What the recording fakes of the instrument objects share: the commands they were given, in
// order (Calls: "SetPos(1,450)", "Shutdown"), the questions they were asked, in order (Asks:
// "FocusPresent(2)", "HubValid"), and the members that raise the program's error as a device
// that stops answering does (Failing, by member name). A call that fails is not recorded.
// OnCommand runs inside every command once it is recorded and before it takes effect, as the
// device's wait does with the event loop running.
#include "AppError.h"
#include "CallLog.h"
#include <QSet>
#include <QString>
#include <functional>

class RecordingFake {
public:
    mutable CallLog Calls;
    mutable CallLog Asks;
    QSet<QString> Failing;
    std::function<void(const QString& entry)> OnCommand;

protected:
    template <class... A>
    void Command(const char* member, const A&... args) const {
        MayFail(member);
        const QString entry = CallLog::Entry(member, args...);
        Calls.Add(entry);
        if (OnCommand) OnCommand(entry);
    }
    template <class... A>
    void Ask(const char* member, const A&... args) const {
        MayFail(member);
        Asks.Add(member, args...);
    }
    void MayFail(const char* member) const {
        if (Failing.contains(QLatin1String(member)))
            throw AppError(57, QStringLiteral("Fake"), QStringLiteral("%1 failed").arg(QLatin1String(member)));
    }
};
