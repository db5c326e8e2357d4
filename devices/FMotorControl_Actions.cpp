// The System Optics Control dialog's actions: Apply, the buttons, homing and calibration, the
// "Manual" check box, the magic angle, the busy state and the test buttons.
#include "FMotorControl.h"
#include "AppError.h"
#include "DevicePos.h"
#include "ICelvista.h"
#include "IDevices.h"
#include "IKVHub.h"
#include "IQV.h"
#include "MDebug.h"
#include "MGlobals.h"
#include "NumberEntry.h"
#include "Prompt.h"
#include "UNumeric.h"
#include "Vb.h"
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <exception>
#include <utility>

namespace {

using MDebug::Log;
using Vb::CStr;

// The shutter code of a list entry: "Auto" 1, "Open" 2, "Closed" 3.
qint32 ShutterCode(const QString& text) {
    if (text == QLatin1String("Auto")) return 1;
    if (text == QLatin1String("Open")) return 2;
    if (text == QLatin1String("Closed")) return 3;
    return -1;
}

// An input box's answer; a cancelled box answers nothing, as an empty one does.
QString Ask(const QString& prompt, const QString& title, const QString& def) {
    return Ui::Prompt::Current().InputBox(prompt, title, def).value_or(QString());
}

// One action of the window at a time. An action under way may yield to the event loop (its
// moves and pauses wait there, its boxes ask there), and a click, key or close let in meanwhile
// would run inside it: another cycle of moves between its own, or the window closed under it.
// While one is under way (the window busy) another is refused and logged; the window shows
// every other control greyed.
bool RefusedWhileBusy(bool busy, const QString& action) {
    if (!busy) return false;
    Log(QStringLiteral("FMotorControl: ") + action + QStringLiteral(" waits for the action under way: not done"), MDebug::Warning);
    return true;
}

// Ends the window's busy state where an action is left by what a device raised (the error
// boundary boxes it): the window is usable again, and may be closed, rather than greyed for good.
class BusyUntilLeft {
public:
    explicit BusyUntilLeft(FMotorControl& window) : m_window(window), m_raised(std::uncaught_exceptions()) {}
    ~BusyUntilLeft() {
        if (std::uncaught_exceptions() > m_raised) m_window.EndBusy(false);
    }
    BusyUntilLeft(const BusyUntilLeft&) = delete;
    BusyUntilLeft& operator=(const BusyUntilLeft&) = delete;

private:
    FMotorControl& m_window;
    int m_raised;
};

} // namespace

void FMotorControl::Refresh() {
    if (m_around.UpdateHardwareTree) m_around.UpdateHardwareTree();
}

void FMotorControl::Pause(qint32 ms) {
    if (m_around.Wait) {
        m_around.Wait(ms);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// ---------------------------------------------------------------- busy state

void FMotorControl::BeginBusy() {
    m_busy = true;
    if (!m_greyed) m_greyed.emplace(std::initializer_list<QWidget*>{m_tree, m_stack, m_ok, m_apply, m_cancelButton, m_moveMono, m_moveMopol});
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void FMotorControl::EndBusy(bool freshShowing) {
    m_greyed.reset();
    m_apply->setEnabled(false);
    m_busy = false;
    if (freshShowing) ShowPanel(m_startPanel);
    if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------- Apply

bool FMotorControl::ApplyChanges() {
    IDevices& dev = *m_around.Devices;
    if (RefusedWhileBusy(m_busy, QStringLiteral("Apply"))) return false;
    if (!NumberEntry::CommitFields(this)) return false;
    // An Apply is one write of the settings however many drives it moves: each records where it
    // stands, and the Apply's end writes them together (a box that opens on the way writes what
    // was set before it, so a drive that has moved is in the file while the box is up).
    MGlobals::OneSettingsWrite applied;
    BeginBusy();
    const BusyUntilLeft leaving(*this);
    const auto take = [this](Mark kind, qint32 index) {
        bool& mark = m_marks[kind][static_cast<size_t>(index)];
        const bool was = mark;
        mark = false;
        return was;
    };
    for (qint32 i = 0; i < 3; ++i) {
        const qint32 d = i + 1;
        MonoControls& m = m_mono[static_cast<size_t>(i)];
        if (take(Wavelength, i)) {
            dev.SetPosValue(d, DevicePos::Single(m.Wavelength->GetValue()));
            Refresh();
        }
        if (take(Shutter, i)) {
            dev.SetShutter(d, ShutterCode(m.Shutter->currentText()));
            Refresh();
        }
        if (take(Angle, i)) {
            dev.SetPosValue(i + 4, DevicePos::Single(static_cast<float>(m_mopol[static_cast<size_t>(i)].Angle->value())));
            Refresh();
        }
        if (take(Filter, i)) {
            dev.SetFilterValue(d, Vb::Val(m.Filter->currentText()));
            Refresh();
        }
        if (take(Mirror, i)) {
            const qint32 location = m.Mirror->currentText() == QLatin1String("Entrance") ? 0 : 1;
            const qint32 position = m.MirrorPosition->currentText() == QLatin1String("Axial") ? 2 : 3;
            dev.SetMirrorPosition(d, location, position);
            Refresh();
        }
        if (take(Grating, i)) {
            if (dev.Connector(d) == EConnector::ConnectorQV) {
                const qint32 index = m.Grating->currentIndex();
                if (m_around.SetGratingTurretIndex) m_around.SetGratingTurretIndex(d, index);
                else if (m_around.QV && index >= 0) m_around.QV->SetGratingTurretIndex(d, index);
                else if (index >= 0) dev.SetGrating(d, dev.GratingTurretItem(d, index));
            } else {
                dev.SetGrating(d, Vb::CLng(Vb::Val(m.Grating->currentText())));
            }
            Refresh();
        }
    }
    for (qint32 k = 0; k < 3; ++k) {
        if (!take(BeamPath, k)) continue;
        if (m_mopol[static_cast<size_t>(k)].BeamPath->currentText() == QLatin1String("In")) dev.MoveMopolIn(k + 4);
        else dev.MoveMopolOut(k + 4);
        Refresh();
    }
    for (qint32 i = 0; i < 3; ++i) {
        const qint32 d = i + 1;
        MonoControls& m = m_mono[static_cast<size_t>(i)];
        // What the device reports back is shown; showing it is not a change of the user's.
        if (take(Bandpass, i)) {
            dev.SetSlitSize(d, m.Bandpass->value());
            const bool filling = std::exchange(m_filling, true);
            SetBandpassFormat(m.Bandpass, d);
            m.Bandpass->setValue(dev.SlitSize(d));
            m_filling = filling;
            Refresh();
        }
        if (take(Hole, i)) {
            dev.SetHoleSize(d, m.Hole->value());
            const bool filling = std::exchange(m_filling, true);
            m.Hole->setValue(dev.HoleSize(d));
            m_filling = filling;
            Refresh();
        }
    }
    for (qint32 i = 0; i < 3; ++i) {
        const qint32 d = i + 1;
        if (!dev.Valid(d)) continue;
        const qint32 c = dev.Connector(d);
        if (c != EConnector::ConnectorQV && c != EConnector::ConnectorRaman) continue;
        MonoControls& m = m_mono[static_cast<size_t>(i)];
        m.Range->setText(QStringLiteral("Range: ") + CStr(dev.CurrentGratingMinPos(d)) + QStringLiteral("nm to ") +
                         dev.CurrentGratingMaxPos(d).Text() + QStringLiteral("nm"));
        m.GratingLabel->setText(QStringLiteral("Grating: ") + dev.GratingString(d));
    }
    for (qint32 n = 1; n <= 4; ++n) {
        if (!take(Focus, n - 1)) continue;
        if (!m_around.Hub || !m_around.Hub->FocusPresent(n)) continue;
        const qint32 value = m_focus[static_cast<size_t>(n - 1)].Slider->value();
        Log(QStringLiteral("FMotorControl.ApplyChanges: moving focus mount (") + CStr(n) + QStringLiteral(") to ") + CStr(value) +
            QStringLiteral("%"));
        if (m_around.SetFocusPos) m_around.SetFocusPos(n, value);
        Log(QStringLiteral("FMotorControl.ApplyChanges: move OK"));
        Refresh();
    }
    if (!m_closing) EndBusy(true);
    m_apply->setEnabled(false);
    if (m_ok->isEnabled()) m_ok->setFocus();
    applied.End();
    return true;
}

// ---------------------------------------------------------------- buttons

void FMotorControl::CmdCancel() {
    if (RefusedWhileBusy(m_busy, QStringLiteral("Cancel"))) return;
    Log(QStringLiteral("FMotorControl.cmdButton_Click: Cancel"));
    reject();
}

void FMotorControl::CmdApply() {
    if (RefusedWhileBusy(m_busy, QStringLiteral("Apply"))) return;
    Log(QStringLiteral("FMotorControl.cmdButton_Click: Apply"));
    ApplyChanges();
}

void FMotorControl::CmdOK() {
    if (RefusedWhileBusy(m_busy, QStringLiteral("OK"))) return;
    Log(QStringLiteral("FMotorControl.cmdButton_Click: OK"));
    m_cancel = false;
    m_closing = true;
    struct StaysOpenIfRaised {
        bool& closing;
        int raised = std::uncaught_exceptions();
        ~StaysOpenIfRaised() {
            if (std::uncaught_exceptions() > raised) closing = false;
        }
    } staysOpen{m_closing};
    if (!ApplyChanges()) {
        // A refused value: the dialog stays open for its correction.
        m_closing = false;
        return;
    }
    if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    m_busy = false;
    accept();
}

void FMotorControl::reject() {
    // Cancel, Esc and the close box; not while an action is under way (the window has no stop
    // for it), whose end the window waits for.
    if (RefusedWhileBusy(m_busy, QStringLiteral("Closing the window"))) return;
    m_cancel = true;
    QDialog::reject();
}

void FMotorControl::done(int result) {
    QDialog::done(result);
    Refresh();
}

// ---------------------------------------------------------------- homing and calibration

void FMotorControl::FindHome(qint32 panel) {
    if (RefusedWhileBusy(m_busy, QStringLiteral("Find Home"))) return;
    if (panel >= 6 && panel <= 9) {
        const qint32 n = panel - 5;
        const bool applyWas = m_apply->isEnabled();
        BeginBusy();
        const BusyUntilLeft leaving(*this);
        if (m_around.FocusCalibrate) m_around.FocusCalibrate(n);
        m_focus[static_cast<size_t>(n - 1)].Slider->setValue(0);
        m_marks[Focus][static_cast<size_t>(n - 1)] = false;
        Refresh();
        EndBusy(true);
        m_apply->setEnabled(applyWas);
        return;
    }
    if (panel >= 0 && panel <= 5) CalibrateDevice(panel);
}

void FMotorControl::CalibrateDevice(qint32 panel) {
    IDevices& dev = *m_around.Devices;
    const qint32 d = panel + 1;
    const qint32 c = dev.Connector(d);
    const bool applyWas = m_apply->isEnabled();
    BeginBusy();
    const BusyUntilLeft leaving(*this);
    if (c == EConnector::ConnectorRaman) {
        Log(QStringLiteral("FMotorControl.cmdCalib_Click: Start Celvista calibration"));
        dev.SetCalibrating(d, true);
        if (m_around.Celvista) {
            try {
                m_around.Celvista->Calibration();
            } catch (const AppError& e) {
                // A motor that does not finish its initialisation ends the calibration.
                Log(QStringLiteral("FMotorControl.cmdCalib_Click: ") + e.Description, MDebug::Critical);
                Ui::Prompt::Current().MsgBox(e.Description, Ui::Critical, QStringLiteral("Calibration"));
            }
        }
        dev.SetCalibrating(d, false);
        Log(QStringLiteral("FMotorControl.cmdCalib_Click: Celvista Calibration complete"));
        if (panel <= 2 && m_around.Celvista) {
            MonoControls& m = m_mono[static_cast<size_t>(panel)];
            const bool filling = std::exchange(m_filling, true);
            m.Wavelength->SetValue(m_around.Celvista->Pos());
            if (m_around.Celvista->HasSlits()) m.Bandpass->setValue(m_around.Celvista->SlitSize());
            if (m_around.Celvista->HasHole()) m.Hole->setValue(m_around.Celvista->HoleSize());
            m_filling = filling;
            m.Filter->setCurrentIndex(m.Filter->findText(CStr(dev.FilterValue(d))));
        }
        Refresh();
    } else {
        // The spectrometer optics have no homing: their calibration only asks.
        if (c != EConnector::ConnectorQV) {
            Log(QStringLiteral("FMotorControl.cmdCalib_Click: calling FindOpto"));
            dev.FindOpto(d);
            Log(QStringLiteral("FMotorControl.cmdCalib_Click: FindOpto OK"));
        }
        if (panel >= 3) {
            dev.SetCalibrating(d, true);
            dev.SetPosValue(d, dev.OptoPos(d));
            dev.SetCalibrating(d, false);
            const bool filling = std::exchange(m_filling, true);
            m_mopol[static_cast<size_t>(panel - 3)].Angle->setValue(dev.Pos(d));
            m_filling = filling;
        } else {
            CalibrateMono(d, panel, c);
        }
    }
    EndBusy(true);
    m_apply->setEnabled(applyWas);
    Log(QStringLiteral("FMotorControl.cmdCalib_Click: OK"));
}

void FMotorControl::CalibrateMono(qint32 d, qint32 i, qint32 connector) {
    IDevices& dev = *m_around.Devices;
    const QString question = connector == EConnector::ConnectorQV
                                 ? QStringLiteral("Please enter the new wavelength for the ") + MGlobals::DeviceName(d, true) + QStringLiteral("?")
                                 : QStringLiteral("What is the current wavelength setting for the ") + MGlobals::DeviceName(d, true) +
                                       QStringLiteral("?");
    // The answer is where the monochromator stands: one outside its calibration range is
    // refused and asked again, never recorded as the nearest limit.
    NumberEntry::Limits limits;
    limits.Min = dev.MinPos(d, true);
    limits.Max = dev.MaxPos(d);
    limits.Whole = true;
    limits.Unit = QStringLiteral("nm");
    const std::optional<double> answer =
        NumberEntry::Ask(question, QStringLiteral("Monocromator Calibration"), dev.PosValue(d).Text(), limits);
    if (!answer) return;
    const double value = *answer;
    dev.SetCalibrating(d, true);
    Log(QStringLiteral("FMotorControl.mnuCalibrate_Click: calibrating mono (DF = ") + CStr(d) + QStringLiteral(") to ") + CStr(value));
    dev.SetPosValue(d, DevicePos::FromDouble(value));
    if (connector != EConnector::ConnectorQV) dev.SetOptoPos(d, DevicePos::FromDouble(value));
    dev.SetCalibrating(d, false);
    Log(QStringLiteral("FMotorControl.mnuCalibrate_Click: calibration complete"));
    const bool filling = std::exchange(m_filling, true);
    m_mono[static_cast<size_t>(i)].Wavelength->SetValue(static_cast<float>(value));
    m_filling = filling;
    Refresh();
}

// ---------------------------------------------------------------- manual control

void FMotorControl::ManualClicked(qint32 panel, bool manual) {
    IDevices& dev = *m_around.Devices;
    const qint32 d = panel + 1;
    MonoControls& m = m_mono[static_cast<size_t>(panel)];
    if (manual) {
        dev.SetEnabled(d, false);
        m.Wavelength->hide();
        m.WavelengthManual->show();
        Ui::Prompt::Current().MsgBox(QStringLiteral("The monochromator is now under manual control only."), Ui::OKOnly | Ui::Information,
                                     QStringLiteral("Monochromator Disabled"));
        Log(QStringLiteral("FMotorControl.mnuEnabled_Click: mono ") + CStr(d) + QStringLiteral(" under manual control"));
        Refresh();
        return;
    }
    dev.SetEnabled(d, true);
    for (;;) {
        const QString answer =
            Ask(QStringLiteral("Please read the current wavelength position from the monochromator and enter it in the box below."),
                QStringLiteral("Enabled Monochromator"), dev.PosValue(d).Text());
        if (answer.isEmpty()) {
            dev.SetEnabled(d, false);
            return;
        }
        const qint32 value = Vb::CLng(Vb::Val(answer));
        const float minimum = dev.MinPos(d, false);
        const float maximum = dev.MaxPos(d);
        if (value < minimum || value > maximum) {
            Ui::Prompt::Current().MsgBox(QStringLiteral("Current monochromator position must be between ") + CStr(minimum) +
                                             QStringLiteral(" and ") + CStr(maximum) + QStringLiteral("nm inclusive"),
                                         Ui::OKOnly | Ui::Exclamation, QStringLiteral("Enable Monochromator"));
            continue;
        }
        dev.SetCalibrating(d, true);
        dev.SetPosValue(d, DevicePos::Integer(value));
        dev.SetCalibrating(d, false);
        Log(QStringLiteral("FMotorControl.mnuEnabled_Click: mono ") + CStr(d) + QStringLiteral(" under computer control, position is ") +
            CStr(value) + QStringLiteral("nm"));
        const bool filling = std::exchange(m_filling, true);
        m.Wavelength->SetValue(static_cast<float>(value));
        m_filling = filling;
        m.WavelengthManual->hide();
        m.Wavelength->show();
        break;
    }
    Refresh();
}

// ---------------------------------------------------------------- magic angle

void FMotorControl::MagicAngle(qint32 k) {
    IDevices& dev = *m_around.Devices;
    if (RefusedWhileBusy(m_busy, QStringLiteral("Magic Angle"))) return;
    BeginBusy();
    const BusyUntilLeft leaving(*this);
    dev.SetPosValue(k + 4, DevicePos::Single(54.7f));
    Refresh();
    const bool filling = std::exchange(m_filling, true);
    m_mopol[static_cast<size_t>(k)].Angle->setValue(dev.Pos(k + 4));
    m_filling = filling;
    EndBusy(true);
}

// ---------------------------------------------------------------- test buttons

// The test buttons' cycles of moves pause after each move, and the window's events run in the
// pause: the window is busy for the cycles, so no other action (the other test button, Find
// Home, OK, Apply, Cancel, a close) runs inside them.
void FMotorControl::MoveMono() {
    if (RefusedWhileBusy(m_busy, QStringLiteral("MoveMono"))) return;
    const QString debug = QStringLiteral("DEBUG");
    const qint32 n = Vb::CLng(Vb::Val(Ask(QStringLiteral("Which mono (0=ex,1=em1,2=em2)"), debug, QStringLiteral("0"))));
    const double lower = Vb::Val(Ask(QStringLiteral("LOWER wavelength value?"), debug, QStringLiteral("0")));
    const double upper = Vb::Val(Ask(QStringLiteral("UPPER wavelength value?"), debug, QStringLiteral("800")));
    const qint32 times = Vb::CLng(Vb::Val(Ask(QStringLiteral("How many times?"), debug, QStringLiteral("50"))));
    const bool applyWas = m_apply->isEnabled();
    BeginBusy();
    const BusyUntilLeft leaving(*this);
    for (qint32 t = 0; t < times; ++t) {
        m_around.Devices->SetPosValue(n + 1, DevicePos::FromDouble(lower));
        Pause(500);
        m_around.Devices->SetPosValue(n + 1, DevicePos::FromDouble(upper));
        Pause(500);
    }
    EndBusy(false);
    m_apply->setEnabled(applyWas);
    Ui::Prompt::Current().MsgBox(QStringLiteral("Check calibration."), Ui::OKOnly, debug);
}

void FMotorControl::MoveMopol() {
    if (RefusedWhileBusy(m_busy, QStringLiteral("MoveMopol"))) return;
    const QString debug = QStringLiteral("DEBUG");
    const qint32 n = Vb::CLng(Vb::Val(Ask(QStringLiteral("Which mopol (0=ex,1=em1,2=em2)"), debug, QStringLiteral("0"))));
    const double lower = Vb::Val(Ask(QStringLiteral("LOWER arc value?"), debug, QStringLiteral("0")));
    const double upper = Vb::Val(Ask(QStringLiteral("UPPER arc value?"), debug, QStringLiteral("360")));
    const qint32 times = Vb::CLng(Vb::Val(Ask(QStringLiteral("How many times?"), debug, QStringLiteral("50"))));
    const bool applyWas = m_apply->isEnabled();
    BeginBusy();
    const BusyUntilLeft leaving(*this);
    for (qint32 t = 0; t < times; ++t) {
        m_around.Devices->SetPosValue(n + 4, DevicePos::FromDouble(lower));
        Pause(500);
        m_around.Devices->SetPosValue(n + 4, DevicePos::FromDouble(upper));
        Pause(500);
    }
    EndBusy(false);
    m_apply->setEnabled(applyWas);
    Ui::Prompt::Current().MsgBox(QStringLiteral("MoveMopol done."), Ui::OKOnly, debug);
}
