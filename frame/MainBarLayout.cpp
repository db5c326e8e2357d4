#include "MainBarLayout.h"
#include "ToolBarModel.h"
#include <QStringList>
#include <initializer_list>

namespace {

enum Flags : unsigned {
    None = 0,
    Check = 1,    // shows a check mark
    Checked = 2,  // checked as designed
    Hidden = 4,   // not shown as designed
    Sep = 8,      // a separator with a key
    Title = 16,   // a title of the menu bar
    NoIcon = 32,  // never shows a picture
};

struct ToolDef {
    const char* Key;
    const char* Caption;
    const char* Description;
    const char* Category;
    unsigned Flags;
};

// Captions are the menu texts ("&" marks the access key); descriptions are the help texts the
// main status bar shows while the pointer rests on a tool.
const ToolDef kTools[] = {
    // Menu titles of the menu bar. T&CSPC and &Anisotropy open no menu of their own.
    {"mnuFile", "&File", "", "Menus", Title},
    {"mnuTCSPC", "T&CSPC", "", "Menus", Title | Hidden},
    {"mnuAni", "&Anisotropy", "", "Menus", Title | Hidden},
    {"mnuEdit", "&Edit", "", "Menus", Title},
    {"mnuView", "&View", "", "Menus", Title},
    {"mnuRatemeters", "&Ratemeters", "", "Menus", Title},
    {"mnuAcquire", "&Acquire", "", "Menus", Title},
    {"mnuTools", "&Tools", "", "Menus", Title},
    {"mnuHelp", "&Help", "", "Menus", Title},
    {"mnuDiag", "&Diagnostics", "", "Menus", Title | Hidden},

    // File
    {"New", "&New Measurement...", "Start a new measurement", "File", None},
    {"Open", "&Open...", "Open a saved data file", "File", None},
    {"LoadMeasurement", "&Load Measurement...", "Load a complete measurement from a file", "File", None},
    {"Save", "&Save...", "Save the measurement data", "File", None},
    {"SaveAs", "Save &As...", "Save the measurement data under a new name", "File", None},
    {"SaveMeasurement", "Save &Measurement...", "Save the complete measurement to a file", "File", None},
    // The tools that add items to a measurement's tree are shown by the set-up of the modes
    // whose trees take them (the reset hides them again): with no measurement there is no tree
    // to add to.
    {"TCSPCPrompt", "New &Prompt", "Add a new prompt to the measurement", "File", Hidden},
    {"TCSPCDecay", "New &Decay", "Add a new decay to the measurement", "File", Hidden},
    {"bAddPair", "Add N&ew Pair", "Add a new prompt and decay pair to the measurement", "File", Hidden},
    {"NewSS", "New Plo&t", "Add a new plot to the measurement", "File", Hidden},
    {"ConnectTavorin", "&Connect Tavorin", "Connect to or disconnect from the laser controller", "File", None},
    {"ExitSep", "", "", "File", Sep},
    {"Exit", "E&xit", "Close Kestrova", "File", None},

    // Edit
    {"Cut", "Cu&t", "", "Edit", None},
    {"Copy", "&Copy to Clipboard", "Copy the current data to the clipboard", "Edit", None},
    {"Paste", "&Paste", "", "Edit", None},
    {"Settings", "Advanced &Settings...", "Change the instrument and measurement settings", "Edit", None},
    {"GraphColours", "&Graph Colours...", "Choose the colours of the graph", "Edit", None},
    {"EditTCal", "&Time Calibration...", "Enter the time calibration in ns per channel", "Edit", None},

    // View
    {"AllTraces", "&All Plots", "Toggle between single and multiple plot view", "View", Check},
    {"LogLin", "&Log/Lin Scale", "Toggle the Y axis between logarithmic and linear scales", "View", None},
    {"FwHm", "&Full-Width Half-Maximum", "Show the full width at half maximum of the current plot", "View", None},
    {"Points", "Graph as &points", "Draw the plots as points", "View", Check},
    {"Lines", "Graph as l&ines", "Draw the plots as lines", "View", Check | Checked},

    // Acquire
    {"Start", "&Start", "Start data acquisition", "Acquire", None},
    {"Stop", "S&top", "Stop data acquisition", "Acquire", None},
    {"Abort", "Abort", "Abort the current measurement immediately", "Acquire", None},
    {"Finish", "Finish", "Finish the current measurement at the end of the current cycle", "Acquire", None},
    {"Reset", "&Reset", "Reset the current measurment to its defaults", "Acquire", None},

    // Rate meters
    {"StartBGRate", "&Start Background Ratemeters", "Start the background rate meters", "Ratemeters", None},
    {"StopBGRate", "Sto&p Background Ratemeters", "Stop the background rate meters", "Ratemeters", None},
    {"Rate1", "&TAC Start", "Show or hide the TAC start rate", "Ratemeters", Check | Checked},
    {"Rate2", "TAC St&op", "Show or hide the TAC stop rate", "Ratemeters", Check | Checked},
    {"Rate3", "TAC O&ut", "Show or hide the TAC output rate", "Ratemeters", Check | Checked},
    {"Rate4", "Auxilliary &1", "Show or hide the first auxiliary rate", "Ratemeters", Check | Checked},
    {"Rate5", "Auxilliary &2", "Show or hide the second auxiliary rate", "Ratemeters", Check | Checked},
    {"Rate6", "Auxilliary &3", "Show or hide the third auxiliary rate", "Ratemeters", Check | Checked},
    {"RateFore", "&Foreground Ratemeters...", "Open the foreground rate meters window", "Ratemeters", None},

    // Measurement tree
    {"Rename", "Rename", "Rename the selected item", "Tree", None},
    {"EditDesc", "Comment...", "Add or edit a comment for the selected item", "Tree", None},
    {"RevXThis", "Reverse this plot", "Reverse the data of the selected item", "Tree", None},
    {"TreeSep1", "", "", "Tree", Sep},
    {"Export4.2", "Export QTM v4.2 File", "Export the selected item as a QTM v4.2 file", "Tree", None},
    {"ExportText", "Export As Text", "Export the selected item as a text file", "Tree", None},
    {"ExportAllAsText", "Export All As Text", "Export every item of the measurement as text", "Tree", None},
    {"ExportSPC", "Export As SPC file", "Export the selected item as an SPC file", "Tree", None},
    {"Import4.2", "Import QTM v4.2 File", "Import data from a QTM v4.2 file", "Tree", None},
    {"ImportText", "Import Text", "Import data from a text file", "Tree", None},
    {"ImportSPC", "Import From SPC file", "Import data from an SPC file", "Tree", None},
    {"TreeSep2", "", "", "Tree", Sep},
    {"Delete", "Delete", "Delete the selected item", "Tree", None},
    {"Properties", "&Properties", "Show the properties of the selected item", "Tree", None},
    {"TreeSep3", "", "", "Tree", Sep},
    {"DisplayS", "Display S", "Show the signal channel data", "Tree", Check | Checked},
    {"DisplayR", "Display R", "Show the reference channel data", "Tree", Check},
    {"DisplayProcessedData", "Display processed data", "Show the processed data", "Tree", Check},
    {"TreeSep4", "", "", "Tree", Sep},
    {"ApplySmartSettings", "Apply these settings to subsequent measurements",
     "Use the settings of this item for the following measurements", "Tree", None},
    {"CancelSmartSettings", "Cancel the default settings for subsequent measurements",
     "Stop using the settings of this kind of item for the following measurements", "Tree", None},
    {"CancelAllSmartSettings", "Cancel all the default settings for subsequent measurements",
     "Stop using stored settings for the following measurements", "Tree", None},

    // Graph and instrument tools
    {"Erase", "&Erase", "Erase the current plot", "Tools", None},
    {"RevX", "&Reverse Data", "Reverse the time axis of the data", "Tools", Check},
    {"Cursor", "C&ursor", "Move the cursor with the mouse", "Tools", Check | Checked},
    {"CentreCursor", "Cen&tre Cursor", "Bring the cursor to the middle of the view", "Tools", None},
    {"ZoomX", "Zoom &X", "Zoom the X axis with the mouse", "Tools", Check},
    {"ZoomY", "Zoom &Y", "Zoom the Y axis with the mouse", "Tools", Check},
    {"ZoomXY", "&Zoom XY", "Zoom both axes with the mouse", "Tools", Check},
    {"ZoomFull", "Zoo&m Full", "Show the whole of the data", "Tools", None},
    {"PanX", "&Pan X", "Move along the X axis with the mouse", "Tools", Check},
    {"PanY", "P&an Y", "Move along the Y axis with the mouse", "Tools", Check},
    {"PanXY", "Pa&n XY", "Move along both axes with the mouse", "Tools", Check},
    {"TCalSeparator", "", "", "Tools", Sep},
    {"EditCalFile", "Edit &Calibration File", "Edit the time calibration file", "Tools", None},
    {"ChooseCalFile", "Choose Calibration &File", "Choose the time calibration file", "Tools", None},
    {"AutoCalibrate", "Ca&librate", "Auto calibrate the Kestrova Hub using the selected calibration trace.", "Tools", None},
    {"RegistrySeparator", "", "", "Tools", Sep},
    {"LoadReg", "Load Re&gistry File", "Load instrument settings from a registry file", "Tools", None},
    {"Focus Scan Separator", "", "", "Tools", Sep},
    {"FocusScan", "F&ocus Scan", "Find the best focus of the sample", "Tools", None},
    {"Star Trek Separator", "", "", "Tools", Sep},
    {"bStarTrek", "SAFE &Balancer...",
     "Graphically displays the rate-of-change for the SAFE and fluorescence channels in SAFE mode", "Tools", None},
    {"bPeakMatch", "&SAFE Peak Match", "Match the peaks of the SAFE and fluorescence channels", "Tools", Check},
    {"Temp", "&Temperature Controller...", "Open the temperature controller window", "Tools", None},
    {"SaveInstTemplate", "Save &Instrument Template", "Save the instrument set-up as a template", "Tools", None},
    {"LoadInstTemplate", "Loa&d Instrument Template", "Load the instrument set-up from a template", "Tools", None},

    // TRES
    {"TRESSlice", "Slice", "Take a slice \"across\" the TRES data at specific channels", "TRES", None},
    {"TRESDeleteSlices", "Delete All Slices", "Delete all the slices of the TRES data", "TRES", None},
    {"TRESPeakNorm", "Peak Normalise", "Normalise the slices to their peaks", "TRES", Check},
    {"TRESViewAsPairs", "View as Pairs",
     "View the prompt/decay data either as sets of the same type or as matched prompt/decay pairs", "TRES", Check},

    // Steady state
    {"PeakNorm", "Peak Normalise", "Normalise the plots to their peaks", "View", Check},
    // Shown by the steady-state scans' set-up, in their View menu beside their toolbar's button:
    // the menu is the keys' way to the corrections window, as to every other window.
    {"DisplayChan", "&Display channels", "Choose the channels to display", "View", Hidden},

    // Help, diagnostics, analysis
    {"About", "&About", "Show the program version and contact details", "Help", None},
    {"bShowDiag", "&Show Diagnostics Form", "Open the hub diagnostics window", "Diagnostics", None},
    {"SetADC", "Set &ADC size", "Set the ADC size of the acquisition card", "Diagnostics", None},
    {"bHubTest", "&Hub Test Command", "Send the test command to the hub", "Diagnostics", None},
    {"btnTQ", "Launch Tarquil", "Close Kestrova and launch Tarquil", "Analysis", None},
};

struct BandDef {
    const char* Name;
    const char* Caption;
    Band::Kind Kind;
    bool Visible;
    std::initializer_list<const char*> Tools;  // "|" is an unnamed separator
};

const BandDef kBands[] = {
    {"mnuMain", "Main Menu", Band::Kind::MenuBar, true,
     {"mnuFile", "mnuTCSPC", "mnuAni", "mnuEdit", "mnuView", "mnuRatemeters", "mnuAcquire", "mnuTools", "mnuHelp",
      "mnuDiag"}},
    {"mnuFile", "File", Band::Kind::Menu, true,
     {"New", "Open", "LoadMeasurement", "|", "Save", "SaveAs", "SaveMeasurement", "|", "TCSPCPrompt", "TCSPCDecay",
      "bAddPair", "NewSS", "|", "ConnectTavorin", "ExitSep", "Exit"}},
    {"mnuEdit", "Edit", Band::Kind::Menu, true, {"Copy", "|", "Settings", "GraphColours", "EditTCal"}},
    {"mnuView", "View", Band::Kind::Menu, true, {"AllTraces", "LogLin", "|", "FwHm", "|", "Points", "Lines", "|", "DisplayChan"}},
    {"mnuAcquire", "Acquire", Band::Kind::Menu, true, {"Start", "Stop"}},
    {"mnuRatemeters", "Ratemeters", Band::Kind::Menu, true,
     {"StartBGRate", "StopBGRate", "|", "Rate1", "Rate2", "Rate3", "Rate4", "Rate5", "Rate6", "|", "RateFore"}},
    {"mnuTree", "Measurement Tree", Band::Kind::Popup, true,
     {"Rename", "EditDesc", "RevXThis", "TreeSep1", "Export4.2", "ExportText", "ExportAllAsText", "ExportSPC",
      "Import4.2", "ImportText", "ImportSPC", "TreeSep2", "Delete", "Properties", "TreeSep3", "DisplayS", "DisplayR",
      "DisplayProcessedData", "TreeSep4", "ApplySmartSettings", "CancelSmartSettings", "CancelAllSmartSettings"}},
    {"mnuTools", "Tools", Band::Kind::Menu, true,
     {"Erase", "RevX", "|", "Cursor", "CentreCursor", "|", "ZoomX", "ZoomY", "ZoomXY", "|", "ZoomFull", "|", "PanX",
      "PanY", "PanXY", "TCalSeparator", "EditCalFile", "ChooseCalFile", "AutoCalibrate", "RegistrySeparator", "LoadReg",
      // The template and calibration commands sit on no other band: the Tools menu makes them reachable.
      "SaveInstTemplate", "LoadInstTemplate", "Focus Scan Separator", "FocusScan", "Star Trek Separator", "bStarTrek", "bPeakMatch"}},
    {"tbPanZoom", "Pan And Zoom", Band::Kind::ToolBar, true,
     {"LogLin", "|", "Cursor", "|", "ZoomX", "ZoomY", "ZoomXY", "|", "ZoomFull", "|", "PanX", "PanY", "PanXY",
      "Star Trek Separator", "bStarTrek", "bPeakMatch"}},
    {"tbStandard", "Standard", Band::Kind::ToolBar, true, {"Start", "Stop", "|", "Erase"}},
    {"mnuTCSPCNew", "New TCSPC", Band::Kind::Popup, true, {"TCSPCPrompt", "TCSPCDecay", "bAddPair"}},
    {"tbAbortFinish", "Abort/Finish", Band::Kind::ToolBar, false, {"Abort", "Finish"}},
    {"tbTRES", "TRES Slice", Band::Kind::ToolBar, false,
     {"TRESSlice", "TRESDeleteSlices", "|", "TRESPeakNorm", "|", "TRESViewAsPairs"}},
    {"mnuHelp", "Help", Band::Kind::Menu, true, {"About"}},
    {"mnuNewSS", "New Steady State", Band::Kind::Popup, true, {"NewSS"}},
    {"mnuDiag", "Diagnostics Menu", Band::Kind::Menu, true, {"bShowDiag", "SetADC", "bHubTest"}},
    {"tbExtraTools", "ExtraTools", Band::Kind::ToolBar, false, {"PeakNorm", "DisplayChan"}},
    {"tbTarquil", "Tarquil", Band::Kind::ToolBar, false, {"btnTQ"}},
};

// "Advanced &Settings..." -> "Advanced Settings"
QString PlainCaption(const QString& caption) {
    QString s = caption;
    s.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    s.remove(QLatin1Char('&'));
    s.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    if (s.endsWith(QStringLiteral("..."))) s.chop(3);
    return s.trimmed();
}

} // namespace

namespace MainBarLayout {

void Build(ToolBarModel& model) {
    for (const ToolDef& d : kTools) {
        Tool::Kind kind = Tool::Kind::Button;
        if (d.Flags & Sep) kind = Tool::Kind::Separator;
        if (d.Flags & Title) kind = Tool::Kind::MenuTitle;
        Tool* t = model.AddTool(QString::fromUtf8(d.Key), kind);
        t->SetCaption(QString::fromUtf8(d.Caption));
        t->SetDescription(QString::fromUtf8(d.Description));
        t->SetCategory(QString::fromUtf8(d.Category));
        if (kind == Tool::Kind::Button) {
            t->SetToolTip(PlainCaption(t->Caption()));
            if (!(d.Flags & NoIcon)) t->SetIconKey(t->Name());
        }
        t->SetCheckable((d.Flags & Check) != 0);
        t->SetChecked((d.Flags & Checked) != 0);
        t->SetVisible((d.Flags & Hidden) == 0);
    }
    model.AddExclusiveGroup({QStringLiteral("Cursor"), QStringLiteral("ZoomX"), QStringLiteral("ZoomY"),
                             QStringLiteral("ZoomXY"), QStringLiteral("PanX"), QStringLiteral("PanY"),
                             QStringLiteral("PanXY")});
    model.AddExclusiveGroup({QStringLiteral("Points"), QStringLiteral("Lines")});
    model.AddExclusiveGroup(
        {QStringLiteral("DisplayS"), QStringLiteral("DisplayR"), QStringLiteral("DisplayProcessedData")});
    // Toolbars dock in one row: Standard first, Pan And Zoom beside it (the start-up moves it
    // to the Standard band's measured width), then the mode-specific bands.
    int nextOffset = 0;
    for (const BandDef& b : kBands) {
        Band* band = model.AddBand(QString::fromUtf8(b.Name), QString::fromUtf8(b.Caption), b.Kind);
        band->SetVisible(b.Visible);
        for (const char* key : b.Tools) {
            const QString k = QString::fromUtf8(key);
            band->Append(k == QStringLiteral("|") ? model.NewSeparator() : model.AddTool(k));
        }
        if (b.Kind == Band::Kind::ToolBar) {
            const bool standard = band->Name() == QStringLiteral("tbStandard");
            band->SetDockingOffset(standard ? 0 : (nextOffset += 3000));
        }
    }
}

} // namespace MainBarLayout
