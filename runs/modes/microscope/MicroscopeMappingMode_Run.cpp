// The point-by-point mapping run: the wizard, the scan file, the prompt before or after the
// decays, the positions chosen on the photo, then at each position the stage moved and one
// decay measured, its lifetime, intensity, rate and peak put in the maps and the file; at the
// end the file's tree (or, without data, the mapping measurement again).
#include "MicroscopeMappingMode.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "Clock.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MappingRun.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "MicroScanDocument.h"
#include "MicroscopeState.h"
#include "MicroscopeDocument.h"
#include "ModeWindow.h"
#include "Oculith.h"
#include "OculithCall.h"
#include "Prompt.h"
#include "Registry.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QStringList>
#include <algorithm>

using MDebug::Log;

namespace {

const QString kPointRunWho = QStringLiteral("AFMain.StartMicroscopeScanning");

std::vector<qint16> PointRunInts(const VbArray<qint16>& a, qint32 count) {
    std::vector<qint16> v(static_cast<size_t>(std::max(0, count)), 0);
    for (qint32 i = 0; i < count && i <= a.UBound(); ++i) v[size_t(i)] = a(i);
    return v;
}

std::vector<float> PointRunFloats(const VbArray<float>& a, qint32 count) {
    std::vector<float> v(static_cast<size_t>(std::max(0, count)), 0.0f);
    for (qint32 i = 0; i < count && i <= a.UBound(); ++i) v[size_t(i)] = a(i);
    return v;
}

// A curve as the library takes it: its values from channel 1 on.
std::vector<float> PointRunCurve(const VbArray<float>& curve) {
    std::vector<float> v;
    if (!curve.IsDimensioned() || curve.Count() == 0) return v;
    for (qint32 i = std::max(1, curve.LBound()); i <= curve.UBound(); ++i) v.push_back(curve(i));
    return v;
}

} // namespace

// The maps as the library takes them, made once for the whole map and kept up to date point by
// point. The library is given them whole once, before the first point, and keeps them; each
// point then hands it that point's values only, so a point costs the same whatever its number.
struct MicroscopeMappingMode::LibraryMaps {
    std::vector<float> Lifetime, Intensity, Rate;
    std::vector<qint16> X, Y;
    LibraryMaps(const MicroScan::Maps& m, qint32 n)
        : Lifetime(PointRunFloats(m.Lifetime, n)), Intensity(PointRunFloats(m.Intensity, n)),
          Rate(PointRunFloats(m.IntensityDivTime, n)), X(PointRunInts(m.X, n)), Y(PointRunInts(m.Y, n)) {}
    // Point i's results (element i - 1) from the document's maps.
    void Take(const MicroScan::Maps& m, qint32 i) {
        const size_t k = size_t(i - 1);
        if (k >= Lifetime.size()) return;
        Lifetime[k] = m.Lifetime(i - 1);
        Intensity[k] = m.Intensity(i - 1);
        Rate[k] = m.IntensityDivTime(i - 1);
    }
    // The library's maps of the first `count` points.
    void Draw(Oculith* lib, qint32 count) const {
        if (!lib) return;
        OculithCall([&] { lib->Show3DMaps(Lifetime, Intensity, Rate, Rate, X, Y, count); });
    }
    // Point i's values to the library's maps, which then show the first i points.
    void DrawPoint(Oculith* lib, qint32 i) const {
        const size_t k = size_t(i - 1);
        if (!lib || k >= Lifetime.size()) return;
        OculithCall([&] { lib->Show3DMapPoint(i, Lifetime[k], Intensity[k], Rate[k], Rate[k]); });
    }
    // Point i's rate (-1 before it is measured).
    float RateOf(qint32 i) const { return size_t(i - 1) < Rate.size() ? Rate[size_t(i - 1)] : -1.0f; }
};

void MicroscopeMappingMode::StartMicroscopeScanning() {
    ModeWindow& c = Context();
    if (CDAQCard* card = c.Card(); card && card->cardType() == 4) c.SetTDCNewMeasurementMode();
    MappingRun::Surroundings around;
    around.Acquisition = m_acquisition.get();
    around.RebuildMapping = [this] { RebuildMapping(); };
    if (FastMcsMap()) m_setUp.ReadFastMcsSettings();
    MappingRun run(c, MicroscopeDoc(), Row(), MappingRun::Style::PointByPoint(), around);
    for (;;) {
        if (!run.AskParameters()) return;
        m_decayHandles.clear();
        m_positions = 0;
        run.ReadCameraValues();
        run.LogParameters();
        if (!run.Begin()) return;
        if (!run.CreateScanFile()) return;
        run.RemoveStartNode();
        c.UpdateToolsStart();
        c.ZoomFull(-1);

        const MappingRun::Parameters& p = run.Params;
        if (p.PromptFirst && p.PromptReqd) {
            const MappingRun::PromptOutcome o = run.PromptPhase();
            if (o == MappingRun::PromptOutcome::StartOver) {
                run.StartOver();
                continue;
            }
            if (o != MappingRun::PromptOutcome::Acquired) {
                run.End(m_positions);
                return;
            }
        }
        const Phase decays = DecayPhase(run);
        if (decays == Phase::StartOver) {
            run.StartOver();
            continue;
        }
        if (decays == Phase::Done && !p.PromptFirst && p.PromptReqd && !run.Stopped()) {
            if (run.PromptPhase() == MappingRun::PromptOutcome::Acquired && !run.Stopped() && run.Params.PromptReqd)
                PostProcessing(run);
        }
        run.End(m_positions);
        return;
    }
}

MicroscopeMappingMode::Phase MicroscopeMappingMode::DecayPhase(MappingRun& run) {
    ModeWindow& c = Context();
    MicroScanDocument& doc = MicroscopeDoc().MicroScan();
    MicroscopeState& scope = MicroscopeDoc().Microscope();
    Ui::Prompt& ui = Ui::Prompt::Current();
    Oculith* lib = run.Library();
    const MappingRun::Parameters& p = run.Params;

    ui.MsgBox(QStringLiteral("Please set the decay measurement sample in position. Select the positions of the decay "
                             "measurements in the next window..."),
              Ui::OKOnly, QStringLiteral("Acquire Decay"));
    OculithSelection sel;
    if (lib) {
        sel = OculithCall([&] { return lib->SelectPositions(scope.sCurrentPhotoFile, false); });
    } else {
        Log(kPointRunWho + QStringLiteral(": no microscope library, no positions can be chosen"), MDebug::Warning);
        sel.Cancelled = true;
    }
    if (sel.Cancelled) {
        c.UpdateToolsStop();
        if (p.PromptReqd && p.PromptFirst) {
            ui.MsgBox(QStringLiteral("A prompt has already been measured, the scan will be aborted."));
            // A prompt alone is no scan: it does not replace the file at the chosen path, and
            // the end says it is not kept.
            run.SetStopped();
            return StopDecays(run, 1, 0, true);
        }
        return Phase::StartOver;
    }
    qint32 n = std::max(0, sel.Count);
    if (n == 0) {
        // No position to measure: the map ends without a decay, as one stopped before its first.
        Log(kPointRunWho + QStringLiteral(": no position was chosen, nothing is measured"), MDebug::Warning);
        c.UpdateToolsStop();
        run.SetStopped();
        return StopDecays(run, 1, 0, p.PromptReqd && p.PromptFirst);
    }
    if (n > kMaxPositions) {
        ui.MsgBox(QStringLiteral("The software cannot handle more than 65536 positions; Only the first 65536 positions will be taken "
                                 "into account"));
        n = kMaxPositions;
    }
    // The library's lists may be shorter than its count: a position it did not give is 0.
    doc.Map = MicroScan::Maps::Dimensioned(std::max(0, n - 1));
    for (qint32 i = 0; i < n; ++i) {
        const auto at = [i](const std::vector<qint16>& v) { return size_t(i) < v.size() ? v[size_t(i)] : qint16(0); };
        doc.Map.X(i) = at(sel.X);
        doc.Map.Y(i) = at(sel.Y);
        doc.Map.Z(i) = at(sel.Z);
        doc.Map.Lifetime(i) = doc.Map.Rsquare(i) = doc.Map.Peak(i) = doc.Map.Intensity(i) = doc.Map.IntensityDivTime(i) = -1.0f;
    }
    m_positions = n;
    doc.rResolutionFactor = static_cast<float>(Vb::Val(MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"),
                                                                            QStringLiteral("ResolutionFactor"), 1)));
    for (qint32 k = 0; k < 3; ++k) doc.sMapCaption[size_t(k)] = doc.MicroScan_MapCaption(k);
    LibraryMaps shown(doc.Map, n);
    const std::vector<qint16>& xs = shown.X;
    const std::vector<qint16>& ys = shown.Y;
    if (lib) {
        if (n > 0) {
            Log(QStringLiteral("AFMain.StartMicroScanning: will init 3d curve"));
            OculithCall([&] { lib->SetMapCaptions(QStringList(doc.sMapCaption.begin(), doc.sMapCaption.end())); });
            Log(QStringLiteral("AFMain.StartMicroScanning: will display 3d curve"));
            shown.Draw(lib, n);
        }
        OculithCall([&] { lib->ShowPositions(scope.sCurrentPhotoFile, xs, ys, n, MappingRun::SpotSize()); });
    }
    ui.MsgBox(run.Raman() ? QStringLiteral("The scan will start next. Please set filter cube 1 in the beampath.")
                          : QStringLiteral("The scan will start next. Please make sure that the light is OFF and the detector high "
                                           "voltage is ON"),
              Ui::OKOnly, QStringLiteral("START"));
    if (lib) OculithCall([&] { lib->OpenProgress(xs, ys, 1, n, MappingRun::SpotSize()); });
    run.SetDecayOptics();
    c.UpdateHardwareTree();
    c.UpdateToolsStart();

    const bool promptPresent = p.PromptReqd && p.PromptFirst;
    m_mapsAt = m_savedPoints = 0;
    m_saveFailed = m_upkeepFailed = false;
    m_mapsMs = Clock::Current().MonotonicMs();
    try {
        const Phase end = MeasurePoints(run, shown, n, promptPresent);
        FinishScanFile(n);
        return end;
    } catch (...) {
        // An error ends the run at the tree click that started it: what was measured stays.
        FinishScanFile(n);
        throw;
    }
}

void MicroscopeMappingMode::FinishScanFile(qint32 planned) noexcept {
    try {
        MicroScanDocument& doc = MicroscopeDoc().MicroScan();
        // A point the disk refused leaves the open file taking no more writes: it is let go and
        // opened again as the disk holds it (up to the last point saved), for the writes below.
        if (m_saveFailed && doc.File.IsOpen() && !doc.File.MicroScan_SuspendFile().isEmpty() &&
            !doc.File.MicroScan_ResumeFile(doc.ScanKind().value_or(MicroScan::Kind::Tcspc))) {
            // It stays where it lies, under its temporary name, which the end names.
            Log(kPointRunWho + QStringLiteral(": the scan file cannot be opened again after the refused point, ") +
                    doc.File.OpenFailure(),
                MDebug::Warning);
            doc.File.sMicroScanFilename = doc.File.SuspendedPath();
        }
        // The room is the file's again, for the writes that follow (a disk the decays filled
        // has no other). A map that saved every point has nothing left to write: its room stays
        // until the file is closed, so a prompt measured after the decays cannot take it.
        const bool outstanding = m_savedPoints > m_mapsAt || (m_savedPoints > 0 && m_savedPoints < planned);
        if (outstanding && doc.File.IsOpen() && !doc.File.MicroScan_ReleaseRoom())
            Log(kPointRunWho + QStringLiteral(": the room kept for the maps could not be given back"), MDebug::Warning);
    } catch (...) {
        Log(kPointRunWho + QStringLiteral(": the room kept for the maps could not be given back"), MDebug::Warning);
    }
    WriteOutstandingMaps();
    WriteKeptCount(planned);
}

MicroscopeMappingMode::Phase MicroscopeMappingMode::MeasurePoints(MappingRun& run, LibraryMaps& shown, qint32 n,
                                                                  bool promptPresent) {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    MicroScanDocument& doc = MicroscopeDoc().MicroScan();
    MicroscopeState& scope = MicroscopeDoc().Microscope();
    Oculith* lib = run.Library();
    const MappingRun::Parameters& p = run.Params;
    // The anchor is the same for every position: said once.
    Log(QStringLiteral("AFMain.StartMicroScanning: moving to the positions from xanchor=  ") + Vb::CStr(scope.xAnchor) +
        QStringLiteral(" and yanchor= ") + Vb::CStr(scope.yAnchor));
    for (qint32 i = 1; i <= n; ++i) {
        // Stop between two points ends the map as Stop during the next one does.
        if (run.Stopped()) return StopDecays(run, i, n, promptPresent);
        const qint16 x = doc.Map.X(i - 1), y = doc.Map.Y(i - 1), z = doc.Map.Z(i - 1);
        // The steps before and after the card's run read settings (the stage's scale, the new
        // item's defaults, the spot's size): each of the two looks at the settings file once.
        // The card's run is outside them: it may last minutes, with the program in the user's hands.
        qint32 h = 0;
        std::shared_ptr<CTreeItem> item;
        {
            const Reg::ReadBatch settingsOnce;
            if (lib) OculithCall([&] { return lib->MoveStage(x, y, true, true, scope.xAnchor, scope.yAnchor); });
            // A point writes two lines, its start and its end, so a map of thousands of points
            // leaves a log that can be read; what goes wrong in between writes its own.
            Log(QStringLiteral("AFMain.StartMicroScanning: scan on iteration ") + QString::number(i));
            h = doc.MicroScan_AddDecayItem(i, x, y);
            t.hCurrentItem = h;
            m_decayHandles.push_back(h);
            item = t.TreeItemStore && h ? t.TreeItemStore->ItemData(h) : nullptr;
            if (item) {
                item->SetMicroscopeX(x);
                item->SetMicroscopeY(y);
                item->SetMicroscopeZ(z);
            }
            SetDecaysText(i, n);
        }
        if (item && m_acquisition &&
            m_acquisition->AcquireDecay(h, *item, p.RTPresetDecay, p.PeakPresetDecay) == MappingAcquisition::Result::Failed)
            run.SetStopped();
        if (run.Stopped()) return StopDecays(run, i, n, promptPresent);

        bool saved = true;
        {
            const Reg::ReadBatch settingsOnce;
            if (item) {
                PointResults(run, i, *item, promptPresent);
                shown.Take(doc.Map, i);
                const bool maps = i == 1 || i == n || MapsDue(i, n);
                saved = doc.File.MicroScan_SaveDecayData(item->Data(), i, m_acquisition->StoredRealTime(*item), doc.Map, maps);
                if (saved) {
                    m_savedPoints = i;
                    if (maps) MapsWritten(i);
                    // The file says how many points the scan plans: killed part-way it then
                    // opens as cut short. Its end writes the points it keeps, and the maps, into
                    // room taken now: the decays that follow may fill the disk.
                    if (i == 1) {
                        if (n > 1) doc.File.MicroScan_SaveCount(n);
                        doc.File.MicroScan_ReserveRoom(doc.Map, 0);
                    }
                }
            }
            if (saved) {
                shown.DrawPoint(lib, i);
                if (lib) OculithCall([&] { lib->UpdateProgress(i + 1, n, MappingRun::SpotSize(), shown.RateOf(i)); });
                Log(QStringLiteral("AFMain.StartMicroScanning: DECAY ") + QString::number(i) + QStringLiteral(" complete"));
            }
        }
        if (!saved) {
            // The writer named the point and the reason in its box; the map ends with the
            // points the file holds (their values are in its maps, saved with each of them),
            // as after a point that failed. No decay is written after it; the end writes the
            // maps and the count of the points kept into the room taken for them.
            m_saveFailed = true;
            Log(kPointRunWho + QStringLiteral(": decay ") + QString::number(i) + QStringLiteral(" could not be saved, the scan ends"),
                MDebug::Warning);
            MicroScan::Maps& m = doc.Map;
            m.Lifetime(i - 1) = m.Rsquare(i - 1) = m.Peak(i - 1) = m.Intensity(i - 1) = m.IntensityDivTime(i - 1) = -1.0f;
            // The first point was measured: the end must not say that no decay was.
            if (i == 1) run.NothingSavedWhy = QStringLiteral("Decay 1 was measured but could not be saved, so nothing was saved.");
            run.SetStopped();
            return StopDecays(run, i, n, promptPresent);
        }
    }
    return Phase::Done;
}

bool MicroscopeMappingMode::MapsDue(qint32 i, qint32 n) const {
    const qint32 every = std::max({1, MapsWriting.MinPoints, n / std::max(1, MapsWriting.Parts)});
    return i - m_mapsAt >= every || Clock::Current().MonotonicMs() - m_mapsMs >= MapsWriting.Ms;
}

void MicroscopeMappingMode::MapsWritten(qint32 i) {
    m_mapsAt = i;
    m_mapsMs = Clock::Current().MonotonicMs();
}

void MicroscopeMappingMode::WriteOutstandingMaps() noexcept {
    // After a refused write of the maps the file takes nothing more (its close keeps it aside).
    if (m_savedPoints <= m_mapsAt || m_upkeepFailed) return;
    try {
        MicroScanDocument& doc = MicroscopeDoc().MicroScan();
        if (!doc.File.IsOpen()) return;
        Log(kPointRunWho + QStringLiteral(": writing the maps of ") + QString::number(m_savedPoints) + QStringLiteral(" points"));
        // A refusal is logged by the file, and its close then keeps the earlier file and says so.
        if (!doc.File.MicroScan_SaveMaps(doc.Map)) {
            m_upkeepFailed = true;
            return;
        }
        MapsWritten(m_savedPoints);
    } catch (const AppError& e) {
        Log(kPointRunWho + QStringLiteral(": the maps could not be written, ") + e.Description, MDebug::Warning);
    } catch (...) {
        Log(kPointRunWho + QStringLiteral(": the maps could not be written"), MDebug::Warning);
    }
}

void MicroscopeMappingMode::WriteKeptCount(qint32 planned) noexcept {
    // A scan that ended before its last point keeps the points it saved, and says so; after a
    // refused write of the maps the file takes nothing more (its close keeps it aside).
    if (m_savedPoints <= 0 || m_savedPoints >= planned || m_upkeepFailed) return;
    try {
        MicroScanDocument& doc = MicroscopeDoc().MicroScan();
        if (doc.File.IsOpen() && !doc.File.MicroScan_SaveCount(m_savedPoints)) m_upkeepFailed = true;
    } catch (...) {
        Log(kPointRunWho + QStringLiteral(": the number of decays could not be written"), MDebug::Warning);
    }
}

void MicroscopeMappingMode::SetDecaysText(qint32 count, qint32 positions) {
    MeasurementTree* tree = Context().Tree().TreeModel;
    if (!tree) return;
    if (const qint32 folder = tree->HandleByKey(QStringLiteral("DECAYS")))
        tree->SetText(folder, QStringLiteral("Decays ") + QString::number(count) + QStringLiteral("/") + QString::number(positions));
}

MicroscopeMappingMode::Phase MicroscopeMappingMode::StopDecays(MappingRun& run, qint32 i, qint32 positions, bool promptPresent) {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    Log(QStringLiteral("AFMain.StartMicroScanning: abort selected"));
    // The decay item of point i, when the stop came while it was measured.
    const bool unfinished = m_decayHandles.size() == static_cast<size_t>(i);
    if (i > 1) {
        Log(QStringLiteral("AFMain.StartMicroScanning: this is not scan 1, truncating measurement"));
        m_positions = i - 1;
        // The tree counts what the file holds before the box says it: the unfinished point goes.
        if (unfinished) {
            if (t.TreeItemStore && t.TreeModel && t.TreeModel->Exists(m_decayHandles.back()))
                t.TreeItemStore->RemoveItem(m_decayHandles.back(), true);
            m_decayHandles.pop_back();
        }
        t.hCurrentItem = 0;
        SetDecaysText(m_positions, positions);
        Ui::Prompt::Current().MsgBox(i == 2 ? QStringLiteral("Only 1 decay has been measured.")
                                            : QStringLiteral("Only ") + QString::number(i - 1) +
                                                  QStringLiteral(" decays have been measured."));
        if (t.TreeModel) t.TreeModel->SetSelected(t.TreeModel->HandleByKey(QStringLiteral("PHOTOS")));
        return Phase::ToEnd;
    }
    Log(QStringLiteral("AFMain.StartMicroScanning: first decay incomplete, measurement invalid"));
    if (promptPresent) run.PromptDropped = true;
    if (t.TreeItemStore && t.TreeModel) {
        if (t.TreeModel->HandleByKey(QStringLiteral("DECAYS"))) t.TreeItemStore->RemoveItem("DECAYS", true);
        if (promptPresent && t.TreeModel->HandleByKey(QStringLiteral("PROMPTS"))) t.TreeItemStore->RemoveItem("PROMPTS", true);
    }
    t.hCurrentItem = 0;
    m_decayHandles.clear();
    m_positions = 0;
    run.AddStartNode();
    run.EndedWithoutData = true;
    return Phase::ToEnd;
}

void MicroscopeMappingMode::PointResults(MappingRun& run, qint32 i, const CTreeItem& decay, bool promptPresent) {
    MicroScanDocument& doc = MicroscopeDoc().MicroScan();
    MicroScan::Maps& m = doc.Map;
    Oculith* lib = run.Library();
    const VbArray<float> curve = decay.Data();
    const std::vector<float> d = PointRunCurve(curve);
    const qint32 k = i - 1;
    if (run.Params.ProcLifetime && lib) {
        std::vector<float> prompt;
        if (const std::shared_ptr<CTreeItem> p = run.PromptItem()) prompt = PointRunCurve(p->Data());
        const double channels = OculithCall([&] {
            return run.Params.IntegralLifetime() ? lib->LifetimeIntegral(prompt, d, promptPresent)
                                                 : lib->LifetimeDefault(prompt, d, promptPresent);
        });
        m.Lifetime(k) = static_cast<float>(channels * m_acquisition->NsPerChannel());
    } else {
        m.Lifetime(k) = -1.0f;
    }
    m.Rsquare(k) = -1.0f;
    double sum = 0.0;
    for (float v : d) sum += v;
    m.Intensity(k) = static_cast<float>(sum);
    const double divisor = m_acquisition->RateDivisor(decay);
    m.IntensityDivTime(k) = divisor != 0.0 ? static_cast<float>(sum / divisor) : 0.0f;
    m.Peak(k) = lib ? static_cast<float>(OculithCall([&] { return lib->Peak(d); })) : -1.0f;
}

void MicroscopeMappingMode::PostProcessing(MappingRun& run) {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    MicroScanDocument& doc = MicroscopeDoc().MicroScan();
    run.Status(QStringLiteral("Starting lifetime calculations..."));
    const qint32 n = std::min<qint32>(m_positions, static_cast<qint32>(m_decayHandles.size()));
    // The maps as the file holds them: what the scan shows if the new ones cannot be saved.
    const MicroScan::Maps measured = doc.Map;
    // The decays are saved again without their values in the maps: the new maps reach the file
    // whole with the last position, so the file never mixes old and new values.
    const MicroScan::Maps none;
    QString failure;
    bool saved = true;
    const auto itemOf = [&](qint32 i) {
        const qint32 h = m_decayHandles[size_t(i - 1)];
        return t.TreeItemStore && t.TreeModel && t.TreeModel->Exists(h) ? t.TreeItemStore->ItemData(h) : nullptr;
    };
    for (qint32 i = 1; i <= n && saved; ++i) {
        const std::shared_ptr<CTreeItem> item = itemOf(i);
        if (!item) continue;
        if (run.Params.ProcLifetime) {
            run.Status(QStringLiteral("Lifetime calculation for position ") + QString::number(i));
            run.Status(QStringLiteral("Calibration for position ") + QString::number(i));
        }
        run.Status(QStringLiteral("Intensity calculation for position ") + QString::number(i));
        PointResults(run, i, *item, true);
        run.Status(QStringLiteral("Saving results for position ") + QString::number(i));
        saved = doc.File.MicroScan_SaveDecayData(item->Data(), i, m_acquisition->StoredRealTime(*item), none, false, &failure);
    }
    if (saved && n > 0)
        if (const std::shared_ptr<CTreeItem> last = itemOf(n))
            saved = doc.File.MicroScan_SaveDecayData(last->Data(), n, m_acquisition->StoredRealTime(*last), doc.Map, true, &failure);
    if (!saved) {
        // One box for the whole map, saying what the file keeps; the scan is not complete.
        Log(kPointRunWho + QStringLiteral(": the lifetimes worked out with the prompt could not be saved, ") + failure, MDebug::Warning);
        doc.Map = measured;
        Ui::Prompt::Current().MsgBox(QStringLiteral("The lifetimes worked out with the prompt could not be saved in the scan file ") +
                                         doc.File.sMicroScanFilename + QStringLiteral(" (") + failure +
                                         QStringLiteral("). The file keeps the prompt and the ") + QString::number(n) +
                                         (n == 1 ? QStringLiteral(" decay") : QStringLiteral(" decays")) +
                                         QStringLiteral(" with the maps worked out without the prompt."),
                                     Ui::Exclamation, QStringLiteral("Saving Decay Data"));
        run.SetStopped();
    }
    run.Status(QStringLiteral("Ready"));
}
