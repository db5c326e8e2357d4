#pragma once
// TRES: time-resolved emission spectra. The scan steps an emission monochromator from a start
// to a stop wavelength and acquires one decay at each, optionally with one prompt before the
// scan or a matched prompt before every decay; every curve goes into the TRES data-set file as
// soon as it is acquired, and every decay is added to the 3-D progress view. At the end the
// tree shows the file's prompts, decays and slices as sets.
//
// The mode starts from its tree: "Click here to begin" shows the wizard (FTRESWizard) and runs
// the whole scan inside the click; the Start tool stays off. Each curve is one card run with a
// bounded wait (CardAcquisition). Stop before the first decay is saved makes the measurement
// invalid (a fresh TRES tree); Stop later keeps every completed wavelength, removes the
// interrupted step and lowers the stop wavelength in the file. A file that cannot be created
// abandons the scan before anything is acquired; a card that does not start, or does not end in
// time, stops the scan with a message as Stop does, so no empty curve is saved as a decay.
#include "CardAcquisition.h"
#include "CardDrivenMode.h"
#include "LeftClick.h"
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class FTRESWizard;
class IDevices;
class QWidget;
class TresDataSet;
class TresDocument;
struct TresInformation;

class TresScanMode : public CardDrivenMode {
public:
    // The TRES document comes with the window's roles: only this mode is given it.
    TresScanMode(ModeWindow& context, TresDocument& tres, const ModeRow& row);
    ~TresScanMode() override;

    // A card run with a real-time preset may last that long and this grace beyond it; one with
    // a peak preset only is given this long.
    static constexpr qint64 RunTimeGraceMs = 60 * 1000;
    static constexpr qint64 PeakOnlyTimeoutMs = 24LL * 3600 * 1000;

    void Init(const QString& caption, qint16 outgoing) override;
    StartEnd Start() override;
    StopEnd Stop() override;
    void ItemClick(qint32 hItem, bool rightButton) override;
    bool ClickOpensWindow(qint32 hItem) override;
    void PollTick() override;
    void AcquireComplete(bool& cancelErase) override;
    void PresetReached(qint32 reason) override;
    void Save() override;

    void InitTRES();
    // The instructions InitTRES shows until the user ticks "Do not show this window again.".
    static QString InstructionsText();
    // Reads the wizard shown from the tree (it must have closed without Cancel), releases it
    // and runs the scan: the steps of a TresScanRun.
    void StartTRESScan();

    // The wizard the tree's "Click here to begin" shows; the scan reads it after it closed.
    // Tests put theirs in place with SetWizardFactory.
    using WizardFactory = std::function<std::unique_ptr<FTRESWizard>(IDevices* devices, QWidget* owner)>;
    void SetWizardFactory(WizardFactory factory) { m_makeWizard = std::move(factory); }

    bool StopRequested() const { return m_stopTRES; }
    bool ScanRunning() const { return m_scanRunning; }

    // The wavelengths of a scan: start, start + inc, ... up to stop (a range that is not a
    // multiple of the step ends below stop).
    static std::vector<qint16> Wavelengths(qint16 start, qint16 stop, qint16 inc);

    // The mode's row columns (TresScanMode_Commands.cpp): the bar's slice and view tools, which
    // work on the window's TRES document; Open, which asks for a TRES file; and the file read
    // again after the X axis was reversed.
    static std::vector<ModeRow::Command> BarCommands();
    static void OpenFile(ModeContext& context);
    static void ReadFileAgain(ModeContext& context);

private:
    // The scan's steps reach the mode's wizard, flags and positioning.
    friend class TresScanRun;
    TresDocument& TresDoc() { return m_tres; }

    // The WIZARD node under ROOT (InitTRES and the invalid end).
    void AddWizardNode(qint32 root);
    // What a left click on the item does: "Click here to begin" opens the wizard and runs the
    // scan (nothing while one runs); every other item is the TRES document's.
    LeftClick LeftClickOn(qint32 hItem);
    void RunFromWizard(qint32 hItem);
    void CopyParameters(const FTRESWizard& wizard, TresDataSet& ds);
    TresInformation MeasuredInformation();
    // Moves to the prompt and asks for the scatterer when there is no turret; False on Cancel
    // (the stop is then requested).
    bool PositionForPrompt();
    bool PositionForDecay(qint16 wavelength, bool sampleInPlace);
    // The card's presets for one step.
    void SetPresets(qint16 rtPreset, qint32 peakPreset);
    // One card run into the current item under the presets set (rtPreset bounds its wait);
    // `started` runs once the card has started, before the wait. A refused start or a run past
    // its time-out stops the scan with a message.
    void Acquire(qint16 rtPreset, const std::function<void()>& started);
    void RemoveNode(qint32 handle);
    void RemoveNodeByKey(const QString& key);
    IDevices* Devices();

    TresDocument& m_tres;
    WizardFactory m_makeWizard;
    std::unique_ptr<FTRESWizard> m_wizard;
    bool m_stopTRES = false;       // fStopTRES
    bool m_scanRunning = false;    // fTRESScanRunning
};
