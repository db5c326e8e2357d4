#pragma once
// What measurement selection, the reset and the TCSPC set-up ask of subsystems built later.
#include <QHash>
#include <QString>
#include <QtGlobal>
#include <functional>

struct SelectionState {
    // Procedures of subsystems that are not part of this build. Unset hooks stand for "not
    // there": no open data-set files, nothing to do.
    struct SelectionHooks {
        std::function<void(qint32 mode)> SetTDCAcquisitionMode;          // hub TDC acquisition object
        std::function<void()> SetRateForTimerange;        // FTACRange.SetRateForTimerange(True)
        // MCA-3 card discriminators and range.
        std::function<void(qint32)> SetMCA3ADCSize, SetMCA3LLD, SetMCA3ULD;
        // Data-set files: Close returns True when one was open.
        std::function<bool()> TRES_CloseFile, MicroScan_CloseFile;
        std::function<void()> TRES_OpenFile, MicroScan_OpenFile;
        std::function<void()> KillAllPhotoFiles, UnloadTRES3D, ReleaseOstrineSetup;
        std::function<void(const QString& channels)> SetRatemeterChannels;
        // Set-ups of the other modes, by mode number (absent: not in this build).
        QHash<qint16, std::function<void()>> ModeInits;
    };
    SelectionHooks SelectionProcs;
};
