#include "CardDrivenMode.h"
#include "CDAQCard.h"
#include "Clock.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "IDevices.h"
#include "IGraph.h"
#include "IInstrumentObjects.h"
#include "IQV.h"
#include "McsRun.h"
#include "MDebug.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "MGlobalsSettings.h"
#include "ModeWindow.h"
#include "MTVOverlay.h"
#include "Prompt.h"
#include "Registry.h"
#include "RunGuard.h"
#include "Stream.h"
#include "TimeCalibration.h"
#include "Tool.h"
#include "Vb.h"
#include <algorithm>
#include <optional>
#include <vector>

namespace {

// The item holds counts: a run that stopped before it counted anything leaves none to mix.
bool HoldsCounts(const CTreeItem& item) {
    if (!item.DataValid()) return false;
    const VbArray<float> curve = item.Data();
    return std::any_of(curve.begin(), curve.end(), [](float v) { return v != 0.0f; });
}

} // namespace

bool CardDrivenMode::RefuseMixedCalibration() {
    ModeWindow& c = Context();
    const MeasurementTreeState& tree = c.Tree();
    if (!tree.TreeItemStore || !tree.TreeModel || tree.hCurrentItem == 0) return false;
    // In SAFE mode the card fills both curves of the pair.
    std::vector<qint32> handles{tree.hCurrentItem};
    if (tree.fSAFEMode && tree.TreeModel->Exists(tree.hCurrentItem)) {
        const qint32 next = tree.TreeModel->NextSibling(tree.hCurrentItem);
        handles.push_back(next ? next : tree.TreeModel->PreviousSibling(tree.hCurrentItem));
    }
    bool asked = false;
    TimeCalibration now;
    for (const qint32 h : handles) {
        const std::shared_ptr<CTreeItem> item = h ? tree.TreeItemStore->ItemData(h) : nullptr;
        if (!item || !HoldsCounts(*item)) continue;
        if (!asked) {
            now = c.PresentTimeCalibration();
            asked = true;
        }
        const TimeCalibration measured = TimeCalibration::Of(*item);
        if (!measured.DiffersFrom(now)) continue;
        const QString name = item->ItemName();
        MDebug::LogMessage(QStringLiteral("AFMain.abarMain_ToolClick: ") + name + QStringLiteral(" holds counts of ") +
                               measured.Text() + QStringLiteral(", the card measures at ") + now.Text() +
                               QStringLiteral("; acquisition not started"),
                           MDebug::Warning);
        Ui::Prompt::Current().MsgBox(
            name + QStringLiteral(" holds counts measured at ") + measured.Text() +
                QStringLiteral("; the instrument now measures at ") + now.Text() +
                QStringLiteral(".\n\nOne curve cannot hold counts of two time calibrations: they would "
                               "sit at channels that mean other times.\n\nTo measure at the present "
                               "range, erase the curve or make a new measurement (a new decay or prompt, "
                               "or New Measurement). To add to these counts, return to the range they "
                               "were measured at."),
            Ui::Exclamation, QStringLiteral("Start Data Acquisition"));
        return true;
    }
    return false;
}

std::shared_ptr<CTreeItem> CardDrivenMode::StartCardIntoCurrent(ModeWindow& c) {
    // A start reads a few dozen settings (the card's, the hub's, the hardware tree's); a map
    // starts the card at every point, so the settings file is looked at once.
    const Reg::ReadBatch settingsOnce;
    // Once the run's end was asked, none of its acquisitions starts, whichever step of it asks.
    if (RunGuard::RefusesStart(QStringLiteral("AFMain.StartDAQCard"))) return nullptr;
    MeasurementTreeState& tree = c.Tree();
    const std::shared_ptr<CTreeItem> item =
        tree.TreeItemStore && tree.hCurrentItem != 0 ? tree.TreeItemStore->ItemData(tree.hCurrentItem) : nullptr;
    if (!item) {
        MDebug::LogMessage(QStringLiteral("AFMain.StartDAQCard: there is no current item"), MDebug::Warning);
        return nullptr;
    }
    if (!c.CardReady()) return nullptr;

    // The instrument state goes with the item.
    if (!tree.fSAFEMode) {
        static AbsentDevices absent;
        IDevices* present = c.Instruments().Devices();
        IDevices& devices = present ? *present : absent;
        auto pos = [&devices](qint16 device) { return static_cast<float>(devices.Pos(device)); };
        for (qint16 i = 1; i <= 3; ++i) {
            item->SetMonoPos(i, Vb::CInt(pos(i)));
            item->SetMopolPos(i, pos(static_cast<qint16>(i + 3)));
        }
        item->SetTurretPos(Vb::CInt(pos(7)));
    }
    IQV* optics = c.Instruments().QV();
    if (optics) optics->SetShutter(2);
    c.UpdateHardwareTree();
    if (!c.StartCardInto(*item)) {
        // The shutter opened for this run does not stay open over an idle instrument.
        if (optics) optics->SetShutter(3);
        MDebug::LogMessage(QStringLiteral("AFMain.StartDAQCard: the card did not start"), MDebug::Information);
        return nullptr;
    }
    return item;
}

bool CardDrivenMode::StartDAQCard(ModeWindow& c) {
    // The graph's settings too are read in the same look at the settings file.
    const Reg::ReadBatch settingsOnce;
    // Started by no run (Lifetime's Start, the anisotropy prompt), the card's run is a run by
    // itself, from its start to its completion.
    std::optional<RunGuard> ownRun = RunGuard::IsActive() ? std::nullopt : RunGuard::TryAcquire();
    const std::shared_ptr<CTreeItem> item = StartCardIntoCurrent(c);
    if (!item) return false;
    if (ownRun) c.HoldUntilComplete(std::move(*ownRun));
    MeasurementTreeState& tree = c.Tree();

    // The item is started (in SAFE mode with its pair), when the card began to count.
    const CDAQCard* card = c.Card();
    const QDateTime began = card && card->StartedAt().isValid() ? card->StartedAt() : Clock::Current().Now();
    const double now = VbDate::FromDateTime(began).Value;
    MeasurementTree* model = tree.TreeModel;
    const qint32 h = tree.hCurrentItem;
    qint32 paired = 0;
    if (tree.fSAFEMode && model && model->Exists(h)) {
        paired = model->NextSibling(h);
        if (!paired) paired = model->PreviousSibling(h);
    }
    if (tree.fSAFEMode) {
        const std::shared_ptr<CTreeItem> other = paired ? tree.TreeItemStore->ItemData(paired) : nullptr;
        if (!item->DataValid()) {
            item->SetStartDate(now);
            if (other) other->SetStartDate(item->StartDate());
        }
        for (auto [handle, it] : {std::pair{h, item}, std::pair{paired, other}}) {
            if (!it) continue;
            it->SetNeedsSaved(true);
            c.SetItemOverlay(handle, MTVOverlay::NeedsSaved);
        }
    } else {
        if (!item->DataValid()) item->SetStartDate(now);
        if (!item->NeedsSaved()) {
            item->SetNeedsSaved(true);
            c.SetItemOverlay(h, MTVOverlay::NeedsSaved);
        }
        c.RecordBiasedAmp(*item);
    }
    // The live curve is on "Active"; the item's own trace waits.
    IGraph* graph = c.Graph();
    if (graph && tree.iCurrentIndex >= 1 && tree.iCurrentIndex <= graph->PlotCount())
        graph->Plot(tree.iCurrentIndex).SetVisible(false);
    if (graph && MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("GraphHighlight"), true))
        c.HighlightGraph();
    c.SetStatusText(QStringLiteral("Acquiring data ..."), true, QStringLiteral("HIREDLED"));
    McsRun::SetNodeIcon(c, h, QStringLiteral("FRAME1"));
    if (tree.fSAFEMode) McsRun::SetNodeIcon(c, paired, QStringLiteral("FRAME1"));
    c.StartAcquireIcon();
    c.SetMeasurementTreeEnabled(false);
    c.SetHardwareTreeEnabled(false);
    return true;
}

QString CardDrivenMode::StartUnavailableReason() {
    // The absent card answers every start with a refusal that only the log would show.
    const CDAQCard* card = Context().Card();
    if (card && card->ActiveCardType() != DAQCardType::NoCard) return QString();
    return NoCardReason();
}

QString CardDrivenMode::NoCardReason() {
    return QStringLiteral("Start needs an acquisition card, which this instrument does not have.");
}

Mode::StartEnd CardDrivenMode::Start() {
    ModeWindow& c = Context();
    if (RefuseMixedCalibration()) return StartEnd::GiveStartBack;
    if (!StartDAQCard()) return StartEnd::GiveStartBack;
    const MeasurementTreeState& tree = c.Tree();
    const qint32 h = tree.hCurrentItem;
    const QString key = tree.TreeModel && tree.TreeModel->Exists(h) ? tree.TreeModel->Key(h) : QString();
    MDebug::LogMessage(QStringLiteral("AFMain.abarMain_ToolClick: starting acquire for: ") + key, MDebug::Information);
    if (Tool* start = c.FindTool(QStringLiteral("Start"))) start->SetEnabled(false);
    c.UpdateToolsStart();
    return StartEnd::Full;
}

Mode::StopEnd CardDrivenMode::Stop() {
    ModeWindow& c = Context();
    if (!c.StopDAQCard()) {
        // The card did not stop: Stop stays on offer.
        if (Tool* stop = c.FindTool(QStringLiteral("Stop"))) stop->SetEnabled(true);
    } else if (Tool* start = c.FindTool(QStringLiteral("Start"))) {
        start->SetEnabled(true);
    }
    return StopEnd::Full;
}

void CardDrivenMode::ItemClick(qint32 hItem, bool rightButton) { Context().ShowDecayItem(hItem, rightButton); }

void CardDrivenMode::AcquireComplete(bool&) { Context().UpdateToolsStop(); }
