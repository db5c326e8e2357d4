#pragma once
// The temperature panels' blink timers and the cryostat's replies.
#include "CTempControlCryostat.h"
#include <QtGlobal>
#include <memory>

class QTimer;
namespace Serial { class CommControl; }

struct TemperatureState {
    QTimer* tmrTempBlink = nullptr;     // TEMP
    QTimer* tmrThermoBlink = nullptr;   // THERMO
    bool fTargetReachedLogged = false;
    bool fThermoWaitsForAWindow = false;   // its tick skipped under a window: logged once
    // The temperature controllers' serial port; its receive events go to TempCOM_OnComm.
    Serial::CommControl* TempCOM = nullptr;
    // Where TempCOM_OnComm hands the received bytes: the cryostat's replies, framed in devices/.
    // The driver clears it before each command (TempCOM_ClearReply) and waits for a complete
    // reply; an overflow ends the wait with a failed exchange.
    std::shared_ptr<TempReplyFrames> TempReplies = std::make_shared<TempReplyFrames>(QStringLiteral("AFMain.TempCOM_OnComm"));
};
