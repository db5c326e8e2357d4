#include "FastMcsMappingAcquisition.h"
#include "CTreeItem.h"
#include "CardMappingAcquisition.h"
#include "Prompt.h"
#include "Clock.h"
#include "Stream.h"
#include "FastMcsAcquisition.h"
#include "RunGuard.h"
#include "McsRun.h"
#include "McsState.h"
#include "ModeWindow.h"
#include <cmath>

FastMcsMappingAcquisition::FastMcsMappingAcquisition(ModeWindow& context) : m_context(context) {}

qint32 FastMcsMappingAcquisition::DecaySweeps(float rtPreset) { return static_cast<qint32>(std::floor(rtPreset)); }

MappingAcquisition::Result FastMcsMappingAcquisition::AcquirePrompt(qint32, CTreeItem& item, qint32 rtPreset, qint32 peakPreset) {
    return Acquire(item, rtPreset, peakPreset);
}

MappingAcquisition::Result FastMcsMappingAcquisition::AcquireDecay(qint32, CTreeItem& item, float rtPreset, qint32 peakPreset) {
    return Acquire(item, DecaySweeps(rtPreset), peakPreset);
}

MappingAcquisition::Result FastMcsMappingAcquisition::Acquire(CTreeItem& item, qint32 sweeps, qint32 peakPreset) {
    const bool& stop = m_context.Mcs().fStopFastMCSMapping;
    if (stop) return Result::Stopped;
    item.SetStartDate(VbDate::FromDateTime(Clock::Current().Now()).Value);
    // Without a sweep preset only the peak preset (or nothing) ends the point: bound it as the
    // TCSPC card's map bounds its peak-only points.
    const qint64 timeout = sweeps > 0 ? -1 : CardMappingAcquisition::PeakOnlyTimeoutMs;
    bool gaveUp = false;
    const VbArray<float> curve =
        FastMcsAcquisition::StartFastMCSSingleAcq(m_context, item, sweeps, peakPreset, &stop, timeout, &gaveUp);
    if (gaveUp) {
        if (timeout >= 0 && !stop)
            CardMappingAcquisition::ReportTimedOut(timeout);
        else
            Ui::Prompt::Current().MsgBox(QStringLiteral("The Fast MCS card did not stop when asked; the microscope scan stops."),
                                         Ui::Exclamation, QStringLiteral("MicroScan Measurement"));
        return Result::Failed;
    }
    // No curve at all: the run's end was asked before the point (the card was not touched), or
    // the card failed its erase (its box was shown and the card left). Nothing was measured
    // here, and a card in that state would fail every point after it.
    if (!curve.IsDimensioned() || curve.Count() == 0) return RunGuard::EndAsked() ? Result::Stopped : Result::Failed;
    item.SetData(curve);
    item.SetDataValid(true);
    return stop ? Result::Stopped : Result::Done;
}

float FastMcsMappingAcquisition::NsPerChannel() { return FastMcsAcquisition::MapNsPerChannel(m_context); }

double FastMcsMappingAcquisition::RateDivisor(const CTreeItem& item) const { return item.FMCS_lSweeps; }

float FastMcsMappingAcquisition::StoredRealTime(const CTreeItem& item) const { return static_cast<float>(item.FMCS_lSweeps); }
