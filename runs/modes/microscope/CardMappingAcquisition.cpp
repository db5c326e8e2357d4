/*
 * Measures one mapping curve on the TCSPC card. Prompts and decays both go to Acquire. It sets the
 * card's presets, runs a CardAcquisition with a bounded wait, and turns that result into a mapping
 * result. It shows a box when the card refused to start or ran past its bound.
 */
#include "CardMappingAcquisition.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CardAcquisition.h"
#include "McsState.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "TimeCalibrationPanel.h"
#include "Vb.h"

CardMappingAcquisition::CardMappingAcquisition(ModeWindow& context, QString who) : m_context(context), m_who(std::move(who)) {}

MappingAcquisition::Result CardMappingAcquisition::AcquirePrompt(qint32, CTreeItem&, qint32 rtPreset, qint32 peakPreset) {
    return Acquire(rtPreset, peakPreset);
}

// The decay's run time is rounded to whole seconds by Vb::CLng before it becomes the card's
// preset.
MappingAcquisition::Result CardMappingAcquisition::AcquireDecay(qint32, CTreeItem&, float rtPreset, qint32 peakPreset) {
    return Acquire(Vb::CLng(rtPreset), peakPreset);
}

MappingAcquisition::Result CardMappingAcquisition::Acquire(qint32 rtPreset, qint32 peakPreset) {
    ModeWindow& c = m_context;
    bool& stop = c.Mcs().fStopFastMCSMapping;
    // If Stop was already pressed, the card is not touched for this point.
    if (stop) return Result::Stopped;
    if (CDAQCard* card = c.Card()) {
        card->setRTPreset(rtPreset);
        card->setPeakPreset(peakPreset);
    }
    // The card's start refreshes the hardware tree (with these presets) once the shutter is
    // set: one refresh a point.
    const qint64 timeout = rtPreset > 0 ? static_cast<qint64>(rtPreset) * 1000 + GraceMs : PeakOnlyTimeoutMs;
    switch (CardAcquisition(c, m_who).Run(&stop, timeout)) {
    // A point that finished while Stop was set still counts as Stopped.
    case CardAcquisition::Result::Done: return stop ? Result::Stopped : Result::Done;
    case CardAcquisition::Result::Stopped: return Result::Stopped;
    case CardAcquisition::Result::Refused:
        Ui::Prompt::Current().MsgBox(QStringLiteral("The acquisition card did not start; the microscope scan stops."),
                                     Ui::Exclamation, QStringLiteral("MicroScan Measurement"));
        return Result::Failed;
    case CardAcquisition::Result::TimedOut:
        ReportTimedOut(timeout);
        return Result::Failed;
    }
    return Result::Failed;
}

void CardMappingAcquisition::ReportTimedOut(qint64 timeoutMs) {
    // Integer division gives whole seconds, so 40000 ms shows as 40 s.
    Ui::Prompt::Current().MsgBox(QStringLiteral("The acquisition did not end within %1 s; the microscope scan stops.")
                                     .arg(timeoutMs / 1000),
                                 Ui::Exclamation, QStringLiteral("MicroScan Measurement"));
}

float CardMappingAcquisition::NsPerChannel() { return CardNsPerChannel(m_context); }

double CardMappingAcquisition::RateDivisor(const CTreeItem& item) const { return item.RealTime(); }

float CardMappingAcquisition::StoredRealTime(const CTreeItem& item) const { return item.RealTime(); }
