#pragma once
// One MCS run on the MCA-3 card (one Start), step by step:
//
//   Mca3McsRun run(mode);
//   if (!run.SelectItem() || !run.FindCard() || !run.Begin()) return;   // nothing changed
//   run.LoadCard();        // erased, the item's dwell, range and presets
//   run.LoadCounts();      // the item's earlier counts when the run continues it
//   run.StartCard();       // the sweeps preset, the earlier counts into the card, started
//   run.Acquire();         // the ticks until the card stops (or the simulation ends)
//   run.End();             // the sweeps remaining, the curve into the item, the bracket ended, the boxes
//
// The run keeps what its steps share (the item, the card, the counts, the ticks and the peak);
// the mode keeps the stop request and when the card was asked to halt, which its Stop sets.
#include "McsRun.h"
#include "Mca3McsMode.h"
#include "VbArray.h"
#include <QtGlobal>
#include <memory>
#include <optional>

class CTreeItem;
class IMCA3Driver;
class ModeWindow;
class ScanLoop;

class Mca3McsRun {
public:
    explicit Mca3McsRun(Mca3McsMode& mode);
    Mca3McsRun(const Mca3McsRun&) = delete;
    Mca3McsRun& operator=(const Mca3McsRun&) = delete;

    // The current item; False (with its box) when its sweeps are all done.
    bool SelectItem();
    // The MCA3 card (none in the simulation); False (with its box) without one.
    bool FindCard();
    // The run's bracket, the stop flags cleared, the icon and the start time; False while
    // another run holds the program.
    bool Begin();
    // The card erased and given the item's dwell index, range and peak preset.
    void LoadCard();
    // The counts array, with the item's earlier counts when the run continues it.
    void LoadCounts();
    // The sweeps preset, the earlier counts into the card, the card started.
    void StartCard();
    // The ticks until the card stops, Stop ends the run or the halted card's grace ran out.
    void Acquire();
    // One pass: a wait for events, and when the display tick is due, the card's counts, the
    // peak, cursor and alpha.
    void Tick();
    // The 250 ms tick: the icon, the sweeps, Stop, the halt's grace and the peak preset.
    void DisplayTick();
    // The card's counts into the array.
    void ReadCounts();
    // The peak and cursor panels and the alpha figure.
    void ShowFigures();
    // The flags cleared, the sweeps remaining, the curve and its estimate into the item, the
    // shutter closed and the bracket ended; then, over a bar that shows all that, the boxes of a
    // card that did not stop and of a complete measurement.
    void End();

private:
    ModeWindow& Context();
    ScanLoop& Loop();
    // The cursor's channel (0 off the curve); `x` its position.
    qint32 CursorChannel(double& x);

    Mca3McsMode& m_mode;
    std::shared_ptr<CTreeItem> item;
    qint32 hItem = 0;
    IMCA3Driver* card = nullptr;
    bool stopUnconfirmed = false;
    qint32 frame = 1;
    bool continuing = false;
    qint32 range = 1;
    VbArray<qint32> data;
    qint32 toRun = 0;
    std::optional<McsRun::Tick> display, alphaTick;
    McsRun::Alpha alpha;
    qint32 lMax = 0, maxChannel = 0;
    qint32 j = 0;
    bool done = false;
};
