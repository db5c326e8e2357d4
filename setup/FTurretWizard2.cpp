/*
 * A dialog that sets up a sample-turret scan. It covers the preset (dwell time and repetitions, or
 * an overall peak count that may be split into percentage steps), which of four positions are
 * included, monochromator and polariser set-points and a prompt flag for each position, and
 * stirrer pause and capture. The constructor builds the widgets and then calls LoadWindow.
 * LoadWindow reads Settings\TurretScan2 and the devices' present positions into owned CMonoProps
 * and CPolarProps objects, which the UDeviceConfig panels edit in place. Field changes run
 * UpdateTotalTime and UpdateCountSteps, which keep the derived members in step. OK writes
 * SettingValues through m_opened, which holds each value as the window first showed it.
 */
#include "FTurretWizard2.h"
#include "AppError.h"
#include "CMonoProps.h"
#include "CPolarProps.h"
#include "CheckedSpinBox.h"
#include "IDevices.h"
#include "IKVHub.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "NumberEntry.h"
#include "TabOrder.h"
#include "Prompt.h"
#include "ScreenshotRegistry.h"
#include "UDeviceConfig.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Every key this dialog reads or writes is under this one section.
const QString kTurret2Section = QStringLiteral("Settings\\TurretScan2");
// The device numbers passed to each IDevices query; the screenshot devices below use the same
// numbers.
constexpr qint32 kTurret2ExMono = 1, kTurret2EmMono = 2, kTurret2ExPol = 4, kTurret2EmPol = 5;

// Reads one key as text, with the application title as the settings owner; the default is a
// QVariant so callers can pass a field's numeric minimum.
QString Turret2Text(const QString& key, const QVariant& def) {
    return MGlobals::GetSetting(VersionInfo::Title(), kTurret2Section, key, def);
}
// A key that was never written reads as false.
bool Turret2Bool(const QString& key) { return MGlobals::GetSettingBool(kTurret2Section, key, false); }
// Booleans are kept as the words True and False rather than as numbers.
QString Turret2BoolText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

// A set-point loaded from its kept text; False (and a log line) when the text is not a bag.
template <class Props>
bool Turret2Restore(Props& props, const QString& key) {
    // Empty text means nothing was kept for this set-point, so the caller seeds it from the device
    // and no warning is logged.
    const QString text = Turret2Text(key, QString());
    if (text.isEmpty()) return false;
    try {
        // Only an AppError thrown here is caught; the caller then overwrites the set-point with
        // the device's present values.
        props.DeSerialise(text);
        return true;
    } catch (const AppError& e) {
        MDebug::LogMessage(QStringLiteral("FTurretWizard2.LoadSetPoints: ") + key + QStringLiteral(" cannot be read (") +
                               e.Description + QStringLiteral("), taking the device's present setting"),
                           MDebug::Warning);
        return false;
    }
}

} // namespace

// The window flags give a fixed-size dialog with a title and close button only. Qt parents own
// every widget made here.
FTurretWizard2::FTurretWizard2(Surroundings surroundings, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      m_s(surroundings) {
    setObjectName(QStringLiteral("FTurretWizard2"));
    setWindowTitle(QStringLiteral("Sample Turret Measurement Wizard"));

    // What to measure in: time or counts.
    m_tabPreset = new QTabWidget(this);
    // Page 0 of m_tabPreset holds the time preset. LoadWindow and ClickPresetTab rely on index 1
    // meaning the counts page.
    auto* timePage = new QWidget;
    auto* timeGrid = new QGridLayout(timePage);
    m_dwell = new NumberSpinBox(timePage);
    m_dwell->setObjectName(QStringLiteral("cwneDwell"));
    m_dwell->setRange(1, 3600);
    m_dwell->setSuffix(QStringLiteral(" secs"));
    m_reps = new NumberSpinBox(timePage);
    m_reps->setObjectName(QStringLiteral("cwneReps"));
    m_reps->setRange(1, 1000);
    m_totalTime = new QLabel(timePage);
    timeGrid->addWidget(new QLabel(QStringLiteral("Dwell time at each position:"), timePage), 0, 0);
    timeGrid->addWidget(m_dwell, 0, 1);
    timeGrid->addWidget(new QLabel(QStringLiteral("Number of repetitions:"), timePage), 1, 0);
    timeGrid->addWidget(m_reps, 1, 1);
    timeGrid->addWidget(m_totalTime, 2, 0, 1, 2);
    auto* countsPage = new QWidget;
    auto* countsGrid = new QGridLayout(countsPage);
    m_peak = new NumberSpinBox(countsPage);
    m_peak->setObjectName(QStringLiteral("cwnePeak"));
    // The peak count runs from 100 up, so UpdateCountSteps always gets a whole percent unit of at
    // least 1.
    m_peak->setRange(100, 16777216);
    m_peak->setSuffix(QStringLiteral(" cnts"));
    m_steps = new QCheckBox(QStringLiteral("in steps of:"), countsPage);
    m_percent = new NumberSpinBox(countsPage);
    m_percent->setObjectName(QStringLiteral("cwnePercent"));
    m_percent->setRange(1, 50);
    m_percent->setSuffix(QStringLiteral(" %"));
    m_numReps = new QLabel(countsPage);
    countsGrid->addWidget(new QLabel(QStringLiteral("Overall peak count:"), countsPage), 0, 0);
    countsGrid->addWidget(m_peak, 0, 1);
    countsGrid->addWidget(m_steps, 1, 0);
    countsGrid->addWidget(m_percent, 1, 1);
    countsGrid->addWidget(m_numReps, 2, 0, 1, 2);
    m_tabPreset->addTab(timePage, QStringLiteral("Time"));
    m_tabPreset->addTab(countsPage, QStringLiteral("Counts"));

    // Positions.
    auto* include = new QHBoxLayout;
    include->addWidget(new QLabel(QStringLiteral("Include positions:"), this));
    // The clicked signal fires only on user clicks, not on setChecked, so code that ticks a box
    // itself must also call ClickPosition.
    for (int k = 0; k < 4; ++k) {
        m_chkPos[static_cast<size_t>(k)] = new QCheckBox(QString::number(k + 1), this);
        include->addWidget(m_chkPos[static_cast<size_t>(k)]);
        connect(m_chkPos[static_cast<size_t>(k)], &QCheckBox::clicked, this, [this, k] { ClickPosition(k); });
    }
    include->addStretch();

    m_tabPos = new QTabWidget(this);
    // Entry q names the Set All button for quantity q. The loops cast q to both SetAllQuantity and
    // UDeviceConfig::EControl, so these names and both enums must keep one order.
    const char* setAllNames[6] = {"cmdLinkExWL", "cmdLinkExBP", "cmdLinkEmWL", "cmdLinkEmBP", "cmdLinkExPol", "cmdLinkEmPol"};
    for (int k = 0; k < 4; ++k) {
        auto* page = new QWidget;
        auto* grid = new QGridLayout(page);
        auto* panel = new UDeviceConfig(page);
        m_panels[static_cast<size_t>(k)] = panel;
        grid->addWidget(panel, 0, 0, 6, 1);
        for (int q = 0; q < 6; ++q) {
            auto* b = new QPushButton(QStringLiteral("Set All"), page);
            b->setObjectName(QString::fromLatin1(setAllNames[q]));
            // Every Set All button starts disabled; ClickPosition enables those whose position is
            // ticked and whose device exists.
            b->setEnabled(false);
            m_setAll[static_cast<size_t>(k)][static_cast<size_t>(q)] = b;
            grid->addWidget(b, q, 1);
            connect(b, &QPushButton::clicked, this, [this, k, q] { SetAll(k, static_cast<SetAllQuantity>(q)); });
        }
        // Tab goes along each row: a field, then the Set All beside it.
        for (int q = 0; q < 6; ++q) {
            // Each panel edit is linked to its own Set All button, then that button to the next
            // edit, giving field, button, field, button down the six rows.
            QWidget* field = panel->Edit(static_cast<UDeviceConfig::EControl>(q));
            QWidget::setTabOrder(field, m_setAll[static_cast<size_t>(k)][static_cast<size_t>(q)]);
            if (q + 1 < 6)
                QWidget::setTabOrder(m_setAll[static_cast<size_t>(k)][static_cast<size_t>(q)],
                                     panel->Edit(static_cast<UDeviceConfig::EControl>(q + 1)));
        }
        // Right-to-left puts the box after its text. It stays disabled until ClickPosition ticks
        // the position.
        auto* prompt = new QCheckBox(QStringLiteral("This position to be acquired as prompt:"), page);
        prompt->setLayoutDirection(Qt::RightToLeft);
        prompt->setEnabled(false);
        m_chkPrompt[static_cast<size_t>(k)] = prompt;
        connect(prompt, &QCheckBox::clicked, this, [this, k] { ClickPrompt(k); });
        grid->addWidget(prompt, 6, 0, 1, 2);
        m_tabPos->addTab(page, QStringLiteral("Position %1").arg(k + 1));
    }

    auto* stirrers = new QGroupBox(QStringLiteral("Stirrer Control"), this);
    stirrers->setObjectName(QStringLiteral("fraStirrer"));
    m_stopStirrer = new QCheckBox(QStringLiteral("Pause the active stirrer during acquisition."), stirrers);
    m_stopStirrer->setToolTip(QStringLiteral("The stirrer in the active sample position will be paused during acquisition."));
    m_capture = new QCheckBox(QStringLiteral("Capture the stirrer bead after pause (this will affect all positions)"), stirrers);
    // Both stirrer switches stay disabled unless LoadWindow finds a hub with a stirrer.
    m_stopStirrer->setEnabled(false);
    m_capture->setEnabled(false);
    auto* stirLayout = new QVBoxLayout(stirrers);
    stirLayout->addWidget(m_stopStirrer);
    stirLayout->addWidget(m_capture);

    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    // The default button makes Enter run AcceptWizard, which can refuse and leave the dialog open.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { AcceptWizard(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("I want to measure my samples in terms of:"), this));
    layout->addWidget(m_tabPreset);
    layout->addLayout(include);
    layout->addWidget(new QLabel(QStringLiteral("Device Settings per Position:"), this));
    layout->addWidget(m_tabPos);
    layout->addWidget(stirrers);
    layout->addLayout(buttons);

    // These handlers also fire while LoadWindow sets values, but m_loading makes both updates
    // return early until the fields are complete.
    connect(m_dwell, qOverload<int>(&QSpinBox::valueChanged), this, [this] { UpdateTotalTime(); });
    connect(m_reps, qOverload<int>(&QSpinBox::valueChanged), this, [this] { UpdateTotalTime(); });
    connect(m_peak, qOverload<int>(&QSpinBox::valueChanged), this, [this] { UpdateCountSteps(); });
    connect(m_percent, qOverload<int>(&QSpinBox::valueChanged), this, [this] { UpdateCountSteps(); });
    connect(m_steps, &QCheckBox::clicked, this, [this] { ClickSteps(); });
    // tabBarClicked arrives before the tab widget switches pages, so the index is set first and
    // ClickPresetTab reads the clicked tab.
    connect(m_tabPreset, &QTabWidget::tabBarClicked, this, [this](int index) {
        m_tabPreset->setCurrentIndex(index);
        ClickPresetTab();
    });
    connect(m_stopStirrer, &QCheckBox::clicked, this, [this] { ClickStopStirrer(); });

    // Everything must be built and connected before this call, because LoadWindow drives the
    // handlers above.
    LoadWindow();
    // In the first field of the page it opens on (the dwell, or the peak count), not on the tabs.
    Ui::OpenOnFirstControl(*this);
}

// The destructor body runs before the owned set-point objects are destroyed and before QDialog
// deletes its child panels, so all four panels are still valid here.
FTurretWizard2::~FTurretWizard2() {
    // The panels borrow the set-points: they let go before the objects go.
    for (UDeviceConfig* panel : m_panels) {
        panel->SetExMono(nullptr);
        panel->SetEmMono(nullptr);
        panel->SetExPolar(nullptr);
        panel->SetEmPolar(nullptr);
    }
}

// Clears m_cancel so a reopened window does not report an earlier cancel.
void FTurretWizard2::LoadWindow() {
    m_cancel = false;
    // Suppresses UpdateTotalTime and UpdateCountSteps until every preset field holds its stored
    // value. UpdateCountSteps is then called once, by hand.
    m_loading = true;
    fUsePeakPreset = Turret2Bool(QStringLiteral("fUsePeakPreset"));
    // A stored true opens on the Counts page.
    m_tabPreset->setCurrentIndex(fUsePeakPreset ? 1 : 0);
    // A missing key falls back to the field's minimum, so a first run shows 1 s, 1 repetition, 100
    // counts and 1 %.
    m_dwell->setValue(Vb::CInt(Vb::Val(Turret2Text(QStringLiteral("rTimeDwell"), m_dwell->minimum()))));
    m_reps->setValue(Vb::CInt(Vb::Val(Turret2Text(QStringLiteral("iTimeReps"), m_reps->minimum()))));
    m_peak->setValue(Vb::CLng(Vb::Val(Turret2Text(QStringLiteral("lCntsPeak"), m_peak->minimum()))));
    m_steps->setChecked(Turret2Bool(QStringLiteral("chkSteps")));
    m_percent->setValue(Vb::CInt(Vb::Val(Turret2Text(QStringLiteral("cwnePercent"), m_percent->minimum()))));
    m_loading = false;
    m_percent->setEnabled(m_steps->isChecked());
    m_numReps->setEnabled(m_steps->isChecked());
    UpdateCountSteps();
    // The set-points must exist before the position loop, because ClickPosition enables each Set
    // All button by whether its object exists.
    LoadSetPoints();
    for (int k = 0; k < 4; ++k) {
        const size_t i = static_cast<size_t>(k);
        m_included[i] = Turret2Bool(QStringLiteral("afIncluded%1").arg(k + 1));
        // The tab starts disabled; ClickPosition enables it again only for a ticked position.
        m_tabPos->setTabEnabled(k, false);
        m_chkPos[i]->setChecked(m_included[i]);
        // Called by hand because setChecked does not emit clicked. For a ticked position it also
        // makes that tab current, so the last included position would be shown without the reset
        // below.
        ClickPosition(k);
        // Read after ClickPosition, which has already enabled or disabled this box.
        m_isPrompt[i] = Turret2Bool(QStringLiteral("afIsPrompt%1").arg(k + 1));
        m_chkPrompt[i]->setChecked(m_isPrompt[i]);
    }
    m_tabPos->setCurrentIndex(0);
    // Run after the loop, because the total counts the ticked boxes.
    UpdateTotalTime();
    m_stopStirrer->setEnabled(false);
    m_capture->setEnabled(false);
    // Without a hub or a present stirrer, the stored stirrer choices are not loaded and both
    // switches stay unticked and disabled.
    if (m_s.Hub && m_s.Hub->HubPresent() && m_s.Hub->Stir_IsPresent(-1)) {
        m_stopStirrer->setEnabled(true);
        m_stopStirrer->setChecked(Turret2Bool(QStringLiteral("fStirrerStop")));
        // Capture is enabled only while Stop is ticked, the same rule ClickStopStirrer keeps.
        m_capture->setEnabled(m_stopStirrer->isChecked());
        m_capture->setChecked(Turret2Bool(QStringLiteral("fStirrerCapture")));
    }
    // What the window opens on, the set-points a device gave included, is what OK saves
    // unless the user changes it.
    for (const auto& [key, value] : SettingValues()) m_opened.Shown(kTurret2Section, key, value);
}

// For each position and each device that reports valid, a fresh object is restored from its key
// (for example ExMono3). If nothing was kept or the text fails, it is seeded from the device's
// limits and present position. An invalid device leaves the object null, its panel unset and its
// key out of SettingValues.
void FTurretWizard2::LoadSetPoints() {
    IDevices* dev = m_s.Devices;
    for (int n = 1; n <= 4; ++n) {
        const size_t i = Index(n);
        UDeviceConfig* panel = m_panels[i];
        if (dev && dev->Valid(kTurret2ExMono)) {
            m_exMono[i] = std::make_unique<CMonoProps>();
            CMonoProps& p = *m_exMono[i];
            if (!Turret2Restore(p, QStringLiteral("ExMono%1").arg(n))) {
                p.SetMinMaxWavelength(dev->MinPos(kTurret2ExMono, false), dev->MaxPos(kTurret2ExMono));
                p.Setwavelength(static_cast<float>(dev->Pos(kTurret2ExMono)));
                p.SetMinMaxBandpass(static_cast<float>(dev->SlitMin(kTurret2ExMono)),
                                    static_cast<float>(dev->SlitMax(kTurret2ExMono)));
                p.SetBandpass(static_cast<float>(dev->SlitSize(kTurret2ExMono)));
            }
            panel->SetExMono(&p);
            // The bandpass control can be edited only when the device has slits.
            panel->SetControlEnabled(UDeviceConfig::ExMonoBP, dev->HasSlits(kTurret2ExMono));
        }
        if (dev && dev->Valid(kTurret2EmMono)) {
            m_emMono[i] = std::make_unique<CMonoProps>();
            CMonoProps& p = *m_emMono[i];
            if (!Turret2Restore(p, QStringLiteral("EmMono%1").arg(n))) {
                p.SetMinMaxWavelength(dev->MinPos(kTurret2EmMono, false), dev->MaxPos(kTurret2EmMono));
                p.Setwavelength(static_cast<float>(dev->Pos(kTurret2EmMono)));
                p.SetMinMaxBandpass(static_cast<float>(dev->SlitMin(kTurret2EmMono)),
                                    static_cast<float>(dev->SlitMax(kTurret2EmMono)));
                p.SetBandpass(static_cast<float>(dev->SlitSize(kTurret2EmMono)));
            }
            panel->SetEmMono(&p);
            panel->SetControlEnabled(UDeviceConfig::EmMonoBP, dev->HasSlits(kTurret2EmMono));
        }
        if (dev && dev->Valid(kTurret2ExPol)) {
            m_exPolar[i] = std::make_unique<CPolarProps>();
            if (!Turret2Restore(*m_exPolar[i], QStringLiteral("ExPol%1").arg(n)))
                m_exPolar[i]->SetAngle(static_cast<float>(dev->Pos(kTurret2ExPol)));
            panel->SetExPolar(m_exPolar[i].get());
        }
        if (dev && dev->Valid(kTurret2EmPol)) {
            m_emPolar[i] = std::make_unique<CPolarProps>();
            if (!Turret2Restore(*m_emPolar[i], QStringLiteral("EmPol%1").arg(n)))
                m_emPolar[i]->SetAngle(static_cast<float>(dev->Pos(kTurret2EmPol)));
            panel->SetEmPolar(m_emPolar[i].get());
        }
    }
}

// Keeps the tab, the panel, m_included and the Set All buttons in step with box k. Unticking the
// shown tab moves to the first enabled tab; if no tab is enabled, the current one stays. Ticking a
// box shows its tab. Example: a ticked position whose excitation monochromator has no slits
// enables button 0 but not button 1.
void FTurretWizard2::ClickPosition(int k) {
    const size_t i = static_cast<size_t>(k);
    const bool ticked = m_chkPos[i]->isChecked();
    m_tabPos->setTabEnabled(k, ticked);
    m_panels[i]->SetEnabled(ticked);
    m_included[i] = ticked;
    if (!ticked) {
        if (m_tabPos->currentIndex() == k)
            for (int p = 0; p < 4; ++p)
                if (m_tabPos->isTabEnabled(p)) {
                    m_tabPos->setCurrentIndex(p);
                    break;
                }
    } else {
        m_tabPos->setCurrentIndex(k);
    }
    const bool exSlits = m_s.Devices && m_s.Devices->HasSlits(kTurret2ExMono);
    const bool emSlits = m_s.Devices && m_s.Devices->HasSlits(kTurret2EmMono);
    auto& b = m_setAll[i];
    b[0]->setEnabled(ticked && m_exMono[i]);
    b[1]->setEnabled(ticked && m_exMono[i] && exSlits);
    b[2]->setEnabled(ticked && m_emMono[i]);
    b[3]->setEnabled(ticked && m_emMono[i] && emSlits);
    b[4]->setEnabled(ticked && m_exPolar[i]);
    b[5]->setEnabled(ticked && m_emPolar[i]);
    m_chkPrompt[i]->setEnabled(ticked);
    // The total depends on how many positions are ticked, so it is recounted on every change.
    UpdateTotalTime();
}

QPushButton* FTurretWizard2::SetAllButton(int k, SetAllQuantity quantity) const {
    return m_setAll[static_cast<size_t>(k)][static_cast<size_t>(quantity)];
}

// m_isPrompt follows the box; SettingValues reads it through IsPrompt.
void FTurretWizard2::ClickPrompt(int k) {
    const size_t i = static_cast<size_t>(k);
    m_isPrompt[i] = m_chkPrompt[i]->isChecked();
}

// Copies one quantity from position k to every position holding the same kind of object, unticked
// positions included. Example: ExBandpass from position 2 at 4.0 sets 4.0 wherever an excitation
// monochromator exists, and wavelengths stay untouched. Position k copies onto itself unchanged.
void FTurretWizard2::SetAll(int k, SetAllQuantity quantity) {
    const size_t from = static_cast<size_t>(k);
    // The panels edit the objects in place: what they show is what the objects hold.
    for (size_t i = 0; i < 4; ++i) {
        switch (quantity) {
        case SetAllQuantity::ExWavelength:
            if (m_exMono[i] && m_exMono[from]) m_exMono[i]->Setwavelength(m_exMono[from]->wavelength());
            break;
        case SetAllQuantity::ExBandpass:
            if (m_exMono[i] && m_exMono[from]) m_exMono[i]->SetBandpass(m_exMono[from]->Bandpass());
            break;
        case SetAllQuantity::EmWavelength:
            if (m_emMono[i] && m_emMono[from]) m_emMono[i]->Setwavelength(m_emMono[from]->wavelength());
            break;
        case SetAllQuantity::EmBandpass:
            if (m_emMono[i] && m_emMono[from]) m_emMono[i]->SetBandpass(m_emMono[from]->Bandpass());
            break;
        case SetAllQuantity::ExAngle:
            if (m_exPolar[i] && m_exPolar[from]) m_exPolar[i]->SetAngle(m_exPolar[from]->Angle());
            break;
        case SetAllQuantity::EmAngle:
            if (m_emPolar[i] && m_emPolar[from]) m_emPolar[i]->SetAngle(m_emPolar[from]->Angle());
            break;
        }
    }
    // Each object is handed back to its panel so the panel shows the copied value.
    ShowSetPoints();
}

void FTurretWizard2::ShowSetPoints() {
    for (size_t i = 0; i < 4; ++i) {
        if (m_exMono[i]) m_panels[i]->SetExMono(m_exMono[i].get());
        if (m_emMono[i]) m_panels[i]->SetEmMono(m_emMono[i].get());
        if (m_exPolar[i]) m_panels[i]->SetExPolar(m_exPolar[i].get());
        if (m_emPolar[i]) m_panels[i]->SetEmPolar(m_emPolar[i].get());
    }
}

// Counts the boxes rather than m_included; after ClickPosition both agree.
int FTurretWizard2::TickedPositions() const {
    int ticked = 0;
    for (QCheckBox* b : m_chkPos) ticked += b->isChecked() ? 1 : 0;
    return ticked;
}

// 0 or less gives n/a. Example: 45 gives 45.0s, 125 gives 2m:5s (no zero padding), 3725 gives
// 1h:2m:5s.
QString FTurretWizard2::FormatDuration(qint32 s) {
    if (s <= 0) return QStringLiteral("n/a");
    if (s < 60) return Vb::Format(static_cast<double>(s), QStringLiteral("0.0")) + QStringLiteral("s");
    if (s < 3600) return QStringLiteral("%1m:%2s").arg(s / 60).arg(s % 60);
    return QStringLiteral("%1h:%2m:%3s").arg(s / 3600).arg((s % 3600) / 60).arg(s % 60);
}

void FTurretWizard2::UpdateTotalTime() {
    // Returns early while LoadWindow fills the fields, so derived members are not computed from
    // half-loaded values.
    if (m_loading) return;
    rTimeDwell = static_cast<qint16>(m_dwell->value());
    iTimeReps = static_cast<qint16>(m_reps->value());
    // Example: 10 s dwell, 3 repetitions and 3 ticked positions give 90, shown as 1m:30s. The
    // field ranges keep the product within qint32.
    const qint32 total = static_cast<qint32>(rTimeDwell) * iTimeReps * TickedPositions();
    m_totalTime->setText(QStringLiteral("Total scan time: ") + FormatDuration(total));
}

// The percent field and the summary are usable only while steps are ticked.
void FTurretWizard2::ClickSteps() {
    m_percent->setEnabled(m_steps->isChecked());
    m_numReps->setEnabled(m_steps->isChecked());
    UpdateCountSteps();
}

// Recomputes the step plan from the peak field. The unit is the peak divided by 100 and rounded by
// Vb::CLng, and a step is percent times that unit, at least 1. Example: 1234 counts at 10 % gives
// unit 12, steps of 120, 10 full steps and a final 34, shown as 10 steps of 120 counts and 1 step
// of 34 counts.
void FTurretWizard2::UpdateCountSteps() {
    if (m_loading) return;
    lCntsPeak = m_peak->value();
    QString summary;
    if (m_steps->isChecked()) {
        const double q = static_cast<double>(Vb::CLng(lCntsPeak / 100.0));
        lCntsPerStep = std::max<qint32>(Vb::CLng(m_percent->value() * q), 1);
        iCntsSteps = static_cast<qint16>(lCntsPeak / lCntsPerStep);
        lCntsFinalStep = lCntsPeak - iCntsSteps * lCntsPerStep;
        summary = QStringLiteral("%1 steps of %2 counts").arg(iCntsSteps).arg(lCntsPerStep);
    } else {
        // Without steps, the whole peak is one step with no remainder.
        lCntsPerStep = lCntsPeak;
        iCntsSteps = 1;
        lCntsFinalStep = 0;
        summary = QStringLiteral("1 step of %1 counts").arg(lCntsPeak);
    }
    if (lCntsFinalStep != 0) summary += QStringLiteral(" and 1 step of %1 counts").arg(lCntsFinalStep);
    // The derived members are set in both branches, but the summary appears only while its label
    // is enabled.
    m_numReps->setText(m_numReps->isEnabled() ? summary : QString());
}

// fUsePeakPreset changes only through this handler and LoadWindow.
void FTurretWizard2::ClickPresetTab() { fUsePeakPreset = m_tabPreset->currentIndex() == 1; }

void FTurretWizard2::ClickStopStirrer() { m_capture->setEnabled(m_stopStirrer->isChecked()); }

// Pending typed numbers are committed first; a refused entry leaves the dialog open and returns
// false. Fewer than two ticked positions also refuse, after a message.
bool FTurretWizard2::AcceptWizard() {
    if (!NumberEntry::CommitFields(this)) return false;
    if (TickedPositions() < 2) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("You need to select a minimum of two positions for a valid turret scan"),
                                     Ui::Information, QStringLiteral("Turret Scan"));
        return false;
    }
    // OK's saves are one write of the settings; what the user left as the window showed it is
    // the program's record (held without a box where the settings may not be written).
    MGlobals::OneSettingsWrite write;
    // SettingValues recomputes the derived members before they are listed, so what is saved
    // matches the fields.
    for (const auto& [key, value] : SettingValues()) m_opened.Save(kTurret2Section, key, value);
    write.End();
    // The stirrer flags are set only after the settings write has ended.
    fStirrerStop = m_stopStirrer->isChecked();
    fStirrerCapture = m_capture->isChecked();
    // The warning appears only when no included position's stirrer is running. It is information
    // only: the dialog is still accepted.
    if (fStirrerStop && m_s.Hub) {
        bool anyRunning = false;
        for (int n = 1; n <= 4; ++n)
            if (Included(n) && m_s.Hub->Stir_IsRunning(n)) anyRunning = true;
        if (!anyRunning)
            Ui::Prompt::Current().MsgBox(
                QStringLiteral("You have selected to pause the stirrers during acquire.  Currently none of the stirrers\r\n"
                               "for the included sample positions are running.  Please remember to start the stirrers\r\n"
                               "that you require before you start the acquisition."),
                Ui::Information, QStringLiteral("Sample Stirrers"));
    }
    m_cancel = false;
    done(QDialog::Accepted);
    return true;
}

// Builds the full key and value list used twice: at the end of LoadWindow to record what was
// shown, and at OK to save. The derived step and time values are saved too, but LoadWindow reads
// back only the inputs and recomputes the rest. Set-point keys appear only for devices that have
// objects.
std::vector<std::pair<QString, QVariant>> FTurretWizard2::SettingValues() {
    UpdateTotalTime();
    UpdateCountSteps();
    std::vector<std::pair<QString, QVariant>> v = {
        {QStringLiteral("fUsePeakPreset"), Turret2BoolText(fUsePeakPreset)},
        {QStringLiteral("rTimeDwell"), rTimeDwell},
        {QStringLiteral("iTimeReps"), iTimeReps},
        {QStringLiteral("lCntsPeak"), lCntsPeak},
        {QStringLiteral("chkSteps"), Turret2BoolText(m_steps->isChecked())},
        {QStringLiteral("cwnePercent"), m_percent->value()},
        {QStringLiteral("lCntsPerStep"), lCntsPerStep},
        {QStringLiteral("iCntsSteps"), iCntsSteps},
        {QStringLiteral("lCntsFinalStep"), lCntsFinalStep},
    };
    for (int n = 1; n <= 4; ++n) {
        v.emplace_back(QStringLiteral("afIncluded%1").arg(n), Turret2BoolText(Included(n)));
        v.emplace_back(QStringLiteral("afIsPrompt%1").arg(n), Turret2BoolText(IsPrompt(n)));
    }
    for (int n = 1; n <= 4; ++n) {
        if (CMonoProps* p = ExMonoProp(n)) v.emplace_back(QStringLiteral("ExMono%1").arg(n), p->Serialise());
        if (CMonoProps* p = EmMonoProp(n)) v.emplace_back(QStringLiteral("EmMono%1").arg(n), p->Serialise());
        if (CPolarProps* p = ExPolarProp(n)) v.emplace_back(QStringLiteral("ExPol%1").arg(n), p->Serialise());
        if (CPolarProps* p = EmPolarProp(n)) v.emplace_back(QStringLiteral("EmPol%1").arg(n), p->Serialise());
    }
    v.emplace_back(QStringLiteral("fStirrerStop"), Turret2BoolText(m_stopStirrer->isChecked()));
    v.emplace_back(QStringLiteral("fStirrerCapture"), Turret2BoolText(m_capture->isChecked()));
    return v;
}

// Cancel, closing the window and Escape all set m_cancel, so Cancel() reports every way out that
// is not OK.
void FTurretWizard2::reject() {
    m_cancel = true;
    QDialog::reject();
}

void FTurretWizard2::closeEvent(QCloseEvent* event) {
    m_cancel = true;
    QDialog::closeEvent(event);
}

void FTurretWizard2::keyReleaseEvent(QKeyEvent* event) {
    // Escape is handled when the key is released; other keys go on to QDialog.
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

namespace {

// The screenshot's instrument: two monochromators with slits and one polariser.
class FTurretWizard2ShotDevices : public AbsentDevices {
public:
    // Devices 1, 2 and 4 are valid and 5 is not, so each screenshot panel lacks the emission
    // polariser and its Set All buttons stay disabled.
    bool Valid(qint32 df) const override { return df == 1 || df == 2 || df == 4; }
    float MinPos(qint32, bool) const override { return 200.0f; }
    float MaxPos(qint32) const override { return 900.0f; }
    // Both monochromators get distinct wavelengths; the polariser angle is 0.
    double Pos(qint32 df) override { return df == 1 ? 405.0 : df == 2 ? 520.0 : 0.0; }
    bool HasSlits(qint32 df) override { return df == 1 || df == 2; }
    double SlitMin(qint32) override { return 0.5; }
    double SlitMax(qint32) override { return 32.0; }
    double SlitSize(qint32) override { return 8.0; }
};

// Registered during static initialisation. The factory shows positions 1, 2 and 4 ticked, position
// 1 as prompt, a 10 s dwell and 3 repetitions, so the total reads 1m:30s. Other fields come from
// the stored settings through LoadWindow. With no hub, the stirrer switches stay disabled.
[[maybe_unused]] const bool kFTurretWizard2Screenshot =
    ScreenshotRegistry::Register(QStringLiteral("FTurretWizard2"), []() -> QWidget* {
        // A function-local static, so the devices outlive every wizard the factory builds.
        static FTurretWizard2ShotDevices devices;
        auto* w = new FTurretWizard2(FTurretWizard2::Surroundings{&devices, nullptr});
        for (int k : {0, 1, 3}) {
            w->PositionBox(k)->setChecked(true);
            // Called by hand because setChecked does not emit clicked.
            w->ClickPosition(k);
        }
        w->PromptBox(0)->setChecked(true);
        w->ClickPrompt(0);
        w->DwellField()->setValue(10);
        w->RepsField()->setValue(3);
        return w;
    });

} // namespace
