#pragma once
// A mapping run's curve on the TCSPC card (mode 14, and the row scan's prompt): the card's
// presets set, the card started into the current item and waited for, a bounded wait that
// ends at the card's preset or at Stop (the card's tick stops the card and sets
// fStopFastMCSMapping once the scientist pressed Stop).
#include "MappingAcquisition.h"
#include <QString>

class ModeWindow;

class CardMappingAcquisition : public MappingAcquisition {
public:
    // `who` begins the log lines and titles the boxes of a failed acquisition.
    CardMappingAcquisition(ModeWindow& context, QString who);

    Result AcquirePrompt(qint32 hItem, CTreeItem& item, qint32 rtPreset, qint32 peakPreset) override;
    Result AcquireDecay(qint32 hItem, CTreeItem& item, float rtPreset, qint32 peakPreset) override;
    float NsPerChannel() override;
    double RateDivisor(const CTreeItem& item) const override;
    float StoredRealTime(const CTreeItem& item) const override;

    // How long a point on a run-time preset may run past its time, and how long a point on a
    // peak preset alone may run, before the mapping gives up on the card (ms).
    static constexpr qint64 GraceMs = 30000;
    static constexpr qint64 PeakOnlyTimeoutMs = 3600000;
    // The box of a point that ran past its bound: the scan stops.
    static void ReportTimedOut(qint64 timeoutMs);

private:
    Result Acquire(qint32 rtPreset, qint32 peakPreset);

    ModeWindow& m_context;
    QString m_who;
};
