#pragma once
// One acquisition on a fast multiscaler card (P7886, P7887 or P7888, by the card code the
// chooser found: 1, 2, 3; any other code logs "unknown mode" at each step and does nothing
// there). The card counts into the window's histogram buffer (it outlives every acquisition,
// since the card keeps its address): sized before the card gets it, never reallocated during
// a run. The run erases the
// card, sets dwell index, range and sweep preset, hands over the buffer, starts (afresh or
// continuing), then polls the card's status on a 250 ms tick of the program's clock until the
// card stops: by its sweep preset, by Stop, or by the peak preset. With the simulation switch
// (Settings\FastMCS Debug) no card is called and every tick adds one count to every channel
// and one sweep.
//
// Also here: the time of a dwell index on a card, the units an index fits, and the setting
// records the card libraries take.
#include "MP788x.h"
#include "McsRun.h"
#include "VbArray.h"
#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

class CTreeItem;
class ModeWindow;

class FastMcsAcquisition {
public:
    // Time per channel in ns: 2^i x 0.25 on the P7887, 2^i x 2 on the others.
    static float GetFastMCSCal(qint32 card, qint32 index);
    // A fast MCS map's channels are the card's dwell, which the window's calibration of the TAC
    // ranges knows nothing of: their time from the dwell the settings keep, as the map's scan
    // file records it, and the TCal panel showing it.
    static float MapNsPerChannel(ModeWindow& context);
    static void ShowMapChannelTime(ModeWindow& context);
    static bool DwellIndexFitsUnits(qint32 index, const QString& units, qint32 card);

    // The setting records of a card as the program fills them (field by field, on top of what
    // the card holds, so bytes the program does not write stay as they were).
    struct Records {
        MP788x::GenSetting Acquisition;
        MP788x::PreSetting Sweep;
        MP788x::DacSetting Inputs;
        QByteArray Last = QByteArray(8, '\0');        // two Singles
        QByteArray Board = QByteArray(36, '\0');
    };
    static Records FillRecords(qint32 card, qint32 range, qint32 dwellIndex, qint32 sweeps, qint32 startPlusStop, Records from);

    // What the run needs of its caller.
    struct Request {
        qint32 DwellIndex = 0;
        qint32 Range = 1024;
        qint32 SweepPreset = 0;        // f: 0 none
        qint32 PeakPreset = 0;         // 0 none
        bool Continue = false;         // the card keeps its data (continue flag 1)
        VbArray<float> Preload;        // the item's data when continuing
        qint32 SweepsBefore = 0;       // the sweep panel counts on from these
        qint32 SweepsTotal = 0;        // " of " that many; 0: the preset is off
        qint32 AnimateItem = 0;        // the node whose icon shows the frames (0 none)
        QString LogPrefix = QStringLiteral("AFMain.StartFastMCS: ");
        // A flag of the caller's that stops the card when it is set (the run's Stop, a mapping
        // run's Stop); null: only Stop() does.
        const bool* StopFlag = nullptr;
        // How long the card may run before the run halts it (ms); negative: no limit.
        qint64 TimeoutMs = -1;
    };
    struct Result {
        bool Erased = true;            // False: the card failed its erase (and was left), or was refused
        bool Refused = false;          // the run's end was asked: the card was not touched
        double Sweeps = 0.0;           // sweeps the card did in this start
        VbArray<float> Curve;          // 1..Range
        bool TimedOut = false;         // the run reached TimeoutMs and halted the card
        bool StopUnconfirmed = false;  // halted, the card still ran after StopGraceMs: given up
    };
    // How long a halted card may go on reporting itself started before the run gives up on it.
    static constexpr qint64 StopGraceMs = 10000;

    // buffer: the window's alFMCSData.
    FastMcsAcquisition(ModeWindow& context, qint32 card, bool simulated, std::vector<qint32>& buffer);

    // One acquisition of a mapping run (StartFastMCSSingleAcq): the dwell, unit and channels
    // stored in Settings\FastMCS, the given sweep and peak presets, always afresh, with the
    // trees disabled and nothing else of the window touched; the item's fast MCS fields take
    // the settings, the sweeps done and those left. The histogram 1..channels, empty after a
    // failed erase. `stopFlag` (may be null) stops the card when it is set.
    // `timeoutMs` (negative: none) bounds the acquisition; `gaveUp` (may be null) is set when
    // the bound was reached or the card did not confirm its halt (the histogram is then empty).
    static VbArray<float> StartFastMCSSingleAcq(ModeWindow& context, CTreeItem& item, qint32 lSweeps, qint32 lPeakPreset,
                                                const bool* stopFlag = nullptr, qint64 timeoutMs = -1,
                                                bool* gaveUp = nullptr);

    // The steps of a FastMcsRun.
    Result Run(const Request& request);
    // StopFastMCS: the simulated stop request, or the card halted; the shutter closed.
    void Stop();
    bool Simulated() const { return m_simulated; }
    qint32 Card() const { return m_card; }
    // The buffer the card writes into (tests).
    const std::vector<qint32>& Buffer() const { return m_buffer; }
    const qint32* BufferAddress() const { return m_buffer.data(); }
    // Looked at on every pass of the poll loop (tests let time pass here).
    std::function<void()> WhilePolling;

private:
    // The run's steps reach the card, the buffer, the stop request and the halt.
    friend class FastMcsRun;

    bool KnownCard(const QString& prefix, const QString& step) const;
    qint32 EraseCard(const QString& prefix);
    void SetSweepPreset(qint32 f);
    MP788x::AcqStatus ReadStatus(const QString& prefix);
    bool PresetEnabled() const;

    ModeWindow& m_context;
    qint32 m_card;
    bool m_simulated;
    bool m_stopRequest = false;
    qint64 m_haltAskedNs = -1;   // when the run first asked the card to stop (-1: not yet)
    std::vector<qint32>& m_buffer;
};
