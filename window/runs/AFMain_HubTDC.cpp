// AFMain: what the window does for the hub's TDC card: the fold of a decay recorded over
// several excitation periods into one period. (The card moves its histogram itself, on its own
// 100 ms transfer timer while it acquires.)
#include "AFMain.h"
#include "CDAQCard.h"
#include "MDebug.h"
#include "Vb.h"
#include <algorithm>
#include <cmath>
#include <limits>

using MDebug::Log;

void AFMain::ApplyPrescaler(const VbArray<float>& data, double nsPerChannel, double frequencyMHz) {
    const qint32 lower = data.IsDimensioned() ? data.LBound() : 1;
    const qint32 upper = data.IsDimensioned() ? data.UBound() : 0;
    Log(QStringLiteral("AFMain.ApplyPrescaler: start"), MDebug::Information);
    Log(QStringLiteral("AFMain.ApplyPrescaler: data to channel ") + QString::number(upper) +
            QStringLiteral(", time per channel = ") + Vb::CStr(nsPerChannel) + QStringLiteral(" ns, frequency = ") +
            Vb::CStr(frequencyMHz) + QStringLiteral(" MHz"),
        MDebug::Information);

    // Sized like the data, counted from 0 as the window's arrays are.
    arPrescaled.ReDim(0, std::max(upper, 0));
    const auto plainCopy = [&] {
        for (qint32 k = std::max(lower, 0); k <= upper; ++k) arPrescaled(k) = data(k);
    };
    if (nsPerChannel == 0.0) {
        Log(QStringLiteral("AFMain.ApplyPrescaler: cannot apply prescaler, time per channel=0 "), MDebug::Warning);
        plainCopy();
        return;
    }
    // One excitation period in channels, cut to the data.
    const double period = std::floor(1000.0 / nsPerChannel / frequencyMHz);
    if (!std::isfinite(period) || period < 1.0) {
        // No frequency, or a period shorter than a channel: there is nothing to fold.
        Log(QStringLiteral("AFMain.ApplyPrescaler: cannot apply prescaler, period of ") + Vb::CStr(period) +
                QStringLiteral(" channels"),
            MDebug::Warning);
        plainCopy();
        return;
    }
    const qint32 periodChannels = static_cast<qint32>(std::min(period, static_cast<double>(upper)));
    if (periodChannels < 1) {
        plainCopy();
        return;
    }
    // The peak of the first period (the first channels are the card's dead start); the fold
    // starts 60 channels before it so the rise is kept whole.
    qint32 peakChannel = 0;
    float peak = std::numeric_limits<float>::lowest();
    for (qint32 k = std::max(20, lower); k <= periodChannels; ++k)
        if (data(k) > peak) {
            peak = data(k);
            peakChannel = k;
        }
    const qint32 offset = peakChannel > 60 ? peakChannel - 60 : 0;
    const qint32 adcSize = DAQCard ? DAQCard->ADCSize() : 0;
    const qint32 periods = Vb::CLng(static_cast<double>(adcSize) / periodChannels - 1.0);
    if (periods < 2) {
        plainCopy();
        return;
    }
    for (qint32 i = 0; i <= periodChannels; ++i) {
        for (qint32 j = 0; j <= periods - 2; ++j) {
            const qint32 k = offset + j * periodChannels + i + 1;
            if (k < upper)
                arPrescaled(offset + i) += data(k);
            else
                Log(QStringLiteral("AFMain.ApplyPrescaler: iOffset + (k * iExpRange) + j > range "), MDebug::Warning);
        }
    }
}
