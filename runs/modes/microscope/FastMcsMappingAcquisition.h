#pragma once
// A mapping run's curve on the fast MCS card (mode 18): one acquisition of the card's sweeps
// (the run-time presets are sweep counts: a decay takes the whole part of the wizard's run
// time), with the card's dwell, range and channels of Settings\FastMCS; Stop ends it through
// fStopFastMCSMapping.
#include "MappingAcquisition.h"
#include <QtGlobal>

class ModeWindow;

class FastMcsMappingAcquisition : public MappingAcquisition {
public:
    explicit FastMcsMappingAcquisition(ModeWindow& context);

    Result AcquirePrompt(qint32 hItem, CTreeItem& item, qint32 rtPreset, qint32 peakPreset) override;
    Result AcquireDecay(qint32 hItem, CTreeItem& item, float rtPreset, qint32 peakPreset) override;
    float NsPerChannel() override;
    double RateDivisor(const CTreeItem& item) const override;
    float StoredRealTime(const CTreeItem& item) const override;

    // The sweeps of a decay: the whole part of the decay's run-time preset.
    static qint32 DecaySweeps(float rtPreset);

private:
    Result Acquire(CTreeItem& item, qint32 sweeps, qint32 peakPreset);

    ModeWindow& m_context;
};
