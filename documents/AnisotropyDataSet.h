#pragma once
// The anisotropy data set (.evq): the whole anisotropy measurement in one compound file for the
// decay-analysis program: the prompt, the crossed (VH) and parallel (VV) decays, the G-factor
// pair (HH, HV), the computed anisotropy curve with its weights, limits and analysis values,
// and the optics positions of the wizard steps. The layout and its rules, with no window: the
// caller describes the curves in plain values and gets the file written.
//
// Root layout in creation order: storages Information, Prompts, Decays, G-Factors, Anisotropy,
// Fits; stream Version ("version 1.0"); Decays/1 (VH) and Decays/2 (VV) with IDM, RDM, Data,
// Weights, Name, Comment; Prompts/1 and G-Factors/1, /2 (HH, HV) with the same streams but
// Weights; Anisotropy/1 with Data, Weights, Limits, Info, Name, Comment; then the streams of
// Information: Name (the full path), Measurement ("Anisotropy"), TCal, HubType and
// aiAniDevicePositions.
#include "VbArray.h"
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class Storage;

namespace AnisotropyDataSet {

// One measured curve (a decay, the prompt or a G-factor decay).
struct Entry {
    VbArray<float> Data;   // its own bounds
    float RealTime = 0;
    QString Name;          // the node's caption
    QString Comment;
};

// The computed anisotropy curve.
struct AnisotropyEntry {
    VbArray<float> Data, Weights;
    // Limits: AniXMin, AniXMax (channels), AniYMin, AniYMax.
    float XMin = 0, XMax = 0, YMin = 0, YMax = 0;
    // Info: the decay range, the G-factor range and the G factor.
    std::array<float, 5> Info{};
    QString Name, Comment;
};

struct Description {
    QString Application;        // summary property
    QString UserName;           // Author (when empty) and LastSavedBy
    QString FullPath;           // Information/Name: the path as chosen, folder included
    float TCal = 0;             // ns per channel: RDM(2) of each entry and Information/TCal
    bool DigitalHub = false;    // HubType "DIGITAL" (the hub's TDC card), else "TAC"
    bool HubWeighting = false;  // the decays' weights by the hub's rule (TcspcDataSet)
    std::optional<Entry> Prompt;
    Entry DecayVH, DecayVV;
    std::optional<Entry> GFactorHH, GFactorHV;   // written only when both are there
    std::optional<AnisotropyEntry> Anisotropy;
    // The excitation monochromator's position at the prompt, decay and G-factor steps: what
    // the file has always held of the wizard steps' position table.
    std::array<qint16, 3> DevicePositions{};
    // Told each step as it is done ("decays saved", "prompt saved" ...); may be empty.
    std::function<void(const QString& step)> Progress;
};

// The channel table IDM (1..8): element 7 the data's own lower bound (0 stays 0), element 8
// its upper bound. A curve beyond 32767 channels raises error 6 (overflow).
VbArray<qint16> BuildIDM(const VbArray<float>& data);

// Raises what writing would raise before anything is written.
void Validate(const Description& d);
// The whole layout into an open root storage (property sets included). Errors raise AppError.
void Write(const std::shared_ptr<Storage>& root, const Description& d);
// Builds the file under its temporary name ("<path>.data", a leftover one deleted first) and
// renames it over path once it is complete. onClosed runs between the close and the rename.
// Raises AppError; a failure leaves path as it was.
void WriteFile(const QString& path, const Description& d, const std::function<void()>& onClosed = {});

}
