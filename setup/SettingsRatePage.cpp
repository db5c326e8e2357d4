/*
 * Builds the Ratemeters page: an integration period field and an alpha threshold field, each of
 * which marks its settings group when its value changes. Fill enables both only for the usable
 * rate-meter kinds, and loads their values only in that case.
 */
#include "SettingsRatePage.h"
#include "CheckedSpinBox.h"
#include "FSettings.h"
#include "SettingsStore.h"
#include "Twips.h"
#include <QGridLayout>
#include <QLabel>

SettingsRatePage::SettingsRatePage(FSettings& dialog, QWidget* parent) : QFrame(parent), m_dialog(dialog) {
    auto* layout = new QGridLayout(this);
    lblRate = new QLabel(QStringLiteral("Background ratemeter integration time (seconds):"), this);
    cwRate = new CheckedSpinBox<QSpinBox>(this);
    cwRate->setObjectName(QStringLiteral("cwRate"));
    // The period field is limited to 1–32 s and hidden together with its label, yet Fill still
    // sets its value and its enabled state.
    cwRate->setRange(1, 32);
    cwRate->setSuffix(QStringLiteral(" s"));
    lblRate->hide();
    cwRate->hide();
    lblAlpha = new QLabel(QStringLiteral("Indicate on status bar when alpha (TAC stop-to-start ratio) reaches:"), this);
    lblAlpha->setWordWrap(true);
    cwAlpha = new CheckedSpinBox<QDoubleSpinBox>(this);
    cwAlpha->setObjectName(QStringLiteral("cwAlpha"));
    cwAlpha->setDecimals(1);
    cwAlpha->setRange(0.1, 100.0);
    cwAlpha->setSingleStep(0.5);
    cwAlpha->setSuffix(QStringLiteral(" %"));
    layout->addWidget(lblRate, 0, 0);
    layout->addWidget(cwRate, 0, 1);
    layout->addWidget(lblAlpha, 1, 0);
    layout->addWidget(cwAlpha, 1, 1);
    // The field stands 240 twips right of its label.
    layout->setHorizontalSpacing(Twips::ToPixels(240));
    // Row 2 takes the spare height and column 0 the spare width, which keeps both rows at the top
    // and the fields at the right.
    layout->setRowStretch(2, 1);
    layout->setColumnStretch(0, 1);
    connect(cwRate, &QSpinBox::valueChanged, this, [this] { m_dialog.MarkChanged(SettingsGroup::BgRatePeriod); });
    connect(cwAlpha, &QDoubleSpinBox::valueChanged, this, [this] { m_dialog.MarkChanged(SettingsGroup::Alpha); });
}

void SettingsRatePage::Fill() {
    const QString kind = m_dialog.Around().RateMeterKind;
    // Only the kinds "6602" and "TDC" make the page usable. For any other kind, including an empty
    // one, the fields keep their values and are only disabled.
    const bool usable = kind == QLatin1String("6602") || kind == QLatin1String("TDC");
    if (usable) {
        // RatemeterPeriod is called only when it is set; otherwise the period shows 1 s. Alpha is
        // read as text with a default of 2 and converted by Vb::Val.
        cwRate->setValue(m_dialog.Around().RatemeterPeriod ? m_dialog.Around().RatemeterPeriod() : 1);
        cwAlpha->setValue(Vb::Val(SettingsStore::Read(QStringLiteral("Settings"), QStringLiteral("Alpha"), 2)));
    }
    for (QWidget* w : std::initializer_list<QWidget*>{lblRate, cwRate, lblAlpha, cwAlpha}) w->setEnabled(usable);
}
