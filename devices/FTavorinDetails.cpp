/*
 * Edits two microscope-scan settings kept in Settings\Microscope under the program's title. The
 * constructor reads both and shows them in integer fields limited by the class constants. When
 * either stored value lies outside its limits, the field shows the minimum instead and both fields
 * are written back at once. ApplyOK commits typed text, saves both fields as text in one grouped
 * write and accepts.
 */
#include "FTavorinDetails.h"
#include "CheckedSpinBox.h"
#include "NumberEntry.h"
#include "MGlobalsSettings.h"
#include "ScreenshotRegistry.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
const QString kMicroscopeSection = QStringLiteral("Settings\\Microscope");
const QString kRate = QStringLiteral("ZVRepRate");
const QString kDivider = QStringLiteral("ZVClockDivider");
} // namespace

FTavorinDetails::FTavorinDetails(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FTavorinDetails"));
    setWindowTitle(QStringLiteral("Tavorin settings"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    setFont(font);
    m_rate = new NumberSpinBox(this);
    m_rate->setObjectName(QStringLiteral("txtRepRate"));
    m_rate->setRange(MinRate, MaxRate);
    m_rate->setSuffix(QStringLiteral(" Hz"));
    m_rate->setMinimumWidth(130);
    m_divider = new NumberSpinBox(this);
    m_divider->setObjectName(QStringLiteral("txtClockDivider"));
    m_divider->setRange(MinDivider, MaxDivider);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Repetition rate"), m_rate);
    form->addRow(QStringLiteral("Clock divider"), m_divider);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_ok, &QPushButton::clicked, this, &FTavorinDetails::ApplyOK);

    const QString app = VersionInfo::Title();
    // Both settings are read as text and converted with Vb::Val; the defaults 1000000 Hz and 1 lie
    // within the limits.
    const double rate = Vb::Val(MGlobals::GetSetting(app, kMicroscopeSection, kRate, 1000000));
    const double divider = Vb::Val(MGlobals::GetSetting(app, kMicroscopeSection, kDivider, 1));
    const bool rateOK = rate >= MinRate && rate <= MaxRate;
    const bool dividerOK = divider >= MinDivider && divider <= MaxDivider;
    // A value in range is truncated to a whole number; one outside shows the minimum, so a stored
    // divider of 32 shows as 1.
    m_rate->setValue(rateOK ? static_cast<int>(rate) : MinRate);
    m_divider->setValue(dividerOK ? static_cast<int>(divider) : MinDivider);
    // A stored value the fields cannot show is replaced at once, so the scan reads what is shown.
    if (!rateOK || !dividerOK) {
        // Both fields are written, the one in range unchanged, in one grouped write closed by End.
        MGlobals::OneSettingsWrite replaced;
        MGlobals::SaveSetting(app, kMicroscopeSection, kRate, QString::number(m_rate->value()));
        MGlobals::SaveSetting(app, kMicroscopeSection, kDivider, QString::number(m_divider->value()));
        replaced.End();
    }
}

void FTavorinDetails::ApplyOK() {
    // A refused field keeps the dialog open and saves nothing.
    if (!NumberEntry::CommitFields(this)) return;
    const QString app = VersionInfo::Title();
    // OK's two values are one write of the settings.
    MGlobals::OneSettingsWrite ok;
    MGlobals::SaveSetting(app, kMicroscopeSection, kRate, QString::number(m_rate->value()));
    MGlobals::SaveSetting(app, kMicroscopeSection, kDivider, QString::number(m_divider->value()));
    ok.End();
    accept();
}

namespace {
// The screenshot shows the dialog as the constructor fills it from the stored settings.
[[maybe_unused]] const bool kFTavorinDetailsScreenshot =
    ScreenshotRegistry::Register(QStringLiteral("FTavorinDetails"), []() -> QWidget* { return new FTavorinDetails; });
} // namespace
