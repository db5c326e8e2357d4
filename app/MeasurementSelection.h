#pragma once
// Hooks of the hardware tree, its clicks and the graph that still reach the window's own
// measurement-selection and TCSPC procedures.

class MainWindowHost;

void ConnectMeasurementSelection(MainWindowHost& host);
// Drops every connection (the host is going; the window may outlive it).
void DisconnectMeasurementSelection(MainWindowHost& host);
