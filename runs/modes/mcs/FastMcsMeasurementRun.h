#pragma once
// One Fast MCS measurement into the current item (one Start), step by step:
//
//   FastMcsMeasurementRun run(mode);
//   if (!run.SelectItem() || !run.Begin()) return;   // no item, complete, or another run
//   run.Acquire();   // the card's acquisition, continuing the item's counts when it holds some
//   run.Keep();      // the sweeps remaining and the curve into the item
//   run.End();       // the bracket ended, the alpha figure reset, then the boxes
//
// The run keeps what its steps share (the item, the card, the request and its result); the
// mode keeps the acquisition, which its Stop halts while the run goes on.
#include "FastMcsAcquisition.h"
#include "FastMcsMode.h"
#include <QtGlobal>
#include <memory>

class CTreeItem;
class ModeWindow;
class ScanLoop;

class FastMcsMeasurementRun {
public:
    explicit FastMcsMeasurementRun(FastMcsMode& mode);
    FastMcsMeasurementRun(const FastMcsMeasurementRun&) = delete;
    FastMcsMeasurementRun& operator=(const FastMcsMeasurementRun&) = delete;

    // The current item; False (with its box) when it holds a complete measurement.
    bool SelectItem();
    // The run's bracket, the range on its panel, the icon and the start time; False while
    // another run holds the program.
    bool Begin();
    // The card's acquisition, handed the item's dwell, range and presets, and its earlier counts
    // when it continues them; Stop, Abort and Finish halt it.
    void Acquire();
    // With the card erased: the sweeps remaining (complete or not), the shutter closed, the curve
    // into the item. Otherwise only the item's icon.
    void Keep();
    // The bracket ended and the alpha figure reset; then, over a bar that shows the run ended,
    // the boxes of a card that did not stop and of a complete measurement.
    void End();

private:
    ModeWindow& Context();
    ScanLoop& Loop();

    FastMcsMode& m_mode;
    std::shared_ptr<CTreeItem> item;
    qint32 hItem = 0;
    qint32 card = 0;
    FastMcsAcquisition::Request request;
    FastMcsAcquisition::Result result;
    bool complete = false;   // the sweep preset was reached
};
