/*
 * Sets up the measurement tree, graph and tools of the microscope modes, and handles clicks on
 * their photo and point-of-interest nodes. InitMicroscopeSingle builds a provisional root and
 * disables most tools; InitMicroscopePhotoNode then clears the tree and rebuilds it for the row's
 * scope (single point, scanning, FRAP or SAFE pairs), and SetFinalTools applies the row's tool
 * states. The tree state (current item, prompt and decay counts) and the scan document (fast MCS
 * values, photo bytes, library events) are shared with the window. Fast MCS nodes copy their
 * values from one card setup, which is refreshed from the registry before the nodes are built.
 */
#include "MicroscopeSetUp.h"
#include "ModeRow.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FastMcsCardSetUp.h"
#include "FrapSettings.h"
#include "ICelvista.h"
#include "IDevices.h"
#include "IGraph.h"
#include "IInstrumentObjects.h"
#include "MDebug.h"
#include "MGlobals.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "McsState.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "MicroScanDocument.h"
#include "MicroscopeDocument.h"
#include "ModeWindow.h"
#include "Oculith.h"
#include "OculithCall.h"
#include "OculithPointSelection.h"
#include "OwnFileRead.h"
#include "Tool.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QFile>

namespace {

using MDebug::Log;

// Reads an integer setting under the program's title. The stored value is parsed as a number and
// then converted to a 32-bit integer, and `def` stands in when the setting is absent.
qint32 MicroSetUpLong(const QString& section, const char* key, qint32 def) {
    return Vb::CLng(Vb::Val(MGlobals::GetSetting(VersionInfo::Title(), section, QString::fromLatin1(key), def)));
}

// A tool the window does not find is skipped without notice.
void MicroSetUpEnable(ModeWindow& c, const char* key, bool enabled) {
    if (Tool* t = c.FindTool(QString::fromLatin1(key))) t->SetEnabled(enabled);
}

// Without a band, the key is looked up with an empty band name. A missing tool is skipped.
void MicroSetUpShow(ModeWindow& c, const char* key, bool visible, const char* band = nullptr) {
    if (Tool* t = c.FindTool(QString::fromLatin1(key), band ? QString::fromLatin1(band) : QString())) t->SetVisible(visible);
}

// Without an item store the node is still added but carries no data. The returned handle is the
// node's whatever happens.
qint32 MicroSetUpAdd(MeasurementTreeState& t, qint32 relative, MeasurementTree::Relation relation, const QString& key,
                     const QString& text, const QString& image, const std::shared_ptr<CTreeItem>& item) {
    const qint32 h = t.TreeModel->Add(relative, relation, key, text, image);
    if (t.TreeItemStore) t.TreeItemStore->SetItemData(h, item);
    return h;
}

// A structural node's data: a name and the NoData type, with no capabilities set.
std::shared_ptr<CTreeItem> MicroSetUpNoData(const QString& name) {
    auto item = std::make_shared<CTreeItem>();
    item->SetItemType(TreeItemType::NoData);
    item->SetItemName(name);
    return item;
}

// The FRAP item's background trace: the background colour, a broken line.
void MicroSetUpStyleFrapPlot(ModeWindow& c) {
    // Nothing is styled when there is no graph or no Plot-1. The colour falls back to 0x808080
    // when the setting is unset.
    IGraph* g = c.Graph();
    if (!g || !g->HasPlot(QStringLiteral("Plot-1"))) return;
    IGraphPlot& p = g->Plot(QStringLiteral("Plot-1"));
    p.SetLineColor(static_cast<quint32>(MicroSetUpLong(QStringLiteral("Settings"), "BackgroundColour", 0x808080)));
    p.SetLineStyle(GraphLineStyle::DashDotDot);
}

bool MicroSetUpSingle(const ModeRow& row) { return row.Scope == ModeRow::Microscope::SinglePoint; }

// The microscope's fast MCS modes: every node carries the multiscaler's dwell and range.
bool MicroSetUpFast(const ModeRow& row) { return row.Counter == ModeRow::McsCounter::FastCard; }

} // namespace

// `fastMcs` may be null; FastMcs() then makes and keeps its own card setup.
MicroscopeSetUp::MicroscopeSetUp(ModeWindow& context, MicroscopeDocument& microscope, const ModeRow& row, FastMcsCardSetUp* fastMcs)
    : m_c(context), m_microscope(microscope), m_row(row), m_fastMcs(fastMcs) {}

MicroscopeSetUp::~MicroscopeSetUp() = default;

// The card setup passed in wins. Otherwise one is made on first use, filled with simulated values,
// and kept for this object's lifetime, so later calls share its state.
FastMcsCardSetUp& MicroscopeSetUp::FastMcs() {
    if (m_fastMcs) return *m_fastMcs;
    if (!m_ownFastMcs) {
        m_ownFastMcs = std::make_unique<FastMcsCardSetUp>(m_c);
        m_ownFastMcs->ReadSimulated();
    }
    return *m_ownFastMcs;
}

// Refreshes the card setup from the registry and mirrors it into the scan document's FastMcs
// values. Range is taken from the window's Mcs state, not from the card setup.
void MicroscopeSetUp::ReadFastMcsSettings() {
    FastMcsCardSetUp& f = FastMcs();
    f.GetFastMCSSettingsFromReg();
    MicroScan::FastMcsValues& v = MicroscopeDoc().MicroScan().FastMcs;
    v.DwellIndex = f.lFMCS_DwellIndex;
    v.DwellUnits = f.sFMCS_DwellUnits;
    v.Range = m_c.Mcs().lFMCS_Range;
    v.SweepsPreset = f.lFMCS_SweepsPreset;
    v.PeakPreset = f.lFMCS_PeakPreset;
}

// Provisional: the root text shown before InitMicroscopePhotoNode rebuilds the tree with the final
// one.
QString MicroscopeSetUp::RootText(bool provisional) const {
    return QString::fromLatin1(provisional ? m_row.MicroscopeFirstRoot : m_row.MicroscopeRoot);
}

// Photo files are killed before the tree is cleared. The root item is built first, and its data is
// attached only after the card presets are applied.
void MicroscopeSetUp::InitMicroscopeSingle() {
    ModeWindow& c = m_c;
    MeasurementTreeState& t = c.Tree();
    Log(QStringLiteral("AFMain.InitMicroscopeSingle: ..."));
    MicroscopeDoc().MicroScan().KillAllPhotoFiles();
    if (t.TreeModel) t.TreeModel->Clear();

    Log(QStringLiteral("AFMain.InitMicroscopeSingle: adding root item to the tree"));
    auto root = MicroSetUpNoData(QStringLiteral("Root node"));
    // Stays 0 when there is no tree model; the root's data is then never attached.
    qint32 hRoot = 0;
    if (t.TreeModel) {
        hRoot = t.TreeModel->Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), RootText(true), QStringLiteral("PLOT"));
        t.TreeModel->SetBold(hRoot, true);
        t.TreeModel->SetExpanded(hRoot, true);
    }
    // The tree is disabled while the provisional root is its only node.
    c.SetMeasurementTreeEnabled(false);
    // Fast MCS is checked first, so a row that is both fast and FRAP gets the multiscaler values
    // and not the FRAP type or plot style.
    if (MicroSetUpFast(m_row)) {
        FastMcs().GetFastMCSSettingsFromReg();
        FastMcs().CopyInto(*root);
    } else if (m_row.MicroscopeFrap) {
        FrapSettings::GetFRAPSettingsFromReg().CopyInto(*root);
        root->SetItemType(TreeItemType::FRAP);
        MicroSetUpStyleFrapPlot(c);
    }

    Log(QStringLiteral("AFMain.InitMicroscopeSingle: tree items added"));
    // With no card, the TCSPC presets are not applied and the rest still runs.
    if (CDAQCard* card = c.Card()) {
        card->ApplyTCSPCPresets();
    }
    if (t.TreeModel) {
        // Attached only now, after the presets, so the root's data comes from the settings read
        // above.
        if (t.TreeItemStore) t.TreeItemStore->SetItemData(hRoot, root);
        t.TreeModel->SetExpanded(hRoot, true);
        t.hCurrentItem = hRoot;
    }
    c.InitHardwareTree();
    c.UpdateHardwareTree();
    Log(QStringLiteral("AFMain.InitMicroscopeSingle: DAQ card presets recovered from registry"));

    // In SAFE mode the Star Trek and peak-match tools and Add Pair are shown and the prompt and
    // decay menu items hidden; outside SAFE mode it is the reverse.
    const bool safe = t.fSAFEMode;
    // All of these stay disabled until SetFinalTools enables them from the row's tool states.
    for (const char* key : {"Save", "Start", "Erase", "AllTraces", "LogLin", "FwHm", "RevX", "Open"})
        MicroSetUpEnable(c, key, false);
    for (const char* key : {"Star Trek Separator", "bStarTrek", "bPeakMatch"}) MicroSetUpShow(c, key, safe);
    MicroSetUpShow(c, "TCSPCPrompt", !safe, "mnuFile");
    MicroSetUpShow(c, "TCSPCDecay", !safe, "mnuFile");
    MicroSetUpShow(c, "bAddPair", safe, "mnuFile");
    MicroSetUpShow(c, "ExitSep", true, "mnuFile");
    if (m_row.MicroscopeFrap) MicroSetUpShow(c, "NewSS", true, "mnuFile");
    c.RefreshTools();

    c.InitBiasAmp();
    if (safe) {
        c.UpdateStatusBar(m_row.DisplayName() + QStringLiteral(" (SAFE)"));
        Log(QStringLiteral("AFMain.InitMicroscopeSingle: (SAFE) OK"));
    } else {
        c.UpdateStatusBar(QString());
        Log(QStringLiteral("AFMain.InitMicroscopeSingle: OK"));
    }
}

// The three trailing integers are ignored. Order: reset the graph, erase the card, read fast MCS
// settings, rebuild the tree, init the fast MCS card, set the final tools, then style the FRAP
// axis.
void MicroscopeSetUp::InitMicroscopePhotoNode(const QString& sPhoto, qint32, qint32, qint32) {
    ModeWindow& c = m_c;
    MeasurementTreeState& t = c.Tree();
    const bool fast = MicroSetUpFast(m_row);
    const bool single = MicroSetUpSingle(m_row);
    const bool frap = m_row.MicroscopeFrap;

    Log(QStringLiteral("AFMain.MeasurementInit: setting up graph"));
    if (IGraph* g = c.Graph()) {
        g->RemoveAllPlots();
        g->RemoveAllCursors();
        c.AddAllPlots();
        g->YAxis().AutoScaleNow();
        g->XAxis().AutoScaleNow();
        if (frap) {
            g->XAxis().SetCaption(QStringLiteral("Time (s)"));
            g->XAxis().SetWholeNumberLabels(false);
        } else {
            g->XAxis().SetCaption(QStringLiteral("Channels"));
        }
        // Zooms to the full range for the plot index -1.
        c.ZoomFull(-1);
        g->YAxis().RemoveAllValuePairs();
        g->YAxis().SetValuePairsVisible(false);
    }
    Log(QStringLiteral("AFMain.MeasurementInit: updating InfoBar"));
    c.UpdateInfoBar();
    Log(QStringLiteral("AFMain.MeasurementInit: clearing DAQ card"));
    c.SetStatusText(QStringLiteral("Clearing DAQ card..."), false, QString());
    // With no card, the status still goes from "Clearing" to "Ready".
    if (CDAQCard* card = c.Card()) card->EraseCard();
    c.SetStatusText(QStringLiteral("Ready"), false, QString());
    // Runs before the tree is built, because node() and the prompt and decay items below copy from
    // this card setup.
    if (fast) ReadFastMcsSettings();

    Log(QStringLiteral("AFMain.InitMicroscopePhotoNode: ..."));
    Log(QStringLiteral("AFMain.InitMicroscopePhotoNode: adding photo item to the tree"));
    if (t.TreeModel) {
        MeasurementTree& tree = *t.TreeModel;
        tree.Clear();
        c.SetMeasurementTreeEnabled(false);
        // Every node of a fast MCS point or map carries the multiscaler's dwell and range: the
        // graph's channels are the card's, whichever node is current.
        const auto node = [&](const QString& name) {
            std::shared_ptr<CTreeItem> item = MicroSetUpNoData(name);
            if (fast) FastMcs().CopyInto(*item);
            return item;
        };
        // Built through node(), so in the fast modes even the root and the Photos folder carry the
        // dwell and range.
        const qint32 root = MicroSetUpAdd(t, 0, MeasurementTree::Last, QStringLiteral("ROOT"), RootText(false),
                                          QStringLiteral("PLOT"), node(QStringLiteral("Root node")));
        tree.SetBold(root, true);
        tree.SetExpanded(root, true);
        const qint32 photos = MicroSetUpAdd(t, root, MeasurementTree::Child, QStringLiteral("PHOTOS"), QStringLiteral("Photos"),
                                            QStringLiteral("FOLDER_CLOSED"), node(QStringLiteral("Photos node")));
        tree.SetExpanded(photos, true);
        tree.SetSelected(0);

        // Single-point modes get no photo node and keep no photo bytes.
        if (!single) {
            auto photo = node(QStringLiteral("PHOTO"));
            photo->SetCanComment(true);
            photo->SetCanRename(true);
            const QString cal = QStringLiteral("Settings\\Microscope\\Calibration");
            // The pinhole offsets are read as 32-bit settings and truncated to 16 bits. They place
            // the marker when the photo is shown.
            photo->SetMicroscopeX(static_cast<qint16>(MicroSetUpLong(cal, "XPinholeOffset", 0)));
            photo->SetMicroscopeY(static_cast<qint16>(MicroSetUpLong(cal, "YPinholeOffset", 0)));
            photo->SetMicroPhotoFile(sPhoto);
            MicroSetUpAdd(t, photos, MeasurementTree::Child, QStringLiteral("PHOTO"), QStringLiteral("Photo"),
                          QStringLiteral("PHOTO"), photo);
            c.SetMeasurementTreeEnabled(true);
            tree.SetSelected(0);
            if (!sPhoto.isEmpty()) {
                // The photo's bytes go with the scan file later (its picture storage).
                MicroScanDocument& doc = MicroscopeDoc().MicroScan();
                // Cleared before reading, so a read that throws leaves no picture from an earlier
                // photo behind.
                doc.File.abMicroScanPicture = VbArray<quint8>();
                QByteArray bytes;
                // The library reads the photo when there is one. Otherwise the file is read
                // directly, and a failed open throws error 53 with the path.
                if (Oculith* lib = c.Instruments().MicroscopeLibrary()) {
                    OculithCall([&] { lib->ReadPhotoFile(sPhoto, bytes); });
                } else {
                    QFile f;
                    // Opened without waiting, a regular file only.
                    if (OwnFileRead::Open(f, sPhoto).What != OwnFileRead::Outcome::Read)
                        throw AppError(53, QStringLiteral("AFMain.InitMicroscopePhotoNode"),
                                       QStringLiteral("File not found: ") + sPhoto);
                    bytes = f.readAll();
                }
                doc.File.abMicroScanPicture = VbArray<quint8>::FromVector(std::vector<quint8>(bytes.begin(), bytes.end()));
                doc.sMicroScanPhotoFile = sPhoto;
            }
        }

        // SAFE mode comes before every other case: the counts go to zero and the window adds its
        // pair instead of the mode's nodes.
        if (t.fSAFEMode) {
            t.iPromptCount = 0;
            t.iDecayCount = 0;
            c.AddSAFEPair();
        } else if (single && !frap) {
            const qint32 micro = MicroSetUpAdd(t, root, MeasurementTree::Child, QStringLiteral("Micro"),
                                               QStringLiteral("Select point of interest"), QStringLiteral("SELECT_POINT"),
                                               node(QStringLiteral("MICRO")));
            auto prompt = std::make_shared<CTreeItem>();
            prompt->SetPlotIndex(1);
            prompt->AsPrompt();
            auto decay = std::make_shared<CTreeItem>();
            decay->SetPlotIndex(2);
            decay->AsDecay();
            // These items are made without node(), so the fast values are copied in explicitly.
            if (fast) {
                FastMcs().CopyInto(*prompt);
                FastMcs().CopyInto(*decay);
            }
            const qint32 hPrompt = MicroSetUpAdd(t, micro, MeasurementTree::Next, QStringLiteral("Plot-1"),
                                                 QStringLiteral("Prompt"), QStringLiteral("CROSS"), prompt);
            t.iPromptCount = 1;
            t.hCurrentItem = hPrompt;
            tree.SetSelected(hPrompt);
            MicroSetUpAdd(t, hPrompt, MeasurementTree::Next, QStringLiteral("Plot-2"), QStringLiteral("Decay"),
                          QStringLiteral("CROSS"), decay);
            t.iDecayCount = 1;
            // Tag "3" is one past the plot indices 1 and 2 used above.
            tree.SetTag(root, QStringLiteral("3"));
        } else if (m_row.Scope == ModeRow::Microscope::Scanning) {
            auto start = node(QStringLiteral("Click here..."));
            start->SetPlotIndex(1);
            const qint32 h = MicroSetUpAdd(t, root, MeasurementTree::Child, QStringLiteral("MicroscopeScan"),
                                           QStringLiteral("Click here to begin"), QStringLiteral("START"), start);
            tree.SetBold(h, true);
            tree.SetForeColor(h, 0x0000C0);   // RGB(192, 0, 0)
            t.iPromptCount = 1;
            t.hCurrentItem = h;
            tree.SetSelected(root);
            c.SetMeasurementTreeEnabled(true);
        } else if (frap) {
            // Unlike the other branches, this Micro node is built without node(), so it never
            // carries fast MCS values.
            const qint32 micro = MicroSetUpAdd(t, root, MeasurementTree::Child, QStringLiteral("Micro"),
                                               QStringLiteral("Select point of interest"), QStringLiteral("SELECT_POINT"),
                                               MicroSetUpNoData(QStringLiteral("MICRO")));
            // The FRAP curve gets every capability, the FRAP type and the registry's FRAP
            // settings, and Plot-1 is restyled as the background trace.
            auto item = std::make_shared<CTreeItem>();
            item->SetItemName(QStringLiteral("Plot 1"));
            item->SetItemType(TreeItemType::FRAP);
            item->SetPlotIndex(1);
            item->SetCanAcquire(true);
            item->SetCanComment(true);
            item->SetCanDelete(true);
            item->SetCanErase(true);
            item->SetCanExportText(true);
            item->SetCanImportText(true);
            item->SetCanRename(true);
            const qint32 h = MicroSetUpAdd(t, micro, MeasurementTree::Next, QStringLiteral("Plot-1"), QStringLiteral("Plot 1"),
                                           QStringLiteral("CROSS"), item);
            t.hCurrentItem = h;
            MicroSetUpStyleFrapPlot(c);
            FrapSettings::GetFRAPSettingsFromReg().CopyInto(*item);
            tree.SetSelected(h);
        }
        tree.SetExpanded(root, true);
    }
    Log(QStringLiteral("AFMain.InitMicroscopePhotoNode: Microscope tree items added"));
    // Single-point modes are re-enabled whichever branch ran, SAFE included; scanning and FRAP
    // modes rely on their own branch.
    if (single) c.SetMeasurementTreeEnabled(true);

    // The card is initialised only after the tree is built, so the tree's items already hold the
    // values read above.
    if (fast) {
        FastMcs().InitFastMCSStatusAndRate();
        FastMcs().InitFastMCSCard();
    }
    SetFinalTools();

    // The X axis goes from 1 s to the longest monochromator value only when that exceeds 1.
    // Otherwise, or with no devices, it keeps its autoscaled range.
    if (frap) {
        if (IGraph* g = c.Graph()) {
            g->XAxis().SetCaption(QStringLiteral("Time (s)"));
            IDevices* devices = c.Instruments().Devices();
            const double longest = devices ? devices->MaxOfAllMonos() : 0.0;
            if (longest > 1.0) g->XAxis().SetRange(1.0, longest);
            if (g->HasPlot(QStringLiteral("Active"))) {
                IGraphPlot& active = g->Plot(QStringLiteral("Active"));
                active.SetLineStyle(GraphLineStyle::Solid);
                // The default 65280 is 0x00FF00.
                active.SetLineColor(static_cast<quint32>(MicroSetUpLong(QStringLiteral("Settings"), "ActiveColour", 65280)));
            }
        }
        c.UpdateInfoBar();
    }
}

// AllTraces, LogLin and FwHm are always enabled; the others follow the row. Add Pair is hidden
// even in SAFE mode, unlike in InitMicroscopeSingle.
void MicroscopeSetUp::SetFinalTools() {
    ModeWindow& c = m_c;
    const ModeRow::MicroscopeToolStates& r = m_row.MicroscopeTools;
    const bool safe = c.Tree().fSAFEMode;
    MicroSetUpEnable(c, "Save", r.Save);
    MicroSetUpEnable(c, "Start", r.Start);
    MicroSetUpEnable(c, "Erase", r.Erase);
    for (const char* key : {"AllTraces", "LogLin", "FwHm"}) MicroSetUpEnable(c, key, true);
    MicroSetUpEnable(c, "RevX", r.RevX);
    for (const char* key : {"Star Trek Separator", "bStarTrek", "bPeakMatch"}) MicroSetUpShow(c, key, safe);
    MicroSetUpShow(c, "TCSPCPrompt", r.PromptDecay, "mnuFile");
    MicroSetUpShow(c, "TCSPCDecay", r.PromptDecay, "mnuFile");
    MicroSetUpShow(c, "bAddPair", false, "mnuFile");
    MicroSetUpShow(c, "ExitSep", true, "mnuFile");
    c.RefreshTools();
}

// ---- The photo and point-of-interest nodes

bool MicroscopeSetUp::IsMicroscopeNode(qint32 hItem) const {
    // A missing tree or handle gives an empty key, which matches neither case below.
    const MeasurementTreeState& t = m_c.Tree();
    const QString key = t.TreeModel && t.TreeModel->Exists(hItem) ? t.TreeModel->Key(hItem) : QString();
    // Either a key starting with "Photo-" or exactly "Micro", in any case.
    return key.startsWith(QStringLiteral("Photo-"), Qt::CaseInsensitive) || key.compare(QStringLiteral("Micro"), Qt::CaseInsensitive) == 0;
}

// Returns false only for other nodes, so the caller can handle them. It returns true even when the
// library failed.
bool MicroscopeSetUp::ClickMicroscopeNode(qint32 hItem) {
    if (!IsMicroscopeNode(hItem)) return false;
    const MeasurementTreeState& t = m_c.Tree();
    const QString key = t.TreeModel->Key(hItem);
    const bool photo = key.startsWith(QStringLiteral("Photo-"), Qt::CaseInsensitive);
    // Only AppError is caught here; any other exception reaches the caller.
    try {
        if (photo) ShowPhoto(hItem);
        else SelectPointOfInterest();
    } catch (const AppError& e) {
        // The library refused: the trees and the bar stay usable.
        Log(QStringLiteral("AFMain.tvMain_ItemClick: the microscope library failed: ") + QString::number(e.Number) +
                QStringLiteral(", ") + e.Description,
            MDebug::Warning);
        m_c.SetMeasurementTreeEnabled(true);
        m_c.SetToolBarEnabled(true);
    }
    return true;
}

void MicroscopeSetUp::ShowPhoto(qint32 hItem) {
    const MeasurementTreeState& t = m_c.Tree();
    // With no item store the item is null, and the same warning is logged as for a missing
    // library.
    const std::shared_ptr<CTreeItem> item = t.TreeItemStore ? t.TreeItemStore->ItemData(hItem) : nullptr;
    Oculith* lib = m_c.Instruments().MicroscopeLibrary();
    if (!item || !lib) {
        Log(QStringLiteral("AFMain.tvMain_ItemClick: no microscope library to show the photo"), MDebug::Warning);
        return;
    }
    // A photo whose file went with the measurement it belonged to has nothing left to show.
    if (item->MicroPhotoFile().isEmpty()) {
        Log(QStringLiteral("AFMain.tvMain_ItemClick: the photo ") + item->ItemName() + QStringLiteral(" has no file"),
            MDebug::Warning);
        return;
    }
    // The marker sits at the pinhole offsets stored in the node when it was made.
    OculithCall([&] { lib->ShowPhotoWithMarker(item->MicroPhotoFile(), item->MicroscopeX(), item->MicroscopeY()); });
}

void MicroscopeSetUp::SelectPointOfInterest() {
    ModeWindow& c = m_c;
    ICelvista* raman = c.Instruments().Celvista();
    // The Celvista video form is unloaded even when there is no library to start the selection.
    if (raman) raman->UnloadVideoForm();
    Oculith* lib = c.Instruments().MicroscopeLibrary();
    if (!lib) {
        Log(QStringLiteral("AFMain.tvMain_ItemClick: no microscope library for the point of interest"), MDebug::Warning);
        return;
    }
    // The library's events reach the scan document, which gives the trees and the bar back.
    MicroscopeDoc().MicroScan().Listen(*lib);
    const bool running = OculithCall([&] { return lib->StartPointOfInterest(); });
    // While the selection runs, the tree and toolbar stay disabled until the document gives them
    // back. A start that did not run re-enables them at once.
    if (running) {
        c.SetMeasurementTreeEnabled(false);
        c.SetToolBarEnabled(false);
        if (raman && raman->RamanType() == 1) raman->SetMicroscopeMode(0);
    } else {
        c.SetMeasurementTreeEnabled(true);
        c.SetToolBarEnabled(true);
    }
    // The selection flag follows the start's result, so it is cleared when the library did not
    // start.
    lib->sp2().SetSelecting(running);
}
