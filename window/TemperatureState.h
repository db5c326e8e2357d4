#pragma once
// The temperature panels' blink timers and the cryostat's reply buffer.
#include <QByteArray>
#include <QtGlobal>

class QTimer;
namespace Serial { class CommControl; }

struct TemperatureState {
    QTimer* tmrTempBlink = nullptr;     // TEMP
    QTimer* tmrThermoBlink = nullptr;   // THERMO
    bool fTargetReachedLogged = false;
    // The temperature controllers' serial port; its receive events go to TempCOM_OnComm.
    Serial::CommControl* TempCOM = nullptr;
    // Cryostat replies over TempCOM. The driver clears the buffer before each command
    // (TempCOM_ClearReply) and waits for fRetBufComplete; fRetBufOverflow ends the wait with a
    // failed exchange. Bytes are held from index 1 to iRetBufLen (abRetBuf holds them from 0).
    static constexpr qint32 RetBufUBound = 255;
    QByteArray abRetBuf;
    qint32 iRetBufLen = 0;
    bool fRetBufComplete = false;
    bool fRetBufOverflow = false;
};
