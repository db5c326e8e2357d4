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
    // The continuous power level the bleach runs at: the index the laser is given, -1 when the
    // settings hold none of its levels (0 to LastLaserOnPowerIndex), and its power in per cent,
    // which the item records (0 without a level).
    qint32 LaserOnPowerIndex() const;
    static qint32 LastLaserOnPowerIndex();
    qint32 LaserOnPowerPercent() const;
    // The values into the item's FRAP fields.
    void CopyInto(CTreeItem& item) const;
};
