// Operations on the measured curves: the full width at half maximum of a decay, the reversal
// of every curve, the peak normalisation of (gated) steady-state spectra and the processed
// steady-state display of the corrections window.
#include "AFMain.h"
#include "TresDataSet.h"
#include "AFMain_Tres.h"
#include "AFMain_TreeAccess.h"
#include "AFMain_ModeHost.h"
#include "Mode.h"
#include "ModeTable.h"

#include "AppError.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FDisplayChannel.h"
#include "IInstrumentObjects.h"
#include "IGraph.h"
#include "MDebug.h"
#include "MGlobalsRoutines.h"
#include "MGlobalsTables.h"
#include "MeasurementTree.h"
#include "Prompt.h"
#include "WavelengthPlot.h"
#include "Tool.h"
#include "ToolBarModel.h"
#include "Vb.h"
#include "VbTable.h"
#include "WindowInstruments.h"

#include <cmath>
#include <memory>


namespace {

using MDebug::Log;

// An OK-only information box, shown through the current prompt.
void Inform(const QString& text, const QString& title)
{
    Ui::Prompt::Current().MsgBox(text, Ui::OKOnly + Ui::Information, title);
}

// Null when the window has no main tool bar or the bar has no tool under that key; every caller
// below then passes the tool over.
Tool* ToolOf(AFMain& w, const char* key)
{
    return w.abarMain ? w.abarMain->FindTool(QString::fromLatin1(key)) : nullptr;
}

void EnableTools(AFMain& w, std::initializer_list<const char*> keys, bool enabled)
{
    for (const char* key : keys)
        if (Tool* t = ToolOf(w, key)) t->SetEnabled(enabled);
}

void CheckTool(AFMain& w, const char* key, bool checked)
{
    if (Tool* t = ToolOf(w, key)) t->SetChecked(checked);
}

// The item's background plot: the graph plot of the item's key ("Plot-<n>").
IGraphPlot* BackgroundPlot(AFMain& w, qint32 h)
{
    // Null when there is no graph or tree, or when the graph has no plot named after the item's
    // key.
    if (!w.cwgGraph || !w.TreeModel) return nullptr;
    const QString key = w.TreeModel->Key(h);
    return w.cwgGraph->HasPlot(key) ? &w.cwgGraph->Plot(key) : nullptr;
}

// The tree's items in tree order (the root, position 1, left out), with their data.
struct Positioned {
    qint32 Position;   // 2.. in tree order
    qint32 Handle;
    std::shared_ptr<CTreeItem> Item;
};
std::vector<Positioned> ItemsWithData(AFMain& w)
{
    std::vector<Positioned> out;
    if (!w.TreeModel) return out;
    const std::vector<qint32> handles = w.TreeModel->AllHandles();
    // Index 0 is the root. Index k sits at position k + 1, so handles[1] is position 2.
    for (size_t k = 1; k < handles.size(); ++k) {
        auto item = StoredItem(w, handles[k]);
        // Items with no stored data, or with data not marked valid, are left out, so positions can
        // skip numbers.
        if (item && item->DataValid())
            out.push_back({static_cast<qint32>(k + 1), handles[k], item});
    }
    return out;
}

// The present mode's item view draws the current item again (the steady-state views).
void RedrawSelected(AFMain& w)
{
    const std::shared_ptr<Mode> mode = ActiveMode(w);
    mode->ItemClick(w.hCurrentItem, false);
}

// The largest count of a spectrum's row 1 as a whole number; prior is the floor.
qint64 LargestCount(const VbTable<qint32>& s, qint64 prior)
{
    // Starting at prior lets a caller carry the largest value across several spectra. A spectrum
    // that is not a 2-D table returns prior unchanged.
    qint64 p = prior;
    if (!s.IsDimensioned() || s.Dimensions() != 2) return p;
    for (qint32 c = s.LBound(2); c <= s.UBound(2); ++c)
        if (s(1, c) > p) p = s(1, c);
    return p;
}

VbTable<float> Normalised(const VbTable<qint32>& s, qint64 p)
{
    // Same column bounds as the source, rows 0..1. Row 0 is copied, and row 1 is divided by p in
    // double precision: a count of 250 with p = 1000 gives 0.25. The caller keeps p non-zero.
    VbTable<float> n(0, 1, s.LBound(2), s.UBound(2));
    for (qint32 c = s.LBound(2); c <= s.UBound(2); ++c) {
        n(0, c) = static_cast<float>(s(0, c));
        n(1, c) = static_cast<float>(static_cast<double>(s(1, c)) / static_cast<double>(p));
    }
    return n;
}

// Switches the normalised view of the steady-state (gss False) or gated steady-state
// spectra on or off; True when something changed.
bool TogglePeakNorm(AFMain& w, bool gss)
{
    // The tool's checked state says whether the normalised view shows now: unchecked switches it
    // on, checked switches it back. Without a PeakNorm tool the view counts as off.
    Tool* peakNorm = ToolOf(w, "PeakNorm");
    const bool on = peakNorm && peakNorm->Checked();
    // The same selector picks the SS or GSS table for both directions.
    const auto spectrum = [gss](const CTreeItem& item) { return gss ? item.GSSData() : item.SSData(); };
    IGraph* g = w.cwgGraph;

    if (!on) {
        // A count of 1 or less is the root alone, so there is nothing to normalise.
        if (!w.TreeModel || w.TreeModel->Count() <= 1) {
            Inform(QStringLiteral("There are no available plots."), QStringLiteral("Peak Normalise"));
            return false;
        }
        const std::vector<Positioned> items = ItemsWithData(w);
        if (items.empty()) {
            Inform(QStringLiteral("There is no valid data available."), QStringLiteral("Peak Normalise"));
            return false;
        }
        qint64 p = 0;
        for (const Positioned& it : items) {
            const VbTable<qint32> s = spectrum(*it.Item);
            // Steady-state spectra are each divided by their own largest count. For gated spectra
            // p carries over, so each item is divided by the largest count among itself and the
            // items before it in tree order: peaks 500 then 200 give divisors 500 and 500, while
            // peaks 200 then 500 give 200 and 500.
            p = LargestCount(s, gss ? p : 0);
            // p stays 0 only when no count met so far is above 0, or when the spectrum is not a
            // 2-D table.
            if (p == 0) {
                // Nothing to divide by: the item keeps its raw view.
                Log(QStringLiteral("AFMain.PeakNormGSS: data marked as valid has a peak value of 0, you need the offending file to debug this"),
                    MDebug::Critical);
                continue;
            }
            const VbTable<float> n = Normalised(s, p);
            // The normalised curve is kept as the item's MoreData and drawn on its background
            // plot. The raw table stays untouched, so the switch back can redraw from it.
            it.Item->SetMoreData(n);
            PlotSpectrum(BackgroundPlot(w, it.Handle), n);
        }
        if (g) {
            // The log setting is saved in fYLogBeforeNorm for the switch back. The axis goes
            // linear over 0..1, since p is at least every count it divides.
            w.fYLogBeforeNorm = g->YAxis().Log();
            g->YAxis().SetLog(false);
            g->YAxis().SetRange(0.0, 1.0);
        }
        if (peakNorm) peakNorm->SetChecked(true);
        // While normalised steady-state spectra show, the processed display tools are disabled;
        // gated spectra leave them as they are.
        if (!gss) EnableTools(w, {"DisplayChan", "DisplayS", "DisplayR", "DisplayProcessedData"}, false);
    } else {
        // Switching back redraws each valid item's raw spectrum; MoreData still holds the
        // normalised curve.
        for (const Positioned& it : ItemsWithData(w))
            PlotSpectrum(BackgroundPlot(w, it.Handle), spectrum(*it.Item));
        if (g) {
            // FixYLog sets the Y minimum to match the restored log setting (1 for log, 0 for
            // linear) before the autoscale.
            g->YAxis().SetLog(w.fYLogBeforeNorm);
            w.FixYLog();
            g->YAxis().AutoScaleNow();
        }
        if (peakNorm) peakNorm->SetChecked(false);
        // The processed display needs the spectrometer optics.
        if (!gss && QV(w))
            EnableTools(w, {"DisplayChan", "DisplayS", "DisplayR", "DisplayProcessedData"}, true);
    }
    // Both directions end by redrawing the current item and report a change.
    RedrawSelected(w);
    return true;
}

} // namespace

// ---------------------------------------------------------------- full width at half maximum

float AFMain::FwHm(const QVariant& avData)
{
    // An invalid QVariant measures the current item's curve. With no current item an empty array
    // is measured, which gives 0.
    if (!avData.isValid()) {
        auto item = StoredItem(*this, hCurrentItem);
        return FwHm(item ? item->Data() : VbArray<float>());
    }
    // Only a QVariant holding VbArray<float> is measured; any other type logs a warning and gives
    // 0.
    if (avData.metaType() == QMetaType::fromType<VbArray<float>>())
        return FwHm(avData.value<VbArray<float>>());
    Log(QStringLiteral("AFMain.FwHm: passed the wrong VarType in avData, VarType = ") + QString::number(avData.typeId()),
        MDebug::Warning);
    return 0.0f;
}

float AFMain::FwHm(const VbArray<float>& arData)
{
    try {
        // For an empty or undimensioned curve, peak stays 0. Otherwise FindMaxSingle fills in peak
        // and its channel at.
        float peak = 0.0f;
        qint32 at = 0;
        if (arData.IsDimensioned() && arData.Count() > 0) {
            at = arData.LBound();
            MGlobals::FindMaxSingle(arData, peak, at);
        }
        // A peak of 0 has no half height to cross, so the width is 0. The log shows the bounds,
        // with 0 to -1 for an undimensioned curve.
        if (peak == 0.0f) {
            const QString lo = arData.IsDimensioned() ? QString::number(arData.LBound()) : QStringLiteral("0");
            const QString hi = arData.IsDimensioned() ? QString::number(arData.UBound()) : QStringLiteral("-1");
            Log(QStringLiteral("AFMain.FwHm: rPeak = 0, arData is (") + lo + QStringLiteral(" to ") + hi + QStringLiteral(")"));
            return 0.0f;
        }
        const float half = peak / 2.0f;

        // Left: the first channel below the peak that is at most half; running off the start
        // of the curve is a subscript error, logged below.
        qint32 b = at - 1;
        while (arData(b) > half) --b;
        // A channel exactly at half gives its own index as the left edge. Otherwise the edge is
        // interpolated linearly between b and b + 1, the latter still above half.
        const float left = arData(b) == half
                               ? static_cast<float>(b)
                               : static_cast<float>(b + (half - arData(b)) / (arData(b + 1) - arData(b)));

        // Right: a curve that never comes down again has no width.
        qint32 r = at + 1;
        while (r <= arData.UBound() && arData(r) > half) ++r;
        if (r > arData.UBound()) return 0.0f;
        const qint32 d = r - 1;
        // Linear interpolation between d, still above half, and r, at most half.
        const float right = static_cast<float>(d + (half - arData(d)) / (arData(r) - arData(d)));
        // For channels 1..5 holding 0, 4, 10, 6, 2: the peak is 10 at 3 and half is 5. Left is 2 +
        // 1/6 ≈ 2.17 and right is 4 + 0.25 = 4.25, so the width is ≈ 2.08 channels.
        return right - left;
    } catch (const AppError& e) {
        Log(QStringLiteral("AFMain.FwHm: Error: ") + QString::number(e.Number) + QStringLiteral(", ") + e.Description);
    } catch (const std::exception& e) {
        // Library exceptions are logged with number 0, and the width falls through to 0.
        Log(QStringLiteral("AFMain.FwHm: Error: 0, ") + QString::fromLocal8Bit(e.what()));
    }
    return 0.0f;
}

// ---------------------------------------------------------------- reversal

bool AFMain::ReverseData()
{
    // A root-only tree still returns true after the notice. False comes only from the read-only
    // TRES file refusal.
    if (!TreeModel || TreeModel->Count() <= 1) {
        Inform(QStringLiteral("There are no items to reverse!"), QStringLiteral("Reverse Data"));
        return true;
    }
    Log(QStringLiteral("AFMain.ReverseData: ..."));
    // The TRES curves live in their file: one this user may not write cannot take them reversed.
    if (PresentRow(*this).KeepsTresFile &&
        TresFileOf(*this).RefusedAsReadOnly(QStringLiteral("its curves cannot be reversed"), QStringLiteral("Reverse Data")))
        return false;
    // The graph is hidden while every plot is redrawn, then shown again and zoomed to the mode's
    // full range.
    if (cwgGraph) cwgGraph->SetVisible(false);
    InOrderReverseData(TreeModel->FirstTopLevel());
    if (cwgGraph) cwgGraph->SetVisible(true);
    ZoomFull(-1);
    Log(QStringLiteral("AFMain.ReverseData: OK"));
    return true;
}

void AFMain::InOrderReverseData(qint32 hItem)
{
    // A handle of 0 means no item.
    if (!TreeModel || !hItem) return;
    // Children and following siblings first; an explicit stack keeps long sibling chains from
    // deepening the call stack.
    std::vector<qint32> pending{hItem}, order;
    // A node's next sibling is pushed after its first child, so the sibling is popped first. For a
    // top-level A with children B and C, discovery is A, B, C and treatment is C, B, A.
    while (!pending.empty()) {
        const qint32 h = pending.back();
        pending.pop_back();
        order.push_back(h);
        if (const qint32 c = TreeModel->FirstChild(h)) pending.push_back(c);
        if (const qint32 s = TreeModel->NextSibling(h)) pending.push_back(s);
    }
    // Each node is treated after everything reached from it: the reverse of discovery order.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const qint32 h = *it;
        auto item = StoredItem(*this, h);
        if (!item || !item->DataValid()) continue;
        // The mode row decides whether each curve is read from and written back to the TRES file
        // or to the item. Prompt items use the file's prompt curves.
        const bool tres = PresentRow(*this).KeepsTresFile;
        const bool prompt = item->ItemType() == TreeItemType::Prompt;
        VbArray<float> curve;
        if (tres) {
            if (!TresFileOf(*this).IsOpen()) {
                Log(QStringLiteral("AFMain.InOrderReverseData: no TRES file for ") + TreeModel->Key(h), MDebug::Warning);
                // Without an open TRES file the item is skipped with a warning, and the rest go
                // on.
                continue;
            }
            curve = TresFileOf(*this).TRES_ReadData(item->PlotIndex(), prompt);
        } else {
            curve = item->Data();
        }
        // An undimensioned curve is neither reversed nor redrawn.
        if (!curve.IsDimensioned()) continue;
        curve = MGlobals::ReverseArray(curve);
        if (tres) {
            TresFileOf(*this).TRES_WriteData(item->PlotIndex(), curve, prompt);
        } else {
            item->SetData(curve);
        }
        const QString key = TreeModel->Key(h);
        const qint16 computed = PresentRow(*this).ComputedPlot;
        // For the mode's computed plot (key Plot-<ComputedPlot>, case ignored) the
        // AniXMin..AniXMax window is mirrored too. n is the card's data size, or the curve's count
        // without a card: with n = 1000, 100..300 becomes 700..900.
        if (computed != 0 && key.compare(QStringLiteral("Plot-%1").arg(computed), Qt::CaseInsensitive) == 0) {
            const qint32 n = DAQCard ? DAQCard->DataSize() : curve.Count();
            const qint16 oldMin = item->AniXMin();
            const qint16 oldMax = item->AniXMax();
            item->SetAniXMin(static_cast<qint16>(n - oldMax));
            item->SetAniXMax(static_cast<qint16>(n - oldMin));
        }
        // The item's background plot, where the graph has one, shows the reversed curve.
        if (IGraphPlot* p = BackgroundPlot(*this, h)) p->PlotY(curve, 1.0, 1.0);
        Log(QStringLiteral("AFMain.InOrderReverseData: reversed ") + key + QStringLiteral(", [") + TreeModel->Text(h) + QStringLiteral("] OK"));
    }
}

// ---------------------------------------------------------------- peak normalisation

void AFMain::PeakNormHandler()
{
    // The mode table row picks which spectra are normalised. A mode with no normalisation gets a
    // notice, and the PeakNorm tool is disabled.
    switch (PresentRow(*this).Norm) {
    case ModeRow::PeakNorm::Spectra:
        PeakNormSS();
        break;
    case ModeRow::PeakNorm::GatedSpectra:
        PeakNormGSS();
        break;
    case ModeRow::PeakNorm::None:
        Log(QStringLiteral("AFMain.PeakNormHandler: Case Else, CurrentMode = ") + PresentRow(*this).DisplayName(),
            MDebug::Warning);
        Inform(QStringLiteral("The peak normalise functionality is not available in this mode."), QStringLiteral("Peak Normalise"));
        EnableTools(*this, {"PeakNorm"}, false);
        break;
    }
}

void AFMain::PeakNormSS()
{
    Log(QStringLiteral("AFMain.PeakNormSS: ..."));
    // The OK line is logged only when the view was switched; the gated variant logs nothing.
    if (TogglePeakNorm(*this, false))
        Log(QStringLiteral("AFMain.PeakNormSS: OK"));
}

void AFMain::PeakNormGSS()
{
    TogglePeakNorm(*this, true);
}

// ---------------------------------------------------------------- processed display

void AFMain::DisplayChan()
{
    Log(QStringLiteral("AFMain.DisplayChan: ..."));
    // Same two checks as peak normalisation: first a root-only tree, then no item with valid data.
    if (!TreeModel || TreeModel->Count() <= 1) {
        Inform(QStringLiteral("There are no available plots."), QStringLiteral("DisplayChan"));
        return;
    }
    const std::vector<Positioned> items = ItemsWithData(*this);
    if (items.empty()) {
        Inform(QStringLiteral("There is no valid data available."), QStringLiteral("DisplayChan"));
        return;
    }
    DisplayChannelData d;
    d.NbPlots = static_cast<qint16>(TreeModel->Count());
    // The per-plot vectors are indexed by tree position, with one slot past NbPlots so that the
    // highest position fits. Positions without an item stay false, empty and 0.
    const size_t positions = static_cast<size_t>(d.NbPlots) + 1;
    d.PlotValid.assign(positions, false);
    d.SdataIn.assign(positions, {});
    d.RdataIn.assign(positions, {});
    d.WLminIn.assign(positions, 0.0);
    d.WLmaxIn.assign(positions, 0.0);
    d.wlinc.assign(positions, 0.0);
    d.rDWELLs.assign(positions, 0.0);
    std::vector<qint32> points(positions, 0);
    std::vector<std::vector<double>> wavelengths(positions);
    size_t longest = 0;
    for (const Positioned& it : items) {
        const size_t i = static_cast<size_t>(it.Position);
        const VbTable<qint32> s = it.Item->SSData();
        const VbTable<float> r = it.Item->RchanData();
        d.PlotValid[i] = true;
        // Row 0 of the steady-state table supplies the wavelengths and row 1 the S counts. The R
        // table contributes only its row 1.
        if (s.IsDimensioned() && s.Dimensions() == 2) {
            for (qint32 c = s.LBound(2); c <= s.UBound(2); ++c) {
                wavelengths[i].push_back(static_cast<double>(s(0, c)));
                d.SdataIn[i].push_back(static_cast<double>(s(1, c)));
            }
        }
        if (r.IsDimensioned() && r.Dimensions() == 2)
            for (qint32 c = r.LBound(2); c <= r.UBound(2); ++c) d.RdataIn[i].push_back(static_cast<double>(r(1, c)));
        // longest is the most points that any S or R column holds.
        longest = std::max({longest, d.SdataIn[i].size(), d.RdataIn[i].size()});
        d.WLminIn[i] = it.Item->SSStartWL();
        d.WLmaxIn[i] = it.Item->SSStopWL();
        d.wlinc[i] = it.Item->SSIncWL();
        d.rDWELLs[i] = it.Item->SSDwell();
        // points is the count that the start, stop and increment imply, and it sets the length of
        // each processed curve. 400 to 560 by 2 gives 1 + 80 = 81, and an increment of 0 gives 1.
        const double span = d.wlinc[i] != 0.0 ? (d.WLmaxIn[i] - d.WLminIn[i]) / d.wlinc[i] : 0.0;
        points[i] = static_cast<qint32>(std::nearbyint(1.0 + span));   // halves to even
    }
    // Every column holds as many points as the longest spectrum.
    for (size_t i = 0; i < positions; ++i) {
        d.SdataIn[i].resize(longest, 0.0);
        d.RdataIn[i].resize(longest, 0.0);
        // wavelengths is padded to the larger of longest and points, so that the processed curve
        // below can read points entries; a negative points counts as 0.
        wavelengths[i].resize(std::max<size_t>(longest, static_cast<size_t>(std::max(points[i], 0))), 0.0);
    }

    // Background rate meters are stopped while the modal dialog runs, and they are started again
    // afterwards whatever the outcome.
    const bool rates = fRatemetersOn;
    if (rates) StopBGRate();
    {
        FDisplayChannel::Surroundings around;
        around.QV = Instruments ? Instruments->QV() : nullptr;
        FDisplayChannel window(d, around, this);
        // The choices are read back only after the dialog closes. On cancel, the window's
        // correction settings stay as they were.
        Ui::Prompt::Current().ShowModal(window);
        d.fCancel = window.fCancel();
        d.sChannel = window.sChannel();
        if (!d.fCancel) {
            d.DataOut = window.DataOut();
            // The choices that the processed curves record.
            sCorrectedEquation = window.sCorrectedEquation();
            sSchanCorrectionFile = window.sSchanCorrectionFile();
            sRchanCorrectionFile = window.sRchanCorrectionFile();
            sSBlankCorrectionFile = window.sSBlankCorrectionFile();
            sRBlankCorrectionFile = window.sRBlankCorrectionFile();
            rSdarkoffset = window.rSdarkoffset();
            rRdarkoffset = window.rRdarkoffset();
        }
    }
    if (rates) {
        QString all = QStringLiteral("123456");
        StartBGRate(all);
    }
    // A cancel, or no channel chosen, leaves every item and the graph as they were.
    if (d.fCancel || d.sChannel.isEmpty()) return;

    for (const Positioned& it : items) {
        const size_t i = static_cast<size_t>(it.Position);
        const qint32 n = std::max(points[i], 0);
        // Each processed curve has points columns, 1-based: row 0 holds the stored wavelengths and
        // row 1 the dialog's output for that position. Output that is missing or shorter than
        // points reads as 0.
        VbTable<float> more(0, 1, 1, n);
        const std::vector<double> empty;
        const std::vector<double>& out = i < d.DataOut.size() ? d.DataOut[i] : empty;
        for (qint32 c = 1; c <= n; ++c) {
            more(0, c) = static_cast<float>(wavelengths[i][static_cast<size_t>(c - 1)]);
            more(1, c) = static_cast<size_t>(c - 1) < out.size() ? static_cast<float>(out[static_cast<size_t>(c - 1)]) : 0.0f;
        }
        it.Item->SetMoreData(more);
        // Marks the processed and R data valid, and records on the item the equation, correction
        // files and dark offsets chosen.
        it.Item->SetMoreDataValid(true);
        it.Item->SetRchanDataValid(true);
        it.Item->SetCorrectionEquation(sCorrectedEquation);
        it.Item->SetSchannelCorrectionFile(sSchanCorrectionFile);
        it.Item->SetRchannelCorrectionFile(sRchanCorrectionFile);
        it.Item->SetSBlankCorrectionFile(sSBlankCorrectionFile);
        it.Item->SetRBlankCorrectionFile(sRBlankCorrectionFile);
        it.Item->SetSdarkoffset(rSdarkoffset);
        it.Item->SetRdarkoffset(rRdarkoffset);
        PlotSpectrum(BackgroundPlot(*this, it.Handle), more);
    }
    if (cwgGraph) cwgGraph->YAxis().SetCaption(QString());

    // The processed display becomes the checked view, and the S and R views are unchecked.
    CheckTool(*this, "DisplayProcessedData", true);
    CheckTool(*this, "DisplayS", false);
    CheckTool(*this, "DisplayR", false);
    if (cwgGraph) {
        // The log setting is kept in the same field that peak normalisation restores from, and the
        // axis goes linear.
        fYLogBeforeNorm = cwgGraph->YAxis().Log();
        cwgGraph->YAxis().SetLog(false);
        cwgGraph->YAxis().AutoScaleNow();
    }
    // Peak normalisation is disabled while processed curves show.
    EnableTools(*this, {"PeakNorm"}, false);
    RedrawSelected(*this);
    Log(QStringLiteral("AFMain.DisplayChan: OK"));
}
