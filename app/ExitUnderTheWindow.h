#pragma once
// The main program's end when its display goes away under it, or a signal asks the process to end
// (SIGTERM, SIGHUP, SIGINT) (DisplayLoss watches for both and runs this end whole once, before
// exit() could destroy anything under the window): a run under way ends
// first by the end it offers, its Stop or its Abort without the question (its files those that end
// leaves); the window shuts down as its close would (the measurement's files closed, the settings
// written once, the card stopped and let go, its mark let go, "Application End"), or, before the
// window exists, the start ends (what the settings hold written, "Application End"); the
// running-copy lock is let go and the process ends with code 1. Where the window's own shutdown runs
// already, it goes on and ends the process. Any other exit() while the window runs ends the process
// at once, its locks let go, before the window's code could run on what exit() destroyed.
namespace ExitUnderTheWindow {
// Arms that end. Once, with the application made.
void Arm();
// The display went while the window's own shutdown ran (that shutdown then ends the process).
bool DisplayWentUnderTheShutdown();
}
