#pragma once
// Sequential TCSPC: a series of decays measured back to back into one data-set file, each with
// the monotonic clock's reading at its start and its end. The run paces itself (master mode: a
// run time per scan, optionally waiting for a trigger before each) or follows an outside
// master through two digital lines of the counter board (line 0 out, line 1 in: each scan
// lasts while line 1 is high). Scans are card-driven or blind (the card runs without its poll
// and is read at the end of each scan). One tree item shows the progress; the decays go only
// to the file, which is built under a temporary name and moved over the chosen one at the end.
// The file reaches the disk a scan at a time: a series the disk cuts short is kept beside the
// chosen file with the scans it holds whole, and the chosen file stays as it was.
#include "HostDrivenMode.h"
#include "LeftClick.h"
#include <QString>
#include <QtGlobal>
#include <memory>

class CTreeItem;
class Storage;
class Stream;

class SequentialTcspcMode : public HostDrivenMode {
public:
    using HostDrivenMode::HostDrivenMode;

    void Init(const QString& caption, qint16 outgoing) override;
    StartEnd Start() override;
    void Abort() override;
    void Finish() override {}
    void ItemClick(qint32 hItem, bool rightButton) override;
    bool ClickOpensWindow(qint32 hItem) override;
    void PollTick() override;
    void Save() override;

    // Builds the tree with its one starting item.
    void InitScanTCSPC();
    // The item view: a left click on the starting item shows the wizard and runs the series.
    void HandleScanTCSPCClick(qint32 hItem, bool bRightButton);

    // The wizard's values for the run (FScanTCSPCWiz).
    struct Settings {
        qint16 Mode = 1;           // 1 master mode, 0 external synchronisation
        bool Triggered = false;    // master mode: each scan waits for line 1 to go low
        double RTPreset = 0.0;     // master mode: s per scan
        bool BrevitaToggle = false;
        bool AcquireBlind = false;
        qint16 NumScan = 0;
        QString FileName;
    };
    // The series into the open file's root; the number of scans written. Public for tests,
    // which give the settings without the wizard.
    qint16 RunSeries(const std::shared_ptr<Storage>& root, const Settings& settings);
    bool StopRequested() { return Loop().StopRequested(); }
    // The trigger line as last read (fTriggerLineState).
    bool TriggerLineState() const { return m_triggerLineState; }

private:
    // What a left click on the item does: the starting item opens the wizard and runs the
    // series; a measured decay says the measurement is complete; anything else does nothing.
    LeftClick LeftClickOn(qint32 hItem);
    void SeriesFromWizard(qint32 hItem);

    enum class ScanEnd { Done, Stopped };
    // One scan counted; the times it began and ended (on the series' counter) when Done.
    ScanEnd RunScan(qint16 i, qint64& startNs, qint64& endNs);
    bool WaitBeforeScan();
    bool StartScan();
    void WaitForScanEnd();
    void WriteScanData(Stream& data);
    void EndOfSeries();
    void ShowProgress(const QString& text, bool inStatusBar);
    void ResetItemForScan();
    std::shared_ptr<CTreeItem> StartingItem();

    Settings m_s;
    qint32 m_hItem = 0;
    bool m_runActive = false;
    // The starting item's curve is the last scan written to the series' file: once the file is
    // in place the item holds nothing unsaved.
    bool m_itemWritten = false;
    // The scans the file on disk holds whole (each one's unit ended).
    qint16 m_scansOnDisk = 0;
    bool m_triggerLineState = false;
    bool m_brevita = false;
    qint64 m_startNs = 0;
};
