/*
 * Keeps one polariser angle, writes it only when it lies between 0 and 360, and stores it in a
 * property-bag text under the key rAngle.
 */
#include "CPolarProps.h"
#include "MDebug.h"
#include "Vb.h"

void CPolarProps::SetAngle(float rNewAngle) {
    // Both ends are accepted: 360 is stored, 360.5 is refused, and so is a NaN, which fails both
    // comparisons.
    if (rNewAngle >= 0.0f && rNewAngle <= 360.0f) {
        m_angle = rNewAngle;
        return;
    }
    MDebug::LogMessage(QStringLiteral("CPolarProps.Angle: rNewAngle = ") + Vb::CStr(rNewAngle) + QStringLiteral(", bad parameter"),
                       MDebug::Warning);
}

QString CPolarProps::Serialise() const {
    XMLPropertyBag bag;
    bag.SaveObject(*this);
    return bag.Contents();
}

void CPolarProps::DeSerialise(const QString& sNewObjDetails) {
    XMLPropertyBag bag;
    bag.SetContents(sNewObjDetails);
    bag.RestoreObject(*this);
}

void CPolarProps::WriteProperties(XMLPropertyBag& bag) const {
    bag.WriteProperty(QStringLiteral("rAngle"), m_angle);
}

void CPolarProps::ReadProperties(const XMLPropertyBag& bag) {
    // A restored angle does not pass the range test in SetAngle.
    m_angle = bag.ReadProperty(QStringLiteral("rAngle"));
}
