/*
 * The Lifetime (TCSPC) mode's setup and its answers to the card and the tree. Init and
 * InitForMeasurementFile both build the window through InitTCSPC and show the lifetime panel; only
 * Init also puts the TDC into new-measurement mode. InitTCSPC fills the tree with a prompt and a
 * decay, or the first SAFE pair. It then restores the MCA3 range and discriminators and the card's
 * presets from the settings, rebuilds the hardware tree and sets the tools for SAFE or normal
 * mode. The empty-area menu repeats that same choice of entries, AcquireComplete and PresetReached
 * return the window to idle, and Save hands over to the window's SavePair.
 */
#include "TcspcMode.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "IInstrumentObjects.h"
#include "IKVHub.h"
#include "ICardDriver.h"
#include "ITavorin.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "Tool.h"
#include "Vb.h"
#include "VersionInfo.h"

namespace {

using MDebug::Log;

// def is handed to GetSetting as the default, so it applies when the key is absent. The text found
// goes through Vb::Val before Vb::CLng.
qint32 LongSetting(const QString& section, const QString& key, qint32 def) {
    return Vb::CLng(Vb::Val(MGlobals::GetSetting(VersionInfo::Title(), section, key, def)));
}

// A node of the measurement tree with its new item.
qint32 AddItemNode(MeasurementTreeState& t, qint32 relative, MeasurementTree::Relation relation, const QString& key,
                   const QString& text, const QString& image, const std::shared_ptr<CTreeItem>& item) {
    // The node is added even without an item store; only the item is then left unset.
    const qint32 h = t.TreeModel->Add(relative, relation, key, text, image);
    if (t.TreeItemStore) t.TreeItemStore->SetItemData(h, item);
    return h;
}

} // namespace

void TcspcMode::Init(const QString&, qint16) {
    InitTCSPC();
    Context().ShowInfoPanel(QStringLiteral("LIFETIME"), true);
    Context().SetTDCNewMeasurementMode();
}

void TcspcMode::InitForMeasurementFile() {
    InitTCSPC();
    Context().ShowInfoPanel(QStringLiteral("LIFETIME"), true);
}

void TcspcMode::InitTCSPC() {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    Log(QStringLiteral("AFMain.InitTCSPC: ..."));

    Log(QStringLiteral("AFMain.InitTCSPC: adding root TCSPC item to the tree"));
    if (t.TreeModel) {
        const QString rootText = t.fSAFEMode ? QStringLiteral("TCSPC (SAFE)") : QStringLiteral("TCSPC Measurement");
        auto rootItem = std::make_shared<CTreeItem>();
        rootItem->SetItemType(TreeItemType::NoData);
        rootItem->SetCanComment(true);
        rootItem->SetCanRename(true);
        rootItem->SetItemName(rootText);
        const qint32 root =
            AddItemNode(t, 0, MeasurementTree::Last, QStringLiteral("ROOT"), rootText, QStringLiteral("PLOT"), rootItem);

        // In normal mode the prompt is the root's child, and the decay is added as the prompt's
        // next sibling, so both sit under the root. The prompt is selected and current with index
        // 1, and each count starts at 1.
        if (!t.fSAFEMode) {
            auto prompt = std::make_shared<CTreeItem>();
            prompt->SetPlotIndex(1);
            prompt->AsPrompt();
            const qint32 hPrompt = AddItemNode(t, root, MeasurementTree::Child, QStringLiteral("Plot-1"),
                                               QStringLiteral("Prompt"), QStringLiteral("CROSS"), prompt);
            t.TreeModel->SetSelected(hPrompt);
            t.hCurrentItem = hPrompt;
            t.iCurrentIndex = 1;
            auto decay = std::make_shared<CTreeItem>();
            decay->SetPlotIndex(2);
            decay->AsDecay();
            AddItemNode(t, hPrompt, MeasurementTree::Next, QStringLiteral("Plot-2"), QStringLiteral("Decay"),
                        QStringLiteral("CROSS"), decay);
            t.iPromptCount = 1;
            t.iDecayCount = 1;
        } else {
            // The counts are zeroed before the window's AddSAFEPair adds the first pair.
            t.iPromptCount = 0;
            t.iDecayCount = 0;
            c.AddSAFEPair();
        }
        // The root is expanded in both modes so its children show.
        t.TreeModel->SetExpanded(root, true);
    }

    CDAQCard* card = c.Card();
    const qint32 cardType = card ? card->cardType() : DAQCardType::NoCard;
    ITavorin* laser = c.Instruments().Tavorin();
    // The rate is set for the time range only with a TDC card and a connected laser.
    if (cardType == DAQCardType::TDC && laser && laser->fConnected()) c.SetRateForTimerange();
    if (IMCA3Driver* mca3 = card ? card->MCA3Driver() : nullptr) {
        // The range the settings hold, given back to the card with the records that follow it:
        // the program's own, not a change the user made.
        const MGlobals::ProgramSettingWrite recovered;
        const QString s = QStringLiteral("DAQCard\\MCA3");
        // Range defaults to 4096 and LLD to 2. ULD defaults to the Range just read, so an unset
        // ULD follows the configured range.
        const qint32 range = LongSetting(s, QStringLiteral("Range"), 4096);
        card->setADCSize(static_cast<qint16>(range));
        mca3->SetLLD(static_cast<qint16>(LongSetting(s, QStringLiteral("LLD"), 2)));
        mca3->SetULD(static_cast<qint16>(LongSetting(s, QStringLiteral("ULD"), range)));
    }

    Log(QStringLiteral("AFMain.InitTCSPC: TCSPC tree items added"));
    if (card) {
        // The TCSPC presets are applied after the MCA3 values; with no card, both steps are
        // skipped.
        card->ApplyTCSPCPresets();
    }
    // The MCS W value defaults to 10 when the setting is absent.
    c.SetMCSW(static_cast<qint16>(LongSetting(QStringLiteral("Settings\\MCS"), QStringLiteral("W"), 10)));

    // The hardware tree is built and then updated after the presets have been applied.
    c.InitHardwareTree();
    c.UpdateHardwareTree();
    Log(QStringLiteral("AFMain.InitTCSPC: DAQ card presets recovered from registry"));

    // A tool that is not found is skipped. The visible helper also passes a band name, so menu
    // entries are looked up under mnuFile.
    const auto enable = [&c](const char* key) {
        if (Tool* tool = c.FindTool(QString::fromLatin1(key))) tool->SetEnabled(true);
    };
    const auto visible = [&c](const char* key, bool on, const char* band) {
        if (Tool* tool = c.FindTool(QString::fromLatin1(key), band ? QString::fromLatin1(band) : QString()))
            tool->SetVisible(on);
    };
    // These seven tools are enabled in both modes.
    for (const char* key : {"Save", "Start", "Erase", "AllTraces", "LogLin", "FwHm", "RevX"}) enable(key);
    const bool safe = t.fSAFEMode;
    // The Star Trek and Peak Match tools show only in SAFE mode. The Prompt and Decay menu entries
    // show only outside it, bAddPair only in it, and ExitSep always.
    visible("Star Trek Separator", safe, nullptr);
    visible("bStarTrek", safe, nullptr);
    visible("bPeakMatch", safe, nullptr);
    visible("TCSPCPrompt", !safe, "mnuFile");
    visible("TCSPCDecay", !safe, "mnuFile");
    visible("bAddPair", safe, "mnuFile");
    visible("ExitSep", true, "mnuFile");
    c.RefreshTools();

    c.InitBiasAmp();

    if (safe) {
        c.UpdateStatusBar(Row().DisplayName() + QStringLiteral(" (SAFE)"));
        Log(QStringLiteral("AFMain.InitTCSPC: (SAFE) OK"));
    } else {
        c.UpdateStatusBar(QString());
        Log(QStringLiteral("AFMain.InitTCSPC: OK"));
    }
}

void TcspcMode::TreeEmptyAreaMenu() {
    ModeWindow& c = Context();
    const bool safe = c.Tree().fSAFEMode;
    // A prompt or a decay, or in SAFE mode a pair.
    const auto show = [&c](const char* key, bool visible) {
        if (Tool* t = c.FindTool(QString::fromLatin1(key))) t->SetVisible(visible);
    };
    show("TCSPCPrompt", !safe);
    show("TCSPCDecay", !safe);
    show("bAddPair", safe);
    // The visibilities are set before the band pops up, so the menu offers only the entries of the
    // current mode.
    c.PopupBand(QStringLiteral("mnuTCSPCNew"));
}

// cancelErase is left as the caller set it.
void TcspcMode::AcquireComplete(bool&) {
    Context().SetHardwareTreeEnabled(true);
    Context().UpdateToolsStop();
}

void TcspcMode::PresetReached(qint32 reason) {
    ModeWindow& c = Context();
    IKVHub* hub = c.Instruments().KVHub();
    // The hub's display is cleared only when a hub exists and reports itself valid.
    if (hub && hub->HubValid()) hub->ClearDisplay();
    // The window is idle again (Start offered) before the box says why the run stopped.
    c.SetHardwareTreeEnabled(true);
    if (Tool* start = c.FindTool(QStringLiteral("Start"))) start->SetEnabled(true);
    const QString title = QStringLiteral("Acquire Stopped");
    // Reason 1 is the peak preset and 0 is the run-time preset. Any other reason shows no box, but
    // the window is idle all the same.
    if (reason == 1)
        Ui::Prompt::Current().MsgBox(QStringLiteral("Peak preset reached, acquisition has stopped"), Ui::Information, title);
    else if (reason == 0)
        Ui::Prompt::Current().MsgBox(QStringLiteral("Run time preset reached, acquisition has stopped"), Ui::Information,
                                     title);
}

void TcspcMode::Save() {
    // The log names the current mode before the window saves the pair.
    Log(QStringLiteral("AFMain.SaveFile: current mode is ") + Row().DisplayName());
    Context().SavePair();
}
