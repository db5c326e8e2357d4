/*
 * Runs the MCA-3 MCS parameter dialog on McsParamsDialog's shared parts, with a decimal spin box
 * for the dwell and a combo of channel ranges. The static table functions convert between the
 * card's dwell index, counted in 25 ns steps, and the value shown in the chosen unit. InitTime
 * picks the unit from the index, and Apply turns the edited value back into an index. Load runs
 * InitRange then InitTime under m_busy, so their control changes neither reset the dwell nor mark
 * the range as changed. On OK, Apply stores the dwell, confirms a changed range, then calls
 * ApplyShared.
 */
#include "FMCA3MCSParams.h"
#include "McsDialogParts.h"
#include "ICardDriver.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "NumberEntry.h"
#include "Prompt.h"
#include "ScreenshotRegistry.h"
#include "Vb.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>

namespace {

const QString kMca3McsSection = QStringLiteral("Settings\\MCA3MCS");
// One dwell index step is 25 ns, so MinDwellIndex 4 is 100 ns.
constexpr double kNsPerIndex = 25.0;

qint32 StoredMca3Input(const char* key, qint32 fallback) {
    return Vb::CLng(Vb::Val(MGlobals::GetSetting(QStringLiteral("Kestrova"), kMca3McsSection, QString::fromLatin1(key), fallback)));
}

} // namespace

using MDebug::Log;

// Example: 2.5 in us with 3 decimals shows as 2.5, not 2.500.
QString FMCA3DwellEditor::textFromValue(double value) const { return NumberEntry::BareText(locale(), value, decimals()); }

FMCA3MCSParams::FMCA3MCSParams(MCA3MCSSurroundings around, QWidget* parent)
    : McsParamsDialog(QStringLiteral("FMCA3MCSParams"), QStringLiteral("MCA3MCS Parameters"),
                      QStringLiteral("FMCA3MCSParams.Focus: Case Else for sFocus = "), parent),
      m_around(std::move(around))
{
    McsDialogLayout layout;
    layout.BannerText = QStringLiteral("Set the time per channel, the channels per sweep, the number of sweeps, "
                                       "the peak preset and the input signals of this MCA3 MCS measurement.");
    layout.MakeDwell = [this] {
        m_dwell = new FMCA3DwellEditor(this);
        m_dwell->setObjectName(QStringLiteral("txtDwell"));
        // With keyboard tracking off, valueChanged comes when typing ends rather than on each
        // keystroke, so the sweep range follows finished values.
        m_dwell->setKeyboardTracking(false);
        m_dwell->setMinimumWidth(120);
        return m_dwell;
    };
    layout.MakeChannels = [this] {
        m_chan = new QComboBox(this);
        m_chan->setObjectName(QStringLiteral("cboRange"));
        return m_chan;
    };
    layout.WithInputs = true;
    MakeParts(layout);
    m_parts.Units->addItems(Units());

    connect(m_parts.OK, &QPushButton::clicked, this, &FMCA3MCSParams::OKClick);
    connect(m_parts.Cancel, &QPushButton::clicked, this, &FMCA3MCSParams::reject);
    connect(m_parts.Units, &QComboBox::currentTextChanged, this, [this](const QString& u) { ChooseUnit(u); });
    connect(m_dwell, &QDoubleSpinBox::valueChanged, this, [this] {
        if (!m_busy) ShowSweepRange();
    });
    // Only a user's pick sets m_rangeChanged, which ApplyRange tests before asking; InitRange's
    // own fill is excluded by m_busy.
    connect(m_chan, &QComboBox::currentIndexChanged, this, [this] {
        if (m_busy) return;
        m_rangeChanged = true;
        ShowSweepRange();
    });
}

// ---- The dwell table ---------------------------------------------------------------------------

QStringList FMCA3MCSParams::Units() {
    return {QStringLiteral("ns"), QStringLiteral("us"), QStringLiteral("ms"), QStringLiteral("s")};
}

QStringList FMCA3MCSParams::ChannelTexts() {
    return {QStringLiteral("256"), QStringLiteral("512"), QStringLiteral("1024"), QStringLiteral("2048"), QStringLiteral("4096"),
            QStringLiteral("8192")};
}

QString FMCA3MCSParams::UnitOfIndex(qint32 index) {
    // Index 4-39 is 100-975 ns; 40-39,999 is 1-999.975 us; 40,000-39,999,999 is 1-999.999975 ms;
    // from 40,000,000 it is seconds, up to 53 s at MaxDwellIndex.
    if (index < MinDwellIndex || index > MaxDwellIndex) return QString();
    if (index < 40) return QStringLiteral("ns");
    if (index < 40000) return QStringLiteral("us");
    if (index < 40000000) return QStringLiteral("ms");
    return QStringLiteral("s");
}

double FMCA3MCSParams::NsPerUnit(const QString& units) {
    switch (Units().indexOf(units)) {
    case 0: return 1.0;
    case 1: return 1e3;
    case 2: return 1e6;
    case 3: return 1e9;
    default: return 0.0;
    }
}

qint32 FMCA3MCSParams::FirstIndex(const QString& units) {
    // Index where each unit begins; for example, 40 x 25 ns = 1 us.
    static constexpr qint32 kFirst[] = {MinDwellIndex, 40, 40000, 40000000};
    const qsizetype i = Units().indexOf(units);
    return i < 0 ? -1 : kFirst[i];
}

// Every unit holds its 25 ns steps exactly: the decimals follow the unit (the editor shows no
// trailing zeros). The millisecond editor reaches 999.999975 so that every index shown in ms
// stays reachable.
FMCA3MCSParams::EditorLimits FMCA3MCSParams::Limits(const QString& units) {
    // ns steps by 25 with no decimals. The others step by 0.1 but keep enough decimals for one 25
    // ns step: 0.025 us, 0.000025 ms, 0.000000025 s.
    if (units == QLatin1String("ns")) return {100.0, 975.0, 25.0, 0};
    if (units == QLatin1String("us")) return {1.0, 999.975, 0.1, 3};
    if (units == QLatin1String("ms")) return {1.0, 999.999975, 0.1, 6};
    return {1.0, 53.0, 0.1, 9};
}

double FMCA3MCSParams::DwellValue(qint32 index, const QString& units) {
    const double per = NsPerUnit(units);
    // Example: index 100 in us is 100 x 25 / 1000 = 2.5; an unknown unit gives 0.
    return per > 0.0 ? static_cast<double>(index) * kNsPerIndex / per : 0.0;
}

// Example: 2.5 us gives 2500 / 25 = 100; 1.012 us gives 40.48, rounded to 40.
qint32 FMCA3MCSParams::IndexOfValue(double value, const QString& units) {
    // Halves to even, as the card's index has always been rounded.
    return static_cast<qint32>(std::nearbyint(value * NsPerUnit(units) / kNsPerIndex));
}

// ---- Properties --------------------------------------------------------------------------------

void FMCA3MCSParams::SetDwellUnits(const QString& units) {
    const QString u = units.toLower();
    // Any of the four units is accepted, case ignored. InitTime uses it only when the index lies
    // outside the table.
    if (Units().contains(u)) {
        m_dwellUnits = u;
        return;
    }
    Log(QStringLiteral("FMCA3MCSParams.DwellUnits [Let]: passed param does not match any valid dwell units: ") + units, MDebug::Warning);
    m_dwellUnits = QStringLiteral("ns");
}


// ---- Loading -----------------------------------------------------------------------------------

void FMCA3MCSParams::Load() {
    LoadShared();
    // Reset so that only a range picked in this showing of the dialog counts in ApplyRange.
    m_rangeChanged = false;
    (StartIsNim(StoredMca3Input("Start", 8)) ? m_parts.StartNim : m_parts.StartTtl)->setChecked(true);
    (StopIsNim(StoredMca3Input("Stop", 1)) ? m_parts.StopNim : m_parts.StopTtl)->setChecked(true);
    // Range first: its ShowSweepRange finds the dwell editor still at zero and returns, and
    // InitTime then shows the range once both fields are set.
    InitRange();
    InitTime();
}

void FMCA3MCSParams::InitRange() {
    m_busy = true;
    m_chan->clear();
    m_chan->addItems(ChannelTexts());
    // A count not among the ranges is logged, and findText's -1 leaves no row chosen.
    const int row = m_chan->findText(QString::number(m_channels));
    if (row < 0) Log(QStringLiteral("FMCA3MCSParams.InitRange: illegal value for iChannels: ") + QString::number(m_channels), MDebug::Warning);
    m_chan->setCurrentIndex(row);
    ShowSweepRange();
    m_busy = false;
}

void FMCA3MCSParams::InitTime() {
    m_busy = true;
    // The unit comes from the index and overrides any unit set earlier, so index 100 shows in us
    // even if ns was set.
    QString units = UnitOfIndex(m_dwellIndex);
    const bool known = !units.isEmpty();
    if (!known) {
        Log(QStringLiteral("FMCA3MCSParams.InitTime: illegal value for p_iDwellTime (4 to 2120000000): ") + QString::number(m_dwellIndex),
            MDebug::Warning);
        // An index outside the table keeps the set unit and leaves the editor's value unchanged.
        units = m_dwellUnits;
    } else {
        m_dwellUnits = units;
    }
    m_parts.Units->setCurrentIndex(static_cast<int>(Units().indexOf(units)));
    const EditorLimits limits = Limits(units);
    // Decimals are set before the range, because QDoubleSpinBox rounds its limits to the current
    // decimals and would cut 999.999975 with fewer.
    m_dwell->setDecimals(limits.Decimals);
    m_dwell->setRange(limits.Minimum, limits.Maximum);
    m_dwell->SetUnit(units);
    m_dwell->setSingleStep(limits.Step);
    if (known) m_dwell->setValue(DwellValue(m_dwellIndex, units));
    ShowSweepRange();
    m_busy = false;
}

void FMCA3MCSParams::ChooseUnit(const QString& units) {
    if (m_busy) return;
    const qint32 first = FirstIndex(units);
    if (first < 0) {
        Log(QStringLiteral("FMCA3MCSParams.cboTimebase_Change: illegal dwell units: ") + units, MDebug::Warning);
        return;
    }
    m_dwellUnits = units;
    // A new unit starts at its first index; for example, ms gives 40,000, shown as 1.
    m_dwellIndex = first;
    InitTime();
}

void FMCA3MCSParams::ShowSweepRange() {
    const double dwell = m_dwell->value();
    // Zero happens before InitTime first sets the editor's range, as during InitRange.
    if (dwell == 0.0) return;
    // Example: 2.5 us x 1000 x 1024 channels = 2,560,000 ns.
    const double ns = dwell * NsPerUnit(m_parts.Units->currentText()) * Vb::Val(m_chan->currentText());
    m_parts.Range->setText(QStringLiteral("Sweep Range: ") + MGlobals::FormatTime(static_cast<float>(ns), 2));
}

// ---- OK and Cancel -----------------------------------------------------------------------------

void FMCA3MCSParams::ApplyInputs() {
    Log(QStringLiteral("FMCAMCSParams.Apply: setting card signal inputs"));
    {
        // The two inputs are one write of the settings.
        MGlobals::OneSettingsWrite inputs;
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), kMca3McsSection, QStringLiteral("Start"), m_parts.StartNim->isChecked() ? 2 : 8);
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), kMca3McsSection, QStringLiteral("Stop"), m_parts.StopNim->isChecked() ? 1 : 4);
        inputs.End();
    }
    // The card's input types are 0 for NIM and 1 for TTL, unlike the stored codes.
    const qint32 startType = m_parts.StartNim->isChecked() ? 0 : 1;
    const qint32 stopType = m_parts.StopNim->isChecked() ? 0 : 1;
    if (m_around.Card) {
        m_around.Card->SetMCASignalType(startType, stopType);
        const auto name = [](qint32 type) { return type == 0 ? QStringLiteral("NIM") : QStringLiteral("TTL"); };
        Log(QStringLiteral("FMCA3MCSParams.Apply: card signal inputs updated, StartType = ") + name(startType) +
            QStringLiteral(" and StopType = ") + name(stopType));
    } else {
        Log(QStringLiteral("FMCA3MCSParams.Apply: no MCA3 card, the input types are only stored"), MDebug::Warning);
    }
}

// A new channel count clears the measurement: asked first, then the measurement is reset and
// its mode set up again around the new count.
void FMCA3MCSParams::ApplyRange() {
    // Only a range picked by the user is confirmed; one set by Load never prompts.
    if (!m_rangeChanged) return;
    const qint16 chosen = static_cast<qint16>(Vb::CLng(Vb::Val(m_chan->currentText())));
    const int answer = Ui::Prompt::Current().MsgBox(QStringLiteral("Changing the ADC size will cause ALL current data to be lost.") +
                                                        QStringLiteral("\r\n\r\nAre you sure?"),
                                                    Ui::YesNo | Ui::Question, QStringLiteral("Change ADC Size"));
    // On No, m_channels keeps the old count and nothing is reset.
    if (answer != Ui::Yes) return;
    if (m_around.MeasurementInit) m_around.MeasurementInit();
    bool initialised = false;
    if (m_around.SetUpAgainAfterRange) {
        // The MCA-3 MCS measurement reads its channel count from its own settings.
        if (m_around.RangeSetting == CardModeFacts::Mca3Range::Mca3Mcs)
            MGlobals::SaveSetting(QStringLiteral("Kestrova"), kMca3McsSection, QStringLiteral("Range"), chosen);
        // The Range setting is saved before InitPresentMode so the mode's set-up finds the new
        // count; m_channels is only updated below.
        initialised = m_around.InitPresentMode && m_around.InitPresentMode();
    }
    if (!initialised) {
        // Without a set-up for the mode the reset measurement stays empty: say no mode.
        Log(QStringLiteral("FMCA3MCSParams.Apply: Case Else, CurrentMode = ") + QString::number(m_around.ModeNumber), MDebug::Warning);
        if (m_around.ClearMode) m_around.ClearMode();
        if (m_around.UpdateStatusBar) m_around.UpdateStatusBar(QString());
    }
    m_channels = chosen;
    if (m_around.ZoomFull) m_around.ZoomFull();
}

void FMCA3MCSParams::Apply() {
    const QString units = m_parts.Units->currentText();
    m_dwellUnits = units;
    // An unknown unit leaves the index as it was; 2.5 us stores 100.
    if (NsPerUnit(units) > 0.0) m_dwellIndex = IndexOfValue(m_dwell->value(), units);
    else Log(QStringLiteral("FMCA3MCSParams.Apply: illegal dwell units: ") + units, MDebug::Warning);
    // The dwell index is already stored here, even if the range change is then declined.
    ApplyRange();
    ApplyShared();
}

void FMCA3MCSParams::OKClick() {
    // A value typed but not yet taken counts; one the number check refuses keeps the dialog
    // open.
    if (!NumberEntry::CommitFields(this)) return;
    Apply();
    CloseAccepted();
}

namespace {
// Sample at index 100, shown as 2.5 us with 1024 channels. The empty surroundings give no card and
// no mode callbacks.
[[maybe_unused]] const bool kFMCA3MCSParamsScreenshot = ScreenshotRegistry::Register(QStringLiteral("FMCA3MCSParams"), [] {
    auto* d = new FMCA3MCSParams(MCA3MCSSurroundings{});
    d->SetDwellTimeIndex(100);
    d->SetDwellUnits(QStringLiteral("us"));
    d->SetChannels(1024);
    d->SetSweeps(500);
    d->SetPeakPreset(0);
    d->Load();
    return static_cast<QWidget*>(d);
});
} // namespace
