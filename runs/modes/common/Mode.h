#pragma once
// A measurement mode: one class per mode, owned by the window while the mode is current. The
// window asks every mode the same few questions (its set-up, the Start, Stop, Abort and Finish
// commands, an item click, the card's events, Save and the information bar) and never asks
// which mode it is. A mode keeps its own flags, wizard values and open files as members. It
// reaches the window through the roles it is given: every mode the tree document, the bar and
// panels and the card run (ModeWindow); the TRES and microscope modes their document as well,
// through their own constructors (the mode table hands each its roles).
#include "ModeRow.h"
#include <QString>
#include <QtGlobal>

class CTreeItem;
class ModeWindow;

class Mode {
public:
    // What the Stop command leaves for the bar: the whole end step, or only the bar's redraw
    // while the run winds down on its own.
    enum class StopEnd { Full, BarOnly };
    // What the Start command leaves: the whole end step (the tools as the mode left them), the
    // Start tool offered again before it, only the bar's redraw (a refusal that keeps Start
    // disabled), or nothing at all (the program is ending).
    enum class StartEnd { Full, GiveStartBack, BarOnly, None };

    Mode(ModeWindow& window, const ModeRow& row);
    virtual ~Mode();
    Mode(const Mode&) = delete;
    Mode& operator=(const Mode&) = delete;

    const ModeRow& Row() const { return m_row; }
    qint16 Number() const { return m_row.Number; }

    // Builds the mode's measurement after the reset: its tree, presets, hardware tree, tools
    // and status bar. `caption` is what the chooser returned (two captions may share a mode);
    // `outgoing` the mode that was current before the New command (the mode itself when the
    // present measurement is rebuilt).
    virtual void Init(const QString& caption, qint16 outgoing) = 0;
    // The Start command, after the smart settings moved the optics.
    virtual StartEnd Start() = 0;
    // Why Start cannot run in this mode as it stands: one sentence that names Start and says
    // what is missing and how to get it; empty when it can run. The bar greys Start with it as
    // its tip and status text, and a Start that arrives anyway (a key, a program call) shows it
    // in a box instead of doing nothing.
    virtual QString StartUnavailableReason() { return QString(); }
    // The Stop, Abort and Finish commands.
    virtual StopEnd Stop() = 0;
    // Abort and Finish, once the user confirmed them; a mode without them logs the request.
    virtual void Abort();
    virtual void Finish() {}
    // The program is ending under the run (the display lost, a signal), just before the run's
    // own end (its Stop or Abort) is taken: this time that end is for good. A mode whose Stop
    // ends only the acquisition under way while its run goes on ends the whole run here, at
    // the run's next check, keeping what it measured.
    virtual void EndsForGood() {}
    // Whether the Stop command ends the whole run, so that no acquisition of it starts after
    // it (RunGuard::AskEnd); a mode whose Stop ends only the acquisition under way while its
    // run goes on answers False until its end is for good.
    virtual bool StopEndsTheRun() const { return true; }
    // A click on an item of the measurement tree (the mode's item view).
    virtual void ItemClick(qint32 hItem, bool rightButton) = 0;
    // Whether a left click on the item opens a window or a box (a wizard, a message, the
    // microscope's photo). A key that moves the selection onto such an item makes it current
    // and leaves the window to Return, Space or a click; onto any other item it runs the click.
    virtual bool ClickOpensWindow(qint32 hItem) { return false; }
    // A right click on the measurement tree's empty area: the mode's menu of new items, if any.
    virtual void TreeEmptyAreaMenu() {}
    // A curve read from a legacy QTM file into the item, after the item is shown: a mode
    // whose tree marks what is still to be measured takes the mark off.
    virtual void CurveImported(qint32 hItem) {}
    // The user added a prompt or a decay to the tree (the tree bar's new items), after its
    // presets; and is deleting an item, once confirmed (a TRES slice or a SAFE pair goes by
    // steps of its own).
    virtual void CurveAdded() {}
    virtual void ItemDeleted(const CTreeItem& item) {}

    // The card's events, after the window's own steps.
    virtual void AcquireStarted() {}
    virtual void PollTick() {}
    virtual void AcquireComplete(bool& cancelErase) {}
    virtual void PresetReached(qint32 reason) {}

    // The Save command.
    virtual void Save() = 0;

    // The run time the current item already holds from earlier parts of the run (a turret
    // scan's earlier repetitions at the position), which the elapsed panel adds to the card's.
    virtual double ElapsedBefore() const { return 0.0; }

    // The microscope modes' set-up, which the microscope's hardware-tree nodes and the settings
    // dialog run again after a reset; a mode without a microscope logs the request.
    virtual void InitMicroscopeSingle();
    virtual void InitMicroscopePhotoNode(const QString& photo, qint32 ix, qint32 iy, qint32 iz);
    // The set-up of a measurement file this mode saved, loaded into it: the tree afresh, without
    // what New adds besides (panels, the card's acquisition mode); a mode whose row saves no
    // measurement file logs the request.
    virtual void InitForMeasurementFile();
    // The mapping modes' set-up and their runs from the START node (point by point, or row by row
    // with the mapping mode 2 or 3); a mode that maps nothing logs the request.
    virtual void InitMicroscopeScanning();
    virtual void StartMicroscopeScanning();
    virtual void StartMicroscopeScanningSequentialTriggeredDecays(qint32 mappingMode);

protected:
    ModeWindow& Context() { return m_window; }

private:
    ModeWindow& m_window;
    const ModeRow& m_row;
};
