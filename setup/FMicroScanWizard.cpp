/*
 * Collects the settings for a microscope scan: whether and when to take a prompt, the prompt and
 * decay presets, filter wheel positions or wavelengths, the output file and the lifetime
 * processing choice. Load reads every value from Settings\Microscope into members and then into
 * the widgets, with m_filling set so the widget handlers do nothing until the widgets agree with
 * the members. Clicks and choices then write the members through the Set* methods. NextStep checks
 * the presets and the file, copies the box values into the members and saves them in one settings
 * write before accepting. Cancel or Escape only sets m_cancel and rejects, so nothing is saved.
 */
#include "FMicroScanWizard.h"
#include "CheckedSpinBox.h"
#include "FFileReplace.h"
#include "FTavorinDetails.h"
#include "ICelvista.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "NumberEntry.h"
#include "Prompt.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Every value the wizard reads or saves lives under this one section.
const QString kMicroScanSection = QStringLiteral("Settings\\Microscope");
// Upper limit of both peak-count presets, prompt and decay: 100,000,000 counts.
constexpr qint32 kMicroScanMaxCounts = 100000000;

// Passes the application title as an extra first argument; MicroScanBool below uses the form
// without it.
double MicroScanNumber(const char* key, double def) {
    return MGlobals::GetSettingNumber(VersionInfo::Title(), kMicroScanSection, QString::fromLatin1(key), def);
}

bool MicroScanBool(const char* key, bool def) { return MGlobals::GetSettingBool(kMicroScanSection, QString::fromLatin1(key), def); }

void MicroScanLog(const QString& text) { MDebug::LogMessage(text, MDebug::Information); }

} // namespace

// Builds the four panels into m_fraPanel[0..3] (prompt, decay, file, processing) and the button
// row, connects the handlers, and calls Load last so that every widget Load touches already
// exists.
FMicroScanWizard::FMicroScanWizard(Surroundings surroundings, QWidget* owner) : QDialog(owner), m_s(std::move(surroundings)) {
    setWindowTitle(QStringLiteral("Microscope Scanning"));
    setObjectName(QStringLiteral("FMicroScanWizard"));
    auto* layout = new QVBoxLayout(this);

    // The white banner.
    auto* banner = new QLabel(QStringLiteral("Microscope scan wizard"), this);
    // Without auto-fill the label's background is not painted, so the white Window colour set
    // below would not show.
    banner->setAutoFillBackground(true);
    QPalette pal = banner->palette();
    pal.setColor(QPalette::Window, Qt::white);
    banner->setPalette(pal);
    QFont bannerFont(QStringLiteral("MS Sans Serif"), 12);
    bannerFont.setBold(true);
    banner->setFont(bannerFont);
    banner->setMargin(10);
    layout->addWidget(banner);

    // Prompt.
    m_fraPanel[0] = new QGroupBox(QStringLiteral("Prompt Parameters:"), this);
    // The prompt runtime preset accepts 1 to 1,000,000, and the peak preset accepts 1 to
    // kMicroScanMaxCounts.
    auto* prompt = new QGridLayout(m_fraPanel[0]);
    m_chkPromptReqd = new QCheckBox(QStringLiteral("Acquire a prompt"), m_fraPanel[0]);
    m_optBefore = new QRadioButton(QStringLiteral("Before decays"), m_fraPanel[0]);
    m_optAfter = new QRadioButton(QStringLiteral("After decays"), m_fraPanel[0]);
    m_lblPromptPresets = new QLabel(QStringLiteral("Acquisition Presets:"), m_fraPanel[0]);
    m_chkRTPrompt = new QCheckBox(QStringLiteral("Runtime:"), m_fraPanel[0]);
    m_chkPeakPrompt = new QCheckBox(QStringLiteral("Peak counts:"), m_fraPanel[0]);
    m_cwRTPrompt = new NumberSpinBox(m_fraPanel[0]);
    m_cwRTPrompt->setRange(1, 1000000);
    m_cwPeakPrompt = new NumberSpinBox(m_fraPanel[0]);
    m_cwPeakPrompt->setRange(1, kMicroScanMaxCounts);
    m_lblPromptWL = new QLabel(QStringLiteral("Wavelength:"), m_fraPanel[0]);
    m_cwPromptWL = new DecimalSpinBox(m_fraPanel[0]);
    m_fraPromptFilters = new QGroupBox(QStringLiteral("Filters:"), m_fraPanel[0]);
    auto* pf = new QGridLayout(m_fraPromptFilters);
    m_cboPromptND = new QComboBox(m_fraPromptFilters);
    m_cboPromptEdge = new QComboBox(m_fraPromptFilters);
    m_cboPromptEmission = new QComboBox(m_fraPromptFilters);
    pf->addWidget(new QLabel(QStringLiteral("ND:")), 0, 0);
    pf->addWidget(m_cboPromptND, 0, 1);
    pf->addWidget(new QLabel(QStringLiteral("Edge:")), 1, 0);
    pf->addWidget(m_cboPromptEdge, 1, 1);
    pf->addWidget(new QLabel(QStringLiteral("Emission:")), 2, 0);
    pf->addWidget(m_cboPromptEmission, 2, 1);
    prompt->addWidget(m_chkPromptReqd, 0, 0, 1, 2);
    prompt->addWidget(m_optBefore, 1, 0);
    prompt->addWidget(m_optAfter, 1, 1);
    prompt->addWidget(m_lblPromptPresets, 2, 0, 1, 2);
    prompt->addWidget(m_chkRTPrompt, 3, 0);
    prompt->addWidget(m_cwRTPrompt, 3, 1);
    prompt->addWidget(m_chkPeakPrompt, 4, 0);
    prompt->addWidget(m_cwPeakPrompt, 4, 1);
    prompt->addWidget(m_lblPromptWL, 5, 0);
    prompt->addWidget(m_cwPromptWL, 5, 1);
    prompt->addWidget(m_fraPromptFilters, 6, 0, 1, 2);
    // Tab goes along each row: a preset, then its value.
    QWidget::setTabOrder(m_chkRTPrompt, m_cwRTPrompt);
    QWidget::setTabOrder(m_cwRTPrompt, m_chkPeakPrompt);
    QWidget::setTabOrder(m_chkPeakPrompt, m_cwPeakPrompt);
    layout->addWidget(m_fraPanel[0]);
    // Gives Before and After the ids 0 and 1; their click handlers store the choice in
    // m_promptBefore directly.
    auto* when = new QButtonGroup(this);
    when->addButton(m_optBefore, 0);
    when->addButton(m_optAfter, 1);

    // Decays.
    m_fraPanel[1] = new QGroupBox(QStringLiteral("Decay Scan Parameters:"), this);
    auto* decay = new QGridLayout(m_fraPanel[1]);
    m_optRuntime = new QRadioButton(QStringLiteral("Runtime:"), m_fraPanel[1]);
    m_optRuntime->setObjectName(QStringLiteral("RuntimeOption"));
    m_optPeak = new QRadioButton(QStringLiteral("Peak counts:"), m_fraPanel[1]);
    m_optPeak->setObjectName(QStringLiteral("PeakOption"));
    // Kept as a member because Load switches its exclusivity off to clear both buttons and then on
    // again.
    m_decayOptions = new QButtonGroup(this);
    m_decayOptions->addButton(m_optRuntime, 0);
    m_decayOptions->addButton(m_optPeak, 1);
    m_cwRTDecay = new DecimalSpinBox(m_fraPanel[1]);
    m_cwPeakDecay = new NumberSpinBox(m_fraPanel[1]);
    m_cwPeakDecay->setRange(1, kMicroScanMaxCounts);
    m_lblDecayWL = new QLabel(QStringLiteral("Wavelength:"), m_fraPanel[1]);
    m_cwDecayWL = new DecimalSpinBox(m_fraPanel[1]);
    m_fraDecayFilters = new QGroupBox(QStringLiteral("Filters:"), m_fraPanel[1]);
    auto* df = new QGridLayout(m_fraDecayFilters);
    m_cboDecayND = new QComboBox(m_fraDecayFilters);
    m_cboDecayEdge = new QComboBox(m_fraDecayFilters);
    m_cboDecayEmission = new QComboBox(m_fraDecayFilters);
    df->addWidget(new QLabel(QStringLiteral("ND:")), 0, 0);
    df->addWidget(m_cboDecayND, 0, 1);
    df->addWidget(new QLabel(QStringLiteral("Edge:")), 1, 0);
    df->addWidget(m_cboDecayEdge, 1, 1);
    df->addWidget(new QLabel(QStringLiteral("Emission:")), 2, 0);
    df->addWidget(m_cboDecayEmission, 2, 1);
    decay->addWidget(new QLabel(QStringLiteral("Acquisition Presets:")), 0, 0, 1, 2);
    decay->addWidget(m_optRuntime, 1, 0);
    decay->addWidget(m_cwRTDecay, 1, 1);
    decay->addWidget(m_optPeak, 2, 0);
    decay->addWidget(m_cwPeakDecay, 2, 1);
    decay->addWidget(m_lblDecayWL, 3, 0);
    decay->addWidget(m_cwDecayWL, 3, 1);
    decay->addWidget(m_fraDecayFilters, 4, 0, 1, 2);
    QWidget::setTabOrder(m_optRuntime, m_cwRTDecay);
    QWidget::setTabOrder(m_cwRTDecay, m_optPeak);
    QWidget::setTabOrder(m_optPeak, m_cwPeakDecay);
    layout->addWidget(m_fraPanel[1]);

    // File.
    m_fraPanel[2] = new QGroupBox(QStringLiteral("Choose Microscope Scan File:"), this);
    auto* file = new QVBoxLayout(m_fraPanel[2]);
    file->addWidget(new QLabel(QStringLiteral("Microscope scan data is saved directly to disk.")));
    file->addWidget(new QLabel(QStringLiteral("Please select a file to save the data to:")));
    m_lblPath = new QLabel(QStringLiteral("No file Selected"), m_fraPanel[2]);
    m_lblPath->setObjectName(QStringLiteral("lblPath"));
    m_lblPath->setWordWrap(true);
    file->addWidget(m_lblPath);
    m_cmdChooseFile = new QPushButton(QStringLiteral("Choose &File"), m_fraPanel[2]);
    auto* fileRow = new QHBoxLayout;
    fileRow->addStretch();
    fileRow->addWidget(m_cmdChooseFile);
    file->addLayout(fileRow);
    layout->addWidget(m_fraPanel[2]);

    // Processing.
    m_fraPanel[3] = new QGroupBox(QStringLiteral("Data processing:"), this);
    auto* processing = new QHBoxLayout(m_fraPanel[3]);
    m_lifetimeCheck = new QCheckBox(QStringLiteral("Lifetime"), m_fraPanel[3]);
    m_lifetimeCheck->setObjectName(QStringLiteral("LifetimeCheck"));
    // Starts disabled; Load enables it only when the mapping mode is not FLIM.
    m_lifetimeCheck->setEnabled(false);
    m_cboLifetimeAlgo = new QComboBox(m_fraPanel[3]);
    // The algorithm is never chosen here: Load sets m_algo in code, so this box stays hidden.
    m_cboLifetimeAlgo->hide();
    processing->addWidget(m_lifetimeCheck);
    processing->addWidget(m_cboLifetimeAlgo);
    processing->addStretch();
    layout->addWidget(m_fraPanel[3]);

    // Buttons.
    auto* buttons = new QHBoxLayout;
    m_cmdTavorin = new QPushButton(QStringLiteral("Set Tavorin details"), this);
    m_cmdTavorin->setObjectName(QStringLiteral("cmdSetTavorinDetails"));
    m_cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cmdNext = new QPushButton(QStringLiteral("Next Step..."), this);
    m_cmdNext->setObjectName(QStringLiteral("StartScan"));
    m_cmdNext->setDefault(true);
    buttons->addWidget(m_cmdTavorin);
    buttons->addStretch();
    buttons->addWidget(m_cmdCancel);
    buttons->addWidget(m_cmdNext);
    layout->addLayout(buttons);
    layout->addStretch();
    // Fixed opening size; the layout can still stretch beyond it.
    resize(443, 634);   // 6645 x 9510 twips

    connect(m_chkPromptReqd, &QCheckBox::clicked, this, [this] { ClickPromptReqd(); });
    connect(m_chkRTPrompt, &QCheckBox::clicked, this, [this] { ClickPromptPreset(); });
    connect(m_chkPeakPrompt, &QCheckBox::clicked, this, [this] { ClickPromptPreset(); });
    connect(m_optRuntime, &QRadioButton::clicked, this, [this] { ClickDecayOption(); });
    connect(m_optPeak, &QRadioButton::clicked, this, [this] { ClickDecayOption(); });
    connect(m_optBefore, &QRadioButton::clicked, this, [this] { SetPromptBeforeDecays(true); });
    connect(m_optAfter, &QRadioButton::clicked, this, [this] { SetPromptBeforeDecays(false); });
    connect(m_lifetimeCheck, &QCheckBox::clicked, this, [this](bool on) { SetProcLifetime(on); });
    // Connects a filter combo to one of the index setters through a member pointer. The setter is
    // skipped while m_filling is true, and for a negative index, so a fill during Load cannot
    // overwrite the saved index.
    const auto list = [this](QComboBox* box, void (FMicroScanWizard::*set)(qint16)) {
        connect(box, qOverload<int>(&QComboBox::activated), this, [this, set](int i) {
            if (!m_filling && i >= 0) (this->*set)(static_cast<qint16>(i));
        });
    };
    list(m_cboPromptND, &FMicroScanWizard::SetPromptNDFilterIndex);
    list(m_cboPromptEdge, &FMicroScanWizard::SetPromptEdgeFilterIndex);
    list(m_cboPromptEmission, &FMicroScanWizard::SetPromptEmissionFilterIndex);
    list(m_cboDecayND, &FMicroScanWizard::SetDecayNDFilterIndex);
    list(m_cboDecayEdge, &FMicroScanWizard::SetDecayEdgeFilterIndex);
    list(m_cboDecayEmission, &FMicroScanWizard::SetDecayEmissionFilterIndex);
    connect(m_cmdChooseFile, &QPushButton::clicked, this, [this] { ChooseFile(); });
    connect(m_cmdNext, &QPushButton::clicked, this, [this] { NextStep(); });
    connect(m_cmdCancel, &QPushButton::clicked, this, [this] { CancelWizard(); });
    connect(m_cmdTavorin, &QPushButton::clicked, this, [this] { SetTavorinDetails(); });
    // Fills the widgets from the settings now; showEvent reloads them each time the wizard is
    // shown again.
    Load();
}

// Only logs; nothing is saved when the wizard closes.
FMicroScanWizard::~FMicroScanWizard() { MDebug::LogMessage(QStringLiteral("FMicroScanWizard.Form_Unload: OK"), MDebug::Information); }

// Read from the settings on each call rather than cached; the value 3 is treated as FLIM
// everywhere in this dialog.
qint32 FMicroScanWizard::MappingMode() const { return static_cast<qint32>(MicroScanNumber("MappingMode", 0)); }

// False when there is no Celvista, so callers fall back to the wavelength controls.
bool FMicroScanWizard::RamanTypeOne() const { return m_s.Celvista && m_s.Celvista->RamanType() == 1; }

// Resets the members from the settings and the widgets from the members. Because a later showEvent
// calls it again, every step must be repeatable: the combos are cleared before filling, and the
// radio buttons are cleared before checking.
void FMicroScanWizard::Load() {
    MicroScanLog(QStringLiteral("FMicroScanWizard.Form_Load: ..."));
    // Stops ClickPromptReqd and the combo handlers from writing half-loaded widget states back
    // into the members; it is cleared near the end.
    m_filling = true;
    m_cancel = false;
    // The values.
    m_acquirePrompt = MicroScanBool("GetPrompt", false);
    m_promptBefore = MicroScanBool("PromptBeforeDecays", false);
    m_rtPrompt = static_cast<qint32>(MicroScanNumber("RTPresetPrompt", 0));
    m_peakPrompt = static_cast<qint32>(MicroScanNumber("PeakPresetPrompt", 0));
    m_promptND = static_cast<qint16>(MicroScanNumber("PromptNDFilter", 0));
    m_promptEdge = static_cast<qint16>(MicroScanNumber("PromptEdgeFilter", 0));
    m_promptEmission = static_cast<qint16>(MicroScanNumber("PromptEmissionFilter", 0));
    m_promptWL = static_cast<float>(MicroScanNumber("PromptWavelength", 0));
    m_rtDecay = static_cast<float>(MicroScanNumber("RTPresetDecay", 0));
    m_peakDecay = static_cast<qint32>(MicroScanNumber("PeakPresetDecay", 0));
    m_decayND = static_cast<qint16>(MicroScanNumber("DecayNDFilter", 0));
    m_decayEdge = static_cast<qint16>(MicroScanNumber("DecayEdgeFilter", 0));
    m_decayEmission = static_cast<qint16>(MicroScanNumber("DecayEmissionFilter", 0));
    m_decayWL = static_cast<float>(MicroScanNumber("DecayWavelength", 0));
    m_procLifetime = MicroScanBool("ProcLifetime", false);
    m_procIntensity = MicroScanBool("ProcIntensity", false);
    m_procRsquare = MicroScanBool("ProcRsquare", false);
    m_algo = MGlobals::GetSetting(VersionInfo::Title(), kMicroScanSection, QStringLiteral("LifetimeAlgo"), QStringLiteral("centroid"));
    // Always true after Load; nothing shown here changes it.
    m_singlePrompt = true;

    // The decay's run time: sweeps in Fast MCS mapping, the dwell per point in FLIM.
    const qint32 mapping = MappingMode();
    const bool flim = mapping == 3;
    // Fast MCS mapping takes precedence over FLIM for the runtime box: sweeps are whole numbers
    // from 1 to 1,000,000, even when the mapping mode is 3. FLIM still forces the runtime option
    // below.
    if (m_s.FastMcsMapping) {
        m_chkRTPrompt->setText(QStringLiteral("Number of sweeps:"));
        m_optRuntime->setText(QStringLiteral("Number of sweeps:"));
        m_cwRTPrompt->setSuffix(QString());
        m_cwRTDecay->setDecimals(0);
        m_cwRTDecay->setRange(1, 1000000);
        m_cwRTDecay->setSingleStep(1);
        m_cwRTDecay->setSuffix(QString());
    } else {
        m_chkRTPrompt->setText(QStringLiteral("Runtime:"));
        m_optRuntime->setText(QStringLiteral("Runtime:"));
        m_cwRTPrompt->setSuffix(QStringLiteral(" s"));
        m_cwRTDecay->setSuffix(QStringLiteral(" s"));
        if (flim) {
            m_cwRTDecay->setDecimals(3);
            // In FLIM the runtime is the dwell per point, 5 ms to 1 s in 1 ms steps.
            m_cwRTDecay->setRange(0.005, 1);
            m_cwRTDecay->setSingleStep(0.001);
        } else {
            m_cwRTDecay->setDecimals(1);
            m_cwRTDecay->setRange(1, 1000000);
            m_cwRTDecay->setSingleStep(1);
        }
    }
    m_chkPromptReqd->setEnabled(true);
    m_chkPromptReqd->setChecked(m_acquirePrompt);
    m_chkRTPrompt->setChecked(m_rtPrompt != 0);
    m_chkPeakPrompt->setChecked(m_peakPrompt != 0);
    m_cwRTPrompt->setValue(m_rtPrompt);
    m_cwPeakPrompt->setValue(m_peakPrompt);
    // A saved runtime outside the new range shows as the minimum rather than being clamped. For
    // example, 5 s saved and then a switch to FLIM (maximum 1) shows 0.005; a saved 0 outside FLIM
    // shows 1.
    const bool within = m_rtDecay >= m_cwRTDecay->minimum() && m_rtDecay <= m_cwRTDecay->maximum();
    m_cwRTDecay->setValue(within ? m_rtDecay : m_cwRTDecay->minimum());
    m_cwPeakDecay->setValue(m_peakDecay);
    // An exclusive group will not let its checked button be unchecked, so exclusivity is switched
    // off to clear both buttons and switched back on.
    m_decayOptions->setExclusive(false);
    m_optRuntime->setChecked(false);
    m_optPeak->setChecked(false);
    m_decayOptions->setExclusive(true);
    // When both presets are non-zero, Peak is checked last and wins. When both are zero, neither
    // is checked, so ClickDecayOption disables both boxes and NextStep refuses until the user
    // picks one.
    if (m_rtDecay != 0.0F) m_optRuntime->setChecked(true);
    if (m_peakDecay != 0) m_optPeak->setChecked(true);   // the later choice wins
    // FLIM sweeps the rows at a speed set by the dwell time: a peak preset cannot end a point.
    if (flim) m_optRuntime->setChecked(true);
    (m_promptBefore ? m_optBefore : m_optAfter)->setChecked(true);
    // In FLIM the Peak option and the whole processing panel are disabled; outside FLIM the
    // lifetime box follows the saved choice.
    m_optPeak->setEnabled(!flim);
    m_fraPanel[3]->setEnabled(!flim);
    if (!flim) {
        m_lifetimeCheck->setEnabled(true);
        m_lifetimeCheck->setChecked(m_procLifetime);
    }
    // Brings the decay boxes' enabled state in line with whichever radio button the steps above
    // left checked.
    ClickDecayOption();
    // Hidden after every load, so SetTavorinDetails is reachable only if other code shows the
    // button again.
    m_cmdTavorin->hide();

    // The Raman microscope: wheels on type 1, wavelengths on the others.
    const qint32 type = m_s.Celvista ? m_s.Celvista->RamanType() : -1;
    // Cleared on every load so that repeated loads do not append duplicate items; a combo is
    // enabled again only in FillWheel, and only when its wheel reports filters.
    for (QComboBox* box : {m_cboPromptND, m_cboPromptEdge, m_cboPromptEmission, m_cboDecayND, m_cboDecayEdge, m_cboDecayEmission}) {
        box->clear();
        box->setEnabled(false);
    }
    if (m_s.Celvista && type != 1) {
        const double lo = m_s.Celvista->MinPos(), hi = m_s.Celvista->MaxPos();
        // std::max keeps the range valid when the reported maximum is below the minimum: the range
        // then collapses to the single value lo.
        for (QDoubleSpinBox* wl : {m_cwPromptWL, m_cwDecayWL}) wl->setRange(lo, std::max(lo, hi));
    } else {
        for (QDoubleSpinBox* wl : {m_cwPromptWL, m_cwDecayWL}) wl->setRange(0, 2000);
    }
    // The box clamps a saved wavelength to its range. The member keeps the saved value until
    // NextStep copies the box back, which it does only for RamanType 0.
    m_cwPromptWL->setValue(m_promptWL);
    m_cwDecayWL->setValue(m_decayWL);
    // Type 1 has three wheels, ND, edge and emission; each fills its prompt and decay combos and
    // selects the saved positions.
    if (type == 1) {
        ICelvista* cv = m_s.Celvista;
        FillWheel(m_cboPromptND, m_cboDecayND, cv->NumberOfFilters(), [cv](qint32 i) { return cv->FilterWheelItemName(i); },
                  m_promptND, m_decayND, [cv] { return cv->FilterIndex(); });
        FillWheel(m_cboPromptEdge, m_cboDecayEdge, cv->NumberOfEdgeFilters(), [cv](qint32 i) { return cv->EdgeFilterName(i); },
                  m_promptEdge, m_decayEdge, [cv] { return cv->ActiveEdgeFilterIndex(); });
        FillWheel(m_cboPromptEmission, m_cboDecayEmission, cv->NumberOfEmissionFilters(),
                  [cv](qint32 i) { return cv->EmissionFilterItemName(i); }, m_promptEmission, m_decayEmission,
                  [cv] { return cv->ActiveEmissionFilterIndex(); });
    }
    // The file name is not read from the settings; it survives reloads only as a member, and the
    // label keeps its earlier text when the name is empty.
    if (!m_fileName.isEmpty()) m_lblPath->setText(m_fileName);
    const bool wheels = type == 1;
    const bool wavelengths = m_s.Celvista && type != 1;
    m_fraPromptFilters->setVisible(wheels);
    m_fraDecayFilters->setVisible(wheels);
    // The wavelength rows show only with a Celvista whose type is not 1, the opposite case to the
    // filter frames.
    for (QWidget* wl : std::initializer_list<QWidget*>{m_lblPromptWL, m_cwPromptWL, m_lblDecayWL, m_cwDecayWL}) wl->setVisible(wavelengths);
    m_filling = false;
    // Called after m_filling is cleared because it returns at once while filling. It copies the
    // prompt checkbox into m_acquirePrompt and sets which prompt controls are enabled.
    ClickPromptReqd();
    // The program's choice, not the user's: Start saves it as the program's record.
    m_algo = QStringLiteral("centroid");
    // What the wizard opens on is what Start saves unless the user changes it.
    for (const auto& [key, value] : SettingValues()) m_opened.Shown(kMicroScanSection, QString::fromLatin1(key), value);
    MicroScanLog(QStringLiteral("FMicroScanWizard.Form_Load: OK"));
}

// Adds count names to both combos and selects the saved positions. For example, with count 6, a
// saved index of 7 or -1 falls back to current(), say 2, while a saved 3 is kept.
void FMicroScanWizard::FillWheel(QComboBox* prompt, QComboBox* decay, qint32 count, const std::function<QString(qint32)>& name,
                                 qint16& promptIndex, qint16& decayIndex, const std::function<qint32()>& current) {
    // A wheel with no filters leaves both combos empty and disabled, as Load left them.
    if (count <= 0) return;
    // Restores the caller's flag instead of clearing it, so a call from inside Load leaves
    // m_filling still true afterwards.
    const bool was = m_filling;
    m_filling = true;
    for (QComboBox* box : {prompt, decay}) {
        box->setEnabled(true);
        for (qint32 i = 0; i < count; ++i) box->addItem(name(i));
    }
    // A saved position the wheel does not have gives way to where the wheel is.
    const qint32 now = current();
    prompt->setCurrentIndex(promptIndex < count && promptIndex >= 0 ? promptIndex : now);
    decay->setCurrentIndex(decayIndex < count && decayIndex >= 0 ? decayIndex : now);
    m_filling = was;
}

// The first show skips Load because the constructor already ran it; every later show starts again
// from the saved settings, dropping any values that were not saved.
void FMicroScanWizard::showEvent(QShowEvent* event) {
    // Every opening starts from the settings; the first was loaded when the wizard was made.
    if (m_shownOnce) Load();
    m_shownOnce = true;
    QDialog::showEvent(event);
}

// Stores the prompt checkbox state, enables or disables the prompt's option and preset controls
// with it, and then lets ClickPromptPreset set the value boxes. It also resets the lifetime
// checkbox to m_procLifetime, enabled unless the mapping mode is FLIM.
void FMicroScanWizard::ClickPromptReqd() {
    if (m_filling) return;
    SetAcquirePrompt(m_chkPromptReqd->isChecked());
    const bool on = m_acquirePrompt;
    for (QWidget* w : std::initializer_list<QWidget*>{m_optBefore, m_optAfter, m_lblPromptPresets, m_chkRTPrompt, m_chkPeakPrompt})
        w->setEnabled(on);
    ClickPromptPreset();
    m_lifetimeCheck->setChecked(m_procLifetime);
    m_lifetimeCheck->setEnabled(MappingMode() != 3);
    // The prompt's filter frame is enabled with the prompt on a type 1 Celvista; the prompt
    // wavelength row is enabled with it in every other case.
    if (RamanTypeOne()) {
        m_fraPromptFilters->setEnabled(on);
    } else {
        m_lblPromptWL->setEnabled(on);
        m_cwPromptWL->setEnabled(on);
    }
}

// A value box is enabled only when its preset checkbox is enabled and checked and a prompt is
// required; a stored positive preset is then put back into the box.
void FMicroScanWizard::ClickPromptPreset() {
    const bool rt = m_chkRTPrompt->isEnabled() && m_chkRTPrompt->isChecked() && m_chkPromptReqd->isChecked();
    const bool peak = m_chkPeakPrompt->isEnabled() && m_chkPeakPrompt->isChecked() && m_chkPromptReqd->isChecked();
    m_cwRTPrompt->setEnabled(rt);
    m_cwPeakPrompt->setEnabled(peak);
    if (rt && m_rtPrompt > 0) m_cwRTPrompt->setValue(m_rtPrompt);
    if (peak && m_peakPrompt > 0) m_cwPeakPrompt->setValue(m_peakPrompt);
}

// Each decay value box is usable only while its radio button is checked, which is how NextStep
// later tells which presets are active.
void FMicroScanWizard::ClickDecayOption() {
    m_cwRTDecay->setEnabled(m_optRuntime->isChecked());
    m_cwPeakDecay->setEnabled(m_optPeak->isChecked());
}

// Asks for a .evq file to save into; a cancel, an empty name, a declined replace, an unreplaceable
// target or an exception all leave the earlier choice unchanged.
void FMicroScanWizard::ChooseFile() {
    Ui::Prompt& prompt = Ui::Prompt::Current();
    Ui::FileRequest request;
    request.Title = QStringLiteral("Choose Microscope Scan filename");
    request.FileName = QStringLiteral("MICROSCOPE Measurement");
    request.Filter = QStringLiteral("EVQ Files (*.evq)|*.evq");
    request.DefaultExt = QStringLiteral(".evq");
    request.Flags = Ui::HideReadOnly;
    try {
        const std::optional<QString> chosen = prompt.SaveFile(request);
        if (!chosen || chosen->isEmpty()) return;   // cancelled: nothing changes
        // An existing file needs the user's consent through FFileReplace before it is taken.
        if (QFileInfo(*chosen).exists()) {
            FFileReplace replace(this);
            replace.TargetFilename = *chosen;
            prompt.ShowModal(replace);
            if (!replace.Yes) return;
            // The old file stays until the scan's new file is complete and replaces it; a folder
            // cannot be replaced by it, and the earlier choice stays.
            if (FFileReplace::RefuseUnreplaceable(*chosen, request.Title, QStringLiteral("FMicroScanWizard"))) return;
        }
        // Stores the name and shows it in the path label.
        SetFileName(*chosen);
    } catch (const std::exception&) {
        // Any failure of the choice ends it without a message.
    }
}

// Commits typed text first so the spin boxes hold what the user sees. A disabled box counts as
// preset 0: with the runtime box enabled at 10 and the peak box disabled, the prompt presets
// become 10 and 0. Returns false without closing on any refusal.
bool FMicroScanWizard::NextStep() {
    if (!NumberEntry::CommitFields(this)) return false;
    Ui::Prompt& prompt = Ui::Prompt::Current();
    // When no prompt is taken, the stored prompt presets are kept unchanged and saved again as
    // they were.
    qint32 rtPrompt = m_rtPrompt, peakPrompt = m_peakPrompt;
    if (m_acquirePrompt) {
        rtPrompt = m_cwRTPrompt->isEnabled() ? m_cwRTPrompt->value() : 0;
        peakPrompt = m_cwPeakPrompt->isEnabled() ? m_cwPeakPrompt->value() : 0;
        if (rtPrompt == 0 && peakPrompt == 0) {
            prompt.MsgBox(QStringLiteral("You must select at least one prompt preset to be active."), Ui::OKOnly,
                          QStringLiteral("Prompt Parameters"));
            return false;
        }
    }
    const float rtDecay = m_cwRTDecay->isEnabled() ? static_cast<float>(m_cwRTDecay->value()) : 0.0F;
    const qint32 peakDecay = m_cwPeakDecay->isEnabled() ? m_cwPeakDecay->value() : 0;
    // Both decay presets are summed as a double, so the check fails only when both are zero, for
    // example runtime disabled and peak disabled.
    if (static_cast<double>(rtDecay) + peakDecay == 0.0) {
        prompt.MsgBox(QStringLiteral("You must select at least one decay preset to be active."), Ui::OKOnly,
                      QStringLiteral("Decay Parameters"));
        return false;
    }
    // The presets reach the members only after both checks pass, so a refused preset check leaves
    // them as they were.
    m_rtPrompt = rtPrompt;
    m_peakPrompt = peakPrompt;
    m_rtDecay = rtDecay;
    m_peakDecay = peakDecay;
    // The wavelength boxes are copied back only for RamanType 0; any other type, or no Celvista,
    // keeps the loaded wavelengths.
    if (m_s.Celvista && m_s.Celvista->RamanType() == 0) {
        m_promptWL = static_cast<float>(m_cwPromptWL->value());
        m_decayWL = static_cast<float>(m_cwDecayWL->value());
    }
    m_cancel = false;
    // This check comes after the presets were already stored, so a refusal here keeps the new
    // presets in the members but does not write them to the settings.
    if (m_fileName.isEmpty()) {
        prompt.MsgBox(QStringLiteral("You must choose a file to save the data to before proceeding."), Ui::OKOnly,
                      QStringLiteral("Microscope Scan Measurement"));
        return false;
    }
    // The name taken earlier (or brought back from the last scan) may have become a folder
    // since: the scan would measure every point and then find it could not be saved there.
    if (FFileReplace::RefuseUnreplaceable(m_fileName, QStringLiteral("Microscope Scan Measurement"), QStringLiteral("FMicroScanWizard")))
        return false;
    {
        // Start's saves are one write of the settings; what the user left as the wizard showed it
        // is the program's record (held without a box where the settings may not be written).
        MGlobals::OneSettingsWrite write;
        // Gives m_opened the current value of every key, the same list Load registered as shown,
        // and End closes the single write before the dialog is accepted.
        for (const auto& [key, value] : SettingValues()) m_opened.Save(kMicroScanSection, QString::fromLatin1(key), value);
        write.End();
    }
    done(QDialog::Accepted);
    return true;
}

// Lists all 18 keys Load reads, paired with the current members. Booleans and floats go through
// Vb::CStr, while integers and the algorithm name go in as they are; Load and NextStep use this
// one list, so their keys always match.
std::vector<std::pair<const char*, QVariant>> FMicroScanWizard::SettingValues() const {
    return {{"GetPrompt", Vb::CStr(m_acquirePrompt)},
            {"RTPresetPrompt", m_rtPrompt},
            {"PeakPresetPrompt", m_peakPrompt},
            {"PromptBeforeDecays", Vb::CStr(m_promptBefore)},
            {"PromptEdgeFilter", m_promptEdge},
            {"PromptEmissionFilter", m_promptEmission},
            {"PromptNDFilter", m_promptND},
            {"PromptWavelength", Vb::CStr(m_promptWL)},
            {"RTPresetDecay", Vb::CStr(m_rtDecay)},
            {"PeakPresetDecay", m_peakDecay},
            {"DecayEdgeFilter", m_decayEdge},
            {"DecayEmissionFilter", m_decayEmission},
            {"DecayNDFilter", m_decayND},
            {"DecayWavelength", Vb::CStr(m_decayWL)},
            {"ProcLifetime", Vb::CStr(m_procLifetime)},
            {"ProcIntensity", Vb::CStr(m_procIntensity)},
            {"ProcRsquare", Vb::CStr(m_procRsquare)},
            {"LifetimeAlgo", m_algo}};
}

// m_cancel lets the caller tell a cancel apart from an acceptance; no settings are written.
void FMicroScanWizard::CancelWizard() {
    m_cancel = true;
    done(QDialog::Rejected);
}

// Escape and the window's close button go through CancelWizard too, so m_cancel is set for every
// rejection.
void FMicroScanWizard::reject() { CancelWizard(); }

// Opens the details dialog modally through the current prompt; the wizard's own values are not
// touched.
void FMicroScanWizard::SetTavorinDetails() {
    FTavorinDetails details(this);
    Ui::Prompt::Current().ShowModal(details);
}

// ---- Property writes: held in the wizard; Start saves them.

void FMicroScanWizard::SetAcquirePrompt(bool on) { m_acquirePrompt = on; }
// Like every setter below, this only stores the value; only NextStep writes the settings.
void FMicroScanWizard::SetPromptBeforeDecays(bool before) { m_promptBefore = before; }
void FMicroScanWizard::SetRTPresetPrompt(qint32 seconds) { m_rtPrompt = seconds; }
void FMicroScanWizard::SetPeakPresetPrompt(qint32 counts) { m_peakPrompt = counts; }
void FMicroScanWizard::SetPromptNDFilterIndex(qint16 index) { m_promptND = index; }
void FMicroScanWizard::SetPromptEdgeFilterIndex(qint16 index) { m_promptEdge = index; }
void FMicroScanWizard::SetPromptEmissionFilterIndex(qint16 index) { m_promptEmission = index; }
void FMicroScanWizard::SetRTPresetDecay(float seconds) { m_rtDecay = seconds; }
void FMicroScanWizard::SetPeakPresetDecay(qint32 counts) { m_peakDecay = counts; }
void FMicroScanWizard::SetDecayNDFilterIndex(qint16 index) { m_decayND = index; }
void FMicroScanWizard::SetDecayEdgeFilterIndex(qint16 index) { m_decayEdge = index; }
void FMicroScanWizard::SetDecayEmissionFilterIndex(qint16 index) { m_decayEmission = index; }
void FMicroScanWizard::SetProcLifetime(bool on) { m_procLifetime = on; }
void FMicroScanWizard::SetProcIntensity(bool on) { m_procIntensity = on; }
void FMicroScanWizard::SetProcRsquare(bool on) { m_procRsquare = on; }
// An empty path clears the stored name but leaves the label showing the previous text.
void FMicroScanWizard::SetFileName(const QString& path) {
    m_fileName = path;
    if (!path.isEmpty()) m_lblPath->setText(path);
}
