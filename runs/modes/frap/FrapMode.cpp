#include "FrapMode.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "EvqSaveRefusal.h"
#include "IDevices.h"
#include "IGraph.h"
#include "IInstrumentObjects.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeContext.h"
#include "ScanState.h"
#include "Prompt.h"
#include "Tool.h"
#include "Vb.h"
#include "VersionInfo.h"

namespace {

using MDebug::Log;

const QString kFrapSection = QStringLiteral("Settings\\FRAP");

QString FrapSetting(const QString& section, const char* key, const QVariant& def) {
    return MGlobals::GetSetting(VersionInfo::Title(), section, QString::fromLatin1(key), def);
}

qint32 FrapLong(const QString& section, const char* key, qint32 def) {
    return Vb::CLng(Vb::Val(FrapSetting(section, key, def)));
}

float FrapSingle(const char* key, double def) { return static_cast<float>(Vb::Val(FrapSetting(kFrapSection, key, def))); }

void FrapEnableTool(ModeContext& c, const char* key, bool enabled, const char* band = nullptr) {
    if (Tool* t = c.FindTool(QString::fromLatin1(key), band ? QString::fromLatin1(band) : QString())) t->SetEnabled(enabled);
}

void FrapShowTool(ModeContext& c, const char* key, bool visible, const char* band = nullptr) {
    if (Tool* t = c.FindTool(QString::fromLatin1(key), band ? QString::fromLatin1(band) : QString())) t->SetVisible(visible);
}

qint32 FrapAddNode(MeasurementTreeState& t, qint32 relative, MeasurementTree::Relation relation, const QString& key,
                   const QString& text, const QString& image, const std::shared_ptr<CTreeItem>& item) {
    const qint32 h = t.TreeModel->Add(relative, relation, key, text, image);
    if (t.TreeItemStore) t.TreeItemStore->SetItemData(h, item);
    return h;
}

std::shared_ptr<CTreeItem> FrapNoDataItem(const char* name) {
    auto item = std::make_shared<CTreeItem>();
    item->SetItemType(TreeItemType::NoData);
    item->SetItemName(QString::fromLatin1(name));
    return item;
}

// The background trace of the FRAP item: the background colour, a broken line.
void FrapStylePlot1(ModeContext& c) {
    IGraph* g = c.Graph();
    if (!g || g->PlotCount() < 1 || !g->HasPlot(QStringLiteral("Plot-1"))) return;
    IGraphPlot& p = g->Plot(QStringLiteral("Plot-1"));
    p.SetLineColor(static_cast<quint32>(FrapLong(QStringLiteral("Settings"), "BackgroundColour", 0x808080)));
    p.SetLineStyle(GraphLineStyle::DashDotDot);
}

} // namespace

// ---- Settings and the run's numbers

FrapMode::Settings FrapMode::GetFRAPSettingsFromReg() {
    Settings s;
    s.LaserOnTime_s = FrapSingle("LaserOnTime", 0);
    s.LaserOnMode = FrapSetting(kFrapSection, "LaserOnMode", QStringLiteral("CW"));
    s.LaserOnRepRate = FrapLong(kFrapSection, "LaserOnRepRate", 0);
    s.LaserOnRepRate_Hz = FrapLong(kFrapSection, "LaserOnRepRate_Hz", 0);
    s.MonitoringRepRate = FrapLong(kFrapSection, "MonitoringRepRate", 0);
    s.MonitoringRepRate_Hz = FrapLong(kFrapSection, "MonitoringRepRate_Hz", 0);
    s.LaserOnPower = FrapSingle("LaserOnPower", 0.1);
    s.AcquisitionTime_s = FrapSingle("AcquisitionTime", 10);
    s.DwellTime_s = FrapSingle("DwellTime", 0.1);
    return s;
}

void FrapMode::CopyInto(const Settings& s, CTreeItem& item) {
    item.FRAP_AcquisitionTime_s = s.AcquisitionTime_s;
    item.FRAP_DwellTime_s = s.DwellTime_s;
    item.FRAP_LaserOnMode = s.LaserOnMode;
    item.FRAP_LaserOnPower = s.LaserOnPower;
    item.FRAP_LaserOnRepRate = s.LaserOnRepRate;
    item.FRAP_LaserOnRepRate_Hz = s.LaserOnRepRate_Hz;
    item.FRAP_MonitoringRepRate = s.MonitoringRepRate;
    item.FRAP_MonitoringRepRate_Hz = s.MonitoringRepRate_Hz;
    item.FRAP_LaserOnTime_s = s.LaserOnTime_s;
}

FrapMode::Plan FrapMode::PlanOf(const Settings& s) {
    Plan p;
    const double dwell = s.DwellTime_s;
    // A dwell of 0 (a damaged setting) would never end: such a run has no points after the first.
    p.N = dwell > 0.0 ? Vb::CLng(static_cast<double>(s.AcquisitionTime_s) / dwell) : 0;
    if (p.N < 0) p.N = 0;
    p.B = Vb::CLng(p.N / 10.0) + 1;
    p.E = dwell > 0.0 ? Vb::CLng(p.B + static_cast<double>(s.LaserOnTime_s) / dwell) : p.B;
    p.G = Vb::CLng(100000.0 * dwell);
    return p;
}

FrapMode::Outcome FrapMode::Evaluate(const VbTable<float>& data, qint32 lastRow, qint32 minimum, qint32 minimumRow,
                                     const Plan& plan, float dwell) {
    Outcome o;
    o.Minimum = minimum;
    const auto count = [&](qint32 row) { return static_cast<double>(data(1, row)); };
    if (plan.B - 1 >= 1 && plan.B - 1 <= lastRow) o.Initial = Vb::CLng(count(plan.B - 1));
    // The last stored point but one; a run stopped at its first points has no such row, and
    // then its last stored point (or nothing) stands for the end.
    if (lastRow - 1 >= 1) o.Final = Vb::CLng(count(lastRow - 1));
    else if (lastRow >= 1) o.Final = Vb::CLng(count(lastRow));
    o.HalfLevel = static_cast<float>((o.Final - o.Minimum) / 2.0);
    Log(QStringLiteral("AFMain.StartFRAP: lIfinal-lImin /2= ") + Vb::CStr(o.HalfLevel));
    for (qint32 r = minimumRow + 1; r <= lastRow; ++r) {
        if (r < 1) continue;
        if (count(r) > o.Minimum + static_cast<double>(o.HalfLevel)) {
            o.HalfRow = r;
            break;
        }
    }
    Log(QStringLiteral("AFMain.StartFRAP: jHalf= ") + QString::number(o.HalfRow));
    // Never crossed, or crossed at the bleach's end: no half time.
    if (o.HalfRow == 0 || o.HalfRow == plan.E) o.Halftime = -99.0f;
    else o.Halftime = static_cast<float>((o.HalfRow - plan.E) * static_cast<double>(dwell));
    return o;
}

// ---- Set-up

void FrapMode::Init(const QString&, qint16) {
    InitMicroscopeSingle();
    InitMicroscopePhotoNode(QString(), 0, 0, 0);
    Context().SetTDCNewMeasurementMode();
}

void FrapMode::InitMicroscopeSingle() {
    ModeContext& c = Context();
    MeasurementTreeState& t = c.Tree();
    Log(QStringLiteral("AFMain.InitMicroscopeSingle: ..."));
    MGlobals::CurrentMode = MGlobals::EMode::FRAPSingle;
    if (t.TreeModel) t.TreeModel->Clear();
    Log(QStringLiteral("AFMain.InitMicroscopeSingle: adding root item to the tree"));
    c.SetMeasurementTreeEnabled(false);
    auto root = FrapNoDataItem("Root node");
    CopyInto(GetFRAPSettingsFromReg(), *root);
    root->SetItemType(TreeItemType::FRAP);
    FrapStylePlot1(c);
    Log(QStringLiteral("AFMain.InitMicroscopeSingle: tree items added"));
    if (CDAQCard* card = c.Card()) {
        card->setRTPreset(FrapLong(QStringLiteral("Settings\\TCSPC"), "RTPreset", 0));
        card->setPeakPreset(FrapLong(QStringLiteral("Settings\\TCSPC"), "PeakPreset", 0));
    }
    if (t.TreeModel) {
        const qint32 h = FrapAddNode(t, 0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("Microscope FRAP"),
                                     QStringLiteral("PLOT"), root);
        t.TreeModel->SetBold(h, true);
        t.TreeModel->SetExpanded(h, true);
        t.hCurrentItem = h;
    }
    c.InitHardwareTree(MGlobals::EMode::FRAPSingle);
    c.UpdateHardwareTree();
    Log(QStringLiteral("AFMain.InitMicroscopeSingle: DAQ card presets recovered from registry"));

    for (const char* key : {"Save", "Start", "Erase", "AllTraces", "LogLin", "FwHm", "RevX", "Open"}) FrapEnableTool(c, key, false);
    for (const char* key : {"Star Trek Separator", "bStarTrek", "bPeakMatch"}) FrapShowTool(c, key, t.fSAFEMode);
    FrapShowTool(c, "TCSPCPrompt", !t.fSAFEMode, "mnuFile");
    FrapShowTool(c, "TCSPCDecay", !t.fSAFEMode, "mnuFile");
    FrapShowTool(c, "bAddPair", t.fSAFEMode, "mnuFile");
    FrapShowTool(c, "ExitSep", true, "mnuFile");
    FrapShowTool(c, "NewSS", true, "mnuFile");
    c.RefreshTools();
    c.InitBiasAmp();
    if (t.fSAFEMode) {
        c.UpdateStatusBar(MGlobals::MeasurementModeName(false) + QStringLiteral(" (SAFE)"));
        Log(QStringLiteral("AFMain.InitMicroscopeSingle: (SAFE) OK"));
    } else {
        c.UpdateStatusBar(QString());
        Log(QStringLiteral("AFMain.InitMicroscopeSingle: OK"));
    }
}

void FrapMode::InitMicroscopePhotoNode(const QString&, qint32, qint32, qint32) {
    ModeContext& c = Context();
    MeasurementTreeState& t = c.Tree();
    Log(QStringLiteral("AFMain.MeasurementInit: setting up graph"));
    if (IGraph* g = c.Graph()) {
        g->YAxis().AutoScaleNow();
        g->XAxis().AutoScaleNow();
        g->XAxis().SetCaption(QStringLiteral("Time (s)"));
        g->XAxis().SetWholeNumberLabels(false);
        g->YAxis().RemoveAllValuePairs();
        g->YAxis().SetValuePairsVisible(false);
    }
    Log(QStringLiteral("AFMain.MeasurementInit: updating InfoBar"));
    c.UpdateInfoBar();
    Log(QStringLiteral("AFMain.MeasurementInit: clearing DAQ card"));
    c.SetStatusText(QStringLiteral("Clearing DAQ card..."), false, QString());
    if (CDAQCard* card = c.Card()) card->EraseCard();
    c.SetStatusText(QStringLiteral("Ready"), false, QString());

    Log(QStringLiteral("AFMain.InitMicroscopePhotoNode: ..."));
    Log(QStringLiteral("AFMain.InitMicroscopePhotoNode: adding photo item to the tree"));
    if (t.TreeModel) {
        t.TreeModel->Clear();
        c.SetMeasurementTreeEnabled(false);
        const qint32 root = FrapAddNode(t, 0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("Microscope FRAP"),
                                        QStringLiteral("PLOT"), FrapNoDataItem("Root node"));
        t.TreeModel->SetBold(root, true);
        t.TreeModel->SetExpanded(root, true);
        const qint32 photos = FrapAddNode(t, root, MeasurementTree::Child, QStringLiteral("PHOTOS"), QStringLiteral("Photos"),
                                          QStringLiteral("FOLDER_CLOSED"), FrapNoDataItem("Photos node"));
        t.TreeModel->SetExpanded(photos, true);
        t.TreeModel->SetSelected(0);
        if (t.fSAFEMode) {
            t.iPromptCount = 0;
            t.iDecayCount = 0;
            c.AddSAFEPair();
        } else {
            const qint32 micro = FrapAddNode(t, root, MeasurementTree::Child, QStringLiteral("Micro"),
                                             QStringLiteral("Select point of interest"), QStringLiteral("SELECT_POINT"),
                                             FrapNoDataItem("MICRO"));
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
            CopyInto(GetFRAPSettingsFromReg(), *item);
            const qint32 h = FrapAddNode(t, micro, MeasurementTree::Next, QStringLiteral("Plot-1"), QStringLiteral("Plot 1"),
                                         QStringLiteral("CROSS"), item);
            t.hCurrentItem = h;
            FrapStylePlot1(c);
            t.TreeModel->SetSelected(h);
        }
        t.TreeModel->SetExpanded(root, true);
    }
    Log(QStringLiteral("AFMain.InitMicroscopePhotoNode: Microscope tree items added"));
    c.SetMeasurementTreeEnabled(true);

    FrapEnableTool(c, "Save", false);
    FrapEnableTool(c, "Start", true);
    FrapEnableTool(c, "Erase", true);
    for (const char* key : {"AllTraces", "LogLin", "FwHm"}) FrapEnableTool(c, key, true);
    FrapEnableTool(c, "RevX", false);
    for (const char* key : {"Star Trek Separator", "bStarTrek", "bPeakMatch"}) FrapShowTool(c, key, t.fSAFEMode);
    FrapShowTool(c, "TCSPCPrompt", false, "mnuFile");
    FrapShowTool(c, "TCSPCDecay", false, "mnuFile");
    FrapShowTool(c, "bAddPair", false, "mnuFile");
    FrapShowTool(c, "ExitSep", true, "mnuFile");
    c.RefreshTools();

    if (IGraph* g = c.Graph()) {
        g->XAxis().SetCaption(QStringLiteral("Time (s)"));
        IDevices* devices = c.Instruments().Devices();
        const double longest = devices ? devices->MaxOfAllMonos() : 0.0;
        if (longest > 1.0) g->XAxis().SetRange(1.0, longest);
        if (g->HasPlot(QStringLiteral("Active"))) {
            IGraphPlot& active = g->Plot(QStringLiteral("Active"));
            active.SetLineStyle(GraphLineStyle::Solid);
            active.SetLineColor(static_cast<quint32>(FrapLong(QStringLiteral("Settings"), "ActiveColour", 65280)));
        }
    }
    c.UpdateInfoBar();
}

// ---- Commands

Mode::StopEnd FrapMode::Stop() {
    // fStopFRAP; the run's waits watch the loop's flag, which Stop sets with it.
    Context().Scans().fStopFRAP = true;
    Loop().RequestStop();
    return StopEnd::Full;
}

void FrapMode::TreeEmptyAreaMenu() { Context().PopupBand(QStringLiteral("mnuNewSS")); }

void FrapMode::Save() {
    // FRAP curves are kept as spectrum text files (Export), not in the measurement file.
    EvqSaveRefusal::Show(QStringLiteral("steady state"), QStringLiteral("Save Steady State"));
}

// ---- The item view

void FrapMode::ItemClick(qint32 hItem, bool rightButton) { HandleFRAPClick(hItem, rightButton); }

void FrapMode::HandleFRAPClick(qint32 hItem, bool rightButton) {
    ModeContext& c = Context();
    if (rightButton) {
        // The shared view opens the item's menu between the two log lines of this view.
        c.ShowDecayItem(hItem, true);
        return;
    }
    MeasurementTreeState& t = c.Tree();
    Log(QStringLiteral("AFMain.tvMain_ItemClick: left click"));
    t.hCurrentItem = hItem;
    const QString key = t.TreeModel ? t.TreeModel->Key(hItem) : QString();
    const std::shared_ptr<CTreeItem> item = t.TreeItemStore ? t.TreeItemStore->ItemData(hItem) : nullptr;
    IGraph* g = c.Graph();
    if (key.compare(QStringLiteral("ROOT"), Qt::CaseInsensitive) == 0) {
        c.ClearActivePlot();
        t.fItemClicked = true;
    } else if (key.startsWith(QStringLiteral("Plot-"), Qt::CaseInsensitive) && item &&
               item->ItemType() == TreeItemType::FRAP) {
        if (item->DataValid() && g) {
            g->YAxis().AutoScaleNow();
            g->YAxis().SetMinimum(g->YAxis().Log() ? 1.0 : 0.0);
            if (t.iCurrentIndex >= 1 && t.iCurrentIndex <= g->PlotCount()) g->Plot(t.iCurrentIndex).SetVisible(true);
            t.iCurrentIndex = item->PlotIndex();
            if (t.iCurrentIndex >= 1 && t.iCurrentIndex <= g->PlotCount()) g->Plot(t.iCurrentIndex).SetVisible(true);
            if (g->HasPlot(QStringLiteral("Active"))) {
                const VbTable<float> data = item->FRAPData();
                std::vector<double> x, y;
                if (data.IsDimensioned())
                    for (qint32 j = data.LBound(2); j <= data.UBound(2); ++j) {
                        x.push_back(data(0, j));
                        y.push_back(data(1, j));
                    }
                g->Plot(QStringLiteral("Active")).PlotXY(std::move(x), std::move(y));
            }
            g->YAxis().AutoScaleNow();
        } else if (!item->DataValid()) {
            c.ClearActivePlot();
            c.SetInfoPanel(QStringLiteral("PEAK"), QStringLiteral("Peak: n/a  "));
            c.SetInfoPanel(QStringLiteral("RT"), QStringLiteral("n/a  "));
            QString cursor = QStringLiteral("Cursor: ");
            if (g && g->CursorCount() > 0) {
                try {
                    IGraphCursor& cur = g->Cursor(QStringLiteral("Active"));
                    cursor += Vb::CStr(cur.X()) + QStringLiteral(";") + Vb::CStr(cur.Y());
                } catch (const AppError&) {
                    cursor += QStringLiteral("n/a");
                }
            } else {
                cursor += QStringLiteral("n/a");
            }
            c.SetInfoPanel(QStringLiteral("CURSOR"), cursor + QStringLiteral("  "));
        }
    } else if (key.startsWith(QStringLiteral("Photo-"), Qt::CaseInsensitive) ||
               key.compare(QStringLiteral("Micro"), Qt::CaseInsensitive) == 0) {
        // The photo and the point-of-interest selection belong to the microscope library.
        Log(QStringLiteral("AFMain.tvMain_ItemClick: the microscope library is not available for ") + key, MDebug::Warning);
    }
    const std::shared_ptr<CTreeItem> current = t.TreeItemStore ? t.TreeItemStore->ItemData(t.hCurrentItem) : nullptr;
    if (current)
        if (Tool* start = c.FindTool(QStringLiteral("Start"))) start->SetEnabled(current->CanAcquire());
    Log(QStringLiteral("AFMain.tvMain_ItemClick: left click complete"));
}
