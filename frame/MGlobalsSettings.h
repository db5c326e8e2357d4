#pragma once
// The settings store: every setting is a text value in the registry, addressed by an
// application name, a section (a key path that may hold backslashes) and a key. Values live in
// the machine-wide tree HKEY_LOCAL_MACHINE\SOFTWARE\Valdane Corvel Aslit QTM\<app>\<section>;
// a value found only in the per-user tree of earlier releases is copied into the machine-wide
// tree on first read. Nothing is cached: every call reads or writes the registry.
#include "CRegistry.h"
#include <QString>
#include <QVariant>

namespace MGlobals {

// The setting as text; from the legacy tree (copied over) when only there; else the default
// as text (not written anywhere). A failed copy raises 26001.
QString GetSetting(const QString& appName, const QString& section, const QString& key, const QVariant& defaultValue);
// Writes the value's text into the machine-wide tree, creating the section's keys; raises
// 26001 when the key cannot be created or written (but see SetReportUnsavedSettings).
void SaveSetting(const QString& appName, const QString& section, const QString& key, const QVariant& value);
// The program's way with a user who may not write the settings (a read-only settings file, or
// a full disk): with it on, SaveSetting and DeleteSetting do not raise such a refusal; each one
// is logged and the change is held in memory (every later read gets it): for the rest of this
// run where the file may not be written, until the next write of the file where the disk was
// full (that write carries every change held since; Reg::Registry::Keep::Setting). A refused
// change the user asked for (a UserSettingChange) is
// also told in a box that names the change and why the settings cannot be written; the
// program's own writes go to the log only. Off (the default, and the configuration program's
// way, whose every write is the user's explicit change) the refusal raises 26001 into the
// caller.
void SetReportUnsavedSettings(bool on);
// While a settings write waits for another program's lock on the settings file (at most a few
// seconds), the windows of this thread's application go on painting what they had to paint;
// nothing else runs meanwhile (no timer, input, device or queued call). A wait that gives up
// is a refusal like a read-only file's (above), told with who kept the file locked.
void KeepWindowsPaintedWhileSettingsWait();
// While one lives, the settings written are a change the user asked for (a value typed into the
// tree, an OK in a dialog), named as the user knows it (the caption of the value typed, the
// dialog's control). Scopes nest: the innermost names the change.
// The outermost one is an action (OneSettingsWrite, below), whose code should end it (End).
class UserSettingChange {
public:
    explicit UserSettingChange(const QString& caption);
    ~UserSettingChange();
    UserSettingChange(const UserSettingChange&) = delete;
    UserSettingChange& operator=(const UserSettingChange&) = delete;
    // Ends the change's action where its code ends it, and tells what it could not keep there.
    void End();

private:
    bool m_ended = false;
};
// While one lives, the settings written are the program's own records (the version it last ran
// as, a state it keeps while a dialog is open), or values whose refusal the writer tells in a
// box of its own (a registry file's import): a refusal is logged, never boxed. Outside both
// scopes a refusal is boxed once a run, since a dialog's OK may name no change of its own.
class ProgramSettingWrite {
public:
    ProgramSettingWrite();
    ~ProgramSettingWrite();
    ProgramSettingWrite(const ProgramSettingWrite&) = delete;
    ProgramSettingWrite& operator=(const ProgramSettingWrite&) = delete;
};
// While one lives, the settings written are a state a run or a device sets on its own (the
// card's presets a scan sets for each of its points): the program's own record, as above,
// unless a change of the user's is being made around it (a preset typed into the tree), whose
// part it then is.
class StateSettingWrite {
public:
    StateSettingWrite();
    ~StateSettingWrite();
    StateSettingWrite(const StateSettingWrite&) = delete;
    StateSettingWrite& operator=(const StateSettingWrite&) = delete;

private:
    bool m_record;
};
// While one lives, the settings written are one action's (a start-up step, an OK, a change in
// the hardware tree; the outermost UserSettingChange is one too): they are made in memory and
// written at its end, in one write of each settings file. Scopes nest: the outermost writes.
// The action does not wait with the user: before the program asks anything or opens a window
// (the prompt seam), what it has set so far is written, and what the user does in the window
// (each Apply) is an action of its own. A write refused at the end holds its changes as
// SaveSetting holds a refused one (a full disk: until the next write, which carries them), is
// logged, and is told as a refused save of them would have been told, once for the action;
// a write that can neither be made nor held loses the action's changes and those a full disk
// held before, and the box names every one. The box is shown by End, the action's code ending
// it; where only the scope's end (a destructor) ends it, by the code that runs next: the next
// question to the user or the end of the entry from the window system (ShowSettingsNotKept).
class OneSettingsWrite {
public:
    OneSettingsWrite();
    ~OneSettingsWrite();
    OneSettingsWrite(const OneSettingsWrite&) = delete;
    OneSettingsWrite& operator=(const OneSettingsWrite&) = delete;
    // Ends the action where its code ends it (an OK's last save, a start step's last record),
    // rather than where the scope closes, and tells what it could not keep; the scope's end
    // then does nothing more.
    void End();

private:
    bool m_ended = false;
};
// While one lives, the settings written are held in steps: what a step sets reaches the settings
// file in one write where the step ends (EndSettingsStep) and at the scope's end, and a
// OneSettingsWrite or UserSettingChange inside a step is part of it. A run holds one for its
// whole length (ScanLoop, MappingRun), so what a step of it sets (drives moved, presets, a
// device's record) is one write however many values it sets, without a scope of its own; a
// device's action that moves in steps can hold one too. Before the program waits for the user
// (the prompt seam), what the step holds is written, as for every action.
class SettingsSteps {
public:
    SettingsSteps();
    ~SettingsSteps();
    SettingsSteps(const SettingsSteps&) = delete;
    SettingsSteps& operator=(const SettingsSteps&) = delete;

private:
    int m_level;
};
// Ends the step of the innermost SettingsSteps: what it set is written in one write of each
// settings file and the next step begins. Where the step is whole: a run's card has started
// (AFMain::StartCardInto), so the file holds where the drives stand while the card counts
// there. Does nothing outside every SettingsSteps, and while an action opened inside the step
// is still under way (its end is part of the step).
void EndSettingsStep();
// Shows the boxes of what actions ended by their scopes could not keep, if any wait: for the
// end of an entry from the window system.
void ShowSettingsNotKept();
// Writes what the settings hold for a file that had no room for it (and what an action still
// puts off), at the program's end: nothing the run holds is lost once there is room again. A
// refusal is logged.
void WriteHeldSettings();
// Deletes the value from the machine-wide tree when it is there (the legacy tree is left
// alone; empty keys stay).
void DeleteSetting(const QString& appName, const QString& section, const QString& key);
// Reads with application "Kestrova": "True"/"False" in any case or a number. A malformed text
// gives False and a warning line; any other failure is fatal. Never raises.
bool GetSettingBool(const QString& section, const QString& key, bool defaultValue);
// A number kept as text with '.' whatever the user's decimal sign; the default when the value
// is absent or is not such a number (surrounding spaces are allowed).
double GetSettingNumber(const QString& appName, const QString& section, const QString& key, double defaultValue);

// Registry objects for a section of the machine-wide and of the legacy per-user tree; the
// value name is not yet set.
CRegistry MachineSettingsKey(const QString& appName, const QString& section);
CRegistry LegacySettingsKey(const QString& appName, const QString& section);
// True when the object's value exists (of any type). Sets the object's default.
bool SettingExists(CRegistry& reg);

// The configured data-acquisition card type (setting DAQCard\Type); 2 (no card) when unset.
qint32 GetDAQCardType();

} // namespace MGlobals
