/*
 * Runs a three-step wizard that gathers prompt settings, decay scan settings and an output file
 * for a TRES measurement, and keeps the choices in the settings store. The three group boxes share
 * one stacked widget. ShowPanel fills the chosen step from member values, arranges buttons and
 * focus, and records through m_shown what the step offered. NextClick commits and checks the
 * visible step's fields into the members before moving on, and BackClick steps back without
 * checking. StartScanClick needs a chosen file, then writes every member to the store and accepts.
 * The device interface, which may be null, decides which options are enabled and the scan
 * wavelength limits.
 */
#include "FTRESWizard.h"
#include "DialogBanner.h"
#include "ErrorBoundary.h"
#include "CheckedSpinBox.h"
#include "FFileReplace.h"
#include "IDevices.h"
#include "MDebug.h"
#include "MFile.h"
#include "MGlobalsFatal.h"
#include "MGlobalsSettings.h"
#include "NumberEntry.h"
#include "Prompt.h"
#include "TabOrder.h"
#include "TresDataSet.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

using MDebug::Log;

namespace {

// The same group name as the slice dialog; every key of this wizard is read and written under it.
const QString kTresWizardSection = QStringLiteral("Settings\\TRES");
// Identifiers handed to the device interface to ask whether a device is registered and where it
// stands; m_scanMono holds one of the two emission ones.
constexpr qint32 kTresExMonoDf = 1;
constexpr qint32 kTresEm1Df = 2;
constexpr qint32 kTresEm2Df = 3;
constexpr qint32 kTresTurretDf = 7;

// Reads one key of the section through the ShownSettings object, with fallback passed as the
// default.
QString TresSetting(ShownSettings& shown, const char* key, const QVariant& fallback) {
    return shown.Read(kTresWizardSection, QString::fromLatin1(key), fallback);
}

// A whole number of the store; a text beyond the value's width keeps the default.
template <class T>
T TresWholeSetting(ShownSettings& shown, const char* key, T fallback) {
    // The half-unit margins keep values that round into T. For qint16, 32767.4 passes and 32767.5
    // falls back. A NaN fails both comparisons and also gives the fallback.
    const double v = Vb::Val(TresSetting(shown, key, fallback));
    if (!(v >= std::numeric_limits<T>::min() - 0.5 && v < std::numeric_limits<T>::max() + 0.5)) return fallback;
    return static_cast<T>(Vb::CLng(v));
}

// Booleans go through ReadBool, so their stored text form is that object's concern, not this
// file's.
bool TresBoolSetting(ShownSettings& shown, const char* key, bool fallback) {
    return shown.ReadBool(kTresWizardSection, QString::fromLatin1(key), fallback);
}

// Every number field of the wizard is made here as a NumberSpinBox with limits, unit suffix and a
// minimum width, and returned as a plain QSpinBox.
QSpinBox* TresField(QWidget* parent, const char* name, int min, int max, const QString& suffix) {
    auto* box = new NumberSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(min, max);
    box->setSuffix(suffix);
    box->setMinimumWidth(110);
    return box;
}

// Sets the object name and hands the widget back, so creation, naming and assignment fit in one
// expression.
template <class W>
W* TresNamed(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

// m_cancel starts false; the banner's text label is taken over as lblInfo, and the step counter is
// added to the banner only when its layout is a box layout.
FTRESWizard::FTRESWizard(IDevices* devices, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      m_devices(devices) {
    Log(QStringLiteral("FTRESWizard.Form_Load: ..."));
    setObjectName(QStringLiteral("FTRESWizard"));
    setWindowTitle(QStringLiteral("TRES Wizard"));
    m_cancel = false;

    // The white band: icon, step and explanation.
    QFrame* banner = MakeDialogBanner(this, QStringLiteral(":/icons/tools/Start.svg"), QString());
    lblInfo = banner->findChild<QLabel*>(QStringLiteral("lblBanner"));
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);
    lblStep = TresNamed(new QLabel(QStringLiteral("1 of 3"), banner), "lblStep");
    lblStep->setAlignment(Qt::AlignRight | Qt::AlignTop);
    if (auto* row = qobject_cast<QBoxLayout*>(banner->layout())) row->addWidget(lblStep);

    // Panel order follows the steps: step n is always fraPanel[n - 1] in ShowPanel and NextClick.
    const char* titles[3] = {"Prompt Parameters:", "Decay Scan Parameters:", "Choose TRES File:"};
    // The three panels share one place, so the window keeps its size from step to step.
    m_panels = new QStackedWidget(this);
    for (int i = 0; i < 3; ++i) {
        fraPanel[static_cast<size_t>(i)] = new QGroupBox(QString::fromLatin1(titles[i]), m_panels);
        fraPanel[static_cast<size_t>(i)]->setObjectName(QStringLiteral("fraPanel%1").arg(i));
        m_panels->addWidget(fraPanel[static_cast<size_t>(i)]);
    }
    BuildPromptPanel(fraPanel[0]);
    BuildDecayPanel(fraPanel[1]);
    BuildFilePanel(fraPanel[2]);

    const char* captions[4] = {"&Cancel", "< &Back", "&Next >", "&Start Scan"};
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Button indexes match cmdButton_Click: 0 Cancel, 1 Back, 2 Next, 3 Start Scan. The lambda
    // captures i by value so each button keeps its own index.
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(captions[i]), this);
        b->setObjectName(QStringLiteral("cmdButton%1").arg(i));
        cmdButton[static_cast<size_t>(i)] = b;
        // The buttons are entries from the window system: a device that fails while a step is
        // shown is reported and the wizard stays open where it was.
        connect(b, &QPushButton::clicked, this,
                [this, i] { ErrorBoundary::Run(QStringLiteral("FTRESWizard.cmdButton_Click"), [&] { cmdButton_Click(i); }); });
    }
    // "&Start Scan" takes the place of "&Next >".
    buttons->addWidget(cmdButton[0]);
    buttons->addSpacing(12);
    buttons->addWidget(cmdButton[1]);
    buttons->addWidget(cmdButton[2]);
    buttons->addWidget(cmdButton[3]);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 6, 10, 0);
    body->addWidget(m_panels);
    body->addStretch();
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(banner);
    layout->addLayout(body, 1);
    // 7680 x 5385 twips.
    setMinimumSize(512, 359);

    // Members are loaded before the first ShowPanel, which fills step 1 from them.
    LoadSettings();
    ShowPanel(1);
    Log(QStringLiteral("FTRESWizard.Form_Load: OK"));
}

FTRESWizard::~FTRESWizard() { Log(QStringLiteral("FTRESWizard.Form_Unload: OK")); }

// The prompt mode options start greyed; PromptReqdClick enables them along with the prompt box.
void FTRESWizard::BuildPromptPanel(QGroupBox* panel) {
    chkPromptReqd = TresNamed(new QCheckBox(QStringLiteral("Acquire a prompt"), panel), "chkPromptReqd");
    lblPromptWavelength = TresNamed(new QLabel(QStringLiteral("At:"), panel), "lblPromptWavelength");
    cwPromptWavelength = TresField(panel, "cwPromptWavelength", 0, 800, QStringLiteral(" nm"));
    optPromptMode[0] = TresNamed(new QRadioButton(QStringLiteral("Single prompt"), panel), "optPromptMode0");
    optPromptMode[1] = TresNamed(new QRadioButton(QStringLiteral("Multiple, matched prompts"), panel), "optPromptMode1");
    for (QRadioButton* o : optPromptMode) o->setEnabled(false);
    lblPromptPresets = TresNamed(new QLabel(QStringLiteral("Acquisition Presets:"), panel), "lblPromptPresets");
    chkRTPresetPrompt = TresNamed(new QCheckBox(QStringLiteral("Runtime:"), panel), "chkRTPresetPrompt");
    cwRTPresetPrompt = TresField(panel, "cwRTPresetPrompt", 1, 3600, QStringLiteral(" secs"));
    cwRTPresetPrompt->setValue(1);
    chkPeakPresetPrompt = TresNamed(new QCheckBox(QStringLiteral("Peak counts:"), panel), "chkPeakPresetPrompt");
    cwPeakPresetPrompt = TresField(panel, "cwPeakPresetPrompt", 1, 16000000, QString());
    cwPeakPresetPrompt->setValue(10000);
    lblTurretPrompt = TresNamed(new QLabel(QStringLiteral("Motorised Sample Turret:"), panel), "lblTurretPrompt");
    lblPromptPos = TresNamed(new QLabel(QStringLiteral("Scatter position:"), panel), "lblPromptPos");
    cwPromptPos = TresField(panel, "cwPromptPos", 1, 4, QString());
    cwPromptPos->setValue(1);
    // Never shown: the prompt wavelength is typed into its own field.
    cmdChangeMono = TresNamed(new QPushButton(QStringLiteral("Change"), panel), "cmdChangeMono");
    cmdChangeMono->hide();

    auto* grid = new QGridLayout(panel);
    grid->addWidget(chkPromptReqd, 0, 0, 1, 2);
    grid->addWidget(lblPromptWavelength, 0, 2, Qt::AlignRight);
    grid->addWidget(cwPromptWavelength, 0, 3);
    grid->addWidget(optPromptMode[0], 1, 0, 1, 2);
    grid->addWidget(optPromptMode[1], 2, 0, 1, 2);
    grid->addWidget(lblPromptPresets, 3, 0, 1, 2);
    grid->addWidget(chkRTPresetPrompt, 4, 0);
    grid->addWidget(cwRTPresetPrompt, 4, 1);
    grid->addWidget(chkPeakPresetPrompt, 5, 0);
    grid->addWidget(cwPeakPresetPrompt, 5, 1);
    grid->addWidget(lblTurretPrompt, 3, 2, 1, 2);
    grid->addWidget(lblPromptPos, 4, 2, Qt::AlignRight);
    grid->addWidget(cwPromptPos, 4, 3);
    grid->setColumnStretch(1, 1);

    // Connected to clicked, not toggled, so the setChecked in ShowPanel does not run
    // PromptReqdClick; ShowPanel calls it by hand instead.
    connect(chkPromptReqd, &QCheckBox::clicked, this,
            [this] { ErrorBoundary::Run(QStringLiteral("FTRESWizard.chkPromptReqd_Click"), [this] { PromptReqdClick(); }); });
    // The preset boxes only switch their fields on and off; the values are taken in NextClick.
    connect(chkRTPresetPrompt, &QCheckBox::toggled, this, &FTRESWizard::PromptPresetsFollow);
    connect(chkPeakPresetPrompt, &QCheckBox::toggled, this, &FTRESWizard::PromptPresetsFollow);
    // Radio clicks write m_singlePrompt at once, unlike the other fields, which are taken in
    // NextClick.
    connect(optPromptMode[0], &QRadioButton::clicked, this, [this] { m_singlePrompt = true; });
    connect(optPromptMode[1], &QRadioButton::clicked, this, [this] { m_singlePrompt = false; });
}

void FTRESWizard::BuildDecayPanel(QGroupBox* panel) {
    auto* lblMono = new QLabel(QStringLiteral("Scan Monochromator:"), panel);
    optScanMono[0] = TresNamed(new QRadioButton(QStringLiteral("Emission Monochromator 1"), panel), "optScanMono0");
    optScanMono[1] = TresNamed(new QRadioButton(QStringLiteral("Emission Monochromator 2"), panel), "optScanMono1");
    auto* lblWavelengths = new QLabel(QStringLiteral("Scan wavelengths:"), panel);
    // 0 to 800 are first limits; ShowPanel narrows both fields to the scanned monochromator's
    // positions when it is registered.
    cwStart = TresField(panel, "cwStart", 0, 800, QStringLiteral(" nm"));
    cwStop = TresField(panel, "cwStop", 0, 800, QStringLiteral(" nm"));
    cwInc = TresField(panel, "cwInc", 1, 100, QStringLiteral(" nm"));
    cwInc->setValue(1);
    auto* lblPresets = new QLabel(QStringLiteral("Acquisition Presets:"), panel);
    chkRTPresetDecay = TresNamed(new QCheckBox(QStringLiteral("Runtime:"), panel), "chkRTPresetDecay");
    cwRTPresetDecay = TresField(panel, "cwRTPresetDecay", 1, 3600, QStringLiteral(" secs"));
    cwRTPresetDecay->setValue(1);
    chkPeakPresetDecay = TresNamed(new QCheckBox(QStringLiteral("Peak counts:"), panel), "chkPeakPresetDecay");
    cwPeakPresetDecay = TresField(panel, "cwPeakPresetDecay", 1, 16000000, QString());
    cwPeakPresetDecay->setValue(10000);
    lblTurretDecay = TresNamed(new QLabel(QStringLiteral("Motorised Sample Turret:"), panel), "lblTurretDecay");
    lblDecayPos = TresNamed(new QLabel(QStringLiteral("Sample position:"), panel), "lblDecayPos");
    cwDecayPos = TresField(panel, "cwDecayPos", 1, 4, QString());
    cwDecayPos->setValue(1);

    auto* grid = new QGridLayout(panel);
    grid->addWidget(lblMono, 0, 0, 1, 2);
    grid->addWidget(optScanMono[0], 1, 0, 1, 2);
    grid->addWidget(optScanMono[1], 2, 0, 1, 2);
    grid->addWidget(lblWavelengths, 0, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Start Wavelength:"), panel), 1, 2, Qt::AlignRight);
    grid->addWidget(cwStart, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Stop Wavelength:"), panel), 2, 2, Qt::AlignRight);
    grid->addWidget(cwStop, 2, 3);
    grid->addWidget(new QLabel(QStringLiteral("Wavelength Increments:"), panel), 3, 2, Qt::AlignRight);
    grid->addWidget(cwInc, 3, 3);
    grid->addWidget(lblPresets, 4, 0, 1, 2);
    grid->addWidget(chkRTPresetDecay, 5, 0);
    grid->addWidget(cwRTPresetDecay, 5, 1);
    grid->addWidget(chkPeakPresetDecay, 6, 0);
    grid->addWidget(cwPeakPresetDecay, 6, 1);
    grid->addWidget(lblTurretDecay, 4, 2, 1, 2);
    grid->addWidget(lblDecayPos, 5, 2, Qt::AlignRight);
    grid->addWidget(cwDecayPos, 5, 3);

    connect(chkRTPresetDecay, &QCheckBox::toggled, this, &FTRESWizard::DecayPresetsFollow);
    connect(chkPeakPresetDecay, &QCheckBox::toggled, this, &FTRESWizard::DecayPresetsFollow);
    // The other option afterwards changes the scanned monochromator only (not the limits).
    connect(optScanMono[0], &QRadioButton::clicked, this, [this] { m_scanMono = kTresEm1Df; });
    connect(optScanMono[1], &QRadioButton::clicked, this, [this] { m_scanMono = kTresEm2Df; });
    // Each arrow press on the stop field moves it by one increment, for example 50 nm, counted
    // from its current value.
    connect(cwInc, &QSpinBox::valueChanged, this, [this](int step) { cwStop->setSingleStep(step); });
}

// The path label is the only display of m_fileName; TakeFile updates both together.
void FTRESWizard::BuildFilePanel(QGroupBox* panel) {
    auto* text = new QLabel(QStringLiteral("TRES data is saved directly to disk. Please select a file to save the data to:"), panel);
    text->setWordWrap(true);
    cmdChooseFile = TresNamed(new QPushButton(QStringLiteral("Choose &File"), panel), "cmdChooseFile");
    lblPath = TresNamed(new QLabel(QStringLiteral("No file Selected"), panel), "lblPath");
    lblPath->setWordWrap(true);
    lblPath->setFrameShape(QFrame::StyledPanel);
    auto* v = new QVBoxLayout(panel);
    v->addWidget(text);
    auto* row = new QHBoxLayout;
    row->addWidget(cmdChooseFile);
    row->addStretch();
    v->addLayout(row);
    v->addWidget(lblPath);
    v->addStretch();
    connect(cmdChooseFile, &QPushButton::clicked, this,
            [this] { ErrorBoundary::Run(QStringLiteral("FTRESWizard.cmdChooseFile_Click"), [this] { ChooseFileClick(); }); });
}

// m_decayPos is kept as text, as read from and written to the store. Text that is not a qint16
// after Vb::Val gives 0, which the field's limits of 1 to 4 raise to 1 when ShowPanel sets it.
qint16 FTRESWizard::DecayPos() const {
    const double v = Vb::Val(m_decayPos);
    return v >= -32768.5 && v < 32767.5 ? Vb::CInt(v) : 0;
}

// False whenever no device interface was given, so every device-dependent option is greyed in that
// case.
bool FTRESWizard::Registered(qint32 df) const { return m_devices && m_devices->Valid(df); }

// Only members are filled here; the widgets take these values when ShowPanel shows each step. A
// preset of 0 stands for an unticked preset box.
void FTRESWizard::LoadSettings() {
    m_acquirePrompt = TresBoolSetting(m_shown, "GetPrompt", false);
    m_singlePrompt = TresBoolSetting(m_shown, "GetSinglePrompt", true);
    m_rtPresetPrompt = TresWholeSetting<qint16>(m_shown, "RTPresetPrompt", 0);
    m_peakPresetPrompt = TresWholeSetting<qint32>(m_shown, "PeakPresetPrompt", 0);
    m_promptPos = TresWholeSetting<qint16>(m_shown, "PromptPos", 1);
    m_promptWavelength = TresWholeSetting<qint16>(m_shown, "PromptWavelength", 0);
    m_scanMono = TresWholeSetting<qint32>(m_shown, "ScanMono", kTresEm1Df);
    m_scanStart = TresWholeSetting<qint16>(m_shown, "Start", 200);
    m_scanStop = TresWholeSetting<qint16>(m_shown, "Stop", 800);
    m_scanInc = TresWholeSetting<qint16>(m_shown, "Inc", 100);
    m_rtPresetDecay = TresWholeSetting<qint16>(m_shown, "RTPresetDecay", 0);
    m_peakPresetDecay = TresWholeSetting<qint32>(m_shown, "PeakPresetDecay", 0);
    // The raw stored value is kept as it is; DecayPos() converts it only when step 2 is shown.
    m_decayPos = TresSetting(m_shown, "DecayPos", 2);
}

// Reports to m_shown what steps 1 and 2 first offered, once per step; step 3 and repeat visits do
// nothing. It runs at the end of ShowPanel, after the fields hold their loaded or device values.
void FTRESWizard::TakeShown(int panel) {
    if (panel < 1 || panel > 2 || m_panelShown[static_cast<size_t>(panel - 1)]) return;
    m_panelShown[static_cast<size_t>(panel - 1)] = true;
    const auto shown = [this](const char* key, const QVariant& value) {
        m_shown.Shown(kTresWizardSection, QString::fromLatin1(key), value);
    };
    if (panel == 1) {
        // A ticked prompt offers the excitation monochromator where it stands.
        if (cwPromptWavelength->isEnabled()) shown("PromptWavelength", cwPromptWavelength->value());
        return;
    }
    // The scanned monochromator and its wavelengths as the panel could offer them.
    shown("ScanMono", m_scanMono);
    shown("Start", cwStart->value());
    shown("Stop", cwStop->value());
    shown("Inc", cwInc->value());
    shown("DecayPos", cwDecayPos->value());
}

// Writes every member as one settings write, booleans through Vb::CStr and numbers as decimal
// text. Its only caller here is StartScanClick, so a cancelled wizard stores nothing.
void FTRESWizard::SaveSettings() const {
    MGlobals::OneSettingsWrite write;
    const auto save = [this](const char* key, const QVariant& value) {
        m_shown.Save(kTresWizardSection, QString::fromLatin1(key), value);
    };
    save("GetPrompt", Vb::CStr(m_acquirePrompt));
    save("GetSinglePrompt", Vb::CStr(m_singlePrompt));
    save("RTPresetPrompt", QString::number(m_rtPresetPrompt));
    save("PeakPresetPrompt", QString::number(m_peakPresetPrompt));
    save("PromptPos", QString::number(m_promptPos));
    save("PromptWavelength", QString::number(m_promptWavelength));
    save("ScanMono", QString::number(m_scanMono));
    save("Start", QString::number(m_scanStart));
    save("Stop", QString::number(m_scanStop));
    save("Inc", QString::number(m_scanInc));
    save("RTPresetDecay", QString::number(m_rtPresetDecay));
    save("PeakPresetDecay", QString::number(m_peakPresetDecay));
    save("DecayPos", m_decayPos);
    write.End();
}

void FTRESWizard::ShowPanel(int n) {
    // A step left by a key in one of its fields goes on in the next step's fields, as does one
    // left by a button the next step hides or greys; a button that stays keeps the focus (Back
    // is greyed for a moment below). Else Qt would pass the focus on to Cancel.
    const QPointer<QWidget> focus = focusWidget();
    const bool inStep = focus && m_panels->isAncestorOf(focus);
    // All panels are hidden and the buttons are reset to step 1's state before the case sets what
    // step n needs: Back greyed, Next shown, Start hidden.
    for (QGroupBox* p : fraPanel) p->hide();
    cmdButton[1]->setEnabled(false);
    cmdButton[2]->show();
    cmdButton[3]->hide();
    // Return goes on as the button in Next's place does.
    cmdButton[n == 3 ? 3 : 2]->setDefault(true);
    switch (n) {
    case 1: {
        chkPromptReqd->setChecked(m_acquirePrompt);
        // Runs after the box is set, so the dependent widgets follow the stored choice rather than
        // the box's previous state.
        PromptReqdClick();
        optPromptMode[m_singlePrompt ? 0 : 1]->setChecked(true);
        // A stored preset of 0 leaves the box unticked and the field at its default or last value.
        chkRTPresetPrompt->setChecked(m_rtPresetPrompt != 0);
        if (m_rtPresetPrompt != 0) cwRTPresetPrompt->setValue(m_rtPresetPrompt);
        chkPeakPresetPrompt->setChecked(m_peakPresetPrompt != 0);
        if (m_peakPresetPrompt != 0) cwPeakPresetPrompt->setValue(m_peakPresetPrompt);
        cwPromptPos->setValue(m_promptPos);
        lblInfo->setText(QStringLiteral("Choose whether you want to include a prompt measurement, and if you "
                                        "require a single prompt or a seperate prompt for each decay wavelength.  You "
                                        "must activate at least one preset for the prompt(s)."));
        // Set after PromptReqdClick, so on showing the step the stored wavelength replaces any
        // device position PromptReqdClick put in; a later click on the prompt box takes the device
        // position again.
        cwPromptWavelength->setValue(m_promptWavelength);
        setWindowTitle(QStringLiteral("TRES Wizard - Prompt Parameters"));
        break;
    }
    case 2: {
        // Each emission option is enabled only when its device is registered. Without the second
        // one the choice is forced to the first, even if the store named the second.
        optScanMono[0]->setEnabled(Registered(kTresEm1Df));
        optScanMono[1]->setEnabled(Registered(kTresEm2Df));
        if (!Registered(kTresEm2Df)) m_scanMono = kTresEm1Df;
        optScanMono[m_scanMono == kTresEm2Df ? 1 : 0]->setChecked(true);
        // Without the scanned monochromator the fields keep their first limits: a registry
        // without it would give 0 to 0, and no scan could be set up at all.
        if (Registered(m_scanMono)) {
            const int lo = static_cast<int>(m_devices->MinPos(m_scanMono, false));
            const int hi = static_cast<int>(m_devices->MaxPos(m_scanMono));
            cwStart->setRange(lo, hi);
            cwStop->setRange(lo, hi);
        }
        // QSpinBox clamps to the range just set, so a stored 200 nm against limits of 250 to 900
        // shows 250, and Next then takes 250.
        cwStart->setValue(m_scanStart);
        cwStop->setValue(m_scanStop);
        cwInc->setValue(m_scanInc);
        chkRTPresetDecay->setChecked(m_rtPresetDecay != 0);
        if (m_rtPresetDecay != 0) cwRTPresetDecay->setValue(m_rtPresetDecay);
        chkPeakPresetDecay->setChecked(m_peakPresetDecay != 0);
        if (m_peakPresetDecay != 0) cwPeakPresetDecay->setValue(m_peakPresetDecay);
        // Called by hand because setChecked raises toggled only when the state changes, and the
        // fields must follow the boxes either way.
        DecayPresetsFollow();
        const bool turret = Registered(kTresTurretDf);
        for (QWidget* w : {static_cast<QWidget*>(lblTurretDecay), static_cast<QWidget*>(lblDecayPos),
                           static_cast<QWidget*>(cwDecayPos)})
            w->setEnabled(turret);
        cwDecayPos->setValue(DecayPos());
        lblInfo->setText(QStringLiteral("Please select the scan monochromator and the wavelength parameters.  You will need "
                                        "to activate at least one preset for the decays before proceeding."));
        cmdButton[1]->setEnabled(true);
        setWindowTitle(QStringLiteral("TRES Wizard - Decay Parameters"));
        break;
    }
    case 3:
        lblInfo->setText(QStringLiteral("Please choose a file to save the TRES measurement data to."));
        cmdButton[1]->setEnabled(true);
        cmdButton[2]->hide();
        cmdButton[3]->show();
        setWindowTitle(QStringLiteral("TRES Wizard"));
        break;
    // An unknown step returns before m_step, focus or the step label change; the panels and
    // buttons stay as reset above.
    default:
        Log(QStringLiteral("FTRESWizard.ShowPanel: invalid panel: ") + QString::number(n), MDebug::Warning);
        return;
    }
    // Both calls are needed because every panel was hidden above.
    m_panels->setCurrentWidget(fraPanel[static_cast<size_t>(n - 1)]);
    fraPanel[static_cast<size_t>(n - 1)]->show();
    if (inStep || (focus && (!focus->isVisibleTo(this) || !focus->isEnabled())))
        Ui::FocusFirstControl(*fraPanel[static_cast<size_t>(n - 1)]);
    else if (focus)
        focus->setFocus();
    // m_step changes only here, once the panel is filled, so TakeShown reads the values just put
    // in.
    m_step = n;
    TakeShown(n);
    lblStep->setText(QString::number(n) + QStringLiteral(" of ") + QString::number(3));
}

// Mirrors the prompt box into m_acquirePrompt and enables or greys everything that depends on it.
// When ticked, the wavelength limit becomes the highest position of all monochromators (0 without
// a device interface), and a registered excitation monochromator's position is copied in.
void FTRESWizard::PromptReqdClick() {
    const bool ticked = chkPromptReqd->isChecked();
    m_acquirePrompt = ticked;
    lblPromptWavelength->setEnabled(ticked);
    cwPromptWavelength->setEnabled(ticked);
    if (ticked) {
        cwPromptWavelength->setRange(0, m_devices ? static_cast<int>(m_devices->MaxOfAllMonos()) : 0);
        if (Registered(kTresExMonoDf)) cwPromptWavelength->setValue(static_cast<int>(m_devices->Pos(kTresExMonoDf)));
    }
    for (QWidget* w : {static_cast<QWidget*>(optPromptMode[0]), static_cast<QWidget*>(optPromptMode[1]),
                       static_cast<QWidget*>(lblPromptPresets), static_cast<QWidget*>(chkRTPresetPrompt),
                       static_cast<QWidget*>(chkPeakPresetPrompt)})
        w->setEnabled(ticked);
    // The preset fields are enabled first, so only live fields get their stored values back. A
    // stored 0 is raised to the field minimum of 1.
    PromptPresetsFollow();
    if (cwRTPresetPrompt->isEnabled()) cwRTPresetPrompt->setValue(m_rtPresetPrompt);
    if (cwPeakPresetPrompt->isEnabled()) cwPeakPresetPrompt->setValue(m_peakPresetPrompt);
    // The turret position is offered only for a ticked prompt with a registered turret.
    const bool turret = ticked && Registered(kTresTurretDf);
    for (QWidget* w : {static_cast<QWidget*>(lblTurretPrompt), static_cast<QWidget*>(lblPromptPos),
                       static_cast<QWidget*>(cwPromptPos)})
        w->setEnabled(turret);
    cwPromptPos->setValue(m_promptPos);
}

// Each prompt preset field is live only while both the prompt box and its own box are ticked;
// NextClick reads a greyed field as 0.
void FTRESWizard::PromptPresetsFollow() {
    const bool prompt = chkPromptReqd->isChecked();
    cwRTPresetPrompt->setEnabled(prompt && chkRTPresetPrompt->isChecked());
    cwPeakPresetPrompt->setEnabled(prompt && chkPeakPresetPrompt->isChecked());
}

// The same rule for the decay step, which has no outer box.
void FTRESWizard::DecayPresetsFollow() {
    cwRTPresetDecay->setEnabled(chkRTPresetDecay->isChecked());
    cwPeakPresetDecay->setEnabled(chkPeakPresetDecay->isChecked());
}

// Any index outside 0 to 3 is logged as critical and ends in FatalError.
void FTRESWizard::cmdButton_Click(int index) {
    switch (index) {
    case 0: CancelClick(); break;
    case 1: BackClick(); break;
    case 2: NextClick(); break;
    case 3: StartScanClick(); break;
    default:
        Log(QStringLiteral("FTRESWizard.cmdButton_Click: Invalid index: ") + QString::number(index), MDebug::Critical);
        MGlobals::FatalError(QString());
    }
}

void FTRESWizard::NextClick() {
    // A typed value the number check refuses keeps the step where it is.
    if (!NumberEntry::CommitFields(fraPanel[static_cast<size_t>(std::clamp(m_step, 1, 3) - 1)])) return;
    switch (m_step) {
    case 1:
        // With the prompt unticked, the prompt members keep their earlier values, and Start Scan
        // still saves them.
        if (m_acquirePrompt) {
            // A greyed field counts as 0, so 0 in both presets means neither box is ticked, which
            // is refused.
            m_rtPresetPrompt = cwRTPresetPrompt->isEnabled() ? static_cast<qint16>(cwRTPresetPrompt->value()) : 0;
            m_promptWavelength = cwPromptWavelength->isEnabled() ? static_cast<qint16>(cwPromptWavelength->value()) : 0;
            m_peakPresetPrompt = cwPeakPresetPrompt->isEnabled() ? cwPeakPresetPrompt->value() : 0;
            if (m_rtPresetPrompt == 0 && m_peakPresetPrompt == 0) {
                Ui::Prompt::Current().MsgBox(QStringLiteral("You must select at least one prompt preset to be active."),
                                             Ui::Information, QStringLiteral("Prompt Parameters"));
                return;
            }
            m_promptPos = static_cast<qint16>(cwPromptPos->value());
        }
        ShowPanel(2);
        break;
    case 2: {
        // The scan members are written before the checks, so a refused step still leaves them
        // holding the typed values.
        m_scanStart = static_cast<qint16>(cwStart->value());
        m_scanStop = static_cast<qint16>(cwStop->value());
        m_scanInc = static_cast<qint16>(cwInc->value());
        const auto refuse = [](const char* text) {
            Ui::Prompt::Current().MsgBox(QString::fromLatin1(text), Ui::Information, QStringLiteral("Decay Parameters"));
        };
        // Three checks run in order: start below stop, a range of at least one increment, and a
        // decay count within TresDataSet's limit. For example, 200 to 800 by 100 passes the second
        // check, since 600 >= 100.
        if (m_scanStart >= m_scanStop) {
            refuse("Start wavelength must be less than the stop wavelength.");
            return;
        }
        if (m_scanStop - m_scanStart < m_scanInc) {
            refuse("Wavelength increment larger than the wavelength range.");
            return;
        }
        if (DecayCount(m_scanStart, m_scanStop, m_scanInc) > TresDataSet::kMaxScanDecays) {
            refuse("You cannot have more than 100 decays in a measurement, please adjust the wavelength parameters and try again.");
            return;
        }
        // The same rule as the prompt presets: a greyed field is 0, and both at 0 is refused.
        m_rtPresetDecay = cwRTPresetDecay->isEnabled() ? static_cast<qint16>(cwRTPresetDecay->value()) : 0;
        m_peakPresetDecay = cwPeakPresetDecay->isEnabled() ? cwPeakPresetDecay->value() : 0;
        if (m_rtPresetDecay == 0 && m_peakPresetDecay == 0) {
            refuse("You must select at least one decay preset to be active.");
            return;
        }
        // Kept as text to match how m_decayPos is loaded and saved.
        m_decayPos = QString::number(cwDecayPos->value());
        ShowPanel(3);
        break;
    }
    // Next is hidden on step 3, so nothing is done there.
    case 3:
        break;
    default:
        Log(QStringLiteral("FTRESWizard.NextClick: invalid panel: ") + QString::number(m_step), MDebug::Warning);
        break;
    }
}

// Going back checks nothing. Values typed on the step being left and not yet taken by Next are
// replaced from the members when that step is shown again.
void FTRESWizard::BackClick() {
    if (m_step > 1) ShowPanel(m_step - 1);
}

// Asks for a save path with the evq filter. A path that does not exist is taken at once; an
// existing one must first be confirmed through FFileReplace.
void FTRESWizard::ChooseFileClick() {
    Ui::FileRequest request;
    request.Title = QStringLiteral("Choose TRES filename");
    request.Filter = QStringLiteral("EVQ Files (*.evq)|*.evq");
    request.DefaultExt = QStringLiteral(".evq");
    request.FileName = QStringLiteral("TRES Measurement");
    request.Flags = Ui::HideReadOnly;
    const std::optional<QString> chosen = Ui::Prompt::Current().SaveFile(request);
    // Cancelled: the earlier choice stays.
    if (!chosen || chosen->isEmpty()) return;
    // A folder of that name is asked about as a file is, and then cannot be deleted.
    if (!MFile::PathExists(*chosen)) {
        TakeFile(*chosen);
        return;
    }
    FFileReplace question(this);
    question.TargetFilename = *chosen;
    Ui::Prompt::Current().ShowModal(question);
    // Declining the replacement keeps the earlier choice.
    if (!question.Yes) return;
    // The old file stays until the scan's new file replaces it: a wizard cancelled later, or a
    // scan that ends before its first curve, loses nothing.
    // A folder cannot be replaced by the data file; the earlier choice stays.
    if (FFileReplace::RefuseUnreplaceable(*chosen, QStringLiteral("Choose TRES filename"),
                                          QStringLiteral("FTRESWizard.cmdChooseFile_Click")))
        return;
    TakeFile(*chosen);
}

// Only the path is kept; no file is created or opened here.
void FTRESWizard::TakeFile(const QString& path) {
    m_fileName = path;
    lblPath->setText(path);
}

// Accepting needs a chosen file; without one, the wizard stays on step 3. Settings are written
// only on this path.
void FTRESWizard::StartScanClick() {
    if (m_fileName.isEmpty()) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("You must choose a file to save the TRES data to before proceeding."),
                                     Ui::Information, QStringLiteral("TRES Measurement"));
        return;
    }
    SaveSettings();
    m_cancel = false;
    accept();
}

void FTRESWizard::CancelClick() { reject(); }

void FTRESWizard::reject() {
    // Cancel, Escape and the close box: nothing is stored.
    m_cancel = true;
    QDialog::reject();
}

// Sets Cancel every time a close event arrives, with no accepting flag as the slice dialog has.
void FTRESWizard::closeEvent(QCloseEvent* event) {
    m_cancel = true;
    QDialog::closeEvent(event);
}

// Escape while visible goes through reject so Cancel is set; other keys, and Escape on a hidden
// dialog, go to QDialog.
void FTRESWizard::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && isVisible()) {
        reject();
        return;
    }
    QDialog::keyReleaseEvent(event);
}
