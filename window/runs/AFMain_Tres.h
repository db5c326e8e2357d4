#pragma once
// The window's TRES document: made once (by the mode table, with the window's own procedures
// as its surroundings) and kept for the whole program, so the TRES run, the tree's clicks, the
// TRES mode's commands and the window's own file commands share the open TRES file, its views
// and the 3-D view.
class AFMain;
class TresDataSet;
class TresDocument;

TresDocument& WindowTres(AFMain& w);
// The document's TRES data-set file (made at its first use): the open file and its scan
// parameters.
TresDataSet& TresFileOf(AFMain& w);
