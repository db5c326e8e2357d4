#pragma once
// Multichannel scaling: the modes, the fast-MCS display tick and the mapping range.
#include <QString>
#include <QtGlobal>
#include <vector>

class QTimer;

struct McsState {
    qint16 iMCSMode = 1;            // MCS mode: 0 handshake, 1 master, 2 slave
    qint16 iMCSW = 10;              // MCS W value (Settings\MCS W)
    // The TAC signal the MCS counts (Settings\MCS CountMode as the MCS set-up read it): 0 the
    // stops, 1 the starts. The rate meters and the focus scan follow it.
    qint16 iMCSCountMode = 0;
    qint32 fastMCSmode = 0;         // 0 none, 1 P7886, 2 P7887, 3 P7888
    bool fMCA3MCSSimulated = false;
    qint32 lFMCS_Range = 0;         // Fast MCS mapping range, channels (0: not set)
    QString sMCSDwellUnits = QStringLiteral("ns");   // the fast MCS dwell unit shown with the index
    bool fStopFastMCSMapping = false;
    // Fast-MCS display tick (250 ms, off until a fast-MCS run starts it): marks the display
    // as due; the run redraws and clears the mark. oTimer_ThatTime is the same for the run's
    // own timer object.
    QTimer* tFastMCStimer = nullptr;
    bool fDisplayDue = false;       // the fast-MCS display timer ticked
    // The fast MCS card's histogram buffer (alFMCSData): the card library writes into it, so it
    // lives as long as the window and is sized only before the card is given it.
    std::vector<qint32> alFMCSData;
};
