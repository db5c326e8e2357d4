#pragma once
// The window's microscope scan document: made once, with the window's own procedures as its
// surroundings, and reached by the mapping modes' item views, the Open and Save commands, the
// mode changes and the measurement reset.
class AFMain;
class MicroScanDocument;

MicroScanDocument& WindowMicroScan(AFMain& w);
// The mapping measurement set up again by the present mapping mode (after a new anchor, a
// stage calibration or new settings); logged and skipped in any other mode.
void MicroScanInitMapping(AFMain& w);
// The bar as a whole (menus and toolbars): locked while the microscope library's point
// selection runs, given back when it ends.
void SetWindowToolBarEnabled(AFMain& w, bool enabled);
