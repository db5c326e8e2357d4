#pragma once
// The FRAP parameters as Settings\FRAP holds them: what a FRAP item records of its run, read
// by the FRAP measurement and by the microscope set-up that builds its tree.
#include <QString>
#include <QtGlobal>

class CTreeItem;

struct FrapSettings {
    float LaserOnTime_s = 0.0f;            // bleach duration
    QString LaserOnMode = QStringLiteral("CW");
    qint32 LaserOnRepRate = 0;             // rate index while bleaching pulsed
    qint32 LaserOnRepRate_Hz = 0;
    qint32 MonitoringRepRate = 0;          // rate index while monitoring
    qint32 MonitoringRepRate_Hz = 0;
    float LaserOnPower = 0.1f;             // CW power level index (its whole number)
    float AcquisitionTime_s = 10.0f;
    float DwellTime_s = 0.1f;

    static FrapSettings GetFRAPSettingsFromReg();
    // The continuous power level the bleach runs at: the index the laser is given (one beyond
    // the head's levels is its first, as the parameters window shows it) and its power in per
    // cent, which the item records.
    qint32 LaserOnPowerIndex() const;
    qint32 LaserOnPowerPercent() const;
    // The values into the item's FRAP fields.
    void CopyInto(CTreeItem& item) const;
};
