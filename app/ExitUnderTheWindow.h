#pragma once
// The process ended under the program's window by its display going away: Qt's platform plugin
// calls exit() from the main loop when the connection to the X server breaks, with the program
// still running (a run under way). exit() destroys the static objects in the reverse order of
// their making, under a window and a card that still run. Armed, the program ends first: Qt
// says the connection broke just before it calls exit(), and there the window shuts down as
// its close would (the settings written once, the card stopped and let go, the measurement's
// files closed), no box or dialog waits for a user no display can reach, and the process ends
// with code 1, nothing left to run on objects already gone. Any other exit() while the window
// runs ends the process at once, before the window's code could run on what exit() destroyed.
namespace ExitUnderTheWindow {
// Watches Qt's messages for the broken connection, keeps a broken pipe from ending the process
// by its signal, and registers the end with atexit. Once, with the application made.
void Arm();
}
