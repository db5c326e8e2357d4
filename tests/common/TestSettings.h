#pragma once
// A setting of the program written as a test's set-up needs it (in the test's own registry).
#include "MGlobalsSettings.h"
#include <QString>
#include <QVariant>

namespace TestSettings {

inline void Save(const QString& section, const QString& key, const QVariant& value) {
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), section, key, value);
}

} // namespace TestSettings
