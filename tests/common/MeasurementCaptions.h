#pragma once
// The captions the tests expect the new-measurement chooser to offer and the New command to
// compare (exactly, letter case included). The program's own are in the mode table's rows
// (runs/modes/ModeTable.cpp); the table's test holds them to these.
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace MeasurementCaptions {

inline const QString Lifetime = QStringLiteral("Lifetime");
inline const QString Anisotropy = QStringLiteral("Anisotropy");
inline const QString SteadyState = QStringLiteral("Steady State");
inline const QString TRES = QStringLiteral("TRES");
inline const QString TurretScan = QStringLiteral("TCSPC Turret Scan");
inline const QString MCSLifetime = QStringLiteral("MCS Lifetime");
inline const QString SequentialTCSPC = QStringLiteral("Sequential TCSPC");
inline const QString MRVScan = QStringLiteral("MRV Scan");
inline const QString GatedSteadyState = QStringLiteral("Gated Steady State");
inline const QString FastMCS = QStringLiteral("Fast MCS");
inline const QString TempScan = QStringLiteral("TCSPC Temperature Scan");
inline const QString MCA3MCS = QStringLiteral("Fast MCS (MCA3)");
inline const QString TCSPCSinglePoint = QStringLiteral("TCSPC Single point");
inline const QString TCSPCMapping = QStringLiteral("TCSPC multi point Mapping");
inline const QString TCSPCFLIM = QStringLiteral("TCSPC FLIM");
inline const QString FastMCSSinglePoint = QStringLiteral("Fast MCS Single point");
inline const QString FastMCSMapping = QStringLiteral("Fast MCS Mapping");
inline const QString FRAPSinglePoint = QStringLiteral("FRAP Single Point");

// Every caption the chooser may offer, in mode order.
inline QStringList All() {
    return {Lifetime, Anisotropy, SteadyState, TRES, TurretScan, MCSLifetime, SequentialTCSPC, MRVScan,
            GatedSteadyState, FastMCS, TempScan, MCA3MCS, TCSPCSinglePoint, TCSPCMapping, TCSPCFLIM,
            FastMCSSinglePoint, FastMCSMapping, FRAPSinglePoint};
}

} // namespace MeasurementCaptions
