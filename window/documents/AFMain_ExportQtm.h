#pragma once
// The legacy QTM v4.2 side of the export command (a curve of at most 4096 channels is written
// whole; a longer one goes through FExport) and the helpers of its import.
#include "VbArray.h"
#include <QtGlobal>

class AFMain;
class CTreeItem;
struct ModeRow;

namespace ExportQtm {
// Writes the curve of the context item h, measured in the mode of the row, in the legacy
// format. Errors reach the caller.
void ExportLegacy(AFMain& w, qint32 h, CTreeItem& item, const VbArray<float>& data, const ModeRow& row);
// The compressed curve: channel k (1..(size - 1) \ 2) is the sum of channels 2k - 1 and 2k.
VbArray<float> Compressed(const VbArray<float>& data, qint32 size);
}
