#pragma once
// What Save does in the modes this program does not build yet (and in mode 0).
class AFMain;
struct ModeRow;

void SaveFileOfPendingMode(AFMain& w, const ModeRow& row);
