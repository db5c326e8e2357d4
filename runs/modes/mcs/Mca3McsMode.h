#pragma once
// The MCS measurement on the MCA-3 card ("Fast MCS (MCA3)"): the card, in MCS mode, sums the
// counts of its sweeps into a histogram of the item's channels, 25 ns x the dwell index each,
// stops by itself at its sweeps preset (the total: a continued run sets the card's sweep
// counter to the sweeps already done) and holds the item's earlier counts when a stopped
// measurement is continued. The host polls it on a 250 ms tick, shows the sweeps, the peak,
// the cursor and the alpha figure, and tests the peak preset at the cursor (or at the maximum
// when the cursor lies near the ends). The simulation switch (Settings\MCA3MCS Debug) runs the
// same loop without the card: one count per channel and one sweep per tick.
#include "HostDrivenMode.h"

class CTreeItem;
class IMCA3Driver;

class Mca3McsMode : public HostDrivenMode {
public:
    using HostDrivenMode::HostDrivenMode;

    void Init(const QString& caption, qint16 outgoing) override;
    StartEnd Start() override;
    StopEnd Stop() override;
    void ItemClick(qint32 hItem, bool rightButton) override;
    // The item view: the channel curve from X 0, the sweeps in RT, and the item's dwell index,
    // range and sweeps loaded into the card (not while the set-up selects its new item, nor in
    // the simulation). A click on the item already shown does nothing.
    void HandleMCA3MCSClick(qint32 hItem, bool rightButton);
    void TreeEmptyAreaMenu() override;
    void Save() override;

    void InitMCA3MCS();
    // The run: the steps of a Mca3McsRun.
    void StartMCA3MCS();
    void StopMCA3MCS();

    // The card's start and stop input types (0 NIM, 1 TTL) of the stored codes.
    static qint32 StartType(qint32 stored) { return stored == 2 ? 0 : 1; }
    static qint32 StopType(qint32 stored) { return stored == 1 ? 0 : 1; }
    // How long a halted card may go on running before the run gives up on it (ms).
    static constexpr qint64 StopGraceMs = 10000;
    bool Simulated() const { return m_simulated; }
    bool InitSelect() const { return m_initSelect; }

private:
    // The run's steps reach the loop, the card and the stop flags.
    friend class Mca3McsRun;

    IMCA3Driver* Card();
    void LogCardState(IMCA3Driver* card);

    bool m_simulated = false;      // fMCA3MCSSimulated
    bool m_stopRequest = false;    // fMCA3MCSStopRequest
    bool m_initSelect = false;     // fMCA3MCSInitSelect
    qint64 m_haltAskedNs = -1;     // when the run first asked the card to stop (-1: not yet)
};
