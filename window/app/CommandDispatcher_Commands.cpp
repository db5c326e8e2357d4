// The longer commands of the dispatcher: Start and Stop by mode, the laser connection, the
// rate meters, the graph's scale and style, the width report, the ADC size, new plots,
// Abort and Finish, the analysis program, Rename, comments, reversal of one item, the
// steady-state channels and the smart settings.
#include "CommandDispatcher.h"
#include "TresDocument.h"
#include "RunEnding.h"
#include "RunGuard.h"
#include "AFMain_ModeHost.h"
#include "Mode.h"
#include "ModeTable.h"

#include "AFMain.h"
#include "AFMain_TreeAccess.h"
#include "AFMain_Tres.h"
#include "AFMain_DeviceWindows.h"
#include "AFMain_McsParams.h"
#include "HardwareTreeModel.h"
#include "HardwareTreeSupport.h"
#include "MCdlg.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "WindowInstruments.h"
#include "ITDCCardRole.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FItemProperties.h"
#include "FTRES3D.h"
#include "FTreeItemDescription.h"
#include <QPlainTextEdit>
#include "ICelvista.h"
#include "IGraph.h"
#include "IInstrumentObjects.h"
#include "IKVHub.h"
#include "ITavorin.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "MGlobalsRoutines.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MRegistryUtil.h"
#include "OwnFileRead.h"
#include "MShellExecute.h"
#include "MTVOverlay.h"
#include "MainWindowHost.h"
#include "MeasurementTree.h"
#include "Prompt.h"
#include "WavelengthPlot.h"
#include "StatusPanelBar.h"
#include "Tool.h"
#include "TresDataSet.h"
#include "ToolBarModel.h"
#include "VersionInfo.h"
#include "Vb.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QTimer>
#include <QTreeWidget>
#include <cmath>

namespace {

using MDebug::Log;

// Both of Start's refusals come here (another operation holds the run guard, or the smart settings
// were not applied), so both log the same warning and show the same box.
void RefuseStartWhileBusy() {
    Log(QStringLiteral("AFMain.abarMain_ToolClick: another operation is running, the acquisition is not started"),
        MDebug::Warning);
    Ui::Prompt::Current().MsgBox(QStringLiteral("The acquisition cannot start while another operation is running."),
                                 Ui::Information, QStringLiteral("Start Data Acquisition"));
}

} // namespace

// ---- Start and Stop

CommandDispatcher::EndStep CommandDispatcher::Start(Tool& tool) {
    // A hardware action (a device move, a hub setting being sent) or a run holds the run guard
    // and waits with the event loop running: a Start arriving meanwhile is refused.
    if (RunGuard::IsActive()) {
        // Returns before the Start tool is disabled and asks no end step, so the bar and the
        // status text stay as they were.
        RefuseStartWhileBusy();
        return EndStep::None;
    }
    // Start is disabled before the smart settings and the mode's run, which may wait with the
    // event loop running, so a second click cannot arrive meanwhile. The exits that start nothing
    // here (a throw, settings not applied) enable it again.
    tool.SetEnabled(false);
    // The turret scan sets each sample's optics itself.
    if (!PresentRow(m_window).OverTurretPositions) {
        // Only the current item's kind decides: a Decay item applies smart set 1 when fSmartDecays
        // is on, a Prompt item applies set 2 when fSmartPrompts is on. Any other kind, or no
        // stored item, leaves applied true and goes straight to the mode.
        if (auto item = StoredItem(m_window, m_window.hCurrentItem)) {
            bool applied = true;
            try {
                if (item->ItemType() == TreeItemType::Decay && m_window.fSmartDecays)
                    applied = m_window.UseSmartSettings(1);
                else if (item->ItemType() == TreeItemType::Prompt && m_window.fSmartPrompts)
                    applied = m_window.UseSmartSettings(2);
            } catch (...) {
                // A device that failed to move is reported by the command; no acquisition
                // starts, and Start can be clicked again.
                tool.SetEnabled(true);
                // Rethrown after Start is enabled again, so whoever called the command reports the
                // device failure.
                throw;
            }
            // Something began while the smart settings' warning was up: the optics are not
            // where this item's kind wants them, so nothing starts.
            if (!applied) {
                // The Start tool comes back first, then the same refusal as a busy guard.
                tool.SetEnabled(true);
                RefuseStartWhileBusy();
                return EndStep::None;
            }
        }
    }
    // The mode's run; it hands back what is left of the command's end step.
    const std::shared_ptr<Mode> mode = ActiveMode(m_window);
    // None and BarOnly return at once and skip the hardware tree refresh; the mode keeps Start
    // disabled in those cases. GiveStartBack enables Start again and then, like Full, refreshes
    // the tree and asks the full end step.
    switch (mode->Start()) {
    case Mode::StartEnd::None:
        return EndStep::None;
    case Mode::StartEnd::BarOnly:
        return EndStep::BarOnly;
    case Mode::StartEnd::GiveStartBack:
        tool.SetEnabled(true);
        break;
    case Mode::StartEnd::Full:
        break;
    }
    // Done only after the mode has started (or given Start back), so the tree shows the state the
    // run left.
    m_window.UpdateHardwareTree();
    return EndStep::Full;
}

CommandDispatcher::EndStep CommandDispatcher::Stop(Tool& tool) {
    // Stop is disabled first, and this method never enables it again.
    tool.SetEnabled(false);
    // Without the main bar the offered end cannot be read, so a mode whose Stop ends the run then
    // always takes the run's end before its own Stop.
    const std::shared_ptr<Mode> mode = ActiveMode(m_window);
    // Where the Stop is the run's end, the run's end is taken before the mode hears of it: a
    // step the run is between (a device move, a wait) starts no acquisition after it. Under the
    // Abort/Finish band the Stop halts only the acquisition under way and the run goes on.
    if (mode->StopEndsTheRun() && (!m_window.abarMain || RunEnding::Offered(*m_window.abarMain) == RunEnding::Road::Stop))
        RunGuard::AskEnd();
    // The tree is refreshed whatever the mode answers; only BarOnly narrows the end step, and any
    // other answer gives Full.
    const Mode::StopEnd end = mode->Stop();
    m_window.UpdateHardwareTree();
    return end == Mode::StopEnd::BarOnly ? EndStep::BarOnly : EndStep::Full;
}

// ---- Instrument

void CommandDispatcher::LaserConnection(Tool& tool) {
    // Without instruments or a laser driver the click does nothing here; the command's
    // NeedsLaserDriver reason covers that case for the bar.
    ITavorin* laser = m_window.Instruments ? m_window.Instruments->Tavorin() : nullptr;
    if (!laser) return;
    // The tool toggles: a connected laser is disconnected, otherwise connected. The caption's &
    // marks the mnemonic letter for each state.
    if (laser->fConnected()) {
        // The range the laser's rate was set for goes with the laser: the node shows the
        // present time range again.
        HardwareTreeModel& tree = m_window.HardwareTree();
        // Only a laser that set a range (EffectiveRange above 0), and only when the TACRANGE node
        // exists, has the node rewritten. The caption is built with the laser's range ignored.
        if (laser->EffectiveRange() > 0 && tree.Exists(QStringLiteral("TACRANGE")))
            tree.SetText(QStringLiteral("TACRANGE"), HwTree::MeasurementRangeCaption(m_window, HwTree::LaserRange::Ignored));
        // The laser disconnects before its caption changes and its nodes go.
        laser->Disconnect();
        tool.SetCaption(QStringLiteral("&Connect ") + laser->ControllerName());
        m_window.RemoveNodeGroup(QStringLiteral("TAVORIN"));
        return;
    }
    // Connect can fail without throwing. fConnected is read again, and on failure the caption, the
    // nodes and the rate stay as for a disconnected laser.
    laser->Connect();
    if (!laser->fConnected()) return;
    tool.SetCaption(QStringLiteral("Dis&connect ") + laser->ControllerName());
    m_window.AddTavorinNodes();
    // The rate is set after the TAVORIN nodes exist, from the present time range.
    DeviceWindows::SetRateForTimerange(m_window);
    // The laser takes the LED's place in the tree, but a lit LED keeps its node until it is
    // switched off there.
    IKVHub* hub = m_window.Instruments->KVHub();
    // Instruments is not checked again: the laser came from it above, so it is there.
    if (!(hub && hub->BrevitaPresent() && hub->BVPowerOn())) m_window.RemoveNodeGroup(QStringLiteral("BREVITA"));
}

namespace {

// What an import skipped besides the values it took, and why, as the box of an import that
// takes nothing says it; nothing when it skipped nothing.
QString SkippedSentence(const QString& skipped) {
    // With nothing skipped the message gets no extra sentence. Skipped "2 values" gives "...Not
    // all of the file was loaded: 2 values. Those were skipped; ...".
    if (skipped.isEmpty()) return QString();
    return QStringLiteral("\r\n\r\nNot all of the file was loaded: ") + skipped +
           QStringLiteral(". Those were skipped; the log names the lines skipped.");
}

} // namespace

// Cancel, or a name that is only blanks after trimming, returns before the folder is remembered or
// anything is read.
void CommandDispatcher::LoadRegistryFile() {
    Ui::FileRequest request;
    // The filter is in "description|pattern" form.
    request.Filter = QStringLiteral("Registry file (*.reg)|*.reg");
    request.Flags = Ui::FileMustExist | Ui::PathMustExist | Ui::HideReadOnly;
    // Where registry files were last loaded from, not whatever the working folder is.
    request.InitialDir = MCdlg::StartFolder(QStringLiteral("reg"));
    const std::optional<QString> chosen = Ui::Prompt::Current().OpenFile(request);
    const QString name = chosen ? chosen->trimmed() : QString();
    if (name.isEmpty()) return;
    // The folder is remembered before the import, so it is remembered even when the load fails.
    MCdlg::RememberFolder(QStringLiteral("reg"), name);
    QString reason, skipped;
    bool held = false;
    // Three outcomes. False shows a failure box. True with held means the values apply to this run
    // only, and reason says why. True otherwise asks for a restart. In every case skipped names
    // what was left out.
    if (!MRegistryUtil::LoadV5RegFile(name, &reason, &held, &skipped)) {
        // What stands at the name instead of a file (a pipe, a device, a socket) is refused in
        // the box every other reader gives it: the file, what it is, and what became of it.
        if (const QString notAFile = OwnFileRead::NotAFile(name); !notAFile.isEmpty())
            Ui::Prompt::Current().MsgBox(QStringLiteral("The file ") + QDir::toNativeSeparators(name) +
                                             QStringLiteral(" could not be opened: it is ") + notAFile +
                                             QStringLiteral(", not a file.\r\n\r\nThe settings are as they were."),
                                         Ui::Exclamation, QStringLiteral("Load Registry File"));
        else
            Ui::Prompt::Current().MsgBox(QStringLiteral("Error updating registry\r\n\r\n") + reason);
    } else if (held) {
        // Settings the user may not write hold the file's values for this run only, the first
        // import and any after it alike: said as the chooser says it of a configuration.
        Ui::Prompt::Current().MsgBox(QStringLiteral("The settings in ") + QDir::toNativeSeparators(name) +
                                         QStringLiteral(" are used for this run, but they will not be kept for the next start: ") + reason +
                                         QLatin1Char('.') + SkippedSentence(skipped),
                                     Ui::Exclamation, VersionInfo::Title());
    } else {
        // Without skips the restart message has no full stop; with skips it gets one before the
        // skipped sentence.
        Ui::Prompt::Current().MsgBox(skipped.isEmpty() ? QStringLiteral("Registry updated, please restart Kestrova")
                                                       : QStringLiteral("Registry updated, please restart Kestrova.") + SkippedSentence(skipped));
    }
}

// The manual calibration always lives at TCalTable(1). TACRangeIndex is set to 1 before the box,
// so it stays 1 even when the user cancels.
void CommandDispatcher::EditTCal() {
    MGlobals::TACRangeIndex = 1;
    // The box shows the stored value at index 1 as its default.
    const std::optional<QString> answer = Ui::Prompt::Current().InputBox(
        QStringLiteral("Please enter the time calibration value in ns/ch"), QStringLiteral("Edit Time Calibration"),
        Vb::CStr(MGlobals::TCalTable(1)));
    // Cancel (no answer) and an empty answer both leave the calibration as it was.
    if (!answer || answer->isEmpty()) return;
    // A calibration that is not a number, or is 0 or less, would make every time on the screen
    // wrong (with 0 the ns scale disappears altogether).
    float value = -1.0f;
    // Only AppError is caught. A text CSng cannot read keeps the -1 sentinel, which the check
    // below refuses; any other exception passes on.
    try {
        value = Vb::CSng(answer->trimmed());
    } catch (const AppError&) {
        value = -1.0f;
    }
    // isfinite also refuses infinity and NaN. For example "0" and "-2" are refused, and "0.05" is
    // taken.
    if (!std::isfinite(value) || value <= 0.0f) {
        Log(QStringLiteral("AFMain.abarMain_ToolClick: EditTCal refused \"") + *answer + QStringLiteral("\""), MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("\"") + *answer +
                                         QStringLiteral("\" is not a time calibration. Please enter a number of ns per channel."),
                                     Ui::Exclamation, QStringLiteral("Edit Time Calibration"));
        return;
    }
    // The value is stored at index 1 and saved as ManualTCal. The TCAL panel and the info bar are
    // then redrawn with it.
    MGlobals::TCalTable(MGlobals::TACRangeIndex) = static_cast<float>(value);
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings"), QStringLiteral("ManualTCal"),
                          MGlobals::TCalTable(MGlobals::TACRangeIndex));
    RefreshTCalPanel();
    m_window.UpdateInfoBar();
}

void CommandDispatcher::SetADC() {
    // Without a card, cardType is -1, so the box below refuses it like any other card that is not
    // DAQCardType::Trump.
    const qint32 cardType = m_window.DAQCard ? m_window.DAQCard->cardType() : -1;
    Ui::Prompt& prompt = Ui::Prompt::Current();
    // Card types other than DAQCardType::Trump get the refusal and the ADC size is left as it was.
    if (cardType != DAQCardType::Trump) {
        prompt.MsgBox(QStringLiteral("This function only works with Trump cards!"), Ui::Exclamation,
                      QStringLiteral("Set ADC Size"));
        return;
    }
    // The accepted sizes, 0 among them, are the ones the prompt lists.
    static const QList<qint32> sizes{0, 256, 512, 1024, 2048, 4096, 8192};
    qint32 size = 0;
    // The box repeats until a listed size or Cancel. For example "300" shows the invalid box and
    // asks again. Each box shows the card's present DataSize as its default.
    for (;;) {
        const std::optional<QString> answer =
            prompt.InputBox(QStringLiteral("Please enter req'd ADC size [0, 256, 512, 1024, 2048, 4096, 8192]"),
                            QStringLiteral("Select ADC Size"), QString::number(m_window.DAQCard->DataSize()));
        // Cancel leaves the ADC size as it is.
        if (!answer) return;
        // The answer is read by Vb::Val and Vb::CInt and then checked against the list.
        size = Vb::CInt(Vb::Val(*answer));
        if (sizes.contains(size)) break;
        prompt.MsgBox(QStringLiteral("Invalid ADC size, try again!"), Ui::Exclamation, QStringLiteral("Set ADC Size"));
    }
    // The card hands the size to the driver.
    m_window.DAQCard->setADCSize(static_cast<qint16>(size));
    m_window.ZoomFull(-1);
}

// ---- Rate meters

void CommandDispatcher::StartBGRate(Tool& tool) {
    // Start is disabled and StopBGRate enabled before the meters start, so the two tools stay
    // opposite.
    tool.SetEnabled(false);
    if (Tool* stop = FindTool(QStringLiteral("StopBGRate"))) stop->SetEnabled(true);
    // Without the rate bar each panel step is skipped, but the meters still start.
    auto panel = [&](const QString& key) -> StatusPanel* { return m_window.sbarRate ? m_window.sbarRate->Panel(key) : nullptr; };
    // The string names the channels to start. In each branch its digits match the RATE panels left
    // visible, for example "123" with RATE4 to RATE6 hidden on a TDC card.
    auto start = [&](const QString& channels) {
        QString text = channels;
        m_window.StartBGRate(text);
    };
    // In modes whose rates follow the MCS count mode, count mode 1 uses one meter, shown in RATE2
    // as the start rate. Any other count mode shows start in RATE1 and stop in RATE2. The return
    // keeps the card branch below out.
    if (PresentRow(m_window).RatesByMcsCountMode) {
        const qint32 countMode = m_window.iMCSCountMode;
        if (countMode == 1) {
            if (StatusPanel* p = panel(QStringLiteral("RATE1"))) p->SetVisible(false);
            if (StatusPanel* p = panel(QStringLiteral("RATE2"))) p->SetText(QStringLiteral("Start Rate: 0"));
            start(QStringLiteral("2"));
        } else {
            if (StatusPanel* p = panel(QStringLiteral("RATE1"))) {
                p->SetText(QStringLiteral("Start Rate: 0"));
                p->SetVisible(true);
            }
            if (StatusPanel* p = panel(QStringLiteral("RATE2"))) p->SetText(QStringLiteral("Stop Rate: 0"));
            start(QStringLiteral("12"));
        }
        return;
    }
    // Other modes go by card: a TDC card starts three channels and hides RATE4 to RATE6, and any
    // other card, or none (-1), starts six.
    const qint32 cardType = m_window.DAQCard ? m_window.DAQCard->cardType() : -1;
    if (cardType == DAQCardType::TDC) {
        start(QStringLiteral("123"));
        for (const char* k : {"RATE4", "RATE5", "RATE6"})
            if (StatusPanel* p = panel(QString::fromLatin1(k))) p->SetVisible(false);
    } else {
        start(QStringLiteral("123456"));
    }
}

// The check flips even when there is no rate bar.
void CommandDispatcher::ToggleRatePanel(Tool& tool) {
    tool.SetChecked(!tool.Checked());
    if (!m_window.sbarRate) return;
    // The tool name's last character picks the panel: a tool whose name ends in 3 shows or hides
    // RATE3. The whole bar hides once no panel is visible, and Resize lays the window out again.
    if (StatusPanel* p = m_window.sbarRate->Panel(QStringLiteral("RATE") + tool.Name().right(1))) p->SetVisible(tool.Checked());
    m_window.sbarRate->setVisible(m_window.sbarRate->AnyPanelVisible());
    m_window.Resize();
}

void CommandDispatcher::ForegroundRatemeters() {
    // Both pauses below need the host's timer. The card names "TDC" and "6602" exclude each other,
    // so at most one branch applies.
    IKVHub* hub = m_window.Instruments ? m_window.Instruments->KVHub() : nullptr;
    // The TDC card over USB cannot serve both rate meters: the background one pauses while the
    // foreground window is open.
    QTimer* timer = m_host ? m_host->tmrBGRate : nullptr;
    const bool tdcOverUSB = timer && m_host->sRatemeterCard == QLatin1String("TDC") && hub && hub->fHubIsUSB();
    qint32 interval = 0;
    if (tdcOverUSB) {
        // The interval is kept only when the timer was running. Otherwise it is 0, and 0 keeps the
        // timer stopped afterwards.
        interval = timer->isActive() ? timer->interval() : 0;
        timer->stop();
    }
    // The window sets the counter board's counters up for its own intervals: the background
    // meters leave them alone meanwhile and arm them afresh afterwards.
    const bool counterBoard = timer && m_host->sRatemeterCard == QLatin1String("6602") && m_window.fRatemetersOn;
    // For the counter board the timer stops during the window, and RestartBGRate arms the counters
    // afresh after it closes.
    if (counterBoard) timer->stop();
    ShowRatemeters();
    if (counterBoard) m_window.RestartBGRate();
    // After the modal window: an interval of 0 leaves the background meter stopped, and any other
    // interval restarts it as it was.
    if (tdcOverUSB) {
        if (interval <= 0) {
            timer->stop();
        } else {
            timer->setInterval(interval);
            timer->start();
        }
        // The card's integration time follows the restored interval: 100 gives 0, 1000 gives 1 and
        // 10000 gives 2. Any other interval leaves it unchanged.
        if (ITDCCardRole* tdc = m_window.DAQCard ? m_window.DAQCard->TDCCard() : nullptr) {
            if (interval == 100) tdc->SetIntegrationTime(0);
            else if (interval == 1000) tdc->SetIntegrationTime(1);
            else if (interval == 10000) tdc->SetIntegrationTime(2);
        }
    }
}

// ---- Graph

void CommandDispatcher::AllTraces(Tool& tool) {
    // The flag follows the flipped check. Plot-1 to Plot-16, where they exist, are shown or hidden
    // with it. ClickCurrentItem then draws the current item again under the new setting.
    tool.SetChecked(!tool.Checked());
    if (m_window.DAQCard) m_window.DAQCard->ResetMaxFlag();
    m_window.fAllTraces = tool.Checked();
    if (IGraph* g = m_window.cwgGraph) {
        for (int n = 1; n <= 16; ++n) {
            const QString name = QStringLiteral("Plot-") + QString::number(n);
            if (g->HasPlot(name)) g->Plot(name).SetVisible(m_window.fAllTraces);
        }
    }
    ClickCurrentItem();
}

void CommandDispatcher::LogLin() {
    // Without a graph the scale is left as it was.
    IGraph* g = m_window.cwgGraph;
    if (!g) return;
    // The graph is hidden during the changes and shown once at the end, so it is drawn once with
    // the new axis.
    g->SetVisible(false);
    IGraphAxis& y = g->YAxis();
    y.SetLog(!y.Log());
    if (m_window.DAQCard) m_window.DAQCard->ResetMaxFlag();
    // The 3D view's Z scale follows only when that view is open and visible.
    if (auto* view = qobject_cast<FTRES3D*>(WindowTres(m_window).TRES3DWindow()); view && view->isVisible()) view->SetIsZLog(y.Log());
    // Autoscaling runs first. With all traces it runs again; otherwise the maximum comes from
    // GetMax(-1), and in SAFE mode it is fitted to the paired item.
    y.AutoScaleNow();
    if (m_window.fAllTraces) {
        y.AutoScaleNow();
    } else {
        y.SetMaximum(m_window.GetMax(-1));
        if (m_window.fSAFEMode) m_window.FitYToPairedItem();
    }
    // A log axis starts at 1, because a log scale cannot show 0.
    if (y.Log()) y.SetMinimum(1);
    g->SetVisible(true);
}

void CommandDispatcher::WidthReport() {
    // c is the width in channels. The row's WidthChannelTime picks how one channel becomes
    // nanoseconds, and without a stored item ns stays 0.
    const float c = m_window.FwHm();
    using ChannelTime = ModeRow::ChannelTime;
    const ChannelTime channelTime = PresentRow(m_window).WidthChannelTime;
    auto item = StoredItem(m_window, m_window.hCurrentItem);
    double ns = 0.0;
    if (channelTime == ChannelTime::CounterDwell) {
        if (item) {
            static const QHash<QString, double> unit{{QStringLiteral("ns"), 1.0}, {QStringLiteral("us"), 1e3},
                                                     {QStringLiteral("ms"), 1e6}, {QStringLiteral("s"), 1e9}};
            // The dwell time is scaled by its unit to ns. A dwell of 5 us and c = 4 gives 5 × 1e3
            // × 4 = 20000 ns. An unknown unit gives 0.
            ns = item->MCS_iDwellTime * unit.value(item->MCS_sDwellUnits, 0.0) * c;
        }
    } else if (channelTime == ChannelTime::FastDwell) {
        if (item) ns = McsParams::GetFastMCSCal(m_window.fastMCSmode, item->FMCS_iDwellIndex) * c;
    } else if (channelTime == ChannelTime::MCA3Dwell) {
        // A dwell index of 4 and c = 10 gives 25 × 4 × 10 = 1000 ns.
        if (item) ns = 25.0 * item->MCA3MCS_lDwellIndex * c;
    } else if (item) {
        const qint32 cardType = m_window.DAQCard ? m_window.DAQCard->cardType() : -1;
        double perChannel = 0.0;
        // A TDC card uses the item's own TCal. Other cards use the table at TACRangeIndex, or 0
        // outside its bounds, corrected for the biased amplifier.
        if (cardType == DAQCardType::TDC) {
            perChannel = item->TCal();
        } else {
            const qint16 i = MGlobals::TACRangeIndex;
            if (i >= MGlobals::TCalTable.LBound() && i <= MGlobals::TCalTable.UBound()) perChannel = MGlobals::TCalTable(i);
            IKVHub* hub = m_window.Instruments ? m_window.Instruments->KVHub() : nullptr;
            const bool ampOn = hub && hub->BiasedAmpOn();
            const double divider = MGlobals::BiasedAmpDivider;
            // An item measured with the amplifier on that is now off divides by the divider
            // (skipped for 0). One measured off while the hub's amplifier is now on multiplies.
            // For example 0.05 ns/ch, divider 2 and c = 10 give 0.025 × 10 = 0.25 ns.
            if (item->fBiasedAmpWasOn && !ampOn) {
                if (divider != 0.0) perChannel /= divider;
            } else if (!item->fBiasedAmpWasOn && hub && hub->HubPresent() && ampOn) {
                perChannel *= divider;
            }
        }
        ns = c * perChannel;
    }
    const QString t = MGlobals::FormatTime(static_cast<float>(ns), 2);
    QString text = QStringLiteral("Full-width Half-maximum is ") + Vb::CStr(c) + QStringLiteral(" ch");
    // When FormatTime gives "n/a", only the width in channels is shown.
    if (t != QLatin1String("n/a")) text += QStringLiteral(" (") + t + QStringLiteral(")");
    Ui::Prompt::Current().MsgBox(text, Ui::Information, QStringLiteral("Full-width Half-Maximum"));
}

void CommandDispatcher::PointsOrLines(bool points) {
    if (IGraph* g = m_window.cwgGraph) {
        // In point mode the Active plot and the other plots get different point styles and no
        // line. In line mode every plot gets line style 1 and no points.
        for (int i = 1; i <= g->PlotCount(); ++i) {
            IGraphPlot& p = g->Plot(i);
            if (points) {
                p.SetPointStyle(p.Name() == QLatin1String("Active") ? 20 : 21);
                p.SetLineStyle(0);
            } else {
                p.SetPointStyle(0);
                p.SetLineStyle(1);
            }
        }
    }
    // Points and Lines act as one exclusive pair. The chosen one is checked, and the other is
    // found in the mnuView band and unchecked.
    if (Tool* t = FindTool(points ? QStringLiteral("Points") : QStringLiteral("Lines"))) t->SetChecked(true);
    Band* view = m_window.abarMain ? m_window.abarMain->FindBand(QStringLiteral("mnuView")) : nullptr;
    if (Tool* other = view ? view->FindTool(points ? QStringLiteral("Lines") : QStringLiteral("Points")) : nullptr)
        other->SetChecked(false);
}

void CommandDispatcher::ReverseAll(Tool& tool) {
    // A refused reversal changed nothing: the view keeps its direction and the set stays shown.
    if (!m_window.ReverseData()) return;
    // The check, and fReverseX with it, flips only after ReverseData has succeeded.
    tool.SetChecked(!tool.Checked());
    m_window.fReverseX = tool.Checked();
    // A mode that keeps a file reads it again in the new direction. The selected tree item is then
    // clicked again so the graph shows it reversed.
    if (const ModeRow& row = PresentRow(m_window); row.ReadFileAgain) row.ReadFileAgain(WindowModeContext(m_window));
    const qint32 selected = m_window.TreeModel ? m_window.TreeModel->Selected() : 0;
    if (selected) m_window.tvMain_ItemClick(selected, false);
    IKVHub* hub = m_window.Instruments ? m_window.Instruments->KVHub() : nullptr;
    // The limits are shown only when the hub has a biased amplifier that is off.
    if (hub && hub->HubPresent() && hub->BiasedAmpPresent() && !hub->BiasedAmpOn()) m_window.ShowBiasAmpLimits();
}

void CommandDispatcher::GraphTool(const QString& key, int trackMode) {
    m_window.SelectGraphTool(key);
    if (m_window.cwgGraph) m_window.cwgGraph->SetTrackMode(trackMode);
    if (QWidget* graph = m_window.cwgMain) {
        // The cursor follows the track mode: Cursor gives the default cursor, ZoomXY and above
        // give the zoom image, and the modes below it give the open hand. The test relies on the
        // zoom modes' values being at or above ZoomXY.
        if (trackMode == GraphTrack::Cursor) graph->unsetCursor();
        else if (trackMode >= GraphTrack::ZoomXY) graph->setCursor(m_window.imgZoom);
        else graph->setCursor(m_window.imgHandOpen);
    }
    // Only the cursor mode gives the graph the keyboard focus.
    if (trackMode == GraphTrack::Cursor && m_window.cwgGraph) m_window.cwgGraph->SetFocus();
}

// ---- Tree items

CommandDispatcher::EndStep CommandDispatcher::NewPlot() {
    // Only the steady-state, gated and FRAP trees take new plots; elsewhere the tool is hidden,
    // and a call that still arrives adds nothing a run of the mode could fill.
    const ModeRow& row = PresentRow(m_window);
    // The Full end still sets the status text and refreshes the bar, even though nothing was
    // added.
    if (row.NewPlotKind == 0) {
        Log(QStringLiteral("AFMain.abarMain_ToolClick: New Plot in ") + PresentRow(m_window).DisplayName() +
                QStringLiteral(", whose tree takes no new plots"),
            MDebug::Warning);
        return EndStep::Full;
    }
    Band* extra = m_window.abarMain ? m_window.abarMain->FindBand(QStringLiteral("tbExtraTools")) : nullptr;
    Tool* peakNorm = extra ? extra->FindTool(QStringLiteral("PeakNorm")) : nullptr;
    // While Peak Normalise is checked nothing is added, and only the bar is refreshed.
    if (peakNorm && peakNorm->Checked()) {
        Ui::Prompt::Current().MsgBox(
            QStringLiteral("New plots cannot be added to the tree while Peak Normalise mode is active.\n\n"
                           "Please return to normal view mode before adding new plots to the measurement tree."),
            Ui::Information, QStringLiteral("Add New Plot"));
        return EndStep::BarOnly;
    }
    MeasurementTree* tree = m_window.TreeModel;
    // Without a tree or an item store nothing is added.
    if (!tree || !m_window.TreeItemStore) return EndStep::Full;
    // The lowest free number is taken. With Plot-1 and Plot-3 present, Plot-2 is free and n = 2.
    qint32 n = 1;
    while (tree->HandleByKey(QStringLiteral("Plot-") + QString::number(n)) != 0) ++n;
    const qint32 root = tree->HandleByKey(QStringLiteral("ROOT"));
    // The node goes under ROOT with the key "Plot-n", the text "Plot n" and the CROSS image. Its
    // item gets the same number as its plot index.
    const qint32 h = tree->Add(root, MeasurementTree::Child, QStringLiteral("Plot-") + QString::number(n),
                               QStringLiteral("Plot ") + QString::number(n), QStringLiteral("CROSS"));
    auto item = std::make_shared<CTreeItem>();
    item->SetItemName(QStringLiteral("Plot ") + QString::number(n));
    item->SetPlotIndex(static_cast<qint16>(n));
    item->SetItemType(static_cast<TreeItemType>(row.NewPlotKind));
    // Every new plot may be commented except a gated steady-state one.
    const bool comment = row.NewPlotKind != TreeItemType::GatedSteadyState;
    item->SetCanAcquire(true);
    item->SetCanComment(comment);
    item->SetCanDelete(true);
    item->SetCanErase(true);
    item->SetCanExportText(true);
    item->SetCanImportText(true);
    item->SetCanRename(true);
    // Only a graph that already has a plot named Plot-n gets the colour and style.
    if (IGraph* g = m_window.cwgGraph) {
        const QString plotName = QStringLiteral("Plot-") + QString::number(n);
        if (g->HasPlot(plotName)) {
            IGraphPlot& p = g->Plot(plotName);
            // Default: the system's button-shadow colour, as 0x00BBGGRR.
            const QColor shadow = QApplication::palette().color(QPalette::Dark);
            // The colour is packed as 0x00BBGGRR. Red 0x80, green 0x40 and blue 0x20 give
            // 0x00204080.
            const qint32 shadowColour = shadow.red() | (shadow.green() << 8) | (shadow.blue() << 16);
            // The saved BackgroundColour overrides the default. The text is read with Vb::Val and
            // applied together with line style 5.
            const QString colour = MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings"),
                                                        QStringLiteral("BackgroundColour"), shadowColour);
            p.SetLineColor(static_cast<quint32>(Vb::Val(colour)));
            p.SetLineStyle(5);
        }
    }
    // The item is stored under the new handle before the node is selected, so the selected node
    // already has its item.
    m_window.TreeItemStore->SetItemData(h, item);
    tree->SetSelected(h);
    if (QTreeWidget* view = m_window.tvMain) {
        view->hide();
        view->show();
        view->setFocus();
    }
    // Status panel 1 says whether the card is still acquiring.
    if (m_window.sbarMain)
        if (StatusPanel* p = m_window.sbarMain->Panel(1))
            p->SetText(m_window.DAQCard && m_window.DAQCard->IsRunning() ? QStringLiteral("Acquiring data...")
                                                                          : QStringLiteral("Ready"));
    if (m_window.abarMain) m_window.abarMain->Refresh();
    // The status text and the bar refresh are done here, so the dispatcher's own end step is None.
    return EndStep::None;
}

// A click asks first. The run's end from EndTheRun uses EndByAbort without the question.
void CommandDispatcher::Abort(Tool& tool) { EndByAbort(tool, true); }

void CommandDispatcher::EndByAbort(Tool& tool, bool ask) {
    // The card's timer pauses while the question is up, and restarts on either answer.
    if (m_window.DAQCard) m_window.DAQCard->StopTimer();
    tool.SetEnabled(false);
    Tool* finish = FindTool(QStringLiteral("Finish"));
    if (finish) {
        // Finish's enabled state is kept in its Tag and Finish is disabled. On No both tools come
        // back as they were; on yes both stay disabled.
        finish->SetTag(finish->Enabled());
        finish->SetEnabled(false);
    }
    const bool confirmed =
        !ask || Ui::Prompt::Current().MsgBox(QStringLiteral("Abort the current acquisition?\n\nAre you sure?"),
                                             Ui::YesNo | Ui::Question | Ui::DefaultButton2,
                                             QStringLiteral("Abort Measurement")) == Ui::Yes;
    if (confirmed) {
        // The run's end is taken: the step it comes in (a polariser or turret move, a wait)
        // starts no acquisition after it.
        RunGuard::AskEnd();
        // The run's end is taken before the mode aborts, so a step in progress starts no
        // acquisition after it.
        ActiveMode(m_window)->Abort();
    } else {
        tool.SetEnabled(true);
        if (finish) finish->SetEnabled(finish->Tag().toBool());
    }
    if (m_window.DAQCard) m_window.DAQCard->StartTimer();
}

void CommandDispatcher::Finish(Tool& tool) {
    // As in Abort, the timer pauses while the question is up. Abort's tool is not touched here.
    if (m_window.DAQCard) m_window.DAQCard->StopTimer();
    tool.SetEnabled(false);
    Ui::Prompt& prompt = Ui::Prompt::Current();
    if (prompt.MsgBox(QStringLiteral("Are you sure?"), Ui::YesNo | Ui::Question | Ui::DefaultButton2,
                      QStringLiteral("Finish Current Measurement")) == Ui::Yes) {
        prompt.MsgBox(QStringLiteral("Measurement will finish at the end of the current cycle."), Ui::Information,
                      QStringLiteral("Finishing Measurement"));
        // The notice is shown before the mode's Finish, which ends the run at the end of its
        // cycle.
        ActiveMode(m_window)->Finish();
    } else {
        tool.SetEnabled(true);
    }
    if (m_window.DAQCard) m_window.DAQCard->StartTimer();
}

// Full is returned while the window stays open, and None once it has closed and the program has
// started.
CommandDispatcher::EndStep CommandDispatcher::LaunchAnalysisProgram() {
    Log(QStringLiteral("AFMain.abarMain_ToolClick: Tarquil toolbar 'magic' button clicked"));
    // The analysis program is a setting, so nothing outside the user's choice is started. It is
    // looked for before the window closes: without one to start, the click would end the
    // program for nothing.
    const QString setting = QString::fromLatin1(MShellExecute::AnalysisProgramSetting);
    const QString what = QStringLiteral("analysis program");
    const QString title = QStringLiteral("Launch Tarquil");
    // No program is configured or found, so nothing else happens.
    if (MShellExecute::FindConfiguredProgram(setting, what, title).isEmpty()) {
        Log(QStringLiteral("AFMain.abarMain_ToolClick: no analysis program to start, KV stays loaded"));
        return EndStep::Full;
    }
    Log(QStringLiteral("AFMain.abarMain_ToolClick: attempting to unload KV and load TQ"));
    // The close asks about unsaved data first, as every close does.
    const bool closed = m_window.close();
    if (closed) {
        MShellExecute::StartConfiguredProgram(setting, what, {}, title);
        return EndStep::None;
    }
    Ui::Prompt::Current().MsgBox(QStringLiteral("Tarquil cannot launch while Kestrova is still active."), Ui::Information,
                                 title);
    Log(QStringLiteral("AFMain.abarMain_ToolClick: KV still loaded"));
    return EndStep::Full;
}

CommandDispatcher::EndStep CommandDispatcher::Rename() {
    // A disabled tree takes no rename and asks no end step.
    if (m_window.tvMain && !m_window.tvMain->isEnabled()) return EndStep::None;
    // A rename from the context menu acts on the menu item, and any other on the current item.
    // Every exit below clears the flag.
    const qint32 h = m_window.fRenameFromMenu ? m_window.hMenuItem : m_window.hCurrentItem;
    auto item = StoredItem(m_window, h);
    MeasurementTree* tree = m_window.TreeModel;
    // A TRES item's name is kept in its file: one this user may not write keeps the names it has.
    if (item && tree && tree->Exists(h) && PresentRow(m_window).KeepsTresFile &&
        TresFileOf(m_window).RefusedAsReadOnly(QStringLiteral("its items cannot be renamed"), QStringLiteral("Rename Item"))) {
        // The read-only refusal box is shown by RefusedAsReadOnly itself.
        m_window.fRenameFromMenu = false;
        return EndStep::Full;
    }
    if (item && tree && tree->Exists(h)) {
        // The box starts with the present name. Cancel or an empty answer keeps the name.
        const std::optional<QString> answer = Ui::Prompt::Current().InputBox(
            QStringLiteral("Please enter a new name for the selected item"), QStringLiteral("Rename Item"), item->ItemName());
        // The box can yield: the item may have gone meanwhile.
        if (answer && !answer->isEmpty() && tree->Exists(h)) {
            Log(QStringLiteral("AFMain.abarMain.ToolClick: Renaming ") + tree->Text(h) + QStringLiteral(" to ") + *answer);
            // The name changes on the item and on the node together. An item that needs saving
            // gets its overlay.
            item->SetItemName(*answer);
            tree->SetText(h, *answer);
            if (item->NeedsSaved()) MTVOverlay::SetOverlay(h, MTVOverlay::NeedsSaved);
            // The node key without "Slice" gives the file's entry: key "Slice3" writes "Name3".
            if (PresentRow(m_window).KeepsTresFile)
                TresFileOf(m_window).WriteSliceText(QStringLiteral("Name") + tree->Key(h).remove(QStringLiteral("Slice")), *answer);
        }
    }
    m_window.fRenameFromMenu = false;
    return EndStep::Full;
}

void CommandDispatcher::EditDescription() {
    try {
        // Acts on the context-menu item. No stored item does nothing.
        auto item = StoredItem(m_window, m_window.hMenuItem);
        if (!item) return;
        // The warning does not stop the edit: the dialog still opens.
        if (PresentRow(m_window).CommentNeedsTextExport && !item->CanExportText())
            Ui::Prompt::Current().MsgBox(QStringLiteral("This item cannot be exported, any comment that you enter will be "
                                                        "lost when Kestrova closes."),
                                         Ui::OKOnly, QStringLiteral("Comment"));
        FTreeItemDescription dialog(Owner());
        // Stored comments use CRLF and the editor shows them with LF. The dialog's text is stored
        // back through CommentToStore, and Cancel keeps the old comment.
        dialog.txtItemDescription->setPlainText(QString(item->Comment()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        Ui::Prompt::Current().ShowModal(dialog);
        if (dialog.Cancel) return;
        item->SetComment(FItemProperties::CommentToStore(dialog.ToolTipText));
    } catch (...) {
        // Comments never interrupt the user.
    }
}

void CommandDispatcher::ShowItemProperties(qint32 hItem) {
    FItemProperties::Surroundings around;
    around.Tree = m_window.TreeModel;
    around.Keeper = m_window.TreeItemStore;
    // The dialog gets the tree, the item store and the present row's choices, so it can show any
    // item in any mode.
    const ModeRow& row = PresentRow(m_window);
    around.KindChoice = row.ItemKindChoice;
    // The MCS page shows the sweeps of the fast MCS card's or the MCA-3 card's items.
    using Card = FItemProperties::SweepCard;
    // The fast MCS card and the MCA-3 card each pick their own sweep page. Any other counter shows
    // none.
    around.Sweeps = row.Counter == ModeRow::McsCounter::FastCard ? Card::FastMCS
                    : row.Counter == ModeRow::McsCounter::MCA3Card ? Card::MCA3
                                                                   : Card::None;
    const qint32 card = m_window.fastMCSmode;
    // The card mode is copied when the dialog opens, so the dialog's calibration does not follow a
    // change made while it is open.
    around.FastMCSCal = [card](qint32 dwellIndex) { return McsParams::GetFastMCSCal(card, dwellIndex); };
    FItemProperties dialog(std::move(around), Owner());
    dialog.SetItem(hItem);
    Ui::Prompt::Current().ShowModal(dialog);
}

void CommandDispatcher::ReverseOneItem() {
    const qint32 h = m_window.hMenuItem;
    auto item = StoredItem(m_window, h);
    // A missing item, or one without valid data, gets the box and nothing changes.
    if (!item || !item->DataValid()) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("There is no valid data to reverse."), Ui::Information,
                                     QStringLiteral("Reverse Plot"));
        return;
    }
    const VbArray<float> reversed = MGlobals::ReverseArray(item->Data());
    item->SetData(reversed);
    const QString key = m_window.TreeModel ? m_window.TreeModel->Key(h) : QString();
    const qint16 computed = PresentRow(m_window).ComputedPlot;
    // The row's computed plot (ComputedPlot 2 with key "Plot-2") also has its anisotropy window
    // mirrored, keeping its width. With size 4096, min 100 and max 300 the width is 200, the new
    // min is 3796 and the new max is 3996.
    if (computed != 0 && key == QStringLiteral("Plot-%1").arg(computed)) {
        const qint16 width = static_cast<qint16>(item->AniXMax() - item->AniXMin());
        const qint16 size = m_window.DAQCard ? m_window.DAQCard->DataSize() : 0;
        item->SetAniXMin(static_cast<qint16>(size - item->AniXMax()));
        item->SetAniXMax(static_cast<qint16>(item->AniXMin() + width));
    }
    if (IGraph* g = m_window.cwgGraph) {
        std::vector<double> y;
        y.reserve(static_cast<size_t>(reversed.Count()));
        // The values are copied in order from LBound and drawn from LBound in steps of 1.
        for (qint32 i = reversed.LBound(); i <= reversed.UBound(); ++i) y.push_back(reversed(i));
        const QString plot = QStringLiteral("Plot-") + QString::number(item->PlotIndex());
        if (g->HasPlot(plot)) g->Plot(plot).PlotYValues(y, reversed.LBound(), 1.0);
        // The Active plot is redrawn too when the reversed item is the current one.
        if (h == m_window.hCurrentItem && g->HasPlot(QStringLiteral("Active")))
            g->Plot(QStringLiteral("Active")).PlotYValues(y, reversed.LBound(), 1.0);
    }
    // The graph's zoom is redone after the new data is drawn.
    m_window.ZoomFull(-1);
    Log(QStringLiteral("Reverse data for ") + key + QStringLiteral(" OK"));
}

void CommandDispatcher::SteadyStateChannels(const QString& key) {
    MeasurementTree* tree = m_window.TreeModel;
    IGraph* g = m_window.cwgGraph;
    // Without a tree or an item store nothing is shown.
    if (!tree || !m_window.TreeItemStore) return;
    auto context = StoredItem(m_window, m_window.hMenuItem);
    // Exactly one of the three menu tools is checked: the one named.
    auto check = [&](const char* checked) {
        Band* menu = m_window.abarMain ? m_window.abarMain->FindBand(QStringLiteral("mnuTree")) : nullptr;
        for (const char* k : {"DisplayS", "DisplayR", "DisplayProcessedData"})
            if (Tool* t = menu ? menu->FindTool(QString::fromLatin1(k)) : nullptr) t->SetChecked(qstrcmp(k, checked) == 0);
    };
    auto enablePeakNorm = [&](bool on) {
        if (Tool* t = FindTool(QStringLiteral("PeakNorm"))) t->SetEnabled(on);
    };
    auto plotOf = [&](const std::shared_ptr<CTreeItem>& item) -> IGraphPlot* {
        const QString name = QStringLiteral("Plot-") + QString::number(item->PlotIndex());
        return g && g->HasPlot(name) ? &g->Plot(name) : nullptr;
    };
    // Each loop below starts at index 1, so the first handle AllHandles gives is never plotted.
    const std::vector<qint32> handles = tree->AllHandles();
    // The S data is drawn over the plots without clearing them, for every item with valid data.
    // Peak Normalise is then enabled and the axis reads Counts.
    if (key == QLatin1String("DisplayS")) {
        for (size_t i = 1; i < handles.size(); ++i) {
            auto item = StoredItem(m_window, handles[i]);
            if (!item || !item->DataValid()) continue;
            PlotSpectrum(plotOf(item), item->SSData());
        }
        check("DisplayS");
        enablePeakNorm(true);
        if (g) g->YAxis().SetCaption(QStringLiteral("Counts"));
    } else if (key == QLatin1String("DisplayR")) {
        // R and processed data need the context item to have them. Otherwise the call is logged
        // and nothing changes, not even the menu checks.
        if (!context || !context->DataValid() || !context->RchanDataValid()) {
            Log(QStringLiteral("abarMain.Toolclick DisplayR : R channel data not valid"), MDebug::Warning);
            return;
        }
        // The plots are cleared before R or processed data is drawn, and Peak Normalise is
        // disabled. The R view also puts the axis on a linear scale.
        if (g) m_window.ClearAllPlots();
        check("DisplayR");
        enablePeakNorm(false);
        for (size_t i = 1; i < handles.size(); ++i) {
            auto item = StoredItem(m_window, handles[i]);
            if (!item || !item->DataValid() || !item->RchanDataValid()) continue;
            PlotSpectrum(plotOf(item), item->RchanData());
        }
        if (g) {
            g->YAxis().SetCaption(QStringLiteral("MicroAmperes"));
            g->YAxis().SetLog(false);
        }
    } else {
        if (!context || !context->DataValid() || !context->MoreDataValid()) {
            Log(QStringLiteral("abarMain.Toolclick DisplayProcessedData : Processed data not valid"), MDebug::Warning);
            return;
        }
        if (g) m_window.ClearAllPlots();
        check("DisplayProcessedData");
        enablePeakNorm(false);
        for (size_t i = 1; i < handles.size(); ++i) {
            auto item = StoredItem(m_window, handles[i]);
            if (!item || !item->DataValid() || !item->MoreDataValid()) continue;
            PlotSpectrum(plotOf(item), item->MoreData());
        }
        if (g) g->YAxis().SetCaption(QString());
    }
    // The mode's item click on the context item and a final autoscale run after every branch that
    // drew.
    ActiveMode(m_window)->ItemClick(m_window.hMenuItem, false);
    if (g) g->YAxis().AutoScaleNow();
}

void CommandDispatcher::SmartSettings(const QString& key) {
    auto item = StoredItem(m_window, m_window.hMenuItem);
    const qint32 type = item ? item->ItemType() : -1;
    // Applying turns on the flag that Start reads for this item's kind, and saves its positions
    // under Settings\SMART. Names look like PromptMonoPos2 or DecayTurretPos.
    if (key == QLatin1String("ApplySmartSettings")) {
        QString word;
        if (type == TreeItemType::Prompt) {
            m_window.fSmartPrompts = true;
            word = QStringLiteral("Prompt");
        } else if (type == TreeItemType::Decay) {
            m_window.fSmartDecays = true;
            word = QStringLiteral("Decay");
        }
        // Items that are neither Prompt nor Decay, or no item, are logged and nothing is saved.
        // The "done" line is still logged.
        if (word.isEmpty()) {
            Log(QStringLiteral("abarMain.Toolclick ApplySmartSettings : ItemType not valid"), MDebug::Warning);
        } else {
            const QString app = VersionInfo::Title();
            const QString section = QStringLiteral("Settings\\SMART");
            auto store = [&](const QString& name, qint32 value) {
                // Any negative position is saved as -1.
                MGlobals::SaveSetting(app, section, name, value < 0 ? -1 : value);
            };
            for (qint16 i = 1; i <= 3; ++i) {
                store(word + QStringLiteral("MonoPos") + QString::number(i), item->MonoPos(i));
                store(word + QStringLiteral("MopolPos") + QString::number(i), Vb::CLng(item->MopolPos(i)));
            }
            store(word + QStringLiteral("TurretPos"), item->TurretPos());
        }
        Log(QStringLiteral("abarMain.Toolclick ApplySmartSettings : done"));
    } else if (key == QLatin1String("CancelSmartSettings")) {
        // Cancel clears only the item kind's flag. Any other key clears both flags.
        if (type == TreeItemType::Prompt) m_window.fSmartPrompts = false;
        else if (type == TreeItemType::Decay) m_window.fSmartDecays = false;
        else Log(QStringLiteral("abarMain.Toolclick CancelSmartSettings : ItemType not valid"), MDebug::Warning);
    } else {
        m_window.fSmartPrompts = false;
        m_window.fSmartDecays = false;
        Log(QStringLiteral("abarMain.Toolclick CancelAllSmartSettings : all smart settings have been cancelled"));
    }
}
