#pragma once
// The hub's TDC card as the time-range target, when it is the acquisition card: the ranges of
// the time-range table. The hub keeps the chosen range (its status text, its stored range) and
// hands the table index to the card, which is the only unit the card takes; the card answers
// the width of its channels from that index.
#include "ITimeRangeTarget.h"

class IKVHub;
class ITDCCardRole;

class TDCTimeRange : public ITimeRangeTarget {
public:
    TDCTimeRange(IKVHub& hub, ITDCCardRole& card) : m_hub(hub), m_card(card) {}

    // Entry `index` of the time-range table, through the hub; an index outside the table
    // changes nothing.
    void SetTimeRange(qint32 index) override;
    double TimeRangeNs() override;
    double NsPerChannel() override;
    // The card's table index, and its range in the hub's words ("1.6us"); empty when the card
    // has no range of the table.
    qint32 TimeRangeIndex() override;
    QString TimeRangeText() override;

private:
    IKVHub& m_hub;
    ITDCCardRole& m_card;
};
