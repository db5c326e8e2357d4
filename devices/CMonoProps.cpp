/*
 * Holds a monochromator's wavelength and bandpass with their ranges, clamping each value written
 * through its setter and logging a warning when it does. The ranges are stored as given and never
 * checked, so an inverted range makes every later write end at its upper limit. Serialise and
 * DeSerialise use a new XMLPropertyBag on each call, which the two property methods fill and read
 * under the same six keys.
 */
#include "CMonoProps.h"
#include "MDebug.h"
#include "Vb.h"

using Vb::CStr;

namespace {

// Raises a value below the lower limit to it, then lowers one above the upper limit to that;
// an inverted range therefore passes through both and ends at the upper limit.
float Clamp(float value, float lower, float upper, const QString& member, const QString& minName, const QString& maxName,
            const QString& newName) {
    // Example: lower 200, upper 800, value 900. The first test fails; the second logs
    // "...rMaxWavelength = 800, rNewWavelength = 900, setting to maximum" and 800 is returned. A
    // NaN fails both tests and comes back unchanged.
    if (lower > value) {
        MDebug::LogMessage(member + minName + CStr(lower) + newName + CStr(value) + QStringLiteral(", setting to minimum"),
                           MDebug::Warning);
        value = lower;
    }
    if (value > upper) {
        MDebug::LogMessage(member + maxName + CStr(upper) + newName + CStr(value) + QStringLiteral(", setting to maximum"),
                           MDebug::Warning);
        value = upper;
    }
    return value;
}

} // namespace

void CMonoProps::Setwavelength(float rNewWavelength) {
    m_wavelength = Clamp(rNewWavelength, m_minWavelength, m_maxWavelength, QStringLiteral("CMonoProps.Wavelength: "),
                         QStringLiteral("rMinWavelength = "), QStringLiteral("rMaxWavelength = "),
                         QStringLiteral(", rNewWavelength = "));
}

void CMonoProps::SetBandpass(float rNewBandpass) {
    // The bandpass lines carry two blanks before their equals sign.
    m_bandpass = Clamp(rNewBandpass, m_minBandpass, m_maxBandpass, QStringLiteral("CMonoProps.Bandpass: "),
                       QStringLiteral("rMinBandpass = "), QStringLiteral("rMaxBandpass = "), QStringLiteral(", rNewBandpass  = "));
}

// Neither pair is checked for order. The stored wavelength is not clamped to the new range here;
// it meets that range only at the next Setwavelength.
void CMonoProps::SetMinMaxWavelength(float rMin, float rMax) {
    m_minWavelength = rMin;
    m_maxWavelength = rMax;
}

void CMonoProps::SetMinMaxBandpass(float rMin, float rMax) {
    m_minBandpass = rMin;
    m_maxBandpass = rMax;
}

QString CMonoProps::Serialise() const {
    XMLPropertyBag bag;
    bag.SaveObject(*this);
    return bag.Contents();
}

// Each call starts from a new bag, so nothing carries over from an earlier text.
void CMonoProps::DeSerialise(const QString& sNewObjDetails) {
    XMLPropertyBag bag;
    bag.SetContents(sNewObjDetails);
    bag.RestoreObject(*this);
}

// These keys must match those in ReadProperties; a key renamed on one side only loses that value
// on restore.
void CMonoProps::WriteProperties(XMLPropertyBag& bag) const {
    bag.WriteProperty(QStringLiteral("rWavelength"), m_wavelength);
    bag.WriteProperty(QStringLiteral("rMinWavelength"), m_minWavelength);
    bag.WriteProperty(QStringLiteral("rMaxWavelength"), m_maxWavelength);
    bag.WriteProperty(QStringLiteral("rBandpass"), m_bandpass);
    bag.WriteProperty(QStringLiteral("rMinBandpass"), m_minBandpass);
    bag.WriteProperty(QStringLiteral("rMaxBandpass"), m_maxBandpass);
}

// Values go straight into the fields without Clamp, so a stored text can restore a wavelength or
// bandpass outside its own range.
void CMonoProps::ReadProperties(const XMLPropertyBag& bag) {
    m_wavelength = bag.ReadProperty(QStringLiteral("rWavelength"));
    m_minWavelength = bag.ReadProperty(QStringLiteral("rMinWavelength"));
    m_maxWavelength = bag.ReadProperty(QStringLiteral("rMaxWavelength"));
    m_bandpass = bag.ReadProperty(QStringLiteral("rBandpass"));
    m_minBandpass = bag.ReadProperty(QStringLiteral("rMinBandpass"));
    m_maxBandpass = bag.ReadProperty(QStringLiteral("rMaxBandpass"));
}
