#pragma once
// Saving a prompt/decay pair as a TCSPC data set (.evq), and saving and loading a whole TCSPC
// lifetime measurement (.kvm). The byte layouts live in documents/ (TcspcDataSet,
// FullMeasurementFile); these procedures are the window side: the file dialog, the replace
// question, the items of the measurement tree and the boxes.
#include <QtGlobal>

class AFMain;

namespace MFile {
// Writes the decay (and the prompt, unless hPrompt is 0) of the measurement tree to a data set
// the user names. Success and failure show in the file, the log and the boxes.
void SaveTCSPCEVQFile(AFMain& w, qint32& hDecay, qint32& hPrompt);
// Writes every valid prompt and decay of the TCSPC measurement; True when the file was written.
bool SaveTCSPCFullFile(AFMain& w);
// Starts a new TCSPC measurement filled from a file the user picks.
void LoadTCSPCFullFile(AFMain& w);
}
