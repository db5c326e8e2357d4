/*
 * Runs the fast MCS parameter dialog on McsParamsDialog's shared parts, adding a dwell list and a
 * channels box. Load fills the fields from the properties and the stored input codes, and Apply
 * reads them back on OK. The dwell is one card index, shown as a unit plus a position in that
 * unit's list, mapped through FirstIndex and DwellTexts. m_busy is held while InitTime refills the
 * controls. ApplyInputs is left to the caller.
 */
#include "FFastMCSParams.h"
#include "McsDialogParts.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MP788x.h"
#include "ScreenshotRegistry.h"
#include "Vb.h"
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>

namespace {

// Settings section holding the stored start and stop input codes, read by Load and written by
// ApplyInputs.
const QString kFastMCS = QStringLiteral("Settings\\FastMCS");

// The unit's texts from "ns" on: the times double from entry to entry, so each unit's list is
// the doubling series shown in that unit.
const QStringList kUs{QStringLiteral("1.024"),  QStringLiteral("2.048"),  QStringLiteral("4.096"),   QStringLiteral("8.192"),
                      QStringLiteral("16.384"), QStringLiteral("32.768"), QStringLiteral("65.536"),  QStringLiteral("131.072"),
                      QStringLiteral("262.144"), QStringLiteral("524.288")};
const QStringList kMs{QStringLiteral("1.048"),  QStringLiteral("2.097"),  QStringLiteral("4.194"),   QStringLiteral("8.388"),
                      QStringLiteral("16.777"), QStringLiteral("33.554"), QStringLiteral("67.108"),  QStringLiteral("134.217"),
                      QStringLiteral("268.435"), QStringLiteral("536.870")};
const QStringList kS{QStringLiteral("1.073"),  QStringLiteral("2.147"),  QStringLiteral("4.294"), QStringLiteral("8.589"),
                     QStringLiteral("17.179"), QStringLiteral("34.359"), QStringLiteral("68.719")};

bool IsP7887(qint32 card) { return card == 2; }

qint32 StoredFastMcsInput(const char* key, qint32 fallback) {
    return Vb::CLng(Vb::Val(MGlobals::GetSetting(QStringLiteral("Kestrova"), kFastMCS, QString::fromLatin1(key), fallback)));
}

} // namespace

FFastMCSParams::FFastMCSParams(qint32 card, QWidget* parent)
    : McsParamsDialog(QStringLiteral("FFastMCSParams"), QStringLiteral("Fast MCS Mode Parameters"),
                      QStringLiteral("FFastMCSParams.Focus: illegal focus control, "), parent),
      m_card(card)
{
    McsDialogLayout layout;
    layout.BannerText = QStringLiteral("Set the time per channel, the channels per sweep, the number of sweeps and "
                                       "the peak preset of this fast MCS measurement.");
    // The shared layout calls these factories to place the dwell and channel controls, and the
    // lambdas keep the pointers in m_dwell and m_chan.
    layout.MakeDwell = [this] {
        m_dwell = new QComboBox(this);
        m_dwell->setObjectName(QStringLiteral("cboDwell"));
        return m_dwell;
    };
    layout.MakeChannels = [this] {
        m_chan = new QLineEdit(this);
        m_chan->setObjectName(QStringLiteral("txtChannels"));
        return m_chan;
    };
    layout.WithInputs = true;
    layout.InputsNote = QStringLiteral("The input signal settings apply across all measurement items in the tree.");
    MakeParts(layout);
    m_parts.Units->addItems(Units(card));
    // Only the P7886 has input types to choose; the others lose the frame and the buttons
    // move up under the parameters.
    m_parts.Inputs->setVisible(card == 1);

    connect(m_parts.OK, &QPushButton::clicked, this, &FFastMCSParams::OKClick);
    connect(m_parts.Cancel, &QPushButton::clicked, this, &FFastMCSParams::reject);
    // Picking a unit resets the dwell through ChooseUnit; the other two only refresh the sweep
    // range, and not while InitTime is filling the controls.
    connect(m_parts.Units, &QComboBox::currentTextChanged, this, [this](const QString& u) { ChooseUnit(u); });
    connect(m_dwell, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_busy) ShowSweepRange();
    });
    connect(m_chan, &QLineEdit::textChanged, this, [this] {
        if (!m_busy) ShowSweepRange();
    });
}

QStringList FFastMCSParams::Units(qint32 card) {
    QStringList u{QStringLiteral("ns"), QStringLiteral("us"), QStringLiteral("ms"), QStringLiteral("s")};
    if (IsP7887(card)) u.prepend(QStringLiteral("ps"));
    return u;
}

QStringList FFastMCSParams::DwellTexts(qint32 card, const QString& units) {
    // 250 and 500 ps are indices 0 and 1 on the P7887; other cards get an empty list.
    if (units == QLatin1String("ps")) return IsP7887(card) ? QStringList{QStringLiteral("250"), QStringLiteral("500")} : QStringList{};
    if (units == QLatin1String("ns")) {
        QStringList out;
        // The P7887 runs 1 to 512 ns (ten entries, from index 2 = 250 ps x 4). The others run 2 to
        // 512 ns (nine entries, from index 0), so their us list starts at index 9 instead of 12.
        for (qint32 v = IsP7887(card) ? 1 : 2; v <= 512; v *= 2) out << QString::number(v);
        return out;
    }
    if (units == QLatin1String("us")) return kUs;
    if (units == QLatin1String("ms")) return kMs;
    if (units == QLatin1String("s")) return kS;
    return {};
}

qint32 FFastMCSParams::FirstIndex(qint32 card, const QString& units) {
    const QStringList units87{QStringLiteral("ps"), QStringLiteral("ns"), QStringLiteral("us"), QStringLiteral("ms"), QStringLiteral("s")};
    // Index where each unit begins, in ps, ns, us, ms, s order. P7887: ps 0-1, ns 2-11, us 12-21,
    // ms 22-31, s 32-38. Others: ns 0-8, us 9-18, ms 19-28, s 29-35.
    static constexpr qint32 k87[] = {0, 2, 12, 22, 32};
    static constexpr qint32 kOther[] = {-1, 0, 9, 19, 29};
    const qint32 i = static_cast<qint32>(units87.indexOf(units));
    if (i < 0) return -1;
    return IsP7887(card) ? k87[i] : kOther[i];
}

void FFastMCSParams::SetDwellUnits(const QString& units) {
    const QString u = units.toLower();
    // Checked against the P7887's list, so any of the five units is accepted on every card;
    // anything else is logged and becomes ns.
    if (Units(2).contains(u)) {
        m_dwellUnits = u;
        return;
    }
    MDebug::Log(QStringLiteral("FFastMCSParams.DwellUnits [Let]: passed param does not match any valid dwell units"), MDebug::Warning);
    m_dwellUnits = QStringLiteral("ns");
}

void FFastMCSParams::Load() {
    LoadShared();
    m_chan->setText(QString::number(m_channels));
    (StoredFastMcsInput("Start", 8) == 2 ? m_parts.StartNim : m_parts.StartTtl)->setChecked(true);
    (StoredFastMcsInput("Stop", 1) == 1 ? m_parts.StopNim : m_parts.StopTtl)->setChecked(true);
    InitTime();
}

void FFastMCSParams::InitTime() {
    // Held to the end. Setting the unit combo fires currentTextChanged and refilling the list
    // fires currentIndexChanged; m_busy stops these from re-entering ChooseUnit, which would reset
    // the index being shown, or ShowSweepRange.
    m_busy = true;
    m_parts.Units->setCurrentIndex(static_cast<int>(Units(m_card).indexOf(m_dwellUnits)));
    const QStringList texts = DwellTexts(m_card, m_dwellUnits);
    m_dwell->clear();
    m_dwell->addItems(texts);
    const qint32 last = LastIndex(m_card);
    // An index outside 0 .. LastIndex leaves no dwell chosen, and ShowSweepRange then leaves the
    // range text as it was.
    if (m_dwellTime < 0 || m_dwellTime > last) {
        MDebug::Log((IsP7887(m_card) ? QStringLiteral("FFastMCSParams.InitTime: illegal value for p_iDwellTime (1 to 38): ")
                                     : QStringLiteral("FFastMCSParams.InitTime: illegal value for p_iDwellTime (1 to 36): ")) +
                        QString::number(m_dwellTime),
                    MDebug::Warning);
        m_dwell->setCurrentIndex(-1);
    } else {
        // Example: P7886, us, index 12 gives 12 - 9 = 3, the fourth us entry, 8.192. An index
        // lying in a unit other than m_dwellUnits falls outside the list and selects nothing.
        const qint32 position = m_dwellTime - FirstIndex(m_card, m_dwellUnits);
        m_dwell->setCurrentIndex(position >= 0 && position < texts.size() ? position : -1);
    }
    ShowSweepRange();
    m_busy = false;
}

void FFastMCSParams::ChooseUnit(const QString& units) {
    if (m_busy) return;
    const qint32 first = FirstIndex(m_card, units);
    if (first < 0) {
        MDebug::Log(QStringLiteral("FFastMCSParams.cboTimebase_Change: illegal dwell units: ") + units, MDebug::Warning);
        return;
    }
    m_dwellUnits = units;
    // A new unit starts at its first entry. For example, ms on the P7886 gives index 19 = 2 ns x
    // 2^19, shown as 1.048.
    m_dwellTime = static_cast<qint16>(first);
    InitTime();
}

void FFastMCSParams::ShowSweepRange() {
    if (m_dwell->currentIndex() < 0) return;
    const QStringList units{QStringLiteral("ps"), QStringLiteral("ns"), QStringLiteral("us"), QStringLiteral("ms"), QStringLiteral("s")};
    // The unit's row in ps, ns, us, ms, s, minus one, is the power of 1000 that converts it to ns:
    // ps -1, ns 0, us 1, ms 2, s 3.
    const qint32 position = static_cast<qint32>(units.indexOf(m_parts.Units->currentText())) - 1;
    // Example: 8.192 us with 1024 channels gives 8.192 x 1000 x 1024 = 8,388,608 ns.
    const double ns = Vb::Val(m_dwell->currentText()) * std::pow(1000.0, position) * Vb::Val(m_chan->text());
    m_parts.Range->setText(QStringLiteral("Sweep Range: ") + MGlobals::FormatTime(static_cast<float>(ns), 2));
}

void FFastMCSParams::Apply() {
    const QString units = m_parts.Units->currentText();
    m_dwellUnits = units;
    // The index is the list position plus the unit's first index, the reverse of InitTime.
    const qint32 first = FirstIndex(m_card, units);
    if (first < 0) MDebug::Log(QStringLiteral("FFastMCSParams.Apply: illegal dwell units: ") + units, MDebug::Warning);
    else m_dwellTime = static_cast<qint16>(m_dwell->currentIndex() + first);
    m_channels = Vb::CInt(Vb::Val(m_chan->text()));
    ApplyShared();
}

void FFastMCSParams::ApplyInputs() {
    // Only the P7886 has inputs to set; a true Debug setting returns before anything is stored or
    // written to the card.
    if (m_card != 1 || MGlobals::GetSettingBool(kFastMCS, QStringLiteral("Debug"), false)) return;
    MDebug::Log(QStringLiteral("FFastMCSParams.Apply: setting card signal inputs"));
    MP788x::DacSetting dac = MP7886E::GetDacSetting();
    {
        // The two inputs are one write of the settings.
        MGlobals::OneSettingsWrite inputs;
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), kFastMCS, QStringLiteral("Start"), m_parts.StartNim->isChecked() ? 2 : 8);
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), kFastMCS, QStringLiteral("Stop"), m_parts.StopNim->isChecked() ? 1 : 4);
        inputs.End();
    }
    // The mode is the sum of the codes read back from the settings. For example, a NIM start and a
    // TTL stop give 2 + 4 = 6.
    const qint16 mode = static_cast<qint16>(StoredFastMcsInput("Start", 8) + StoredFastMcsInput("Stop", 1));
    dac.SetInt16(MP788x::DacSetting::DacModeOffset, mode);
    MP7886E::SetDacSetting(dac);
    MDebug::Log(QStringLiteral("FFastMCSParams.Apply: card signal inputs updated, DACMode = %1, OK").arg(mode));
}

void FFastMCSParams::OKClick() {
    Apply();
    CloseAccepted();
}

namespace {
QWidget* Example(qint32 card) {
    auto* d = new FFastMCSParams(card);
    d->SetDwellUnits(QStringLiteral("us"));
    // Both land on 8.192 us: index 15 is 250 ps x 2^15 on the P7887, and index 12 is 2 ns x 2^12
    // on the others.
    d->SetDwellTime(card == 2 ? 15 : 12);
    d->SetChannels(1024);
    d->SetSweeps(500);
    d->SetPeakPreset(0);
    d->Load();
    return d;
}
[[maybe_unused]] const bool kFFastMCSParamsScreenshot86 = ScreenshotRegistry::Register(QStringLiteral("FFastMCSParams.P7886"), [] { return Example(1); });
[[maybe_unused]] const bool kFFastMCSParamsScreenshot87 = ScreenshotRegistry::Register(QStringLiteral("FFastMCSParams.P7887"), [] { return Example(2); });
} // namespace
