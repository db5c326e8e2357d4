/*
 * Builds the fixed 372×300 modal set-up dialog, whose option pairs, white-lamp slider and two mode
 * buttons each write one setting to the CCelvista link. The constructor reads the instrument's
 * mirror, beam splitter and lamp states into the controls while m_filling is true. The toggled and
 * valueChanged handlers also fire for these changes made in code, and m_filling makes them skip
 * their writes. After that, each user change goes straight to the matching link setter, mostly
 * through Guarded. The fibre, shutter and temperature widgets are built but hidden, and the
 * temperature timer is created but not started here.
 */
#include "FOstrine_3K_Setup.h"
#include "ErrorBoundary.h"
#include "AppError.h"
#include "CCelvista.h"
#include "CCelvistaSupport.h"
#include "IDevices.h"
#include "MDebug.h"
#include "Prompt.h"
#include "RamanControl.h"
#include "Vb.h"
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <cmath>

using MDebug::Log;

namespace {

// A frame of two options, "Off"/"On" (or the texts given) at index 0 and 1.
QGroupBox* SetupFrame(QWidget* parent, const QString& title, const QRect& at, std::array<QRadioButton*, 2>& options,
                      const QString& first = QStringLiteral("Off"), const QString& second = QStringLiteral("On")) {
    // The frame, and through it both radio buttons, belong to parent. The two buttons share the
    // frame as parent, so Qt's auto-exclusive radio buttons form one exclusive pair.
    auto* frame = new QGroupBox(title, parent);
    frame->setGeometry(at);
    options[0] = new QRadioButton(first, frame);
    options[0]->setGeometry(12, 22, 70, 20);
    options[1] = new QRadioButton(second, frame);
    options[1]->setGeometry(90, 22, 70, 20);
    return frame;
}

// SetupTemperature(2, t) gives "System temperature 2: " followed by Vb::CStr(t) and a degree sign.
QString SetupTemperature(int n, double degrees) {
    return QStringLiteral("System temperature %1: ").arg(n) + Vb::CStr(degrees) + QStringLiteral("\u00B0");
}

} // namespace

FOstrine_3K_Setup::FOstrine_3K_Setup(CCelvista& link, QWidget* parent) : QDialog(parent), m_link(link) {
    setObjectName(QStringLiteral("FOstrine_3K_Setup"));
    setWindowTitle(QStringLiteral("Setup"));
    setFixedSize(372, 300);
    SetupFrame(this, QStringLiteral("Trino"), QRect(10, 8, 170, 52), m_trino);
    SetupFrame(this, QStringLiteral("Video B/S"), QRect(190, 8, 170, 52), m_videoBS);
    SetupFrame(this, QStringLiteral("Microscope white light"), QRect(10, 68, 170, 52), m_microLamp);
    m_visu = new QPushButton(QStringLiteral("Go to image mode"), this);
    m_visu->setObjectName(QStringLiteral("SetToVisuMode"));
    m_visu->setGeometry(190, 72, 170, 26);
    m_measure = new QPushButton(QStringLiteral("Go to time resolved mode"), this);
    m_measure->setObjectName(QStringLiteral("SetToMeasurementMode"));
    m_measure->setGeometry(190, 102, 170, 26);
    auto* lampLabel = new QLabel(QStringLiteral("Internal white light"), this);
    lampLabel->setObjectName(QStringLiteral("lblWhiteLamp"));
    lampLabel->setGeometry(12, 136, 200, 20);
    m_whiteLamp = new QSlider(Qt::Horizontal, this);
    m_whiteLamp->setObjectName(QStringLiteral("CWWhiteLamp"));
    // ReadMirrors rounds the link's lamp position into this slider, and QSlider clamps anything
    // outside 0 to 100: a position of 104.2 shows as 100.
    m_whiteLamp->setRange(0, 100);
    m_whiteLamp->setTickPosition(QSlider::TicksBelow);
    m_whiteLamp->setTickInterval(10);
    m_whiteLamp->setGeometry(10, 158, 350, 30);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setGeometry(270, 262, 90, 28);
    ok->setDefault(true);
    // Frames the window carries but never shows.
    QGroupBox* fibre = SetupFrame(this, QStringLiteral("Fibre entrance"), QRect(10, 196, 170, 52), m_fibre, QStringLiteral("On"),
                                  QStringLiteral("Off"));
    // This pair's texts are reversed: index 0 is "On", which optFibreEntrance_Click sends as 1.
    fibre->hide();
    fibre->setEnabled(false);
    QGroupBox* shutter = SetupFrame(this, QStringLiteral("Laser Shutter"), QRect(190, 196, 170, 52), m_laserShutter,
                                    QStringLiteral("Open"), QStringLiteral("Close"));
    shutter->hide();
    shutter->setEnabled(false);
    for (int i = 0; i < 2; ++i) {
        m_temperature[i] = new QLabel(QStringLiteral("System temperature %1:").arg(i + 1), this);
        // y from 320 lies below the dialog's fixed height of 300, so these labels stay out of
        // sight even if shown.
        m_temperature[i]->setGeometry(12, 320 + 22 * i, 300, 20);   // below the visible area
        m_temperature[i]->hide();
    }
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("SysTempTimer"));
    // Each tick refreshes the temperature labels; the constructor does not start the timer.
    m_timer->setInterval(1000);

    for (int i = 0; i < 2; ++i) {
        // Only the button becoming checked calls its handler, so switching a pair makes one call,
        // not one for each button.
        connect(m_trino[i], &QRadioButton::toggled, this, [this, i](bool on) { if (on) optTrino_Click(i); });
        connect(m_videoBS[i], &QRadioButton::toggled, this, [this, i](bool on) { if (on) optVideoBS_Click(i); });
        connect(m_microLamp[i], &QRadioButton::toggled, this, [this, i](bool on) { if (on) optMicroWhiteLamp_Click(i); });
        connect(m_fibre[i], &QRadioButton::toggled, this, [this, i](bool on) { if (on) optFibreEntrance_Click(i); });
        connect(m_laserShutter[i], &QRadioButton::toggled, this, [this, i](bool on) { if (on) optLaserShutter_Click(i); });
    }
    connect(m_whiteLamp, &QSlider::valueChanged, this, [this](int v) { CWWhiteLamp_Changed(v); });
    connect(m_visu, &QPushButton::clicked, this, [this] { SetToVisuMode_Click(); });
    connect(m_measure, &QPushButton::clicked, this, [this] { SetToMeasurementMode_Click(); });
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_timer, &QTimer::timeout, this,
            [this] { ErrorBoundary::Run(QStringLiteral("FOstrine_3K_Setup.SysTempTimer_Timer"), [this] { SysTempTimer_Timer(); }); });

    // Loading: the instrument's state into the options, once.
    ReadMirrors();
    // The microscope lamp is read only here, not in ReadMirrors, so the mode buttons' re-reads
    // leave its option alone. Restoring the saved m_filling, instead of writing false, keeps any
    // outer fill in force.
    const bool filling = std::exchange(m_filling, true);
    // A link value of 1 checks "On"; any other value checks "Off".
    Guarded("Form_Load", [&] { m_microLamp[m_link.MicroscopeWhiteLamp() == 1 ? 1 : 0]->setChecked(true); });
    m_filling = filling;
    ShowTemperatures();
}

// Only AppError is caught: "FOstrine_3K_Setup.<where>: " plus the error text is logged as critical
// and then shown in a message box. Other exceptions reach the caller.
template <class F>
void FOstrine_3K_Setup::Guarded(const char* where, F action) {
    try {
        action();
    } catch (const AppError& e) {
        const QString text = QStringLiteral("FOstrine_3K_Setup.") + QString::fromLatin1(where) + QStringLiteral(": ") +
                             CelvistaSupport::ErrorText(e);
        Log(text, MDebug::Critical);
        Ui::Prompt::Current().MsgBox(text, Ui::Critical, QStringLiteral("Setup"));
    }
}

// All three reads share one Guarded block, so an AppError from TrinoPos leaves the beam splitter
// and slider as they were. A lamp position of 42.6 reaches the slider as 43 through lround.
void FOstrine_3K_Setup::ReadMirrors() {
    const bool filling = std::exchange(m_filling, true);
    Guarded("Form_Load", [&] {
        m_trino[m_link.TrinoPos() == 1 ? 1 : 0]->setChecked(true);
        m_videoBS[m_link.VideoBS() == 1 ? 1 : 0]->setChecked(true);
        m_whiteLamp->setValue(static_cast<int>(std::lround(m_link.WhiteLampPos())));
        m_whiteLamp->update();
    });
    m_filling = filling;
}

void FOstrine_3K_Setup::ShowTemperatures() {
    // Both labels share one block: an error while reading sensor 0 leaves label 2's text
    // unchanged.
    Guarded("SysTempTimer_Timer", [&] {
        m_temperature[0]->setText(SetupTemperature(1, m_link.SystemTemperature(0)));
        m_temperature[1]->setText(SetupTemperature(2, m_link.SystemTemperature(1)));
    });
}

void FOstrine_3K_Setup::SetToVisuMode_Click() {
    Guarded("SetToVisuMode_Click", [&] { m_link.SetMicroscopeMode(0); });
    // Re-reading shows the mirror positions the link reports after the mode change, and m_filling
    // keeps the re-checked options from writing back.
    ReadMirrors();
    ReadMirrors();
}

void FOstrine_3K_Setup::SetToMeasurementMode_Click() {
    Guarded("SetToMeasurementMode_Click", [&] { m_link.SetMicroscopeMode(1); });
    ReadMirrors();
    ReadMirrors();
}

void FOstrine_3K_Setup::optTrino_Click(int index) {
    if (!m_filling) Guarded("optTrino_Click", [&] { m_link.SetTrinoPos(index); });
}

void FOstrine_3K_Setup::optVideoBS_Click(int index) {
    if (!m_filling) Guarded("optVideoBS_Click", [&] { m_link.SetVideoBS(index); });
}

void FOstrine_3K_Setup::optMicroWhiteLamp_Click(int index) {
    if (!m_filling) m_link.SetMicroscopeWhiteLamp(index == 1 ? 1 : 0);
}

void FOstrine_3K_Setup::optFibreEntrance_Click(int index) {
    // Index 0 is the "On" option and sends 1; index 1 ("Off") sends 0.
    if (!m_filling) Guarded("optFibreEntrance_Click", [&] { m_link.SetFibreEntrance(index == 0 ? 1 : 0); });
}

void FOstrine_3K_Setup::optLaserShutter_Click(int index) {
    // Index 0 is "Open" and maps to ShutterOpen; index 1 ("Close") maps to ShutterClosed.
    if (!m_filling)
        Guarded("optLaserShutter_Click", [&] { m_link.SetLaserShutter(index == 0 ? EShutter::ShutterOpen : EShutter::ShutterClosed); });
}

void FOstrine_3K_Setup::CWWhiteLamp_Changed(int value) {
    if (!m_filling) Guarded("CWWhiteLamp_PointerValueChanged", [&] { m_link.SetWhiteLampPos(value); });
}

void FOstrine_3K_Setup::SysTempTimer_Timer() { ShowTemperatures(); }

void FOstrine_3K_Setup::done(int result) {
    // Stopping the timer first means no temperature tick runs after accept or reject has finished
    // the dialog.
    m_timer->stop();
    QDialog::done(result);
}
