#pragma once
// The DAQ-2 page of the advanced settings dialog: the MCS options of the counter board (sync
// mode, sync signals, the pulse train between measurements and its rate limit, the count
// input with the hub's co-axial delay, the live display and W) and the card's own tab. The
// options are edited only in the MCS mode; elsewhere only the card's tab is usable.
//
// Filling the page in the MCS mode runs its selections as the user's clicks would, so the MCS
// values count as changed (OK writes them back) while Apply stays disabled.
#include <QFrame>

class FSettings;
class QCheckBox;
class QLabel;
class QRadioButton;
class QSlider;
class QTabWidget;
class QDoubleSpinBox;
class QSpinBox;
template <class SpinBox> class CheckedSpinBox;
struct McsEditValues;

class SettingsMcsPage : public QFrame {
    Q_OBJECT
public:
    SettingsMcsPage(FSettings& dialog, QWidget* parent);

    // The lower limits that stand as the defaults of a duration or delay never written.
    static constexpr double SyncOutWidthMin = 0.01;   // ms
    static constexpr double SyncOutDelayMin = 0.0;    // ms
    static constexpr qint32 BetweenFreqMax = 100;     // Hz, without the rate limit
    static const QString ModeDescription[3];

    void Fill();
    // Settings\MCS with the dialog's defaults.
    static McsEditValues ReadValues();

    // ---- Reactions to clicks and edits
    void ModeClick(int index);
    void SyncInClick(int index);
    void InputClick(int index);
    void SyncOutBetweenClick();
    void RateLimitClick();
    void RateLimitChanged();
    void DisplayLiveClick();

    QTabWidget* tsMCS = nullptr;
    QRadioButton* optMCSMode[3] = {};
    QLabel* lblDescription = nullptr;
    QLabel* lblSyncIn = nullptr;
    QRadioButton* optSyncIn[2] = {};
    QLabel* lblSyncOutWidth = nullptr;
    CheckedSpinBox<QDoubleSpinBox>* cwneSyncOutWidth = nullptr;
    QLabel* lblSyncOutDelay = nullptr;
    CheckedSpinBox<QDoubleSpinBox>* cwneSyncOutDelay = nullptr;
    QCheckBox* chkRateLimit = nullptr;
    CheckedSpinBox<QSpinBox>* cwneRateLimit = nullptr;
    QCheckBox* chkSyncOutBetween = nullptr;
    QLabel* lblSyncOutBetweenFreq = nullptr;
    CheckedSpinBox<QSpinBox>* cwneSyncOutBetweenFreq = nullptr;
    QLabel* lblSyncOutBetweenDuty = nullptr;
    CheckedSpinBox<QDoubleSpinBox>* cwneSyncOutBetweenDuty = nullptr;
    QRadioButton* optInput[2] = {};
    QLabel* lblHubCoax = nullptr;
    CheckedSpinBox<QSpinBox>* cwneHubCoax = nullptr;
    QCheckBox* chkDisplayLive = nullptr;
    QSlider* sldUpdate = nullptr;
    QLabel* lblUpdateMin = nullptr;
    QLabel* lblUpdateMax = nullptr;
    CheckedSpinBox<QSpinBox>* cwneW = nullptr;
    QLabel* lblInstalled = nullptr;

private:
    McsEditValues& Values();
    bool HubDelays() const;
    void SelectSyncIn(int index);
    void SelectInput(int index);
    // The frequency and duty fields follow the between-measurement box.
    void EnableBetweenFields();
    void SetFreqLimit();

    FSettings& m_dialog;
};
