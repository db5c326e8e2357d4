#pragma once
// The temperature-controller models the program knows, from the one table of them
// (TempControllerModelRows.h). A model is a row: its type (Settings\TempControl Type), the
// subsection under Settings\TempControl that its class reads (also the settings page's key),
// the kind of kestrova-tempsim that answers for it, the cryostat's ITC model (the Model of
// Settings\TempControl\Cryostat; 0: the type has no models), the configurator's list entry and
// the settings page's name. A type with several models (the cryostat's ITC502 and ITC503) has
// a row each; everything that goes by type takes its first row.
#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>

struct TempControllerModel {
    qint32 Type;
    const char* Key;
    const char* SimKind;
    qint32 ItcModel;
    const char* ConfigEntry;
    const char* PageName;

    QString KeyText() const { return QString::fromLatin1(Key); }
    // Settings\TempControl\<Key>: where the model's class keeps its Port, Min and Max.
    QString Subsection() const { return QStringLiteral("Settings\\TempControl\\") + KeyText(); }
};

namespace TempControllerModels {

#define KV_TEMP_MODEL(type, key, simKind, itcModel, configEntry, pageName) TempControllerModel{type, key, simKind, itcModel, configEntry, pageName},
inline constexpr std::array All{
#include "TempControllerModelRows.h"
};
#undef KV_TEMP_MODEL

// The first row of a type (nullptr: no model has it; 0, no controller, is none).
inline const TempControllerModel* OfType(qint32 type) {
    for (const TempControllerModel& m : All)
        if (m.Type == type) return &m;
    return nullptr;
}

// The highest type of the table: the settings page lists the types 0 to this one.
inline constexpr qint32 HighestType() {
    qint32 highest = 0;
    for (const TempControllerModel& m : All) highest = m.Type > highest ? m.Type : highest;
    return highest;
}

} // namespace TempControllerModels
