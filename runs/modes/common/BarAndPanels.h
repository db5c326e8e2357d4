#pragma once
// The window around a measurement: the bar's tools, the menu bar, the main status bar and the
// information bar, the hardware tree and the enabled state of both trees, and the dialogs (their
// owner, the foreground, the progress window and the message loop's waits). One of the roles a
// mode is given (ModeWindow); the window implements it.
#include <QString>
#include <QtGlobal>

class QWidget;
class Tool;

class BarAndPanels {
public:
    virtual ~BarAndPanels() = default;

    // ---- Tools.
    // The tool of the key, within the band when one is named; null when there is none.
    virtual Tool* FindTool(const QString& key, const QString& band = QString()) = 0;
    // Shows a band of the bar as a pop-up menu at the mouse.
    virtual void PopupBand(const QString& band) = 0;
    // Shows or hides a band of the bar (tbAbortFinish while a scan runs).
    virtual void ShowBand(const QString& band, bool visible) = 0;
    // Redraws the bar after a batch of tool changes.
    virtual void RefreshTools() = 0;
    // The tool states of a run of the present mode, and after it.
    virtual void UpdateToolsStart() = 0;
    virtual void UpdateToolsStop() = 0;
    // The bar as a whole (locked while the microscope library's point selection runs).
    virtual void SetToolBarEnabled(bool enabled) = 0;
    // The menu bar's titles locked around host-driven runs.
    virtual void DisableMenuBar() = 0;
    virtual void EnableMenuBar() = 0;

    // ---- Status bars.
    // Status panel 1: its text, bevel (raised while acquiring) and picture key.
    virtual void SetStatusText(const QString& text, bool raised, const QString& icon) = 0;
    // Status panel 1's text now (a step that writes its own progress there puts it back).
    virtual QString StatusText() = 0;
    // Shows or hides a panel of the main status bar by key (TCAL ...), its text left alone.
    virtual void ShowStatusPanel(const QString& key, bool visible) = 0;
    // A panel of the information bar by key (RT, CURSOR, LIFETIME ...).
    virtual void SetInfoPanel(const QString& key, const QString& text) = 0;
    virtual void ShowInfoPanel(const QString& key, bool visible) = 0;
    // The main status bar's measurement-mode panels ("" the mode's own name).
    virtual void UpdateStatusBar(const QString& modeText) = 0;
    // A panel of the main status bar by key (TEMP ...): its text, and its picture and tip.
    virtual void SetStatusPanel(const QString& key, const QString& text) = 0;
    virtual void SetStatusPanelPicture(const QString& key, const QString& picture, const QString& toolTip) = 0;
    // A panel of the main status bar by key (ALPHA, TCAL): its text, picture key (empty: keep
    // it), bevel and visibility; a tool tip when one is given.
    virtual void SetStatusPanel(const QString& key, const QString& text, const QString& icon, bool raised, bool visible,
                                const QString& toolTip = QString()) = 0;
    virtual void UpdateInfoBar() = 0;

    // ---- Trees.
    // The hardware tree of the present mode: the node groups its row names (Groups), so a mode
    // made from another mode's class shows its own row's groups.
    virtual void InitHardwareTree() = 0;
    virtual void UpdateHardwareTree() = 0;
    virtual void SetHardwareTreeEnabled(bool enabled) = 0;
    // The measurement tree's own enabled state. A tree greyed until the user does something
    // says what in its tip (whyDisabled); enabling it, or greying it without a reason, takes
    // the tip away.
    virtual void SetMeasurementTreeEnabled(bool enabled, const QString& whyDisabled = QString()) = 0;
    // The time expander's node and its markers.
    virtual void InitBiasAmp() = 0;

    // ---- Dialogs: the owner of a mode's wizards and boxes (null in tests), whether the
    // program is in the foreground (the window or its progress window active), and the small
    // "Please wait..." window a run shows while it moves the instrument.
    virtual QWidget* DialogOwner() = 0;
    virtual bool InForeground() = 0;
    virtual void ShowProgress(const QString& text) = 0;
    virtual void CloseProgress() = 0;
    // One pass of a host-driven run's wait: the events let through, and a sleep until the next
    // one or the poll interval (WaitUntil::Pause), so that a loop of passes holds no core.
    virtual void Yield() = 0;
    // The same pass sleeping at most maxMs (0: the events let through, no sleep). A wait that
    // knows when its card will be done asks no longer: a counter-board sweep of 2 ms re-armed
    // only at the next 5 ms poll would lose over half the board's counting time.
    virtual void YieldAtMost(int maxMs) {
        (void)maxMs;
        Yield();
    }
};
