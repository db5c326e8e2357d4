#pragma once
// The window's one TRES data-set file: made at its first use and kept for the whole session,
// so the run, the tree document and the commands share the open file and its scan parameters.
class AFMain;
class TresDataSet;

TresDataSet& TresFileOf(AFMain& w);
