// Saving and loading a whole TCSPC lifetime measurement (.kvm). Loading parses and checks the
// whole file first and only then replaces the present measurement, so a damaged file leaves
// the measurement as it was.
#include "MFileDataSets.h"
#include "RunGuard.h"
#include "AFMain.h"
#include "AFMain_ModeHost.h"
#include "AFMain_TreeAccess.h"
#include "Mode.h"
#include "ModeTable.h"
#include "MGlobalsTables.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FullMeasurementFile.h"
#include "IGraph.h"
#include "LifetimeEstimate.h"
#include "MDebug.h"
#include "MFile.h"
#include "MFileDataSetsSupport.h"
#include "MTVOverlay.h"
#include "MeasurementTree.h"
#include "Prompt.h"
#include "Stream.h"
#include "TcspcDataSetFile.h"
#include "VersionInfo.h"
#include "WindowInstruments.h"
#include "AFMain_TreeAccess.h"
#include "ModeWindow.h"
#include "TimeCalibrationPanel.h"
#include <cmath>
#include <algorithm>
#include <new>

using namespace MFileDataSetsSupport;

namespace {

const QString kSaveProc = QStringLiteral("MFile.SaveTCSPCFullFile");
const QString kLoadProc = QStringLiteral("MFile.LoadTCSPCFullFile");
const QString kOpenTitle = QStringLiteral("Open KVM file");
QString MeasurementFileKind() { return QStringLiteral("a ") + VersionInfo::Title() + QStringLiteral(" measurement file"); }

// The file holds every prompt and decay that has data.
bool GoesIntoTheFile(const CTreeItem& item) {
    return item.DataValid() &&
           (item.ItemType() == FullMeasurementFile::KindPrompt || item.ItemType() == FullMeasurementFile::KindDecay);
}

FullMeasurementFile::Model MeasurementOf(AFMain& w) {
    FullMeasurementFile::Model m;
    m.Type = QStringLiteral("TCSPC");
    m.ADC = w.DAQCard ? w.DAQCard->ADCSize() : 8192;
    m.TimerangeScaled = VbCurrency::FromDouble(TimeRangeNs(w)).Scaled;
    m.TACmul = Hub(w).TACMul();
    m.DAQcard = FileCardType(w);
    if (!w.TreeModel) return m;
    for (qint32 h : w.TreeModel->AllHandles()) {
        const auto item = ItemOf(w, h);
        if (!item || !GoesIntoTheFile(*item)) continue;
        FullMeasurementFile::Curve c;
        c.Type = item->ItemType();
        // An item never renamed has no name of its own: its caption stands for it, so that
        // loading the file does not leave the node without a caption.
        c.Name = item->ItemName().isEmpty() ? w.TreeModel->Text(h) : item->ItemName();
        c.Comment = item->Comment();
        c.Runtime = item->RealTime();
        c.TCal = item->TCal();
        c.BiasedAmp = item->fBiasedAmpWasOn;
        c.HasData = true;
        c.Data = item->Data();
        m.Curves.push_back(std::move(c));
    }
    return m;
}

// The curves the file now holds are saved: the question before the measurement is replaced
// or the program closes no longer names them.
void MarkCurvesSaved(AFMain& w) {
    if (!w.TreeModel) return;
    for (qint32 h : w.TreeModel->AllHandles()) {
        const auto item = ItemOf(w, h);
        if (!item || !GoesIntoTheFile(*item)) continue;
        item->SetNeedsSaved(false);
        MTVOverlay::SetOverlay(h, MTVOverlay::None);
    }
}

// The ADC sizes the present card takes (the hub's TDC card has at most 4096 channels).
std::vector<qint16> AllowedADCSizes(AFMain& w) {
    std::vector<qint16> sizes = FullMeasurementFile::StandardADCSizes();
    if (FileCardType(w) == DAQCardType::TDC) std::erase_if(sizes, [](qint16 s) { return s > 4096; });
    return sizes;
}

// The item an entry of the file goes into: the first prompt into "Plot-1", the first decay
// into "Plot-2", every further one into a new item. 0 when the tree takes no more items: a
// full tree is not asked again for each entry still to come (its own box would come as often).
qint32 TargetFor(AFMain& w, bool prompt, bool& firstUsed, bool& addRefused) {
    if (!firstUsed) {
        firstUsed = true;
        return w.TreeModel->HandleByKey(prompt ? QStringLiteral("Plot-1") : QStringLiteral("Plot-2"));
    }
    if (addRefused || w.TreeModel->Count() >= kMaxTreeItems) {
        addRefused = true;
        return 0;
    }
    const qint32 before = w.TreeModel->Count();
    bool fPrompt = prompt;
    w.TCSPCAddNew(fPrompt);
    if (w.TreeModel->Count() > before) return w.TreeModel->Selected();
    addRefused = true;
    return 0;
}

// Fills the tree from the file; answers how many of its curves found no item.
qint32 Fill(AFMain& w, const FullMeasurementFile::Model& m) {
    bool promptUsed = false, decayUsed = false, addRefused = false;
    qint32 leftOut = 0;
    for (const FullMeasurementFile::Curve& c : m.Curves) {
        const bool prompt = c.Type == FullMeasurementFile::KindPrompt;
        const qint32 h = TargetFor(w, prompt, prompt ? promptUsed : decayUsed, addRefused);
        const auto item = ItemOf(w, h);
        if (!item) {
            ++leftOut;
            continue;
        }
        item->SetItemType(c.Type);
        item->SetItemName(c.Name);
        if (!c.Name.isEmpty()) w.TreeModel->SetText(h, c.Name);
        item->SetComment(c.Comment);
        item->SetRealTime(c.Runtime);
        item->SetTCal(c.TCal);
        item->fBiasedAmpWasOn = c.BiasedAmp;
        if (!c.HasData) continue;
        item->SetData(c.Data);
        item->SetDataValid(true);
        // The estimate the run showed, from the curve and the calibration it was measured with.
        LifetimeEstimate::Store(*item, c.TCal, [&w](const VbArray<float>& d) { return w.FwHm(d); });
        w.SetPlotIcon(w.TreeModel->Key(h), QStringLiteral("TICK"));
        const int index = item->PlotIndex();
        if (w.cwgGraph && index >= 1 && index <= w.cwgGraph->PlotCount()) w.cwgGraph->Plot(index).PlotY(c.Data, 1.0, 1.0);
    }
    return leftOut;
}

// A file of more curves than the tree takes: the curves it shows are the file's first ones,
// and the log and one box say how many were loaded and how many left out. The count loaded is
// the file's less those left out: a file without a prompt leaves the prompt's item empty, so a
// full tree need not hold as many curves as it has items.
void ReportLeftOut(const QString& path, qint32 leftOut, qsizetype inFile, bool hasPrompt) {
    const QString loaded = QString::number(inFile - leftOut) + QStringLiteral(" of the ") + QString::number(inFile) +
                           QStringLiteral(" curves");
    const QString rest = leftOut == 1 ? QStringLiteral("the last curve was") : QStringLiteral("the other ") +
                                                                                  QString::number(leftOut) +
                                                                                  QStringLiteral(" were");
    Log(kLoadProc + QStringLiteral(": the measurement tree takes no more items; ") + loaded + QStringLiteral(" in ") + path +
            QStringLiteral(" were loaded, ") + QString::number(leftOut) + QStringLiteral(" not loaded"),
        MDebug::Warning);
    Ui::Prompt::Current().MsgBox(QStringLiteral("Only ") + loaded + QStringLiteral(" in this file were loaded: the measurement tree takes no more than ") +
                                     QString::number(kMaxTreeItems - 1) +
                                     (hasPrompt ? QStringLiteral(" items, so ")
                                                : QStringLiteral(" items, and the first is for a prompt, which this file lacks, so ")) +
                                     rest +
                                     QStringLiteral(" left out.\n\n") + path + QStringLiteral("\n\nThe file itself is unchanged."),
                                 Ui::Exclamation, kOpenTitle);
}

} // namespace

namespace MFile {

bool SaveTCSPCFullFile(AFMain& w) {
    Log(kSaveProc + QStringLiteral(": ..."));
    // A file whose ADC size the reader refuses could never be loaded again.
    const qint16 adc = w.DAQCard ? w.DAQCard->ADCSize() : 8192;
    if (const std::vector<qint16> sizes = AllowedADCSizes(w); std::find(sizes.begin(), sizes.end(), adc) == sizes.end()) {
        Log(kSaveProc + QStringLiteral(": ADC size ") + QString::number(adc) + QStringLiteral(" cannot be saved"),
            MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("This measurement cannot be saved: the acquisition card reports an ADC size of ") +
                                         QString::number(adc) + QStringLiteral("."),
                                     Ui::Exclamation, QStringLiteral("Save Error"));
        return false;
    }
    const std::optional<QString> chosen =
        AskFileName(true, QStringLiteral("Save KVM file"), QStringLiteral("KVM Files|*.kvm"), QStringLiteral(".kvm"),
                    w.TreeModel ? ItemNameOf(w, w.TreeModel->HandleByKey(QStringLiteral("ROOT"))) : QString());
    if (!chosen) {
        Log(kSaveProc + QStringLiteral(": cancelled from cDlg"));
        return false;
    }
    const QString path = *chosen;
    try {
        if (!ConfirmTarget(w, kSaveProc, path)) return false;
        const FullMeasurementFile::Model m = MeasurementOf(w);
        FullMeasurementFile::WriteFile(path, m, VersionInfo::CompanyName() + QStringLiteral(" Kestrova Measurement"),
                                       TcspcDataSetFile::LoggedOnUserName(),
                                       [] { Log(kSaveProc + QStringLiteral(": file closed")); });
        MarkCurvesSaved(w);
        return true;
    } catch (const AppError& e) {
        ReportSaveError(kSaveProc, path, QStringLiteral("measurement"), MeasurementFileKind(), LeftoverFile::OpenedBy::LoadMeasurement, e);
    } catch (const std::bad_alloc&) {
        ReportError(kSaveProc, QStringLiteral("saving"), AppError(7, kSaveProc, QStringLiteral("Out of memory")));
    }
    return false;
}

namespace {

// An instrument without a time calibration of its own (no card, or no time per channel typed
// for it) has nothing to show in the TCal panel but the loaded measurement's: the shown curve's
// calibration, else the first curve's that has one. An instrument with its own keeps showing
// it, since that is what its next run measures with.
void ShowLoadedCalibration(AFMain& w, const FullMeasurementFile::Model& m) {
    ModeWindow& context = WindowModeContext(w);
    if (CardNsPerChannel(context) > 0.0f) return;
    float tcal = 0.0f;
    if (w.TreeModel)
        if (const std::shared_ptr<CTreeItem> shown = ItemOf(w, w.TreeModel->Selected())) tcal = shown->TCal();
    for (const FullMeasurementFile::Curve& c : m.Curves)
        if (!(tcal > 0.0f) && c.TCal > 0.0f && std::isfinite(c.TCal)) tcal = c.TCal;
    if (tcal > 0.0f && std::isfinite(tcal)) ShowTCalPanel(context, tcal);
}

} // namespace

void LoadTCSPCFullFile(AFMain& w) {
    Log(kLoadProc + QStringLiteral(": ..."));
    // Loading resets the measurement: never under a running acquisition or run.
    if ((w.DAQCard && w.DAQCard->IsRunning()) || MGlobals::fSystemBusy) {
        Log(kLoadProc + QStringLiteral(": refused while an acquisition is running"), MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("A measurement cannot be loaded while an acquisition is running."),
                                     Ui::Information, VersionInfo::Title());
        return;
    }
    const std::optional<QString> chosen =
        AskFileName(false, kOpenTitle, QStringLiteral("KVM Files|*.kvm"), QStringLiteral(".kvm"));
    if (!chosen) {
        Log(kLoadProc + QStringLiteral(": cancelled from cDlg"));
        return;
    }
    const QString path = *chosen;
    // A name typed in the dialog need not be there: the user hears so, not nothing.
    if (!MFile::FileExists(path)) {
        ReportOpenError(kLoadProc, kOpenTitle, path, MeasurementFileKind(),
                        AppError(VbErr::FileNotFound, kLoadProc, QStringLiteral("File not found")));
        return;
    }
    try {
        const FullMeasurementFile::Model m = FullMeasurementFile::ReadFile(path, AllowedADCSizes(w));
        if (m.Type != QLatin1String("TCSPC")) {
            Ui::Prompt::Current().MsgBox(QStringLiteral("Only TCSPC Measurement files are supported"), Ui::OKOnly,
                                         VersionInfo::Title());
            return;
        }
        if (w.DAQCard) w.DAQCard->setADCSize(m.ADC);
        w.MeasurementInit();
        if (m.DAQcard != static_cast<qint16>(FileCardType(w)))
            Ui::Prompt::Current().MsgBox(QStringLiteral("This data file was produced from a different type of DAQ card"),
                                         Ui::Exclamation, QStringLiteral("Warning"));
        // A measurement file holds the measurement of the mode that saves them (Lifetime): its tree
        // is built afresh first.
        if (const ModeRow* owner = ModeTable::MeasurementFileMode())
            if (const std::shared_ptr<Mode> mode = MakeActiveMode(w, owner->Number)) mode->InitForMeasurementFile();
        const qint32 leftOut = w.TreeModel ? Fill(w, m) : 0;
        RedrawTree(w);
        // The graph shows the selected item as a click on it does, and fits what it shows as
        // Zoom Full does (the item view scales before it draws the item): otherwise the scale
        // of the measurement before would clip the loaded curves.
        if (w.TreeModel)
            if (const qint32 selected = w.TreeModel->Selected()) {
                ActiveMode(w)->ItemClick(selected, false);
                if (w.cwgGraph) w.ZoomFull(-1);
            }
        // The axis reaches the end of the file's longest curve, whichever item is selected: on
        // an instrument with fewer channels, or none, a click on a decay would otherwise show
        // its first channels only.
        qint32 longest = 0;
        for (const FullMeasurementFile::Curve& c : m.Curves)
            if (c.HasData && c.Data.IsDimensioned()) longest = std::max(longest, c.Data.UBound());
        if (w.cwgGraph && w.cwgGraph->XAxis().Maximum() < longest) w.ZoomToXRange(1, longest);
        ShowLoadedCalibration(w, m);
        if (leftOut > 0)
            ReportLeftOut(path, leftOut, static_cast<qsizetype>(m.Curves.size()),
                          std::any_of(m.Curves.begin(), m.Curves.end(),
                                      [](const FullMeasurementFile::Curve& c) { return c.Type == FullMeasurementFile::KindPrompt; }));
        Log(kLoadProc + QStringLiteral(": OK"));
    } catch (const AppError& e) {
        ReportOpenError(kLoadProc, kOpenTitle, path, MeasurementFileKind(), e);
    } catch (const std::bad_alloc&) {
        ReportOpenError(kLoadProc, kOpenTitle, path, MeasurementFileKind(), AppError(7, kLoadProc, QStringLiteral("Out of memory")));
    }
}

}
