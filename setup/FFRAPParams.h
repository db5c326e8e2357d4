#pragma once
// "FRAP parameters": the bleach (laser mode CW or pulsed, its power level or repetition rate,
// its duration) and the monitoring (repetition rate, time resolution, time range) of a FRAP
// measurement, kept in Settings\FRAP, where the FRAP run reads them. The rules live in Load and
// Apply, which tests call directly.
#include "CheckedSpinBox.h"
#include "ShownSettings.h"
#include <QVariant>
#include <utility>
#include <vector>
#include <QDialog>

class ITavorin;
class QComboBox;
class QLabel;
class QRadioButton;

class FFRAPParams : public QDialog {
public:
    explicit FFRAPParams(ITavorin& laser, QWidget* parent = nullptr);

    // True when the dialog was closed without OK (Cancel, Escape or the title bar).
    bool Cancel() const { return m_cancel; }
    // Validates and saves the values; OK closes the dialog only when it returns True.
    bool Apply();
    // Cancel, Escape and the title bar's close: Cancel reads True.
    void reject() override;

    // The lists and fields, for tests and pictures.
    QRadioButton* optLaserMode[2] = {nullptr, nullptr};   // 0 "CW", 1 "Pulsed"
    QComboBox* cboLaserPower = nullptr;
    QComboBox* cboRate = nullptr;    // bleach repetition rate
    QComboBox* cboRate2 = nullptr;   // monitoring repetition rate
    QComboBox* cboDwell = nullptr;   // "0.1s", "1.0s", "10s"
    DecimalSpinBox* cwLaserOnDuration = nullptr;
    DecimalSpinBox* cwTimeRange = nullptr;

    // The time resolution of a list position (0.1, 1 or 10 s; 0 for none).
    static double DwellOf(int index);
    // The list position of a stored time resolution ("0.1", "1" or "10"); -1 for any other.
    static int DwellIndexOf(const QString& stored);

private:
    void Load();
    void ShowLaserMode();
    // What OK saves, by key, as the window stands; the rates in Hz, which the laser gives for
    // the rates chosen, only with `inHz`.
    std::vector<std::pair<const char*, QVariant>> SettingValues(bool inHz) const;

    ITavorin& m_laser;
    bool m_cancel = false;
    bool m_loaded = false;   // the laser head answered and the saved values were loaded
    QLabel* m_lblPower = nullptr;
    QLabel* m_lblRate = nullptr;
    // What the window showed on opening, against which OK tells the user's changes.
    ShownSettings m_opened;
};
