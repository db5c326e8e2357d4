#include "AFMain_ExportMicroScan.h"
#include "AFMain.h"
#include "AFMain_MicroScan.h"
#include "CTreeItem.h"
#include "MeasurementTree.h"
#include "MicroScanDocument.h"

namespace {

// The point a decay node stands for: the number of its key "DECAY<n>", which the run and a
// pick on the map both give it (0 when the key names none).
qint32 ExportedPointOfKey(const QString& key) {
    static const QString prefix = QStringLiteral("DECAY");
    if (!key.startsWith(prefix)) return 0;
    bool ok = false;
    const qint32 n = key.mid(prefix.size()).toInt(&ok);
    return ok && n > 0 ? n : 0;
}

} // namespace

VbArray<float> ExportMicroScan::ScanCurve(AFMain& w, qint32 h, const CTreeItem& item) {
    MicroScanFile& file = WindowMicroScan(w).File;
    if (!file.IsOpen()) return {};
    VbArray<float> curve;
    switch (item.ItemType()) {
    case TreeItemType::Prompt: curve = file.MicroScan_ReadData(item.PlotIndex(), true); break;
    case TreeItemType::Decay:
        // Not MicroscopeX: during a run it holds the stage's X position, not the point.
        if (const qint32 n = w.TreeModel ? ExportedPointOfKey(w.TreeModel->Key(h)) : 0) curve = file.MicroScan_ReadData(n, false);
        break;
    default: break;
    }
    // A stored curve without a channel is no curve to export.
    if (curve.IsDimensioned() && curve.Count() == 0) return {};
    return curve;
}
