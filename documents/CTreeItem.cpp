/*
 * Holds one tree item's curve and its settings for each item kind. The curve lives either in
 * memory, plain or coded by MRLE as the Compress setting says, or as a stream in the shared
 * working store, keyed by plot index. A process-wide count per plot index records how many living
 * disk-store items use each stream, so the destructor and the index and store setters destroy a
 * stream only when no other user is left. Curve writes go through DataToDisk or KeepInMemory, and
 * a failed disk write moves the item out of the store with the curve kept in memory. Kind-specific
 * members log a kind mismatch, and the Require ones also refuse it.
 */
#include "CTreeItem.h"
#include "IFrameHost.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MRLE.h"
#include "Prompt.h"
#include "Storage.h"
#include "Stream.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "WorkingStore.h"
#include <map>
#include <new>

namespace {
using namespace TreeItemTypeValues;


// Check A: a kind mismatch is logged and the member carries on.
void Expect(qint32 kind, qint32 expected, const char* text) {
    if (kind != expected) MDebug::Warn(QString::fromLatin1(text));
}
// Check B: a kind mismatch is logged and the member refuses.
bool Require(qint32 kind, qint32 required, const char* text) {
    if (kind == required) return true;
    MDebug::Warn(QString::fromLatin1(text));
    return false;
}

void IndexError(const char* text) {
    // Shown as a critical box with only an OK button, under the program's title; the caller then
    // returns 0 or drops the value.
    Ui::Prompt::Current().MsgBox(QString::fromLatin1(text), Ui::Critical | Ui::OKOnly, VersionInfo::Title());
}

// Living items that keep their curve in the working store, by plot index.
std::map<qint16, int>& DiskUsers() {
    // A function-local static, built on first use. Delist erases an entry whose count reaches
    // zero, so a missing key means the index has no users.
    static std::map<qint16, int> users;
    return users;
}

std::shared_ptr<Storage> DiskStoreOrRaise(const char* source) {
    // Error 91 is raised both when there is no store and when one exists but is not bound.
    // DataToDisk and DataFromDisk catch it as an AppError and report failure.
    auto ds = WorkingStore::DiskStore();
    if (!ds || !ds->IsBound())
        throw AppError(91, QString::fromLatin1(source), QStringLiteral("Object variable or With block variable not set"));
    return ds;
}

// One look-up in the working store (names compare without regard to case), not a listing of
// it: the store holds a stream per item, and items are made by the thousand.
bool HasElement(Storage& storage, const QString& name) { return storage.HasElement(name); }
}

// ---------------------------------------------------------------- life

CTreeItem::CTreeItem() {
    // Read once, when the item is built. A later change to these settings reaches only items made
    // afterwards, or items whose setters are called.
    m_Compress = MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("Compress"), true);
    m_OverwriteAlways = MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("OverwriteAlways"), true);
    m_UseDiskStore = MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("UseDiskStore"), true);
    // No curve until one is stored: every reader takes an empty curve as zeros, and an item
    // made for each decay of a large set (whose curves live in its file) holds no zeros.
    if (m_UseDiskStore) Enlist();
}

CTreeItem::~CTreeItem() {
    // An item outside the working store either never enlisted or was delisted by LeaveDiskStore,
    // so there is no count to lower.
    if (!m_UseDiskStore) return;
    // Delisting first means the count below covers only the other living items.
    Delist();
    // Another living item of the same plot index still reads this stream.
    if (DiskStoreUsers(m_PlotIndex) > 0) return;
    try {
        // Without a store DestroyStream does nothing. The catch keeps any store error from leaving
        // the destructor.
        DestroyStream(m_PlotIndex);
    } catch (...) {
        // No working store, no stream: nothing to clean up.
    }
}

int CTreeItem::DiskStoreUsers(qint16 plotIndex) {
    const auto it = DiskUsers().find(plotIndex);
    // Zero for an index that was never enlisted or whose count ran out.
    return it == DiskUsers().end() ? 0 : it->second;
}

// For a new index, operator[] creates an entry at 0, which is then raised to 1.
void CTreeItem::Enlist() const { ++DiskUsers()[m_PlotIndex]; }

void CTreeItem::Delist() const {
    auto it = DiskUsers().find(m_PlotIndex);
    if (it == DiskUsers().end()) return;
    // A Delist with no entry is ignored, so an extra call cannot push a count below zero.
    if (--it->second <= 0) DiskUsers().erase(it);
}

VbArray<float> CTreeItem::ZeroCurve() {
    // Made anew on each call from the current CardDataSize, with 1 as its first bound. Readers get
    // it whenever nothing is stored.
    return VbArray<float>(1, MGlobals::CardDataSize());
}

void CTreeItem::AsDecay() {
    // A decay may be acquired, erased, commented, deleted, renamed, exported and imported. It has
    // properties, and SetData finds its peak.
    m_CanAcquire = m_CanErase = m_CanComment = m_CanDelete = true;
    m_CanExportQTM = m_CanExportText = m_CanImportQTM = m_CanRename = m_HasProperties = true;
    m_PeakAutoScan = true;
    m_ItemType = Decay;
    m_ItemName = QStringLiteral("Decay");
}

void CTreeItem::AsPrompt() {
    // AsDecay must come first: it sets the kind and name to Decay, and only those two are then
    // changed.
    AsDecay();
    m_ItemType = Prompt;
    m_ItemName = QStringLiteral("Prompt");
}

// ---------------------------------------------------------------- the curve

VbArray<float> CTreeItem::MemoryCurve() const {
    // In coded mode m_DataCompressed is decoded to CardDataSize points and m_Data is not looked
    // at. In plain mode an empty m_Data stands for the zero curve.
    if (m_Compress) return MRLE::DecompressSingles(m_DataCompressed, MGlobals::CardDataSize());
    if (m_Data.Count() == 0) return ZeroCurve();
    return m_Data;
}

void CTreeItem::KeepInMemory(const VbArray<float>& curve) {
    if (m_Compress) {
        // Only one form is held at a time. Erasing the other means a later change of m_Compress
        // cannot read a stale copy.
        m_DataCompressed = MRLE::CompressSingles(curve);
        m_Data.Erase();
    } else {
        m_Data = curve;
        m_DataCompressed.Erase();
    }
}

void CTreeItem::StoreOnDisk(const VbArray<float>& curve, const char* caller) {
    // Every result but Failed, a declined overwrite included, drops both memory forms. The stream
    // is then the curve's only copy.
    if (DataToDisk(curve) != DiskWrite::Failed) {
        m_Data.Erase();
        m_DataCompressed.Erase();
        return;
    }
    // The curve must not be lost: it stays with the item, in memory, from now on.
    MDebug::Warn(QStringLiteral("%1: working store not written, keeping data in memory").arg(QLatin1String(caller)));
    // Leaving first clears m_UseDiskStore, so later reads and writes go to memory; KeepInMemory
    // then stores the curve in the form m_Compress names.
    LeaveDiskStore();
    KeepInMemory(curve);
}

void CTreeItem::LeaveDiskStore() {
    if (!m_UseDiskStore) return;
    Delist();
    m_UseDiskStore = false;
    m_WroteStream = false;
}

void CTreeItem::ReportReadFailure(const QString& text) {
    Ui::Prompt::Current().MsgBox(text, Ui::Exclamation | Ui::OKOnly, QStringLiteral("Error"));
    MDebug::Warn(text);
}

void CTreeItem::SetData(const VbArray<float>& curve) {
    // Example: channels 1 to 4 holding 2, 5, 5, 1 give m_DataPeak 5 at channel 2, because only a
    // strictly larger value moves the peak. An empty curve leaves the previous peak as it was.
    if (m_PeakAutoScan && curve.Count() > 0) {
        m_DataPeakChan = static_cast<qint16>(curve.LBound());
        m_DataPeak = curve(curve.LBound());
        for (qint32 i = curve.LBound(); i <= curve.UBound(); ++i) {
            if (curve(i) > m_DataPeak) {
                m_DataPeak = curve(i);
                m_DataPeakChan = static_cast<qint16>(i);
            }
        }
    }
    // The peak is already updated at this point, even if the disk write below fails.
    if (m_UseDiskStore) {
        MDebug::Log(QStringLiteral("CTreeItem.Data[Let]: flushing data to disk"));
        StoreOnDisk(curve, "CTreeItem.Data[Let]");
        return;
    }
    MDebug::Log(QStringLiteral("CTreeItem.Data[Let]: keeping data in memory"));
    KeepInMemory(curve);
}

VbArray<float> CTreeItem::Data() const {
    if (m_UseDiskStore) {
        VbArray<float> curve;
        // A failed read is shown to the user and gives an empty array, not zeros. A missing stream
        // is not a failure; it gives the zero curve.
        if (DataFromDisk(curve)) return curve;
        ReportReadFailure(QStringLiteral("CTreeItem.Data [Get]: DataFromDisk failed."));
        return VbArray<float>();
    }
    return MemoryCurve();
}

float CTreeItem::DataElement(qint32 iIndex) const {
    // Disk mode reads and decodes the whole stream for every single element. A loop over channels
    // costs one stream read per channel unless it fetches Data once.
    if (m_UseDiskStore) {
        VbArray<float> curve;
        if (!DataFromDisk(curve)) {
            ReportReadFailure(QStringLiteral("CTreeItem.DataElement [Get]: DataFromDisk failed."));
            return 0;
        }
        return curve(iIndex);
    }
    // A plain, filled m_Data is indexed directly, without copying the curve.
    if (!m_Compress && m_Data.Count() > 0) return m_Data(iIndex);
    return MemoryCurve()(iIndex);
}

void CTreeItem::SetDataElement(qint32 iIndex, float value) {
    // The whole curve is read, changed at one point and written back through the stream.
    if (m_UseDiskStore) {
        VbArray<float> curve;
        if (!DataFromDisk(curve)) {
            ReportReadFailure(QStringLiteral("CTreeItem.DataElement [Let]: DataFromDisk failed."));
            return;
        }
        curve(iIndex) = value; // outside the curve: error 9 before anything is written
        StoreOnDisk(curve, "CTreeItem.DataElement [Let]");
        return;
    }
    if (m_Compress) {
        // Coded mode decodes the curve, sets the one point, and codes the whole curve again.
        VbArray<float> curve = MemoryCurve();
        curve(iIndex) = value;
        m_DataCompressed = MRLE::CompressSingles(curve);
        return;
    }
    // A plain item without a curve gets the zero curve first, so the index has somewhere to land.
    if (m_Data.Count() == 0) m_Data = ZeroCurve();
    m_Data(iIndex) = value;
}

CTreeItem::DiskWrite CTreeItem::DataToDisk(const VbArray<float>& curve, bool askBeforeOverwrite) {
    const QString name = StreamName();
    try {
        auto ds = DiskStoreOrRaise("CTreeItem.DataToDisk");
        std::shared_ptr<Stream> stream;
        // With OverwriteAlways set, or when the caller passes false, an existing stream is written
        // without asking.
        if (m_OverwriteAlways || !askBeforeOverwrite) {
            stream = ds->CreateStream(name); // an existing stream is opened, not emptied
        } else {
            stream = ds->OpenStream(name);
            if (stream) {
                // The handle is released before the prompt, so DestroyElement can remove the
                // element after a Yes.
                stream.reset(); // an open element cannot be destroyed
                const int answer = Ui::Prompt::Current().MsgBox(
                    QStringLiteral("Overwrite data in the working storage file for index = %1?").arg(m_PlotIndex),
                    Ui::YesNo | Ui::Question, QStringLiteral("Data Overwrite"));
                // Declined leaves the existing stream and m_WroteStream as they were.
                if (answer != Ui::Yes) return DiskWrite::Declined;
                ds->DestroyElement(name);
            }
            stream = ds->CreateStream(name);
        }
        if (m_Compress) {
            const VbArray<quint8> bytes = MRLE::CompressSingles(curve);
            // A short coded write is turned into error 75, so it counts as Failed. The result of
            // the plain write is not checked here.
            if (stream->WriteBufByte(bytes) != bytes.Count())
                throw AppError(75, QStringLiteral("Stream.WriteBufByte"), QStringLiteral("Path/File access error"));
        } else {
            stream->WriteBufSng(curve);
        }
        // Set only after a completed write. SetCompress, SetPlotIndex and SetUseDiskStore use it
        // to tell that the stream holds this item's curve.
        m_WroteStream = true;
        return DiskWrite::Written;
    } catch (const AppError& e) {
        // Only AppError and bad_alloc become Failed; any other exception leaves this method.
        MDebug::Warn(QStringLiteral("CTreeItem.DataToDisk: Error: %1, %2").arg(e.Number).arg(e.Description));
    } catch (const std::bad_alloc&) {
        MDebug::Warn(QStringLiteral("CTreeItem.DataToDisk: Error: 7, Out of memory"));
    }
    return DiskWrite::Failed;
}

bool CTreeItem::DataFromDisk(VbArray<float>& curve, bool* nothingStored) const {
    const QString name = StreamName();
    // Cleared first, so a failed read never also reports that nothing was stored.
    if (nothingStored) *nothingStored = false;
    try {
        auto ds = DiskStoreOrRaise("CTreeItem.DataFromDisk");
        auto stream = ds->OpenStream(name);
        // A null stream has two causes, told apart by HasElement. Absent means the zero curve, or
        // *nothingStored when asked; present but not openable raises permission denied and the
        // method returns false.
        if (!stream) {
            // Missing is a zero curve; present but not openable is a failure, not zeros.
            if (HasElement(*ds, name))
                throw AppError(VbErr::PermissionDenied, QStringLiteral("CTreeItem.DataFromDisk"),
                               QStringLiteral("Permission denied"));
            // A caller asking is told, and makes zeros only if it needs them.
            if (nothingStored) *nothingStored = true;
            else curve = ZeroCurve();
            return true;
        }
        // The stream is decoded in the form m_Compress names now. SetCompress therefore reads the
        // curve before it changes the flag.
        if (m_Compress) curve = MRLE::DecompressSingles(stream->ReadBufByte(), MGlobals::CardDataSize());
        else curve = stream->ReadBufSng();
        return true;
    } catch (const AppError& e) {
        MDebug::Warn(QStringLiteral("CTreeItem.DataFromDisk: Error: %1, %2").arg(e.Number).arg(e.Description));
    } catch (const std::bad_alloc&) {
        MDebug::Warn(QStringLiteral("CTreeItem.DataFromDisk: Error: 7, Out of memory"));
    }
    return false;
}

void CTreeItem::DestroyStream(qint16 plotIndex) const {
    auto ds = WorkingStore::DiskStore();
    // The element is named by the plain number of the index; with no store, nothing happens.
    if (ds) ds->DestroyElement(QString::number(plotIndex)); // a missing stream is no error
}

void CTreeItem::SetUseDiskStore(bool f) {
    if (f == m_UseDiskStore) return; // writing the freed memory again would lose the stream's curve
    if (f) {
        // Taken from memory before the switch, because a successful write erases both memory
        // forms.
        const VbArray<float> curve = MemoryCurve();
        m_UseDiskStore = true;
        // Enlisted before the write so the count matches the flag; LeaveDiskStore undoes both when
        // the write does not succeed.
        Enlist();
        const DiskWrite result = DataToDisk(curve);
        if (result == DiskWrite::Written) {
            m_Data.Erase();
            m_DataCompressed.Erase();
            return;
        }
        // Declined (the stream there is kept) or failed: the curve stays in memory, with it.
        if (result == DiskWrite::Failed)
            MDebug::Warn(QStringLiteral("CTreeItem.UseDiskStore [Let]: working store not written, keeping data in memory"));
        // The memory forms were never erased on this path, so leaving the store is enough to keep
        // the curve.
        LeaveDiskStore();
        return;
    }
    VbArray<float> curve;
    bool nothingStored = false;
    // Turning the store off: a failed read is a problem only when this item really wrote a stream.
    if (!DataFromDisk(curve, &nothingStored)) {
        if (m_WroteStream) {
            // The curve is only in the stream: stay there rather than read back as zeros.
            MDebug::Warn(QStringLiteral("CTreeItem.UseDiskStore [Let]: data kept in the working store"));
            return;
        }
        // With m_WroteStream false, any stream at this index is not this item's, so the curve is
        // whatever memory holds.
        curve = MemoryCurve(); // nothing of this item was ever written there
    }
    // The index is kept before LeaveDiskStore, because the stream is destroyed afterwards under
    // it.
    const qint16 index = m_PlotIndex;
    LeaveDiskStore();
    // No stream and nothing in memory: the item stays without a curve, which reads as zeros.
    // Coding 4,096 zeros for each of the thousands of items a large set makes (whose curves
    // live in its file) cost a fifth of a second and kept nothing.
    if (nothingStored) {
        // Memory left over from before is replaced by zeros, so the item reads as it did from the
        // empty store.
        if (m_Data.Count() != 0 || m_DataCompressed.Count() != 0) KeepInMemory(ZeroCurve());
    } else {
        KeepInMemory(curve); // in the form the memory store reads, coded or not
    }
    // The stream is removed only when no other living item of this index still uses the store;
    // errors from removing it are swallowed.
    if (DiskStoreUsers(index) == 0) {
        try {
            DestroyStream(index);
        } catch (...) {
        }
    }
}

void CTreeItem::SetCompress(bool f) {
    if (f == m_Compress) return;
    if (!m_UseDiskStore) {
        // Memory mode: decode in the old form, change the flag, then code again in the new form.
        const VbArray<float> curve = MemoryCurve();
        m_Compress = f;
        KeepInMemory(curve);
        return;
    }
    // This item wrote no stream, so there is nothing in the old form to convert.
    if (!m_WroteStream) {
        m_Compress = f;
        return;
    }
    VbArray<float> curve;
    // The curve is read in the old form before the flag changes. If the read fails, the flag and
    // the stream stay as they were.
    if (!DataFromDisk(curve)) {
        MDebug::Warn(QStringLiteral("CTreeItem.Compress [Let]: data kept as it is"));
        return;
    }
    m_Compress = f;
    // Written without asking, since the stream is this item's own. On failure the curve, now in
    // the new form, moves to memory.
    if (DataToDisk(curve, false) == DiskWrite::Failed) {
        MDebug::Warn(QStringLiteral("CTreeItem.Compress [Let]: working store not written, keeping data in memory"));
        LeaveDiskStore();
        KeepInMemory(curve);
    }
}

void CTreeItem::SetPlotIndex(qint16 v) {
    if (v == m_PlotIndex) return;
    if (!m_UseDiskStore) {
        m_PlotIndex = v;
        return;
    }
    VbArray<float> curve;
    // The curve moves only if this item wrote the old stream and it can still be read. The read
    // happens while m_PlotIndex still holds the old index.
    const bool move = m_WroteStream && DataFromDisk(curve);
    const qint16 old = m_PlotIndex;
    // The count moves from the old index to the new before any write, so the old stream's users
    // are counted without this item.
    Delist();
    m_PlotIndex = v;
    Enlist();
    if (!move) {
        // Nothing moved: the new index holds no stream of this item's, and the old stream is left
        // where it was.
        m_WroteStream = false;
        return;
    }
    // This write may ask before overwriting a stream already at the new index.
    const DiskWrite result = DataToDisk(curve);
    if (result == DiskWrite::Written) {
        m_Data.Erase();
        m_DataCompressed.Erase();
    } else {
        // The stream under the new name was kept, or could not be written: the curve stays
        // with the item, in memory.
        if (result == DiskWrite::Failed)
            MDebug::Warn(QStringLiteral("CTreeItem.PlotIndex [Let]: working store not written, keeping data in memory"));
        LeaveDiskStore();
        KeepInMemory(curve);
    }
    // The old stream is removed only after a move, and only when no other living item holds the
    // old index.
    if (DiskStoreUsers(old) == 0) {
        try {
            DestroyStream(old);
        } catch (...) {
        }
    }
}

void CTreeItem::Reset() {
    // The zero curve goes through the normal store path, so a failed disk write moves the item to
    // memory. The peak is not scanned; it is set to zero below.
    const VbArray<float> zero = ZeroCurve();
    if (m_UseDiskStore) StoreOnDisk(zero, "CTreeItem.Reset");
    else KeepInMemory(zero);

    m_SSData.Erase();
    m_TRESSliceData.Erase();
    m_TRESSliceNormData.Erase();
    m_RchanData.Erase();
    m_MoreData.Erase();
    m_RchanDataValid = false;
    m_MoreDataValid = false;

    m_DataPeak = 0;
    m_DataPeakChan = 0;
    m_Comment.clear();
    ItemToolTipText.clear();
    m_StartDate = -1;
    m_FwHm = m_LiveTime = m_RealTime = 0;
    m_NeedsSaved = false;
    m_DataValid = false;
    m_SSStartWL = m_SSStopWL = m_SSIncWL = 0;
    m_SSDwell = 0;
    m_ZoomMax = 0;
}

// ---------------------------------------------------------------- kind tables and settings

float CTreeItem::MoreDataElement(qint32 iIndex) const {
    // Checked against the bounds of the first dimension. An undimensioned table or an index
    // outside it logs and reads 0; the setter below ignores the same cases.
    if (!m_MoreData.IsDimensioned() || iIndex < m_MoreData.LBound(1) || iIndex > m_MoreData.UBound(1)) {
        MDebug::Warn(QStringLiteral("CTreeItem.[Get].MoreDataElement: index out of range: %1").arg(iIndex));
        return 0;
    }
    return m_MoreData(iIndex);
}

void CTreeItem::SetMoreDataElement(qint32 iIndex, float value) {
    if (!m_MoreData.IsDimensioned() || iIndex < m_MoreData.LBound(1) || iIndex > m_MoreData.UBound(1)) {
        MDebug::Warn(QStringLiteral("CTreeItem.[Let].MoreDataElement: index out of range: %1").arg(iIndex));
        return;
    }
    m_MoreData(iIndex) = value;
}

VbTable<float> CTreeItem::TRESSliceData() const {
    // Expect only logs, so the table is returned or stored whatever the item's kind.
    Expect(m_ItemType, TRESSlice, "CTreeItem.TRESSliceData [Get]: not a Slice item!");
    return m_TRESSliceData;
}
void CTreeItem::SetTRESSliceData(const VbTable<float>& v) {
    Expect(m_ItemType, TRESSlice, "CTreeItem.TRESSliceData [Let]: not a Slice item!");
    m_TRESSliceData = v;
}
VbTable<float> CTreeItem::TRESSliceNormData() const {
    Expect(m_ItemType, TRESSlice, "CTreeItem.TRESSliceNormData [Get]: not a Slice item!");
    return m_TRESSliceNormData;
}
void CTreeItem::SetTRESSliceNormData(const VbTable<float>& v) {
    Expect(m_ItemType, TRESSlice, "CTreeItem.TRESSliceNormData [Let]: not a Slice item!");
    m_TRESSliceNormData = v;
}

// These forms take the current CardDataSize as the channel count.
void CTreeItem::SetTRESSliceStart(qint16 iStartChan) { SetTRESSliceStart(iStartChan, MGlobals::CardDataSize()); }
void CTreeItem::SetTRESSliceStop(qint16 iStopChan) { SetTRESSliceStop(iStopChan, MGlobals::CardDataSize()); }

void CTreeItem::SetTRESSliceStart(qint16 iStartChan, qint32 channels) {
    // The range is 1 to channels inclusive. Example: with 4096 channels, 0 and 4097 are logged and
    // ignored, and 4096 is kept. Start and stop are not checked against each other.
    if (iStartChan < 1 || iStartChan > channels) {
        MDebug::Warn(QStringLiteral("CTreeItem.TRESSliceStart: iStartChan out of range = %1").arg(iStartChan));
        return;
    }
    m_TRESSliceStart = iStartChan;
}

void CTreeItem::SetTRESSliceStop(qint16 iStopChan, qint32 channels) {
    if (iStopChan < 1 || iStopChan > channels) {
        MDebug::Warn(QStringLiteral("CTreeItem.TRESSliceStop: iStopChan out of range = %1").arg(iStopChan));
        return;
    }
    m_TRESSliceStop = iStopChan;
}

VbTable<float> CTreeItem::FRAPData() const {
    Expect(m_ItemType, FRAP, "CTreeItem.FRAPData [Get]: not a FRAP item!");
    return m_FRAPData;
}
void CTreeItem::SetFRAPData(const VbTable<float>& v) {
    Expect(m_ItemType, FRAP, "CTreeItem.FRAPData [Let]: not a FRAP item!");
    m_FRAPData = v;
}
VbTable<qint32> CTreeItem::SSData() const {
    Expect(m_ItemType, SteadyState, "CTreeItem.SSData [Get]: not a SteadyState item!");
    return m_SSData;
}
void CTreeItem::SetSSData(const VbTable<qint32>& v) {
    Expect(m_ItemType, SteadyState, "CTreeItem.SSData [Let]: not a SteadyState item!");
    m_SSData = v;
}
VbTable<float> CTreeItem::RchanData() const {
    Expect(m_ItemType, SteadyState, "CTreeItem.RchanData [Get]: not a SteadyState item!");
    return m_RchanData;
}
void CTreeItem::SetRchanData(const VbTable<float>& v) {
    Expect(m_ItemType, SteadyState, "CTreeItem.RchanData [Let]: not a SteadyState item!");
    m_RchanData = v;
}
bool CTreeItem::RchanDataValid() const {
    Expect(m_ItemType, SteadyState, "CTreeItem.RchanDataValid [Get]: not a SteadyState item!");
    return m_RchanDataValid;
}
void CTreeItem::SetRchanDataValid(bool v) {
    Expect(m_ItemType, SteadyState, "CTreeItem.RchanDataValid [Let]: not a SteadyState item!");
    m_RchanDataValid = v;
}
qint16 CTreeItem::SSStartWL() const {
    Expect(m_ItemType, SteadyState, "CTreeItem.SSStartWL [Get]: not a SteadyState item!");
    return m_SSStartWL;
}
void CTreeItem::SetSSStartWL(qint16 v) {
    Expect(m_ItemType, SteadyState, "CTreeItem.SSStartWL [Let]: not a SteadyState item!");
    m_SSStartWL = v;
}
qint16 CTreeItem::SSStopWL() const {
    Expect(m_ItemType, SteadyState, "CTreeItem.SSStopWL [Get]: not a SteadyState item!");
    return m_SSStopWL;
}
void CTreeItem::SetSSStopWL(qint16 v) {
    Expect(m_ItemType, SteadyState, "CTreeItem.SSStopWL [Let]: not a SteadyState item!");
    m_SSStopWL = v;
}
qint16 CTreeItem::SSIncWL() const {
    Expect(m_ItemType, SteadyState, "CTreeItem.SSIncWl [Get]: not a SteadyState item!");
    return m_SSIncWL;
}
void CTreeItem::SetSSIncWL(qint16 v) {
    Expect(m_ItemType, SteadyState, "CTreeItem.SSIncWL [Let]: not a SteadyState item!");
    m_SSIncWL = v;
}
float CTreeItem::SSDwell() const {
    Expect(m_ItemType, SteadyState, "CTreeItem.SSDwell [Get]: not a SteadyState item!");
    return m_SSDwell;
}
void CTreeItem::SetSSDwell(float v) {
    Expect(m_ItemType, SteadyState, "CTreeItem.SSDwell [let]: not a SteadyState item!");
    m_SSDwell = v;
}
qint16 CTreeItem::SSSelMono() const {
    // Require refuses a mismatched kind: the read gives 0 and the set is dropped, unlike the
    // Expect members above.
    return Require(m_ItemType, SteadyState, "CTreeItem.[Get].SSSelMono: not a SteadyState item!") ? m_SSSelMono : 0;
}
void CTreeItem::SetSSSelMono(qint16 v) {
    if (Require(m_ItemType, SteadyState, "CTreeItem.[Let].SSSelMono: not a SteadyState item!")) m_SSSelMono = v;
}
qint16 CTreeItem::SSCountMode() const {
    return Require(m_ItemType, SteadyState, "CTreeItem.[Get].SSCountMode: not a SteadyState item!") ? m_SSCountMode : 0;
}
void CTreeItem::SetSSCountMode(qint16 v) {
    if (Require(m_ItemType, SteadyState, "CTreeItem.[Let].SSCountMode: not a SteadyState item!")) m_SSCountMode = v;
}
VbTable<qint32> CTreeItem::GSSData() const {
    Expect(m_ItemType, GatedSteadyState, "CTreeItem.GSSData [Get]: not a GSS item!");
    return m_GSSData;
}
void CTreeItem::SetGSSData(const VbTable<qint32>& v) {
    Expect(m_ItemType, GatedSteadyState, "CTreeItem.GSSData [Let]: not a GSS item!");
    m_GSSData = v;
}
qint16 CTreeItem::GSSStartWL() const {
    Expect(m_ItemType, GatedSteadyState, "CTreeItem.GSSStartWL [Get]: not a GSS item!");
    return m_GSSStartWL;
}
void CTreeItem::SetGSSStartWL(qint16 v) {
    Expect(m_ItemType, GatedSteadyState, "CTreeItem.GSSStartWL [Let]: not a GSS item!");
    m_GSSStartWL = v;
}
qint16 CTreeItem::GSSStopWL() const {
    Expect(m_ItemType, GatedSteadyState, "CTreeItem.GSSStopWL [Get]: not a GSS item!");
    return m_GSSStopWL;
}
void CTreeItem::SetGSSStopWL(qint16 v) {
    Expect(m_ItemType, GatedSteadyState, "CTreeItem.GSSStopWL [Let]: not a GSS item!");
    m_GSSStopWL = v;
}
qint16 CTreeItem::GSSIncWL() const {
    Expect(m_ItemType, GatedSteadyState, "CTreeItem.GSSIncWl [Get]: not a GSS item!");
    return m_GSSIncWL;
}
void CTreeItem::SetGSSIncWL(qint16 v) {
    Expect(m_ItemType, GatedSteadyState, "CTreeItem.GSSIncWL [Let]: not a GSS item!");
    m_GSSIncWL = v;
}
float CTreeItem::GSSDwell() const {
    Expect(m_ItemType, GatedSteadyState, "CTreeItem.GSSDwell [Get]: not a GSS item!");
    return m_GSSDwell;
}
void CTreeItem::SetGSSDwell(float v) {
    Expect(m_ItemType, GatedSteadyState, "CTreeItem.GSSDwell [let]: not a GSS item!");
    m_GSSDwell = v;
}
float CTreeItem::GSSFreq() const {
    Expect(m_ItemType, GatedSteadyState, "CTreeItem.GSSFreq[Get]: not a GSS item!");
    return m_GSSFreq;
}
void CTreeItem::SetGSSFreq(float v) {
    Expect(m_ItemType, GatedSteadyState, "CTreeItem.GSSFreq[Let]: not a GSS item!");
    m_GSSFreq = v;
}
float CTreeItem::GSSDuty() const {
    Expect(m_ItemType, GatedSteadyState, "CTreeItem.GSSDuty[Get]: not a GSS item!");
    return m_GSSDuty;
}
void CTreeItem::SetGSSDuty(float v) {
    Expect(m_ItemType, GatedSteadyState, "CTreeItem.GSSDuty[Let]: not a GSS item!");
    m_GSSDuty = v;
}
float CTreeItem::GSSRepDuration() const {
    Expect(m_ItemType, GatedSteadyState, "CTreeItem.[Get].GSSRepDuration: not a GSS item!");
    return m_GSSRepDuration;
}
void CTreeItem::SetGSSRepDuration(float v) {
    Expect(m_ItemType, GatedSteadyState, "CTreeItem.[Let].GSSRepDuration: not a GSS item!");
    m_GSSRepDuration = v;
}
float CTreeItem::GSSGateDelay() const {
    Expect(m_ItemType, GatedSteadyState, "CTreeItem.[Get].GSSGateDelay: not a GSS item!");
    return m_GSSGateDelay;
}
void CTreeItem::SetGSSGateDelay(float v) {
    Expect(m_ItemType, GatedSteadyState, "CTreeItem.[Let].GSSGateDelay: not a GSS item!");
    m_GSSGateDelay = v;
}
float CTreeItem::GSSGateDuration() const {
    Expect(m_ItemType, GatedSteadyState, "CTreeItem.[Get].GSSGateDuration: not a GSS item!");
    return m_GSSGateDuration;
}
void CTreeItem::SetGSSGateDuration(float v) {
    Expect(m_ItemType, GatedSteadyState, "CTreeItem.[Let].GSSGateDuration: not a GSS item!");
    m_GSSGateDuration = v;
}
qint16 CTreeItem::GSSSelMono() const {
    return Require(m_ItemType, GatedSteadyState, "CTreeItem.[Get].GSSSelMono: not a GSS item!") ? m_GSSSelMono : 0;
}
void CTreeItem::SetGSSSelMono(qint16 v) {
    if (Require(m_ItemType, GatedSteadyState, "CTreeItem.[Let].GSSSelMono: not a GSS item!")) m_GSSSelMono = v;
}
qint16 CTreeItem::GSSCountMode() const {
    return Require(m_ItemType, GatedSteadyState, "CTreeItem.[Get].GSSCountMode: not a GSS item!") ? m_GSSCountMode : 0;
}
void CTreeItem::SetGSSCountMode(qint16 v) {
    if (Require(m_ItemType, GatedSteadyState, "CTreeItem.[Let].gSSCountMode: not a GSS item!")) m_GSSCountMode = v;
}

// ---------------------------------------------------------------- positions

qint16 CTreeItem::MonoPos(qint16 iIndex) const {
    // Positions are numbered 1 to 3 and held at slots 0 to 2. Any other index shows a critical
    // message and reads 0 or is not stored.
    if (iIndex < 1 || iIndex > 3) {
        IndexError("iIndex out-of-range in CTreeItem.MonoPos [Get]");
        return 0;
    }
    return m_MonoPos[iIndex - 1];
}

void CTreeItem::SetMonoPos(qint16 iIndex, qint16 v) {
    if (iIndex < 1 || iIndex > 3) {
        IndexError("iIndex out-of-range in CTreeItem.MonoPos [Let]");
        return;
    }
    m_MonoPos[iIndex - 1] = v;
}

float CTreeItem::MopolPos(qint16 iIndex) const {
    if (iIndex < 1 || iIndex > 3) {
        IndexError("iIndex out-of-range in CTreeItem.MopolPos [Get]");
        return 0;
    }
    return m_MopolPos[iIndex - 1];
}

void CTreeItem::SetMopolPos(qint16 iIndex, float v) {
    if (iIndex < 1 || iIndex > 3) {
        IndexError("iIndex out-of-range in CTreeItem.MopolPos [Let]");
        return;
    }
    // Stored through Vb::CInt, not as the float passed in.
    m_MopolPos[iIndex - 1] = Vb::CInt(v);
}

void CTreeItem::SetMicroscopePinhole(double v) { m_MicroscopePinhole = Vb::CInt(v); }

qint16 CTreeItem::AniXMax() const {
    // Items of any other kind read fixed defaults (CardDataSize, 1, 1.0 and 0.0) and ignore the
    // setters, without logging.
    return m_ItemType == Anisotropy ? m_AniXMax : static_cast<qint16>(MGlobals::CardDataSize());
}
void CTreeItem::SetAniXMax(qint16 v) { if (m_ItemType == Anisotropy) m_AniXMax = v; }
qint16 CTreeItem::AniXMin() const { return m_ItemType == Anisotropy ? m_AniXMin : qint16(1); }
void CTreeItem::SetAniXMin(qint16 v) { if (m_ItemType == Anisotropy) m_AniXMin = v; }
float CTreeItem::AniYMax() const { return m_ItemType == Anisotropy ? m_AniYMax : 1.0f; }
void CTreeItem::SetAniYMax(float v) { if (m_ItemType == Anisotropy) m_AniYMax = v; }
float CTreeItem::AniYMin() const { return m_ItemType == Anisotropy ? m_AniYMin : 0.0f; }
void CTreeItem::SetAniYMin(float v) { if (m_ItemType == Anisotropy) m_AniYMin = v; }
