#pragma once
// The curves of a microscope map as the export commands take them: the scan file holds them,
// not the items of its tree.
#include "VbArray.h"

class AFMain;
class CTreeItem;

namespace ExportMicroScan {
// The curve of a prompt item (its plot index) or of the decay node h (the point its key
// "DECAY<n>" names, whether a run added it or a pick on the map), read from the open scan
// file; empty for any other item, without an open file, or when the file holds no such curve.
VbArray<float> ScanCurve(AFMain& w, qint32 h, const CTreeItem& item);
}
