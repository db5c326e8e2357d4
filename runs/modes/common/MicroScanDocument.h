#pragma once
// The microscope scan in the measurement tree: the open scan file, its map arrays, photo and
// camera values, the tree built from them (photos, prompts, the decays the user picked on a map,
// the 2-D and 3-D map views), the item views of the mapping modes, the map-pick event and the
// photo items every microscope mode keeps. The window keeps one for the whole program; the
// mapping runs fill it while they measure.
#include "MicroScanFile.h"
#include "VbArray.h"
#include <QString>
#include <QtGlobal>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class ModeWindow;
class Oculith;
class OculithMap2DView;
class CTreeItem;
struct ModeRow;

class MicroScanDocument {
public:
    // What the document calls in the window besides its roles (ModeWindow). An unset function is
    // skipped (and logged where the step matters).
    struct Surroundings {
        std::function<Oculith*()> Library;                 // the microscope library (null: none)
        // The present mode's row (unset: no mode). Its ScanFile is the kind of scan file the
        // mode keeps (none: no scan file is opened).
        std::function<const ModeRow*()> CurrentRow;
        std::function<void()> ClearAllPlots, AddActivePlot, FixYLog;
        std::function<void(qint32)> ZoomFull;
        std::function<QString()> Panel1Text;               // status panel 1, to restore it
        std::function<void()> InitMicroscopeScanning;      // the reset of the mapping measurement
        std::function<void()> StartMicroscopeScanning;     // the point-by-point run
        std::function<void(qint32 mappingMode)> StartMicroscopeScanningSequentialTriggeredDecays;
        std::function<void(qint32 hItem)> TreeItemRightClick;
        std::function<void()> SendWindowBehind;            // the main window behind the others
        std::function<void()> UnloadVideoForm;
    };

    MicroScanDocument(ModeWindow& context, Surroundings surroundings);
    ~MicroScanDocument();
    MicroScanDocument(const MicroScanDocument&) = delete;
    MicroScanDocument& operator=(const MicroScanDocument&) = delete;

    // ---- State
    MicroScanFile File;                      // the open scan file and its parameters
    qint32 lMicroScanPoints = 0;
    // iMicroScanX/Y/Z, rMicroScanLifetime/Rsquare/Peak/Intensity/IntensityDivTime.
    MicroScan::Maps Map = MicroScan::Maps::Dimensioned(0);
    qint16 iPromptX = 0, iPromptY = 0, iPromptZ = 0;
    float rPromptRealTime = 0;
    QString sMicroScanPhotoFile;
    float rCameraScale = 0, rObjective = 0, rScalingFactor = 0, rCameraWidth = 0, rCameraHeight = 0,
          rCalibObjective = 0, rResolutionFactor = 1, rPinholeCalibration = 0.03f;
    std::array<QString, 3> sMapCaption;
    qint32 lNextPlotIndex = 3;
    // The ns per channel of the scan shown, as its file stores it (0: none shown, or the file
    // does not say): its curves are drawn and measured in their own channels, which need not be
    // the instrument's.
    float rFileTCal = 0;
    std::unique_ptr<OculithMap2DView> objMap2D;
    // The fast-MCS values of a mode-18 scan or a mode-17 point (the window's lFMCS_* values).
    MicroScan::FastMcsValues FastMcs;

    // ---- Operations
    // Loads a scan file (empty path: asks for one) and builds its tree.
    void MicroScan_LoadFile(const QString& path);
    // Builds the tree of the scan shown; a scan whose points cannot be placed (`placed` false)
    // gets no map nodes, and its decays are listed instead.
    void MicroScan_BuildTreeSetMode(qint32 points, qint16 promptX, qint16 promptY, qint16 promptZ, bool placed = true);
    // The item view of the mapping modes.
    void HandleMicroScanClick(qint32 hItem, bool rightButton);
    // Whether a left click on the item opens a window (the photo, the scan's start, the maps).
    bool ClickOpensWindow(qint32 hItem) const;
    // A pick on a map (mdgs): the point's decay added to the tree and drawn once.
    void NotifyClients(qint32 dataX, qint32 dataY);
    // The end of a point selection (sp2): the trees and the bar are given back, ROOT selected.
    void SelectPositionDone();
    void AddPhotoItem(const QString& photoName, const QString& photoFile);
    void KillAllPhotoFiles();
    qint32 MicroScan_AddPromptItem(qint16 n, qint16 x, qint16 y);
    qint32 MicroScan_AddDecayItem(qint32 n, qint16 x, qint16 y);
    QString MicroScan_MapCaption(qint32 index) const;
    void SaveFastMCSSettingsToReg();
    // The Save command of the mapping modes: the compression dialog, then the compressed copy;
    // its path, or empty when nothing was saved.
    QString SaveCompressedCopy();
    // The library's events reach the document (the window calls this once it has a library).
    void Listen(Oculith& library);

    // In the fast MCS map or point, the multiscaler values into an item of its tree; with
    // sweepsToCome its remaining sweeps are the whole preset too (a curve a run is about to
    // measure into, a node nothing is measured into). Nothing in another mode.
    void FillFastMcs(CTreeItem& item, bool sweepsToCome) const;

    // The most photo nodes a tree keeps.
    static constexpr int kMaxPhotos = 16;

    // The kind of scan file the present mode keeps (none: it keeps none).
    std::optional<MicroScan::Kind> ScanKind() const;

private:
    // The present mode's row; null when the surroundings name none.
    const ModeRow* Row() const;
    // The map's curves are fast MCS sweeps (the fast MCS map) rather than TCSPC decays.
    bool FastMcsMap() const;
    Oculith* Library() const;
    // The lifetimes of the first `points` points worked out from their decays in the open file
    // (a loaded scan that holds no maps); without the library or a channel width they stay -1.
    void LifetimesFromDecays(qint32 points);
    void Status1(const QString& text);
    void Yield();
    void DrawCurve(const VbArray<float>& curve, int plot, const QString& rtText);
    // Nothing of an earlier scan stays drawn: its curves, its elapsed time, its peak and the
    // counts axis's scale.
    void ClearShownScan();
    // The left click of a node that opens a window (null for any other node), and each of them.
    using NodeClick = void (MicroScanDocument::*)(const std::shared_ptr<CTreeItem>& item);
    static NodeClick WindowNodeClick(const QString& key);
    void ShowPhotoNode(const std::shared_ptr<CTreeItem>& item);
    void StartScanNode(const std::shared_ptr<CTreeItem>& item);
    void McsScanNode(const std::shared_ptr<CTreeItem>& item);
    void ShowMap2DNode(const std::shared_ptr<CTreeItem>& item);
    void ShowMaps3DNode(const std::shared_ptr<CTreeItem>& item);
    std::shared_ptr<CTreeItem> NewCurveItem(bool prompt) const;
    qint32 AddNode(qint32 parent, const QString& key, const QString& text, const QString& image);
    qint32 AddCurveItem(const QString& folder, const QString& folderText, const QString& key, const QString& text, bool prompt,
                        qint32 plotIndex);

    ModeWindow& m_c;
    Surroundings m_s;
    Oculith* m_listening = nullptr;
    // The tree lists the scan's decays (its points cannot be placed on a map): each is read from
    // the file when clicked.
    bool m_decaysListed = false;
};
