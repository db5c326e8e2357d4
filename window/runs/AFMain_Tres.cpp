/*
 * Builds the window's TRES document on the first request and returns that same document on every
 * later call. Its surroundings are callbacks that capture the window by reference and call back
 * into it, so the window must outlive the document.
 */
#include "AFMain_Tres.h"
#include "AFMain.h"
#include "AFMain_ModeHost.h"
#include "ModeContext.h"
#include "ModeTable.h"
#include "ToolBarModel.h"
#include "TresDocument.h"

TresDocument& WindowTres(AFMain& w) {
    if (!w.TresDocumentObject) {
        TresDocument::Surroundings s;
        s.ClearAllPlots = [&w] { w.ClearAllPlots(); };
        s.FixYLog = [&w] { w.FixYLog(); };
        s.SetPlotsLineStyle = [&w](qint32 style) { w.SetPlotsLineStyle(style); };
        s.CursorPanelText = [&w](double x, double y) { return w.CursorPanelText(x, y, false); };
        s.TreeItemRightClick = [&w](qint32 h) { w.TreeItemRightClick(h); };
        // A band counts as visible only when the toolbar exists and finds a band under the key; a
        // missing toolbar or band answers false.
        s.BandVisible = [&w](const QString& key) {
            const Band* band = w.abarMain ? w.abarMain->FindBand(key) : nullptr;
            return band && band->Visible();
        };
        w.TresDocumentObject = ModeTable::MakeTresDocument(WindowModeContext(w), std::move(s));
    }
    return *w.TresDocumentObject;
}

TresDataSet& TresFileOf(AFMain& w) { return WindowTres(w).TresFile(); }
