#pragma once
// A device position as the registry passes it: its kind depends on what carries the device.
// Hub monochromators and the hub turret give whole numbers (nm, turret position 1-4), hub
// polarisers, spectrometer and Raman devices Singles (degrees or nm), a device function
// without a meaning of its own nothing (Empty), and an unregistered device the whole number -1.
// The kind matters where the value is shown (the hand-move box) and where it is handed on to an
// owner that takes another kind (rounded halves to even, as the program always converted).
#include "Vb.h"
#include <QString>
#include <QtGlobal>

class DevicePos {
public:
    enum class Kind { Empty, Integer, Single };

    DevicePos() = default;
    static DevicePos Integer(qint32 v) { return DevicePos(Kind::Integer, static_cast<double>(v)); }
    static DevicePos Single(float v) { return DevicePos(Kind::Single, static_cast<double>(v)); }
    // A number from a caller that holds positions as doubles: whole numbers in the Integer range
    // stay whole, anything else is a Single.
    static DevicePos FromDouble(double v) {
        if (v == static_cast<double>(static_cast<qint32>(v)) && v >= -32768.0 && v <= 32767.0)
            return Integer(static_cast<qint32>(v));
        return Single(static_cast<float>(v));
    }
    // What an unregistered device reads.
    static DevicePos Unregistered() { return Integer(-1); }

    Kind GetKind() const { return m_kind; }
    bool IsEmpty() const { return m_kind == Kind::Empty; }
    // Empty counts as 0, as it does in every comparison and sum.
    double ToDouble() const { return m_value; }
    // As a whole number, halves to even; raises 6 (Overflow) beyond -32768..32767.
    qint32 ToInteger() const { return m_kind == Kind::Integer ? static_cast<qint32>(m_value) : Vb::CInt(m_value); }
    // As a Single; raises 6 beyond the Single range.
    float ToSingle() const { return m_kind == Kind::Single ? static_cast<float>(m_value) : Vb::CSng(m_value); }
    // The value as text: whole numbers plainly, Singles to 7 significant digits, Empty as "".
    QString Text() const {
        switch (m_kind) {
        case Kind::Integer: return Vb::CStr(static_cast<qint64>(m_value));
        case Kind::Single: return Vb::CStr(static_cast<float>(m_value));
        case Kind::Empty: break;
        }
        return {};
    }

    bool operator==(const DevicePos& o) const { return m_kind == o.m_kind && m_value == o.m_value; }

private:
    DevicePos(Kind kind, double value) : m_kind(kind), m_value(value) {}
    Kind m_kind = Kind::Empty;
    double m_value = 0.0;
};
