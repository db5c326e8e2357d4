#pragma once
// A polariser set-point for one sample-turret position: the angle in degrees, 0 to 360
// inclusive. An angle outside that is refused with a warning and the old angle stays. Kept in
// the settings as a property-bag text, as CMonoProps is.
#include "PropertyBag.h"
#include <QString>

class CPolarProps : public IXMLPropertyBag {
public:
    float Angle() const { return m_angle; }
    void SetAngle(float rNewAngle);

    QString Serialise() const;
    void DeSerialise(const QString& sNewObjDetails);

    void WriteProperties(XMLPropertyBag& bag) const override;
    void ReadProperties(const XMLPropertyBag& bag) override;

private:
    float m_angle = 0.0f;
};
