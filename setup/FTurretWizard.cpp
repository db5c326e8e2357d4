/*
 * A modal dialog that edits a scan template for a four-position sample turret. Each position has
 * an Included flag, a prompt flag, two monochromator and two polariser positions, and dwell and
 * peak presets; the template also holds values common to all positions, the repetitions, the
 * peak-preset policy and the stirrer options. All of it lives in m_t, and the fields show one
 * position at a time (m_shown): ChoosePosition stores the fields back before switching, and
 * ShowPosition refills them with m_filling set so that the handlers ignore changes made by code.
 * Settings are read from Settings\TurretScan at construction, and OK runs CheckAndStore, which
 * validates, copies the common values into every position and saves all keys in one write. Load
 * replaces m_t from a .tpf file, Save writes it to one, and Cancel, the close button or Escape set
 * the cancel flag.
 */
#include "FTurretWizard.h"
#include "AppError.h"
#include "CheckedSpinBox.h"
#include "FFileReplace.h"
#include "IDevices.h"
#include "IKVHub.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "NumberEntry.h"
#include "Prompt.h"
#include "ScreenshotRegistry.h"
#include "TurretSamples.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Every key this dialog reads or saves lives in this one section.
const QString kTurret1Section = QStringLiteral("Settings\\TurretScan");
const QString kTurret1Title = QStringLiteral("Sample Turret Scan");
// The filter is given as "description|pattern" and is shared by the Load and Save file requests.
const QString kTurret1Filter = QStringLiteral("Template Parameter Files (*.tpf)|*.tpf");
// The switches' keys, in the order of TurretTemplate::Same.
const char* const kTurret1SameKeys[TurretTemplate::SameCount] = {"ExMonoSame", "EmMonoSame", "ExMopolSame",
                                                                 "EmMopolSame", "RTPresetSame", "PeakPresetSame"};
// The device of each optics quantity.
constexpr qint32 kTurret1Df[4] = {1, 2, 4, 5};

// All four helpers read from the turret section through the ShownSettings passed in. Turret1Number
// converts the text with Vb::Val, so a default goes through its text form too.
QString Turret1Text(ShownSettings& read, const QString& key, const QVariant& def) { return read.Read(kTurret1Section, key, def); }
double Turret1Number(ShownSettings& read, const QString& key, double def) { return Vb::Val(Turret1Text(read, key, def)); }
bool Turret1Bool(ShownSettings& read, const QString& key) { return read.ReadBool(kTurret1Section, key, false); }
// Booleans are stored as the words True and False, both when a value is shown and when it is
// saved.
QString Turret1BoolText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

} // namespace

// m_filling stays true while the controls are built and LoadSettings fills them. Because the
// handlers are connected before LoadSettings, every setValue or setChecked made during loading
// would otherwise count as a user edit.
FTurretWizard::FTurretWizard(Surroundings surroundings, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      m_s(surroundings) {
    setObjectName(QStringLiteral("FTurretWizard"));
    setWindowTitle(QStringLiteral("Sample Turret Measurement Wizard"));
    m_filling = true;

    auto* band = new QLabel(QStringLiteral("Turret Scan Measurement"), this);
    QFont bandFont = band->font();
    bandFont.setBold(true);
    // The heading is 1.3 times the default size; for example, 9 pt becomes 11.7 pt.
    bandFont.setPointSizeF(bandFont.pointSizeF() * 1.3);
    band->setFont(bandFont);

    m_cboPos = new QComboBox(this);
    // Combo indexes 0 to 3 stand for positions 1 to 4, and the handlers use the index directly in
    // m_t.Positions.
    for (int n = 1; n <= 4; ++n) m_cboPos->addItem(QStringLiteral("Position %1").arg(n));
    m_chkIncluded = new QCheckBox(QStringLiteral("Included in scan"), this);
    m_chkPrompt = new QCheckBox(QStringLiteral("This position is prompt data"), this);
    // ShowPosition enables the prompt box only for a position that is included.
    m_chkPrompt->setEnabled(false);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Turret Position:"), this));
    top->addWidget(m_cboPos);
    top->addWidget(m_chkIncluded);
    top->addWidget(m_chkPrompt);
    top->addStretch();

    auto* fraSample = new QGroupBox(QStringLiteral("Sample Position Settings:"), this);
    auto* grid = new QGridLayout(fraSample);
    // The lambda makes the "Same for all positions" box for one quantity, stores it at m_same[s]
    // and returns it for column 2. It connects clicked, which only a user's click emits, so boxes
    // ticked by code do not reach ClickSame.
    const auto sameBox = [&](TurretTemplate::Same s) {
        auto* b = new QCheckBox(QStringLiteral("Same for all positions"), fraSample);
        m_same[static_cast<size_t>(s)] = b;
        connect(b, &QCheckBox::clicked, this, [this, s] { ClickSame(s); });
        return b;
    };
    grid->addWidget(new QLabel(QStringLiteral("Optics Positions:"), fraSample), 0, 0, 1, 3);
    const char* monoLabels[2] = {"Excitation Mono:", "Emission Mono:"};
    for (int i = 0; i < 2; ++i) {
        m_mono[static_cast<size_t>(i)] = new NumberSpinBox(fraSample);
        m_mono[static_cast<size_t>(i)]->setObjectName(QStringLiteral("cwMonoPos%1").arg(i));
        m_mono[static_cast<size_t>(i)]->setSuffix(QStringLiteral(" nm"));
        // Without a device registry both ends are 0. The upper end is never below the lower: lo
        // 200 and hi 0 gives the range 200 to 200.
        const float lo = m_s.Devices ? m_s.Devices->MinPos(kTurret1Df[i], false) : 0.0f;
        const float hi = m_s.Devices ? m_s.Devices->MaxPos(kTurret1Df[i]) : 0.0f;
        m_mono[static_cast<size_t>(i)]->setRange(Vb::CInt(lo), std::max(Vb::CInt(lo), Vb::CInt(hi)));
        grid->addWidget(new QLabel(QLatin1String(monoLabels[i]), fraSample), 1 + i, 0);
        grid->addWidget(m_mono[static_cast<size_t>(i)], 1 + i, 1);
        grid->addWidget(sameBox(i == 0 ? TurretTemplate::ExMono : TurretTemplate::EmMono), 1 + i, 2);
    }
    const char* mopolLabels[2] = {"Excitation Polariser:", "Emission Polariser:"};
    for (int i = 0; i < 2; ++i) {
        m_mopol[static_cast<size_t>(i)] = new DecimalSpinBox(fraSample);
        m_mopol[static_cast<size_t>(i)]->setObjectName(QStringLiteral("cwMopolPos%1").arg(i));
        // The polarisers take 0 to 360 degrees in steps of a tenth.
        m_mopol[static_cast<size_t>(i)]->setRange(0.0, 360.0);
        m_mopol[static_cast<size_t>(i)]->setDecimals(1);
        m_mopol[static_cast<size_t>(i)]->setSuffix(QStringLiteral(" deg"));
        grid->addWidget(new QLabel(QLatin1String(mopolLabels[i]), fraSample), 3 + i, 0);
        grid->addWidget(m_mopol[static_cast<size_t>(i)], 3 + i, 1);
        grid->addWidget(sameBox(i == 0 ? TurretTemplate::ExMopol : TurretTemplate::EmMopol), 3 + i, 2);
    }
    grid->addWidget(new QLabel(QStringLiteral("Presets (set to 0 to disable a preset):"), fraSample), 5, 0, 1, 3);
    m_dwell = new NumberSpinBox(fraSample);
    m_dwell->setObjectName(QStringLiteral("cwDwell"));
    // A dwell of 0 turns that preset off, and the maximum of 21600 s is six hours.
    m_dwell->setRange(0, 21600);
    m_dwell->setSuffix(QStringLiteral(" sec"));
    m_peak = new NumberSpinBox(fraSample);
    m_peak->setObjectName(QStringLiteral("cwPeak"));
    m_peak->setRange(0, 16777200);
    grid->addWidget(new QLabel(QStringLiteral("Dwell Time:"), fraSample), 6, 0);
    grid->addWidget(m_dwell, 6, 1);
    // sameDwell is kept in a variable so that Tab can hop from it to the peak field.
    QCheckBox* sameDwell = sameBox(TurretTemplate::Dwell);
    grid->addWidget(sameDwell, 6, 2);
    // Tab goes along the rows, as the optics rows above: the dwell, its box, then the peak.
    QWidget::setTabOrder(sameDwell, m_peak);
    grid->addWidget(new QLabel(QStringLiteral("Peak Counts:"), fraSample), 7, 0);
    grid->addWidget(m_peak, 7, 1);
    grid->addWidget(sameBox(TurretTemplate::Peak), 7, 2);
    // The hidden line edit holds the shown position's sample name. ChoosePosition and
    // CheckAndStore read it back trimmed, and an empty name becomes "No Sample".
    m_name = new QLineEdit(fraSample);
    m_name->hide();

    m_fraPeak = new QGroupBox(QStringLiteral("Peak Preset Settings:"), this);
    m_optPeak[0] = new QRadioButton(QStringLiteral("Remove individual positions from scan when preset reached, and continue."), m_fraPeak);
    m_optPeak[1] = new QRadioButton(QStringLiteral("Finish current repetition and stop measurement when any preset reached."), m_fraPeak);
    // This default is replaced by ShowPosition, which checks the option matching DropPeakPreset.
    m_optPeak[1]->setChecked(true);
    auto* peakLayout = new QVBoxLayout(m_fraPeak);
    peakLayout->addWidget(m_optPeak[0]);
    peakLayout->addWidget(m_optPeak[1]);
    // Index 0 sets DropPeakPreset (drop the position and go on); index 1 clears it (stop the
    // measurement).
    for (int i = 0; i < 2; ++i) connect(m_optPeak[static_cast<size_t>(i)], &QRadioButton::clicked, this, [this, i] { ClickPeakOption(i); });

    auto* note = new QLabel(QStringLiteral("The scan will stop when the number of repetitions is reached unless a peak preset is "
                                           "reached first.  Each repetition will acquire at all included positions."),
                            this);
    note->setWordWrap(true);
    m_reps = new NumberSpinBox(this);
    m_reps->setObjectName(QStringLiteral("cwReps"));
    m_reps->setRange(1, 100);
    auto* repsRow = new QHBoxLayout;
    repsRow->addWidget(new QLabel(QStringLiteral("Number of Repetitions:"), this));
    repsRow->addWidget(m_reps);
    repsRow->addStretch();

    auto* fraStir = new QGroupBox(QStringLiteral("Stirrer Control:"), this);
    m_chkStop = new QCheckBox(QStringLiteral("Pause the active sample stirrer during acquisition."), fraStir);
    m_chkCapture = new QCheckBox(QStringLiteral("Capture the stirrer bead after pause (this will affect all positions)"), fraStir);
    m_chkStop->setEnabled(false);
    m_chkCapture->setEnabled(false);
    auto* stirLayout = new QVBoxLayout(fraStir);
    stirLayout->addWidget(m_chkStop);
    stirLayout->addWidget(m_chkCapture);

    auto* buttons = new QHBoxLayout;
    const char* captions[4] = {"&OK", "&Cancel", "&Load", "&Save"};
    // b is indexed by caption: 0 OK, 1 Cancel, 2 Load, 3 Save.
    QPushButton* b[4];
    // Made in the order they stand in their row (Load, Save, OK, Cancel), which is the order Tab visits them.
    for (int i : {2, 3, 0, 1}) b[i] = new QPushButton(QLatin1String(captions[i]), this);
    buttons->addWidget(b[2]);
    buttons->addWidget(b[3]);
    buttons->addStretch();
    buttons->addWidget(b[0]);
    buttons->addWidget(b[1]);
    // As the default button, OK answers the Enter key.
    b[0]->setDefault(true);
    // OK goes through AcceptSettings and closes only when validation passes. Cancel goes through
    // the overridden reject, which sets the cancel flag.
    connect(b[0], &QPushButton::clicked, this, [this] { AcceptSettings(); });
    connect(b[1], &QPushButton::clicked, this, [this] { reject(); });
    connect(b[2], &QPushButton::clicked, this, [this] { LoadTemplate(); });
    connect(b[3], &QPushButton::clicked, this, [this] { SaveTemplate(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(band);
    layout->addLayout(top);
    layout->addWidget(fraSample);
    layout->addWidget(m_fraPeak);
    layout->addWidget(note);
    layout->addLayout(repsRow);
    layout->addWidget(fraStir);
    layout->addLayout(buttons);

    // activated fires only on a user's choice, so ChoosePosition's own setCurrentIndex does not
    // call it again.
    connect(m_cboPos, qOverload<int>(&QComboBox::activated), this, [this](int index) { ChoosePosition(index); });
    connect(m_chkIncluded, &QCheckBox::clicked, this, [this] { ClickIncluded(); });
    connect(m_chkPrompt, &QCheckBox::clicked, this, [this] { ClickPrompt(); });
    // valueChanged also fires on setValue, which is why PeakChanged and RepsChanged return while
    // m_filling is set.
    connect(m_peak, qOverload<int>(&QSpinBox::valueChanged), this, [this] { PeakChanged(); });
    connect(m_reps, qOverload<int>(&QSpinBox::valueChanged), this, [this] { RepsChanged(); });
    connect(m_chkStop, &QCheckBox::clicked, this, [this] { ClickStopStirrer(); });
    connect(m_chkCapture, &QCheckBox::clicked, this, [this] { ClickCapture(); });

    // Clearing m_filling only after loading makes later edits count.
    LoadSettings();
    m_filling = false;
}

// Every key has a default, so a first run without settings works: Reps is raised to at least 1 to
// match the spin box minimum, and a missing name becomes "No Sample".
void FTurretWizard::LoadSettings() {
    m_cancel = false;
    m_t.ScanStyle = static_cast<qint16>(Vb::CInt(Turret1Number(m_read, QStringLiteral("ScanStyle"), 0)));
    m_t.Reps = static_cast<qint16>(std::max<int>(1, Vb::CInt(Turret1Number(m_read, QStringLiteral("Reps"), 1))));
    m_t.DropPeakPreset = Turret1Bool(m_read, QStringLiteral("DropPeakPreset"));
    for (int n = 1; n <= 4; ++n) {
        TurretTemplatePosition& p = m_t.Positions[Index(n)];
        p.Included = Turret1Bool(m_read, QStringLiteral("Included%1").arg(n));
        p.ExMonoPos = static_cast<qint16>(Vb::CInt(Turret1Number(m_read, QStringLiteral("ExMonoPos%1").arg(n), 0)));
        p.EmMonoPos = static_cast<qint16>(Vb::CInt(Turret1Number(m_read, QStringLiteral("EmMonoPos%1").arg(n), 0)));
        p.ExMopolPos = static_cast<float>(Turret1Number(m_read, QStringLiteral("ExMopolPos%1").arg(n), 0));
        p.EmMopolPos = static_cast<float>(Turret1Number(m_read, QStringLiteral("EmMopolPos%1").arg(n), 0));
        p.RTPreset = static_cast<qint16>(Vb::CInt(Turret1Number(m_read, QStringLiteral("RTPresetPos%1").arg(n), 0)));
        p.PeakPreset = Vb::CLng(Turret1Number(m_read, QStringLiteral("PeakPresetPos%1").arg(n), 0));
        p.SampleName = Turret1Text(m_read, QStringLiteral("SampleNames%1").arg(n), QStringLiteral("No Sample"));
        p.IsPrompt = Turret1Bool(m_read, QStringLiteral("IsPrompt%1").arg(n));
        // Each loaded name is also copied to MGlobals::TurretSampleNames, in slot n-1.
        MGlobals::TurretSampleNames[static_cast<qsizetype>(n - 1)] = p.SampleName;
    }
    for (int s = 0; s < TurretTemplate::SameCount; ++s) {
        const QString key = QLatin1String(kTurret1SameKeys[s]);
        m_t.SameSwitch[static_cast<size_t>(s)] = Turret1Bool(m_read, key);
        // The common value is stored under the switch's key with "Val" appended, for example
        // "ExMonoSameVal".
        m_t.SameValue[static_cast<size_t>(s)] = Turret1Number(m_read, key + QStringLiteral("Val"), 0);
    }
    // The stirrer keys are read only when a hub exists and reports a stirrer, and only then are
    // the boxes enabled. Otherwise the boxes stay disabled and m_t keeps its own stirrer values.
    if (m_s.Hub && m_s.Hub->HubPresent() && m_s.Hub->Stir_IsPresent(-1)) {
        m_t.StopStirrer = Turret1Bool(m_read, QStringLiteral("StopStirrer"));
        m_t.CaptureAfterPause = Turret1Bool(m_read, QStringLiteral("CaptureAfterPause"));
        m_chkStop->setEnabled(true);
        m_chkStop->setChecked(m_t.StopStirrer);
        m_chkCapture->setEnabled(m_t.StopStirrer);
        m_chkCapture->setChecked(m_t.CaptureAfterPause);
    } else {
        // Without a stirrer OK saves the boxes as they stand.
        m_read.Shown(kTurret1Section, QStringLiteral("StopStirrer"), Turret1BoolText(m_t.StopStirrer));
        m_read.Shown(kTurret1Section, QStringLiteral("CaptureAfterPause"), Turret1BoolText(m_t.CaptureAfterPause));
    }
    // m_shown must point at position 1 before ShowPosition indexes Positions with it.
    m_shown = 0;
    m_cboPos->setCurrentIndex(0);
    m_name->setText(m_t.Positions[0].SampleName);
    // The fields are filled before TakeShownPosition reads them. In the reverse order it would
    // record the values left over from building the controls.
    ShowPosition();
    TakeShownPosition(0);
}

// For each position, this runs only on the first time the position is shown (m_positionTaken). It
// passes the values its fields show to m_read.Shown, keyed by quantity and position number; for
// example, index 2 gives "ExMonoPos3".
void FTurretWizard::TakeShownPosition(int index) {
    // Indexes outside 0 to 3, and positions already taken, are ignored.
    if (index < 0 || index > 3 || m_positionTaken[static_cast<size_t>(index)]) return;
    m_positionTaken[static_cast<size_t>(index)] = true;
    const int n = index + 1;
    // The fields hold a position's own values only where no common value stands in for them.
    const auto shown = [this, n](TurretTemplate::Same s, const char* key, const QVariant& value) {
        if (!m_t.SameSwitch[static_cast<size_t>(s)]) m_read.Shown(kTurret1Section, QString::fromLatin1(key) + QString::number(n), value);
    };
    shown(TurretTemplate::ExMono, "ExMonoPos", m_mono[0]->value());
    shown(TurretTemplate::EmMono, "EmMonoPos", m_mono[1]->value());
    // Polariser values go through float and Vb::CStr, the same text form SaveSettings writes.
    shown(TurretTemplate::ExMopol, "ExMopolPos", Vb::CStr(static_cast<float>(m_mopol[0]->value())));
    shown(TurretTemplate::EmMopol, "EmMopolPos", Vb::CStr(static_cast<float>(m_mopol[1]->value())));
    shown(TurretTemplate::Dwell, "RTPresetPos", m_dwell->value());
    shown(TurretTemplate::Peak, "PeakPresetPos", m_peak->value());
}

// This saves m_t, not the fields, so the shown position must be stored into m_t first, as
// CheckAndStore does.
void FTurretWizard::SaveSettings() {
    // OK's saves are one write of the settings; what the user left as the wizard showed it is the
    // program's record (held without a box where the settings may not be written).
    MGlobals::OneSettingsWrite write;
    // Every key goes through m_read.Save under the turret section.
    const auto Turret1Save = [this](const QString& key, const QVariant& v) { m_read.Save(kTurret1Section, key, v); };
    Turret1Save(QStringLiteral("ScanStyle"), m_t.ScanStyle);
    Turret1Save(QStringLiteral("Reps"), m_t.Reps);
    Turret1Save(QStringLiteral("DropPeakPreset"), Turret1BoolText(m_t.DropPeakPreset));
    for (int n = 1; n <= 4; ++n) {
        const TurretTemplatePosition& p = m_t.Positions[Index(n)];
        Turret1Save(QStringLiteral("Included%1").arg(n), Turret1BoolText(p.Included));
        Turret1Save(QStringLiteral("ExMonoPos%1").arg(n), p.ExMonoPos);
        Turret1Save(QStringLiteral("EmMonoPos%1").arg(n), p.EmMonoPos);
        Turret1Save(QStringLiteral("ExMopolPos%1").arg(n), Vb::CStr(p.ExMopolPos));
        Turret1Save(QStringLiteral("EmMopolPos%1").arg(n), Vb::CStr(p.EmMopolPos));
        Turret1Save(QStringLiteral("RTPresetPos%1").arg(n), p.RTPreset);
        Turret1Save(QStringLiteral("PeakPresetPos%1").arg(n), p.PeakPreset);
        Turret1Save(QStringLiteral("SampleNames%1").arg(n), p.SampleName);
        Turret1Save(QStringLiteral("IsPrompt%1").arg(n), Turret1BoolText(p.IsPrompt));
    }
    for (int s = 0; s < TurretTemplate::SameCount; ++s) {
        const QString key = QLatin1String(kTurret1SameKeys[s]);
        Turret1Save(key, Turret1BoolText(m_t.SameSwitch[static_cast<size_t>(s)]));
        Turret1Save(key + QStringLiteral("Val"), Vb::CStr(m_t.SameValue[static_cast<size_t>(s)]));
    }
    Turret1Save(QStringLiteral("StopStirrer"), Turret1BoolText(m_t.StopStirrer));
    Turret1Save(QStringLiteral("CaptureAfterPause"), Turret1BoolText(m_t.CaptureAfterPause));
    // End closes the single settings write, after the last key.
    write.End();
}

// The quantities map to the fields in the same order SetFieldValue and ShowPosition use. SameCount
// is not a quantity and gives 0.
double FTurretWizard::FieldValue(TurretTemplate::Same s) const {
    switch (s) {
    case TurretTemplate::ExMono: return m_mono[0]->value();
    case TurretTemplate::EmMono: return m_mono[1]->value();
    case TurretTemplate::ExMopol: return m_mopol[0]->value();
    case TurretTemplate::EmMopol: return m_mopol[1]->value();
    case TurretTemplate::Dwell: return m_dwell->value();
    case TurretTemplate::Peak: return m_peak->value();
    case TurretTemplate::SameCount: break;
    }
    return 0.0;
}

// Whole-number fields take the value through Vb::CInt or Vb::CLng. A spin box clamps to its range,
// so a common monochromator value of 150 shows as 200 when the range is 200 to 900.
void FTurretWizard::SetFieldValue(TurretTemplate::Same s, double v) {
    switch (s) {
    case TurretTemplate::ExMono: m_mono[0]->setValue(Vb::CInt(v)); break;
    case TurretTemplate::EmMono: m_mono[1]->setValue(Vb::CInt(v)); break;
    case TurretTemplate::ExMopol: m_mopol[0]->setValue(v); break;
    case TurretTemplate::EmMopol: m_mopol[1]->setValue(v); break;
    case TurretTemplate::Dwell: m_dwell->setValue(Vb::CInt(v)); break;
    case TurretTemplate::Peak: m_peak->setValue(Vb::CLng(v)); break;
    case TurretTemplate::SameCount: break;
    }
}

// Copies the six field values into the position at index. The name and the two flags are kept by
// their own handlers and callers.
void FTurretWizard::StoreFields(int index) {
    TurretTemplatePosition& p = m_t.Positions[static_cast<size_t>(index)];
    p.ExMonoPos = static_cast<qint16>(m_mono[0]->value());
    p.EmMonoPos = static_cast<qint16>(m_mono[1]->value());
    p.ExMopolPos = static_cast<float>(m_mopol[0]->value());
    p.EmMopolPos = static_cast<float>(m_mopol[1]->value());
    p.RTPreset = static_cast<qint16>(m_dwell->value());
    p.PeakPreset = m_peak->value();
}

// Refills every control from m_t.Positions[m_shown]. It saves and restores m_filling rather than
// clearing it, so a call made during construction or LoadTemplate leaves the flag set.
void FTurretWizard::ShowPosition() {
    const bool was = m_filling;
    m_filling = true;
    const TurretTemplatePosition& p = m_t.Positions[static_cast<size_t>(m_shown)];
    m_chkIncluded->setChecked(p.Included);
    m_chkPrompt->setChecked(p.IsPrompt);
    m_chkPrompt->setEnabled(p.Included);
    for (int s = 0; s < TurretTemplate::SameCount; ++s) {
        const auto q = static_cast<TurretTemplate::Same>(s);
        const bool same = m_t.SameSwitch[static_cast<size_t>(s)];
        // Dwell and peak (s >= 4) need no device. Testing s first keeps the kTurret1Df lookup
        // within its four entries, and without a registry all four optics boxes are disabled.
        const bool registered = s >= 4 || (m_s.Devices && m_s.Devices->Valid(kTurret1Df[s]));
        // Where a common value is switched on, it is shown in place of the position's own value.
        SetFieldValue(q, same ? m_t.SameValue[static_cast<size_t>(s)] : TurretTemplate::ValueOf(p, q));
        m_same[static_cast<size_t>(s)]->setChecked(same);
        m_same[static_cast<size_t>(s)]->setEnabled(registered);
        QWidget* field = s < 2 ? static_cast<QWidget*>(m_mono[static_cast<size_t>(s)])
                         : s < 4 ? static_cast<QWidget*>(m_mopol[static_cast<size_t>(s - 2)])
                         : s == 4 ? static_cast<QWidget*>(m_dwell)
                                  : static_cast<QWidget*>(m_peak);
        // A field can be edited only when its device is registered, the position is included and
        // no common value stands in for it. An excluded position therefore shows all six fields
        // disabled.
        field->setEnabled(registered && p.Included && !same);
    }
    m_reps->setValue(m_t.Reps);
    // The option that is checked comes from DropPeakPreset: true checks index 0, false checks
    // index 1.
    m_optPeak[m_t.DropPeakPreset ? 0 : 1]->setChecked(true);
    m_fraPeak->setEnabled(PeakFrameEnabled());
    m_filling = was;
}

// Sums the peak presets of the included positions, and the frame is enabled when the sum is above
// 0. For example, included positions with 0 and 5000 give 5000, so the frame is enabled; if every
// included position has 0, it is disabled.
bool FTurretWizard::PeakFrameEnabled() const {
    qint64 total = 0;
    for (const TurretTemplatePosition& p : m_t.Positions)
        if (p.Included) total += p.PeakPreset;
    return total > 0;
}

// Before switching, the leaving position gets the field values and the trimmed name, with "No
// Sample" for an empty name. Choosing the shown index again only refreshes it. setCurrentIndex
// keeps the combo in step when code makes the call.
void FTurretWizard::ChoosePosition(int index) {
    if (index < 0 || index > 3) return;
    if (index != m_shown) {
        StoreFields(m_shown);
        const QString name = m_name->text().trimmed();
        m_t.Positions[static_cast<size_t>(m_shown)].SampleName = name.isEmpty() ? QStringLiteral("No Sample") : name;
        m_shown = index;
        m_name->setText(m_t.Positions[static_cast<size_t>(index)].SampleName);
    }
    m_cboPos->setCurrentIndex(index);
    ShowPosition();
    TakeShownPosition(index);
}

// ShowPosition follows the change, so the fields and prompt box are enabled or disabled. The peak
// frame is recomputed too, because its sum counts only included positions.
void FTurretWizard::ClickIncluded() {
    if (m_filling) return;
    m_t.Positions[static_cast<size_t>(m_shown)].Included = m_chkIncluded->isChecked();
    ShowPosition();
}

void FTurretWizard::ClickPrompt() {
    if (m_filling) return;
    m_t.Positions[static_cast<size_t>(m_shown)].IsPrompt = m_chkPrompt->isChecked();
}

// After the switch, ShowPosition refills the field and enables or disables it to match.
void FTurretWizard::ClickSame(TurretTemplate::Same s) {
    if (m_filling) return;
    const bool on = m_same[static_cast<size_t>(s)]->isChecked();
    // On: the field's value becomes the common one. Off: the field shows the position's own.
    if (on) m_t.SameValue[static_cast<size_t>(s)] = FieldValue(s);
    m_t.SameSwitch[static_cast<size_t>(s)] = on;
    ShowPosition();
}

// The new peak is written straight into the shown position so the peak frame reacts at once,
// without waiting for a store.
void FTurretWizard::PeakChanged() {
    if (m_filling) return;
    m_t.Positions[static_cast<size_t>(m_shown)].PeakPreset = m_peak->value();
    m_fraPeak->setEnabled(PeakFrameEnabled());
}

void FTurretWizard::RepsChanged() {
    if (m_filling) return;
    m_t.Reps = static_cast<qint16>(m_reps->value());
}

// This needs no m_filling check: clicked fires only on a user's click, and ShowPosition's
// setChecked does not emit it.
void FTurretWizard::ClickPeakOption(int index) { m_t.DropPeakPreset = index == 0; }

// Capture can be set only while stopping is ticked. Unticking stop disables the capture box but
// keeps its tick and CaptureAfterPause.
void FTurretWizard::ClickStopStirrer() {
    m_t.StopStirrer = m_chkStop->isChecked();
    m_chkCapture->setEnabled(m_t.StopStirrer);
}

void FTurretWizard::ClickCapture() { m_t.CaptureAfterPause = m_chkCapture->isChecked(); }

// The steps run in order: commit typed text, store the shown position and its name, require one
// included position and one non-zero preset, copy the common values, then save. A refusal returns
// false without saving settings, but the shown position's values have already been stored in m_t.
bool FTurretWizard::CheckAndStore() {
    if (!NumberEntry::CommitFields(this)) return false;
    StoreFields(m_shown);
    const QString name = m_name->text().trimmed();
    m_t.Positions[static_cast<size_t>(m_shown)].SampleName = name.isEmpty() ? QStringLiteral("No Sample") : name;
    bool any = false;
    for (const TurretTemplatePosition& p : m_t.Positions) any = any || p.Included;
    if (!any) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("You have not included any sample positions in the scan."), Ui::Information,
                                     kTurret1Title);
        return false;
    }
    // The preset check reads the two fields as they stand, and these show the common values where
    // those are switched on.
    if (m_dwell->value() == 0 && m_peak->value() == 0) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("You must enter a value for at least one of the acquisition presets."),
                                     Ui::Information, kTurret1Title);
        return false;
    }
    // Each common value overwrites the matching own value of all four positions, included or not.
    // This way the saved settings and a written template carry it per position.
    for (int s = 0; s < TurretTemplate::SameCount; ++s) {
        if (!m_t.SameSwitch[static_cast<size_t>(s)]) continue;
        const double v = m_t.SameValue[static_cast<size_t>(s)];
        for (TurretTemplatePosition& p : m_t.Positions) {
            switch (static_cast<TurretTemplate::Same>(s)) {
            case TurretTemplate::ExMono: p.ExMonoPos = static_cast<qint16>(Vb::CInt(v)); break;
            case TurretTemplate::EmMono: p.EmMonoPos = static_cast<qint16>(Vb::CInt(v)); break;
            case TurretTemplate::ExMopol: p.ExMopolPos = static_cast<float>(v); break;
            case TurretTemplate::EmMopol: p.EmMopolPos = static_cast<float>(v); break;
            case TurretTemplate::Dwell: p.RTPreset = static_cast<qint16>(Vb::CInt(v)); break;
            case TurretTemplate::Peak: p.PeakPreset = Vb::CLng(v); break;
            case TurretTemplate::SameCount: break;
            }
        }
    }
    m_t.Reps = static_cast<qint16>(m_reps->value());
    // The published names are refreshed from m_t before the save.
    for (int n = 1; n <= 4; ++n) MGlobals::TurretSampleNames[static_cast<qsizetype>(n - 1)] = m_t.Positions[Index(n)].SampleName;
    SaveSettings();
    return true;
}

// On a failed check the dialog stays open with the check's message shown.
bool FTurretWizard::AcceptSettings() {
    if (!CheckAndStore()) return false;
    m_cancel = false;
    done(QDialog::Accepted);
    return true;
}

// CheckAndStore also saves the settings, so a template is written only after the values have
// passed validation and been saved.
void FTurretWizard::SaveTemplate() {
    Ui::Prompt& prompt = Ui::Prompt::Current();
    const QString title = QStringLiteral("Save Template Parameters");
    if (!CheckAndStore()) {
        prompt.MsgBox(QStringLiteral("Incorrect parameter.  Configuration was not saved."), Ui::Exclamation, title);
        return;
    }
    Ui::FileRequest request;
    request.Title = title;
    request.Filter = kTurret1Filter;
    request.DefaultExt = QStringLiteral("tpf");
    request.Flags = Ui::HideReadOnly | Ui::PathMustExist;
    const std::optional<QString> chosen = prompt.SaveFile(request);
    // No path, or an empty one, means the request was dismissed, and nothing is written.
    if (!chosen || chosen->isEmpty()) return;
    const QString path = *chosen;
    // Writing over an existing file needs a Yes in FFileReplace.
    if (QFileInfo::exists(path)) {
        FFileReplace replace(this);
        replace.TargetFilename = path;
        prompt.ShowModal(replace);
        // The old file stays until the new one is complete: the write replaces it.
        if (!replace.Yes) return;
    }
    try {
        // A failed write raises AppError, and its Description is shown to the user.
        m_t.Write(path);
        MDebug::LogMessage(QStringLiteral("FTurretWizard.SaveTemplate: saved ") + path, MDebug::Information);
    } catch (const AppError& e) {
        prompt.MsgBox(QStringLiteral("The template could not be saved to ") + path + QStringLiteral("\r\n\r\n") + e.Description,
                      Ui::Exclamation, title);
    }
}

// A successful Read replaces m_t. The controls are then refreshed for the position already shown,
// and nothing is saved to the settings until OK.
void FTurretWizard::LoadTemplate() {
    Ui::Prompt& prompt = Ui::Prompt::Current();
    const QString title = QStringLiteral("Load Template Parameters");
    Ui::FileRequest request;
    request.Title = title;
    request.Filter = kTurret1Filter;
    request.DefaultExt = QStringLiteral("tpf");
    request.Flags = Ui::HideReadOnly | Ui::PathMustExist | Ui::FileMustExist;
    const std::optional<QString> chosen = prompt.OpenFile(request);
    if (!chosen || chosen->isEmpty()) return;
    QString why;
    if (!TurretTemplate::Read(*chosen, m_t, &why)) {
        MDebug::LogMessage(QStringLiteral("FTurretWizard.LoadTemplate: ") + *chosen + QStringLiteral(" refused: ") + why,
                           MDebug::Warning);
        prompt.MsgBox(QStringLiteral("The template file ") + *chosen + QStringLiteral(" cannot be read:\r\n\r\n") + why,
                      Ui::Exclamation, title);
        return;
    }
    m_filling = true;
    m_name->setText(m_t.Positions[static_cast<size_t>(m_shown)].SampleName);
    // The stirrer boxes are updated only when they are enabled, which is only when a stirrer was
    // found at load. Otherwise the template's stirrer values stay in m_t alone.
    if (m_chkStop->isEnabled()) {
        m_chkStop->setChecked(m_t.StopStirrer);
        m_chkCapture->setEnabled(m_t.StopStirrer);
        m_chkCapture->setChecked(m_t.CaptureAfterPause);
    }
    m_filling = false;
    ShowPosition();
}

// The cancel flag is set before the base class closes the dialog with Rejected.
void FTurretWizard::reject() {
    m_cancel = true;
    QDialog::reject();
}

// Closing from the title bar also counts as Cancel.
void FTurretWizard::closeEvent(QCloseEvent* event) {
    m_cancel = true;
    QDialog::closeEvent(event);
}

// Escape cancels through reject, the same way Cancel does; every other key goes to the base class.
void FTurretWizard::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

namespace {

// Functions 1, 2 and 4 are valid, so the boxes for both monochromators and the excitation
// polariser are enabled, and the emission polariser (function 5) is not.
class FTurretWizardShotDevices : public AbsentDevices {
public:
    bool Valid(qint32 df) const override { return df == 1 || df == 2 || df == 4; }
    float MinPos(qint32, bool) const override { return 200.0f; }
    float MaxPos(qint32) const override { return 900.0f; }
};

// With no hub the stirrer boxes stay disabled. setChecked does not emit clicked, so ClickIncluded
// is called by hand to enable position 1's fields before their values are set.
[[maybe_unused]] const bool kFTurretWizardScreenshot = ScreenshotRegistry::Register(QStringLiteral("FTurretWizard"), []() -> QWidget* {
    static FTurretWizardShotDevices devices;
    auto* w = new FTurretWizard(FTurretWizard::Surroundings{&devices, nullptr});
    w->IncludedBox()->setChecked(true);
    w->ClickIncluded();
    w->MonoField(0)->setValue(405);
    w->MonoField(1)->setValue(520);
    w->DwellField()->setValue(30);
    return w;
});

} // namespace
