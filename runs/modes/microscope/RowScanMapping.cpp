#include "RowScanMapping.h"
#include "Storage.h"
#include "Stream.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "CardMappingAcquisition.h"
#include "ITDCCardRole.h"
#include "TimeCalibrationPanel.h"
#include "CTreeItemStorageIUnknown.h"
#include "MappingRun.h"
#include "McsState.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "MicroscopeState.h"
#include "OculithCall.h"
#include "ScanState.h"
#include "Clock.h"
#include "FFastMappingProgress.h"
#include "ICelvista.h"
#include "IInstrumentObjects.h"
#include "ITavorin.h"
#include "ITdcServer.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MicroScanDocument.h"
#include "MicroscopeDocument.h"
#include "ModeWindow.h"
#include "Oculith.h"
#include "Prompt.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {

const QString kRowScanLog = QStringLiteral("AFMain.StartMicroscopeScanningSequentialTriggeredDecays: ");
const QString kRowScanScope = QStringLiteral("Settings\\Microscope");

QString RowScanSetting(const QString& key, const QVariant& def) {
    return MGlobals::GetSetting(VersionInfo::Title(), kRowScanScope, key, def);
}

// The whole part, as the run takes 95 % of a neighbour's counts.
float RowScanWhole(double v) { return static_cast<float>(std::floor(v)); }

} // namespace

RowScanMapping::RowScanMapping(ModeWindow& context, MicroscopeDocument& microscope, const ModeRow& row, Surroundings surroundings)
    : m_c(context), m_microscope(microscope), m_s(std::move(surroundings)) {
    // The prompt is a card-driven curve in both mapping modes.
    if (!m_s.PromptAcquisition) {
        m_promptCard = std::make_unique<CardMappingAcquisition>(context, kRowScanLog.left(kRowScanLog.size() - 2));
        m_s.PromptAcquisition = m_promptCard.get();
    }
    MappingRun::Surroundings around;
    around.Acquisition = m_s.PromptAcquisition;
    around.RebuildMapping = m_s.RebuildMapping;
    m_run = std::make_unique<MappingRun>(context, microscope, row, MappingRun::Style::RowScan(), around);
}

RowScanMapping::~RowScanMapping() { CloseProgress(); }

// ---- helpers ------------------------------------------------------------------------------------

void RowScanMapping::Log(const QString& text) const { MDebug::Log(kRowScanLog + text); }

void RowScanMapping::Box(const QString& text, int style, const QString& title) const {
    Ui::Prompt::Current().MsgBox(text, style, title);
}

void RowScanMapping::Yield() const {
    if (m_s.Yield) m_s.Yield();
    else m_c.Yield();
}

// Stop in the rows: the toolbar's Stop (fStopMicroscopeScan), or the fast MCS card's Stop,
// which ends the mapping at once (fStopFastMCSMapping).
bool RowScanMapping::StopAsked() const { return m_c.Scans().fStopMicroscopeScan || m_c.Mcs().fStopFastMCSMapping; }

bool RowScanMapping::RowsStopped() const { return m_c.Mcs().fStopFastMCSMapping; }

QString RowScanMapping::File() const { return m_run->Params.FileName; }

Oculith& RowScanMapping::Library() const {
    Oculith* lib = m_c.Instruments().MicroscopeLibrary();
    if (!lib) throw AppError(VbErr::ObjectError + 1, QStringLiteral("RowScanMapping"), QStringLiteral("no microscope library"));
    return *lib;
}

bool RowScanMapping::HasTdc() const {
    try {
        Tdc();
        return true;
    } catch (const AppError&) {
        return false;
    }
}

ITdcServer& RowScanMapping::Tdc() const {
    ITdcServer* tdc = nullptr;
    if (m_s.Tdc) tdc = m_s.Tdc();
    else if (CDAQCard* card = m_c.Card())
        if (ITDCCardRole* role = card->TDCCard()) tdc = role->Server();
    if (!tdc) throw AppError(VbErr::ObjectError + 1, QStringLiteral("RowScanMapping"), QStringLiteral("the hub TDC card is not connected"));
    return *tdc;
}

float RowScanMapping::TCal() const {
    if (m_s.UpdateTCalValue) return m_s.UpdateTCalValue();
    // The hub TDC card's own channel width at its present range (AFMain.UpdateTCalValue).
    return CardNsPerChannel(m_c);
}

void RowScanMapping::SaveSpeeds(double vx, double vy) const {
    // The library reads the stage speed from the settings before each move: the run's own
    // record, never boxed.
    const MGlobals::ProgramSettingWrite record;
    MGlobals::SaveSetting(VersionInfo::Title(), kRowScanScope, QStringLiteral("XSpeed"), Vb::CStr(vx));
    MGlobals::SaveSetting(VersionInfo::Title(), kRowScanScope, QStringLiteral("YSpeed"), Vb::CStr(vy));
}

void RowScanMapping::MoveTo(double x, double y, bool absoluteWait) {
    MicroscopeState& scope = MicroscopeDoc().Microscope();
    Library().MoveStage(x, y, true, absoluteWait, scope.xAnchor, scope.yAnchor);
}

RowScanMapping::LaserTiming RowScanMapping::Timing() const {
    LaserTiming t;
    double hz = 0.0;
    ITavorin* laser = m_c.Instruments().Tavorin();
    if (laser && laser->fConnected()) {
        t.ClockDivider = laser->ClockDiv();
        hz = laser->RepetitionRateInHz(laser->RepetitionRateIndex());
    } else {
        t.ClockDivider = Vb::CLng(Vb::Val(RowScanSetting(QStringLiteral("ZVClockDivider"), 1)));
        hz = Vb::Val(RowScanSetting(QStringLiteral("ZVRepRate"), 1000000));
    }
    t.RateHz = hz;
    t.RateMHz = Vb::CLng(static_cast<float>(hz) / 1000000.0);
    return t;
}

// ---- grid -----------------------------------------------------------------------------------------

RowScanMapping::Outcome RowScanMapping::SelectGrid() {
    const MappingRun::Parameters& in = m_run->Params;
    Box(QStringLiteral("Please set the decay measurement sample in position. Select the positions of the decay measurements in the next window..."),
        Ui::OKOnly, QStringLiteral("Acquire Decay"));
    Oculith& lib = Library();
    const QString photo = MicroscopeDoc().Microscope().sCurrentPhotoFile;
    OculithSelection sel;
    qint32 n = 0;
    while (!RowsStopped()) {
        sel = lib.SelectPositions(photo, true);
        if (!sel.Cancelled) {
            if (sel.Count > MaxPositions) {
                Box(QStringLiteral("The software cannot handle more than 65536 positions; Only the first 65536 positions will be taken into account"),
                    Ui::OKOnly, QString());
                sel.Count = MaxPositions;
            }
            n = lib.XIntervals();
            if (n != 0) break;
            // A row scan needs two columns at least. Cancel leaves the selection as a cancelled
            // one does: a selection that answers one column every time is no trap.
            sel.Cancelled = Ui::Prompt::Current().MsgBox(
                                QStringLiteral("Only one column has been selected. Please add more columns to your selection"),
                                Ui::Exclamation | Ui::OKCancel, QStringLiteral("Not enough columns")) == Ui::Cancel;
        }
        if (sel.Cancelled) {
            m_c.UpdateToolsStop();
            if (in.PromptReqd && in.PromptFirst) {
                Box(QStringLiteral("A prompt has already been measured, the scan will be aborted."), Ui::OKOnly, QString());
                m_run->SetStopped();
                return Outcome::Stopped;
            }
            return Outcome::StartOver;
        }
    }
    if (RowsStopped()) return Outcome::Stopped;
    m_grid = Grid{};
    m_grid.Intervals = n;
    m_grid.SX = lib.GridX();
    m_grid.SY = lib.GridY();
    m_grid.SZ = lib.GridZ();
    // Only the positions the library gave in every list exist.
    const size_t exist = std::min({static_cast<size_t>(std::max(0, sel.Count)), sel.X.size(), sel.Y.size(), sel.Z.size(),
                                   m_grid.SX.size(), m_grid.SY.size(), m_grid.SZ.size()});
    m_grid.Positions = static_cast<qint32>(exist);
    m_grid.X.assign(sel.X.begin(), sel.X.begin() + static_cast<std::ptrdiff_t>(exist));
    m_grid.Y.assign(sel.Y.begin(), sel.Y.begin() + static_cast<std::ptrdiff_t>(exist));
    m_grid.Z.assign(sel.Z.begin(), sel.Z.begin() + static_cast<std::ptrdiff_t>(exist));
    m_grid.Rows = n > 0 ? m_grid.Positions / (n + 1) : 0;
    if (exist >= 2) m_grid.HalfStepX = (m_grid.SX[1] - m_grid.SX[0]) / 2.0;
    if (static_cast<qint32>(exist) > n + 1) m_grid.HalfStepY = (m_grid.SY[static_cast<size_t>(n + 1)] - m_grid.SY[0]) / 2.0;

    ICelvista* raman = m_c.Instruments().Celvista();
    const bool link = raman && raman->Present();
    Box(link ? QStringLiteral("The scan will start next. Please set filter cube 1 in the beampath.")
             : QStringLiteral("The scan will start next. Please make sure that the light is OFF and the detector high voltage is ON"),
        Ui::OKOnly, QStringLiteral("START"));
    m_run->SetDecayOptics();
    m_c.UpdateHardwareTree();
    return Outcome::Done;
}

// ---- triggered set-up ----------------------------------------------------------------------------------

RowScanMapping::Sweep RowScanMapping::SweepOf(double dX, double dY, float dwellSeconds) {
    Sweep s;
    s.DX = dX;
    s.DY = dY;
    if (dwellSeconds != 0.0f) {
        s.VX = std::abs(dX) / dwellSeconds;
        s.VY = std::abs(dY) / dwellSeconds;
    }
    s.VX = std::min(s.VX, SpeedCap);
    s.VY = std::min(s.VY, SpeedCap);
    return s;
}

RowScanMapping::Outcome RowScanMapping::TriggeredSetUp() {
    const MappingRun::Parameters& in = m_run->Params;
    if (m_grid.Positions < 2 || m_grid.Intervals <= 0) {
        m_setUpRefusal = QStringLiteral("The chosen grid has fewer than two positions in a row");
        return Outcome::Failed;
    }
    m_c.SetStatusText(QStringLiteral("Scan running..."), true, QString());
    Yield();
    if (CDAQCard* card = m_c.Card()) {
        card->setRTPreset(0);
        card->setPeakPreset(0);
    }
    Log(QStringLiteral("prepare MCA3 for triggered acq"));
    if (!HasTdc()) {
        m_setUpRefusal = QStringLiteral("The row scan needs the hub's TDC card, which is not connected");
        return Outcome::Failed;
    }
    ITdcServer& tdc = Tdc();
    const LaserTiming timing = Timing();
    const float tcal = TCal();
    tdc.SetAcquisitionMode(4);
    tdc.PrepareTriggered();
    tdc.ConfigureTriggered(timing.RateMHz, timing.ClockDivider, tcal);

    Log(QStringLiteral("move to 1st position"));
    const double maxSpeed = Vb::Val(RowScanSetting(QStringLiteral("MaxSpeed"), 5));
    SaveSpeeds(maxSpeed, maxSpeed);
    const qint32 n = m_grid.Intervals;
    MoveTo(m_grid.SX[0] - 2.0 * m_grid.HalfStepX, m_grid.SY[0], true);
    Log(QStringLiteral("nb of x intervals=  ") + QString::number(n));

    Oculith& lib = Library();
    const double extent = m_grid.SX[static_cast<size_t>(n)] - m_grid.SX[0];
    const double dX = lib.StageXDistance(extent, 0.0) / n;
    const double dY = lib.StageYDistance(extent, 0.0) / n;
    Log(QStringLiteral("atrigDistanceX=  ") + Vb::CStr(dX) + QStringLiteral(" atrigdistanceY = ") + Vb::CStr(dY));
    m_sweep = SweepOf(dX, dY, in.RTPresetDecay);
    Log(QStringLiteral("Xspeed value set to  ") + Vb::CStr(m_sweep.VX));
    Log(QStringLiteral("Yspeed value set to  ") + Vb::CStr(m_sweep.VY));
    SaveSpeeds(m_sweep.VX, m_sweep.VY);

    ShowProgress(n + 1, m_grid.Positions, false);
    lib.SetTriggers(1, dX > 0.0 ? 6 : 8, 50, std::abs(dX));
    // The card's decays belong to the new file, which lies under its temporary name until the
    // scan is known to hold one.
    const QString openPath = MicroscopeDoc().MicroScan().File.OpenPath();
    const QString scanFile = openPath.isEmpty() ? File() : openPath;
    tdc.SetTriggeredScan(m_grid.Positions + 2, scanFile);
    Log(QStringLiteral("microscanfile is ") + scanFile);
    tdc.StartTriggered();
    m_c.UpdateToolsStart();
    return Outcome::Done;
}

// ---- rows --------------------------------------------------------------------------------------------------

bool RowScanMapping::Rows() {
    Oculith& lib = Library();
    const qint32 n = m_grid.Intervals, rows = m_grid.Rows;
    const double hX = m_grid.HalfStepX, hY = m_grid.HalfStepY;
    const auto travelSpeed = [] { return Vb::Val(RowScanSetting(QStringLiteral("MaxSpeed"), 5)); };
    for (qint32 i = 1; i <= rows; ++i) {
        if (StopAsked()) {
            // Stop before row i was swept: the rows end here, and nothing is said of row i.
            m_c.SetStatusText(QStringLiteral("Stop requested...measurement ending"), true, QString());
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // The card lets go of its acquisition before the stage moves again. The end move
            // still pulses, and its first pulse would close the decay under way at the Stop
            // with what the card counted after it (the stage stopped mid-step, then went on to
            // the next row): that decay is dropped, so every decay kept is its own point's.
            MDebug::Log(QStringLiteral("AFMain.StartMicroScanningSequentialTriggerDecays: abort selected"));
            Tdc().AbortTriggered();
            // The end move measures nothing: it runs at the travel speed (or the sweep's, when
            // that is faster), so Stop does not wait for ten slow grid steps.
            const double v = std::max({travelSpeed(), m_sweep.VX, m_sweep.VY});
            SaveSpeeds(v, v);
            lib.EndMove(lib.StageXDistance(20.0 * hX, 0.0));
            QApplication::restoreOverrideCursor();
            m_run->SetStopped();
            lib.WaitForStage();
            break;
        }
        Log(QStringLiteral("scan on row ") + QString::number(i));
        SaveSpeeds(m_sweep.VX, m_sweep.VY);
        const size_t last = static_cast<size_t>(m_grid.LastOfRow(i));
        if (i < rows) {
            qint32 a = 0, b = 0;
            lib.SweepRow(m_sweep.DX * (i == 1 ? n + 2 : n + 1), m_sweep.DY, a, b);
            lib.WaitForStage();
            Log(QStringLiteral("expected move x = ") + Vb::CStr(m_sweep.DX * (n + 1)));
        } else {
            // The last row: ten grid steps past its end at the sweep speed.
            MoveTo(m_grid.SX[last] + 20.0 * hX, m_grid.SY[last], false);
            lib.WaitForStage();
        }
        Log(QStringLiteral("moved to position, x=  ") + Vb::CStr(m_grid.SX[last] + hX) + QStringLiteral(" y = ") +
            Vb::CStr(m_grid.SY[last] + hY));
        Log(QStringLiteral("moved to position, SpeedX=  ") + Vb::CStr(m_sweep.VX) + QStringLiteral(" SpeedY = ") + Vb::CStr(m_sweep.VY));
        Log(QStringLiteral("getting data for row ") + QString::number(i));
        const qint32 c = lib.TriggerCount();
        if (c != n + 1 && i < rows) {
            // A row the Stop cut short has fewer triggers by right.
            if (StopAsked())
                Log(QStringLiteral("row ") + QString::number(i) + QStringLiteral(" was stopped after ") + QString::number(c) +
                    QStringLiteral(" triggers"));
            else
                Log(QStringLiteral("Error: trigger count is ") + QString::number(c) + QStringLiteral(" and it should be ") +
                    QString::number(n + 1) + QStringLiteral(" row id is ") + QString::number(i));
        }
        Log(QStringLiteral("nb of trigger counts for this row= ") + QString::number(c));
        if (RowsStopped()) {
            // Stopped by the fast MCS card's Stop: the triggered acquisition ends here too.
            Tdc().AbortTriggered();
            break;
        }
        if (i < rows && !StopAsked()) {
            SaveSpeeds(travelSpeed(), travelSpeed());
            const size_t next = static_cast<size_t>(m_grid.FirstOfRow(i + 1));
            MoveTo(m_grid.SX[next], m_grid.SY[next], false);
            lib.WaitForStage();
        }
        if (m_progress) m_progress->SetProgressBar(i * (n + 1));
        Log(QStringLiteral("progress bar set to ") + QString::number(i * (n + 1)));
        Yield();
    }
    if (!RowsStopped() && m_c.Scans().fStopMicroscopeScan) {
        // Stop during the last row: the stage stopped short of the row's end (mapping mode 3),
        // and the decay under way then is not kept. Had the row run to its end, every point
        // has its decay and the scan is complete.
        MDebug::Log(QStringLiteral("AFMain.StartMicroScanningSequentialTriggerDecays: abort selected"));
        ITdcServer& tdc = Tdc();
        tdc.AbortTriggered();
        if (tdc.ReadNumberAcquired() < m_grid.Positions + 1) m_run->SetStopped();
    }
    return RowsStopped();
}

// ---- results ---------------------------------------------------------------------------------------------

RowScanMapping::PointResults RowScanMapping::ResultsOf(const Grid& grid, const CardResults& card, double tcal) {
    const qint32 p = std::clamp(grid.Positions, 0, MaxPositions);
    const size_t lists = static_cast<size_t>(p) + 2;
    // Decays that arrived, as far as every list holds them (never past positions + 2).
    size_t arrived = static_cast<size_t>(std::max(0, card.Acquired));
    arrived = std::min({arrived, card.RealTimes.size(), card.Counts.size(), card.Lifetimes.size(), card.Peaks.size(), lists});
    std::vector<float> rt(lists, 0.0f), intensity(lists, 0.0f), rate(lists, 0.0f), lifetime(lists, 0.0f), peak(lists, 0.0f);
    for (size_t k = 0; k < arrived; ++k) {
        intensity[k] = card.Counts[k];
        if (card.RealTimes[k] != 0.0f) rate[k] = card.Counts[k] / card.RealTimes[k];
        lifetime[k] = static_cast<float>(tcal * card.Lifetimes[k]);
        peak[k] = card.Peaks[k];
        rt[k] = card.RealTimes[k];
    }
    // The first decay belongs to the trigger one step before the first point.
    for (std::vector<float>* list : {&rt, &intensity, &rate, &lifetime, &peak}) {
        list->erase(list->begin());
        list->push_back(0.0f);
    }
    PointResults out;
    out.DecaysInFile = static_cast<qint32>(std::min<size_t>(arrived > 0 ? arrived - 1 : 0, static_cast<size_t>(p)));
    out.Maps = MicroScan::Maps::Dimensioned(p - 1);
    out.RealTimes.assign(rt.begin(), rt.begin() + p);
    const qint32 perRow = grid.Intervals + 1;
    for (qint32 k = 0; k < p; ++k) {
        const size_t i = static_cast<size_t>(k);
        // The row's last point may hold the stage's turn to the next row: when its decay ran
        // well past its neighbour's time it took 95 % of its neighbour; a decay of its own
        // step is kept as measured, and a point without a decay holds nothing.
        if (perRow > 1 && (k + 1) % perRow == 0) {
            if (k == 0 || rt[i] == 0.0f) {
                intensity[i] = 0.0f;
                peak[i] = 0.0f;
            } else if (rt[i - 1] > 0.0f && rt[i] > TurnFactor * rt[i - 1]) {
                intensity[i] = RowScanWhole(0.95 * intensity[i - 1]);
                peak[i] = RowScanWhole(0.95 * peak[i - 1]);
                rate[i] = RowScanWhole(0.95 * rate[i - 1]);
                lifetime[i] = static_cast<float>(0.99 * lifetime[i - 1]);
                out.RealTimes[i] = rt[i - 1];
                out.FilledPoints.push_back(k);
            }
        }
        out.Maps.Lifetime(k) = lifetime[i];
        out.Maps.Intensity(k) = intensity[i];
        out.Maps.IntensityDivTime(k) = rate[i];
        out.Maps.Peak(k) = peak[i];
        out.Maps.Rsquare(k) = 0.0f;
        if (i < grid.X.size()) out.Maps.X(k) = grid.X[i];
        if (i < grid.Y.size()) out.Maps.Y(k) = grid.Y[i];
        if (i < grid.Z.size()) out.Maps.Z(k) = grid.Z[i];
    }
    return out;
}

void RowScanMapping::Results() {
    m_c.SetStatusText(QStringLiteral("Scan complete"), false, QString());
    Yield();
    SaveSpeeds(2, 2);
    Oculith& lib = Library();
    lib.SetTriggers(4, 2, 50, 100);
    ITdcServer& tdc = Tdc();
    CardResults card;
    card.Acquired = tdc.ReadNumberAcquired();
    Log(QStringLiteral("Number acquired is ") + QString::number(card.Acquired));
    if (card.Acquired > 0) {
        card.RealTimes = tdc.ReadTriggeredResultA();
        card.Counts = tdc.ReadTriggeredResultB();
        card.Lifetimes = tdc.ReadTriggeredResultD();
        card.Peaks = tdc.ReadTriggeredResultC();
    }
    const double tcal = TCal();
    m_points = ResultsOf(m_grid, card, tcal);
    Log(QStringLiteral("save global params for hub B Binary"));
    MicroScanDocument& doc = MicroscopeDoc().MicroScan();
    if (doc.File.IsOpen()) {
        // The count first, on its own: it takes a few bytes where the maps take kilobytes, so a
        // disk too full for the maps still learns how many points the scan measured, and a file
        // that cannot be finished opens as cut short.
        doc.File.MicroScan_SaveCount(m_points.DecaysInFile);
        doc.File.MicroScan_SaveGlobalDataOnly(m_points.Maps, m_points.DecaysInFile);
        // The card's decays may fill the disk: the room for the scan's last writes (its maps and
        // the count of the decays it keeps) is taken now, so that the file ends claiming only
        // what it holds.
        doc.File.MicroScan_ReserveRoom(m_points.Maps, static_cast<qint32>(m_points.FilledPoints.size()));
    }
    doc.Map = m_points.Maps;
    doc.lMicroScanPoints = m_grid.Positions;
}

// ---- conversion ---------------------------------------------------------------------------------------

void RowScanMapping::ShowProgress(qint32 columns, qint32 max, bool saving) {
    CloseProgress();
    QWidget* owner = m_s.ProgressOwner ? m_s.ProgressOwner() : m_c.DialogOwner();
    if (!owner) return;
    m_progress = std::make_unique<FFastMappingProgress>(owner);
    if (saving) m_progress->ShowSaving();
    else m_progress->SetNumberOfColumns(columns);
    m_progress->InitProgressBar(max);
    m_progress->show();
    if (m_s.ProgressShown) m_s.ProgressShown(*m_progress);
}

void RowScanMapping::CloseProgress() {
    if (!m_progress) return;
    m_progress->StopFastMappingTimer();
    m_progress->hide();
    m_progress.reset();
}

RowScanMapping::ConversionEnd RowScanMapping::WaitForConversion() {
    ITdcServer& tdc = Tdc();
    const qint64 limitMs = m_s.ConversionTimeoutMs + m_s.ConversionMsPerPoint * m_grid.Positions;
    const qint64 start = Clock::Current().MonotonicMs();
    for (;;) {
        Yield();
        if (m_c.Scans().fStopMicroscopeScan) {
            Log(QStringLiteral("conversion stopped"));
            return ConversionEnd::Stopped;
        }
        qint32 p = 0;
        try {
            p = tdc.ReadConversionProgress();
        } catch (const AppError& e) {
            Log(QStringLiteral("conversion failed: ") + e.Description);
            m_conversionFault = e.Description;
            return ConversionEnd::Failed;
        }
        if (p >= 100) return ConversionEnd::Done;
        if (m_progress) m_progress->SetProgressBar(std::max(0, p));
        if (Clock::Current().MonotonicMs() - start > limitMs) {
            Log(QStringLiteral("conversion timed out at ") + QString::number(p) + QStringLiteral("%"));
            return ConversionEnd::TimedOut;
        }
    }
}

void RowScanMapping::SayHowTheConversionEnded(ConversionEnd end, qint32 measured) {
    const QString into = QStringLiteral("The conversion of the acquired decays into ") + File();
    const qint32 saved = m_points.DecaysInFile;
    if (saved > 0) {
        // Some decays reached the file: they are kept, and the scan ends as cut short. One box
        // says why the conversion ended and how many of the decays measured the file keeps.
        if (end == ConversionEnd::Done) return;
        QString why;
        switch (end) {
        case ConversionEnd::Failed: why = QStringLiteral(" failed: ") + m_conversionFault + QStringLiteral("."); break;
        case ConversionEnd::Stopped: why = QStringLiteral(" was stopped."); break;
        case ConversionEnd::TimedOut: why = QStringLiteral(" did not finish in time."); break;
        case ConversionEnd::Done: break;
        }
        // A scan its close kept aside holds them where it was kept: nothing was saved as the file
        // chosen (the close's box said so).
        const MicroScanFile& file = MicroscopeDoc().MicroScan().File;
        const bool keptAside = file.LastCloseRefused() && !file.sMicroScanFilename.isEmpty() && file.sMicroScanFilename != File();
        const QString count = QString::number(saved) + QStringLiteral(" of ") + QString::number(measured) +
                              (measured == 1 ? QStringLiteral(" decay") : QStringLiteral(" decays")) +
                              (keptAside ? (saved == 1 ? QStringLiteral(" is kept, in ") : QStringLiteral(" are kept, in ")) +
                                               QDir::toNativeSeparators(file.sMicroScanFilename) + QStringLiteral(".")
                               : saved == 1 ? QStringLiteral(" was saved.")
                                            : QStringLiteral(" were saved."));
        Box(into + why + QStringLiteral(" ") + count, end == ConversionEnd::Stopped ? Ui::Information : Ui::Exclamation,
            QStringLiteral("MicroScan Measurement"));
        return;
    }
    // None did: the end's one box says so, and why.
    QString why;
    switch (end) {
    case ConversionEnd::Failed: why = QStringLiteral(" failed (") + m_conversionFault + QStringLiteral(") before it wrote a decay"); break;
    case ConversionEnd::Stopped: why = QStringLiteral(" was stopped before it wrote a decay"); break;
    case ConversionEnd::TimedOut: why = QStringLiteral(" wrote no decay in the time it was given"); break;
    case ConversionEnd::Done: why = QStringLiteral(" wrote no decay"); break;
    }
    QString text = into + why + QStringLiteral(", so nothing was saved.");
    if (QFileInfo::exists(File())) text += QStringLiteral(" The file ") + File() + QStringLiteral(" was left as it was.");
    m_run->NothingSavedWhy = text;
}

qint32 RowScanMapping::DecaysWritten(const MicroScanFile& file, qint32 measured) {
    if (!file.stgMicroScanDecays) return 0;
    // The card writes the points in order: they are the file's first decays, as far as each one
    // holds its curve (a decay the disk refused part-way holds none).
    qint32 n = std::clamp(file.stgMicroScanDecays->Elements().Count(), 0, measured);
    const auto holdsCurve = [&](qint32 k) {
        try {
            const std::shared_ptr<Storage> stg = file.stgMicroScanDecays->OpenStorage(QString::number(k));
            const std::shared_ptr<Stream> data = stg ? stg->OpenStream(QStringLiteral("Data")) : nullptr;
            return data && data->Stat().Record().cbSize > 8;
        } catch (const AppError&) {
            return false;
        }
    };
    while (n > 0 && !holdsCurve(n)) --n;
    return n;
}

void RowScanMapping::KeepOnlySavedPoints() {
    // A point whose decay the file does not keep holds nothing in the maps, as a point without a
    // decay: the maps and the count the file is given speak of the saved points only.
    MicroScan::Maps& m = m_points.Maps;
    for (qint32 k = std::max(0, m_points.DecaysInFile); k < m_grid.Positions && k <= m.Lifetime.UBound(); ++k)
        m.Lifetime(k) = m.Peak(k) = m.Intensity(k) = m.IntensityDivTime(k) = 0.0f;
    MicroscopeDoc().MicroScan().Map = m;
}

void RowScanMapping::FillRowEndsInFile() {
    const qint32 p = m_grid.Positions;
    for (qint32 b = 0; b < p; ++b) {
        const bool filled = std::binary_search(m_points.FilledPoints.begin(), m_points.FilledPoints.end(), b);
        if (filled && b < m_points.DecaysInFile) {
            Log(QStringLiteral("ScaleDecayData, i= ") + QString::number(b));
            MicroscopeDoc().MicroScan().File.CopyDecayDataFromPrevious(b + 1);
        }
        if (m_progress && p > 0) m_progress->SetProgressBar(static_cast<qint32>(static_cast<qint64>(b) * 100 / p));
    }
}

RowScanMapping::ConversionEnd RowScanMapping::Conversion() {
    MicroScanFile& file = MicroscopeDoc().MicroScan().File;
    m_c.SetStatusText(QStringLiteral("Saving data..."), true, QString());
    // The card writes its decays into the new file where it lies, under its temporary name: the
    // file at the chosen path stays as it was until the scan is found to hold a decay.
    QString into = file.MicroScan_SuspendFile();
    if (into.isEmpty()) {
        file.MicroScan_CloseFile();
        into = File();
    }
    Log(QStringLiteral("microscan_closefile complete"));
    CloseProgress();
    Log(QStringLiteral("close fast mapping progress complete, now reopen with progress"));
    ShowProgress(0, 100, true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Log(QStringLiteral("starts file conversion"));
    const LaserTiming timing = Timing();
    const float tcal = TCal();
    ITdcServer& tdc = Tdc();
    // Stop pressed from here on ends the wait (a Stop of the rows is already dealt with).
    m_c.Scans().fStopMicroscopeScan = false;
    m_conversionFault.clear();
    tdc.ConvertScanFile(into, tcal, timing.RateMHz, timing.ClockDivider, 66000, 66000);
    ConversionEnd end = WaitForConversion();
    Log(QStringLiteral("conversion complete"));
    QApplication::restoreOverrideCursor();
    CloseProgress();
    tdc.EndTriggered();
    // The file's row ends are filled only after a complete conversion, from decays it wrote.
    ShowProgress(0, 100, true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const MicroScan::Kind kind = MicroscopeDoc().MicroScan().ScanKind().value_or(MicroScan::Kind::Tcspc);
    if (!file.SuspendedPath().isEmpty()) {
        if (!file.MicroScan_ResumeFile(kind)) {
            // What the card wrote cannot be read back: it stays where it is, and nothing replaces
            // the file at the chosen path.
            MDebug::Log(kRowScanLog + QStringLiteral("the converted file cannot be opened again, ") + file.OpenFailure(),
                        MDebug::Warning);
            const QString why = file.OpenFailure().isEmpty() ? QStringLiteral("the file it wrote cannot be opened again")
                                                             : file.OpenFailure();
            m_run->NothingSavedWhy = QStringLiteral("The scan the card converted cannot be opened again (") + why +
                                     QStringLiteral("), so nothing was saved; it is kept as ") + file.SuspendedPath() +
                                     QStringLiteral(".");
            m_points.DecaysInFile = 0;
            CloseProgress();
            QApplication::restoreOverrideCursor();
            return end == ConversionEnd::Done ? ConversionEnd::Failed : end;
        }
    } else {
        ReopenFile();
    }
    const qint32 measured = m_points.DecaysInFile;
    if (file.IsOpen()) {
        // The room kept for the last writes is the file's again.
        file.MicroScan_ReleaseRoom();
        // The file claims the decays the conversion wrote, however it ended.
        m_points.DecaysInFile = DecaysWritten(file, measured);
        if (end == ConversionEnd::Done && m_points.DecaysInFile < measured) {
            // The card said it was done but left decays out: the scan is not complete.
            m_conversionFault = QStringLiteral("the card left out decays it had measured");
            Log(QStringLiteral("conversion wrote ") + QString::number(m_points.DecaysInFile) + QStringLiteral(" of ") +
                QString::number(measured) + QStringLiteral(" decays"));
            end = ConversionEnd::Failed;
        }
        if (m_points.DecaysInFile > 0) {
            if (end == ConversionEnd::Done) FillRowEndsInFile();
            else KeepOnlySavedPoints();
            // The maps again, with the points the fill wrote (DecayInfo/FilledPoints); the scan
            // then takes its name. Should the disk refuse them, the file would claim points it
            // lacks: its close then keeps it beside the earlier file, which stays, and says so.
            if (!file.MicroScan_SaveGlobalDataOnly(m_points.Maps, m_points.DecaysInFile))
                Log(QStringLiteral("the maps and the count of the ") + QString::number(m_points.DecaysInFile) +
                    QStringLiteral(" saved decays could not be written"));
            // Where the scan could not take its name, the end's box says so.
            file.MicroScan_CloseFile(&m_run->CloseUntold);
        }
    }
    CloseProgress();
    QApplication::restoreOverrideCursor();
    SayHowTheConversionEnded(end, measured);
    return end;
}

bool RowScanMapping::ReopenFile() {
    MicroScanFile& file = MicroscopeDoc().MicroScan().File;
    // The scan lies where its close put it: under its chosen name, or under its temporary one
    // when it could not take that name. A scan found damaged at its close stays aside, and the
    // file at the chosen path is another scan: nothing opens in its place.
    if (file.LastCloseRefused()) {
        Log(QStringLiteral("the scan file was found damaged, it is not opened again"));
        return false;
    }
    if (file.sMicroScanFilename.isEmpty()) file.sMicroScanFilename = File();
    return file.MicroScan_OpenFile(MicroscopeDoc().MicroScan().ScanKind().value_or(MicroScan::Kind::Tcspc));
}

// ---- the whole run ------------------------------------------------------------------------------

void RowScanMapping::Run(qint32 mappingMode) {
    // The library's errors reach the click that started the run as the program's errors.
    OculithCall([&] { RunSteps(mappingMode); });
}

void RowScanMapping::RunSteps(qint32 mappingMode) {
    MappingRun& run = *m_run;
    Log(QStringLiteral("mapping mode ") + QString::number(mappingMode));
    for (;;) {
        if (!run.AskParameters()) return;
        const LaserTiming timing = Timing();
        Log(QStringLiteral("ZVrate = ") + Vb::CStr(timing.RateHz));
        Log(QStringLiteral("ZVdivider = ") + QString::number(timing.ClockDivider));
        run.ReadCameraValues();
        // Lifetimes and intensities always; no R-squared map.
        run.Params.ProcLifetime = true;
        run.Params.ProcIntensity = true;
        run.Params.ProcRsquare = false;
        run.LogParameters();
        if (!run.Begin()) return;
        Log(QStringLiteral("creating MicroScan file"));
        if (!run.CreateScanFile()) return;
        run.RemoveStartNode();
        m_c.ZoomFull(-1);

        const bool promptFirst = run.Params.PromptReqd && run.Params.PromptFirst;
        if (promptFirst) {
            const MappingRun::PromptOutcome o = Prompt();
            if (o == MappingRun::PromptOutcome::StartOver) {
                run.StartOver();
                continue;
            }
            if (o != MappingRun::PromptOutcome::Acquired) {
                // The prompt phase let its unfinished prompt go and set the end without data.
                Box(NothingMeasuredText(QStringLiteral("The scan ended during its prompt"), false), Ui::Information,
                    QStringLiteral("MicroScan Measurement"));
                Finish(0);
                return;
            }
        }
        const Outcome grid = SelectGrid();
        if (grid == Outcome::StartOver) {
            run.StartOver();
            continue;
        }
        if (grid != Outcome::Done) {
            // No position was chosen: a prompt measured first is no scan on its own.
            EndWithoutDecays(QStringLiteral("No positions were chosen"), promptFirst, false);
            Finish(0);
            return;
        }
        if (TriggeredSetUp() != Outcome::Done) {
            EndWithoutDecays(m_setUpRefusal, promptFirst, false);
            Finish(0);
            return;
        }
        Rows();
        Results();
        if (m_points.DecaysInFile == 0) {
            // No point had its decay (Stop before the first one closed, or no trigger reached the
            // card): there is no scan to show, and the file at the path stays as it was.
            EndWithoutDecays(run.Stopped() ? QStringLiteral("The scan was stopped before the first point's decay was complete")
                                           : QStringLiteral("The hub's TDC card acquired no decay while the stage swept the rows"),
                             promptFirst, true);
            Finish(0);
            return;
        }
        // A conversion that did not finish (Stop, a card error, a full disk, its time) keeps the
        // decays it wrote: the scan ends as cut short, never as complete, and its box counted them.
        const ConversionEnd converted = Conversion();
        if (converted != ConversionEnd::Done) run.SetStopped();
        if (m_points.DecaysInFile == 0) {
            // Decays were measured but none reached the file: the new file goes, the file at the
            // path stays byte for byte, and the end's one box says nothing was saved.
            Log(QStringLiteral("no decay reached the file, measurement invalid"));
            run.PromptDropped = promptFirst;
            LetTheScanGo(promptFirst);
            Finish(0);
            return;
        }
        if (run.Stopped() && converted == ConversionEnd::Done) {
            // The rows were stopped: what the file keeps, counted as the tree shows it.
            const qint32 kept = m_points.DecaysInFile;
            Box(kept == 0   ? QStringLiteral("No decay has been measured.")
                : kept == 1 ? QStringLiteral("Only 1 decay has been measured.")
                            : QStringLiteral("Only ") + QString::number(kept) + QStringLiteral(" decays have been measured."),
                Ui::OKOnly, QString());
        }
        if (!promptFirst && run.Params.PromptReqd && !run.Stopped()) {
            // The prompt goes into the scan where it lies, or nowhere.
            if (ReopenFile()) Prompt();
            else Log(QStringLiteral("the prompt is not measured: the scan cannot be opened again"));
        }
        Finish(m_grid.Positions);
        return;
    }
}

QString RowScanMapping::NothingMeasuredText(const QString& why, bool promptMeasured) const {
    QString text = why + (promptMeasured ? QStringLiteral("; no decay was measured, and the prompt measured before the rows is not kept.")
                                         : QStringLiteral("; nothing was measured."));
    if (QFileInfo::exists(File())) text += QStringLiteral(" The file ") + File() + QStringLiteral(" was left as it was.");
    return text;
}

void RowScanMapping::EndWithoutDecays(const QString& why, bool promptMeasured, bool triggered) {
    Log(QStringLiteral("first decay incomplete, measurement invalid: ") + why);
    // The scientist's own Stop or cancel is no fault; a refusal or a card without decays is.
    const int icon = m_run->Stopped() ? Ui::Information : Ui::Exclamation;
    // The card leaves its triggered acquisition as it would after a conversion.
    if (triggered) Tdc().EndTriggered();
    LetTheScanGo(promptMeasured);
    Box(NothingMeasuredText(why, promptMeasured), icon, QStringLiteral("MicroScan Measurement"));
}

void RowScanMapping::LetTheScanGo(bool promptMeasured) {
    CloseProgress();
    MeasurementTreeState& t = m_c.Tree();
    if (promptMeasured && t.TreeItemStore && t.TreeModel && t.TreeModel->HandleByKey(QStringLiteral("PROMPTS")))
        t.TreeItemStore->RemoveItem("PROMPTS", true);
    t.hCurrentItem = 0;
    m_run->AddStartNode();
    // The end builds the mapping measurement again and lets the new file go.
    m_run->SetStopped();
    m_run->EndedWithoutData = true;
}

MappingRun::PromptOutcome RowScanMapping::Prompt() {
    // The prompt is an ordinary card run, whatever the mapping mode.
    m_c.UpdateToolsStart();
    m_c.UpdateHardwareTree();
    m_c.SetTDCNewMeasurementMode();
    return m_run->PromptPhase();
}

void RowScanMapping::Finish(qint32 positions) {
    SaveSpeeds(2, 2);
    // The end loads the file under its own name and shows its tree; "Ready" before its last line.
    // A run that acquired nothing leaves the file at its path as it was.
    MicroScanFile& file = MicroscopeDoc().MicroScan().File;
    if (m_run->EndedWithoutData) file.MicroScan_DiscardFile();
    else file.MicroScan_CloseFile();
    m_run->End(positions, [this] { m_c.SetStatusText(QStringLiteral("Ready"), false, QString()); });
}
