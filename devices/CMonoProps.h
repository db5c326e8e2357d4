#pragma once
// A monochromator set-point for one sample-turret position: wavelength and bandpass (nm), each
// with the range it may take. Values written outside their range are clamped with a warning
// in the log; changing a range leaves the present value alone. A fresh object has both
// ranges 0 to 0, so its owner sets the ranges (or restores the object from a stored text)
// before it writes values.
//
// Serialise gives the object as a property-bag text (PropertyBag.h) and DeSerialise loads all
// six values from one, ranges included and without range checks; a text that is no bag
// raises the bag's AppError.
#include "PropertyBag.h"
#include <QString>

class CMonoProps : public IXMLPropertyBag {
public:
    float wavelength() const { return m_wavelength; }
    void Setwavelength(float rNewWavelength);
    float MinWavelength() const { return m_minWavelength; }
    float MaxWavelength() const { return m_maxWavelength; }
    float Bandpass() const { return m_bandpass; }
    void SetBandpass(float rNewBandpass);
    float MinBandpass() const { return m_minBandpass; }
    float MaxBandpass() const { return m_maxBandpass; }

    void SetMinMaxWavelength(float rMin, float rMax);
    void SetMinMaxBandpass(float rMin, float rMax);

    QString Serialise() const;
    void DeSerialise(const QString& sNewObjDetails);

    // In the order the bag holds them: rWavelength, rMinWavelength, rMaxWavelength, rBandpass,
    // rMinBandpass, rMaxBandpass.
    void WriteProperties(XMLPropertyBag& bag) const override;
    void ReadProperties(const XMLPropertyBag& bag) override;

private:
    float m_wavelength = 0.0f;
    float m_minWavelength = 0.0f;
    float m_maxWavelength = 0.0f;
    float m_bandpass = 0.0f;
    float m_minBandpass = 0.0f;
    float m_maxBandpass = 0.0f;
};
