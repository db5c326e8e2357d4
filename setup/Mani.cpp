#include "Mani.h"
#include <algorithm>
#include <cmath>

namespace Mani {

namespace {

constexpr float kManiRMax = 0.6f;
constexpr float kManiRMin = -0.3f;
constexpr float kManiMinDivisor = 1e-6f;

// The first and last channel whose value is not 0; both stay as they were for a curve
// without any.
void ManiNonZeroSpan(const VbArray<float>& y, qint32& first, qint32& last) {
    if (!y.IsDimensioned() || y.Count() == 0) return;
    for (qint32 i = y.LBound(); i <= y.UBound(); ++i)
        if (y(i) != 0.0f) {
            first = i;
            break;
        }
    for (qint32 i = y.UBound(); i >= y.LBound(); --i)
        if (y(i) != 0.0f) {
            last = i;
            break;
        }
}

// The span a..b limited to the curve's channels; false when nothing of it is left.
bool ManiClampSpan(const VbArray<float>& y, qint32& a, qint32& b) {
    if (!y.IsDimensioned() || y.Count() == 0) return false;
    a = std::max(a, y.LBound());
    b = std::min(b, y.UBound());
    return a <= b;
}

// The curve less its background over a..b (within the curve), 0 elsewhere.
VbArray<float> ManiCorrected(const VbArray<float>& y, qint32 a, qint32 b, float background) {
    if (!y.IsDimensioned()) return VbArray<float>(1, 0);
    VbArray<float> c(y.LBound(), y.UBound());
    if (!ManiClampSpan(y, a, b)) return c;
    for (qint32 i = a; i <= b; ++i) c(i) = y(i);
    for (qint32 i = a; i <= b; ++i) c(i) = c(i) - background;
    return c;
}

VbArray<float> ManiInverseCounts(const VbArray<float>& c) {
    VbArray<float> inv(c.LBound(), c.UBound());
    for (qint32 i = c.LBound(); i <= c.UBound(); ++i) inv(i) = c(i) < 1.0f ? 1.0f : 1.0f / c(i);
    return inv;
}

bool ManiStops(float s, float r) { return s <= 0.0f || r >= kManiRMax || r <= kManiRMin; }

} // namespace

void EstimateBackground(const VbArray<float>& y, qint32 a, qint32 b, float& background, qint32& count) {
    count = 0;
    if (a == b) return;
    // A window outside the curve is read only where it overlaps it.
    if (!ManiClampSpan(y, a, b) || a == b) return;
    float m = y(a);
    qint32 p = a;
    for (qint32 i = a; i <= b; ++i) {
        if (y(i) < m) m = y(i);
        if (y(i) > y(p)) p = i;
    }
    if (p == a) return;
    const float t = m + 4.0f * (1.0f + std::sqrt(1.0f + std::fabs(m)));
    qint32 i0 = p;
    while (i0 > a && y(i0) > t) --i0;
    qint32 e = i0 - 1;
    while (e >= a && y(e) < y(e + 1)) --e;
    qint32 n = e - a + 1;
    if (n < 4) {
        e = std::max(p / 4, 10);
        // The fallback window stays inside the range it was asked about.
        e = std::min(e, b);
        n = e - a + 1;
    }
    background = 0.0f;
    count = std::max(n, 0);
    if (n <= 0) return;
    float sum = 0.0f;
    for (qint32 i = a; i <= e; ++i) sum += y(i);
    background = sum / static_cast<float>(n);
}

void ComputeAnisotropyCurve(qint32 first, qint32 last, float g, const VbArray<float>& vv, const VbArray<float>& invVV,
                            const VbArray<float>& vh, const VbArray<float>& invVH, qint32& firstUsable,
                            qint32& lastUsable, VbArray<float>& r, VbArray<float>& w) {
    if (last < first) {
        firstUsable = first;
        lastUsable = last;
        return;
    }
    std::vector<float> s(static_cast<size_t>(last - first + 1));
    const auto S = [&s, first](qint32 i) -> float& { return s[static_cast<size_t>(i - first)]; };
    const float g2 = g * g;
    for (qint32 i = first; i <= last; ++i) {
        const float d = static_cast<float>(static_cast<double>(g) * vv(i) - vh(i));
        S(i) = static_cast<float>(2.0 * vh(i) + static_cast<double>(g) * vv(i));
        float h = S(i);
        if (std::fabs(h) < kManiMinDivisor) h = kManiMinDivisor;
        float ri = d / h;
        if (!(ri > kManiRMin && ri < kManiRMax)) {
            ri = ri > kManiRMax ? kManiRMax : (ri < kManiRMin ? kManiRMin : ri);
            h = d / ri;
        }
        r(i) = ri;
        const float e1 = invVH(i) + g2 * invVV(i);
        const float e2 = 4.0f * invVH(i) + g2 * invVV(i);
        w(i) = (e1 + e2 * ri * ri) / (h * h);
    }
    qint32 q = first;
    for (qint32 i = first; i <= last; ++i)
        if (S(i) > S(q)) q = i;
    firstUsable = first;
    for (qint32 i = q; i >= first; --i) {
        if (ManiStops(S(i), r(i))) {
            firstUsable = i + 1;
            break;
        }
        firstUsable = i;
    }
    lastUsable = last;
    for (qint32 i = q; i <= last; ++i) {
        if (ManiStops(S(i), r(i))) {
            lastUsable = i - 1;
            break;
        }
        lastUsable = i;
    }
    if (lastUsable - firstUsable <= 9) {
        firstUsable = first;
        lastUsable = last;
    }
}

std::optional<QString> ComputeAnisotropy(const Curves& c, const Inputs& in, Backgrounds& bg, Results& out) {
    if (!c.VH.IsDimensioned() || !c.VV.IsDimensioned() || c.VH.Count() == 0 || c.VV.Count() == 0)
        return QStringLiteral("The crossed and parallel decays hold no data.");
    // The anisotropy range: channel 1 at least, within both decays and the program's limit.
    qint32 start = std::max<qint32>(in.iAniStart, 1);
    qint32 stop = std::min<qint32>(in.iAniStop, MaxChannel);
    start = std::max({start, c.VH.LBound(), c.VV.LBound()});
    stop = std::min({stop, c.VH.UBound(), c.VV.UBound()});
    if (in.iAniStop <= in.iAniStart || stop <= start)
        return QStringLiteral("The anisotropy range (channels %1 to %2) does not lie within the decays (channels %3 to %4).")
            .arg(in.iAniStart)
            .arg(in.iAniStop)
            .arg(std::max(c.VH.LBound(), c.VV.LBound()))
            .arg(std::min(c.VH.UBound(), c.VV.UBound()));

    qint32 lFirst = 0, lLast = 0;
    qint32 count = 0;
    ManiNonZeroSpan(c.VH, lFirst, lLast);
    EstimateBackground(c.VH, lFirst, lLast, bg.VH, count);
    ManiNonZeroSpan(c.VV, lFirst, lLast);
    EstimateBackground(c.VV, lFirst, lLast, bg.VV, count);
    const VbArray<float> vh = ManiCorrected(c.VH, start, stop, bg.VH);
    const VbArray<float> vv = ManiCorrected(c.VV, start, stop, bg.VV);

    out.rGFactor = in.rGFactor;
    qint32 gStart = in.iGStart, gStop = in.iGStop;
    if (c.GFactorValid && c.HH.IsDimensioned() && c.HV.IsDimensioned() && c.HH.Count() > 0 && c.HV.Count() > 0) {
        EstimateBackground(c.HH, c.HH.LBound(), c.HH.UBound(), bg.HH, count);
        EstimateBackground(c.HV, c.HV.LBound(), c.HV.UBound(), bg.HV, count);
        gStart = std::max({gStart, c.HH.LBound(), c.HV.LBound()});
        gStop = std::min({gStop, c.HH.UBound(), c.HV.UBound()});
        const VbArray<float> hh = ManiCorrected(c.HH, gStart, gStop, bg.HH);
        const VbArray<float> hv = ManiCorrected(c.HV, gStart, gStop, bg.HV);
        float sumHH = 0.0f, sumHV = 0.0f;
        for (qint32 i = gStart; i <= gStop; ++i) {
            sumHH += hh(i);
            sumHV += hv(i);
        }
        if (sumHV > 0.0f) out.rGFactor = sumHH / sumHV;
    }

    const VbArray<float> invVH = ManiInverseCounts(vh);
    const VbArray<float> invVV = ManiInverseCounts(vv);
    out.rAniCurve = VbArray<float>(1, stop);
    out.rAniWeights = VbArray<float>(1, stop);
    ComputeAnisotropyCurve(start, stop, out.rGFactor, vv, invVV, vh, invVH, out.iAniXMin, out.iAniXMax, out.rAniCurve,
                           out.rAniWeights);
    out.rAniYMin = 0.0f;
    out.rAniYMax = 0.0f;
    for (qint32 i = start; i <= stop; ++i) {
        out.rAniYMin = std::min(out.rAniYMin, out.rAniCurve(i));
        out.rAniYMax = std::max(out.rAniYMax, out.rAniCurve(i));
    }
    out.iAniStart = start;
    out.iAniStop = stop;
    out.iGStart = gStart;
    out.iGStop = gStop;
    return std::nullopt;
}

}
