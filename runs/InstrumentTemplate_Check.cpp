// What a template may hold: the values the instrument takes, checked before any of them is
// applied. Kept apart from the reader, which needs nothing of the hub.
#include "CKVHub.h"
#include "InstrumentTemplate.h"

namespace {

bool IsShutter(qint32 v) { return v == InstrumentTemplate::NotRegistered || (v >= 1 && v <= 3); }

} // namespace

QString InstrumentTemplate::Problem() const {
    // The real-time preset is set as a whole number: it must fit one.
    if (!(CardRT >= 0.0f && CardRT < 2147483648.0f)) return QStringLiteral("CardRT %1 is not a preset").arg(CardRT);
    if (CardPeak < 0) return QStringLiteral("CardPeak %1 is not a preset").arg(CardPeak);
    for (qint32 i = 1; i <= 3; ++i)
        if (!IsShutter(MonoShutter[i])) return QStringLiteral("MonoShutter%1 %2 is not a shutter mode").arg(i).arg(MonoShutter[i]);
    if (TurretPos != NotRegistered && (TurretPos < 1 || TurretPos > 4))
        return QStringLiteral("TurretPos %1 is not a turret position").arg(TurretPos);
    if (CKVHub::BVRateCode(BVRate) < 0) return QStringLiteral("BVRate %1 is not a rate of the LED source").arg(BVRate);
    if (BVDelay < 0 || BVDelay > 255) return QStringLiteral("BVDelay %1 is outside 0-255").arg(BVDelay);
    const bool noRange = TACRange == 0 && TACMul == 0;
    const bool rangeCode = TACRange == 1 || TACRange == 2 || TACRange == 4;
    if (!noRange && (!rangeCode || CKVHub::TACMulFactor(TACMul) == 0))
        return QStringLiteral("TACRange %1 with TACMul %2 is not a TAC range").arg(TACRange).arg(TACMul);
    if (NsDelay < 0 || NsDelay > 95) return QStringLiteral("NsDelay %1 is outside 0-95").arg(NsDelay);
    return {};
}
