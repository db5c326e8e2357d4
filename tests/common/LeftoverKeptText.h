#pragma once
// The one box a scan or save gives when it keeps the decays an earlier, unfinished run left
// under the target's temporary name.
#include <QString>

inline QString LeftoverKeptText(const QString& target, const QString& leftover, const QString& kept) {
    return QStringLiteral("An earlier scan or save to ") + target + QStringLiteral(" did not finish and left its measured decays in ") +
           leftover + QStringLiteral(". That file is kept as ") + kept + QStringLiteral(", where File > Open finds it.");
}
