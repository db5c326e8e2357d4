#pragma once
// An acquisition card for the frame's states around a run: the frame only asks whether the
// card is running. No card type is fitted and nothing is acquired.
#include "AFMain.h"
#include "CDAQCard.h"
#include "MGlobalsSettings.h"
#include "QuietCardHost.h"
#include "VersionInfo.h"

class RunningCard {
public:
    RunningCard(AFMain& w, bool running) : m_w(w), m_host(w), m_card(MakeCard(m_host)) {
        SetRunning(running);
        w.DAQCard = m_card.get();
    }
    ~RunningCard() { m_w.DAQCard = nullptr; }
    // The card's debugging switch: the running state without a run (and without its box).
    void SetRunning(bool on) { m_card->setIsRunning(on); }

private:
    static std::unique_ptr<CDAQCard> MakeCard(ICardHost& host) {
        const QString app = VersionInfo::Title();
        MGlobals::SaveSetting(app, QStringLiteral("DAQCard"), QStringLiteral("Type"), DAQCardType::NoCard);
        MGlobals::SaveSetting(app, QStringLiteral("KVHub\\MRV"), QStringLiteral("DebugNoMsgBox"), QStringLiteral("True"));
        return std::make_unique<CDAQCard>(host);
    }

    AFMain& m_w;
    QuietCardHost m_host;
    std::unique_ptr<CDAQCard> m_card;
};
