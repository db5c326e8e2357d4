#pragma once
// Registers the frame's small dialogs with the screenshot tool: FInProgress, FPassword,
// FInstructions, FAbout (with and without a hub), FGraphColours, a UNumeric row and a flat
// combo box.
void RegisterSmallDialogScreenshots();
