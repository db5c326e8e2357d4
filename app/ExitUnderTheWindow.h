#pragma once
// The process ended under the program's window by its display going away: Qt's platform plugin
// calls exit() when the connection to the X server breaks (from its watch on the connection in
// the event loop, and from the X library's error handler), with the program still running (a
// run under way). exit() destroys the static objects in the reverse order of their making, under
// a window and a card that still run. Armed, the program ends first, whichever way it learns the
// display is gone (its own watch on the connection, ahead of Qt's in every event loop; a call
// into the X library; Qt's words that the connection broke), and its end runs whole once: Qt's
// watch is taken out of the event loop and the X library's end turned into an error, so no loop
// the end runs calls exit() again; no box or dialog waits for a user no display can reach; a run
// under way ends first as its Stop ends it (its files those a Stop leaves); the window shuts
// down as its close would (the settings written once, the card stopped and let go,
// the measurement's files closed, "Application End", its mark let go), or, before the window
// exists, the start ends (what the settings hold written, "Application End"); the running-copy
// lock is let go and the process ends with code 1. Where the window's own shutdown runs already,
// it goes on and ends the process. Any other exit() while the window runs ends the process at
// once, its locks let go, before the window's code could run on what exit() destroyed.
namespace ExitUnderTheWindow {
// Watches the display's connection and Qt's messages for it broken, keeps a broken pipe from
// ending the process by its signal, and registers the end with atexit. Once, with the
// application made.
void Arm();
// The display went while the window's own shutdown ran (that shutdown then ends the process).
bool DisplayWentUnderTheShutdown();
}
