/*
 * Mixes two helpers into the doubles. HwCalls keeps an ordered list of command strings, and
 * HwFailing turns a getter into a thrown AppError when its name is in the Failing set.
 * FakeCelvista takes a shared HwCalls by reference and appends to it only from its
 * microscope-mode, filter and shutter setters. FakeLightSource and FakeTempControl record nothing.
 * Tests set the public fields before a click, then read the list or the fields.
 */
#pragma once
// Instrument doubles for the hardware-tree click tests: each keeps its state in public fields
// and writes what it was told to do into one shared call list. Each starts from the object's
// absent answers and overrides what the clicks use.
#include "AppError.h"
#include "ICelvista.h"
#include "FakeDevices.h"
#include "FakeInstrumentObjects.h"
#include "FakeKVHub.h"
#include "ILightSource.h"
#include "FakeQV.h"
#include "FakeTavorin.h"
#include "ITempControl.h"
#include <QSet>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

class HwCalls {
public:
    QStringList list;
    void Add(const QString& s) { list << s; }
};

// A device that stops answering: the members named in Failing raise the program's error.
class HwFailing {
public:
    QSet<QString> Failing;
    // The name is matched as plain text, so "Delay" in Failing fails Delay() but not Duration().
    // Getters call this before reading their field, so a failing getter returns no value.
    void MayFail(const char* member) const {
        if (Failing.contains(QLatin1String(member)))
            throw AppError(57, QStringLiteral("Fake"), QStringLiteral("%1 failed").arg(QLatin1String(member)));
    }
};

class FakeCelvista : public AbsentCelvista, public HwFailing {
public:
    // The call list is held by reference and must outlive the fake.
    explicit FakeCelvista(HwCalls& c) : calls(c) {}
    bool Present() const override { return true; }
    QString SystemName() const override { return QStringLiteral("Raman"); }
    void Initialise() override {}
    bool InitOK() const override { return true; }
    qint32 RamanType() const override {
        MayFail("RamanType");
        return ramanType;
    }
    void SetHoleSize(float) override {}
    // The call is recorded before the mode is stored, and MicroscopeMode then reads back the
    // stored value.
    void SetMicroscopeMode(qint32 mode) override {
        calls.Add(QStringLiteral("SetMicroscopeMode(%1)").arg(mode));
        microscopeMode = mode;
    }
    qint32 MicroscopeMode() const override { return microscopeMode; }
    void SetFilterIndex(qint32 index) override { calls.Add(QStringLiteral("SetFilterIndex(%1)").arg(index)); }
    // An index outside edgeNames yields an empty string, as QStringList::value does.
    QString EdgeFilterName(qint32 index) const override { return edgeNames.value(index); }
    qint32 Shutter() const override { return shutter; }
    void SetShutter(qint32 state) override {
        calls.Add(QStringLiteral("Celvista.SetShutter(%1)").arg(state));
        shutter = state;
    }

    HwCalls& calls;
    qint32 ramanType = 1, microscopeMode = 0, shutter = 3;
    QStringList edgeNames;
};

class FakeLightSource : public AbsentLightSource, public HwFailing {
public:
    QString Source() const override { return QStringLiteral("Xe flash"); }
    bool DelayEdit() const override { return true; }
    bool DurationEdit() const override {
        MayFail("DurationEdit");
        return durationEdit;
    }
    qint32 Delay() const override {
        MayFail("Delay");
        return delay;
    }
    // The setters store without recording or failing, so the next getter returns the new value
    // unless its name is in Failing.
    void SetDelay(qint32 p) override { delay = p; }
    qint32 Duration() const override {
        MayFail("Duration");
        return duration;
    }
    void SetDuration(qint32 p) override { duration = p; }

    qint32 delay = 10, duration = 50;
    bool durationEdit = true;
};

class FakeTempControl : public AbsentTempControl {
public:
    bool InitOK() const override { return true; }
    QString CurrentTempStr() const override { return QString(); }
    bool PollEnabled() const override { return true; }
    float TargetTemp() const override { return target; }
    bool RaiseTargetEvent() const override { return raiseTarget; }

    float target = 20.0f;
    bool raiseTarget = true;
};

