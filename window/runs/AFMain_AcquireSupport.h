#pragma once
// Small pieces the card-driven acquisition procedures of AFMain share: panels, tree images,
// graph colours and the optics' shutter.
#include "AFMain_GraphSupport.h"
#include "TimeCalibration.h"
#include <QColor>
#include <QString>
#include <QtGlobal>
#include <memory>

class AFMain;
class CTreeItem;
class IGraph;

namespace AcquireSupport {
// 0x00BBGGRR, as the graph takes colours.
quint32 WinColour(const QColor& c);
// The acquiring look (system highlight colours) or the idle one (button face and text).
void SetGraphColours(IGraph& graph, bool highlight);
// Status bar panel 1: text, bevel (raised or inset) and picture.
void SetMainPanel(AFMain& w, const QString& text, bool raised, const char* icon);
void SetInfoPanel(AFMain& w, const char* key, const QString& text);
void SetTreeImage(AFMain& w, qint32 handle, const QString& image);
// CQV.Shutter when the optics exist: 2 open, 3 closed.
void SetShutter(AFMain& w, qint32 state);
bool OpticsPresent(const AFMain& w);
// ", <sweeps> sweeps" with the hub TDC card on one of its long (MCS) ranges, else empty.
QString SweepsSuffix(AFMain& w);
// The item of hCurrentItem; nullptr when there is none (the graph's own helper).
using AFMainGraph::CurrentItem;
qint32 PairedItem(AFMain& w);
// The time calibration a card run gives its item now: the range of what takes the time range
// and the width of its channels (the hub TDC card's from the time-range table, which also
// refreshes the TCAL panel; the TAC's from the calibration table).
TimeCalibration PresentTimeCalibration(AFMain& w);
}
