/*
 * Builds the DAQ-1 page of FSettings and keeps its controls in step with the card the dialog found
 * (Around().Card) and with the dialog's edits. Fill shows the card type, reveals the groups that
 * type supports, fills the ADC knob and shows the discriminators. LoadTdcInputs copies the hub's
 * three trigger inputs into Edits().TdcInputs. User edits pass through ADCChanged, InputChosen and
 * EdgeChosen, or through direct MarkChanged calls, each flagging one SettingsGroup. Fills made by
 * code set the dialog's Loading flag and restore its earlier value afterwards, so ADCChanged
 * ignores the signals they cause.
 */
#include "SettingsCardPage.h"
#include "CheckedSpinBox.h"
#include "FSettings.h"
#include "ISettingsCard.h"
#include "MDebug.h"
#include "MGlobalsTables.h"
#include "Vb.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <exception>

namespace {
using MDebug::Log;
// cboInput's entries and the hub TDC input each names.
constexpr qint16 kCardPageInputOf[3] = {0, 2, 1};   // StartA, StartB, Stop
} // namespace

// Every signal is connected after all widgets exist, so filling the input list and building the
// page call no handler.
SettingsCardPage::SettingsCardPage(FSettings& dialog, QWidget* parent) : QFrame(parent), m_dialog(dialog) {
    auto* layout = new QVBoxLayout(this);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(QStringLiteral("DAQ-1 Card Type:"), this));
    lblCardType = new QLabel(this);
    lblCardType->setObjectName(QStringLiteral("lblCardType"));
    QFont typeFont(QStringLiteral("Tahoma"));
    typeFont.setPointSize(12);
    typeFont.setBold(true);
    lblCardType->setFont(typeFont);
    typeRow->addWidget(lblCardType, 1);
    layout->addLayout(typeRow);

    auto* middle = new QHBoxLayout;
    fraHistogram = new QGroupBox(QStringLiteral("Histogram"), this);
    auto* histo = new QVBoxLayout(fraHistogram);
    auto* adcRow = new QFormLayout;
    cwkADC = new QComboBox(fraHistogram);
    cwkADC->setObjectName(QStringLiteral("cwkADC"));
    adcRow->addRow(QStringLiteral("ADC size (channels):"), cwkADC);
    histo->addLayout(adcRow);
    fraDiscriminators = new QGroupBox(QStringLiteral("Discriminators:"), fraHistogram);
    auto* disc = new QFormLayout(fraDiscriminators);
    cwneLLD = new CheckedSpinBox<QSpinBox>(fraDiscriminators);
    cwneULD = new CheckedSpinBox<QSpinBox>(fraDiscriminators);
    cwneLLD->setObjectName(QStringLiteral("cwneLLD"));
    cwneULD->setObjectName(QStringLiteral("cwneULD"));
    // 8191 is the highest level the largest knob size (8192) allows, which ADCChanged gives as the
    // upper level.
    for (auto* box : {cwneLLD, cwneULD}) {
        box->setRange(0, 8191);
        box->setSuffix(QStringLiteral(" ch"));
    }
    disc->addRow(QStringLiteral("Lower Level:"), cwneLLD);
    disc->addRow(QStringLiteral("Upper Level:"), cwneULD);
    histo->addWidget(fraDiscriminators);
    chkSAFE = new QCheckBox(QStringLiteral("SAFE mode (PCA3 card only)"), fraHistogram);
    chkSAFE->setObjectName(QStringLiteral("chkSAFE"));
    histo->addWidget(chkSAFE);
    histo->addStretch(1);
    middle->addWidget(fraHistogram);

    auto* rightColumn = new QVBoxLayout;
    fraTrigger = new QGroupBox(QStringLiteral("Trigger Levels"), this);
    auto* trig = new QGridLayout(fraTrigger);
    cboInput = new QComboBox(fraTrigger);
    cboInput->setObjectName(QStringLiteral("cboInput"));
    // The entries are ordered StartA, StartB, Stop, which is not the TDC input numbering;
    // ChosenInput maps them through kCardPageInputOf.
    cboInput->addItems({QStringLiteral("StartA"), QStringLiteral("StartB"), QStringLiteral("Stop")});
    optEdge[0] = new QRadioButton(QStringLiteral("NIM"), fraTrigger);
    optEdge[1] = new QRadioButton(QStringLiteral("TTL"), fraTrigger);
    optEdge[0]->setObjectName(QStringLiteral("optEdge0"));
    optEdge[1]->setObjectName(QStringLiteral("optEdge1"));
    // The ids 0 (NIM) and 1 (TTL) are the index EdgeChosen receives.
    auto* edges = new QButtonGroup(fraTrigger);
    edges->addButton(optEdge[0], 0);
    edges->addButton(optEdge[1], 1);
    chkStopDisStop = new QCheckBox(QStringLiteral("Suppress multiple stops"), fraTrigger);
    chkStopDisStop->setObjectName(QStringLiteral("chkStopDisStop"));
    trig->addWidget(new QLabel(QStringLiteral("Input:"), fraTrigger), 0, 0);
    trig->addWidget(cboInput, 0, 1);
    trig->addWidget(optEdge[0], 1, 0);
    trig->addWidget(optEdge[1], 1, 1);
    trig->addWidget(chkStopDisStop, 2, 0, 1, 2);
    rightColumn->addWidget(fraTrigger);
    fraCalibration = new QGroupBox(QStringLiteral("Calibration"), this);
    auto* cal = new QVBoxLayout(fraCalibration);
    chkCCreload = new QCheckBox(QStringLiteral("Force factory settings reload on next startup"), fraCalibration);
    chkCCreload->setObjectName(QStringLiteral("chkCCreload"));
    cal->addWidget(chkCCreload);
    rightColumn->addWidget(fraCalibration);
    lblHubTemp = new QLabel(this);
    lblHubTemp->setObjectName(QStringLiteral("lblHubTemp"));
    // Fill shows it only for the hub card (type 4).
    lblHubTemp->hide();
    rightColumn->addWidget(lblHubTemp);
    rightColumn->addStretch(1);
    middle->addLayout(rightColumn);
    layout->addLayout(middle, 1);

    // ADCChanged checks Loading itself, so knob fills by code are not taken as edits.
    connect(cwkADC, &QComboBox::currentIndexChanged, this, [this] { ADCChanged(); });
    connect(cwneLLD, &QSpinBox::valueChanged, this, [this] { m_dialog.MarkChanged(SettingsGroup::Discriminators); });
    connect(cwneULD, &QSpinBox::valueChanged, this, [this] { m_dialog.MarkChanged(SettingsGroup::Discriminators); });
    connect(cboInput, &QComboBox::currentIndexChanged, this, [this] { InputChosen(); });
    connect(edges, &QButtonGroup::idClicked, this, [this](int id) { EdgeChosen(id); });
    connect(chkStopDisStop, &QCheckBox::toggled, this, [this] { m_dialog.MarkChanged(SettingsGroup::TDCInputs); });
    connect(chkCCreload, &QCheckBox::toggled, this, [this] { m_dialog.MarkChanged(SettingsGroup::FactoryReload, false); });
    connect(chkSAFE, &QCheckBox::toggled, this, [this] { m_dialog.MarkChanged(SettingsGroup::SAFEMode); });
}

// Example: maxChans 4096 with a PCI card gives 256, 512, 1024, 2048, 4096; 8192 is added only at
// exactly 8192. A Trump ISA card drops 256, and below 256 the list is empty.
QList<qint16> SettingsCardPage::KnobSizes(qint16 maxChans, bool trumpIsa) {
    QList<qint16> sizes;
    if (maxChans >= 256 && !trumpIsa) sizes << 256;
    if (maxChans >= 512) sizes << 512;
    if (maxChans >= 1024) sizes << 1024;
    if (maxChans >= 2048) sizes << 2048;
    if (maxChans > 4095) sizes << 4096;
    if (maxChans == 8192) sizes << 8192;
    return sizes;
}

// Examples: 4096 gives 33.0, so 33; 2048 gives 16.5, rounded to even, so 16; 256 gives 2.0625, so
// 2.
qint32 SettingsCardPage::DerivedLLD(qint16 size) { return Vb::CInt(size / 8192.0 * 66.0); }

void SettingsCardPage::FillADCKnob() {
    ISettingsCard* card = m_dialog.Around().Card;
    // Without a card the knob keeps whatever it held.
    if (!card) return;
    const bool wasLoading = m_dialog.Loading();
    m_dialog.SetLoading(true);
    cwkADC->clear();
    // A Trump card (type 1) that is not PCI counts as Trump ISA.
    const bool trumpIsa = card->CardType() == 1 && !card->IsTrumpPCI();
    for (qint16 size : KnobSizes(card->MaxChans(), trumpIsa)) cwkADC->addItem(QString::number(size), size);
    // When the card's data size is not among the sizes, findData gives -1, no entry is selected
    // and KnobSize reads 0.
    cwkADC->setCurrentIndex(cwkADC->findData(card->DataSize()));
    m_dialog.SetLoading(wasLoading);
}

qint16 SettingsCardPage::KnobSize() const {
    // 0 means no size chosen; ADCChanged ignores it.
    return cwkADC->currentIndex() < 0 ? 0 : static_cast<qint16>(cwkADC->currentData().toInt());
}

qint16 SettingsCardPage::ChosenInput() const {
    const int i = cboInput->currentIndex();
    // With no entry selected, input 0 (StartA) is used.
    return i >= 0 && i < 3 ? kCardPageInputOf[i] : 0;
}

void SettingsCardPage::Fill() {
    Log(QStringLiteral("FSettings.ShowPanel: retrieving DAQ card settings"), MDebug::Information);
    // The hub-only groups start hidden; only type 4 shows them again.
    fraTrigger->hide();
    fraCalibration->hide();
    lblHubTemp->hide();
    ISettingsCard* card = m_dialog.Around().Card;
    // No card is shown as type 2, so the branches that use card (types 1 and 4) never see a null
    // one.
    const qint32 type = card ? card->CardType() : 2;
    switch (type) {
    case 0: lblCardType->setText(QStringLiteral("PCA3 [ISA]")); break;
    case 1:
        lblCardType->setText(QStringLiteral("Trump [") + (card->IsTrumpPCI() ? QStringLiteral("PCI") : QStringLiteral("ISA")) +
                             QStringLiteral("]"));
        break;
    case 2: lblCardType->setText(QStringLiteral("No DAQ card installed")); break;
    case 3: lblCardType->setText(QStringLiteral("FAST ComTec MCA-3A")); break;
    case 4:
        lblCardType->setText(QStringLiteral("Nexaport-B"));
        fraTrigger->show();
        fraCalibration->show();
        lblHubTemp->setText(QStringLiteral("Hub internal temperature: ") + Vb::Format(card->BoardTemperature(), QStringLiteral("0.0")) +
                            QStringLiteral(" \u00B0C"));
        lblHubTemp->show();
        chkCCreload->setChecked(card->E2loadflag());
        break;
    case 99: lblCardType->setText(QStringLiteral("Dummy DAQ card")); break;
    // An unknown type is logged and the type label is left unchanged.
    default: Log(QStringLiteral("FSettings.ShowPanel: invalid card type: ") + Vb::CStr(type), MDebug::Critical);
    }
    // The card's answers below are not allowed to stop the page from showing.
    try {
        // An exception from these card calls is logged as a warning; the page keeps whatever was
        // set before it.
        FillADCKnob();
        // The discriminators stay hidden and disabled except for a Trump PCI card or type 3, whose
        // present levels are then loaded.
        fraDiscriminators->setEnabled(false);
        fraDiscriminators->hide();
        if (card && ((type == 1 && card->IsTrumpPCI()) || type == 3)) {
            fraDiscriminators->show();
            fraDiscriminators->setEnabled(true);
            ShowCardLevels();
        }
        // Without a card the knob cannot be changed.
        cwkADC->setEnabled(type != 2);
        if (type == 0) {
            chkSAFE->show();
            // SAFE counts as on only when the surroundings hold a value and it is true. When on,
            // the box stays enabled so it can be switched off, and the knob is locked. When off,
            // the box is enabled unless the mode facts mark SAFE as NotValid.
            const bool safe = m_dialog.Around().SAFEMode && *m_dialog.Around().SAFEMode;
            chkSAFE->setChecked(safe);
            if (safe) {
                chkSAFE->setEnabled(true);
                cwkADC->setEnabled(false);
            } else {
                chkSAFE->setEnabled(m_dialog.Around().Mode.SAFE != FSettings::Surroundings::ModeFacts::Safe::NotValid);
                cwkADC->setEnabled(true);
            }
        } else {
            chkSAFE->hide();
            chkSAFE->setEnabled(false);
        }
    } catch (const std::exception& e) {
        Log(QStringLiteral("FSettings.ShowPanel: ") + QString::fromLocal8Bit(e.what()), MDebug::Warning);
    }
}

// Loading is set around the two setValue calls and then restored to its earlier value.
void SettingsCardPage::ShowCardLevels() {
    ISettingsCard* card = m_dialog.Around().Card;
    if (!card) return;
    const bool wasLoading = m_dialog.Loading();
    m_dialog.SetLoading(true);
    cwneLLD->setValue(card->LLD());
    cwneULD->setValue(card->ULD());
    m_dialog.SetLoading(wasLoading);
}

void SettingsCardPage::LoadTdcInputs() {
    ISettingsCard* card = m_dialog.Around().Card;
    if (!card) return;
    // Each of inputs 0 to 2 gets the card's threshold and edge, indexed as in TdcInputEdit (0
    // StartA, 1 Stop, 2 StartB).
    for (qint16 input = 0; input < 3; ++input) {
        m_dialog.Edits().TdcInputs[input].Threshold = card->TriggerVoltage(input);
        m_dialog.Edits().TdcInputs[input].RisingEdge = card->TriggerRisingEdge(input);
    }
    cboInput->setCurrentIndex(0);
    // Called directly because setCurrentIndex(0) emits nothing when StartA is already selected,
    // which would leave the edge buttons unset.
    InputChosen();
    chkStopDisStop->setChecked(card->StopDisStop());
}

void SettingsCardPage::ADCChanged() {
    const qint16 size = KnobSize();
    // Example: choosing 2048 records NewADCSize 2048, sets Lower 16 and Upper 2047, then marks
    // ADCSize. Setting the two boxes also fires their own Discriminators marks.
    if (m_dialog.Loading() || size <= 0) return;
    m_dialog.Edits().NewADCSize = size;
    cwneLLD->setValue(DerivedLLD(size));
    cwneULD->setValue(size - 1);
    m_dialog.MarkChanged(SettingsGroup::ADCSize);
}

void SettingsCardPage::InputChosen() {
    // Showing the chosen input's edge is not a change.
    const bool wasLoading = m_dialog.Loading();
    m_dialog.SetLoading(true);
    const TdcInputEdit& edit = m_dialog.Edits().TdcInputs[ChosenInput()];
    // A negative threshold shows NIM, anything else TTL. Example: the StartB entry maps to input
    // 2, whose -0.4 V shows NIM.
    optEdge[edit.Threshold < 0 ? 0 : 1]->setChecked(true);
    m_dialog.SetLoading(wasLoading);
}

void SettingsCardPage::EdgeChosen(int index) {
    TdcInputEdit& edit = m_dialog.Edits().TdcInputs[ChosenInput()];
    // NIM writes -0.4 V on a falling edge and TTL 1.0 V on a rising one, to the input ChosenInput
    // maps, matching the sign test in InputChosen.
    if (index == 0) {
        edit.Threshold = -0.4;
        edit.RisingEdge = false;
    } else {
        edit.Threshold = 1.0;
        edit.RisingEdge = true;
    }
    m_dialog.MarkChanged(SettingsGroup::TDCInputs);
}
