#pragma once
// The values the steady-state and gated steady-state scans read where their settings hold none
// (Settings\SS, Settings\GSS and their sections Settings\SS\<index>, Settings\GSS\<index>, one a
// monochromator), in one table that the parameter windows, the runs and the dark-offset
// measurement all read. The parameter windows write every value they show before each run, so
// a run falls back on these only for a key that is missing.
#include <QString>
#include <QVariant>
#include <cstring>

namespace ScanDefaults {

struct Default {
    const char* Key;
    QVariant Run;     // what a run reads in place of the missing key
    QVariant Shown;   // what the parameter window shows in its place
};

// Selected: the monochromator scanned (0 excitation, 1 and 2 emission). The step is offered as
// 200 nm by the windows, which always save it; a run that finds none steps 400 nm.
inline const Default kTable[] = {
    {"Selected", 0, 0},
    {"Start", 200, 200},
    {"Stop", 800, 800},
    {"Inc", 400, 200},
    {"Dwell", 1, 1},
    {"RevMode", 0, 0},
    // The gated scan's trigger and gate (seconds, Hz).
    {"Freq", 100, 100},
    {"RepDuration", 5e-7, 5e-7},
    {"GateDuration", 5e-7, 5e-7},
    {"GateDelay", 0, 0},
};

inline const Default* Find(const char* key) {
    for (const Default& d : kTable)
        if (std::strcmp(d.Key, key) == 0) return &d;
    return nullptr;
}

// What a run reads for a missing key (an empty value for a key of no scan).
inline QVariant Run(const char* key) {
    const Default* d = Find(key);
    return d ? d->Run : QVariant();
}

// What a parameter window shows for a missing key.
inline QVariant Shown(const char* key) {
    const Default* d = Find(key);
    return d ? d->Shown : QVariant();
}

} // namespace ScanDefaults
