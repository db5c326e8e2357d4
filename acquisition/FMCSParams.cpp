/*
 * Builds the MCS parameter dialog on top of McsParamsDialog and moves its values between the
 * stored properties and the widgets. The constructor hands MakeParts two factories that create the
 * dwell list and the channels box, then fills the unit list and wires the signals. Load writes the
 * properties into the widgets. ChooseUnit reshapes the dwell list whenever the user picks a unit,
 * and ShowSweepRange recomputes the range label after any change. Apply checks that a dwell is
 * chosen and writes the values back, and OKClick closes the dialog only when Apply succeeds.
 */
#include "FMCSParams.h"
#include "McsDialogParts.h"
#include "MDebug.h"
#include "MGlobalsTables.h"
#include "Prompt.h"
#include "ScreenshotRegistry.h"
#include "Vb.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <functional>

namespace {

// The order matters: SweepRangeText uses each unit's index as a power of 1000 to reach ns, so
// ns=0, us=1, ms=2 and s=3.
const QStringList kUnits{QStringLiteral("ns"), QStringLiteral("us"), QStringLiteral("ms"), QStringLiteral("s")};
// A 1-2-5 sequence; for the s unit, DwellValues keeps only the first six entries, 1 to 50.
const QStringList kNine{QStringLiteral("1"),  QStringLiteral("2"),   QStringLiteral("5"),   QStringLiteral("10"), QStringLiteral("20"),
                        QStringLiteral("50"), QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("500")};

// The dwell list, rebuilt for the present unit each time it opens.
class DwellCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Runs just before the list opens; while it is empty the combo behaves as a plain QComboBox.
    std::function<void()> BeforePopup;
    void showPopup() override {
        if (BeforePopup) BeforePopup();
        QComboBox::showPopup();
    }
};

} // namespace

FMCSParams::FMCSParams(QWidget* parent)
    : McsParamsDialog(QStringLiteral("FMCSParams"), QStringLiteral("MCS Parameters"),
                      QStringLiteral("FMCSParams.Focus: Case Else for sFocus = "), parent)
{
    McsDialogLayout layout;
    layout.BannerText = QStringLiteral("Set the time per channel, the channels per sweep, the number of sweeps and "
                                       "the peak preset of this MCS measurement.");
    layout.MakeDwell = [this] {
        auto* dwell = new DwellCombo(this);
        // Rebuilds the list for the present unit and keeps the current text when the new list
        // holds it. Otherwise the index becomes -1. Example: Load fills the nine values with "100"
        // chosen and the unit is ns; opening the list leaves only "500", "100" is lost, and Apply
        // then refuses.
        dwell->BeforePopup = [this] { FillDwell(DwellValues(m_parts.Units->currentText()), m_dwell->currentText()); };
        dwell->setObjectName(QStringLiteral("cboDwell"));
        m_dwell = dwell;
        return dwell;
    };
    layout.MakeChannels = [this] {
        m_chan = new QLineEdit(this);
        m_chan->setObjectName(QStringLiteral("txtChannels"));
        return m_chan;
    };
    // The connections below use m_dwell, m_chan and m_parts, which exist only after this call has
    // run the factories.
    MakeParts(layout);
    m_parts.Units->addItems(kUnits);

    connect(m_parts.OK, &QPushButton::clicked, this, &FMCSParams::OKClick);
    connect(m_parts.Cancel, &QPushButton::clicked, this, &FMCSParams::reject);
    // activated fires only on a user choice, not on the setCurrentIndex in Load, so Load never
    // reshapes the dwell list.
    connect(m_parts.Units, &QComboBox::activated, this, [this] { ChooseUnit(m_parts.Units->currentText()); });
    // FillDwell blocks this signal, so every caller that refills the list refreshes the range
    // itself.
    connect(m_dwell, &QComboBox::currentIndexChanged, this, [this] { ShowSweepRange(); });
    connect(m_chan, &QLineEdit::textChanged, this, [this] { ShowSweepRange(); });
    connect(m_chan, &QLineEdit::returnPressed, this, [this] { ShowSweepRange(); });
}

void FMCSParams::SetDwellUnits(const QString& units) {
    // QStringList::contains is case-sensitive here, so the text is lowered first; "MS" is accepted
    // as "ms".
    const QString u = units.toLower();
    if (kUnits.contains(u)) {
        m_dwellUnits = u;
        return;
    }
    MDebug::Log(QStringLiteral("FMCSParams.DwellUnits [Let]: passed param does not match any valid dwell units"), MDebug::Warning);
    m_dwellUnits = QStringLiteral("ns");
}

QStringList FMCSParams::DwellValues(const QString& units) {
    if (units == QLatin1String("ns")) return {QStringLiteral("500")};
    if (units == QLatin1String("s")) return kNine.mid(0, 6);
    return kNine;
}

QString FMCSParams::SweepRangeText(const QString& dwellText, const QString& units, qint32 channels) {
    // With no dwell chosen the label is cleared rather than showing a zero range.
    if (dwellText.isEmpty()) return QString();
    // indexOf returns -1 for an unknown unit; clamping it to 0 treats that unit as ns.
    const qint32 position = std::max<qint32>(0, static_cast<qint32>(kUnits.indexOf(units)));
    // The sweep length in ns is value × 1000^position × channels. Example: "20" us with 1024
    // channels gives 20 × 1000 × 1024 = 20,480,000 ns.
    const double ns = Vb::Val(dwellText) * std::pow(1000.0, position) * channels;
    return QStringLiteral("Sweep Range: ") + MGlobals::FormatTime(static_cast<float>(ns), 2);
}

void FMCSParams::FillDwell(const QStringList& values, const QString& select) {
    // Blocks currentIndexChanged so that ShowSweepRange does not run on the half-built list during
    // clear and addItems.
    const QSignalBlocker block(m_dwell);
    m_dwell->clear();
    m_dwell->addItems(values);
    // A select value that is not in the list gives index -1, meaning no choice.
    m_dwell->setCurrentIndex(static_cast<int>(values.indexOf(select)));
}

void FMCSParams::Load() {
    LoadShared();
    m_chan->setText(QString::number(m_channels));
    // At load the list holds the nine values; the unit follows DwellUnits.
    FillDwell(kNine, QString::number(m_dwellTime));
    m_parts.Units->setCurrentIndex(static_cast<int>(kUnits.indexOf(m_dwellUnits)));
    // Needed because FillDwell blocked the index signal.
    ShowSweepRange();
}

void FMCSParams::ChooseUnit(const QString& units) {
    const QString current = m_dwell->currentText();
    const QStringList values = DwellValues(units);
    // The list is refilled only when its size differs from the unit's list, so a switch between us
    // and ms keeps both the list and the choice. A switch to ns or s chooses the first value,
    // because the previous one may be missing; for example, going from s (6 entries) to ns refills
    // the list and chooses "500".
    if (units == QLatin1String("ns")) {
        if (m_dwell->count() != 1) FillDwell(values, values.front());
    } else if (units == QLatin1String("s")) {
        if (m_dwell->count() != 6) FillDwell(values, values.front());
    } else if (m_dwell->count() != values.size()) {
        // Back from ns or s: the full list for the unit, keeping the chosen value when it is there.
        FillDwell(values, current);
    }
    // Runs even when the list was left alone, since the unit alone changes the range.
    ShowSweepRange();
}

void FMCSParams::ShowSweepRange() {
    m_parts.Range->setText(SweepRangeText(m_dwell->currentIndex() >= 0 ? m_dwell->currentText() : QString(), m_parts.Units->currentText(),
                                    Vb::CLng(Vb::Val(m_chan->text()))));
}

bool FMCSParams::Apply() {
    // Returning false leaves the dialog open; OKClick closes it only on true.
    if (m_dwell->currentIndex() < 0) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("You must select a dwell time from the drop-down list before continuing."),
                                     Ui::Information, QStringLiteral("MCS Parameters"));
        return false;
    }
    // The text comes from the list, so it is one of the 1-2-5 values, which fit in m_dwellTime's
    // qint16.
    m_dwellTime = Vb::CInt(Vb::Val(m_dwell->currentText()));
    m_dwellUnits = m_parts.Units->currentText();
    m_channels = Vb::CLng(Vb::Val(m_chan->text()));
    ApplyShared();
    return true;
}

void FMCSParams::OKClick() {
    if (!Apply()) return;
    CloseAccepted();
}

namespace {
// Registers a factory during static initialisation; the bool only forces the call. The dialog is
// built parentless with sample values, and Load runs so that the widgets show them.
[[maybe_unused]] const bool kFMCSParamsScreenshot = ScreenshotRegistry::Register(QStringLiteral("FMCSParams"), []() -> QWidget* {
    auto* d = new FMCSParams;
    d->SetDwellTime(500);
    d->SetDwellUnits(QStringLiteral("ns"));
    d->SetChannels(1024);
    d->SetSweeps(100);
    d->SetPeakPreset(10000);
    d->Load();
    return d;
});
} // namespace
