#pragma once
// The PCA3 card's driver library as the program calls it. Every routine returns 0 on success
// and the library's error code otherwise (-1 a hardware error, -100 out of range, -1000 an
// array error). The card's memory holds its channels from 0; in segment mode it is split into
// four segments of 1024 channels (segment 2 the prompt, 3 the decay of a SAFE pair), each with
// its own clocks and run-time preset, addressed by segment numbers 1 to 16.
//
// No maker's library exists on this platform: Pca3LibFactory makes the simulated card unless a
// test installed another library.
#include <QByteArray>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

class IPca3Lib {
public:
    static constexpr qint32 ErrNone = 0;
    static constexpr qint32 ErrHard = -1;
    static constexpr qint32 ErrInRange = -100;
    static constexpr qint32 ErrSafeArray = -1000;

    virtual ~IPca3Lib() = default;

    virtual qint32 SelectDev(qint32 kind, qint32 port, qint32 unit) = 0;
    virtual qint32 ResetCard() = 0;
    virtual qint32 SetMode(qint32 mode, qint32 a, qint32 b) = 0;
    virtual qint32 GetADCSize(qint32& size) = 0;
    virtual qint32 SetGroup(qint32 group, qint32 size) = 0;
    virtual qint32 GetGroup(qint32& segment, qint32& groupSize) = 0;
    virtual qint32 SetConvGain(qint32 gain) = 0;
    virtual qint32 GetConvGain(qint32& gain) = 0;
    virtual qint32 SetADCOffset(qint32 offset) = 0;
    // The hardware version text into the caller's buffer (its size is the room there is).
    virtual qint32 GetHWVer(QByteArray& buffer) = 0;

    virtual qint32 ZeroCard() = 0;
    virtual qint32 SetAcquire(qint32 on) = 0;
    virtual qint32 GetAcquire(qint32& status) = 0;
    virtual qint32 GetElapsedReal(qint32& seconds, qint32& hundredths) = 0;
    virtual qint32 GetElapsedLive(qint32& seconds, qint32& hundredths) = 0;
    virtual qint32 SetElapsedReal(qint32 seconds, qint32 hundredths) = 0;
    virtual qint32 SetElapsedLive(qint32 seconds, qint32 hundredths) = 0;
    virtual qint32 SetRealPreset(qint32 seconds) = 0;
    virtual qint32 GetRealPreset(qint32& seconds) = 0;
    virtual qint32 SetPreset(qint32 on) = 0;
    virtual qint32 GetPreset(qint32& value) = 0;

    // All channels of the card (the vector is sized by the caller, channel 0 first).
    virtual qint32 GetChan(std::vector<qint32>& channels) = 0;
    virtual qint32 GetSelectChan(std::vector<qint32>& channels, qint32 first, qint32 last) = 0;
    // Writes channels first .. last from data[0] on.
    virtual qint32 SetChannels(qint32 first, qint32 last, const qint32* data) = 0;

    virtual qint32 SetDMRSetup(qint32 segments, qint32 segmentSize) = 0;
    virtual qint32 SetDMREnables(qint32 mask) = 0;
    virtual qint32 SetDMRElapsedReal(qint32 segment, qint32 seconds) = 0;
    virtual qint32 SetDMRElapsedLive(qint32 segment, qint32 seconds) = 0;
    virtual qint32 GetDMRElapsedReal(qint32 segment, qint32& seconds) = 0;
    virtual qint32 SetDMRRealPreset(qint32 segment, qint32 seconds) = 0;
    virtual qint32 GetDMRRealPreset(qint32 segment, qint32& seconds) = 0;
};

namespace Pca3LibFactory {
using Factory = std::function<std::unique_ptr<IPca3Lib>()>;
// Installs the library the next card opens (an empty factory restores the simulated card).
void Install(Factory factory);
std::unique_ptr<IPca3Lib> Create();
}
