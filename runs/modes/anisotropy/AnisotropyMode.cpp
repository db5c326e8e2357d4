/*
 * Runs the anisotropy measurement. It builds a measurement tree holding a prompt curve, a decay
 * pair (VH, VV), a G-factor pair (HH, HV) and a computed anisotropy curve, then turns clicks on
 * those items into wizards, card acquisitions or graph views. Every left click goes through
 * LeftClickOn, which picks an action by item key and marks whether it opens a modal window;
 * HandleAnisotropyClick runs it and ClickOpensWindow only asks. The decay and G-factor wizards
 * start single-shot timers that run the acquisition cycles later. AnisotropyView saves the graph's
 * axis state and sets m_viewHeld, and the next ItemView restores that state. Abort and Finish only
 * raise flags in the window's AniState, which PollTick and the cycles read later.
 */
#include "AnisotropyMode.h"
#include "ErrorBoundary.h"
#include "AnisotropyState.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FAniAniWizard.h"
#include "FAniDecayWizard.h"
#include "FAniGFactorWizard.h"
#include "FAniPromptWizard.h"
#include "FInProgress.h"
#include "IDevices.h"
#include "IFrameHost.h"
#include "IGraph.h"
#include "IInstrumentObjects.h"
#include "IQV.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MGlobalsFatal.h"
#include "MGlobalsTables.h"
#include "MTVOverlay.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "CardDrivenMode.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "RunGuard.h"
#include "Tool.h"
#include "Vb.h"
#include "WaitUntil.h"
#include <QApplication>
#include <cmath>

namespace {

using MDebug::Log;

// Keys of the root and the two folders. Curves use AniPlotKey keys instead, and every tree lookup
// in this mode goes through these strings.
const QString kAniRoot = QStringLiteral("ROOT");
const QString kAniDecays = QStringLiteral("Decays");
const QString kAniGFactors = QStringLiteral("GFactors");

// Plot numbers are fixed: 1 prompt, 2 VH, 3 VV, 4 HH, 5 HV, 6 anisotropy. For example,
// AniPlotKey(3) gives "Plot-3", which is both the tree key and the graph plot name of the VV
// decay.
QString AniPlotKey(int n) { return QStringLiteral("Plot-%1").arg(n); }

void AniBox(const QString& text, int style, const QString& title) { Ui::Prompt::Current().MsgBox(text, style, title); }

// The first channel holding the curve's maximum, and the maximum.
std::pair<qint32, float> AniPeakOf(const VbArray<float>& curve) {
    // An undimensioned or empty curve reports channel 1 with a maximum of 0.
    if (!curve.IsDimensioned() || curve.Count() == 0) return {1, 0.0f};
    qint32 at = curve.LBound();
    // The strict comparison keeps the first channel of a tie. For example, {2,5,5} with LBound 0
    // gives channel 1 and value 5.
    for (qint32 i = curve.LBound(); i <= curve.UBound(); ++i)
        if (curve(i) > curve(at)) at = i;
    return {at, curve(at)};
}

} // namespace

AnisotropyMode::AnisotropyMode(ModeWindow& context, const ModeRow& row) : CardDrivenMode(context, row) {
    // Each timer is single-shot at 10 ms, so a wizard's start() runs its cycle once, from the
    // event loop, after the modal wizard has returned rather than inside the click.
    for (QTimer* t : {&m_tmrAniDecay, &m_tmrAniGFactor}) {
        t->setSingleShot(true);
        t->setInterval(10);
    }
    // Each timeout runs its handler inside ErrorBoundary::Run, under a label naming that handler.
    QObject::connect(&m_tmrAniDecay, &QTimer::timeout,
                     [this] { ErrorBoundary::Run(QStringLiteral("AFMain.tmrAniDecay_Timer"), [this] { tmrAniDecay_Timer(); }); });
    QObject::connect(&m_tmrAniGFactor, &QTimer::timeout,
                     [this] { ErrorBoundary::Run(QStringLiteral("AFMain.tmrAniGFactor_Timer"), [this] { tmrAniGFactor_Timer(); }); });
}

// The window and its context may already be going when the mode is released: it touches
// neither here.
AnisotropyMode::~AnisotropyMode() = default;

// ---- Tree access

qint32 AnisotropyMode::Handle(const QString& key) const {
    // The const_cast is there only to reach Context(); the lookup just reads the tree.
    const MeasurementTreeState& t = const_cast<AnisotropyMode*>(this)->Context().Tree();
    // Without a tree model every key gives handle 0, which callers treat as "no such item".
    return t.TreeModel ? t.TreeModel->HandleByKey(key) : 0;
}

std::shared_ptr<CTreeItem> AnisotropyMode::Item(const QString& key) const {
    const MeasurementTreeState& t = const_cast<AnisotropyMode*>(this)->Context().Tree();
    const qint32 h = Handle(key);
    // A zero handle or a missing item store gives a null item, so Valid is false for it.
    return h && t.TreeItemStore ? t.TreeItemStore->ItemData(h) : nullptr;
}

bool AnisotropyMode::Valid(const QString& key) const {
    const auto item = Item(key);
    return item && item->DataValid();
}

// A pair counts as measured only when both of its curves hold valid data.
bool AnisotropyMode::PairMeasured(int first, int second) const { return Valid(AniPlotKey(first)) && Valid(AniPlotKey(second)); }

// Resets a half-measured pair so a cycle can measure it again. Each curve that is still valid gets
// a new array over the same bounds, a real time of 0, the invalid flag and the cross image. A
// fully measured pair is left untouched.
void AnisotropyMode::PairAfresh(int first, int second) {
    if (PairMeasured(first, second)) return;
    for (const int plot : {first, second}) {
        const auto item = Item(AniPlotKey(plot));
        if (!item || !item->DataValid()) continue;
        const VbArray<float> data = item->Data();
        if (data.IsDimensioned()) item->SetData(VbArray<float>(data.LBound(), data.UBound()));
        item->SetRealTime(0);
        item->SetDataValid(false);
        if (MeasurementTree* tree = Context().Tree().TreeModel) tree->SetImage(Handle(AniPlotKey(plot)), QStringLiteral("CROSS"));
    }
}

void AnisotropyMode::SetSelected(qint32 h) {
    if (MeasurementTree* m = Context().Tree().TreeModel) m->SetSelected(h);
}

// ---- Set-up

void AnisotropyMode::Init(const QString&, qint16) {
    // The first set-up of this measurement comes from New; a later one is the rebuild of the
    // present measurement (the settings dialog), which shows no progress window.
    InitAni(m_initialised);
    m_initialised = true;
}

// Builds the tree and enables the tools, then moves the polarisers, then rebuilds the hardware
// tree, in that order. modalCall only decides whether the progress window is shown.
void AnisotropyMode::InitAni(bool modalCall) {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    Log(QStringLiteral("AFMain.InitAni: ..."));
    // While fAniTreeBuilding is set, LeftClickOn and HandleAnisotropyClick ignore every item, so
    // the selections made during the build trigger nothing.
    m_analysisValid = false;
    fAniTreeBuilding = true;

    if (t.TreeModel) {
        MeasurementTree& m = *t.TreeModel;
        // Adds the node and attaches its item under the returned handle. Without an item store the
        // node has no data, and Item() then returns null for it.
        const auto add = [&](qint32 relative, MeasurementTree::Relation relation, const QString& key, const QString& text,
                             const QString& image, const std::shared_ptr<CTreeItem>& item) {
            const qint32 h = m.Add(relative, relation, key, text, image);
            if (t.TreeItemStore) t.TreeItemStore->SetItemData(h, item);
            return h;
        };
        const auto folder = [](const QString& name) {
            auto item = std::make_shared<CTreeItem>();
            item->SetItemType(TreeItemType::NoData);
            item->SetItemName(name);
            return item;
        };
        // A prompt or decay curve. Its plot index ties it to AniPlotKey(plot), and it can't be
        // deleted and has no properties.
        const auto curve = [](int plot, bool prompt, const QString& name) {
            auto item = std::make_shared<CTreeItem>();
            item->SetPlotIndex(static_cast<qint16>(plot));
            if (prompt) item->AsPrompt();
            else item->AsDecay();
            if (!name.isEmpty()) item->SetItemName(name);
            item->SetCanDelete(false);
            item->SetHasProperties(false);
            return item;
        };
        auto rootItem = folder(QStringLiteral("Anisotropy Measurement"));
        rootItem->SetCanComment(true);
        rootItem->SetCanRename(true);
        // The tree is built as: root, then Prompt (Plot-1) as its child, the Decays folder
        // (Plot-2, Plot-3), the G-Factor folder (Plot-4, Plot-5), and Anisotropy (Plot-6). Child
        // nests under the relative, and Next places the node after it.
        const qint32 root =
            add(0, MeasurementTree::Last, kAniRoot, QStringLiteral("Anisotropy Measurement"), QStringLiteral("PLOT"), rootItem);
        m.SetBold(root, true);
        const qint32 prompt =
            add(root, MeasurementTree::Child, AniPlotKey(1), QStringLiteral("Prompt"), QStringLiteral("CROSS"), curve(1, true, {}));
        // The folder captions end in "click to acquire". CurveImported drops that ending once a
        // curve of the pair is imported, and Compute appends the G factor to the G-factor folder's
        // caption.
        const qint32 decays = add(prompt, MeasurementTree::Next, kAniDecays, QStringLiteral("Decays - click to acquire"),
                                  QStringLiteral("FOLDER_CLOSED"), folder(QStringLiteral("Decays - click to acquire")));
        m.SetBold(decays, true);
        const qint32 vh = add(decays, MeasurementTree::Child, AniPlotKey(2), QStringLiteral("Decay VH"), QStringLiteral("CROSS"),
                              curve(2, false, QStringLiteral("Decay VH")));
        add(vh, MeasurementTree::Next, AniPlotKey(3), QStringLiteral("Decay VV"), QStringLiteral("CROSS"),
            curve(3, false, QStringLiteral("Decay VV")));
        m.SetExpanded(decays, true);
        const qint32 gfactors = add(decays, MeasurementTree::Next, kAniGFactors, QStringLiteral("G-Factor - click to acquire"),
                                    QStringLiteral("FOLDER_CLOSED"), folder(QStringLiteral("G-Factor - click to acquire")));
        m.SetBold(gfactors, true);
        const qint32 hh = add(gfactors, MeasurementTree::Child, AniPlotKey(4), QStringLiteral("G-Factor HH"),
                              QStringLiteral("CROSS"), curve(4, false, QStringLiteral("G-Factor HH")));
        add(hh, MeasurementTree::Next, AniPlotKey(5), QStringLiteral("G-Factor HV"), QStringLiteral("CROSS"),
            curve(5, false, QStringLiteral("G-Factor HV")));
        m.SetExpanded(gfactors, true);
        auto ani = std::make_shared<CTreeItem>();
        ani->SetPlotIndex(6);
        ani->SetItemType(TreeItemType::Anisotropy);
        ani->SetItemName(QStringLiteral("Anisotropy"));
        ani->SetCanComment(true);
        ani->SetCanExportQTM(true);
        ani->SetCanErase(true);
        add(gfactors, MeasurementTree::Next, AniPlotKey(6), QStringLiteral("Anisotropy"), QStringLiteral("CROSS"), ani);
        // The graph's own Plot-6 is hidden because AnisotropyView draws the anisotropy curve
        // through the "Active" plot.
        if (IGraph* g = c.Graph())
            if (g->HasPlot(AniPlotKey(6))) g->Plot(AniPlotKey(6)).SetVisible(false);
        m.SetExpanded(root, true);
        t.hCurrentItem = root;
        m.SetSelected(root);
    }
    fAniTreeBuilding = false;
    // Clearing these flags makes the first anisotropy click compute again. It also stops ItemView
    // from restoring axis state saved under an earlier measurement.
    c.AniState().fAniComputed = false;
    m_viewHeld = false;
    Log(QStringLiteral("AFMain.InitAni: Anisotropy tree items added"));

    // Start is disabled because this mode's acquisitions start from tree items, not from the Start
    // tool.
    for (const char* key : {"Save", "Erase", "AllTraces", "LogLin", "FwHm"})
        if (Tool* tool = c.FindTool(QString::fromLatin1(key))) tool->SetEnabled(true);
    if (Tool* start = c.FindTool(QStringLiteral("Start"))) start->SetEnabled(false);
    c.RefreshTools();
    c.UpdateStatusBar(QString());

    // Polarisers move only when a QV instrument is present. Device 4 is installed if valid, device
    // 5 if valid, and device 6 only when device 5 is valid and Em2MopolValid holds.
    if (IQV* qv = c.Instruments().QV()) {
        IDevices* devices = c.Instruments().Devices();
        FInProgress progress;
        progress.SetLabel(QStringLiteral("Please wait...moving polarisers."));
        if (!modalCall) {
            progress.show();
            progress.repaint();
        }
        Log(QStringLiteral("AFMain.InitAni: moving Quorvane/max mopols into beam path..."));
        if (devices && devices->Valid(4)) {
            Log(QStringLiteral("AFMain.InitAni: installing exmopol"));
            qv->MoveMopolIn(4);
        }
        if (devices && devices->Valid(5)) {
            Log(QStringLiteral("AFMain.InitAni: installing em1mopol"));
            qv->MoveMopolIn(5);
            if (qv->Em2MopolValid()) qv->MoveMopolIn(6);
        }
        Log(QStringLiteral("AFMain.InitAni: ...Quorvane/max mopols installed in beam path"));
        progress.hide();
    }

    // The hardware tree is rebuilt after the moves so it shows the new polariser positions.
    c.InitHardwareTree();
    c.UpdateHardwareTree();
    Log(QStringLiteral("AFMain.InitAni: OK"));
}

// ---- Commands and card events

Mode::StopEnd AnisotropyMode::Stop() {
    // Start stays as the item views leave it: acquisitions of this mode start from the tree.
    if (!Context().StopDAQCard())
        if (Tool* stop = Context().FindTool(QStringLiteral("Stop"))) stop->SetEnabled(true);
    // Stop always reports a full stop. When StopDAQCard returns false, the Stop tool is enabled
    // again.
    return StopEnd::Full;
}

// Abort and Finish only raise flags; nothing stops here.
void AnisotropyMode::Abort() { Context().AniState().fAniAbort = true; }

void AnisotropyMode::Finish() { Context().AniState().fAniFinish = true; }

void AnisotropyMode::PollTick() {
    // On each poll after an abort, the card's acquisition is stopped. The finish flag is not read
    // here.
    if (!Context().AniState().fAniAbort) return;
    if (CDAQCard* card = Context().Card()) card->StopAcquire(true);
}

void AnisotropyMode::AcquireComplete(bool&) {
    const AnisotropyState& s = Context().AniState();
    // The hardware tree is enabled again only when neither a decay cycle nor a G-factor cycle is
    // flagged as running.
    if (!s.fAniDecayRunning && !s.fAniGFRunning) Context().SetHardwareTreeEnabled(true);
    Context().UpdateToolsStop();
}

void AnisotropyMode::PresetReached(qint32) {
    ModeWindow& c = Context();
    MeasurementTree* m = c.Tree().TreeModel;
    // This acts only when the selected item is the prompt (Plot-1). Any other selection leaves the
    // tools and tree as they are.
    if (!m || m->Selected() == 0 || m->Key(m->Selected()).compare(AniPlotKey(1), Qt::CaseInsensitive) != 0) return;
    if (Tool* stop = c.FindTool(QStringLiteral("Stop"))) stop->SetEnabled(false);
    if (Tool* start = c.FindTool(QStringLiteral("Start"))) start->SetEnabled(true);
    c.SetMeasurementTreeEnabled(true);
    AniBox(QStringLiteral("Peak preset reached, acquisition has stopped"), Ui::Information, QStringLiteral("Acquire Stopped"));
}

// ---- Item clicks

void AnisotropyMode::ItemClick(qint32 hItem, bool rightButton) { HandleAnisotropyClick(hItem, rightButton); }

// An imported decay (plots 2 and 3) or G-factor curve (plots 4 and 5) stands for a measured
// one: its folder loses the "click to acquire" of its caption.
void AnisotropyMode::CurveImported(qint32 hItem) {
    MeasurementTreeState& t = Context().Tree();
    if (!t.TreeModel) return;
    const QString key = t.TreeModel->Key(hItem);
    const auto rename = [&](const QString& folderKey, const QString& name) {
        const qint32 folder = Handle(folderKey);
        if (!folder) return;
        t.TreeModel->SetText(folder, name);
        if (const auto item = Item(folderKey)) item->SetItemName(name);
    };
    if (key == AniPlotKey(2) || key == AniPlotKey(3)) rename(kAniDecays, QStringLiteral("Decays"));
    if (key == AniPlotKey(4) || key == AniPlotKey(5)) rename(kAniGFactors, QStringLiteral("G-Factors"));
}

void AnisotropyMode::NotApplicablePanels() {
    ModeWindow& c = Context();
    c.SetInfoPanel(QStringLiteral("RT"), QStringLiteral("n/a  "));
    c.SetInfoPanel(QStringLiteral("PEAK"), QStringLiteral("Peak: n/a  "));
    c.SetInfoPanel(QStringLiteral("CURSOR"), QStringLiteral("Cursor: n/a  "));
}

// The items of a step not measured yet open the step's wizard; the anisotropy curve not computed
// yet is computed from a window, or a box says what it lacks.
LeftClick AnisotropyMode::LeftClickOn(qint32 hItem) {
    // During the tree build a click gets an empty LeftClick.
    if (fAniTreeBuilding) return {};
    ModeWindow& c = Context();
    const MeasurementTreeState& t = c.Tree();
    // A missing model or an unknown handle gives an empty key. That key matches no branch and
    // reaches the fatal branch at the end.
    const QString key = t.TreeModel && t.TreeModel->Exists(hItem) ? t.TreeModel->Key(hItem) : QString();
    const auto is = [&key](const QString& k) { return key.compare(k, Qt::CaseInsensitive) == 0; };
    // A curve of a pair that holds counts is shown; the pair's folder opens its wizard until
    // both hold counts (an abort between them leaves the pair half measured, and the cycles
    // then measure the pair afresh).
    const auto measured = [this](int first, int second) { return Valid(AniPlotKey(first)) || Valid(AniPlotKey(second)); };
    // Shows marks an action that only displays something; Opens marks one that opens a modal
    // window, and this is what ClickOpensWindow reports.
    const auto view = [this, hItem] { return LeftClick::Shows([this, hItem] { ItemView(hItem); }); };
    const auto panels = [this] { return LeftClick::Shows([this] { NotApplicablePanels(); }); };
    const auto decays = [this] { return LeftClick::Opens([this] { DecayWizardPath(); }); };
    const auto gFactors = [this] { return LeftClick::Opens([this] { GFactorWizardPath(); }); };
    // A valid prompt is shown. Otherwise the prompt wizard runs, then the acquisition.
    if (is(AniPlotKey(1)))
        return Valid(AniPlotKey(1)) ? view() : LeftClick::Opens([this, hItem] { PromptStart(hItem); });
    // Folders need both curves measured (PairMeasured), while curves need only one (measured). For
    // example, with VH valid and VV not, clicking VH or VV shows a view, but clicking Decays opens
    // the wizard.
    if (is(kAniDecays)) return PairMeasured(2, 3) ? panels() : decays();
    if (is(kAniGFactors)) return PairMeasured(4, 5) ? panels() : gFactors();
    if (is(AniPlotKey(6))) {
        const auto item = t.TreeItemStore ? t.TreeItemStore->ItemData(hItem) : nullptr;
        const auto run = [this, hItem] { AnisotropyView(hItem); };
        // The anisotropy item counts as Opens when it must be computed, because Compute shows a
        // wizard, and as Shows when it only redisplays. A null item gives Shows, and
        // AnisotropyView then returns at once.
        return item && !(c.AniState().fAniComputed && item->DataValid()) ? LeftClick::Opens(run) : LeftClick::Shows(run);
    }
    if (is(AniPlotKey(2)) || is(AniPlotKey(3))) return measured(2, 3) ? view() : decays();
    if (is(AniPlotKey(4)) || is(AniPlotKey(5))) return measured(4, 5) ? view() : gFactors();
    if (is(kAniRoot)) return panels();
    // Any other key logs a critical message and calls FatalError when the action runs.
    return LeftClick::Shows([key] {
        Log(QStringLiteral("AFMain.HandleAnisotropyClick: Invalid item key: ") + key, MDebug::Critical);
        MGlobals::FatalError(QString());
    });
}

// Evaluates the same decision as a click, without running it.
bool AnisotropyMode::ClickOpensWindow(qint32 hItem) { return LeftClickOn(hItem).OpensWindow(); }

void AnisotropyMode::HandleAnisotropyClick(qint32 hItem, bool bRight) {
    if (fAniTreeBuilding) return;
    ModeWindow& c = Context();
    if (bRight) {
        // A right click goes straight to ShowDecayItem. It bypasses LeftClickOn and leaves the
        // current item unchanged.
        c.ShowDecayItem(hItem, true);
        return;
    }
    // The current item is set and the active plot cleared before the chosen action runs.
    c.Tree().hCurrentItem = hItem;
    c.ClearActivePlot();
    LeftClickOn(hItem).Run();
}

void AnisotropyMode::DecayWizardPath() {
    CDAQCard* card = Context().Card();
    IDevices* devices = Context().Instruments().Devices();
    AbsentDevices none;
    // The wizard edits m_values. Without devices it gets an AbsentDevices object, and without a
    // card an RT preset of 0.
    FAniDecayWizard wizard(m_values, devices ? *devices : none, card ? card->rtpreset() : 0);
    Ui::Prompt::Current().ShowModal(wizard);
    // A cancelled wizard starts nothing; otherwise the decay cycle starts from the timer once the
    // modal wizard has closed.
    if (!wizard.Cancel()) m_tmrAniDecay.start();
}

void AnisotropyMode::GFactorWizardPath() {
    CDAQCard* card = Context().Card();
    IDevices* devices = Context().Instruments().Devices();
    AbsentDevices none;
    FAniGFactorWizard wizard(m_values, devices ? *devices : none, card ? card->rtpreset() : 0);
    Ui::Prompt::Current().ShowModal(wizard);
    if (!wizard.Cancel()) m_tmrAniGFactor.start();
}

void AnisotropyMode::MoveOptics(int step) {
    ModeWindow& c = Context();
    IDevices* devices = c.Instruments().Devices();
    if (!devices) return;
    // Devices 1 to 3 move only when both valid and enabled, each to its row of
    // aiAniDevicePositions for the step. Device 7 needs only Valid and takes row 4.
    for (qint32 df = 1; df <= 3; ++df)
        if (devices->Valid(df) && devices->Enabled(df)) devices->SetPos(df, m_values.aiAniDevicePositions(df, step));
    if (devices->Valid(7)) devices->SetPos(7, m_values.aiAniDevicePositions(4, step));
}

void AnisotropyMode::PromptStart(qint32 hItem) {
    ModeWindow& c = Context();
    CDAQCard* card = c.Card();
    IDevices* devices = c.Instruments().Devices();
    {
        AbsentDevices none;
        FAniPromptWizard wizard(m_values, devices ? *devices : none, card ? card->PeakPreset() : 0);
        Ui::Prompt::Current().ShowModal(wizard);
        if (wizard.Cancel()) return;
    }
    SetSelected(hItem);
    // Marks the prompt as the current curve, which ItemView later uses in all-traces mode.
    c.Tree().iCurrentIndex = 1;
    // The polarisers' and optics' moves, the card's presets and its start: one write of the
    // settings, made once the card has started.
    MGlobals::OneSettingsWrite start;
    if (devices) {
        // For the prompt, polarisers 4 and 5 go to position 0, and 6 too when the second emission
        // polariser is valid.
        devices->SetPos(4, 0);
        devices->SetPos(5, 0);
        IQV* qv = c.Instruments().QV();
        if (qv && qv->Em2MopolValid()) devices->SetPos(6, 0);
    }
    MoveOptics(AniWizardValues::PromptStep);
    c.UpdateHardwareTree();
    if (card) {
        // Only the wizard's peak preset bounds the prompt, with no real-time preset, so
        // PresetReached is what ends it.
        card->setPeakPreset(m_values.lAniPromptPeak);
        card->setRTPreset(0);
    }
    c.UpdateHardwareTree();
    const bool started = CardDrivenMode::StartDAQCard(c);
    // The single settings write ends after the start attempt, whether or not the card started.
    start.End();
    if (started) {
        Log(QStringLiteral("Ani: Acquiring prompt on ") + AniPlotKey(1));
        c.UpdateToolsStart();
    }
}

// ---- Views

void AnisotropyMode::ItemView(qint32 hItem) {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    IGraph* g = c.Graph();
    const auto item = t.TreeItemStore ? t.TreeItemStore->ItemData(hItem) : nullptr;
    if (!item) return;
    const QString key = t.TreeModel->Key(hItem);
    const auto plot = [g](const QString& name) -> IGraphPlot* { return g && g->HasPlot(name) ? &g->Plot(name) : nullptr; };
    // Leaving the anisotropy view restores the saved log scale, labels, caption and x range. It
    // shows plots 1 to 5 in all-traces mode, or only this curve's plot otherwise.
    if (g && m_viewHeld) {
        g->YAxis().SetLog(m_savedYLog);
        g->YAxis().SetWholeNumberLabels(m_savedYWhole);
        g->YAxis().SetCaption(m_savedYCaption);
        if (t.fAllTraces) {
            for (int n = 1; n <= 5; ++n)
                if (IGraphPlot* p = plot(AniPlotKey(n))) p->SetVisible(true);
        } else if (IGraphPlot* p = plot(key)) {
            p->SetVisible(true);
        }
        c.ZoomToXRange(static_cast<qint32>(m_savedXMin), static_cast<qint32>(m_savedXMax));
        // A log axis starts at 1 because it cannot show 0.
        g->YAxis().SetMinimum(g->YAxis().Log() ? 1.0 : 0.0);
        m_viewHeld = false;
    }
    const VbArray<float> data = item->Data();
    const auto [peakAt, peak] = AniPeakOf(data);
    if (g) {
        // In all-traces mode the axis auto-scales and the previous current curve's own plot,
        // hidden while it was active, is shown again. Otherwise the maximum comes from GetMax of
        // this curve's peak.
        if (t.fAllTraces) {
            g->YAxis().AutoScaleNow();
            if (IGraphPlot* p = plot(AniPlotKey(t.iCurrentIndex))) p->SetVisible(true);
        } else {
            g->YAxis().SetMaximum(c.GetMax(peak));
        }
        g->YAxis().SetMinimum(g->YAxis().Log() ? 1.0 : 0.0);
    }
    // The item's own plot is hidden because its data is drawn through "Active", so the curve is
    // never drawn twice.
    t.iCurrentIndex = item->PlotIndex();
    if (IGraphPlot* own = plot(AniPlotKey(t.iCurrentIndex))) own->SetVisible(false);
    if (IGraphPlot* active = plot(QStringLiteral("Active")))
        if (data.IsDimensioned()) active->PlotY(data, 1.0, 1.0);
    // For example, a peak of 1234 at channel 57 reads "Peak: 57;1234  ".
    c.SetInfoPanel(QStringLiteral("PEAK"), QStringLiteral("Peak: ") + QString::number(peakAt) + QStringLiteral(";") +
                                               Vb::CStr(peak) + QStringLiteral("  "));
    c.SetInfoPanel(QStringLiteral("RT"), Vb::Format(item->RealTime(), QStringLiteral("0.0")) + QStringLiteral("s elapsed  "));
    if (g && g->CursorCount() > 0) {
        IGraphCursor& cursor = g->Cursor(QStringLiteral("Active"));
        c.SetInfoPanel(QStringLiteral("CURSOR"), QStringLiteral("Cursor: ") + Vb::CStr(cursor.X()) + QStringLiteral(";") +
                                                     Vb::CStr(cursor.Y()) + QStringLiteral("  "));
    }
}

bool AnisotropyMode::Compute(qint32 hItem) {
    ModeWindow& c = Context();
    CDAQCard* card = c.Card();
    // The wizard is told whether both G-factor curves exist, and only then are HH and HV handed to
    // the computation.
    const bool gCurves = Valid(AniPlotKey(4)) && Valid(AniPlotKey(5));
    {
        FAniAniWizard wizard(m_inputs, card ? card->DataSize() : MGlobals::CardDataSize(), gCurves);
        Ui::Prompt::Current().ShowModal(wizard);
        if (wizard.Cancel()) return false;
    }
    Mani::Curves curves;
    // This relies on AnisotropyView having checked that plots 2 and 3 hold valid data before
    // calling Compute.
    curves.VH = Item(AniPlotKey(2))->Data();
    curves.VV = Item(AniPlotKey(3))->Data();
    curves.GFactorValid = gCurves;
    if (gCurves) {
        curves.HH = Item(AniPlotKey(4))->Data();
        curves.HV = Item(AniPlotKey(5))->Data();
    }
    m_analysisValid = false;
    // ComputeAnisotropy returns a reason when it refuses; that reason is logged and shown, and
    // m_analysisValid stays false.
    if (const std::optional<QString> refused = Mani::ComputeAnisotropy(curves, m_inputs, m_backgrounds, m_results)) {
        Log(QStringLiteral("AFMain.HandleAnisotropyClick: ") + *refused, MDebug::Warning);
        AniBox(*refused, Ui::Information, QStringLiteral("Anisotropy"));
        return false;
    }
    // The computed G factor goes back into m_inputs, so the next anisotropy wizard is given it.
    m_inputs.rGFactor = m_results.rGFactor;
    m_analysisValid = true;
    const auto item = c.Tree().TreeItemStore->ItemData(hItem);
    // The results are stored on the item, which is then marked as needing a save, with its tick
    // image and overlay.
    item->SetData(m_results.rAniCurve);
    item->SetDataValid(true);
    item->SetAniXMin(static_cast<qint16>(m_results.iAniXMin));
    item->SetAniXMax(static_cast<qint16>(m_results.iAniXMax));
    item->SetAniYMin(m_results.rAniYMin);
    item->SetAniYMax(m_results.rAniYMax);
    item->SetNeedsSaved(true);
    MeasurementTree& m = *c.Tree().TreeModel;
    m.SetImage(hItem, QStringLiteral("TICK"));
    Context().SetItemOverlay(hItem, MTVOverlay::NeedsSaved);
    const QString g = Vb::CStr(m_results.rGFactor);
    AniBox(QStringLiteral("Anisotropy G-Factor is ") + g, Ui::Information, QStringLiteral("G-Factor"));
    // The G factor is appended to the G-factor folder's current caption on each successful
    // computation.
    if (const qint32 folder = Handle(kAniGFactors)) m.SetText(folder, m.Text(folder) + QStringLiteral(" (") + g + QStringLiteral(")"));
    return true;
}

void AnisotropyMode::AnisotropyView(qint32 hItem) {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    // The current index is set to 6 even when the view later returns without drawing.
    t.iCurrentIndex = 6;
    const auto item = t.TreeItemStore ? t.TreeItemStore->ItemData(hItem) : nullptr;
    if (!item) return;
    // An erased curve is computed again.
    if (!c.AniState().fAniComputed || !item->DataValid()) {
        if (!(Valid(AniPlotKey(2)) && Valid(AniPlotKey(3)))) {
            AniBox(QStringLiteral("You must measure at least the crossed and parallel decays before the anisotropy curve can be "
                                  "displayed."),
                   Ui::Information, QStringLiteral("Anisotropy"));
            return;
        }
        if (!Compute(hItem)) return;
    }
    IGraph* g = c.Graph();
    // Axis state is saved only on entering the view. A second anisotropy view would otherwise save
    // its own axes over the restorable ones.
    if (g && !m_viewHeld) {
        m_savedXMin = g->XAxis().Minimum();
        m_savedXMax = g->XAxis().Maximum();
        m_savedYLog = g->YAxis().Log();
        m_savedYWhole = g->YAxis().WholeNumberLabels();
        m_savedYCaption = g->YAxis().Caption();
        for (int n = 1; n <= 5; ++n)
            if (g->HasPlot(AniPlotKey(n))) g->Plot(AniPlotKey(n)).SetVisible(false);
        g->YAxis().SetLog(false);
        g->YAxis().SetWholeNumberLabels(false);
        g->YAxis().SetCaption(AnisotropyCaption());
    }
    if (g) {
        // The cursor is reset to the origin of the anisotropy plot.
        if (g->CursorCount() > 0) g->Cursor(QStringLiteral("Active")).SetPosition(0, 0);
        if (g->HasPlot(QStringLiteral("Active"))) g->Plot(QStringLiteral("Active")).PlotY(item->Data(), 1.0, 1.0);
        // An r(t) that is 0 throughout still gets a range to show.
        const double yMax = item->AniYMax() > item->AniYMin() ? item->AniYMax() : item->AniYMin() + 0.1;
        g->YAxis().SetRange(item->AniYMin(), yMax);
        // Equal x bounds are widened by one channel, just as equal y bounds are widened by 0.1.
        const double xMax = item->AniXMax() > item->AniXMin() ? item->AniXMax() : item->AniXMin() + 1;
        g->XAxis().SetRange(item->AniXMin(), xMax);
    }
    c.UpdateInfoBar();
    c.SetInfoPanel(QStringLiteral("PEAK"), QStringLiteral("Peak: n/a  "));
    c.SetInfoPanel(QStringLiteral("RT"), QStringLiteral("n/a  "));
    // m_viewHeld is set only with a graph, because nothing was saved without one.
    m_viewHeld = g != nullptr;
    // Marks the curve as computed, so the next click only redisplays it unless its data is erased.
    c.AniState().fAniComputed = true;
}
