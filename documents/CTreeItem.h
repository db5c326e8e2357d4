#pragma once
// One node of the measurement tree: a measured curve with everything that belongs to it.
// Folders, the mode's root and photo nodes are items too (kind 0, no data).
//
// The main curve (Single, channels 1..N, N = the card's data size when the item makes or resets
// it) lives in one of three stores, chosen per item and switchable later: a plain array in
// memory, its run-length code in memory (Compress), or a stream of the working store temp.dat
// named by the plot index (UseDiskStore, optionally coded too). Working-store errors never reach
// the caller: they are logged, reads show a box, and a write that fails keeps the curve in
// memory so it is never lost.
//
// Items are shared: the tree-item keeper holds one reference per node, callers hold theirs.
#include "VbArray.h"
#include "VbTable.h"
#include <QString>
#include <QtGlobal>

namespace TreeItemTypeValues {
enum TreeItemType : qint32 {
    NoData = 0,           // the mode's root, folders, photo nodes
    Decay = 1,
    Prompt = 2,
    Anisotropy = 3,
    SteadyState = 5,
    TRESSlice = 6,
    GatedSteadyState = 7,
    FRAP = 8,
};
}
using TreeItemTypeValues::TreeItemType;

class CTreeItem {
public:
    CTreeItem();
    ~CTreeItem();
    CTreeItem(const CTreeItem&) = delete;
    CTreeItem& operator=(const CTreeItem&) = delete;

    // ---- members in slot order (get and let of one property side by side) ----
    VbTable<float> MoreData() const { return m_MoreData; }
    void SetMoreData(const VbTable<float>& v) { m_MoreData = v; }
    // MoreData addressed by one index: the element of a list, the first column of a table.
    float MoreDataElement(qint32 iIndex) const;
    void SetMoreDataElement(qint32 iIndex, float value);
    QString CorrectionEquation() const { return m_CorrectionEquation; }
    void SetCorrectionEquation(const QString& v) { m_CorrectionEquation = v; }
    QString SchannelCorrectionFile() const { return m_SchannelCorrectionFile; }
    void SetSchannelCorrectionFile(const QString& v) { m_SchannelCorrectionFile = v; }
    QString RchannelCorrectionFile() const { return m_RchannelCorrectionFile; }
    void SetRchannelCorrectionFile(const QString& v) { m_RchannelCorrectionFile = v; }
    QString SBlankCorrectionFile() const { return m_SBlankCorrectionFile; }
    void SetSBlankCorrectionFile(const QString& v) { m_SBlankCorrectionFile = v; }
    QString RBlankCorrectionFile() const { return m_RBlankCorrectionFile; }
    void SetRBlankCorrectionFile(const QString& v) { m_RBlankCorrectionFile = v; }
    float Sdarkoffset() const { return m_Sdarkoffset; }
    void SetSdarkoffset(float v) { m_Sdarkoffset = v; }
    float Rdarkoffset() const { return m_Rdarkoffset; }
    void SetRdarkoffset(float v) { m_Rdarkoffset = v; }
    float TCal() const { return m_TCal; }
    void SetTCal(float v) { m_TCal = v; }
    VbTable<float> TRESSliceData() const;
    void SetTRESSliceData(const VbTable<float>& v);
    VbTable<float> TRESSliceNormData() const;
    void SetTRESSliceNormData(const VbTable<float>& v);
    qint16 TRESSliceStart() const { return m_TRESSliceStart; }
    void SetTRESSliceStart(qint16 iStartChan);   // 1..N only
    qint16 TRESSliceStop() const { return m_TRESSliceStop; }
    void SetTRESSliceStop(qint16 iStopChan);     // 1..N only
    // The same for a slice of curves of their own channel count (a set read from a file may
    // hold more channels than the card): 1..channels only.
    void SetTRESSliceStart(qint16 iStartChan, qint32 channels);
    void SetTRESSliceStop(qint16 iStopChan, qint32 channels);
    VbTable<float> FRAPData() const;
    void SetFRAPData(const VbTable<float>& v);
    VbTable<qint32> SSData() const;
    void SetSSData(const VbTable<qint32>& v);
    VbTable<float> RchanData() const;
    void SetRchanData(const VbTable<float>& v);
    bool RchanDataValid() const;
    void SetRchanDataValid(bool v);
    qint16 SSStartWL() const;
    void SetSSStartWL(qint16 v);
    qint16 SSStopWL() const;
    void SetSSStopWL(qint16 v);
    qint16 SSIncWL() const;
    void SetSSIncWL(qint16 v);
    float SSDwell() const;
    void SetSSDwell(float v);
    qint16 SSSelMono() const;          // steady-state items only
    void SetSSSelMono(qint16 v);
    qint16 SSCountMode() const;        // steady-state items only
    void SetSSCountMode(qint16 v);
    VbTable<qint32> GSSData() const;
    void SetGSSData(const VbTable<qint32>& v);
    qint16 GSSStartWL() const;
    void SetGSSStartWL(qint16 v);
    qint16 GSSStopWL() const;
    void SetGSSStopWL(qint16 v);
    qint16 GSSIncWL() const;
    void SetGSSIncWL(qint16 v);
    float GSSDwell() const;
    void SetGSSDwell(float v);
    float GSSFreq() const;
    void SetGSSFreq(float v);
    float GSSDuty() const;
    void SetGSSDuty(float v);
    float GSSRepDuration() const;
    void SetGSSRepDuration(float v);
    float GSSGateDelay() const;
    void SetGSSGateDelay(float v);
    float GSSGateDuration() const;
    void SetGSSGateDuration(float v);
    qint16 GSSSelMono() const;         // gated steady-state items only
    void SetGSSSelMono(qint16 v);
    qint16 GSSCountMode() const;       // gated steady-state items only
    void SetGSSCountMode(qint16 v);

    // Capability flags: only stored here; the tree's menus and the toolbar read them.
    bool CanImportText() const { return m_CanImportText; }
    void SetCanImportText(bool v) { m_CanImportText = v; }
    bool CanAcquire() const { return m_CanAcquire; }
    void SetCanAcquire(bool v) { m_CanAcquire = v; }
    bool CanErase() const { return m_CanErase; }
    void SetCanErase(bool v) { m_CanErase = v; }
    bool CanRename() const { return m_CanRename; }
    void SetCanRename(bool v) { m_CanRename = v; }
    bool CanDelete() const { return m_CanDelete; }
    void SetCanDelete(bool v) { m_CanDelete = v; }
    bool CanExportQTM() const { return m_CanExportQTM; }
    void SetCanExportQTM(bool v) { m_CanExportQTM = v; }
    bool CanExportText() const { return m_CanExportText; }
    void SetCanExportText(bool v) { m_CanExportText = v; }
    bool CanImportQTM() const { return m_CanImportQTM; }
    void SetCanImportQTM(bool v) { m_CanImportQTM = v; }
    bool HasProperties() const { return m_HasProperties; }
    void SetHasProperties(bool v) { m_HasProperties = v; }
    bool CanComment() const { return m_CanComment; }
    void SetCanComment(bool v) { m_CanComment = v; }

    // Monochromator 1..3 wavelength and polariser 1..3 position at acquisition; another index
    // shows an error box and changes nothing (get gives 0). Polariser positions are kept as
    // whole numbers, halves to even.
    qint16 MonoPos(qint16 iIndex) const;
    void SetMonoPos(qint16 iIndex, qint16 v);
    float MopolPos(qint16 iIndex) const;
    void SetMopolPos(qint16 iIndex, float v);
    qint16 TurretPos() const { return m_TurretPos; }
    void SetTurretPos(qint16 v) { m_TurretPos = v; }
    qint16 MicroscopeX() const { return m_MicroscopeX; }
    void SetMicroscopeX(qint16 v) { m_MicroscopeX = v; }
    QString MicroPhotoFile() const { return m_MicroPhotoFile; }
    void SetMicroPhotoFile(const QString& v) { m_MicroPhotoFile = v; }
    qint16 MicroscopeY() const { return m_MicroscopeY; }
    void SetMicroscopeY(qint16 v) { m_MicroscopeY = v; }
    qint16 MicroscopeZ() const { return m_MicroscopeZ; }
    void SetMicroscopeZ(qint16 v) { m_MicroscopeZ = v; }
    double MicroscopePinhole() const { return m_MicroscopePinhole; }
    void SetMicroscopePinhole(double v);   // kept as a whole number, halves to even
    bool NeedsSaved() const { return m_NeedsSaved; }
    void SetNeedsSaved(bool v) { m_NeedsSaved = v; }
    // Anisotropy window: stored for anisotropy items only; other kinds read 1, N, 0 and 1 and
    // ignore the lets.
    qint16 AniXMax() const;
    void SetAniXMax(qint16 v);
    qint16 AniXMin() const;
    void SetAniXMin(qint16 v);
    float AniYMax() const;
    void SetAniYMax(float v);
    float AniYMin() const;
    void SetAniYMin(float v);
    QString ItemName() const { return m_ItemName; }
    void SetItemName(const QString& v) { m_ItemName = v; }
    bool UseDiskStore() const { return m_UseDiskStore; }
    // Moves the curve between memory and the working store (a let of the present value does
    // nothing).
    void SetUseDiskStore(bool f);
    bool OverwriteAlways() const { return m_OverwriteAlways; }
    void SetOverwriteAlways(bool v) { m_OverwriteAlways = v; }
    bool Compress() const { return m_Compress; }
    // Re-codes the curve where it is kept, so a curve never reads back through the other form.
    void SetCompress(bool f);
    float FwHm() const { return m_FwHm; }
    void SetFwHm(float v) { m_FwHm = v; }
    float RealTime() const { return m_RealTime; }
    void SetRealTime(float v) { m_RealTime = v; }
    float LiveTime() const { return m_LiveTime; }
    void SetLiveTime(float v) { m_LiveTime = v; }
    bool DataValid() const { return m_DataValid; }
    void SetDataValid(bool v) { m_DataValid = v; }
    bool MoreDataValid() const { return m_MoreDataValid; }
    void SetMoreDataValid(bool v) { m_MoreDataValid = v; }
    qint32 ItemType() const { return m_ItemType; }
    void SetItemType(qint32 v) { m_ItemType = v; }
    bool PeakAutoScan() const { return m_PeakAutoScan; }
    void SetPeakAutoScan(bool v) { m_PeakAutoScan = v; }
    qint16 PlotIndex() const { return m_PlotIndex; }
    // Also the name of the item's working-store stream: a curve already written there follows
    // the item to its new stream.
    void SetPlotIndex(qint16 v);
    QString Comment() const { return m_Comment; }
    void SetComment(const QString& v) { if (m_CanComment) m_Comment = v; }
    double StartDate() const { return m_StartDate; }
    void SetStartDate(double v) { m_StartDate = v; }
    float DataPeak() const { return m_DataPeak; }
    void SetDataPeak(float v) { m_DataPeak = v; }
    qint16 DataPeakChan() const { return m_DataPeakChan; }
    void SetDataPeakChan(qint16 v) { m_DataPeakChan = v; }
    float Lifetime() const { return m_Lifetime; }
    void SetLifetime(float v) { m_Lifetime = v; }
    qint32 ZoomMax() const { return m_ZoomMax; }
    void SetZoomMax(qint32 v) { m_ZoomMax = v; }
    // The main curve, copied out and in. Take it once, work on the copy, set it back once: every
    // get reads (and decodes) the whole store.
    VbArray<float> Data() const;
    void SetData(const VbArray<float>& curve);
    // One channel through the store; an index outside the curve raises error 9.
    float DataElement(qint32 iIndex) const;
    void SetDataElement(qint32 iIndex, float value);
    void AsDecay();
    void AsPrompt();
    void Reset();

    // ---- public fields (Reset leaves them alone except ItemToolTipText) ----
    bool fBiasedAmpWasOn = false;
    // The time range in ns the curve's counts were measured in, beside TCal, the width of a
    // channel they were measured with (0: not known, as for a curve read from a file).
    double TimeRangeNs = 0.0;
    QString ItemToolTipText;
    qint32 FMCS_lSweepsRemaining = 0;
    qint16 FMCS_iRange = 0;
    qint16 FMCS_iDwellIndex = 0;
    qint32 FMCS_lSweeps = 0;
    qint32 FMCS_lPeakPreset = 0;
    float FRAP_LaserOnTime_s = 0;
    QString FRAP_LaserOnMode;
    qint32 FRAP_LaserOnRepRate = 0;
    qint32 FRAP_LaserOnRepRate_Hz = 0;
    qint32 FRAP_MonitoringRepRate = 0;
    qint32 FRAP_MonitoringRepRate_Hz = 0;
    float FRAP_LaserOnPower = 0;
    float FRAP_AcquisitionTime_s = 0;
    float FRAP_DwellTime_s = 0;
    qint32 MCA3MCS_lSweepsRemaining = 0;
    qint16 MCA3MCS_iRange = 0;
    qint32 MCA3MCS_lDwellIndex = 0;
    qint32 MCA3MCS_lSweeps = 0;
    qint32 MCA3MCS_lPeakPreset = 0;
    qint32 MCA3MCS_lSweepsComplete = 0;
    qint16 MCS_iDwellTime = 0;
    QString MCS_sDwellUnits;
    qint32 MCS_lChannels = 0;
    qint32 MCS_lSweeps = 0;
    qint32 MCS_lSweepsRemaining = 0;
    qint32 MCS_lSweepsComplete = 0;
    qint32 MCS_lPeakPreset = 0;

    // How many living items keep their curve in the working store under that plot index
    // (items of one plot index share one stream).
    static int DiskStoreUsers(qint16 plotIndex);

private:
    enum class DiskWrite { Written, Declined, Failed };

    static VbArray<float> ZeroCurve();
    QString StreamName() const { return QString::number(m_PlotIndex); }
    // The working store's side of the curve.
    DiskWrite DataToDisk(const VbArray<float>& curve, bool askBeforeOverwrite = true);
    // nothingStored (when given) is set when the store holds no stream of this item's, and
    // the curve is left as it was; without it such a curve reads as zeros.
    bool DataFromDisk(VbArray<float>& curve, bool* nothingStored = nullptr) const;
    void DestroyStream(qint16 plotIndex) const;
    // The memory side: the curve as the memory store holds it, and storing one there.
    VbArray<float> MemoryCurve() const;
    void KeepInMemory(const VbArray<float>& curve);
    // Writes the curve to the working store; when that fails the item keeps it in memory from
    // now on. caller names the member in the warning.
    void StoreOnDisk(const VbArray<float>& curve, const char* caller);
    void LeaveDiskStore();
    // A read failure: the box titled "Error" and the same text as a warning.
    static void ReportReadFailure(const QString& text);

    void Enlist() const;
    void Delist() const;

    VbTable<float> m_MoreData;
    QString m_CorrectionEquation, m_SchannelCorrectionFile, m_RchannelCorrectionFile;
    QString m_SBlankCorrectionFile, m_RBlankCorrectionFile;
    float m_Sdarkoffset = 0, m_Rdarkoffset = 0, m_TCal = 0;
    VbTable<float> m_TRESSliceData, m_TRESSliceNormData;
    qint16 m_TRESSliceStart = 0, m_TRESSliceStop = 0;
    VbTable<float> m_FRAPData;
    VbTable<qint32> m_SSData;
    VbTable<float> m_RchanData;
    bool m_RchanDataValid = false;
    qint16 m_SSStartWL = 0, m_SSStopWL = 0, m_SSIncWL = 0;
    float m_SSDwell = 0;
    qint16 m_SSSelMono = 0, m_SSCountMode = 0;
    VbTable<qint32> m_GSSData;
    qint16 m_GSSStartWL = 0, m_GSSStopWL = 0, m_GSSIncWL = 0;
    float m_GSSDwell = 0, m_GSSFreq = 0, m_GSSDuty = 0, m_GSSRepDuration = 0, m_GSSGateDelay = 0,
          m_GSSGateDuration = 0;
    qint16 m_GSSSelMono = 0, m_GSSCountMode = 0;
    bool m_CanImportText = false, m_CanAcquire = false, m_CanErase = false, m_CanRename = false,
         m_CanDelete = false, m_CanExportQTM = false, m_CanExportText = false, m_CanImportQTM = false,
         m_HasProperties = false, m_CanComment = false;
    qint16 m_MonoPos[3] = {0, 0, 0};
    qint16 m_MopolPos[3] = {0, 0, 0};
    qint16 m_TurretPos = 0, m_MicroscopeX = 0, m_MicroscopeY = 0, m_MicroscopeZ = 0;
    QString m_MicroPhotoFile;
    qint16 m_MicroscopePinhole = 0;
    bool m_NeedsSaved = false;
    qint16 m_AniXMax = 0, m_AniXMin = 0;
    float m_AniYMax = 0, m_AniYMin = 0;
    QString m_ItemName;
    bool m_UseDiskStore = true, m_OverwriteAlways = true, m_Compress = true;
    float m_FwHm = 0, m_RealTime = 0, m_LiveTime = 0;
    bool m_DataValid = false, m_MoreDataValid = false;
    qint32 m_ItemType = TreeItemType::Decay;
    bool m_PeakAutoScan = false;
    qint16 m_PlotIndex = 0;
    QString m_Comment;
    double m_StartDate = -1;
    float m_DataPeak = 0;
    qint16 m_DataPeakChan = 1;
    float m_Lifetime = 0;
    qint32 m_ZoomMax = 0;

    // The stores.
    VbArray<float> m_Data;              // plain array
    VbArray<quint8> m_DataCompressed;   // run-length code (Compress, in memory)
    bool m_WroteStream = false;         // this item's curve is in its working-store stream
};
