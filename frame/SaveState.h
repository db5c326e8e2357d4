#pragma once
// What the Save command asks of writers that live in other subsystems.
#include <QString>
#include <QtGlobal>
#include <functional>

struct SaveState {
    // Writers that live in subsystems not part of this build. Unset: an information box that
    // this build cannot save that kind of measurement.
    struct SaveHooks {
        std::function<void()> SaveAnisotropyFile;       // anisotropy data set
        std::function<QString()> TRESFilePath;          // the open TRES file, "" none
        std::function<void()> SaveMRVScanText;          // detector-module scan text file
        std::function<bool()> MicroScanFileOpen;        // a microscope-scan file is open
        // Compression dialog and compressed copy of the microscope-scan file: the new path,
        // "" when cancelled or not made.
        std::function<QString()> CompressMicroScanFile;
    };
    SaveHooks SaveProcs;
};
