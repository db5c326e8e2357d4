// The hardware tree's light-source groups (Brevita LED source, Chromivo phosphorescence
// source, Tavorin laser), the laser status timer and the question that switches the LED
// output off.
#include "AFMain_DeviceWindows.h"
#include "HardwareTreeSupport.h"
#include "Prompt.h"
#include "Tool.h"
#include "ToolBarModel.h"

using namespace HwTree;

namespace {

// The laser group's nodes under the present card: the hub's TDC card sets the rate and delay
// itself, so with it the group shows the output alone.
QStringList TavorinNodeKeys(const AFMain& w) {
    if (TreeCardType(w) == DAQCardType::TDC) return {QStringLiteral("TAVOPOWER")};
    return {QStringLiteral("TAVORATE"), QStringLiteral("TAVODELAY"), QStringLiteral("TAVOPOWER")};
}

QString TavorinPowerImage(const QString& status) {
    return status == QLatin1String("On") ? QStringLiteral("POWERON") : QStringLiteral("POWEROFF");
}

// Writes what the laser does now into its group as built; a caption or picture that did not
// change is left alone, so a refresh at every point of a map redraws nothing.
void UpdateTavorinNodes(HardwareTreeModel& t, ITavorin& laser, const QString& group) {
    t.SetText(group, QStringLiteral("Excitation: ") + laser.ControllerName());
    if (t.Exists(QStringLiteral("TAVORATE")))
        t.SetText(QStringLiteral("TAVORATE"), QStringLiteral("Repetition Rate: ") + laser.RepetitionRateStr(99));
    if (t.Exists(QStringLiteral("TAVODELAY")))
        t.SetText(QStringLiteral("TAVODELAY"), QStringLiteral("Delay: ") + QString::number(laser.Delay()) + QStringLiteral(" ns"));
    const QString status = laser.Status();
    const QString power = QStringLiteral("TAVOPOWER");
    t.SetText(power, QStringLiteral("Enable: ") + status);
    const QString image = TavorinPowerImage(status);
    if (t.Node(power).Image != image) t.SetImage(power, image);
}

} // namespace

void AFMain::AddBrevitaNodes() {
    Log(QStringLiteral("AFMain.AddBrevitaNodes: ..."));
    HardwareTreeModel& t = HardwareTree();
    const QString group = QStringLiteral("BREVITA");
    try {
        const QString source =
            Vb::CStr(Setting(QStringLiteral("Settings\\Sources"), QStringLiteral("TCSPC_Source"), QStringLiteral("Brevita")));
        // Any earlier group goes first, so the new one ends up last.
        const QStringList keys = t.Keys();
        for (const QString& key : keys)
            if (key.compare(group, Qt::CaseInsensitive) == 0) {
                RemoveNodeGroup(group);
                break;
            }
        IKVHub& hub = Hub(*this);
        IQV* qv = QV(*this);
        const bool xenon = qv && qv->fBrisquelUSB() && TreeCardType(*this) == DAQCardType::TDC;
        if (source == QLatin1String("Brevita")) {
            t.Add(kRoot, group, QStringLiteral("Excitation: Brevita"), QStringLiteral("PLUS"));
            t.Add(group, QStringLiteral("BVRATE"), QStringLiteral("Repetition Rate: ") + hub.GetBVRateStr(), QStringLiteral("BVED_REP"));
            t.Add(group, QStringLiteral("BVDELAY"), QStringLiteral("Sync Delay: ") + QString::number(hub.BVDelay()) + QStringLiteral("ns"),
                  QStringLiteral("DELAY"));
            const bool on = hub.BVPowerOn();
            t.Add(group, QStringLiteral("BVPOWER"), on ? QStringLiteral("Output: On") : QStringLiteral("Output: Off"),
                  on ? QStringLiteral("POWERON") : QStringLiteral("POWEROFF"));
        } else if (source == QLatin1String("SolvaneCF")) {
            t.Add(kRoot, group, QStringLiteral("Excitatation: SolvaneCF"), QStringLiteral("PLUS"));
            t.Add(group, QStringLiteral("NOCTRL"), QStringLiteral("No options"));
        } else {
            // A custom source: the group is shown also beside the spectrometer optics, where
            // its only possible child is the xenon lamp.
            t.Add(kRoot, group, QStringLiteral("Excitation: Custom"), QStringLiteral("PLUS"));
            if (!qv || !xenon) t.Add(group, QStringLiteral("NOCTRL"), QStringLiteral("No options"));
        }
        if (xenon) {
            const bool on = qv->XePower();
            t.Add(group, QStringLiteral("QVXE"), QStringLiteral("Xenon lamp: ") + (on ? QStringLiteral("On") : QStringLiteral("Off")),
                  on ? QStringLiteral("POWERON") : QStringLiteral("POWEROFF"));
        }
        t.FinishGroup(group);
        Log(QStringLiteral("AFMain.AddBrevitaNodes: OK"));
    } catch (const AppError&) {
        // the group stays as far as it was built
    }
}

void AFMain::AddChromivoNodes() {
    HardwareTreeModel& t = HardwareTree();
    const QString group = QStringLiteral("CHROMIVO");
    try {
        Log(QStringLiteral("AFMain.AddChromivoNodes: ..."));
        ILightSource& ls = LightSource(*this);
        const QString source = ls.Source();
        if (t.Exists(group)) RemoveNodeGroup(group);
        t.Add(kRoot, group, QStringLiteral("Excitation: ") + source, QStringLiteral("PLUS"));
        const bool delay = ls.DelayEdit(), duration = ls.DurationEdit(), rate = ls.RateEdit();
        if (delay)
            t.Add(group, QStringLiteral("CVDELAY"), QStringLiteral("Delay: ") + QString::number(ls.Delay()) + QStringLiteral("%"),
                  QStringLiteral("DELAY"));
        if (duration)
            t.Add(group, QStringLiteral("CVDURATION"), QStringLiteral("Duration: ") + QString::number(ls.Duration()) + QStringLiteral("%"),
                  QStringLiteral("RANGE"));
        if (rate)
            t.Add(group, QStringLiteral("CVMAXRATE"),
                  QStringLiteral("Max Rate: ") +
                      Vb::CStr(Setting(QStringLiteral("Settings\\Sources"), QStringLiteral("PHOS_CustomMaxrate"), 0)) + QStringLiteral("Hz"),
                  QStringLiteral("RANGE"));
        if (!delay && !duration && !rate) t.Add(group, QStringLiteral("NOCTRL"), QStringLiteral("No options"));
        t.FinishGroup(group);
        Log(QStringLiteral("AFMain.AddChromivoNodes: OK"));
    } catch (const AppError& e) {
        Ui::Prompt::Current().MsgBox(e.Description, Ui::OKOnly);
    }
}

void AFMain::AddTavorinNodes() {
    HardwareTreeModel& t = HardwareTree();
    const QString group = QStringLiteral("TAVORIN");
    // The refresh calls this at every turn while the laser is connected: a group that is there
    // already, with the nodes the card calls for, is brought up to date where it stands, so it
    // shows what the laser does now (its rate after a new time range, its output) without the
    // tree changing shape.
    if (t.Exists(group) && t.Children(group) == TavorinNodeKeys(*this)) {
        try {
            ITavorin& laser = Tavorin(*this);
            if (laser.fConnected()) UpdateTavorinNodes(t, laser, group);
        } catch (const AppError& e) {
            Log(QStringLiteral("AFMain.AddTavorinNodes: ") + e.Description);
        }
        return;
    }
    Log(QStringLiteral("AFMain.AddTavorinNodes: ..."));
    try {
        ITavorin& laser = Tavorin(*this);
        if (laser.fConnected()) {
            // A group of another card's shape goes, and is built again for this one.
            if (t.Exists(group)) t.Remove(group);
            t.Add(kRoot, group, QStringLiteral("Excitation: ") + laser.ControllerName(), QStringLiteral("PLUS"));
            if (TreeCardType(*this) != DAQCardType::TDC) {
                t.Add(group, QStringLiteral("TAVORATE"), QStringLiteral("Repetition Rate: ") + laser.RepetitionRateStr(99),
                      QStringLiteral("BVED_REP"));
                t.Add(group, QStringLiteral("TAVODELAY"), QStringLiteral("Delay: ") + QString::number(laser.Delay()) + QStringLiteral(" ns"),
                      QStringLiteral("DELAY"));
            }
            const QString status = laser.Status();
            t.Add(group, QStringLiteral("TAVOPOWER"), QStringLiteral("Enable: ") + status, TavorinPowerImage(status));
            t.FinishGroup(group);
        }
        Log(QStringLiteral("AFMain.AddTavorinNodes: OK"));
    } catch (const AppError& e) {
        Log(QStringLiteral("AFMain.AddTavorinNodes: ") + e.Description);
    }
}

void AFMain::tmrTavorin_Timer() {
    // A timer event: every step that fails is skipped and the next one runs, and nothing may
    // reach the event loop. A laser that keeps failing would fail every second, so a failure
    // is logged only when it differs from the last one logged here; a tick without failures
    // forgets it.
    static QString lastFailure;
    bool anyFailed = false;
    const auto failed = [&anyFailed](const QString& what) {
        return [what, &anyFailed](const QString& error) {
            const QString line = QStringLiteral("AFMain.tmrTavorin_Timer: ") + what + QStringLiteral(": ") + error;
            if (line != lastFailure) Log(line, 1);
            lastFailure = line;
            anyFailed = true;
        };
    };
    HardwareTreeModel& t = HardwareTree();
    ITavorin& laser = Tavorin(*this);
    const QString power = QStringLiteral("TAVOPOWER");
    QString status;
    const bool statusRead = TryStep([&] { status = laser.Status(); }, failed(QStringLiteral("Status")));
    if (statusRead && t.Exists(power)) {
        TryStep([&] {
            t.SetText(power, QStringLiteral("Enable: ") + status);
            t.SetImage(power, status == QLatin1String("On") ? QStringLiteral("POWERON") : QStringLiteral("POWEROFF"));
        }, failed(power));
    }
    if (status == QLatin1String("Disconnected")) {
        TryStep([&] { if (t.Exists(QStringLiteral("TAVORIN"))) t.Remove(QStringLiteral("TAVORIN")); }, failed(QStringLiteral("TAVORIN")));
        TryStep([&] {
            if (abarMain)
                if (Tool* tool = abarMain->FindTool(QStringLiteral("ConnectTavorin")))
                    tool->SetCaption(QStringLiteral("&Connect ") + laser.ControllerName());
        }, failed(QStringLiteral("ConnectTavorin")));
    }
    if (status == QLatin1String("No head") && TreeCardType(*this) == DAQCardType::TDC) {
        bool connected = false;
        TryStep([&] { connected = laser.fConnected(); }, failed(QStringLiteral("fConnected")));
        if (connected) {
            TryStep([&] {
                if (t.Exists(QStringLiteral("TACRANGE")))
                    t.SetText(QStringLiteral("TACRANGE"), MeasurementRangeCaption(*this, LaserRange::Ignored));
            }, failed(QStringLiteral("TACRANGE")));
            TryStep([&] { DeviceWindows::SetRateForTimerange(*this); }, failed(QStringLiteral("SetRateForTimerange")));
        }
    }
    if (!anyFailed) lastFailure.clear();
}

void AFMain::TurnOffBrevita() {
    IKVHub& hub = Hub(*this);
    if (!hub.HubPresent() || !hub.BrevitaPresent()) return;
    if (!hub.BVPowerOn()) return;
    const int answer = Ui::Prompt::Current().MsgBox(
        QStringLiteral("The Brevita output is currently on.\r\n\r\nDo you want to turn it off?"), Ui::YesNo, QStringLiteral("Brevita Output"));
    if (answer == Ui::Yes) hub.SetBVPowerOn(false);
}
