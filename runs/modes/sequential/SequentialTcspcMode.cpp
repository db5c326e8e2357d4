#include "SequentialTcspcMode.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "CardAcquisition.h"
#include "CardDrivenMode.h"
#include "CfbBatch.h"
#include "Clock.h"
#include "FScanTCSPCWiz.h"
#include "FileRefusal.h"
#include "LeftoverFile.h"
#include "IGraph.h"
#include "IInstrumentObjects.h"
#include "IKVHub.h"
#include "MDebug.h"
#include "MFile.h"
#include "MGlobalsFatal.h"
#include "MGlobalsTables.h"
#include "MNIDAQ.h"
#include "MStorage.h"
#include "MTVOverlay.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "RunGuard.h"
#include "SeriesTree.h"
#include "Storage.h"
#include "Stream.h"
#include "TcspcDataSetFile.h"
#include "Tool.h"
#include "Vb.h"
#include "WaitUntil.h"
#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace {

using MDebug::Log;

const QString kSeqTitle = QStringLiteral("Sequential TCSPC");
const QString kSeqStartText = QStringLiteral("Click me to start");
// The monotonic clock counts nanoseconds: its frequency is 1e9 counts per second.
constexpr qint64 kSeqCounterFrequency = 1000000000;

// The counter board's port 0: line 0 is driven by the run, line 1 is read from outside.
constexpr qint16 kSeqPort = 0, kSeqOutLine = 0, kSeqInLine = 1;

void SeqSetOutLine(qint16 level) { MNIDAQ::DIG_Out_Line(MNIDAQ::iNIDevice(), kSeqPort, kSeqOutLine, level); }

bool SeqReadInLine() {
    qint16 level = 0;
    MNIDAQ::DIG_In_Line(MNIDAQ::iNIDevice(), kSeqPort, kSeqInLine, level);
    return level != 0;
}

qint64 SeqCounter() { return Clock::Current().MonotonicNs(); }

// An 8-byte integer as its raw bytes (the encoding of a Currency value holds one).
QVariant SeqInt64(qint64 value) { return QVariant::fromValue(VbCurrency{value}); }

// Ends a unit of the series' file: from here on the disk holds it whole. A unit the disk
// refused ends the series.
void SeqEndUnit(Cfb::Batch& unit) {
    if (const Cfb::Status st = unit.End(); !st) MStorage::RaisePlatformError(st, QStringLiteral("AFMain.HandleScanTCSPCClick"));
}

// The count of scans the file holds whole, kept current with every scan it takes.
void SeqPutCount(Storage& decays, qint16 scans) {
    TcspcDataSetFile::PutValue(decays, QStringLiteral("ElementCount"), QVariant::fromValue(scans));
}

QString SeqScans(qint32 n) { return QString::number(n) + (n == 1 ? QStringLiteral(" scan") : QStringLiteral(" scans")); }

// What a series that wrote no scan whole left: nothing of its own, and the file that was there.
QString SeqNothingSaved(const QString& target) {
    return QStringLiteral(" No scan was written whole, so nothing was saved") +
           (QFileInfo::exists(target) ? QStringLiteral("; the file that was there stays as it was.") : QStringLiteral("."));
}

// The box of a series whose file did not take its name: why in the user's words, that the file
// that was there stays as it was, and where the scans written whole are kept.
QString SeqNotInPlaceText(const TcspcDataSetFile::NotInPlace& e, const QString& target, qint32 scans, qint32 planned) {
    const QString kind = QStringLiteral("a data-set file");
    // A series cut short by the disk says why it stopped; a file that could not take its name
    // after the whole series says why it could not.
    const QString why = !e.Where.CutShort && !e.Where.At.isEmpty() ? FileInPlace::Trouble(e.Where, target, kind)
                        : e.SysError != 0                          ? FileRefusal::WriteWords(e, target, kind)
                                                                   : e.Description;
    QString text = QStringLiteral("The series could not be saved as ") + QDir::toNativeSeparators(target) + QStringLiteral(": ") + why +
                   QStringLiteral(".");
    if (e.Where.At.isEmpty()) return text + SeqNothingSaved(target);
    const bool earlier = QFileInfo::exists(target);
    const QString held = scans == planned ? QStringLiteral("its ") + SeqScans(scans)
                         : scans == 1         ? QStringLiteral("the first of the ") + SeqScans(planned) + QStringLiteral(" planned")
                                              : QStringLiteral("the first ") + QString::number(scans) + QStringLiteral(" of the ") +
                                                    SeqScans(planned) + QStringLiteral(" planned");
    return text + (earlier ? QStringLiteral(" The file that was there stays as it was; ") + held
                           : QStringLiteral(" ") + held.left(1).toUpper() + held.mid(1)) +
           (scans == 1 ? QStringLiteral(" is kept as ") : QStringLiteral(" are kept as ")) + QDir::toNativeSeparators(e.Where.At) +
           LeftoverFile::WayBackTo(LeftoverFile::OpenedBy::NoCommand);
}

} // namespace

// ---- Set-up

void SequentialTcspcMode::Init(const QString&, qint16) { InitScanTCSPC(); }

void SequentialTcspcMode::InitScanTCSPC() {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    Log(QStringLiteral("AFMain.InitScanTCSPC: ..."));

    if (t.TreeModel) {
        const SeriesTree::Handles h =
            SeriesTree::AddRootAndStartItem(t, QStringLiteral("Sequential TCSPC Measurement"), kSeqStartText);
        t.hCurrentItem = h.Start;
        t.iCurrentIndex = 1;
        t.TreeModel->SetSelected(h.Start);
    }
    Log(QStringLiteral("AFMain.InitScanTCSPC: tree items added"));

    for (const char* key : {"Save", "Start", "Erase", "AllTraces"})
        if (Tool* tool = c.FindTool(QString::fromLatin1(key))) tool->SetEnabled(false);
    for (const char* key : {"LogLin", "FwHm", "RevX"})
        if (Tool* tool = c.FindTool(QString::fromLatin1(key))) tool->SetEnabled(true);
    c.RefreshTools();

    c.UpdateStatusBar(QString());
    c.InitHardwareTree();
    Log(QStringLiteral("AFMain.InitScanTCSPC: OK"));
}

// ---- Commands

Mode::StartEnd SequentialTcspcMode::Start() {
    // The series starts from its tree item; the Start tool stays disabled in this mode.
    Log(QStringLiteral("Case Else in abarMain.ToolClick[Start]: Tool.Name = Start, CurrentMode = ") +
            Row().DisplayName(),
        MDebug::Critical);
    MGlobals::FatalError(QString());
}

void SequentialTcspcMode::Abort() { Mode::Abort(); }

void SequentialTcspcMode::Save() {
    // The series is in its file already.
    Log(QStringLiteral("Case Else in abarMain.ToolClick/Save: CurrentMode=") + QString::number(Number()), MDebug::Warning);
}

void SequentialTcspcMode::ItemClick(qint32 hItem, bool rightButton) { HandleScanTCSPCClick(hItem, rightButton); }

bool SequentialTcspcMode::ClickOpensWindow(qint32 hItem) { return LeftClickOn(hItem).OpensWindow(); }

void SequentialTcspcMode::PollTick() {
    if (!m_runActive || m_s.AcquireBlind) return;
    ModeWindow& c = Context();
    const bool stop = Loop().StopRequested();
    if (m_s.Mode != 0) {
        if (stop) c.StopDAQCard();
    } else if (stop) {
        if (CDAQCard* card = c.Card()) card->StopAcquire(true);
        m_triggerLineState = false;
    } else {
        // External synchronisation: the scan lasts while the outside master holds line 1 high.
        m_triggerLineState = SeqReadInLine();
        if (!m_triggerLineState) c.StopDAQCard();
    }
}

// ---- The item view

std::shared_ptr<CTreeItem> SequentialTcspcMode::StartingItem() {
    MeasurementTreeState& t = Context().Tree();
    return t.TreeItemStore && m_hItem ? t.TreeItemStore->ItemData(m_hItem) : nullptr;
}

void SequentialTcspcMode::HandleScanTCSPCClick(qint32 hItem, bool bRightButton) {
    if (bRightButton) Context().ShowDecayItem(hItem, true);
    else LeftClickOn(hItem).Run();
}

LeftClick SequentialTcspcMode::LeftClickOn(qint32 hItem) {
    const MeasurementTreeState& t = Context().Tree();
    const std::shared_ptr<CTreeItem> item = t.TreeItemStore && hItem ? t.TreeItemStore->ItemData(hItem) : nullptr;
    if (!item) return {};
    if (item->ItemName() == kSeqStartText) return LeftClick::Opens([this, hItem] { SeriesFromWizard(hItem); });
    if (item->ItemType() != TreeItemType::Decay) return {};
    return LeftClick::Opens([] {
        Ui::Prompt::Current().MsgBox(QStringLiteral("Measurement is complete -- you must select File|New if you want a new measurement."),
                                     Ui::Information, kSeqTitle);
    });
}

void SequentialTcspcMode::SeriesFromWizard(qint32 hItem) {
    ModeWindow& c = Context();
    if (RunGuard::IsActive()) {
        Log(QStringLiteral("AFMain.HandleScanTCSPCClick: another run is under way, no series starts"), MDebug::Warning);
        return;
    }
    Log(QStringLiteral("AFMain.HandleScanTCSPCClick: starting item clicked, showing wizard"));
    IKVHub* hub = c.Instruments().KVHub();
    FScanTCSPCWiz wizard(hub && hub->BrevitaPresent(), c.DialogOwner());
    Ui::Prompt::Current().ShowModal(wizard);
    if (wizard.Cancel()) {
        Log(QStringLiteral("AFMain.HandleScanTCSPCClick: cancelled at wizard"));
        return;
    }
    Settings s;
    s.Mode = wizard.mode();
    s.Triggered = wizard.Triggered();
    s.RTPreset = wizard.rtpreset();
    s.BrevitaToggle = wizard.BrevitaToggle();
    s.AcquireBlind = wizard.AcquireBlind();
    s.NumScan = wizard.NumScan();
    s.FileName = wizard.FileName();
    m_hItem = hItem;

    // The outside handshake needs the counter board's digital lines.
    if ((s.Mode == 0 || s.Triggered) && MNIDAQ::iNIDevice() < 0) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("External synchronisation and triggered scans need the counter board's "
                                                    "digital lines, and no counter board is configured."),
                                     Ui::Critical, kSeqTitle);
        return;
    }

    bool opened = false;
    bool inPlace = false;
    qint16 written = 0;
    m_itemWritten = false;
    m_scansOnDisk = 0;
    try {
        inPlace = wizard.WriteDataSet([&](const std::shared_ptr<Storage>& root) {
            opened = true;
            written = RunSeries(root, s);
        }, [this] { return m_scansOnDisk > 0; });
    } catch (const TcspcDataSetFile::NotInPlace& e) {
        // The series ended part-way, or its file could not take its name: what it holds whole
        // is kept beside the chosen file, which stays as it was.
        Log(QStringLiteral("AFMain.HandleScanTCSPCClick: ") + e.Description + QStringLiteral(", ") + QString::number(m_scansOnDisk) +
                QStringLiteral(" scans kept") + (e.Where.At.isEmpty() ? QString() : QStringLiteral(" as ") + e.Where.At),
            MDebug::Warning);
        ShowProgress(QStringLiteral("Stopped"), false);
        Ui::Prompt::Current().MsgBox(SeqNotInPlaceText(e, s.FileName, m_scansOnDisk, s.NumScan), Ui::Critical, kSeqTitle);
        return;
    } catch (const AppError& e) {
        Log(QStringLiteral("AFMain.HandleScanTCSPCClick: ") + e.Description, MDebug::Warning);
        if (!opened) {
            Ui::Prompt::Current().MsgBox(QStringLiteral("Cannot create output file!"), Ui::Critical, kSeqTitle);
            return;
        }
        ShowProgress(QStringLiteral("Stopped"), false);
        Ui::Prompt::Current().MsgBox(QStringLiteral("The data file could not be written: ") + e.Description,
                                     Ui::Critical, kSeqTitle);
        return;
    }
    if (!inPlace) {
        // No scan was whole and the series' file did not take the chosen name (a file is there,
        // or the file could not be put there): it went, and the chosen name is as it was.
        Log(QStringLiteral("AFMain.HandleScanTCSPCClick: no scan written whole, nothing saved to ") + s.FileName);
        ShowProgress(QStringLiteral("Stopped"), false);
        Ui::Prompt::Current().MsgBox(QStringLiteral("Scan stopped.") + SeqNothingSaved(s.FileName), Ui::Exclamation, kSeqTitle);
        return;
    }
    if (m_scansOnDisk == 0) {
        // No scan was whole and no file was at the chosen name: the series' file took it,
        // holding its count of none.
        Log(QStringLiteral("AFMain.HandleScanTCSPCClick: no scan written whole, ") + s.FileName + QStringLiteral(" holds none"));
        ShowProgress(QStringLiteral("Stopped"), false);
        Ui::Prompt::Current().MsgBox(QStringLiteral("Scan stopped."), Ui::Exclamation, kSeqTitle);
        return;
    }
    Log(QStringLiteral("AFMain.HandleScanTCSPCClick: ") + QString::number(written) + QStringLiteral(" scans written to ") +
        s.FileName);
    // The file is in place: the curve the item shows is in it, unless a stop cut its scan short.
    if (m_itemWritten)
        if (const std::shared_ptr<CTreeItem> item = StartingItem()) item->SetNeedsSaved(false);
    if (Loop().StopRequested()) {
        ShowProgress(QStringLiteral("Stopped"), false);
        Ui::Prompt::Current().MsgBox(QStringLiteral("Scan stopped."), Ui::Exclamation, kSeqTitle);
    } else {
        ShowProgress(QStringLiteral("Complete"), false);
        Context().SetItemOverlay(m_hItem, MTVOverlay::IsSaved);
        Ui::Prompt::Current().MsgBox(QStringLiteral("Scan complete."), Ui::Information, kSeqTitle);
    }
}

// ---- The series

qint16 SequentialTcspcMode::RunSeries(const std::shared_ptr<Storage>& root, const Settings& settings) {
    ModeWindow& c = Context();
    m_s = settings;
    if (!m_hItem) m_hItem = c.Tree().hCurrentItem;
    m_scansOnDisk = 0;
    // The file reaches the disk a unit at a time: its skeleton, then each scan with the count of
    // the scans it holds. A disk that refuses a unit ends the series with every earlier scan
    // whole in the file, which opens as the series cut short there.
    Cfb::Batch skeleton = MStorage::WriteUnit(root.get());
    MFile::CreateDataSetSkeleton(*root, m_s.FileName, Row().FileName());
    const std::shared_ptr<Storage> decays = root->OpenStorage(QStringLiteral("Decays"));
    const std::shared_ptr<Stream> times = decays->CreateStream(QStringLiteral("Times"));
    times->WriteData(SeqInt64(kSeqCounterFrequency));
    const qint64 first = SeqCounter();
    const qint64 second = SeqCounter();
    times->WriteData(static_cast<double>(second - first) / static_cast<double>(kSeqCounterFrequency));
    SeqPutCount(*decays, 0);
    SeqEndUnit(skeleton);

    // Nothing else may run meanwhile; a series that cannot begin leaves no file behind.
    if (!Loop().Begin(QStringLiteral("Please wait...")))
        throw AppError(VbErr::PermissionDenied, QStringLiteral("AFMain.HandleScanTCSPCClick"),
                       QStringLiteral("another run is under way"));
    ShowProgress(QStringLiteral("Please wait..."), false);
    c.SetAcquireBlind(m_s.AcquireBlind);
    IKVHub* hub = c.Instruments().KVHub();
    m_brevita = hub && hub->BrevitaPresent();
    if (m_brevita) {
        hub->SetBVSyncInternal(true);
        hub->SetBVPowerOn(true);
        c.UpdateHardwareTree();
    }
    const qint16 device = MNIDAQ::iNIDevice();
    MNIDAQ::DIG_Line_Config(device, kSeqPort, kSeqOutLine, 1);
    MNIDAQ::DIG_Line_Config(device, kSeqPort, kSeqInLine, 0);
    if (m_s.Mode == 1) SeqSetOutLine(1);

    qint16 written = 0;
    m_runActive = true;
    try {
        for (qint16 i = 1; i <= m_s.NumScan && !Loop().StopRequested(); ++i) {
            qint64 startNs = 0, endNs = 0;
            const ScanEnd end = RunScan(i, startNs, endNs);
            if (end == ScanEnd::Stopped) break;
            // Only a scan counted whole reaches the file: its times, its stream and the count
            // that takes it in, together.
            Cfb::Batch unit = MStorage::WriteUnit(root.get());
            times->WriteData(SeqInt64(startNs));
            times->WriteData(SeqInt64(endNs));
            const std::shared_ptr<Stream> data = decays->CreateStream(QString::number(i));
            WriteScanData(*data);
            if (CDAQCard* card = c.Card()) card->EraseCard();
            SeqPutCount(*decays, i);
            SeqEndUnit(unit);
            written = m_scansOnDisk = i;
        }
    } catch (...) {
        // A file that cannot be written ends the series; the card does not run on unattended.
        if (CDAQCard* card = c.Card(); card && card->IsRunning()) card->StopAcquire(false);
        EndOfSeries();
        throw;
    }
    EndOfSeries();
    return written;
}

void SequentialTcspcMode::EndOfSeries() {
    ModeWindow& c = Context();
    m_runActive = false;
    c.SetAcquireBlind(false);
    // The sync's record goes with the series' last step: the end is one write of the settings.
    IKVHub* hub = c.Instruments().KVHub();
    if (m_brevita && m_s.BrevitaToggle && hub) hub->SetBVSyncInternal(true);
    Loop().End();
}

SequentialTcspcMode::ScanEnd SequentialTcspcMode::RunScan(qint16 i, qint64& startNs, qint64& endNs) {
    ModeWindow& c = Context();
    ResetItemForScan();
    CDAQCard* card = c.Card();
    if (m_s.Mode == 1 && card) {
        // The seconds the wizard said the scan would run.
        const qint32 preset = FScanTCSPCWiz::ScanSeconds(m_s.RTPreset);
        if (preset != Vb::CLng(m_s.RTPreset))
            Log(QStringLiteral("AFMain.HandleScanTCSPCClick: run time ") + Vb::CStr(m_s.RTPreset) + QStringLiteral(" s is taken as ") +
                    QString::number(preset) + QStringLiteral(" s"),
                MDebug::Warning);
        card->setRTPreset(preset);
    }
    if (!WaitBeforeScan()) return ScanEnd::Stopped;

    IKVHub* hub = c.Instruments().KVHub();
    if (m_s.BrevitaToggle && hub) hub->SetBVSyncInternal(true);
    const QString progress = QStringLiteral("Acquiring...") + QString::number(i) + QStringLiteral(" of ") +
                             QString::number(m_s.NumScan);
    bool begun = false;
    const auto started = [this, &progress, &begun, card] {
        begun = true;
        // The scan began when the card did, not when the program got round to it after the
        // card's start (its settings write).
        m_startNs = card && card->StartedNs() >= 0 ? card->StartedNs() : SeqCounter();
        SeqSetOutLine(0);
        ShowProgress(progress, true);
    };
    bool ran = false;
    if (m_s.AcquireBlind) {
        // Started as every card run is (the item's positions, the shutter, a card that can
        // calibrate its channels); only the wait is the run's own, as nothing polls the card.
        ran = CardDrivenMode::StartDAQCard(c);
        if (!ran) Log(QStringLiteral("AFMain.HandleScanTCSPCClick: the card did not start"), MDebug::Warning);
        if (ran) {
            started();
            WaitForScanEnd();
        }
    } else {
        CardAcquisition acquisition(c, QStringLiteral("AFMain.HandleScanTCSPCClick"));
        acquisition.SetOnStarted(started);
        const qint64 timeout = m_s.Mode == 1 && card ? qint64(card->rtpreset()) * 1000 + 60000 : -1;
        const CardAcquisition::Result result = acquisition.Run(Loop().StopFlag(), timeout);
        ran = result != CardAcquisition::Result::Refused && begun;
    }
    if (!ran) {
        // Nothing was measured: the series ends as if stopped, with the scans before it.
        Log(QStringLiteral("AFMain.HandleScanTCSPCClick: scan ") + QString::number(i) +
                QStringLiteral(" did not start, the series ends"),
            MDebug::Warning);
        if (m_s.Mode == 1) SeqSetOutLine(1);
        if (m_s.BrevitaToggle && hub) hub->SetBVSyncInternal(false);
        Loop().RequestStop();
        return ScanEnd::Stopped;
    }

    endNs = SeqCounter();
    startNs = m_startNs;
    if (m_s.Mode == 1) SeqSetOutLine(1);
    if (m_s.BrevitaToggle && hub) hub->SetBVSyncInternal(false);
    return Loop().StopRequested() ? ScanEnd::Stopped : ScanEnd::Done;
}

bool SequentialTcspcMode::WaitBeforeScan() {
    if (m_s.Mode == 1) {
        if (!m_s.Triggered) return true;
        // The trigger: line 1 goes low.
        return waitUntil([] { return !SeqReadInLine(); }, Loop().StopFlag(), -1) == WaitResult::Done;
    }
    // External synchronisation: a pulse on line 0 says "ready", then the master raises line 1.
    SeqSetOutLine(0);
    SeqSetOutLine(1);
    return waitUntil([] { return SeqReadInLine(); }, Loop().StopFlag(), -1) == WaitResult::Done;
}

void SequentialTcspcMode::WaitForScanEnd() {
    // A blind scan: no poll timer ends the card, so the run ends it itself. Master mode times
    // the scan against its run time; external synchronisation follows line 1 going low.
    CDAQCard* card = Context().Card();
    if (m_s.Mode == 1) {
        const qint64 lengthNs = qint64(card ? card->rtpreset() : 0) * kSeqCounterFrequency;
        waitUntil([this, lengthNs] { return SeqCounter() - m_startNs >= lengthNs; }, Loop().StopFlag(), -1);
    } else {
        waitUntil(
            [this] {
                m_triggerLineState = SeqReadInLine();
                return !m_triggerLineState;
            },
            Loop().StopFlag(), -1);
    }
    if (card) card->StopAcquire(false);
}

void SequentialTcspcMode::WriteScanData(Stream& data) {
    // The stop copied the card's histogram into the item, whatever the card: that is what the
    // scan counted (the item was emptied before it).
    const std::shared_ptr<CTreeItem> item = StartingItem();
    const VbArray<float> curve = item ? item->Data() : VbArray<float>();
    if (!curve.IsDimensioned()) return;
    if (!m_s.AcquireBlind) {
        data.WriteBufSng(curve);
        m_itemWritten = true;
        return;
    }
    // A blind scan keeps the card's whole counts.
    VbArray<qint32> counts(curve.LBound(), curve.UBound());
    for (qint32 k = curve.LBound(); k <= curve.UBound(); ++k) counts(k) = Vb::CLng(curve(k));
    data.WriteBufLong(counts);
    m_itemWritten = true;
    Context().SetItemOverlay(m_hItem, MTVOverlay::IsSaved);
}

void SequentialTcspcMode::ResetItemForScan() {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    if (const std::shared_ptr<CTreeItem> item = StartingItem()) item->Reset();
    m_itemWritten = false;
    if (t.TreeModel && t.TreeModel->Exists(m_hItem)) t.TreeModel->SetImage(m_hItem, QStringLiteral("CROSS"));
    Context().SetItemOverlay(m_hItem, MTVOverlay::None);
    if (IGraph* g = c.Graph()) {
        if (t.iCurrentIndex >= 1 && t.iCurrentIndex <= g->PlotCount()) g->Plot(t.iCurrentIndex).ClearData();
        if (g->HasPlot(QStringLiteral("Active"))) g->Plot(QStringLiteral("Active")).ClearData();
    }
    c.SetInfoPanel(QStringLiteral("RT"), QStringLiteral("0s elapsed  "));
}

void SequentialTcspcMode::ShowProgress(const QString& text, bool inStatusBar) {
    MeasurementTreeState& t = Context().Tree();
    if (const std::shared_ptr<CTreeItem> item = StartingItem()) item->SetItemName(text);
    if (t.TreeModel && t.TreeModel->Exists(m_hItem)) t.TreeModel->SetText(m_hItem, text);
    if (inStatusBar) Loop().SetStatus(text);
}
