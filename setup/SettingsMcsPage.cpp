/*
 * Builds the MCS (DAQ-2) page of FSettings as four tabs (synchronisation, input, display and the
 * card) and keeps the MCS options in the dialog's Edits().Mcs while the dialog is open. Fill reads
 * Settings\MCS once per opening and pushes those values into the controls between
 * SetMcsPageFilling(true) and (false). It does so through the same click handlers a user triggers,
 * so the enabling rules come out the same. Each handler writes its value into Values() and marks
 * SettingsGroup::Mcs. The sync mode decides which sync fields are live, and the sync input and
 * count input may not both use TAC start. When the surroundings report no MCS page, only the card
 * tab is usable.
 */
#include "SettingsMcsPage.h"
#include "CheckedSpinBox.h"
#include "FSettings.h"
#include "IKVHub.h"
#include "MDebug.h"
#include "MGlobalsTables.h"
#include "Prompt.h"
#include "SettingsStore.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
using MDebug::Log;
// Every key ReadValues reads lives in this section.
const QString kMcsPageSection = QStringLiteral("Settings\\MCS");

QLabel* McsPageWrapped(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}
} // namespace

// Indexed by mode (0 handshake, 1 master, 2 slave); ModeClick shows the entry for the mode
// clicked.
const QString SettingsMcsPage::ModeDescription[3] = {
    QStringLiteral("In this mode the excitation source is triggered by the sync output pulse when the MCS is ready to sweep, "
                   "but the sweep does not start until a sync input pulse is received from the excitation source."),
    QStringLiteral("In this mode the excitation source is triggered by the sync output pulse at the beginning of the MCS sweep."),
    QStringLiteral("In this mode the MCS sweep is triggered by a sync input pulse from the excitation source."),
};

SettingsMcsPage::SettingsMcsPage(FSettings& dialog, QWidget* parent) : QFrame(parent), m_dialog(dialog) {
    auto* layout = new QVBoxLayout(this);
    tsMCS = new QTabWidget(this);
    tsMCS->setObjectName(QStringLiteral("tsMCS"));
    layout->addWidget(tsMCS);

    // ---- Synchronisation
    auto* sync = new QWidget(tsMCS);
    auto* syncLayout = new QHBoxLayout(sync);
    auto* modeFrame = new QGroupBox(QStringLiteral("Sync Mode:"), sync);
    auto* modeLayout = new QVBoxLayout(modeFrame);
    auto* modes = new QButtonGroup(this);
    const char* modeNames[3] = {"Handshake", "Master", "Slave"};
    for (int i = 0; i < 3; ++i) {
        optMCSMode[i] = new QRadioButton(QString::fromLatin1(modeNames[i]), modeFrame);
        optMCSMode[i]->setObjectName(QStringLiteral("optMCSMode") + QString::number(i));
        // Group ids equal the array indexes and are the mode number ModeClick stores.
        modes->addButton(optMCSMode[i], i);
        modeLayout->addWidget(optMCSMode[i]);
    }
    auto* descFrame = new QGroupBox(QStringLiteral("Description:"), modeFrame);
    auto* descLayout = new QVBoxLayout(descFrame);
    lblDescription = McsPageWrapped(QString(), descFrame);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setMinimumHeight(70);
    lblDescription->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    descLayout->addWidget(lblDescription);
    modeLayout->addWidget(descFrame, 1);
    syncLayout->addWidget(modeFrame, 2);

    auto* signalFrame = new QGroupBox(QStringLiteral("Sync Signals:"), sync);
    auto* sig = new QGridLayout(signalFrame);
    int row = 0;
    lblSyncIn = new QLabel(QStringLiteral("Sync input:"), signalFrame);
    auto* syncIns = new QButtonGroup(this);
    optSyncIn[0] = new QRadioButton(QStringLiteral("TAC Start"), signalFrame);
    optSyncIn[1] = new QRadioButton(QStringLiteral("Port A"), signalFrame);
    for (int i = 0; i < 2; ++i) {
        optSyncIn[i]->setObjectName(QStringLiteral("optSyncIn") + QString::number(i));
        syncIns->addButton(optSyncIn[i], i);
    }
    sig->addWidget(lblSyncIn, row, 0);
    sig->addWidget(optSyncIn[0], row, 1);
    sig->addWidget(optSyncIn[1], row++, 2);
    sig->addWidget(new QLabel(QStringLiteral("Sync output:"), signalFrame), row++, 0);
    lblSyncOutWidth = new QLabel(QStringLiteral("Duration:"), signalFrame);
    cwneSyncOutWidth = new CheckedSpinBox<QDoubleSpinBox>(signalFrame);
    cwneSyncOutWidth->setObjectName(QStringLiteral("cwneSyncOutWidth"));
    cwneSyncOutWidth->setDecimals(2);
    // SyncOutWidthMin is also ReadValues' default, so an unwritten width reads as the smallest
    // value the box allows.
    cwneSyncOutWidth->setRange(SyncOutWidthMin, 1000.0);
    cwneSyncOutWidth->setSingleStep(0.01);
    cwneSyncOutWidth->setSuffix(QStringLiteral(" ms"));
    sig->addWidget(lblSyncOutWidth, row, 0);
    sig->addWidget(cwneSyncOutWidth, row++, 1, 1, 2);
    lblSyncOutDelay = new QLabel(QStringLiteral("Delay:"), signalFrame);
    cwneSyncOutDelay = new CheckedSpinBox<QDoubleSpinBox>(signalFrame);
    cwneSyncOutDelay->setObjectName(QStringLiteral("cwneSyncOutDelay"));
    cwneSyncOutDelay->setDecimals(2);
    // ModeClick resets this box to its minimum in handshake mode while it is disabled.
    cwneSyncOutDelay->setRange(SyncOutDelayMin, 1000.0);
    cwneSyncOutDelay->setSingleStep(0.01);
    cwneSyncOutDelay->setSuffix(QStringLiteral(" ms"));
    sig->addWidget(lblSyncOutDelay, row, 0);
    sig->addWidget(cwneSyncOutDelay, row++, 1, 1, 2);
    chkRateLimit = new QCheckBox(QStringLiteral("Limit pulse frequency to:"), signalFrame);
    chkRateLimit->setObjectName(QStringLiteral("chkRateLimit"));
    cwneRateLimit = new CheckedSpinBox<QSpinBox>(signalFrame);
    cwneRateLimit->setObjectName(QStringLiteral("cwneRateLimit"));
    // When Limit is checked, this value becomes the highest frequency the between-measurements box
    // allows (SetFreqLimit).
    cwneRateLimit->setRange(1, BetweenFreqMax);
    cwneRateLimit->setSuffix(QStringLiteral(" Hz"));
    sig->addWidget(chkRateLimit, row, 0);
    sig->addWidget(cwneRateLimit, row++, 1, 1, 2);
    auto* lamp = McsPageWrapped(QStringLiteral("Please refer to the manufacturer's manual for the maximum repetition rate of your lamp.  "
                                               "For RQ xenon phosphorimeters this value is ") +
                                    QStringLiteral("35Hz.") + QLatin1Char(' ') +
                                    QStringLiteral("Exceeding this value can physically damage your lamp."),
                                signalFrame);
    lamp->setObjectName(QStringLiteral("lblLampNote"));
    sig->addWidget(lamp, row++, 0, 1, 3);
    chkSyncOutBetween = new QCheckBox(QStringLiteral("Pulse excitation source between measurements"), signalFrame);
    chkSyncOutBetween->setObjectName(QStringLiteral("chkSyncOutBetween"));
    sig->addWidget(chkSyncOutBetween, row++, 0, 1, 3);
    lblSyncOutBetweenFreq = new QLabel(QStringLiteral("Frequency:"), signalFrame);
    cwneSyncOutBetweenFreq = new CheckedSpinBox<QSpinBox>(signalFrame);
    cwneSyncOutBetweenFreq->setObjectName(QStringLiteral("cwneSyncOutBetweenFreq"));
    cwneSyncOutBetweenFreq->setRange(1, BetweenFreqMax);
    cwneSyncOutBetweenFreq->setSuffix(QStringLiteral(" Hz"));
    sig->addWidget(lblSyncOutBetweenFreq, row, 0);
    sig->addWidget(cwneSyncOutBetweenFreq, row++, 1, 1, 2);
    lblSyncOutBetweenDuty = new QLabel(QStringLiteral("Duty Cycle:"), signalFrame);
    cwneSyncOutBetweenDuty = new CheckedSpinBox<QDoubleSpinBox>(signalFrame);
    cwneSyncOutBetweenDuty->setObjectName(QStringLiteral("cwneSyncOutBetweenDuty"));
    cwneSyncOutBetweenDuty->setDecimals(2);
    // The duty cycle is a fraction of the period; ReadValues defaults it to 0.5.
    cwneSyncOutBetweenDuty->setRange(0.01, 0.99);
    cwneSyncOutBetweenDuty->setSingleStep(0.05);
    sig->addWidget(lblSyncOutBetweenDuty, row, 0);
    sig->addWidget(cwneSyncOutBetweenDuty, row++, 1, 1, 2);
    sig->setRowStretch(row, 1);
    syncLayout->addWidget(signalFrame, 3);
    tsMCS->addTab(sync, QStringLiteral("Synchronisation"));

    // ---- Input
    auto* input = new QWidget(tsMCS);
    auto* inputLayout = new QGridLayout(input);
    inputLayout->addWidget(new QLabel(QStringLiteral("Count from input:"), input), 0, 0);
    auto* inputs = new QButtonGroup(this);
    optInput[0] = new QRadioButton(QStringLiteral("TAC Stop"), input);
    optInput[1] = new QRadioButton(QStringLiteral("TAC Start"), input);
    for (int i = 0; i < 2; ++i) {
        optInput[i]->setObjectName(QStringLiteral("optInput") + QString::number(i));
        inputs->addButton(optInput[i], i);
        inputLayout->addWidget(optInput[i], 1 + i, 0);
    }
    lblHubCoax = new QLabel(QStringLiteral("Co-axial Delay:"), input);
    cwneHubCoax = new CheckedSpinBox<QSpinBox>(input);
    cwneHubCoax->setObjectName(QStringLiteral("cwneHubCoax"));
    cwneHubCoax->setRange(0, 95);
    cwneHubCoax->setSuffix(QStringLiteral(" ns"));
    // Both stay disabled until Fill or InputClick find hub delays with TAC Stop chosen.
    lblHubCoax->setEnabled(false);
    cwneHubCoax->setEnabled(false);
    inputLayout->addWidget(lblHubCoax, 1, 1);
    inputLayout->addWidget(cwneHubCoax, 1, 2);
    inputLayout->setRowStretch(3, 1);
    inputLayout->setColumnStretch(3, 1);
    tsMCS->addTab(input, QStringLiteral("Input"));

    // ---- Display
    auto* display = new QWidget(tsMCS);
    auto* displayLayout = new QGridLayout(display);
    chkDisplayLive = new QCheckBox(QStringLiteral("Display data during the measurement, updated:"), display);
    chkDisplayLive->setObjectName(QStringLiteral("chkDisplayLive"));
    sldUpdate = new QSlider(Qt::Horizontal, display);
    sldUpdate->setObjectName(QStringLiteral("sldUpdate"));
    // The slider's position is the DisplayUpdate sweep count, 1 to 100.
    sldUpdate->setRange(1, 100);
    sldUpdate->setTickPosition(QSlider::TicksBelow);
    sldUpdate->setTickInterval(10);
    lblUpdateMin = new QLabel(QStringLiteral("Every sweep"), display);
    lblUpdateMax = new QLabel(QStringLiteral("Every 100 sweeps"), display);
    displayLayout->addWidget(chkDisplayLive, 0, 0, 1, 3);
    displayLayout->addWidget(lblUpdateMin, 1, 0);
    displayLayout->addWidget(sldUpdate, 1, 1);
    displayLayout->addWidget(lblUpdateMax, 1, 2);
    displayLayout->addWidget(McsPageWrapped(QStringLiteral("Blocking width value (W) for alpha indicator calculation:"), display), 2, 0, 1, 2);
    cwneW = new CheckedSpinBox<QSpinBox>(display);
    cwneW->setObjectName(QStringLiteral("cwneW"));
    // The W value is kept in ns; ReadValues defaults it to 10.
    cwneW->setRange(1, 1000);
    cwneW->setSuffix(QStringLiteral(" ns"));
    displayLayout->addWidget(cwneW, 2, 2);
    displayLayout->setRowStretch(3, 1);
    tsMCS->addTab(display, QStringLiteral("Display"));

    // ---- The card
    auto* cardTab = new QWidget(tsMCS);
    auto* cardLayout = new QFormLayout(cardTab);
    cardLayout->addRow(QStringLiteral("DAQ-2 Card Type:"), new QLabel(QStringLiteral("6602 [PCI]"), cardTab));
    lblInstalled = new QLabel(cardTab);
    lblInstalled->setObjectName(QStringLiteral("lblInstalled"));
    // Fill sets its text from the 6602Present setting.
    cardLayout->addRow(lblInstalled);
    cardLayout->addRow(new QLabel(QStringLiteral("There are no user-alterable properties for this DAQ card."), cardTab));
    tsMCS->addTab(cardTab, QStringLiteral("DAQ2 Card"));

    // One marker shared by the lambdas below.
    const auto mark = [this] { m_dialog.MarkChanged(SettingsGroup::Mcs); };
    connect(modes, &QButtonGroup::idClicked, this, [this](int id) { ModeClick(id); });
    connect(syncIns, &QButtonGroup::idClicked, this, [this](int id) { SyncInClick(id); });
    connect(inputs, &QButtonGroup::idClicked, this, [this](int id) { InputClick(id); });
    connect(chkSyncOutBetween, &QCheckBox::clicked, this, [this] { SyncOutBetweenClick(); });
    connect(chkRateLimit, &QCheckBox::clicked, this, [this] { RateLimitClick(); });
    connect(cwneRateLimit, &QSpinBox::valueChanged, this, [this] { RateLimitChanged(); });
    connect(chkDisplayLive, &QCheckBox::clicked, this, [this] { DisplayLiveClick(); });
    // The slider and W boxes write through at once, whether enabled or not.
    connect(sldUpdate, &QSlider::valueChanged, this, [this, mark](int v) {
        Values().DisplayUpdate = v;
        mark();
    });
    connect(cwneW, &QSpinBox::valueChanged, this, [this, mark](int v) {
        Values().W = v;
        mark();
    });
    // The co-axial delay only marks the group; its value stays in the box rather than in Values().
    connect(cwneHubCoax, &QSpinBox::valueChanged, this, mark);
    // The sync and between-measurement fields: ignored while disabled.
    connect(cwneSyncOutWidth, &QDoubleSpinBox::valueChanged, this, [this, mark](double v) {
        if (!cwneSyncOutWidth->isEnabled()) return;
        Values().SyncOutWidth = v;
        mark();
    });
    connect(cwneSyncOutDelay, &QDoubleSpinBox::valueChanged, this, [this, mark](double v) {
        if (!cwneSyncOutDelay->isEnabled()) return;
        Values().SyncOutDelay = v;
        mark();
    });
    connect(cwneSyncOutBetweenFreq, &QSpinBox::valueChanged, this, [this, mark](int v) {
        if (!cwneSyncOutBetweenFreq->isEnabled()) return;
        Values().SyncOutBetweenFreq = v;
        mark();
    });
    connect(cwneSyncOutBetweenDuty, &QDoubleSpinBox::valueChanged, this, [this, mark](double v) {
        if (!cwneSyncOutBetweenDuty->isEnabled()) return;
        Values().SyncOutBetweenDuty = v;
        mark();
    });
}

// A reference into the dialog's edits, so the values outlive switches between pages.
McsEditValues& SettingsMcsPage::Values() { return m_dialog.Edits().Mcs; }

bool SettingsMcsPage::HubDelays() const {
    const IKVHub* hub = m_dialog.Around().Hub;
    // True only when a hub object exists, the hub is present and it has delays.
    return hub && hub->HubPresent() && hub->DelaysPresent();
}

// Every default matches McsEditValues except the width and delay, which default to the boxes'
// minimums.
McsEditValues SettingsMcsPage::ReadValues() {
    using SettingsStore::Read;
    using SettingsStore::ReadBool;
    McsEditValues v;
    // Whole numbers are read as text, turned to a number by Val, then rounded by CInt. Example:
    // "2.6" gives 3.
    const auto whole = [](const QString& key, qint32 def) { return Vb::CInt(Vb::Val(Read(kMcsPageSection, key, def))); };
    const auto real = [](const QString& key, double def) { return Vb::Val(Read(kMcsPageSection, key, def)); };
    v.Mode = static_cast<qint16>(whole(QStringLiteral("Mode"), 1));
    v.SyncIn = static_cast<qint16>(whole(QStringLiteral("SyncIn"), 0));
    v.SyncOutWidth = real(QStringLiteral("SyncOutWidth"), SyncOutWidthMin);
    v.SyncOutDelay = real(QStringLiteral("SyncOutDelay"), SyncOutDelayMin);
    v.SyncOutBetween = ReadBool(kMcsPageSection, QStringLiteral("SyncOutBetween"), false);
    v.SyncOutBetweenFreq = whole(QStringLiteral("SyncOutBetweenFreq"), 50);
    v.SyncOutBetweenDuty = real(QStringLiteral("SyncOutBetweenDuty"), 0.5);
    v.CountMode = static_cast<qint16>(whole(QStringLiteral("CountMode"), 0));
    v.DisplayLive = ReadBool(kMcsPageSection, QStringLiteral("DisplayLive"), true);
    v.DisplayUpdate = whole(QStringLiteral("DisplayUpdate"), 1);
    v.W = whole(QStringLiteral("W"), 10);
    v.fRateLimit = ReadBool(kMcsPageSection, QStringLiteral("fRateLimit"), false);
    v.iRateLimit = whole(QStringLiteral("iRateLimit"), 35);
    return v;
}

void SettingsMcsPage::Fill() {
    const bool mcsMode = m_dialog.Around().Mode.McsPage;
    if (mcsMode) {
        // Only the first Fill of an opening reads the settings; a later Fill reuses the edits, so
        // unsaved changes survive leaving the page.
        if (!m_dialog.Edits().McsLoaded) {
            Values() = ReadValues();
            m_dialog.Edits().McsLoaded = true;
        }
        m_dialog.SetMcsPageFilling(true);
        // This copy is taken before the handlers run, because ModeClick, the slider and the rate
        // box write into Values() as they react.
        const McsEditValues v = Values();
        for (int i = 0; i < 3; ++i) tsMCS->setTabEnabled(i, true);
        // A mode outside 0 to 2 checks no option; ModeClick then logs it and clears the
        // description.
        if (v.Mode >= 0 && v.Mode <= 2) optMCSMode[v.Mode]->setChecked(true);
        // Called directly because setChecked emits no idClicked.
        ModeClick(v.Mode);
        SelectInput(v.CountMode == 1 ? 1 : 0);
        // Any count mode other than 1 is shown as TAC Stop. If the stored pair conflicts,
        // InputClick's TAC start rule applies here as well, reverting to TAC Stop.
        InputClick(v.CountMode == 1 ? 1 : 0);
        chkDisplayLive->setChecked(v.DisplayLive);
        sldUpdate->setValue(v.DisplayUpdate);
        // The slider's own signal has already written its value; this puts back the value read.
        Values().DisplayUpdate = v.DisplayUpdate;
        DisplayLiveClick();
        cwneW->setValue(v.W);
        chkRateLimit->setChecked(v.fRateLimit);
        // Comes after ModeClick, so the stored flag alone decides here whether the limit box is
        // enabled.
        cwneRateLimit->setEnabled(v.fRateLimit);
        cwneRateLimit->setValue(v.iRateLimit);
        Values().iRateLimit = v.iRateLimit;
        // Runs after iRateLimit is restored, so the between frequency's ceiling uses the stored
        // limit.
        SetFreqLimit();
        chkSyncOutBetween->setChecked(v.SyncOutBetween);
        cwneSyncOutBetweenFreq->setValue(v.SyncOutBetweenFreq);
        cwneSyncOutBetweenDuty->setValue(v.SyncOutBetweenDuty);
        // Runs after the checkbox is set; it also needs the checkbox enabled, which ModeClick
        // turns off in slave mode.
        EnableBetweenFields();
        if (HubDelays()) {
            // The delay comes from the hub, not from the settings, and is editable only while TAC
            // Stop is the count input.
            cwneHubCoax->setValue(m_dialog.Around().Hub->NsDelay());
            const bool stopInput = Values().CountMode == 0;
            cwneHubCoax->setEnabled(stopInput);
            lblHubCoax->setEnabled(stopInput);
        }
        m_dialog.SetMcsPageFilling(false);
    } else {
        // Without MCS, the card tab (index 3) is brought forward and the other three are disabled;
        // no values are read.
        tsMCS->setCurrentIndex(3);
        for (int i = 0; i < 3; ++i) tsMCS->setTabEnabled(i, false);
    }
    // Runs in both branches, defaulting to not installed when the key was never written.
    lblInstalled->setText(SettingsStore::ReadBool(QStringLiteral("Settings"), QStringLiteral("6602Present"), false)
                              ? QStringLiteral("This card is installed.")
                              : QStringLiteral("This card is not installed."));
}

void SettingsMcsPage::SelectSyncIn(int index) {
    // Indexes outside 0 and 1 are ignored, and setChecked fires no click handler.
    if (index >= 0 && index <= 1) optSyncIn[index]->setChecked(true);
}

void SettingsMcsPage::SelectInput(int index) {
    if (index >= 0 && index <= 1) optInput[index]->setChecked(true);
}

void SettingsMcsPage::EnableBetweenFields() {
    // The four fields are live only while the checkbox is both checked and enabled.
    const bool on = chkSyncOutBetween->isChecked() && chkSyncOutBetween->isEnabled();
    for (QWidget* w : std::initializer_list<QWidget*>{lblSyncOutBetweenFreq, cwneSyncOutBetweenFreq, lblSyncOutBetweenDuty,
                                                     cwneSyncOutBetweenDuty})
        w->setEnabled(on);
}

void SettingsMcsPage::SetFreqLimit() {
    // With the limit on, the between frequency cannot exceed iRateLimit; without it,
    // BetweenFreqMax applies.
    cwneSyncOutBetweenFreq->setMaximum(chkRateLimit->isChecked() ? Values().iRateLimit : BetweenFreqMax);
}

void SettingsMcsPage::ModeClick(int index) {
    McsEditValues& v = Values();
    v.Mode = static_cast<qint16>(index);
    // The sync input is switched as a whole, and the stored choice is shown again without firing
    // SyncInClick.
    const auto syncInput = [this](bool on) {
        lblSyncIn->setEnabled(on);
        optSyncIn[0]->setEnabled(on);
        optSyncIn[1]->setEnabled(on);
        SelectSyncIn(Values().SyncIn);
    };
    const auto rateLimit = [this](bool on) {
        chkRateLimit->setEnabled(on);
        cwneRateLimit->setEnabled(on && chkRateLimit->isChecked());
        // setValue here fires RateLimitChanged, which writes the same value back and marks the
        // group.
        if (on) cwneRateLimit->setValue(Values().iRateLimit);
    };
    switch (index) {
    case 0:
        // Handshake: sync input, width, rate limit and between pulses are all usable; the delay is
        // disabled and reset to its minimum.
        lblDescription->setText(ModeDescription[0]);
        syncInput(true);
        lblSyncOutWidth->setEnabled(true);
        cwneSyncOutWidth->setEnabled(true);
        cwneSyncOutWidth->setValue(v.SyncOutWidth);
        lblSyncOutDelay->setEnabled(false);
        cwneSyncOutDelay->setEnabled(false);
        cwneSyncOutDelay->setValue(cwneSyncOutDelay->minimum());
        rateLimit(true);
        chkSyncOutBetween->setEnabled(true);
        break;
    case 1:
        // Master: no sync input; width and delay are both usable.
        lblDescription->setText(ModeDescription[1]);
        syncInput(false);
        lblSyncOutWidth->setEnabled(true);
        cwneSyncOutWidth->setEnabled(true);
        cwneSyncOutWidth->setValue(v.SyncOutWidth);
        lblSyncOutDelay->setEnabled(true);
        cwneSyncOutDelay->setEnabled(true);
        cwneSyncOutDelay->setValue(v.SyncOutDelay);
        rateLimit(true);
        chkSyncOutBetween->setEnabled(true);
        break;
    case 2:
        // Slave: sync input only. The width, delay, rate limit and between pulses are disabled,
        // and the delay is set while disabled, so the change is not stored.
        lblDescription->setText(ModeDescription[2]);
        syncInput(true);
        lblSyncOutWidth->setEnabled(false);
        cwneSyncOutWidth->setEnabled(false);
        lblSyncOutDelay->setEnabled(false);
        cwneSyncOutDelay->setEnabled(false);
        cwneSyncOutDelay->setValue(v.SyncOutDelay);
        rateLimit(false);
        chkSyncOutBetween->setEnabled(false);
        break;
    default:
        // An unknown mode is logged and the description cleared; the enabled states stay as they
        // were.
        Log(QStringLiteral("FSettings.optMCSMode_Click: Case Else, Index = ") + Vb::CStr(index), MDebug::Warning);
        lblDescription->clear();
    }
    // The between fields are re-evaluated because the mode may just have enabled or disabled their
    // checkbox.
    EnableBetweenFields();
    m_dialog.MarkChanged(SettingsGroup::Mcs);
}

void SettingsMcsPage::SyncInClick(int index) {
    // TAC start cannot be the sync input while it is the count input. Port A is re-selected,
    // SyncIn keeps its value and nothing is marked.
    if (index == 0 && Values().CountMode == 1) {
        Ui::Prompt::Current().MsgBox(
            QStringLiteral("The source input is already set up to use TAC start, you cannot set the sync input to also use TAC start."),
            Ui::OKOnly, QStringLiteral("MCS Sync Input"));
        SelectSyncIn(1);
        return;
    }
    Values().SyncIn = static_cast<qint16>(index);
    m_dialog.MarkChanged(SettingsGroup::Mcs);
}

void SettingsMcsPage::InputClick(int index) {
    // Counting from TAC start is refused while the sync input is TAC start, except in master mode,
    // where ModeClick disables the sync input. The refusal re-selects TAC Stop.
    if (index == 1 && Values().Mode != 1 && Values().SyncIn == 0) {
        Ui::Prompt::Current().MsgBox(
            QStringLiteral("The sync input is already set up to use TAC start, you cannot set the source input to also use TAC start."),
            Ui::OKOnly, QStringLiteral("MCS Input Source"));
        SelectInput(0);
        return;
    }
    Values().CountMode = static_cast<qint16>(index);
    // The co-axial delay applies only to TAC Stop counting on a hub with delays.
    const bool coax = index == 0 && HubDelays();
    lblHubCoax->setEnabled(coax);
    cwneHubCoax->setEnabled(coax);
    m_dialog.MarkChanged(SettingsGroup::Mcs);
}

void SettingsMcsPage::SyncOutBetweenClick() {
    Values().SyncOutBetween = chkSyncOutBetween->isChecked();
    // The box's present frequency is taken along, so the edits match what is shown.
    Values().SyncOutBetweenFreq = cwneSyncOutBetweenFreq->value();
    EnableBetweenFields();
    m_dialog.MarkChanged(SettingsGroup::Mcs);
}

void SettingsMcsPage::RateLimitClick() {
    // fRateLimit is then read from the box's enabled state, which just followed the checkbox.
    cwneRateLimit->setEnabled(chkRateLimit->isChecked());
    SetFreqLimit();
    // Read after SetFreqLimit has changed the box's maximum, taking whatever value the box now
    // shows.
    Values().SyncOutBetweenFreq = cwneSyncOutBetweenFreq->value();
    Values().fRateLimit = cwneRateLimit->isEnabled();
    m_dialog.MarkChanged(SettingsGroup::Mcs);
}

void SettingsMcsPage::RateLimitChanged() {
    // Example: a limit of 20 with the checkbox on sets the between frequency's maximum to 20.
    Values().iRateLimit = cwneRateLimit->value();
    SetFreqLimit();
    m_dialog.MarkChanged(SettingsGroup::Mcs);
}

void SettingsMcsPage::DisplayLiveClick() {
    const bool live = chkDisplayLive->isChecked();
    // The slider and its end labels follow the checkbox; DisplayUpdate keeps its value while they
    // are disabled.
    sldUpdate->setEnabled(live);
    lblUpdateMin->setEnabled(live);
    lblUpdateMax->setEnabled(live);
    Values().DisplayLive = live;
    m_dialog.MarkChanged(SettingsGroup::Mcs);
}
