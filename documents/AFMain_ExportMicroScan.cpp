/*
 * Reads a microscan curve for a tree item from the window's open microscan file: a prompt item by
 * its plot index, a decay item by its microscope X, and any other item type gives no curve.
 */
#include "AFMain_ExportMicroScan.h"
#include "AFMain_MicroScan.h"
#include "CTreeItem.h"
#include "MicroScanDocument.h"

VbArray<float> ExportMicroScan::ScanCurve(AFMain& w, const CTreeItem& item) {
    MicroScanFile& file = WindowMicroScan(w).File;
    // With no open file, the result is an empty array.
    if (!file.IsOpen()) return {};
    VbArray<float> curve;
    switch (item.ItemType()) {
    // The second argument tells the reader a prompt (true) from a decay (false).
    case TreeItemType::Prompt: curve = file.MicroScan_ReadData(item.PlotIndex(), true); break;
    case TreeItemType::Decay: curve = file.MicroScan_ReadData(item.MicroscopeX(), false); break;
    default: break;
    }
    // A stored curve without a channel is no curve to export.
    if (curve.IsDimensioned() && curve.Count() == 0) return {};
    return curve;
}
