#pragma once
// The microscope's documents, which only the microscope modes use: the window's one scan
// document (its photo items, the photo's bytes, the library's events, the open scan file and
// its maps, which the mapping runs fill) and the photo and anchor point of the present
// microscope measurement.
class MicroScanDocument;
struct MicroscopeState;

class MicroscopeDocument {
public:
    virtual ~MicroscopeDocument() = default;

    virtual MicroScanDocument& MicroScan() = 0;
    virtual MicroscopeState& Microscope() = 0;
};
