// Hooks of the hardware tree, its clicks and the graph that the window's own measurement
// selection and TCSPC procedures answer.
#include "MeasurementSelection.h"
#include "AFMain.h"
#include "MainWindowHost.h"

void ConnectMeasurementSelection(MainWindowHost& host) {
    AFMain& w = host.Window();
    if (!w.TreeProcs.UpdateHardwareTree) w.TreeProcs.UpdateHardwareTree = [&w] { w.UpdateHardwareTree(); };
    w.HardwareTreeProcs.ShowBiasAmpLimits = [&w] { w.ShowBiasAmpLimits(); };
    w.HardwareClickProcs.MeasurementInit = [&w] { w.MeasurementInit(); };
    if (!w.GraphProcs.UpdateTCalValue) w.GraphProcs.UpdateTCalValue = [&w] { return static_cast<double>(w.UpdateTCalValue()); };
}

void DisconnectMeasurementSelection(MainWindowHost& host) {
    host.Window().GraphProcs.UpdateTCalValue = nullptr;
    host.Window().HardwareClickProcs.MeasurementInit = nullptr;
}
