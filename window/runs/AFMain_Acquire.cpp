// AFMain: starting and stopping a card-driven acquisition into the current item, and the card's
// start and tick events while it runs.
#include "AFMain.h"
#include "AFMain_AcquireSupport.h"
#include "AFMain_ModeHost.h"
#include "Mode.h"
#include "ModeTable.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "Clock.h"
#include "IGraph.h"
#include "MDebug.h"
#include "MNIDAQ.h"
#include "MTDC.h"
#include "MGlobals.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MTVOverlay.h"
#include "MeasurementTree.h"
#include "Prompt.h"
#include "StatusPanelBar.h"
#include "Stream.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "WindowInstruments.h"
#include <QApplication>
#include <QPalette>

namespace AcquireSupport {

quint32 WinColour(const QColor& c) {
    return static_cast<quint32>(c.red()) | (static_cast<quint32>(c.green()) << 8) |
           (static_cast<quint32>(c.blue()) << 16);
}

void SetGraphColours(IGraph& graph, bool highlight) {
    const QPalette pal = QApplication::palette();
    const quint32 back = WinColour(pal.color(highlight ? QPalette::Highlight : QPalette::Button));
    const quint32 text = WinColour(pal.color(highlight ? QPalette::HighlightedText : QPalette::ButtonText));
    graph.SetBackgroundColor(back);
    for (IGraphAxis* axis : {&graph.XAxis(), &graph.YAxis()}) {
        axis->SetTickColor(text);
        axis->SetLabelColor(text);
        axis->SetCaptionColor(text);
    }
}

void SetMainPanel(AFMain& w, const QString& text, bool raised, const char* icon) {
    if (!w.sbarMain) return;
    StatusPanel* p = w.sbarMain->Panel(1);
    if (!p) return;
    p->SetText(text);
    p->SetBevel(raised ? StatusPanel::Bevel::Raised : StatusPanel::Bevel::Inset);
    p->SetIcon(w.IconPicture(QString::fromLatin1(icon)));
}

void SetInfoPanel(AFMain& w, const char* key, const QString& text) {
    if (!w.sbarInfo) return;
    if (StatusPanel* p = w.sbarInfo->Panel(QString::fromLatin1(key))) p->SetText(text);
}

void SetTreeImage(AFMain& w, qint32 handle, const QString& image) {
    if (w.TreeModel && handle != 0 && w.TreeModel->Exists(handle)) w.TreeModel->SetImage(handle, image);
}

void SetShutter(AFMain& w, qint32 state) {
    if (IQV* qv = QV(w)) qv->SetShutter(state);
}

bool OpticsPresent(const AFMain& w) { return QV(w) != nullptr; }

QString SweepsSuffix(AFMain& w) {
    // The hub's TDC card counts sweeps on its long (MCS) ranges.
    if (!w.DAQCard || w.DAQCard->ActiveCardType() != DAQCardType::TDC || !MTDC::IsMCSRange(TimeRangeNs(w)))
        return QString();
    return QStringLiteral(", ") + Vb::CStr(w.DAQCard->LiveTime()) + QStringLiteral(" sweeps");
}

qint32 PairedItem(AFMain& w) {
    qint32 h = w.hCurrentItem;
    return MGlobals::GetPairedItem(h);
}

TimeCalibration PresentTimeCalibration(AFMain& w) {
    TimeCalibration now;
    ITimeRangeTarget* target = TimeRange(w);
    if (target) now.RangeNs = target->TimeRangeNs();
    if (w.DAQCard && w.DAQCard->ActiveCardType() == DAQCardType::TDC)
        now.NsPerChannel = w.UpdateTCalValue();
    else if (target)
        now.NsPerChannel = static_cast<float>(target->NsPerChannel());
    return now;
}

} // namespace AcquireSupport

using namespace AcquireSupport;

namespace {
using MDebug::Log;
}

// The window's part of a card-driven start (the bracket around it is CardDrivenMode's): a card
// that can give a time calibration, and the card's own start from the item's times.
bool AFMain::CardReady() {
    if (!DAQCard) {
        Log(QStringLiteral("AFMain.StartDAQCard: there is no acquisition card"), MDebug::Warning);
        return false;
    }
    // Times per channel are the range divided by the ADC size: a card that reports no channels
    // cannot give a calibration, so it is not started.
    if (DAQCard->ADCSize() == 0) {
        Log(QStringLiteral("AFMain.StartDAQCard: the card reports an ADC size of 0"), MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("The acquisition card reports an ADC size of 0, acquisition cannot start."),
                                     Ui::Exclamation, QStringLiteral("Start Data Acquisition"));
        return false;
    }
    return true;
}

bool AFMain::StartCardInto(const CTreeItem& item) {
    if (!DAQCard) return false;
    // The card's start records its times and mode: one write of the settings, made once the
    // card has started (a box on the way writes what was set before it). Within a run it ends
    // the run's step: what the step set before it (drives moved, presets) is in the same write,
    // so the file holds where the drives stand while the card counts there.
    MGlobals::OneSettingsWrite started;
    // A restart continues the item's real and live time as it continues its counts.
    if (!fSAFEMode) {
        DAQCard->setRuntime(item.RealTime());
        DAQCard->setLiveTime(item.LiveTime());
        DAQCard->setDAQCardMode(0);
    }
    // The hub TDC card goes on from the item's times (its start preloads the item's counts).
    if (DAQCard->ActiveCardType() == DAQCardType::TDC) {
        DAQCard->setRuntime(item.RealTime());
        DAQCard->setLiveTime(item.LiveTime());
    }
    const bool running = DAQCard->StartAcquire();
    started.End();
    MGlobals::EndSettingsStep();
    return running;
}

void AFMain::RecordBiasedAmp(CTreeItem& item) {
    if (PresentRow(*this).RecordsBiasedAmp && Hub(*this).BiasedAmpPresent()) item.fBiasedAmpWasOn = Hub(*this).BiasedAmpOn();
}

bool AFMain::StopDAQCard() {
    const bool result = DAQCard ? DAQCard->StopAcquire(true) : false;
    SetShutter(*this, 3);
    return result;
}

// The card's own line says the acquisition started; a map starts one at every point.
void AFMain::DAQCard_AcquireStarted() { ActiveMode(*this)->AcquireStarted(); }

void AFMain::DAQCard_BeforeTick(bool& Cancel) {
    // Every tick is let through: the window has nothing to do before the card's poll.
    Cancel = false;
}

void AFMain::DAQCard_Tick() {
    if (!DAQCard) return;
    // 1. Elapsed time.
    if (PresentRow(*this).OverTurretPositions) {
        const double base = ActiveMode(*this)->ElapsedBefore();
        SetInfoPanel(*this, "RT", Vb::Format(base + DAQCard->runtime(), QStringLiteral("0.0")) + QStringLiteral("s elapsed  "));
    } else if (!fSAFEMode) {
        SetInfoPanel(*this, "RT", DAQCard->RunTimeStr() + SweepsSuffix(*this));
    } else if (!fSAFEBalancerOpen) {
        const qint16 segment = MGlobals::IsPromptItem(hCurrentItem) ? 2 : 3;
        const double t = DAQCard->SAFESegmentRealTime(segment);
        SetInfoPanel(*this, "RT", Vb::Format(t, QStringLiteral("0.0")) + QStringLiteral("s elapsed  "));
    }
    // 2. The acquiring icon turns.
    if (!fSAFEBalancerOpen) {
        iAcqIconFrame = static_cast<qint16>((iAcqIconFrame + 1) % 5);
        if (iAcqIconFrame == 0) iAcqIconFrame = 1;
        const QString image = QStringLiteral("FRAME") + QString::number(iAcqIconFrame);
        SetTreeImage(*this, hCurrentItem, image);
        if (fSAFEMode) SetTreeImage(*this, PairedItem(*this), image);
    }
    // 3. Cursor position.
    if (cwgGraph && cwgGraph->CursorCount() > 0) {
        IGraphCursor& c = cwgGraph->Cursor(QStringLiteral("Active"));
        SetInfoPanel(*this, "CURSOR", QStringLiteral("Cursor: ") + Vb::CStr(c.X()) + QStringLiteral(";") + Vb::CStr(c.Y()) +
                                          QStringLiteral("  "));
    }
    // 4. Rate meters: the card's rate timer asked for a refresh. The counter board's counts are
    // whole only once counter 0's gate has finished; the hub TDC card has no gate, and the gate
    // state keeps the "finished" its rate-meter start set, so every due refresh runs.
    if (fRateRefreshDue) {
        if (Instruments && Instruments->RateCounterCard() == QLatin1String("6602")) {
            quint32 state = 0;
            MNIDAQ::GPCTR_Watch(MNIDAQ::iNIDevice(), MNIDAQ::Counter0, MNIDAQ::WatchArmed, state);
            lRateGateState = state;
        }
        if (lRateGateState == MNIDAQ::ArmedNo) UpdateRatemeters();
        fRateRefreshDue = false;
    }
    // 5. The mode's own look at the run (the stop flags of the card-driven scans).
    ActiveMode(*this)->PollTick();
}
