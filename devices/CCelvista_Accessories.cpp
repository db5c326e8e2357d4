// The Raman link's shutters, mirrors, lamps, camera switch, temperatures and microscope mode.
#include "CCelvista.h"
#include "AppError.h"
#include "CCelvistaSupport.h"
#include "IDevices.h"
#include "MDebug.h"
#include "RamanControl.h"
#include "Vb.h"

using namespace Vb;
using namespace CelvistaSupport;
using MDebug::Log;

namespace {

// Motor names as the control knows them; each getter here reads, and each setter moves, one of
// these motors by name.
const QString kCelvistaDetectorShutter = QStringLiteral("DetectorShutter");
const QString kCelvistaLaserShutter = QStringLiteral("LaserShutter");
const QString kCelvistaTrino = QStringLiteral("Microscope");
// VideoBS, SetVideoBS, FibreEntrance and SetFibreEntrance all read or move this one motor, so the
// video beam splitter and the fibre entrance share a single position index.
const QString kCelvistaFibre = QStringLiteral("FiberEntrance");
const QString kCelvistaWhiteLamp = QStringLiteral("WhiteLamp");

} // namespace

// ---------------------------------------------------------------- detector shutter

qint32 CCelvista::Shutter() const {
    // Answers from the flag kept by OpenShutter and CloseShutter, so no motor is read; in
    // emulation SetShutter writes only the Debug setting and leaves this flag as it was.
    Log(QStringLiteral("CCelvista.[Get].Shutter, shutter is ") + (m_detectorShutterOpen ? QStringLiteral("open") : QStringLiteral("closed")));
    return m_detectorShutterOpen ? EShutter::ShutterOpen : EShutter::ShutterClosed;
}

// Position 0 closes the detector shutter. The flag changes only after Move returns, so an AppError
// leaves it unchanged and is logged as a warning instead of reaching the caller.
void CCelvista::CloseShutter() {
    try {
        Log(QStringLiteral("CCelvista.CloseShutter: Start closing "));
        Move(kCelvistaDetectorShutter, 0, QStringLiteral("0"), RamanControl::MoveToValue);
        m_detectorShutterOpen = false;
        Log(QStringLiteral("CCelvista.CloseShutter: Shutter closed"));
    } catch (const AppError&) {
        Log(QStringLiteral("CCelvista.CloseShutter: Shutter error"), MDebug::Warning);
    }
}

void CCelvista::OpenShutter() {
    try {
        Log(QStringLiteral("CCelvista.OpenShutter: Start opening "));
        // Position 1 opens it, under the same flag rule as CloseShutter.
        Move(kCelvistaDetectorShutter, 1, QStringLiteral("0"), RamanControl::MoveToValue);
        m_detectorShutterOpen = true;
        Log(QStringLiteral("CCelvista.OpenShutter: Shutter opened"));
    } catch (const AppError&) {
        Log(QStringLiteral("CCelvista.OpenShutter: Shutter error"), MDebug::Warning);
    }
}

void CCelvista::SetShutter(qint32 state) {
    // In emulation only Debug\ShutterPosition is written (1 for Open, 0 for every other state) and
    // no motor moves.
    if (m_inDebugMode) {
        SaveDebug(QStringLiteral("ShutterPosition"), state == EShutter::ShutterOpen ? 1 : 0);
    } else {
        switch (state) {
        // Auto has no position of its own and closes the shutter just as Closed does.
        case EShutter::ShutterAuto:
        case EShutter::ShutterClosed: CloseShutter(); break;
        case EShutter::ShutterOpen: OpenShutter(); break;
        case EShutter::ShutterError: Log(QStringLiteral("CCelvista.Shutter: Case EShutter.ShutterError"), MDebug::Warning); break;
        default: Log(QStringLiteral("CCelvista.Shutter: Case Else, eNewShutter = ") + CStr(state), MDebug::Warning); break;
        }
    }
    // Runs after every branch, emulation included, so the hardware tree shows the new state.
    UpdateHardwareTree();
}

// ---------------------------------------------------------------- laser shutter and mirrors

qint32 CCelvista::LaserShutter() {
    // The control reports 0 for closed and 1 for open; any other value is logged and answered as
    // open. ReadNumber's AppError passes to the caller.
    const double v = ReadNumber(kCelvistaLaserShutter, RamanControl::ItemValue);
    if (v == 0.0) return EShutter::ShutterClosed;
    if (v != 1.0) Log(QStringLiteral("CCelvista.GetLaserShutter: invalid shutter position: ") + CStr(v), MDebug::Warning);
    return EShutter::ShutterOpen;
}

void CCelvista::SetLaserShutter(qint32 state) {
    // Only Closed and Open map to a motor position; other states are logged and nothing moves.
    if (state != EShutter::ShutterClosed && state != EShutter::ShutterOpen) {
        Log(QStringLiteral("CCelvista.SetLaserShutter: invalid position: ") + CStr(state), MDebug::Warning);
        return;
    }
    MoveAndWait(kCelvistaLaserShutter, state == EShutter::ShutterOpen ? 1 : 0, QString(), RamanControl::MoveToValue);
}

qint32 CCelvista::TrinoPos() {
    // Index 0 or 1 is returned as read; anything else is logged and answered as 1, e.g. a read of
    // 0.5 gives 1.
    const double v = ReadNumber(kCelvistaTrino, RamanControl::ItemPositionIndex);
    if (v == 0.0 || v == 1.0) return static_cast<qint32>(v);
    Log(QStringLiteral("CCelvista.GetTrinoPos: invalid trino position: ") + CStr(v), MDebug::Warning);
    return 1;
}

void CCelvista::SetTrinoPos(qint32 pos) {
    // Other indices are refused with a warning. MoveAndWait returns once the mirror has stopped,
    // or raises AppError on refusal or time-out.
    if (pos != 0 && pos != 1) {
        Log(QStringLiteral("CCelvista.SetTrinoPos: invalid position: ") + CStr(pos), MDebug::Warning);
        return;
    }
    MoveAndWait(kCelvistaTrino, pos, QString(), RamanControl::MoveToIndex);
}

qint32 CCelvista::VideoBS() {
    // An invalid read answers 0 here, whereas TrinoPos answers 1.
    const double v = ReadNumber(kCelvistaFibre, RamanControl::ItemPositionIndex);
    if (v == 0.0 || v == 1.0) return static_cast<qint32>(v);
    Log(QStringLiteral("CCelvista.GetVideoBS: invalid Video BS position: ") + CStr(v), MDebug::Warning);
    return 0;
}

void CCelvista::SetVideoBS(qint32 pos) {
    if (pos != 0 && pos != 1) {
        Log(QStringLiteral("CCelvista.SetVideoBS: invalid position: ") + CStr(pos), MDebug::Warning);
        return;
    }
    MoveAndWait(kCelvistaFibre, pos, QString(), RamanControl::MoveToIndex);
}

qint32 CCelvista::FibreEntrance() {
    const double v = ReadNumber(kCelvistaFibre, RamanControl::ItemPositionIndex);
    if (v == 0.0 || v == 1.0) return static_cast<qint32>(v);
    // An invalid read first drives the shared motor to index 0 and then answers 0, so a later read
    // agrees with this answer if that move succeeds.
    SetVideoBS(0);
    Log(QStringLiteral("CCelvista.GetFibreEntrance: invalid Fibre Entrance position: ") + CStr(v), MDebug::Warning);
    return 0;
}

void CCelvista::SetFibreEntrance(qint32 pos) {
    if (pos != 0 && pos != 1) {
        Log(QStringLiteral("CCelvista.SetFibreEntrance: invalid position: ") + CStr(pos), MDebug::Warning);
        return;
    }
    MoveAndWait(kCelvistaFibre, pos, QString(), RamanControl::MoveToIndex);
}

// ---------------------------------------------------------------- lamps, camera, temperatures

double CCelvista::WhiteLampPos() { return ReadNumber(kCelvistaWhiteLamp, RamanControl::ItemValue); }

void CCelvista::SetWhiteLampPos(double value) { MoveAndWait(kCelvistaWhiteLamp, value, QString(), RamanControl::MoveToValue); }

bool CCelvista::HasWhiteLamp() {
    // Defaults to true when Settings\Raman has no HasWhiteLamp key.
    const bool has = SettingBool(QStringLiteral("HasWhiteLamp"), true);
    Log(QStringLiteral("CCelvista.HasWhiteLamp: HasWhiteLamp = ") + CStr(has));
    return has;
}

void CCelvista::SetActiveCamera(qint32 camera) {
    Log(QStringLiteral("CCelvista.[Let].ActiveCamera: set to eNewCamera: ") + CStr(camera));
    // Cameras 0 and 1 are step positions of the VSource motor, and the call returns without
    // waiting for it; any other number is logged as critical.
    if (camera == 0 || camera == 1) Move(QStringLiteral("VSource"), camera, QString(), RamanControl::MoveToStep);
    else Log(QStringLiteral("CCelvista.[Let].ActiveCamera: Case Else, eNewCamera = ") + CStr(camera), MDebug::Critical);
}

double CCelvista::SystemTemperature(qint32 sensor) {
    // Each sensor is its own motor named SystTemp plus the number, e.g. sensor 2 reads SystTemp2.
    return ReadNumber(QStringLiteral("SystTemp") + QString::number(sensor), RamanControl::ItemValue);
}

qint32 CCelvista::MicroscopeWhiteLamp() const {
    // Without the microscope library's callback the lamp reads as off, and the setter below then
    // does nothing.
    return m_around.MicroscopeWhiteLamp ? m_around.MicroscopeWhiteLamp() : 0;
}

void CCelvista::SetMicroscopeWhiteLamp(qint32 on) {
    if (m_around.SetMicroscopeWhiteLamp) m_around.SetMicroscopeWhiteLamp(on);
}

// ---------------------------------------------------------------- microscope mode

void CCelvista::SetMicroscopeMode(qint32 mode) {
    // Only Raman type 1 has the microscope system; in emulation nothing switches and
    // m_microscopeMode keeps its value.
    if (RamanType() != 1 || m_inDebugMode) return;
    // The hub card's output line is optional; without its callback the level is skipped.
    const auto outputLine = [&](qint32 level) {
        if (m_around.SetOutputLine) m_around.SetOutputLine(level);
    };
    switch (mode) {
    case 0:
        outputLine(0);
        SetTrinoPos(0);
        SetVideoBS(1);
        SetMicroscopeWhiteLamp(1);
        m_microscopeMode = 0;
        break;
    // Mode 1 reverses mode 0's order: the lamps go off first and the output line is raised last.
    // Because an AppError from a move passes to the caller, m_microscopeMode changes only when
    // every step returns.
    case 1:
        SetWhiteLampPos(0);
        SetMicroscopeWhiteLamp(0);
        SetTrinoPos(1);
        SetVideoBS(0);
        outputLine(1);
        m_microscopeMode = 1;
        break;
    default:
        Log(QStringLiteral("CCelvista.Let.MicroscopeMode: invalid eMicroscopeMode ") + CStr(mode), MDebug::Warning);
        break;
    }
    // Also reached for an invalid mode, which leaves m_microscopeMode unchanged.
    UpdateHardwareTree();
}
