#pragma once
// What a microscope mapping run is handed to measure one curve at the place the stage is: the
// TCSPC card (mode 14, CardMappingAcquisition) or the fast MCS card (mode 18,
// FastMcsMappingAcquisition). The run itself never asks which: it adds the item, makes it the
// current one and asks for its curve, then reads back what it needs for the point's results.
#include <QtGlobal>

class CTreeItem;

class MappingAcquisition {
public:
    enum class Result {
        Done,      // the curve is in the item
        Stopped,   // the scientist stopped the mapping (fStopFastMCSMapping is set)
        Failed,    // the card did not start or never ended: the mapping stops, its box was shown
    };
    virtual ~MappingAcquisition() = default;

    // The prompt into `item` (the current item, hItem): run-time preset in s or, on the fast
    // MCS card, the number of sweeps; peak preset in counts; 0 is off.
    virtual Result AcquirePrompt(qint32 hItem, CTreeItem& item, qint32 rtPreset, qint32 peakPreset) = 0;
    // A decay: the wizard's decay run time as this card takes it (rounded seconds, or the
    // whole part as sweeps).
    virtual Result AcquireDecay(qint32 hItem, CTreeItem& item, float rtPreset, qint32 peakPreset) = 0;
    // ns per channel, to turn a lifetime in channels into ns.
    virtual float NsPerChannel() = 0;
    // What a point's intensity is divided by for its rate: the item's real time (s) or its
    // sweeps; 0 gives a rate of 0.
    virtual double RateDivisor(const CTreeItem& item) const = 0;
    // The real time the file keeps with a curve: seconds, or sweeps on the fast MCS card.
    virtual float StoredRealTime(const CTreeItem& item) const = 0;
};
