#pragma once
// The configurator's one window (the configuration program's AFMain, unrelated to the main
// program's window of that name): a list of ten pages on the left, the current page's frame on
// the right, OK (write every page, close) and Cancel (close without writing). Each page shows
// registry values of the main program's configuration; what it shows and writes is in
// AFConfigurator_Pages.cpp and ConfigValues.
//
// A stored value that a page cannot show (a number outside its list, a text that is not a
// Boolean, a controller model the list does not have) is "held": its control shows it greyed,
// blank or as the stored text, and OK leaves the value as it is unless the user edits that
// control. Typed texts are checked before anything is written: OK refuses a bad one with a
// message. Every registry failure is reported; the window then stays open.
#include "ConfigValues.h"
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <initializer_list>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class AFConfigurator : public QWidget {
    Q_OBJECT
public:
    static constexpr int PageCount = 10;
    explicit AFConfigurator(QWidget* parent = nullptr);
    ~AFConfigurator() override;

    // The window's load: the page list, page 0, the lists' entries, every page from the registry.
    void Form_Load();
    // Marks the window as the configuration program's, which the main program refuses to start
    // beside. False when another configurator holds the mark, or when the mark cannot be made
    // (MarkRefusal says which).
    bool TakeMark();
    // Why the last TakeMark failed, as the box says it.
    QString MarkRefusal() const { return m_markRefusal; }
    // The last TakeMark failed because another configurator holds the mark, not for a fault.
    bool AnotherHoldsTheMark() const { return m_anotherHoldsTheMark; }
    // The program's start: the mark taken, damaged settings files kept aside, the window loaded
    // and shown. False, after a box that says why, when it cannot run.
    bool Start();
    // A damaged settings file reads as no settings at all and refuses every write: the pages
    // would open blank and OK would lose the work. As the main program does at its start, each
    // one is kept aside for a fresh one, and one box names the file, what is wrong with it and
    // where it was kept, before the pages show. False (the box says so) when one could not be
    // kept aside: nothing changed on the pages could then be saved.
    bool SetAsideDamagedSettings();

    static QStringList PageNames();
    void HideAllPages();
    void ShowPage(int index);
    int CurrentPage() const { return m_currentPage; }
    QGroupBox* PageFrame(int index) const;
    void FillLists();
    void LoadAllPages();
    // Checks the typed values, then writes every page; False (after the message) when a typed
    // value is refused or a write failed.
    bool SaveAllPages();

    void LoadMonochromatorsPage();
    void SaveMonochromatorsPage();
    void LoadPolarisersPage();
    void SavePolarisersPage();
    void LoadHubPage();
    void SaveHubPage();
    void LoadDAQCardsPage();
    void SaveDAQCardsPage();
    void LoadFocusMountsPage();
    void SaveFocusMountsPage();
    void LoadStirrersPage();
    void SaveStirrersPage();
    void LoadTurretPage();
    void SaveTurretPage();
    void LoadTemperatureControllerPage();
    void SaveTemperatureControllerPage();
    void LoadMicroscopePage();
    void SaveMicroscopePage();

    // Events of the controls.
    void lstComponents_Click();
    void btnMonoAdvanced_Click();
    bool btnOK_Click();
    void btnCancel_Click();
    void UseExc1Arm_Click();
    void UseExc2Arm_Click();
    void BtnCleanMRUs_Click();
    void cmdExtendedEdgeFilters_Click();
    void cmdExtendedEmissionFilters_Click();

    // The fatal close: optionally the "must close" box, then the window closes without saving.
    void KillConfigurator(bool fShowMessageBox = false);

    bool AdvancedFrameShown() const { return m_advancedShown; }
    // True while the control shows a stored value it cannot show (left as it is on OK).
    bool IsHeld(const QWidget* control) const { return m_heldGroup.contains(const_cast<QWidget*>(control)); }
    // The first typed value that OK would refuse, with its refusal; nullptr when all are taken.
    QWidget* RefusedField(QString* refusal) const;

    // Shell.
    QListWidget* lstComponents = nullptr;
    QLabel* picMain = nullptr;
    QWidget* fraIcons = nullptr;
    std::array<QLabel*, PageCount> pic{};
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnMonoAdvanced = nullptr;
    QGroupBox* fraRQMonos = nullptr;
    // Shown while a page holds a stored value it cannot show.
    QLabel* lblHeld = nullptr;

    // Page 0, Monochromators.
    QGroupBox* fraMonos = nullptr;
    std::array<QCheckBox*, 3> chkMonoPresent{};
    std::array<QCheckBox*, 3> chkMonoEnable{};
    std::array<QLineEdit*, 3> txtMonoName{};
    std::array<QLineEdit*, 3> txtMonoGrating{};
    std::array<QLineEdit*, 3> txtMonoDispersion{};
    QCheckBox* chkQuorvanePresent = nullptr;
    QCheckBox* chkQuorvaneEnabled = nullptr;
    QCheckBox* chkTessilon = nullptr;
    // Page 1, Polarisers.
    QGroupBox* fraPolarisers = nullptr;
    std::array<QCheckBox*, 3> chkPolPresent{};
    std::array<QLineEdit*, 3> txtMopolName{};
    std::array<QComboBox*, 3> cboMopolAddr{};
    // Page 2, Hub.
    QGroupBox* fraHub = nullptr;
    QCheckBox* chkHubPresent = nullptr;
    QCheckBox* chkHubEnabled = nullptr;
    QCheckBox* chkMotors = nullptr;
    QCheckBox* chkTACPresent = nullptr;
    QCheckBox* chkBiasAmpPresent = nullptr;
    QCheckBox* chkBVPresent = nullptr;
    QCheckBox* chkTempSensorPresent = nullptr;
    QComboBox* cboHubPort = nullptr;
    QLineEdit* txtTACCalDiscriminator = nullptr;
    // Page 3, DAQ cards.
    QGroupBox* fraDAQCards = nullptr;
    QComboBox* cboDAQCardType = nullptr;
    QCheckBox* chk6602CardPresent = nullptr;
    QCheckBox* chkP7886Present = nullptr;
    QCheckBox* chkP7887Present = nullptr;
    QCheckBox* chkP7888Present = nullptr;
    QCheckBox* chkBiOption = nullptr;
    // Page 4, Focus mounts.
    QGroupBox* fraFocusMounts = nullptr;
    std::array<QCheckBox*, 4> chkFocusMountPresent{};
    std::array<QComboBox*, 4> cboFocusMountAddress{};
    // Page 5, Stirrers.
    QGroupBox* fraStirrers = nullptr;
    std::array<QCheckBox*, 4> chkStirrerPresent{};
    // Page 6, Turret.
    QGroupBox* fraTurret = nullptr;
    QCheckBox* chkTurretPresent = nullptr;
    QLineEdit* txtTurretName = nullptr;
    // Page 7, Temperature controller.
    QGroupBox* fraTemperatureController = nullptr;
    QCheckBox* chkTempControlPresent = nullptr;
    QCheckBox* chkTempControlEnabled = nullptr;
    QComboBox* cboTempControllerType = nullptr;
    QComboBox* cboTempControllerPort = nullptr;
    // Page 8, Microscope.
    QGroupBox* fraMicroscope = nullptr;
    QCheckBox* chkMicroscopePresent = nullptr;
    std::array<QRadioButton*, 2> optMicroStage{};
    QComboBox* cboMicroscopeStagePort = nullptr;
    QComboBox* cboMicroscopeStageBaudRate = nullptr;
    QLineEdit* CWxBacklash = nullptr;
    QLineEdit* CWyBacklash = nullptr;
    QLineEdit* CWzBacklash = nullptr;
    QCheckBox* chkCelvista = nullptr;
    QCheckBox* chkNewVessoryn = nullptr;
    QCheckBox* chkExtendedEdgeFilters = nullptr;
    QCheckBox* chkExtendedEmissionFilters = nullptr;
    QPushButton* cmdExtendedEdgeFilters = nullptr;
    QPushButton* cmdExtendedEmissionFilters = nullptr;
    // Page 9, Utilities.
    QGroupBox* fraUtilities = nullptr;
    QPushButton* UseExc1Arm = nullptr;
    QPushButton* UseExc2Arm = nullptr;
    QPushButton* BtnExportConfig = nullptr;
    QPushButton* BtnCleanMRUs = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Return or Enter that no field takes for its own presses OK, as a dialog's default button
    // would (this window is no QDialog, so Qt does not do it); Escape presses Cancel.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Building (AFConfigurator_Build.cpp).
    void BuildShell();
    void BuildPages();
    void BuildMonochromatorsPage();
    void BuildPolarisersPage();
    void BuildHubPage();
    void BuildDAQCardsPage();
    void BuildFocusMountsPage();
    void BuildStirrersPage();
    void BuildTurretPage();
    void BuildTemperatureControllerPage();
    void BuildMicroscopePage();
    void BuildUtilitiesPage();
    void PlacePages();
    // Tab goes through the page list, the shown page's fields (and the advanced frame below
    // the first page), then OK and Cancel.
    void OrderTabs();
    QCheckBox* NewCheck(QWidget* parent, const QString& caption, const QString& name);
    QComboBox* NewCombo(QWidget* parent, const QString& name, bool editable);
    QLineEdit* NewEdit(QWidget* parent, const QString& name);
    QPushButton* NewButton(QWidget* parent, const QString& caption, const QString& name);

    // Held values.
    void Hold(std::initializer_list<QWidget*> controls);
    void Release(QWidget* control);
    void ReleaseAll();
    void WatchEdits(QWidget* control);
    void ShowHeldNote();

    // Reading and writing one value (AFConfigurator_Pages.cpp).
    QString Get(const QString& section, const QString& key, const QString& defaultText);
    void Put(const QString& section, const QString& key, const QString& text);
    void LoadBool(QCheckBox* box, const QString& section, const QString& key, bool inverted = false);
    void SaveBool(QCheckBox* box, const QString& section, const QString& key, bool inverted = false);
    void LoadText(QLineEdit* edit, const QString& section, const QString& key, const QString& defaultText);
    void SaveText(QLineEdit* edit, const QString& section, const QString& key);
    void LoadTypedText(QLineEdit* edit, const QString& section, const QString& key, const QString& defaultText);
    void SaveTyped(QWidget* control, const QString& section, const QString& key);
    void ShowHeldCombo(QComboBox* combo, std::optional<int> index, const QString& stored);
    void LoadBacklash(QLineEdit* edit, const QString& key);
    void SaveBacklash(QLineEdit* edit, const QString& key);
    // `what` heads the box of failures; `whatNone`, when given, heads it instead where nothing
    // at all was written.
    void ReportFailures(const QString& what, const QString& whatNone = QString());
    bool RunWithReport(const QString& what, const std::function<void()>& work, const QString& whatNone = QString());
    // The check of a typed control's text (grating, dispersion, ports, addresses, backlash ...).
    using TypedCheck = std::function<ConfigValues::Typed(const QString&)>;
    void RegisterChecks();
    void AddCheck(QWidget* control, TypedCheck check);
    static QString ShownText(const QWidget* control);
    ConfigValues::Typed CheckedText(QWidget* control) const;
    void RevealField(QWidget* control);

    int m_currentPage = -1;
    bool m_advancedShown = false;
    bool m_killed = false;
    // Section of the temperature port as loaded (from the stored controller type).
    QString m_tempPortSection;
    QHash<QWidget*, int> m_heldGroup;
    int m_nextHeldGroup = 1;
    QStringList m_failures;
    QStringList m_written;   // what the report's work wrote before it failed
    QButtonGroup* m_stageGroup = nullptr;
    QHash<QWidget*, TypedCheck> m_checks;
    QList<QWidget*> m_checkOrder;
    QString m_markRefusal;
    bool m_anotherHoldsTheMark = false;
};
