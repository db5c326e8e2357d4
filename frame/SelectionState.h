#pragma once
// What measurement selection, the reset and the TCSPC set-up ask of other subsystems.
#include <QHash>
#include <QString>
#include <QtGlobal>
#include <functional>

struct SelectionState {
    // What these procedures need of other subsystems. Unset hooks stand for "not there": no
    // chooser (Cancel), no hub, no optics, no laser, no open data-set files, nothing to do.
    struct SelectionHooks {
        // The new-measurement chooser, modal: the chosen caption, empty for Cancel.
        std::function<QString()> ChooseMeasurement;
        // Hub (CKVHub).
        std::function<bool()> HubPresent, HubValid, TACPresent, BVPowerOn;
        std::function<double()> GetTACRange;             // ns
        std::function<QString()> GetTACRangeStr;
        std::function<qint32()> NsDelay;
        std::function<void(const QString& line)> DisplayStatusMessage;  // sStatusMsg + display
        std::function<void(qint32 mode)> SetTDCAcquisitionMode;          // hub TDC acquisition object
        // Spectrometer optics (CQV) and light source; QVExists False skips the lamp step.
        std::function<bool()> QVExists, XePower, fBrisquelUSB;
        std::function<void(bool)> SetXePower, SetPhosLampIn;
        std::function<QString()> LightSource;             // CLightSource.Source
        // Pulsed diode laser.
        std::function<bool()> TavorinConnected;
        std::function<void()> SetRateForTimerange;        // FTACRange.SetRateForTimerange(True)
        // MCA-3 card discriminators and range.
        std::function<void(qint32)> SetMCA3ADCSize, SetMCA3LLD, SetMCA3ULD;
        // Data-set files: Close returns True when one was open.
        std::function<bool()> TRES_CloseFile, MicroScan_CloseFile;
        std::function<void()> TRES_OpenFile, MicroScan_OpenFile;
        std::function<void()> KillAllPhotoFiles, TurnOffBrevita, UnloadTRES3D, ReleaseOstrineSetup;
        std::function<void(const QString& channels)> SetRatemeterChannels;
        std::function<void()> FormResize;
        // Hardware tree: rebuild for a mode, refresh, remove a group, add a node (False when
        // it could not be added: existing key or missing parent).
        std::function<void(qint32 mode)> InitHardwareTree;
        std::function<void()> UpdateHardwareTree;
        std::function<void(const QString& key)> RemoveNodeGroup;
        std::function<bool(const QString& parent, const QString& key, const QString& text, const QString& image)>
            AddHardwareNode;
        std::function<void()> InitBiasAmp;
        std::function<bool()> ReverseX;                   // fReverseX: the X display is reversed
        // Set-ups of the other modes, by mode number (absent: not in this build).
        QHash<qint16, std::function<void()>> ModeInits;
    };
    SelectionHooks SelectionProcs;
};
