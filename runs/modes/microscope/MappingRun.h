#pragma once
// What the two microscope mapping runs (point by point, and the row scan of FLIM) share: the
// wizard's values as the run's parameters (and written back into the wizard when the run
// starts over), the camera and calibration values read at the start, the scan file's creation
// (a file that cannot be created ends the mapping before anything is measured), the START
// node, the prompt phase, the Raman link's steps, and the end of the run: the file's tree in
// display mode, or after a run that ended without data the mapping measurement built again,
// with the closing boxes.
//
// How a run uses it (one object per START click):
//
//   MappingRun run(context, mode, MappingRun::Style::PointByPoint(), {&acquisition, rebuild});
//   for (;;) {
//       if (!run.AskParameters()) return;            // the wizard; Cancel changes nothing
//       run.ReadCameraValues();  run.LogParameters();
//       if (!run.Begin()) return;                     // busy, stop flags cleared
//       if (!run.CreateScanFile()) return;            // its box was shown; nothing measured
//       run.RemoveStartNode();  ...                   // the run's own steps
//       switch (run.PromptPhase()) { case StartOver: run.StartOver(); continue; ... }
//       ...                                           // positions, decays: the run's own
//       run.End(positions);                           // flags and EndedWithoutData decide
//       return;
//   }
//
// The per-position arrays live in the scan document (`Map`: X, Y, Z and the results) so the
// document shows them when the run ends.
#include "MappingAcquisition.h"
#include "MGlobalsSettings.h"
#include "RunGuard.h"
#include <QString>
#include <functional>
#include <optional>

class CTreeItem;
class FMicroScanWizard;
class ICelvista;
class MicroScanDocument;
class MicroscopeDocument;
class ModeWindow;
struct ModeRow;
class Oculith;

class MappingRun {
public:
    // The wizard's values as the run keeps them (the window's sMicroScan*, fMicroScan*,
    // iMicroScan*, lMicroScan*, rMicroScan* values).
    struct Parameters {
        QString FileName;                       // sMicroScanFilename
        bool PromptReqd = false;                // fMicroScanPromptReqd
        qint32 RTPresetPrompt = 0;              // iMicroScanRTPresetPrompt: s, sweeps in mode 18
        qint32 PeakPresetPrompt = 0;            // lMicroScanPeakPresetPrompt
        qint16 PromptNDFilter = 0, PromptEdgeFilter = 0, PromptEmissionFilter = 0;
        float PromptWavelength = 0;             // rMicroScanPromptWavelength, nm
        float RTPresetDecay = 0;                // iMicroScanRTPresetDecay: s (whole sweeps in 18)
        qint32 PeakPresetDecay = 0;             // lMicroScanPeakPresetDecay
        bool PromptFirst = false;               // fMicroScanPromptFirst
        qint16 DecayNDFilter = 0, DecayEdgeFilter = 0, DecayEmissionFilter = 0;
        float DecayWavelength = 0;              // rMicroScanDecayWavelength, nm
        bool ProcLifetime = false;              // fMicroScanProcLifetime
        QString LifetimeAlgo;                   // sMicroScanLifetimeAlgo
        bool ProcIntensity = true;              // fMicroScanProcIntensity: always
        bool ProcRsquare = false;               // fMicroScanProcRsquare: never (the map holds -1)
        qint32 ScanMono = 0;                    // eMicroScanScanMono: only logged

        static Parameters FromWizard(const FMicroScanWizard& wizard);
        // The start over: the values back into the wizard's properties (most save at once).
        void ToWizard(FMicroScanWizard& wizard) const;
        // "integral tau" chooses the library's integral method.
        bool IntegralLifetime() const;
    };

    struct Surroundings {
        // The run's own card, which also measures the prompt.
        MappingAcquisition* Acquisition = nullptr;
        // The mapping measurement built again after a run without data: the reset (keeping the
        // mode), the mapping set-up and the photo node with the present photo.
        std::function<void()> RebuildMapping;
    };

    // How a run logs and ends: each run has its own log prefixes, and the row scan ends
    // without the library's progress view and loads its file before showing it.
    struct Style {
        QString Who;                  // the run's own lines ("...", refusals, start over)
        QString Start;                // the Raman step after the wizard
        QString Params;               // parameters, the file's creation, the START node
        QString Steps;                // the prompt and the end
        QString Ok;                   // the last line
        bool HideProgress = true;            // the end hides the library's progress view
        bool CloseMapsWithoutData = true;    // a run without data closes the library's maps
        bool LoadFileForDisplay = false;     // display mode loads the file, then builds its tree
        static Style PointByPoint();
        static Style RowScan();
    };

    enum class PromptOutcome {
        Acquired,    // the prompt is saved in the file
        Declined,    // the scientist chose no prompt (after the decays): on to the end
        StartOver,   // declined with the prompt first: back to the wizard
        Stopped,     // Stop during the prompt: on to the end
        NotSaved,    // measured, but the file could not take it (its box said why): the run
                     // keeps no prompt and ends, without data when the prompt came first
    };

    // `row`: the mapping mode's row (its scan file's kind: a TCSPC or a fast MCS map).
    MappingRun(ModeWindow& context, MicroscopeDocument& microscope, const ModeRow& row, Style style, Surroundings surroundings);
    ~MappingRun();
    MappingRun(const MappingRun&) = delete;
    MappingRun& operator=(const MappingRun&) = delete;

    Parameters Params;
    // The run ended without usable data: its end builds the mapping measurement again.
    bool EndedWithoutData = false;
    // A prompt was measured and is not kept (its save failed, or no decay followed it): the
    // end says so.
    bool PromptDropped = false;
    // Decays were measured and none reached the file: why, in the user's words, ending in what
    // that means ("..., so nothing was saved."). The end's box says it in place of "No decay was
    // measured", which would not be true.
    QString NothingSavedWhy;
    // Why the scan's file could not take its name and where it is kept, as its close put it
    // (MicroScanFile::MicroScan_CloseFile's untold box); the end's one box tells it.
    QString CloseUntold;

    // ---- Start and parameters
    // The wizard, modal (with the earlier answers after a start over); False when cancelled.
    bool AskParameters();
    // rCameraScale ... rPinholeCal from the settings into the document.
    void ReadCameraValues();
    void LogParameters() const;
    // The run holds the program (fSystemBusy) and the stop flags are cleared; False when
    // another run holds it.
    bool Begin();
    // Creates the scan file. False when it could not be created: the file writer showed its
    // box, and the run gave the program back with nothing measured and the tree as it was.
    bool CreateScanFile();
    // Back to the wizard: the file closed, the START node again, the program free.
    void StartOver();

    // ---- The START node (MicroscopeScan under ROOT)
    void RemoveStartNode();
    void AddStartNode();

    // ---- The prompt (fMicroScanPromptReqd): set-up, its boxes, one acquisition, the file.
    PromptOutcome PromptPhase();

    // ---- Stop: fStopFastMCSMapping, which every wait and loop of the run looks at.
    bool Stopped() const;
    void SetStopped();

    // ---- The end of the run with `positions` measured; `shown` runs once the scan (or the
    // mapping built again) is shown, before the closing warning.
    void End(qint32 positions, const std::function<void()>& shown = {});

    // ---- What the runs reach through it
    ModeWindow& Context() { return m_c; }
    MicroscopeDocument& MicroscopeDoc() { return m_microscope; }
    MicroScanDocument& Document();
    Oculith* Library();
    ICelvista* Raman();
    bool RamanType1();
    const QString& Who() const { return m_style.Who; }
    // The size each position is drawn with: ResolutionFactor x DiameterPinhole (read now).
    static float SpotSize();
    // Status panel 1.
    void Status(const QString& text);
    // The Raman microscope into time-resolved measurement (type 1), with its second's wait.
    void RamanIntoMeasurementMode(const QString& logText);
    // The decay's filters (type 1) or wavelength (other types) on the Raman link.
    void SetDecayOptics();
    // The prompt item's curve (for the lifetimes with a prompt); empty without one.
    std::shared_ptr<CTreeItem> PromptItem();

private:
    void SetPromptOptics();
    // The scan keeps no prompt after all.
    void KeepNoPrompt();
    void Pause(qint64 ms);

    ModeWindow& m_c;
    MicroscopeDocument& m_microscope;
    // The map's curves are fast MCS sweeps (the row's scan file kind).
    bool m_fastMcs;
    Style m_style;
    Surroundings m_s;
    std::optional<Parameters> m_previous;   // the answers a start over brings back
    // The program held for the run, and the run's settings writes held in steps (one write a
    // point: its presets with the card's start).
    struct HeldRun {
        explicit HeldRun(RunGuard&& guard) : Guard(std::move(guard)) {}
        RunGuard Guard;
        MGlobals::SettingsSteps Steps;
    };
    std::optional<HeldRun> m_guard;
    qint32 m_promptHandle = 0;
};
