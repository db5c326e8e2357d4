#pragma once
// The Preferences page of the advanced settings dialog: graph highlighting while acquiring,
// the Y auto-zoom of the steady-state modes, and the button that shows the instruction
// windows again.
#include <QFrame>

class FSettings;
class QCheckBox;
class QPushButton;

class SettingsPrefsPage : public QFrame {
    Q_OBJECT
public:
    SettingsPrefsPage(FSettings& dialog, QWidget* parent);
    void Fill();
    // Clears the "do not show" flags at once.
    void ClearDoNotShow();

    QCheckBox* chkHighlight = nullptr;
    QCheckBox* chkSSYZoomDisable = nullptr;
    QPushButton* cmdClearDoNotShow = nullptr;

private:
    FSettings& m_dialog;
};
