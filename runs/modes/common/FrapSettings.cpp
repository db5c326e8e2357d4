/*
 * Reads the FRAP parameters from the program's Settings\FRAP section, each falling back to its
 * default when absent. It also turns the stored power level index into the power in per cent that
 * a FRAP item records. Text values come back as stored. Whole and single values first go through
 * Vb::Val.
 */
#include "FrapSettings.h"
#include "CTreeItem.h"
#include "ITavorin.h"
#include "MGlobalsSettings.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <iterator>

namespace {

const QString kFrapSettingsSection = QStringLiteral("Settings\\FRAP");

QString FrapSettingText(const char* key, const QVariant& def) {
    return MGlobals::GetSetting(VersionInfo::Title(), kFrapSettingsSection, QString::fromLatin1(key), def);
}

// Whole-number settings: the stored text goes through Vb::Val, then becomes a qint32 by Vb::CLng.
qint32 FrapSettingLong(const char* key, qint32 def) { return Vb::CLng(Vb::Val(FrapSettingText(key, def))); }

float FrapSettingSingle(const char* key, double def) { return static_cast<float>(Vb::Val(FrapSettingText(key, def))); }

} // namespace

FrapSettings FrapSettings::GetFRAPSettingsFromReg() {
    FrapSettings s;
    s.LaserOnTime_s = FrapSettingSingle("LaserOnTime", 0);
    s.LaserOnMode = FrapSettingText("LaserOnMode", QStringLiteral("CW"));
    s.LaserOnRepRate = FrapSettingLong("LaserOnRepRate", 0);
    s.LaserOnRepRate_Hz = FrapSettingLong("LaserOnRepRate_Hz", 0);
    s.MonitoringRepRate = FrapSettingLong("MonitoringRepRate", 0);
    s.MonitoringRepRate_Hz = FrapSettingLong("MonitoringRepRate_Hz", 0);
    s.LaserOnPower = FrapSettingSingle("LaserOnPower", 0.1);
    s.AcquisitionTime_s = FrapSettingSingle("AcquisitionTime", 10);
    s.DwellTime_s = FrapSettingSingle("DwellTime", 0.1);
    return s;
}

// The float level is made whole by Vb::CLng, so the default 0.1 gives index 0, the first level; an
// index below 0 or past LastLaserOnPowerIndex gives -1.
qint32 FrapSettings::LaserOnPowerIndex() const {
    const qint32 index = Vb::CLng(static_cast<double>(LaserOnPower));
    // A level the laser does not have is no level: sending the first instead would bleach at a
    // power nobody chose.
    return index >= 0 && index <= LastLaserOnPowerIndex() ? index : -1;
}

// The last valid index is the level table's length minus one, so a table of N levels allows 0 to
// N-1.
qint32 FrapSettings::LastLaserOnPowerIndex() { return static_cast<qint32>(std::size(ITavorin::CWPowerLevelPercent)) - 1; }

qint32 FrapSettings::LaserOnPowerPercent() const {
    const qint32 index = LaserOnPowerIndex();
    return index >= 0 ? ITavorin::CWPowerLevelPercent[index] : 0;
}

void FrapSettings::CopyInto(CTreeItem& item) const {
    item.FRAP_AcquisitionTime_s = AcquisitionTime_s;
    item.FRAP_DwellTime_s = DwellTime_s;
    item.FRAP_LaserOnMode = LaserOnMode;
    // The power itself, as the text export writes it ("Laser power level: 100%").
    item.FRAP_LaserOnPower = static_cast<float>(LaserOnPowerPercent());
    item.FRAP_LaserOnRepRate = LaserOnRepRate;
    item.FRAP_LaserOnRepRate_Hz = LaserOnRepRate_Hz;
    item.FRAP_MonitoringRepRate = MonitoringRepRate;
    item.FRAP_MonitoringRepRate_Hz = MonitoringRepRate_Hz;
    item.FRAP_LaserOnTime_s = LaserOnTime_s;
}
