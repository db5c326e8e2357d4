#include "FrapSettings.h"
#include "CTreeItem.h"
#include "MGlobalsSettings.h"
#include "Vb.h"
#include "VersionInfo.h"

namespace {

const QString kFrapSettingsSection = QStringLiteral("Settings\\FRAP");

QString FrapSettingText(const char* key, const QVariant& def) {
    return MGlobals::GetSetting(VersionInfo::Title(), kFrapSettingsSection, QString::fromLatin1(key), def);
}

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

void FrapSettings::CopyInto(CTreeItem& item) const {
    item.FRAP_AcquisitionTime_s = AcquisitionTime_s;
    item.FRAP_DwellTime_s = DwellTime_s;
    item.FRAP_LaserOnMode = LaserOnMode;
    item.FRAP_LaserOnPower = LaserOnPower;
    item.FRAP_LaserOnRepRate = LaserOnRepRate;
    item.FRAP_LaserOnRepRate_Hz = LaserOnRepRate_Hz;
    item.FRAP_MonitoringRepRate = MonitoringRepRate;
    item.FRAP_MonitoringRepRate_Hz = MonitoringRepRate_Hz;
    item.FRAP_LaserOnTime_s = LaserOnTime_s;
}
