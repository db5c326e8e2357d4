#pragma once
// CRQConfig: the spectrometer's named hardware configurations as the component library's
// configuration browser keeps them, and, for the configuration the user picked, which device
// plays which role: the monochromator by function (0 excitation, 1 emission 1, 2 emission 2),
// the polarisers and filter wheels by their device number, the detector channels by function
// (0 S, 1 R, 2 T, 3 A) and the CCD (key 0). The optics' start-up asks it which component to
// make for each slot; the chooser (FRQConfig) fills and reads it.
//
// One instance for the whole run, made on first use from the library the optics use; its
// creation walks every configuration and device the library knows. Every selection rebuilds
// the role maps from scratch. Asking a map for an absent key answers an empty id (and a device
// number of 0).
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>

namespace Quorvane {
class ConfigBrowser;
class QuorvaneLibrary;
enum class DeviceKind;
}

class CRQConfig {
public:
    explicit CRQConfig(Quorvane::QuorvaneLibrary& library);
    ~CRQConfig();
    CRQConfig(const CRQConfig&) = delete;
    CRQConfig& operator=(const CRQConfig&) = delete;

    // The global instance, made from `library` the first time it is asked for (and made again
    // when it was read from another library).
    static CRQConfig& Global(Quorvane::QuorvaneLibrary& library);
    // The global instance if it has been made.
    static CRQConfig* Current();
    // Forgets the global instance (the library it read is going away; tests).
    static void ReleaseGlobal();

    qint32 SelectedConfig() const { return m_selected; }
    // Selects a configuration by its list position and builds the role maps.
    void SetSelectedConfig(qint32 index);
    qint32 NumConfigs() const { return static_cast<qint32>(m_configs.size()); }
    QString GetConfigName(qint32 index) const;
    QString GetSelConfigName() const;

    QString GetMonoName(const QString& id) const { return m_monoNames.value(id); }
    qint32 GetMonoDevNum(const QString& id) const { return m_monoNumbers.value(id); }
    QString GetMonoID(qint32 function) const { return m_monoByFunction.value(function); }
    bool MonoPresent(qint32 function) const { return !GetMonoID(function).isEmpty(); }

    QString GetPolarName(const QString& id) const { return m_polarNames.value(id); }
    qint32 GetPolarDevNum(const QString& id) const { return m_polarNumbers.value(id); }
    QString GetPolarID(qint32 number) const { return m_polarByNumber.value(number); }
    bool PolarPresent(qint32 number) const { return !GetPolarID(number).isEmpty(); }

    QString GetSCDName(const QString& id) const { return m_scdNames.value(id); }
    qint32 GetSCDDevNum(const QString& id) const { return m_scdNumbers.value(id); }
    QString GetSCDID(qint32 function) const { return m_scdByFunction.value(function); }
    bool SCDPresent(qint32 function) const { return !GetSCDID(function).isEmpty(); }

    QString GetFWName(const QString& id) const { return m_fwNames.value(id); }
    qint32 GetFWDevNum(const QString& id) const { return m_fwNumbers.value(id); }
    QString GetFWID(qint32 number) const { return m_fwByNumber.value(number); }
    bool FWPresent(qint32 number) const { return !GetFWID(number).isEmpty(); }

    QString GetCCDName(const QString& id) const { return m_ccdNames.value(id); }
    QString GetCCDID(qint32 function) const { return m_ccdByFunction.value(function); }
    bool CCDPresent(qint32 function) const { return !GetCCDID(function).isEmpty(); }

    // Set by the chooser.
    bool fUseBrevitaEx = false;    // the sample chamber's pulsed-LED input optics replace the excitation optics
    bool fUseMRV = false;          // the detector is the MRV-04 module, not a detector channel
    qint32 iEmMonoDevNum = -1;     // list position of the chosen emission monochromator, -1 for none

    // The role of a monochromator or detector channel that the library names otherwise than
    // the fixed names: from the selected configuration's slots (logged as it goes).
    qint32 MonoFunction(const QString& name, const QString& id);
    qint32 SCDFunction(const QString& name, const QString& id);

private:
    void ReadDevices(Quorvane::DeviceKind kind, QHash<QString, QString>& names, QHash<QString, qint32>* numbers);
    qint32 DeviceNumber(Quorvane::DeviceKind kind, const QString& id);
    // One id per role: a second device in a role already taken is logged and left out.
    static void PutRole(QMap<qint32, QString>& map, qint32 key, const QString& id, const char* what);

    Quorvane::QuorvaneLibrary& m_library;
    std::unique_ptr<Quorvane::ConfigBrowser> m_browser;
    QStringList m_configs;
    qint32 m_selected = -1;
    QHash<QString, QString> m_monoNames, m_polarNames, m_scdNames, m_fwNames, m_ccdNames;
    QHash<QString, qint32> m_monoNumbers, m_polarNumbers, m_scdNumbers, m_fwNumbers;
    QMap<qint32, QString> m_monoByFunction, m_polarByNumber, m_scdByFunction, m_fwByNumber, m_ccdByFunction;
};
