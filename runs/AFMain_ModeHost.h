#pragma once
// The window's side of the mode layer: the present mode's object (made from the mode table
// when CurrentMode changed), the context every mode is given, and the rebuild of the present
// measurement.
#include <QString>
#include <QtGlobal>
#include <memory>

class AFMain;
class Mode;
class ModeContext;

// The object of CurrentMode; a mode this program does not build is answered by its row
// (PendingMode). Hold the pointer while calling: a mode may start a new measurement.
std::shared_ptr<Mode> ActiveMode(AFMain& w);
// Makes the mode's object the present one (the New command, before the mode's set-up).
std::shared_ptr<Mode> MakeActiveMode(AFMain& w, qint16 mode);
// The window's roles in one object (made once); the mode table hands each mode the roles it uses.
ModeContext& WindowModeContext(AFMain& w);
// The view every decay mode shares (views/AFMain_TreeEvents.cpp): the item on Active, its
// panels and Start; the right button opens the item's menu.
void ShowDefaultItemView(AFMain& w, qint32 hItem, bool bRightButton);
// The reset, then the present mode's set-up again, keeping the mode's object and members.
void RebuildMeasurement(AFMain& w);
