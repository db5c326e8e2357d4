// The configuration browser's walk over configurations and devices, and the role maps of the
// selected configuration.
#include "CRQConfig.h"
#include "CStringCollection.h"
#include "MDebug.h"
#include "QuorvaneLibrary.h"

using namespace Quorvane;

namespace {

std::unique_ptr<CRQConfig> g_config;

using MDebug::Log;

// Slot kinds of the browser's slot property.
constexpr int SlotKindDetector = 1;
constexpr int SlotKindMono = 2;

} // namespace

CRQConfig& CRQConfig::Global(QuorvaneLibrary& library) {
    // An instance read from another library (one that has gone) is not this library's.
    if (g_config && &g_config->m_library != &library) g_config.reset();
    if (!g_config) g_config = std::make_unique<CRQConfig>(library);
    return *g_config;
}

CRQConfig* CRQConfig::Current() { return g_config.get(); }

void CRQConfig::ReleaseGlobal() { g_config.reset(); }

CRQConfig::CRQConfig(QuorvaneLibrary& library) : m_library(library), m_browser(library.CreateConfigBrowser()) {
    m_browser->Load();
    CStringCollection ids;
    for (QString id = m_browser->FirstConfigId(); !id.isEmpty(); id = m_browser->NextConfigId()) ids.Add(id);
    for (const QString& id : ids) m_configs.append(id);
    m_selected = -1;
    ReadDevices(DeviceKind::Monochromator, m_monoNames, &m_monoNumbers);
    ReadDevices(DeviceKind::Polariser, m_polarNames, &m_polarNumbers);
    ReadDevices(DeviceKind::DetectorChannel, m_scdNames, &m_scdNumbers);
    ReadDevices(DeviceKind::FilterWheel, m_fwNames, &m_fwNumbers);
    ReadDevices(DeviceKind::Ccd, m_ccdNames, nullptr);
}

CRQConfig::~CRQConfig() = default;

void CRQConfig::ReadDevices(DeviceKind kind, QHash<QString, QString>& names, QHash<QString, qint32>* numbers) {
    QString name;
    for (QString id = m_browser->FirstId(kind, &name); !id.isEmpty(); id = m_browser->NextId(kind, &name)) {
        names.insert(id, name);
        if (numbers) numbers->insert(id, DeviceNumber(kind, id));
    }
}

qint32 CRQConfig::DeviceNumber(DeviceKind kind, const QString& id) {
    std::unique_ptr<Device> device;
    switch (kind) {
    case DeviceKind::Monochromator: device = m_library.CreateMonochromator(); break;
    case DeviceKind::Polariser: device = m_library.CreatePolariser(); break;
    case DeviceKind::DetectorChannel: device = m_library.CreateDetectorChannel(); break;
    case DeviceKind::FilterWheel: device = m_library.CreateFilterWheel(); break;
    case DeviceKind::Ccd: return 0;
    }
    try {
        device->SetId(id);
        device->Load();
        return device->GetProperty(CodeDeviceNumber).toInt();
    } catch (const QuorvaneError& e) {
        // A device the browser lists but cannot load keeps number 0 rather than stopping the
        // walk: the chooser then still offers every configuration.
        Log(QStringLiteral("CRQConfig.Class_Initialize: device ") + id + QStringLiteral(" did not load: ") + e.Text(),
            MDebug::Warning);
        return 0;
    }
}

QString CRQConfig::GetConfigName(qint32 index) const {
    return index >= 0 && index < m_configs.size() ? m_configs.at(index) : QString();
}

QString CRQConfig::GetSelConfigName() const { return GetConfigName(m_selected); }

void CRQConfig::PutRole(QMap<qint32, QString>& map, qint32 key, const QString& id, const char* what) {
    if (map.contains(key)) {
        Log(QStringLiteral("CRQConfig.SelectedConfig: %1 %2 is already held by %3, %4 left out")
                .arg(QLatin1String(what)).arg(key).arg(map.value(key), id),
            MDebug::Warning);
        return;
    }
    map.insert(key, id);
}

void CRQConfig::SetSelectedConfig(qint32 index) {
    m_monoByFunction.clear();
    m_polarByNumber.clear();
    m_scdByFunction.clear();
    m_fwByNumber.clear();
    m_ccdByFunction.clear();
    m_selected = index;
    const QString config = GetConfigName(index);
    QStringList devices;
    for (QString id = m_browser->FirstDeviceId(config); !id.isEmpty(); id = m_browser->NextDeviceId(config)) devices.append(id);
    for (const QString& id : devices) {
        if (m_monoNames.contains(id)) {
            PutRole(m_monoByFunction, MonoFunction(m_monoNames.value(id), id), id, "monochromator function");
        } else if (m_polarNames.contains(id)) {
            PutRole(m_polarByNumber, m_polarNumbers.value(id), id, "polariser number");
        } else if (m_scdNames.contains(id)) {
            PutRole(m_scdByFunction, SCDFunction(m_scdNames.value(id), id), id, "detector function");
        } else if (m_fwNames.contains(id)) {
            PutRole(m_fwByNumber, m_fwNumbers.value(id), id, "filter wheel number");
        } else if (m_ccdNames.contains(id)) {
            PutRole(m_ccdByFunction, 0, id, "CCD");
        }
    }
}

qint32 CRQConfig::MonoFunction(const QString& name, const QString& id) {
    if (name == QLatin1String("Excitation 1")) return 0;
    if (name == QLatin1String("Emission 1")) return 1;
    if (name == QLatin1String("Emission 2")) return 2;
    Log(QStringLiteral("CRQConfig.MonoFunction: Mono name unknown, check the device type: ") + name);
    static const struct {
        int Slot;
        const char* Text;
    } kSlots[] = {
        {1, "CRQConfig.MonoFunction: Mono name unknown, Name for excitation 1 is: "},
        {5, "CRQConfig.MonoFunction: Mono name unknown, Name for emission 1 is: "},
        {6, "CRQConfig.MonoFunction: Mono name unknown, Name for emission 2 is: "},
    };
    try {
        const QString config = GetSelConfigName();
        for (qint32 function = 0; function < 3; ++function) {
            const QString answer = m_browser->SlotProperty(config, kSlots[function].Slot, SlotKindMono);
            Log(QLatin1String(kSlots[function].Text) + answer);
            if (answer == id) return function;
        }
        return 0;
    } catch (const QuorvaneError&) {
        Log(QStringLiteral("CRQConfig.MonoFunction: Mono name unknown, defaulting to MonoFunction 1"), MDebug::Critical);
        return 1;
    }
}

qint32 CRQConfig::SCDFunction(const QString& name, const QString& id) {
    if (name == QLatin1String("R")) return 1;
    if (name == QLatin1String("S")) return 0;
    if (name == QLatin1String("T")) return 2;
    if (name == QLatin1String("A")) return 3;
    Log(QStringLiteral("CRQConfig.SCDFunction: SCD name unknown: ") + name, MDebug::Warning);
    // Slot ranges of the R, S, T and A channels, in the order they are compared.
    static const struct {
        int First;
        qint32 Function;
    } ranges[] = {{13, 1}, {9, 0}, {17, 2}, {21, 3}};
    const QString config = GetSelConfigName();
    for (const auto& r : ranges) {
        for (int slot = r.First; slot < r.First + 4; ++slot) {
            try {
                if (m_browser->SlotProperty(config, slot, SlotKindDetector) == id) return r.Function;
            } catch (const QuorvaneError&) {
                // A slot the configuration does not have is not this device.
            }
        }
    }
    Log(QStringLiteral("CRQConfig.SCDFunction: SCD name unknown: ") + name + QStringLiteral(", is not a S,R,T or A detector "));
    Log(QStringLiteral("CRQConfig.SCDFunction: SCD name unknown, defaulting to SCDFunction 0"), MDebug::Critical);
    return 0;
}
