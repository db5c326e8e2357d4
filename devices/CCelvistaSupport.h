#pragma once
// The Raman link's error texts: "Number: <n>" + line break + "Description: <text>", and the
// critical line of a member that catches errors ("CCelvista.[Get].Pos: Number: ...").
#include "AppError.h"
#include "MDebug.h"
#include "Vb.h"
#include <QString>

namespace CelvistaSupport {

inline QString ErrorText(const AppError& e) {
    return QStringLiteral("Number: ") + Vb::CStr(e.Number) + QStringLiteral("\r\nDescription: ") + e.Description;
}

// Logs the caught error of a member ("[Get]" or "[Let]") and returns the logged text.
inline QString CaughtLog(const char* getLet, const char* member, const AppError& e) {
    const QString text = QStringLiteral("CCelvista.") + QString::fromLatin1(getLet) + QLatin1Char('.') +
                         QString::fromLatin1(member) + QStringLiteral(": ") + ErrorText(e);
    MDebug::LogMessage(text, MDebug::Critical);
    return text;
}

} // namespace CelvistaSupport
