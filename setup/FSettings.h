#pragma once
// "Advanced Settings": a tree of setting pages on the left; the page of the clicked node is
// filled from the settings and the live instrument objects and shown on the right. Edits are
// only marked (one changed-flag per group of settings); OK and Apply hand them to
// ApplyChanges, which writes them, re-initialises what depends on them and, for a new ADC size
// or SAFE mode, rebuilds the present measurement. While the dialog is open the temperature
// controller does not poll; its poll state comes back when the dialog closes.
//
// Each opening is a fresh dialog: ShowFor makes it, loads it (at the page asked for), shows it
// modally through the prompt and unloads it. The pages are classes of their own
// (Settings*Page); what they share lives here.
#include "SettingsEdits.h"
#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

class ICOMPortManager;
class IDevices;
class IKVHub;
class ISettingsCard;
class ITempControl;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class SettingsCardPage;
class SettingsMcsPage;
class SettingsMotorPage;
class SettingsPrefsPage;
class SettingsRatePage;
class SettingsTempPage;
class StatusPanelBar;

class FSettings : public QDialog {
    Q_OBJECT
public:
    // The pages, by the number each tree node carries.
    enum Page : int { PageRoot = 0, PagePrefs = 1, PageDaq1 = 2, PageDaq2 = 3, PageRates = 4, PageMotor = 5, PageTemp = 6 };
    static constexpr int PageCount = 7;

    // What the dialog works with. Objects may be null (not in this instrument); a procedure
    // left empty is skipped.
    struct Surroundings {
        ISettingsCard* Card = nullptr;
        IKVHub* Hub = nullptr;
        IDevices* Devices = nullptr;
        ITempControl* TempControl = nullptr;   // null: the window holds no controller
        ICOMPortManager* Ports = nullptr;
        bool* SAFEMode = nullptr;              // the window's fSAFEMode
        QString RateMeterKind;                 // "6602", "TDC" or empty
        StatusPanelBar* MainBar = nullptr;     // TEMP panel
        StatusPanelBar* RateBar = nullptr;     // RATE4 and RATE5 panels
        // The background rate meters: the period in seconds as the program keeps it, a new
        // period for the window and its host, whether their timer runs, its interval.
        std::function<qint32()> RatemeterPeriod;
        std::function<void(qint32 seconds)> SetRatemeterPeriod;
        std::function<bool()> BGRateTimerRunning;
        std::function<void(qint32 ms)> SetBGRateInterval;
        // The present measurement mode as this dialog needs it; the window reads it from the
        // mode's row.
        struct ModeFacts {
            // How a new ADC size sets the reset measurement up again: the mode's own set-up,
            // the microscope's single point or its scanning, or not at all (no mode is left).
            enum class Rebuild { None, Mode, MicroscopeSingle, MicroscopeScanning };
            // Which channel count a new ADC size also sets: none, the MCA-3 card's own, or the
            // MCA-3 MCS measurement's.
            enum class AdcSizeKept { Nowhere, CardRange, Mca3McsRange };
            // SAFE mode: offered, not in this version of the program, or not valid in the mode.
            enum class Safe { Offered, NotInThisVersion, NotValid };
            qint16 Number = 0;                 // for the log lines
            Rebuild AdcRebuild = Rebuild::None;
            QString RebuildName;               // the set-up's name in the log ("TCSPC" ...)
            AdcSizeKept AdcSize = AdcSizeKept::Nowhere;
            bool InitsBiasedAmp = false;       // the time expander is set up again with it
            Safe SAFE = Safe::NotValid;
            bool McsPage = false;              // the MCS page edits this mode's settings
        };
        ModeFacts Mode;
        // The window's procedures that a new ADC size or SAFE mode runs: the reset, the present
        // mode's set-up again (its object and members kept), and no mode after a reset that
        // nothing sets up again.
        std::function<void()> MeasurementInit;
        std::function<void()> InitMode;
        std::function<void()> ClearMode;
        std::function<void()> InitMicroscopeSingle;
        std::function<void(const QString& photo, qint32 x, qint32 y, qint32 z)> InitMicroscopePhotoNode;
        std::function<void()> InitMicroscopeScanning;
        std::function<void()> ZoomFull;
        std::function<void()> InitBiasAmp;
        std::function<void()> UpdateTCal;
        std::function<void(const QString& text)> UpdateStatusBar;
        std::function<void()> UpdateHardwareTree;
        std::function<void()> MCSStartSyncOutBetween;
        std::function<void()> MCSStopSyncOutBetween;
        // The MCS settings the program keeps in memory.
        std::function<void(const McsEditValues&)> SetMcsSettings;
        // The captions of the curves that hold unsaved data (named in the questions before
        // data are erased).
        std::function<QStringList()> UnsavedCurves;
    };

    explicit FSettings(Surroundings around, QWidget* parent = nullptr);
    ~FSettings() override;

    // Makes, loads (at openAt: 3, 4 or 6; -1 the root page), shows modally and unloads one
    // dialog. Returns the dialog's result.
    static int ShowFor(const Surroundings& around, qint32 openAt, QWidget* parent);

    // ---- The interface callers use
    void SetOpenAt(qint32 page);
    bool Cancel() const { return m_cancel; }
    // Sets Enabled of every control in the frame, then of the frame; nothing in the program
    // calls it.
    static void MCSFrameEnabled(QWidget* frame, bool enabled);

    // ---- Load, pages and close
    void Load();
    // The close, whichever way: the controller's poll state restored. Runs once.
    void Unload();
    void OpenNode(const QString& key);
    void ShowPanel(int page);
    int CurrentPage() const { return m_page; }
    QString BannerText() const;
    QTreeWidget* Tree() const { return tv; }

    // ---- Marking changes
    bool Loading() const { return m_loading; }
    // A page fills its controls: what they report is not a user change.
    void SetLoading(bool loading) { m_loading = loading; }
    // Marks a group changed and enables Apply (unless enableApply is False or the DAQ-2 page is
    // being filled). Nothing while the dialog itself fills controls.
    void MarkChanged(SettingsGroup group, bool enableApply = true);
    void SetMcsPageFilling(bool filling) { m_mcsPageFilling = filling; }
    SettingsEdits& Edits() { return m_edits; }
    const Surroundings& Around() const { return m_around; }
    bool ApplyEnabled() const;

    // ---- OK, Apply, Cancel
    // The routine behind OK (unloading True) and Apply: False when a check refused the changes.
    bool ApplyChanges(bool unloading);
    void OKClick();
    void ApplyClick();
    void CancelClick();

    SettingsPrefsPage* PrefsPage() const { return m_prefs; }
    SettingsCardPage* CardPage() const { return m_card; }
    SettingsMcsPage* McsPage() const { return m_mcs; }
    SettingsRatePage* RatePage() const { return m_rates; }
    SettingsMotorPage* MotorPage() const { return m_motor; }
    SettingsTempPage* TempPage() const { return m_temp; }
    QPushButton* Button(int index) const { return cmdButton[index]; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Fixes the window at the widest page's size.
    void KeepOneSize();
    void BuildTree();
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& key, const QString& text, const QString& image, int page);
    QTreeWidgetItem* Node(const QString& key) const;
    // ApplyChanges' steps.
    void ApplyBgRate();
    void ApplyChecks();
    void ApplyDiscriminators();
    void ApplyADCSize();
    // False when nothing set the measurement up again (the window is left with no mode).
    bool ReinitialiseMode();
    void ApplyTdcInputs();
    void ApplySAFE();
    bool ApplyMcs();
    void ApplyTempPolling();
    void ApplyTempType();
    void ApplyTempLimits();
    void ApplyTempPort(bool unloading);
    void ApplyTurret();

    Surroundings m_around;
    SettingsEdits m_edits;
    bool m_cancel = false;
    qint32 m_openAt = 0;
    bool m_openAtArmed = false;
    bool m_loading = false;
    bool m_mcsPageFilling = false;
    bool m_loaded = false;
    bool m_unloaded = false;
    bool m_closingFromTitle = false;
    int m_page = PageRoot;
    QSize m_fixedSize;   // the window's one size, set when it loads

    QTreeWidget* tv = nullptr;
    QLabel* xlblBanner = nullptr;
    QLabel* imgSettings = nullptr;
    QStackedWidget* m_stack = nullptr;
    std::array<QWidget*, PageCount> panSettings{};
    std::array<QPushButton*, 3> cmdButton{};   // 0 Cancel, 1 Apply, 2 OK
    SettingsPrefsPage* m_prefs = nullptr;
    SettingsCardPage* m_card = nullptr;
    SettingsMcsPage* m_mcs = nullptr;
    SettingsRatePage* m_rates = nullptr;
    SettingsMotorPage* m_motor = nullptr;
    SettingsTempPage* m_temp = nullptr;
};
