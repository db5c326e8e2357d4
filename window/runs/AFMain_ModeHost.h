#pragma once
// The window's side of the mode layer: the present mode's object and row, the context every
// mode is given, and the rebuild of the present measurement.
#include <QString>
#include <QtGlobal>
#include <memory>

class AFMain;
class Mode;
class ModeContext;
struct CardModeFacts;
struct ModeRow;

// The present mode is the window's mode object: its row answers every question about the mode.
// Before any choice, and after the reset, there is no object and the row is mode 0's.

// The present mode's object (made from the present row when there is none yet, or when the
// table's factories changed); a mode this program does not build is answered by its row
// (PendingMode). Hold the pointer while calling: a mode may start a new measurement.
std::shared_ptr<Mode> ActiveMode(AFMain& w);
// Makes the mode's object, and with it its row, the present one (the New command before the
// mode's set-up, a loaded file); a number outside the table gives mode 0.
std::shared_ptr<Mode> MakeActiveMode(AFMain& w, qint16 mode);
// No mode: the reset, or a mode nothing set up again.
void ClearActiveMode(AFMain& w);
// The present mode's row (mode 0's, no measurement, before any choice).
const ModeRow& PresentRow(const AFMain& w);
// What the card is told of the present mode.
CardModeFacts PresentCardFacts(const AFMain& w);
// Makes a kept mode object, and its row, the present ones again (a rebuild after the reset).
void RestoreActiveMode(AFMain& w, std::shared_ptr<Mode> object);
// The window's roles in one object (made once); the mode table hands each mode the roles it uses.
ModeContext& WindowModeContext(AFMain& w);
// The view every decay mode shares (window/views/AFMain_TreeEvents.cpp): the item on Active, its
// panels and Start; the right button opens the item's menu.
void ShowDefaultItemView(AFMain& w, qint32 hItem, bool bRightButton);
// The reset, then the present mode's set-up again, keeping the mode's object and members.
void RebuildMeasurement(AFMain& w);
