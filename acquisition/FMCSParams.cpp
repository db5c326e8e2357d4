#include "FMCSParams.h"
#include "DialogBanner.h"
#include "MDebug.h"
#include "MGlobalsTables.h"
#include "Prompt.h"
#include "ScreenshotRegistry.h"
#include "Vb.h"
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

namespace {

const QStringList kUnits{QStringLiteral("ns"), QStringLiteral("us"), QStringLiteral("ms"), QStringLiteral("s")};
const QStringList kNine{QStringLiteral("1"),  QStringLiteral("2"),   QStringLiteral("5"),   QStringLiteral("10"), QStringLiteral("20"),
                        QStringLiteral("50"), QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("500")};

// The dwell list, rebuilt for the present unit each time it opens.
class DwellCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> BeforePopup;
    void showPopup() override {
        if (BeforePopup) BeforePopup();
        QComboBox::showPopup();
    }
};

} // namespace

FMCSParams::FMCSParams(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("FMCSParams"));
    setWindowTitle(QStringLiteral("MCS Parameters"));
    auto* banner = MakeDialogBanner(this, QStringLiteral(":/icons/tools/Settings.svg"),
                                    QStringLiteral("Set the time per channel, the channels per sweep, the number of sweeps and "
                                                   "the peak preset of this MCS measurement."));
    auto* dwell = new DwellCombo(this);
    dwell->BeforePopup = [this] { FillDwell(DwellValues(m_units->currentText()), m_dwell->currentText()); };
    m_dwell = dwell;
    m_dwell->setObjectName(QStringLiteral("cboDwell"));
    m_units = new QComboBox(this);
    m_units->setObjectName(QStringLiteral("cboTimebase"));
    m_units->addItems(kUnits);
    m_chan = new QLineEdit(this);
    m_chan->setObjectName(QStringLiteral("txtChannels"));
    m_sweepsBox = new QLineEdit(this);
    m_sweepsBox->setObjectName(QStringLiteral("txtSweeps"));
    m_peak = new QLineEdit(this);
    m_peak->setObjectName(QStringLiteral("txtPeakPreset"));
    m_range = new QLabel(this);
    m_range->setObjectName(QStringLiteral("lblSweepRange"));
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setDefault(true);
    m_cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);

    auto* dwellRow = new QHBoxLayout;
    dwellRow->addWidget(m_dwell, 1);
    dwellRow->addWidget(m_units);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Dwell time:"), dwellRow);
    form->addRow(QStringLiteral("Channels:"), m_chan);
    form->addRow(QStringLiteral("Sweeps (0 = continuous):"), m_sweepsBox);
    form->addRow(QStringLiteral("Peak preset (0 = none):"), m_peak);
    form->addRow(QString(), m_range);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(banner);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 4, 10, 0);
    body->addLayout(form);
    body->addLayout(buttons);
    layout->addLayout(body);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_ok, &QPushButton::clicked, this, &FMCSParams::OKClick);
    connect(m_cancelButton, &QPushButton::clicked, this, &FMCSParams::reject);
    connect(m_units, &QComboBox::activated, this, [this] { ChooseUnit(m_units->currentText()); });
    connect(m_dwell, &QComboBox::currentIndexChanged, this, [this] { ShowSweepRange(); });
    connect(m_chan, &QLineEdit::textChanged, this, [this] { ShowSweepRange(); });
    connect(m_chan, &QLineEdit::returnPressed, this, [this] { ShowSweepRange(); });
}

void FMCSParams::SetDwellUnits(const QString& units) {
    const QString u = units.toLower();
    if (kUnits.contains(u)) {
        m_dwellUnits = u;
        return;
    }
    MDebug::Log(QStringLiteral("FMCSParams.DwellUnits [Let]: passed param does not match any valid dwell units"), MDebug::Warning);
    m_dwellUnits = QStringLiteral("ns");
}

void FMCSParams::SetFocus(const QString& key) {
    if (key == QLatin1String("MCS_DWELL")) m_focus = m_dwell;
    else if (key == QLatin1String("MCS_CHAN")) m_focus = m_chan;
    else if (key == QLatin1String("MCS_SWEEPS")) m_focus = m_sweepsBox;
    else if (key == QLatin1String("MCS_PEAK")) m_focus = m_peak;
    else {
        MDebug::Log(QStringLiteral("FMCSParams.Focus: Case Else for sFocus = ") + key, MDebug::Warning);
        m_focus = nullptr;
    }
}

QStringList FMCSParams::DwellValues(const QString& units) {
    if (units == QLatin1String("ns")) return {QStringLiteral("500")};
    if (units == QLatin1String("s")) return kNine.mid(0, 6);
    return kNine;
}

QString FMCSParams::SweepRangeText(const QString& dwellText, const QString& units, qint32 channels) {
    if (dwellText.isEmpty()) return QString();
    const qint32 position = std::max<qint32>(0, static_cast<qint32>(kUnits.indexOf(units)));
    const double ns = Vb::Val(dwellText) * std::pow(1000.0, position) * channels;
    return QStringLiteral("Sweep Range: ") + MGlobals::FormatTime(static_cast<float>(ns), 2);
}

void FMCSParams::FillDwell(const QStringList& values, const QString& select) {
    const QSignalBlocker block(m_dwell);
    m_dwell->clear();
    m_dwell->addItems(values);
    m_dwell->setCurrentIndex(static_cast<int>(values.indexOf(select)));
}

void FMCSParams::Load() {
    m_loaded = true;
    m_cancel = false;
    m_chan->setText(QString::number(m_channels));
    m_sweepsBox->setText(QString::number(m_sweeps));
    m_peak->setText(QString::number(m_peakPreset));
    // At load the list holds the nine values; the unit follows DwellUnits.
    FillDwell(kNine, QString::number(m_dwellTime));
    m_units->setCurrentIndex(static_cast<int>(kUnits.indexOf(m_dwellUnits)));
    ShowSweepRange();
}

void FMCSParams::ChooseUnit(const QString& units) {
    const QString current = m_dwell->currentText();
    const QStringList values = DwellValues(units);
    if (units == QLatin1String("ns")) {
        if (m_dwell->count() != 1) FillDwell(values, values.front());
    } else if (units == QLatin1String("s")) {
        if (m_dwell->count() != 6) FillDwell(values, values.front());
    } else if (m_dwell->count() != values.size()) {
        // Back from ns or s: the full list for the unit, keeping the chosen value when it is there.
        FillDwell(values, current);
    }
    ShowSweepRange();
}

void FMCSParams::ShowSweepRange() {
    m_range->setText(SweepRangeText(m_dwell->currentIndex() >= 0 ? m_dwell->currentText() : QString(), m_units->currentText(),
                                    Vb::CLng(Vb::Val(m_chan->text()))));
}

bool FMCSParams::Apply() {
    if (m_dwell->currentIndex() < 0) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("You must select a dwell time from the drop-down list before continuing."),
                                     Ui::Information, QStringLiteral("MCS Parameters"));
        return false;
    }
    m_dwellTime = Vb::CInt(Vb::Val(m_dwell->currentText()));
    m_dwellUnits = m_units->currentText();
    m_channels = Vb::CLng(Vb::Val(m_chan->text()));
    m_sweeps = Vb::CLng(Vb::Val(m_sweepsBox->text()));
    m_peakPreset = Vb::CLng(Vb::Val(m_peak->text()));
    return true;
}

void FMCSParams::OKClick() {
    if (!Apply()) return;
    m_cancel = false;
    done(QDialog::Accepted);
}

void FMCSParams::reject() {
    m_cancel = true;
    QDialog::reject();
}

void FMCSParams::showEvent(QShowEvent* e) {
    if (!m_loaded) Load();
    QDialog::showEvent(e);
    if (m_focus) m_focus->setFocus();
}

namespace {
[[maybe_unused]] const bool kScreenshot = ScreenshotRegistry::Register(QStringLiteral("FMCSParams"), []() -> QWidget* {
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
