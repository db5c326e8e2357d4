#include "TimeCalibration.h"
#include "CTreeItem.h"
#include "Vb.h"
#include <cmath>

namespace {
// Two values read or worked out the same way are equal to the last bit; a calibration written
// to a file and read back may differ in the last bits of a Single.
bool Same(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(std::fabs(a), std::fabs(b)); }
}

TimeCalibration TimeCalibration::Of(const CTreeItem& item) { return {item.TimeRangeNs, item.TCal()}; }

bool TimeCalibration::DiffersFrom(const TimeCalibration& other) const {
    if (RangeNs > 0.0 && other.RangeNs > 0.0 && !Same(RangeNs, other.RangeNs)) return true;
    return NsPerChannel > 0.0f && other.NsPerChannel > 0.0f && !Same(NsPerChannel, other.NsPerChannel);
}

QString TimeCalibration::Text() const {
    // A value to `digits` significant digits, written as the user writes numbers.
    const auto rounded = [](double v, int digits) {
        const double scale = std::pow(10.0, digits - 1 - std::floor(std::log10(v)));
        return Vb::CStr(static_cast<float>(std::round(v * scale) / scale));
    };
    QString text;
    if (RangeNs > 0.0) {
        // As the ranges are named: 200ns, 1.64us, 5.5ms.
        if (RangeNs < 1e3) text = rounded(RangeNs, 3) + QStringLiteral("ns");
        else if (RangeNs < 1e6) text = rounded(RangeNs / 1e3, 3) + QStringLiteral("us");
        else text = rounded(RangeNs / 1e6, 3) + QStringLiteral("ms");
    }
    if (NsPerChannel > 0.0f) {
        if (!text.isEmpty()) text += QStringLiteral(", ");
        text += rounded(NsPerChannel, 4) + QStringLiteral("ns/ch");
    }
    return text;
}
