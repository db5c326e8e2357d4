#pragma once
// The program's entry procedure: runs before any window exists. It refuses to run beside the
// configuration program, hands over to a copy already running, opens the log, offers the
// start-up configuration chooser, shows the splash, writes the settings trees into the log,
// installs the crash filter, records a change of version, logs who runs the program where,
// and shows the main window. After that everything is driven by window events.
#include <QString>
#include <QtGlobal>
#include <functional>

class CInstanceLink;
class FRegConfig;

namespace AMMain {

// Continue: the start went on to the main window. EndProgram: the process ends now, its work
// done elsewhere (the copy already running asked to come forward) or not to be done beside the
// configuration program. Refused: the start cannot run (a folder where its lock must be, the box
// said so) and the process ends now with a failing code.
enum class StartResult { Continue, EndProgram, Refused };

// The two steps that show windows, replaceable by tests.
struct Hooks {
    // Shows the chooser without blocking and yields to the event loop until it is hidden.
    std::function<void(FRegConfig&)> RunChooser;
    // Shows the main window; its load takes the splash down.
    std::function<void()> LaunchMainForm;
};
Hooks& StartupHooks();
// Puts the default hooks back.
void ResetHooks();

// The whole start-up. EndProgram or Refused: the caller ends the process at once (steps 1 and 2).
StartResult Main();
// The start-up as the program runs it. Main runs inside the error boundary: what it raises
// (a setting that cannot be read, a device that fails while the main window loads) is fatal,
// logged and shown in the "Fatal Error" box before the program ends, instead of ending it
// without a word. A setting the user may not write is reported once and the start goes on
// (MGlobals::SetReportUnsavedSettings).
StartResult Start();

// ---- The steps, callable alone ------------------------------------------------------------
// Step 1: the configuration program is open. Shows the refusal box when it is.
bool ConfigProgramRunning();
// Step 2: EndProgram when another copy is running (it was asked to come forward); Refused, after
// a box that says what stands there, when something that is no lock stands at the lock's name;
// Continue: this process is now the running copy.
StartResult HandOverToRunningInstance();
// Step 4: True when the chooser was shown.
bool OfferConfigChooser();
// Step 6: the three settings trees into the log.
void DumpSettings();
// Step 8: the version check and its records in section "Settings".
void CheckVersion();
// A version setting as a 16-bit number; -1 when unset, and -1 with a warning when not a number.
qint16 ReadVersionSetting(const QString& key);

// The link that makes this process the running copy (null before step 2 or after Release).
CInstanceLink* InstanceLink();
void ReleaseInstance();
// The process is being ended under the start before the main window exists (the display gone
// while the configuration chooser or a box is up): what the settings hold is written, a started
// log ends with "Application End", and the running-copy link is let go. The caller then ends the
// process at once. `why` is logged.
void EndBeforeTheWindow(const QString& why);
// Brings the program's window forward (the main window when it exists), restoring it when
// minimised: what a later copy asks for.
void BringForward();

} // namespace AMMain
