/*
 * A grid of six label and spin-box rows edits borrowed monochromator and polariser set-point
 * objects. The Set methods store a pointer and, under m_updating, fill the row's range and value.
 * A value the user enters goes through ValueChanged to whichever object is set for that row.
 * SetControlEnabled records each pair's state by object name. SetEnabled combines that record with
 * the presence of the objects.
 */
#include "UDeviceConfig.h"
#include "CheckedSpinBox.h"
#include "CMonoProps.h"
#include "CPolarProps.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "ScreenshotRegistry.h"
#include "Vb.h"
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>

namespace {

// One row's object names for its label and its edit, and the label's caption.
struct ConfigRow {
    const char* Label;
    const char* Edit;
    const char* Caption;
};
// The order must match EControl 0..5, because the constructor's loop index is cast to EControl for
// each row.
constexpr ConfigRow kConfigRows[6] = {
    {"lblExMonoWL", "cwneExMonoWL", "Excitation Mono:"},
    {"lblExMonoBP", "cwneExMonoBP", "Slits:"},
    {"lblEmMonoWL", "cwneEmMonoWL", "Emission Mono:"},
    {"lblEmMonoBP", "cwneEmMonoBP", "Slits:"},
    {"lblExPolarAngle", "cwneExPolarAngle", "Excitation Polariser:"},
    {"lblEmPolarAngle", "cwneEmPolarAngle", "Emission Polariser:"},
};

} // namespace

UDeviceConfig::UDeviceConfig(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("UDeviceConfig"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setVerticalSpacing(2);
    grid->setHorizontalSpacing(4);
    for (int i = 0; i < 6; ++i) {
        auto* label = new QLabel(QString::fromLatin1(kConfigRows[i].Caption), this);
        label->setObjectName(QString::fromLatin1(kConfigRows[i].Label));
        // Labels start disabled until SetEnabled or SetControlEnabled turns them on.
        label->setEnabled(false);
        auto* edit = new DecimalSpinBox(this);
        edit->setObjectName(QString::fromLatin1(kConfigRows[i].Edit));
        // A value counts when it is entered, not at every key.
        edit->setKeyboardTracking(false);
        edit->setDecimals(1);
        // A range of 0..0 pins each field at 0 until an object gives it a real range.
        edit->setRange(0, 0);
        edit->setFixedWidth(66);
        m_labels[i] = label;
        m_edits[i] = edit;
        grid->addWidget(label, i, 0);
        grid->addWidget(edit, i, 1);
        const auto c = static_cast<EControl>(i);
        // Each connection captures its own row's EControl, so one handler serves all six fields.
        connect(edit, &QDoubleSpinBox::valueChanged, this, [this, c](double v) { ValueChanged(c, v); });
    }
    setFixedSize(FixedWidth, FixedHeight);
}

void UDeviceConfig::ShowMono(CMonoProps* mono, EControl wl, EControl bp) {
    if (!mono) return;
    // While m_updating is set, ValueChanged ignores the signals that setRange and setValue emit,
    // so showing an object never writes back to it.
    m_updating = true;
    // The range is set before the value, so the new value is not clamped to the previous range.
    m_edits[wl]->setRange(mono->MinWavelength(), mono->MaxWavelength());
    m_edits[wl]->setValue(mono->wavelength());
    m_edits[bp]->setRange(mono->MinBandpass(), mono->MaxBandpass());
    m_edits[bp]->setValue(mono->Bandpass());
    m_updating = false;
}

void UDeviceConfig::SetExMono(CMonoProps* mono) {
    m_exMono = mono;
    ShowMono(mono, ExMonoWL, ExMonoBP);
}

void UDeviceConfig::SetEmMono(CMonoProps* mono) {
    m_emMono = mono;
    ShowMono(mono, EmMonoWL, EmMonoBP);
}

void UDeviceConfig::SetExPolar(CPolarProps* polar) {
    m_exPolar = polar;
    // A null object clears the pointer but leaves the field showing its last range and value.
    if (!polar) return;
    m_updating = true;
    // Polariser angles are offered from 0 to 360 whatever the object holds.
    m_edits[ExPolarAngle]->setRange(0, 360);
    m_edits[ExPolarAngle]->setValue(polar->Angle());
    m_updating = false;
}

void UDeviceConfig::SetEmPolar(CPolarProps* polar) {
    m_emPolar = polar;
    if (!polar) return;
    m_updating = true;
    m_edits[EmPolarAngle]->setRange(0, 360);
    m_edits[EmPolarAngle]->setValue(polar->Angle());
    m_updating = false;
}

void UDeviceConfig::ValueChanged(EControl c, double value) {
    if (m_updating) return;
    // The spin box's double is narrowed to float before it reaches the object's setter.
    const auto v = static_cast<float>(value);
    switch (c) {
    // A row whose object is not set ignores what is entered.
    case ExMonoWL: if (m_exMono) m_exMono->Setwavelength(v); break;
    case ExMonoBP: if (m_exMono) m_exMono->SetBandpass(v); break;
    case EmMonoWL: if (m_emMono) m_emMono->Setwavelength(v); break;
    case EmMonoBP: if (m_emMono) m_emMono->SetBandpass(v); break;
    case ExPolarAngle: if (m_exPolar) m_exPolar->SetAngle(v); break;
    case EmPolarAngle: if (m_emPolar) m_emPolar->SetAngle(v); break;
    }
}

void UDeviceConfig::SetControlEnabled(qint32 eCtl, bool fEnabled) {
    // Any value outside 0..5 is logged as critical and passed to FatalError.
    if (eCtl < ExMonoWL || eCtl > EmPolarAngle) {
        MDebug::LogMessage(QStringLiteral("UDeviceConfig.ControlEnabled: Case Else, eCtl = ") + Vb::CStr(eCtl), MDebug::Critical);
        MGlobals::FatalError(QString());
    }
    for (QWidget* w : {static_cast<QWidget*>(m_labels[eCtl]), static_cast<QWidget*>(m_edits[eCtl])}) {
        w->setEnabled(fEnabled);
        // The state is kept by object name, so SetEnabled can restore it later; example:
        // SetControlEnabled(4, false) keeps the excitation polariser pair off even after
        // SetEnabled(true).
        m_remembered.insert(w->objectName(), fEnabled);
    }
}

void UDeviceConfig::SetEnabled(bool fEnabled) {
    for (int i = 0; i < 6; ++i)
        for (QWidget* w : {static_cast<QWidget*>(m_labels[i]), static_cast<QWidget*>(m_edits[i])})
            w->setEnabled(fEnabled && m_remembered.value(w->objectName(), true));
    const auto off = [this](EControl c) {
        m_labels[c]->setEnabled(false);
        m_edits[c]->setEnabled(false);
    };
    // Rows whose object is missing are turned off last, overriding the remembered state.
    if (!m_exMono) { off(ExMonoWL); off(ExMonoBP); }
    if (!m_emMono) { off(EmMonoWL); off(EmMonoBP); }
    if (!m_exPolar) off(ExPolarAngle);
    if (!m_emPolar) off(EmPolarAngle);
    m_enabled = fEnabled;
}

namespace {

// One turret position's set-points as the turret-scan set-up shows them.
QWidget* DeviceConfigPicture() {
    // Static objects outlive the returned widget, which only borrows them; their values are set
    // again on each call.
    static CMonoProps ex, em;
    static CPolarProps exPol, emPol;
    ex.SetMinMaxWavelength(200, 800);
    ex.SetMinMaxBandpass(0.5f, 16);
    ex.Setwavelength(450);
    ex.SetBandpass(4);
    em.SetMinMaxWavelength(250, 850);
    em.SetMinMaxBandpass(0.5f, 16);
    em.Setwavelength(520);
    em.SetBandpass(8);
    exPol.SetAngle(0);
    emPol.SetAngle(54.7f);
    auto* w = new UDeviceConfig;
    w->SetExMono(&ex);
    w->SetEmMono(&em);
    w->SetExPolar(&exPol);
    w->SetEmPolar(&emPol);
    w->SetEnabled(true);
    return w;
}

// Registration happens during static initialisation; the bool exists only to make that call.
[[maybe_unused]] const bool kUDeviceConfigScreenshot = ScreenshotRegistry::Register(QStringLiteral("UDeviceConfig"), DeviceConfigPicture);

} // namespace
