#pragma once
// The microscope mapping modes: 14 (TCSPC mapping, point by point, or FLIM as a row scan) and
// 18 (Fast MCS mapping). One class for both; its row's scan-file kind picks the point acquisition of its card (the
// TCSPC card or the fast MCS card). The set-up leaves a disabled tree with its root until the
// scientist has a photo and an anchor point (the photo node adds the START node); a click on
// START runs the mapping: point by point when Settings\Microscope MappingMode is 0, the row
// scan when it is 2 or 3. Stop sets the mapping's flags; the run ends at its next look.
#include "MappingAcquisition.h"
#include "MicroscopeSetUp.h"
#include "Mode.h"
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class CTreeItem;
class MappingRun;

class MicroscopeMappingMode : public Mode {
public:
    MicroscopeMappingMode(ModeWindow& context, MicroscopeDocument& microscope, const ModeRow& row);
    ~MicroscopeMappingMode() override;

    void Init(const QString& caption, qint16 outgoing) override;
    StartEnd Start() override;
    // Start never starts a map, so it stays greyed: before the anchor point its reason says what
    // the map waits for, after it where the map starts.
    QString StartUnavailableReason() override;
    StopEnd Stop() override;
    void ItemClick(qint32 hItem, bool rightButton) override;
    bool ClickOpensWindow(qint32 hItem) override;
    void PollTick() override;
    void PresetReached(qint32 reason) override;
    void Save() override;

    // The mapping measurement's set-up: its root alone, the card's presets, the hardware tree,
    // the tools and the status bar.
    void InitMicroscopeScanning() override;
    // The final tree once there is a photo and an anchor: Photos, PHOTO and START.
    void InitMicroscopePhotoNode(const QString& photo, qint32 ix, qint32 iy, qint32 iz) override;
    // The point-by-point mapping run (the START click with MappingMode 0).
    void StartMicroscopeScanning() override;
    // The row-scan mapping run (the START click with MappingMode 2 or 3): runs RowScanRun;
    // logs when no row scan is connected.
    void StartMicroscopeScanningSequentialTriggeredDecays(qint32 mappingMode) override;
    // Where the row-scan run connects (it is handed the mapping mode).
    std::function<void(qint32 mappingMode)> RowScanRun;

    // The card's point acquisition (tests hand a scripted one).
    MappingAcquisition& Acquisition() { return *m_acquisition; }
    void SetAcquisition(std::unique_ptr<MappingAcquisition> acquisition) { m_acquisition = std::move(acquisition); }
    // The mapping measurement built again after a run without data: the reset keeping the
    // mode, the set-up, the photo node with the present photo.
    void RebuildMapping();

    // The most positions one mapping takes.
    static constexpr qint32 kMaxPositions = 65536;
    static constexpr qint32 kMappingPointByPoint = 0;

    // The stored mapping kind (Settings\Microscope MappingMode, 0 when absent).
    static double MappingMode();
    // The mapping rows' Open: a scan file asked for and loaded into the window's scan document.
    static void OpenFile(ModeContext& context);

    // When the point-by-point run writes the map arrays (each the size of the whole map) into
    // the scan file: with the first point (which makes their streams), then once the larger of
    // MinPoints and a Parts-th of the map has been measured or Ms of the program's clock have
    // passed since the last write, and wherever the decays end (the last point, Stop, a failed
    // point or an error). Every decay is in the file as soon as it is measured, and its own values
    // go into the maps already in the file with it, so the file's maps hold every decay the file
    // holds whenever its writing stops; written whole at every point, the maps alone
    // would cost a 256 x 256 map about 94 GB. The time is long (ten minutes) because each write
    // costs the whole map: a short one would make a large map's points dearer again. Tests
    // shorten it.
    struct MapsSchedule {
        qint32 MinPoints = 64;
        qint32 Parts = 16;
        qint64 Ms = 600000;
    };
    MapsSchedule MapsWriting;

    // The maps as the library is handed them (the whole map, kept up to date point by point).
    struct LibraryMaps;

private:
    // The map's curves are fast MCS sweeps (its row keeps a fast MCS scan file), not TCSPC decays.
    bool FastMcsMap() const;
    enum class Phase { Done, StartOver, ToEnd };
    Phase DecayPhase(MappingRun& run);
    // The loop over the n positions of the decay phase.
    Phase MeasurePoints(MappingRun& run, LibraryMaps& shown, qint32 n, bool promptPresent);
    // Stop at point i of `positions`: from the second point on the points measured before it
    // stay (the count truncated, the unfinished point's item removed, the box); at the first,
    // the measurement holds nothing and the mapping is built again at the end.
    Phase StopDecays(MappingRun& run, qint32 i, qint32 positions, bool promptPresent);
    // The DECAYS folder's "Decays <count>/<positions>".
    void SetDecaysText(qint32 count, qint32 positions);
    void PostProcessing(MappingRun& run);
    // One position's lifetime, intensity, rate and peak into the maps (element i - 1).
    void PointResults(MappingRun& run, qint32 i, const CTreeItem& decay, bool promptPresent);
    // Whether the maps are due at point i of n, and their write with point i's decay noted.
    bool MapsDue(qint32 i, qint32 n) const;
    void MapsWritten(qint32 i);
    // The maps into the file when points were measured since their last write (the end of the
    // decays); an error here is logged, not raised, so it never hides the one that ended the run.
    void WriteOutstandingMaps() noexcept;
    // The points kept, as the file's count, when the scan ended before its last of `planned`.
    void WriteKeptCount(qint32 planned) noexcept;
    // The end of the decays in the file: the room kept for its last writes given back, then the
    // maps and the count of the points it keeps, however the decays ended (the last point, Stop,
    // a point the disk refused, an error).
    void FinishScanFile(qint32 planned) noexcept;

    MicroscopeDocument& MicroscopeDoc() { return m_microscope; }

    MicroscopeDocument& m_microscope;
    MicroscopeSetUp m_setUp{Context(), m_microscope, Row()};
    std::unique_ptr<MappingAcquisition> m_acquisition;
    bool m_chosen = false;                  // the chooser's caption was taken (the first set-up)
    std::vector<qint32> m_decayHandles;     // the decay item of every position
    qint32 m_positions = 0;                 // lScanPositions
    qint32 m_mapsAt = 0;                    // the point whose save last wrote the maps
    qint32 m_savedPoints = 0;               // the last point whose decay is in the file
    bool m_saveFailed = false;              // a point's save was refused: no point follows it
    bool m_upkeepFailed = false;            // the maps or the count could not be written: the file takes no more
    qint64 m_mapsMs = 0;                    // when (the program's clock) they were written
};
