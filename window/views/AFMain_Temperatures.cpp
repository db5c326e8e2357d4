// The two temperature panels of the main status bar: TEMP follows the temperature controller
// (with its position relative to the target), THERMO the hub's sample thermometer. Each new
// reading blinks the panel's icon green, then red. Also the receive side of the cryostat's
// serial line (TempCOM), which hands the bytes to the replies' framing the cryostat driver reads.
#include "AFMain.h"
#include "ErrorBoundary.h"
#include "MDebug.h"
#include "StatusPanelBar.h"
#include "UserWaits.h"
#include "Vb.h"
#include "WindowInstruments.h"
#include <QTimer>
#include <cmath>

using namespace Vb;

namespace {

const QString kUnit = QStringLiteral(" °C ");
const QString kTemp = QStringLiteral("TEMP");
const QString kThermo = QStringLiteral("THERMO");
constexpr int kBlinkMs = 150;
constexpr qint32 kCommEvReceive = 2;

StatusPanel* MainPanel(AFMain& w, const QString& key) { return w.sbarMain ? w.sbarMain->Panel(key) : nullptr; }

} // namespace

void AFMain::TempControl_Temperature(float rTemp) {
    ITempControl* tc = TempControl(*this);
    const bool withTarget = tc && tc->RaiseTargetEvent();
    const float target = tc ? tc->TargetTemp() : 0.0f;
    QString text = CStr(rTemp) + kUnit;
    if (withTarget) {
        if (rTemp < target) text += QStringLiteral("(below target)");
        else if (rTemp > target) text += QStringLiteral("(above target)");
        else text += QStringLiteral("(target reached)");
    }
    if (StatusPanel* p = MainPanel(*this, kTemp)) p->SetText(text);
    BlinkTempPanel(kTemp);
    // Leaving the band around the target re-arms the one log line of the next arrival.
    if (tc && std::fabs(static_cast<double>(rTemp) - static_cast<double>(target)) > 0.5) fTargetReachedLogged = false;
}

void AFMain::TempControl_TargetReached(float rTemp) {
    if (fTargetReachedLogged) return;
    MDebug::LogMessage(QStringLiteral("AFMain.TempControl_TargetReached: ") + CStr(rTemp), MDebug::Information);
    fTargetReachedLogged = true;
}

void AFMain::tmrSampleThermo_Timer() {
    IKVHub& hub = Hub(*this);
    // The hub link stops this timer for its exchanges; should a tick still meet one, reading
    // the thermometer would interleave two commands on the line, so this tick is dropped.
    if (hub.SendStringActive()) {
        MDebug::LogMessage(QStringLiteral("AFMain.tmrSampleThermo_Timer: a hub command exchange is under way, "
                                          "this thermometer reading is skipped"),
                           MDebug::Warning);
        return;
    }
    // Nor under a window that waits for the user: the reading's reply would be waited for
    // beneath it. The tick is dropped; the next one after the window has gone reads again.
    if (UserWaits::AWindowWaitsForTheUser()) {
        if (!fThermoWaitsForAWindow)
            MDebug::Log(QStringLiteral("AFMain.tmrSampleThermo_Timer: a window waits for the user, "
                                       "the thermometer is read after it"));
        fThermoWaitsForAWindow = true;
        return;
    }
    fThermoWaitsForAWindow = false;
    const float t = hub.GetSampleTemp();
    StatusPanel* p = MainPanel(*this, kThermo);
    if (!p) return;
    if (std::fabs(t) > 0.5f) p->SetText(QStringLiteral(" ") + CStr(t) + kUnit);
    else p->SetText(QStringLiteral(" No reading "));
    if (!p->Visible()) p->SetVisible(true);
    BlinkTempPanel(kThermo);
}

void AFMain::BlinkTempPanel(const QString& panelKey) {
    if (StatusPanel* p = MainPanel(*this, panelKey)) p->SetIcon(IconPicture(QStringLiteral("TEMP_GREEN")));
    // The red half follows from a single-shot timer, so the window keeps working meanwhile.
    QTimer*& timer = panelKey == kThermo ? tmrThermoBlink : tmrTempBlink;
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(kBlinkMs);
        const QString key = panelKey;
        connect(timer, &QTimer::timeout, this,
                [this, key] { ErrorBoundary::Run(QStringLiteral("AFMain.EndTempBlink"), [&] { EndTempBlink(key); }); });
    }
    timer->start();
}

void AFMain::EndTempBlink(const QString& panelKey) {
    if (StatusPanel* p = MainPanel(*this, panelKey)) p->SetIcon(IconPicture(QStringLiteral("TEMP_RED")));
}

void AFMain::TempCOM_ClearReply() { TempReplies->Clear(); }

void AFMain::TempCOM_OnComm(qint32 commEvent, const QByteArray& input) {
    if (commEvent != kCommEvReceive) return;
    TempReplies->Take(input);
}
