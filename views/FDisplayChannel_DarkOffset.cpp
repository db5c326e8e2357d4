// The dark offsets measured now: the spectrometer's shutter closed, the S channel counted for
// 5 s on the counter board, gated by counter 0's single pulse, and the reference detector read.
#include "Clock.h"
#include "FDisplayChannel.h"
#include "GreyedWhileWaiting.h"
#include "IDevices.h"
#include "IQV.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MNIDAQ.h"
#include "Prompt.h"
#include "ScanDefaults.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "WaitUntil.h"
#include <QDoubleSpinBox>
#include <QPushButton>

using MDebug::Log;

namespace {

constexpr double kDarkOffsetDwellSeconds = 5.0;
constexpr quint32 kDarkOffsetGateTicks = 500000;   // 100 kHz x 5 s

void DarkOffsetRefusal(const QString& why) {
    Log(QStringLiteral("DisplayChan.DOmeasure: ") + why, MDebug::Warning);
    Ui::Prompt::Current().MsgBox(QStringLiteral("The dark offset could not be measured: ") + why +
                                     QStringLiteral("\n\nThe dark offsets are left as they were."),
                                 Ui::Exclamation, QStringLiteral("Corrections"));
}

QString DarkOffsetBoardAnswer(qint16 status) {
    return QStringLiteral("the counter board answered ") + QString::number(status) + QStringLiteral(".");
}

} // namespace

bool FDisplayChannel::MeasureDarkOffset() {
    using namespace MNIDAQ;
    if (!m_s.QV) return false;
    const GreyedWhileWaiting waiting({m_doMeasure, m_ok});
    Log(QStringLiteral("DisplayChan.DOmeasure start"));

    // Which input counts S: the count mode of the monochromator scanned last.
    const QString selected = MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings\\SS"),
                                                  QStringLiteral("Selected"), ScanDefaults::Run("Selected"));
    const QString revMode = MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings\\SS\\") + selected,
                                                 QStringLiteral("RevMode"), ScanDefaults::Run("RevMode"));
    quint32 counter = 0, input = 0;
    if (revMode == QLatin1String("1")) {
        counter = ChannelCounter(1);
        input = ChannelInput(1);
    } else if (revMode == QLatin1String("0")) {
        counter = ChannelCounter(2);
        input = ChannelInput(2);
    }

    m_s.QV->SetShutter(EShutterValues::ShutterClosed);   // left closed afterwards
    m_s.QV->SetSCD_R_Units();
    m_s.QV->SetSCD_R_IntegrationTime(kDarkOffsetDwellSeconds);

    if (counter == 0) {
        DarkOffsetRefusal(QStringLiteral("the count mode kept for the monochromator (RevMode \"") + revMode +
                          QStringLiteral("\") names no counter."));
        return false;
    }
    // The counter counts the S input while counter 0's one 5 s pulse from the 100 kHz clock
    // gates it.
    if (const qint16 status = StartGatedCount(counter, input, 2, kDarkOffsetGateTicks); status != NoError) {
        DarkOffsetRefusal(DarkOffsetBoardAnswer(status));
        return false;
    }
    const qint16 dev = iNIDevice();
    const qint64 started = Clock::Current().MonotonicMs();
    for (;;) {
        quint32 armed = ArmedYes;
        const qint16 status = GPCTR_Watch(dev, Counter0, WatchArmed, armed);
        if (status != NoError) {
            DarkOffsetRefusal(DarkOffsetBoardAnswer(status));
            return false;
        }
        if (armed != ArmedYes) break;
        if (Clock::Current().MonotonicMs() - started > m_s.CounterTimeoutMs) {
            GPCTR_Control(dev, Counter0, ActionReset);
            DarkOffsetRefusal(QStringLiteral("the counter board did not finish its count in time."));
            return false;
        }
        if (m_s.Yield) m_s.Yield();
        else WaitUntil::Pause();
    }
    quint32 count = 0;
    if (const qint16 status = GPCTR_Watch(dev, counter, WatchCount, count); status != NoError) {
        DarkOffsetRefusal(DarkOffsetBoardAnswer(status));
        return false;
    }
    const double r = m_s.QV->SCD_R_Acquire();
    Log(QStringLiteral("DisplayChan.DOmeasure: S chan= ") + QString::number(count));
    Log(QStringLiteral("DisplayChan.DOmeasure: R chan= ") + Vb::CStr(r));
    // Per second; each box corrects its channel as it changes.
    m_schanDO->setValue(static_cast<double>(count) / kDarkOffsetDwellSeconds);
    m_rchanDO->setValue(r / kDarkOffsetDwellSeconds);
    return true;
}
