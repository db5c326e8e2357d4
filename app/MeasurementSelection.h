#pragma once
// Ties the main window's measurement selection and TCSPC set-up to the objects the host made:
// the new-measurement chooser, the hub, the optics, the laser and the hardware-tree procedures.
#include "NewMeasurementRule.h"

class MainWindowHost;

void ConnectMeasurementSelection(MainWindowHost& host);
// Drops every connection (the host is going; the window may outlive it).
void DisconnectMeasurementSelection(MainWindowHost& host);

// What the new-measurement chooser reads, from the host's objects: every source is filled, with
// the absent object where the host holds none (not configured, not initialised, or not part
// of this build), so the chooser offers what the objects report and nothing else.
NewMeasurementRule::Sources ChooserSources(const MainWindowHost& host);
