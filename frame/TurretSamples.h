#pragma once
// The names of the four samples on the sample turret (positions 1-4), as the turret control
// window and the turret scan show and edit them. The hub fills them at start-up from
// Settings\TurretScan SampleNames1-4.
#include <QStringList>

namespace MGlobals {
inline QStringList TurretSampleNames = {QStringLiteral("No Sample"), QStringLiteral("No Sample"), QStringLiteral("No Sample"),
                                        QStringLiteral("No Sample")};
}
