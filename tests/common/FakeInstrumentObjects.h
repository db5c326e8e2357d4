#pragma once
// The shared instrument objects as tests hand them to the window. It holds one of each shared
// fake (hub, device registry, laser, spectrometer optics) and answers, object by object, what
// Answer says: its own hub, registry and laser at first, no optics (they exist only where
// configured), no motor box, Raman link, temperature controller or light source, no rate
// counter card, and its hub's TAC as the time-range target (as the program has without the hub
// TDC card). A test puts in another object or null (the object does not exist) there.
// Every question is recorded (RecordingFake's Asks: "KVHub", "QV", ...).
#include "FakeDevices.h"
#include "FakeKVHub.h"
#include "FakeQV.h"
#include "FakeTavorin.h"
#include "IInstrumentObjects.h"
#include "RecordingFake.h"
#include "TACTimeRange.h"
#include "TDCTimeRange.h"
#include <memory>

class FakeInstrumentObjects : public IInstrumentObjects, public RecordingFake {
public:
    FakeInstrumentObjects() = default;
    FakeInstrumentObjects(const FakeInstrumentObjects&) = delete;
    FakeInstrumentObjects& operator=(const FakeInstrumentObjects&) = delete;

    IKVHub* KVHub() const override {
        Ask("KVHub");
        return Answer.KVHub;
    }
    IDevices* Devices() const override {
        Ask("Devices");
        return Answer.Devices;
    }
    ITavorin* Tavorin() const override {
        Ask("Tavorin");
        return Answer.Tavorin;
    }
    IMCBox* MCBox() const override {
        Ask("MCBox");
        return Answer.MCBox;
    }
    IQV* QV() const override {
        Ask("QV");
        return Answer.QV;
    }
    ICelvista* Celvista() const override {
        Ask("Celvista");
        return Answer.Celvista;
    }
    ITempControl* TempControl() const override {
        Ask("TempControl");
        return Answer.TempControl;
    }
    ILightSource* LightSource() const override {
        Ask("LightSource");
        return Answer.LightSource;
    }
    QString RateCounterCard() const override {
        Ask("RateCounterCard");
        return Answer.RateCounterCard;
    }
    ITimeRangeTarget* TimeRange() const override {
        Ask("TimeRange");
        return Answer.TimeRange;
    }
    Oculith* MicroscopeLibrary() const override {
        Ask("MicroscopeLibrary");
        return Answer.MicroscopeLibrary;
    }

    mutable FakeKVHub Hub;
    mutable FakeDevices Registry;
    mutable FakeTavorin Laser;
    mutable FakeQV Optics;
    TACTimeRange TACRange{Hub};

    // The hub TDC card takes the time range, as the load chooses when it is the acquisition card.
    void TakeRangeOnTDCCard(ITDCCardRole& card) {
        m_tdcRange = std::make_unique<TDCTimeRange>(Hub, card);
        Answer.TimeRange = m_tdcRange.get();
    }

    struct Objects {
        IKVHub* KVHub;
        IDevices* Devices;
        ITavorin* Tavorin;
        IMCBox* MCBox;
        IQV* QV;
        ICelvista* Celvista;
        ITempControl* TempControl;
        ILightSource* LightSource;
        QString RateCounterCard;   // "6602", "TDC" or empty
        ITimeRangeTarget* TimeRange = nullptr;
        Oculith* MicroscopeLibrary = nullptr;   // none unless a test puts one (FakeOculith) in
    };
    Objects Answer{&Hub, &Registry, &Laser, nullptr, nullptr, nullptr, nullptr, nullptr, QString(), &TACRange};

private:
    std::unique_ptr<TDCTimeRange> m_tdcRange;
};
