#pragma once
// Which kinds of measurement the chooser offers. Build() is a pure function of the instrument's
// state (Inputs) and of the catalogue of entries the modes describe (what each entry shows and
// whether this build runs its mode); ReadInputs() gathers that state from the settings and the
// instrument objects. Build() also returns the log lines of its decisions and the Fast MCS card
// the Fast MCS modes will drive. The rule names entries by their keys only: their captions,
// pictures and texts are the modes' own.
#include "ModeChoice.h"
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <functional>
#include <vector>

class CDAQCard;
class ICelvista;
class IDevices;
class IKVHub;
class ITavorin;
class ITempControl;

namespace NewMeasurementRule {

// One registered optical device (CDevices.Valid / CDevices.Connector).
struct Device {
    bool Valid = false;
    qint32 Connector = 0;   // 6: the Raman microscope
};

struct Inputs {
    qint32 CardType = 2;                 // CDAQCard.cardType; 2 means no card
    bool MCSSupported = false;           // CDAQCard.MCSSupported (MCA-3 of the FADC type)
    bool MicroscopePresent = false;      // Settings\Microscope MicroscopePresent
    bool RamanPresent = false;           // Settings\Raman Present
    qint32 RamanTypeSetting = 0;         // Settings\Raman RamanType
    std::array<Device, 3> Monos{};       // device functions 1, 2, 3 (excitation, emission 1, 2)
    qint32 CelvistaRamanType = 0;        // CCelvista.RamanType
    bool TurretValid = false;            // device function 7 valid
    bool LaserConnected = false;         // CTavorin.fConnected
    bool FRAPActivate = false;           // Settings\FRAP Activate
    bool HubBTypeBiPresent = false;      // DAQCard\HubB TypeBiPresent
    bool Present6602 = false;            // Settings 6602Present
    bool ShowGSSMode = false;            // Settings ShowGSSMode
    bool P7886Present = false, P7888Present = false, P7887Present = false;
    bool InDesignEnvironment = false;
    bool HubPresent = false;             // CKVHub.HubPresent
    bool BrevitaPresent = false;         // CKVHub.BrevitaPresent
    bool MRVIsPresent = false;           // CKVHub.MRV_IsPresent (asked only when the hub is present)
    bool TempControlPresent = false;     // the main window holds an initialised temperature controller
};

struct Entry {
    QString Key;
    QString Caption;
    QString Icon;
    QString Description;
};

struct Result {
    std::vector<Entry> Entries;   // in the order they are listed
    qint32 FastMCSMode = 0;       // 0 none, 1 P7886, 2 P7887, 3 P7888
    QStringList Log;              // level-2 log lines of every decision
};

// One entry the chooser may list, and whether this build runs the mode that the entry builds.
struct Listing {
    ModeChoice Choice;
    bool Built = true;
};
// Every entry of every mode (the window makes it from the mode table). A key the rule offers
// and the catalogue lacks is logged as not available, as an entry whose mode is not built.
using Catalogue = std::vector<Listing>;

Result Build(const Inputs& in, const Catalogue& catalogue);

// The description panel's text before any entry is highlighted.
QString InitialDescription();

// Where ReadInputs finds the instrument's state: the objects the main window holds. Give every
// object, the absent one where this build has none, so that a driver that comes later is read
// without touching the caller. A null object still answers "absent" (no card, device not
// valid, not connected...).
struct Surroundings {
    const CDAQCard* Card = nullptr;             // cardType, MCSSupported
    IDevices* Devices = nullptr;                // Valid and Connector of device functions 1, 2, 3 and 7
    const ICelvista* Celvista = nullptr;        // RamanType
    const ITavorin* Tavorin = nullptr;          // fConnected
    const ITempControl* TempControl = nullptr;  // InitOK: the main window holds an initialised controller
    IKVHub* Hub = nullptr;                      // HubPresent, BrevitaPresent, MRV_IsPresent
};

// Reads the settings (application Kestrova) and the objects. The hub is asked about its LED
// boards and the detector module only when it is present.
Inputs ReadInputs(const Surroundings& sources);

} // namespace NewMeasurementRule
