#pragma once
// The TCSPC data set (.evq): one decay, optionally with its prompt, as a compound file for the
// decay-analysis program. This module holds the layout and its rules with no window: the
// caller describes the entries in plain values and gets the file written.
//
// Root layout in creation order: storages Information, Prompts, Decays, Fits; stream Version
// ("version 1.0"); the decay entry Decays/<n>, the prompt entry Prompts/<n>; the streams of
// Information (Name, Measurement, TCal, HubType); then the storages of the mode: MCS or fast
// MCS parameters of the prompt and of the decay, and Pictures.
#include "VbArray.h"
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Storage;

namespace TcspcDataSet {

// One curve entry (Decays/<n> or Prompts/<n>).
struct Entry {
    VbArray<float> Data;                 // its own bounds
    float RealTime = 0;
    QString Name;                        // the node's caption
    std::array<qint16, 3> MonoPos{};     // monochromators 1..3
    std::array<float, 3> MopolPos{};     // polarisers 1..3
    QString Comment;
    // Microscope single-point modes: the entry's position and pinhole.
    bool WithMicroscope = false;
    qint16 MicroscopeX = 0, MicroscopeY = 0, MicroscopeZ = 0;
    double MicroscopePinhole = 0;
};

// The run parameters stored per curve in the MCS modes.
struct McsParams {
    // MCS (mode 6).
    qint16 DwellTime = 0;
    QString DwellUnits;
    qint32 Channels = 0;
    // Fast MCS (modes 10, 12, 17): the dwell in ns per channel and the range.
    double DwellNs = 0;
    qint16 Range = 0;
    qint32 SweepsRemaining = 0, Sweeps = 0, PeakPreset = 0, SweepsComplete = 0;
};

enum class ParamsKind {
    None,
    Mcs,           // PromptMCSParams / DecayMCSParams
    FastMcs,       // PromptFastMCSParams / DeacyFastMCSParams, DwellTime as a Single
    FastMcsMca3,   // the same names, DwellTime as a Double
};

// One microscope photo of the Pictures storage.
struct Picture {
    VbArray<quint8> BitmapBytes;
    float CameraScale = 0;
    QString Name, Comment;
    float Objective = 0, ScalingFactor = 0.01f, CameraWidth = 1600, CameraHeight = 1200;
    float CalibObjective = 10, ResolutionFactor = 1, PinholeCalibration = 0.01f;
};

struct Description {
    QString Application;        // summary property
    QString UserName;           // Author (when empty) and LastSavedBy
    QString FileTitle;          // Information/Name: the file name without its folder
    float TCal = 0;             // ns per channel: RDM(2) of each entry and Information/TCal
    // Information/Measurement and HubType: what measured the curves. A lifetime timed by the
    // hub is "General TCSPC" on the hub's "TAC" or on its TDC card (HubTypeOf); the fast MCS
    // modes name themselves and their card.
    QString Measurement = QStringLiteral("General TCSPC");
    QString HubType = QStringLiteral("TAC");
    bool HubWeighting = false;  // the weights rule of the hub's TDC card at short time ranges
    Entry Decay;
    std::optional<Entry> Prompt;
    ParamsKind Params = ParamsKind::None;
    McsParams DecayParams, PromptParams;
    bool WithPictures = false;  // modes 13 and 17: the Pictures storage (may be empty)
    std::vector<Picture> Pictures;
    // Told each step as it is done ("decay info saved", "writing info streams"); may be empty.
    std::function<void(const QString& step)> Progress;
};

// The channel table IDM (1..8): element 7 the first channel (the data's lower bound when above
// 0, else 1), element 8 the last. A curve beyond 32767 channels raises error 6 (overflow).
VbArray<qint16> BuildIDM(const VbArray<float>& data);
// RDM (1..8): the real time and the time calibration.
VbArray<float> BuildRDM(float realTime, float tcal);
// Weights over IDM(7)..IDM(8): with hub weighting, 1 below one count and (c / 300)^2 above;
// otherwise 1 / c with c below 1 taken as 1.
VbArray<float> BuildWeights(const VbArray<float>& data, const VbArray<qint16>& idm, bool hubWeighting);
// The hub's timing as Information/HubType names it: "DIGITAL" for the hub's TDC card (card
// type 4), "TAC" for any other card.
QString HubTypeOf(qint32 cardType);
// Whether the hub weighting applies: the hub's TDC card (type 4), a time calibration below
// 0.13 ns per channel and the Weighting setting on.
bool UsesHubWeighting(qint32 cardType, float tcal, bool weightingSetting);
// The MCS dwell in ns per channel from the dwell and its unit (ns, us, ms, s); 0 for another unit.
double McsDwellNs(qint16 dwellTime, const QString& units);

// Raises what writing would raise before anything is written (a curve beyond 32767 channels).
void Validate(const Description& d);
// The whole layout into an open root storage (property sets included). Errors raise AppError.
void Write(const std::shared_ptr<Storage>& root, const Description& d);
// Builds the file through its temporary name and renames it over path. onClosed runs between
// the close and the rename. Raises AppError; a failure leaves path as it was.
void WriteFile(const QString& path, const Description& d, const std::function<void()>& onClosed = {});

}
