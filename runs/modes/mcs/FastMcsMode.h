#pragma once
// The Fast MCS measurement: one decay counted by a fast multiscaler card (P7886, P7887 or
// P7888, the card the chooser found) from Start to the card's sweep preset, Stop or the peak
// preset. The card's setting records are filled at the set-up (and handed to the P7887 and
// P7888 libraries); the run is the shared FastMcsAcquisition. A stopped measurement keeps the
// sweeps still to do and a later Start continues it.
#include "FastMcsAcquisition.h"
#include "FastMcsCardSetUp.h"
#include "HostDrivenMode.h"
#include <memory>

class FastMcsMode : public HostDrivenMode {
public:
    using HostDrivenMode::HostDrivenMode;

    void Init(const QString& caption, qint16 outgoing) override;
    StartEnd Start() override;
    StopEnd Stop() override;
    void ItemClick(qint32 hItem, bool rightButton) override;
    // The item view: the channel curve from X 0, the sweeps in RT, and the item's dwell index,
    // range and sweeps loaded into the card (not while the set-up selects its new item, nor
    // without a card). A click on the item already shown does nothing.
    void HandleFastMCSClick(qint32 hItem, bool rightButton);
    void TreeEmptyAreaMenu() override;
    void Save() override;

    void InitFastMCS();
    // The stored settings (Settings\FastMCS) into the public values and the card's records.
    void GetFastMCSSettingsFromReg() { m_card.GetFastMCSSettingsFromReg(); }
    void InitFastMCSCard() { m_card.InitFastMCSCard(); }
    void InitFastMCSStatusAndRate() { m_card.InitFastMCSStatusAndRate(); }
    // One measurement into the current item (its steps are FastMcsMeasurementRun's).
    void StartFastMCS();
    void StopFastMCS();

    bool Simulated() const { return m_card.Simulated(); }
    bool InitSelect() const { return m_initSelect; }
    const FastMcsAcquisition::Records& CardRecords() const { return m_card.CardRecords(); }
    FastMcsCardSetUp& CardSetUp() { return m_card; }

protected:
    // A node of the tree that is not a curve but the view answers itself (the microscope's
    // photos and point of interest at a microscope point); True when it did.
    virtual bool ClickOwnNode(qint32 hItem) { return false; }
    // The line Save logs before it saves the pair.
    virtual QString SaveLogLine() const { return QStringLiteral("AFMain.SaveFile: FastMCS mode"); }

    FastMcsCardSetUp m_card{Context()};
    bool m_initSelect = false;             // fFastMCSInitSelect

private:
    friend class FastMcsMeasurementRun;
    std::unique_ptr<FastMcsAcquisition> m_run;
};
