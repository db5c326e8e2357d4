#pragma once
// How the configurator's pages show the registry's texts and what they write back: the list
// entries of every page and the mapping between a stored text and a list entry or a box.
// Each reader answers nullopt for a stored text the page cannot show; the window then leaves
// that value as it is unless the user edits its control. Each typed-text check answers the
// value to store, or a refusal in words.
#include "TempControllerModels.h"
#include <QString>
#include <QStringList>
#include <optional>

namespace ConfigValues {

// A whole number as the main program reads it: the trimmed text is an integer, or a number
// with '.' and no fraction ("2.0"). Anything else (also "", "2abc", "2.5") is none.
std::optional<qint64> WholeNumber(const QString& text);
// A number written with '.' or ',' as its decimal sign (blanks around it allowed).
std::optional<double> Number(const QString& text);
// A number as stored: '.' as decimal sign, no exponent for ordinary sizes ("0.25", "-3").
QString NumberText(double value);

// Booleans: "True"/"False" in any letter case, or a number (0 False, other True).
std::optional<bool> Bool(const QString& text);
QString BoolText(bool value);

// The entries of the drop-down lists, in order.
QStringList HubPortEntries();            // "1" .. "32"
QStringList CardTypeEntries();           // "PCA3 card" .. "Dummy"
QStringList FocusAddressEntries();       // "72" "74" "76" "78"
QStringList TempControllerEntries();     // "Eurotherm" .. "ThermoArctic"
QStringList TempPortEntries();           // "1" .. "10"
QStringList StagePortEntries();          // "PCI card", "COM1" .. "COM20"
QStringList BaudRateEntries();           // "9600" "57600"
QStringList PolariserAddressEntries();   // "0" "64" "66" "68"

// A refusal, or the text to store.
struct Typed {
    std::optional<QString> Text;
    QString Refusal;
};

// Hub port: stored n (1 to 32) is entry n - 1; an entry index is stored as index + 1.
std::optional<int> HubPortIndex(const QString& stored);
QString HubPortText(int index);
Typed HubPortTyped(const QString& typed);

// Card type: codes 0 to 4 are entries 0 to 4, code 99 (the simulated card) is entry 5.
inline constexpr int CardTypeHubTDC = 4;   // the hub's own TDC card: "Nexaport-B"
std::optional<int> CardTypeIndex(const QString& stored);
QString CardTypeText(int index);

// Focus mount address: 72 to 78 is entry (address - 72) / 2, halves to even (73 shows "72").
std::optional<int> FocusAddressIndex(const QString& stored);
QString FocusAddressText(int index);
Typed FocusAddressTyped(const QString& typed);

// Polariser board address: one of "0", "64", "66", "68".
std::optional<int> PolariserAddressIndex(const QString& stored);

// Temperature controller: Settings\TempControl Type, Settings\TempControl\Cryostat Model, and
// the section whose Port the controller of that entry reads.
struct TempRow {
    QString Entry;
    QString Type;
    QString Model;     // empty: Model is not written
    QString Section;
};
// One row per row of the model table (frame/TempControllerModelRows.h), in its order.
const TempRow& TempControllerRow(int index);   // index 0 to TempControllerCount - 1
inline constexpr int TempControllerCount = static_cast<int>(TempControllerModels::All.size());
// The list entry of the stored Type and Model; nullopt when no row has the type, or the type
// has models (the cryostat's) and none is the stored one.
std::optional<int> TempControllerIndex(const QString& storedType, const QString& storedModel);
// The section whose Port belongs to the stored Type (the cryostat's for Type 2 whatever its
// model); empty for a type no row has.
QString TempPortSection(const QString& storedType);
std::optional<int> TempPortIndex(const QString& stored);
QString TempPortText(int index);
Typed TempPortTyped(const QString& typed);

// Microscope stage.
std::optional<int> StagePortIndex(const QString& stored);    // 0 "PCI card", n "COMn"
QString StagePortText(int index);
Typed StagePortTyped(const QString& typed);
std::optional<QString> BaudRateShown(const QString& stored); // the digits of a whole number >= 0
Typed BaudRateTyped(const QString& typed);
std::optional<int> StageControllerIndex(const QString& stored);   // 0 "Marzhauser", 1 "Prior"
QString StageControllerText(int index);
// Backlash: read with '.' or ',', written with '.'.
Typed BacklashTyped(const QString& typed);

// Numbers typed into the monochromator and hub pages, stored as typed (trimmed, ',' as '.').
Typed GratingTyped(const QString& typed);
Typed DecimalTyped(const QString& typed, const QString& what);

// Raman microscope kind from Settings\Raman Present and RamanType.
struct RamanKind {
    bool Celvista = false;
    bool NewVessoryn = false;
};
std::optional<RamanKind> RamanKindShown(const QString& storedPresent, const QString& storedType);

} // namespace ConfigValues
