#pragma once
// The present mode as the window hands it to the settings dialog, for the modes these tests
// run the dialog in (the window reads the same facts from the mode table's rows).
#include "FSettings.h"

inline FSettings::Surroundings::ModeFacts SettingsModeFacts(qint16 mode) {
    using Facts = FSettings::Surroundings::ModeFacts;
    Facts f;
    f.Number = mode;
    switch (mode) {
    case 1:   // Lifetime
        f.AdcRebuild = Facts::Rebuild::Mode;
        f.RebuildName = QStringLiteral("TCSPC");
        f.AdcSize = Facts::AdcSizeKept::CardRange;
        f.InitsBiasedAmp = true;
        f.SAFE = Facts::Safe::Offered;
        break;
    case 2:   // Anisotropy
        f.AdcRebuild = Facts::Rebuild::Mode;
        f.RebuildName = QStringLiteral("Anisotropy");
        f.SAFE = Facts::Safe::NotInThisVersion;
        break;
    case 3:   // Steady State
        f.AdcRebuild = Facts::Rebuild::Mode;
        f.RebuildName = QStringLiteral("Steady State");
        break;
    case 6:   // MCS
        f.AdcRebuild = Facts::Rebuild::Mode;
        f.RebuildName = QStringLiteral("MCS");
        f.McsPage = true;
        break;
    default:  // a mode a new ADC size does not set up again (temperature scan, 11)
        break;
    }
    return f;
}
