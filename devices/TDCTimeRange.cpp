/*
 * Sets the TDC card's range through the hub as an index into MGlobals::TimeRangeTable, which is
 * built on first use. Every getter asks the card, and the text is the hub's wording of the card's
 * width in nanoseconds.
 */
#include "TDCTimeRange.h"
#include "CKVHub.h"
#include "IKVHub.h"
#include "ITDCCardRole.h"
#include "MDebug.h"
#include "MGlobalsTables.h"

void TDCTimeRange::SetTimeRange(qint32 index) {
    auto& table = MGlobals::TimeRangeTable;
    // The table is built before the bounds check, so that check sees the table's real bounds on
    // the first call.
    if (!table.IsDimensioned()) MGlobals::BuildTimeRangeTable();
    if (index < table.LBound() || index > table.UBound()) {
        MDebug::LogMessage(QStringLiteral("TDCTimeRange.SetTimeRange: the card has no range ") + QString::number(index), MDebug::Warning);
        return;
    }
    // The hub gets both the table index and that entry's Range.
    m_hub.SetTACRange(index, table(index).Range);
}

double TDCTimeRange::TimeRangeNs() { return m_card.TimeRangeNs(); }

double TDCTimeRange::NsPerChannel() { return m_card.NsPerChannel(); }

qint32 TDCTimeRange::TimeRangeIndex() { return m_card.TimeRangeIndex(); }

QString TDCTimeRange::TimeRangeText() {
    const double ns = m_card.TimeRangeNs();
    // A width of zero or less gives empty text.
    return ns > 0.0 ? CKVHub::TACRangeText(ns) : QString();
}
