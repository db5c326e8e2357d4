#pragma once
// Card drivers without hardware: they open, answer every call with a neutral value and never
// run. Test doubles derive from them and override only what they watch. Header only, so the
// shared test library need not link the acquisition library.
#include "AbsentTDCDriver.h"
#include "MGlobalsTables.h"

// Any kind of card without hardware (Absent: the card kind's absent driver): the absent
// answers, except that it opens, has 4096 channels and erases.
template <class Absent>
class NullCardDriver : public Absent {
public:
    bool Initialise() override { return true; }
    qint16 DataSize() override { return 4096; }
    qint16 ADCSize() override { return 4096; }
    qint16 MaxChans() override { return 4096; }
    bool EraseCard() override { return true; }
};

// A Trump-type card without hardware.
using NullTrumpDriver = NullCardDriver<AbsentCardDriver<ITrumpDriver>>;

// A PCA3 card (the one with the SAFE halves) without hardware.
class NullPCA3Driver : public NullCardDriver<AbsentCardDriver<IPCA3Driver>> {
public:
    void SAFE_SetData(qint32, qint32) override {}
    void SAFE_RealTime(qint32, qint32) override {}
    VbArray<qint32> SAFE_GetData() override { return {}; }
    void SetPeakViolated(bool) override {}
    void SAFE_Init(bool) override {}
};

// An MCA-3 card without hardware: it keeps its mode, dwell, sweeps and discriminators.
class NullMCA3Driver : public NullCardDriver<AbsentCardDriver<IMCA3Driver>> {
public:
    void SetCardMode(qint32 mode) override { m_mode = mode; }
    qint32 CardMode() override { return m_mode; }
    qint32 TypeCode() override { return 0; }
    void SetDwellTimeIndex(qint32 index) override { m_dwell = index; }
    qint32 DwellTimeIndex() override { return m_dwell; }
    void SetSweeps(qint32 sweeps) override { m_sweeps = sweeps; }
    qint32 Sweeps() override { return m_sweeps; }
    void SetLLD(qint16 channel) override { m_lld = channel; }
    qint16 LLD() override { return m_lld; }
    void SetULD(qint16 channel) override { m_uld = channel; }
    qint16 ULD() override { return m_uld; }
    void SetMCASignalType(qint32, qint32) override {}

private:
    qint32 m_mode = 0, m_dwell = 0, m_sweeps = 0;
    qint16 m_lld = 0, m_uld = 0;
};

// The hub TDC card with a server that answers nothing. It keeps its time range as the card
// does: an index of the time-range table, whose widths (at 4096 channels) follow the card's
// present calibration.
class NullTDCDriver : public NullCardDriver<AbsentTDCDriver> {
public:
    bool ServerPresent() override { return true; }
    bool GetTrigger_risingedge(qint16) override { return true; }
    void SetTimeRange(qint16 index) override { Range = index; }
    qint16 TimeRangeIndex() const override { return Range; }
    double TimeRangeNs() override {
        const MGlobals::TimeRangeEntry* e = Entry();
        return e ? e->Range : 0.0;
    }
    double NsPerChannel() override {
        const MGlobals::TimeRangeEntry* e = Entry();
        return e ? static_cast<double>(e->NsPerChannel) * 4096.0 / this->ADCSize() : 0.0;
    }
    qint16 Range = 0;

private:
    const MGlobals::TimeRangeEntry* Entry() {
        MGlobals::BuildTimeRangeTable();
        const auto& table = MGlobals::TimeRangeTable;
        return Range >= table.LBound() && Range <= table.UBound() ? &table(Range) : nullptr;
    }
};
