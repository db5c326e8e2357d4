/*
 * Builds and runs the custom light source dialog. The constructor lays out the trigger list, the
 * delay and duration percent boxes and the rate field, then wires the rules that keep delay plus
 * duration within 100 and the rate within 0 to 1000. It then fills the list by mode and, when a
 * source is given, loads that source's stored values. ApplyTriggerRule enables the value fields
 * only while the Nexaport trigger is selected. ApplyOK writes back to the source and accepts,
 * reject records Cancel, and ShowForm returns that flag.
 */
#include "FLightSource.h"
#include "CheckedSpinBox.h"
#include "NumberEntry.h"
#include "ILightSource.h"
#include "Prompt.h"
#include "ScreenshotRegistry.h"
#include "Vb.h"
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
const QString kNexaport = QStringLiteral("Nexaport");
// Upper bound in percent for delay and duration, each alone and summed.
constexpr int kMaxPulse = 100;
constexpr double kMaxRate = 1000.0;
} // namespace

FLightSource::FLightSource(ILightSource* source, qint32 mode, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      m_source(source),
      m_mode(mode) {
    setObjectName(QStringLiteral("FLightSource"));
    setWindowTitle(QStringLiteral("Custom Source"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    setFont(font);

    m_trigger = new QComboBox(this);
    m_trigger->setObjectName(QStringLiteral("cboTrigger"));
    const QString pulseTip = QStringLiteral("Delay+Duration subject to max of 300ms");
    m_delay = new NumberSpinBox(this);
    m_delay->setObjectName(QStringLiteral("txtDelay"));
    m_duration = new NumberSpinBox(this);
    m_duration->setObjectName(QStringLiteral("txtDuration"));
    for (QSpinBox* box : {m_delay, m_duration}) {
        box->setRange(0, kMaxPulse);
        box->setSuffix(QStringLiteral(" %"));
        box->setToolTip(pulseTip);
    }
    m_rate = new QLineEdit(QStringLiteral("0"), this);
    m_rate->setObjectName(QStringLiteral("txtRate"));
    m_rate->setMaxLength(5);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Trigger from:"), this), 0, 0);
    grid->addWidget(m_trigger, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Delay:"), this), 1, 0);
    grid->addWidget(m_delay, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Duration:"), this), 2, 0);
    grid->addWidget(m_duration, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Rate Limit (Hz):"), this), 3, 0);
    grid->addWidget(m_rate, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Delay and duration together are at most one period: the field just changed wins.
    connect(m_delay, qOverload<int>(&QSpinBox::valueChanged), this, [this](int delay) {
        // Example: with duration 70, raising delay to 40 gives 110, so duration drops to 60. That
        // change fires the duration handler, which finds 40 + 60 = 100 and leaves delay alone, so
        // the pair settles in one pass.
        if (delay + m_duration->value() > kMaxPulse) m_duration->setValue(kMaxPulse - delay);
    });
    connect(m_duration, qOverload<int>(&QSpinBox::valueChanged), this, [this](int duration) {
        if (m_delay->value() + duration > kMaxPulse) m_delay->setValue(kMaxPulse - duration);
    });
    connect(m_rate, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString limited = LimitedRate(text);
        if (limited != text) {
            // Blocking the field's signals keeps the setText below from re-entering this handler.
            const QSignalBlocker block(m_rate);
            m_rate->setText(limited);
        }
    });
    // activated fires only on the user's choice, not on setCurrentIndex, so the constructor calls
    // ApplyTriggerRule itself after filling the list.
    connect(m_trigger, qOverload<int>(&QComboBox::activated), this, [this] { ApplyTriggerRule(); });
    connect(m_ok, &QPushButton::clicked, this, &FLightSource::ApplyOK);
    connect(m_cancel, &QPushButton::clicked, this, &FLightSource::reject);

    switch (mode) {
    case TCSPC:
        // A TCSPC source is always triggered from StartA: nothing else to choose, nothing shown.
        m_trigger->addItem(QStringLiteral("Source (StartA)"));
        m_trigger->setCurrentIndex(0);
        // The only item is not the Nexaport, so this disables delay, duration and rate.
        ApplyTriggerRule();
        break;
    case Phosphorescence:
    case FixedTrigger:
        m_trigger->addItems({kNexaport, QStringLiteral("Source (StartA)"), QStringLiteral("Source (StartB)")});
        if (m_source) {
            // A stored connection that is not in the list makes findText return -1, which leaves
            // no item selected; ApplyTriggerRule then sees empty text and disables the fields.
            m_trigger->setCurrentIndex(m_trigger->findText(m_source->TriggerCon()));
            // The stored pair is shown as it is, even where it breaks the 100 % rule.
            const QSignalBlocker d(m_delay), u(m_duration);
            m_delay->setValue(m_source->Delay());
            m_duration->setValue(m_source->Duration());
            // A stored rate outside 0 to 1000 is shown clamped, and OK would store that clamped
            // text.
            m_rate->setText(LimitedRate(QString::number(m_source->maxrate())));
        }
        ApplyTriggerRule();
        // In the fixed-trigger mode only the list is locked; the value fields still follow the
        // shown trigger.
        m_trigger->setEnabled(mode == Phosphorescence);
        break;
    default:
        break;
    }
}

bool FLightSource::ShowForm(qint32 mode, ILightSource* source, QWidget* parent) {
    FLightSource dialog(source, mode, parent);
    Ui::Prompt::Current().ShowModal(dialog);
    return dialog.Cancelled();
}

QString FLightSource::LimitedRate(const QString& text) {
    const double rate = Vb::Val(text);
    // Example: "1500" gives "1000", "-2" gives "0", and "250.5" comes back unchanged, so a value
    // in range keeps its typed form.
    if (rate <= 0.0) return QStringLiteral("0");
    if (rate > kMaxRate) return QStringLiteral("1000");
    return text;
}

void FLightSource::ApplyTriggerRule() {
    const bool own = m_trigger->currentText() == kNexaport;
    for (QWidget* field : {static_cast<QWidget*>(m_delay), static_cast<QWidget*>(m_duration), static_cast<QWidget*>(m_rate)})
        field->setEnabled(own);
}

void FLightSource::ApplyOK() {
    // A typed delay or duration the number check refuses keeps the dialog open.
    if (!NumberEntry::CommitFields(this)) return;
    if (m_source) {
        m_source->SetTriggerCon(m_trigger->currentText());
        // In TCSPC mode only the trigger connection is written, and the source's delay, duration
        // and rate stay as they were.
        if (m_mode != TCSPC) {
            m_source->SetDelay(m_delay->value());
            m_source->SetDuration(m_duration->value());
            // The cast drops the fraction, so a rate of "250.7" is stored as 250.
            m_source->SetMaxrate(static_cast<qint32>(Vb::Val(m_rate->text().trimmed())));
        }
    }
    m_cancelled = false;
    accept();
}

// QDialog sends the Escape key here as well as the Cancel button, so both leave m_cancelled true
// and ShowForm returns true.
void FLightSource::reject() {
    m_cancelled = true;
    QDialog::reject();
}

namespace {
// A custom phosphorescence source on the Nexaport: 10 % delay, 20 % duration, 100 Hz.
class ScreenshotSource : public AbsentLightSource {
public:
    QString TriggerCon() const override { return QStringLiteral("Nexaport"); }
    qint32 Delay() const override { return 10; }
    qint32 Duration() const override { return 20; }
    qint32 maxrate() const override { return 100; }
};
[[maybe_unused]] const bool kFLightSourceScreenshot = ScreenshotRegistry::Register(QStringLiteral("FLightSource"), []() -> QWidget* {
    // Static so that the pointer handed to the dialog stays valid for as long as the screenshot
    // dialog exists.
    static ScreenshotSource source;
    return new FLightSource(&source, FLightSource::Phosphorescence);
});
[[maybe_unused]] const bool kFLightSourceScreenshotTCSPC = ScreenshotRegistry::Register(QStringLiteral("FLightSource.TCSPC"), []() -> QWidget* {
    static ScreenshotSource source;
    return new FLightSource(&source, FLightSource::TCSPC);
});
} // namespace
