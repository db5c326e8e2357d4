// What the TCSPC modes share in the window: the time per channel shown in the TCAL panel
// (UpdateTCalValue) and the time-expander window markers (ShowBiasAmpLimits).
#include "AFMain.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "IGraph.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MeasurementTree.h"
#include "Prompt.h"
#include "StatusPanelBar.h"
#include "Tool.h"
#include "ToolBarModel.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "WindowInstruments.h"
#include <cmath>

namespace {

using MDebug::Log;

QString TcspcSetting(const QString& section, const QString& key, const QVariant& def) {
    return MGlobals::GetSetting(VersionInfo::Title(), section, key, def);
}

} // namespace

// Picks the unit and the number of decimals from c itself, then shows c scaled to 4096 channels:
// c=2.5 at adcSize 1024 gives the value 10.0, still with two decimals, in ns/ch. An adcSize of 0
// or less makes the scale 0, so the figure shows 0.
QString AFMain::TCalPanelText(double c, qint32 adcSize) {
    const double scale = adcSize > 0 ? 4096.0 / adcSize : 0.0;
    double value = c * scale;
    QString unit = QStringLiteral("ns/ch");
    int decimals;
    if (c < 1.0) decimals = 3;
    else if (c < 10.0) decimals = 2;
    else if (c < 100.0) decimals = 1;
    else if (c < 1000.0) decimals = 0;
    else if (c < 1000000.0) {
        // From 1000 on, the figure goes to microseconds: c=5000 at 4096 channels shows 5.000
        // us/ch.
        value = c / 1000.0 * scale;
        unit = QStringLiteral("us/ch");
        decimals = c < 10000.0 ? 3 : (c < 100000.0 ? 2 : 1);
    } else {
        value = c / 1000000.0 * scale;
        unit = QStringLiteral("ms/ch");
        decimals = 2;
    }
    const QString pattern = decimals == 0 ? QStringLiteral("#,##0")
                                          : QStringLiteral("#,##0.") + QString(decimals, QLatin1Char('0'));
    return QStringLiteral("TCal: ") + Vb::Format(value, pattern) + unit;
}

// Returns the time per channel for 4096 channels, or 0 with no card or with a card without
// channels; the TCAL panel, where it exists, is written in every case.
float AFMain::UpdateTCalValue() {
    const qint32 adcSize = DAQCard ? DAQCard->ADCSize() : 0;
    // The width of a channel comes from what took the range (the card's own range index), at
    // the card's number of channels; the panel gives it for 4096 channels.
    ITimeRangeTarget* target = TimeRange(*this);
    const double perChannel = target ? target->NsPerChannel() : 0.0;
    // c is the width at the card's own number of channels: 0.05 ns/ch from the target at 1024
    // channels gives c=0.0125, and the result undoes that scale back to 0.05.
    float c = adcSize > 0 ? static_cast<float>(perChannel * adcSize / 4096.0) : 0.0f;

    float result = 0.0f;
    if (!DAQCard) {
        Log(QStringLiteral("AFMain.UpdateTCalValue: no acquisition card"), MDebug::Warning);
    } else if (adcSize <= 0) {
        // A card without channels has no time per channel; refuse rather than divide by zero.
        Log(QStringLiteral("AFMain.UpdateTCalValue: invalid ADC size: ") + Vb::CStr(adcSize), MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("The time per channel cannot be calculated: the ADC size is ") +
                                         Vb::CStr(adcSize) + QStringLiteral("."),
                                     Ui::Exclamation, QStringLiteral("Time Calibration"));
        c = 0.0f;
    } else {
        result = static_cast<float>(static_cast<double>(c) * 4096.0 / adcSize);
    }
    // With no usable size the panel is handed 4096, so c (then 0) shows unscaled as a zero figure
    // in ns/ch.
    if (sbarMain)
        if (StatusPanel* p = sbarMain->Panel(QStringLiteral("TCAL")))
            p->SetText(TCalPanelText(c, adcSize > 0 ? adcSize : 4096));
    return result;
}

// Turns the low and high percentages into channel numbers; reversed mirrors them from the top end,
// so the low limit comes from hi. With 4096 channels at 50 and 60 percent this gives 2048 and
// 2458, and reversed 1638 and 2048.
void AFMain::BiasAmpLimits(qint32 channels, double lo, double hi, bool reversed, qint32& biasLo, qint32& biasHi) {
    // Halves go to the even neighbour (the default rounding mode).
    const auto whole = [](double v) { return static_cast<qint32>(std::nearbyint(v)); };
    const float n = static_cast<float>(channels);
    if (reversed) {
        biasLo = whole(n * (100.0f - static_cast<float>(hi)) / 100.0f);
        biasHi = whole(n * (100.0f - static_cast<float>(lo)) / 100.0f);
    } else {
        biasLo = whole(n * static_cast<float>(lo) / 100.0f);
        biasHi = whole(n * static_cast<float>(hi) / 100.0f);
    }
}

void AFMain::ShowBiasAmpLimits() {
    // Needs a hub. The percentages default to 50 and 60, and with no card the channel count of 0
    // puts both markers at channel 0.
    if (!Hub(*this).HubPresent()) return;
    const float lo = static_cast<float>(Vb::Val(TcspcSetting(QStringLiteral("KVHub\\BiasedAmp"), QStringLiteral("LoPercent"), 50)));
    const float hi = static_cast<float>(Vb::Val(TcspcSetting(QStringLiteral("KVHub\\BiasedAmp"), QStringLiteral("HiPercent"), 60)));
    const qint32 n = DAQCard ? DAQCard->DataSize() : 0;
    const bool reversed = fReverseX;
    qint32 biasLo = 0, biasHi = 0;
    BiasAmpLimits(n, lo, hi, reversed, biasLo, biasHi);
    if (!cwgGraph) return;
    IGraphAxis& x = cwgGraph->XAxis();
    // Updates the marker of that name (pairs are numbered from 1) or adds it, so a second call
    // moves the markers rather than adding copies.
    const auto place = [&x](const QString& name, double value) {
        for (int i = 1; i <= x.ValuePairCount(); ++i)
            if (x.ValuePairName(i) == name) {
                x.SetValuePairValue(i, value);
                return;
            }
        x.AddValuePair(name, value);
    };
    place(QStringLiteral("BIASLO"), biasLo);
    place(QStringLiteral("BIASHI"), biasHi);
    x.SetValuePairsVisible(true);
}
