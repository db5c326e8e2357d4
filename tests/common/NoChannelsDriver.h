#pragma once
// A card driver whose ADC reports no channels: no card run may start on it. `starts` counts the
// acquisitions it was asked for anyway (a test sets it to 0 first).
#include "NullTDCDriver.h"

class NoChannelsDriver : public NullTrumpDriver {
public:
    qint16 DataSize() override { return 1024; }
    qint16 ADCSize() override { return 0; }
    qint16 MaxChans() override { return 1024; }
    bool StartAcquire() override {
        ++starts;
        return true;
    }
    bool IsRunning() override { return true; }
    static inline int starts = 0;
};
