#pragma once
// The anisotropy and G-factor computation: from the four polarised decays of an anisotropy
// measurement (VH, VV, and the G-factor pair HH, HV; first letter the excitation polariser,
// second the emission polariser) the anisotropy curve r(i) = (G VV - VH) / (G VV + 2 VH) with
// G = HH / HV, its per-channel weights, the usable channel range around the peak and its value
// range. Each curve's background (the level before its rising edge) is taken off first.
//
// The module keeps no state of its own: the backgrounds, which a computation may leave as the
// previous one found them, live in a Backgrounds value the caller keeps between computations.
#include "VbArray.h"
#include <QString>
#include <QtGlobal>
#include <optional>

namespace Mani {

// What the analysis wizard chose: the anisotropy range, the G-factor range and the G factor
// (typed, or 0 when the wizard asked for a range; the computation replaces it when both
// G-factor curves hold data).
struct Inputs {
    qint32 iAniStart = 0, iAniStop = 0;
    qint32 iGStart = 0, iGStop = 0;
    float rGFactor = 0.0f;
};

// The four curves; the G-factor pair is used only when GFactorValid (both hold data).
struct Curves {
    VbArray<float> VH, VV, HH, HV;
    bool GFactorValid = false;
};

// The backgrounds of VH, VV, HH and HV, kept from one computation to the next.
struct Backgrounds {
    float VH = 0.0f, VV = 0.0f, HH = 0.0f, HV = 0.0f;
};

struct Results {
    VbArray<float> rAniCurve;     // channels 1..iAniStop, 0 below iAniStart
    VbArray<float> rAniWeights;   // likewise
    qint32 iAniXMin = 0, iAniXMax = 0;
    float rAniYMin = 0.0f, rAniYMax = 0.0f;
    float rGFactor = 0.0f;
    // The ranges actually used (clamped to the curves).
    qint32 iAniStart = 0, iAniStop = 0, iGStart = 0, iGStop = 0;
};

// The highest channel an anisotropy range may reach.
constexpr qint32 MaxChannel = 8192;

// The background level of y over channels a..b, before the rising edge of its peak, and the
// number of channels it was taken from. Leaves `background` untouched (count 0) for a range
// of one channel or a peak at the range's first channel. The window never reaches past b or
// outside the curve.
void EstimateBackground(const VbArray<float>& y, qint32 a, qint32 b, float& background, qint32& count);

// r(i) and its weights for channels first..last (r and w must hold them), and the usable range
// around the peak of the sum G VV + 2 VH.
void ComputeAnisotropyCurve(qint32 first, qint32 last, float g, const VbArray<float>& vv, const VbArray<float>& invVV,
                            const VbArray<float>& vh, const VbArray<float>& invVH, qint32& firstUsable,
                            qint32& lastUsable, VbArray<float>& r, VbArray<float>& w);

// The whole computation. Ranges reaching outside the curves are clamped to them; a range that
// does not overlap the decays at all (or that is not increasing) is refused: the text of the
// box to show is returned and nothing is computed.
std::optional<QString> ComputeAnisotropy(const Curves& curves, const Inputs& inputs, Backgrounds& backgrounds,
                                         Results& results);

}
