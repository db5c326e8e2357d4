#pragma once
// The measurement tree as the window keeps it: its model and items, the current item and the
// view flags.
#include <QHash>
#include <QString>
#include <QtGlobal>
#include <functional>

struct MeasurementTreeState {
    // ---- Measurement tree
    // The tree model, the keeper of its items and the graph the items are drawn on; the load
    // sets them. tvMainView binds the model to tvMain (BindMeasurementTree, after the load).
    class MeasurementTree* TreeModel = nullptr;
    class CTreeItemStorageIUnknown* TreeItemStore = nullptr;
    class MeasurementTreeView* tvMainView = nullptr;

    qint32 hCurrentItem = 0;       // the item acquisitions fill and the graph shows
    // A key moved onto an item whose click opens a window: the item is current, its click waits
    // for Return, Space or a click, and runs as if the item current before the keys still were.
    qint32 hKeyWaitingItem = 0;
    qint32 hCurrentBeforeKeys = 0;
    qint32 hMenuItem = 0;          // the item whose context menu was opened last
    qint16 iCurrentIndex = 0;      // plot index of the current item
    bool fSAFEMode = false;        // General TCSPC in prompt/decay pairs
    bool fAllTraces = true;        // all-traces view: background plots shown, Y autoscaled
    bool fPeakMatch = false;       // the bPeakMatch toggle
    bool fSmartPrompts = false, fSmartDecays = false;
    bool fSkipTreePopup = false;   // the next empty-area pop-up request is ignored
    qint16 iPromptCount = 0, iDecayCount = 0;
    bool fItemClicked = false;     // an item click since the last selection change / empty click
    qint32 lLastZoomMax = 0;       // ZoomMax of the last item whose zoom was applied
};
