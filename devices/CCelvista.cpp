// The Raman link's start-up, registration, waits, calibration, spectrograph and shutdown.
#include "CCelvista.h"
#include "AppError.h"
#include "CCelvistaSupport.h"
#include "FOstrine_3K_Setup.h"
#include "FOstrine_video.h"
#include "IDevices.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "MGlobalsSettings.h"
#include "Prompt.h"
#include "RamanControl.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "WaitUntil.h"
#include <cmath>

using namespace Vb;
using namespace CelvistaSupport;
using MDebug::Log;

namespace {

// Plain settings of the instrument live under the first section. The simulated state used in debug
// mode lives under the second and is written only through SaveDebug.
const QString kCelvistaSection = QStringLiteral("Settings\\Raman");
const QString kCelvistaDebugSection = QStringLiteral("Settings\\Raman\\Debug");

// Text for log lines only.
QString CelvistaBool(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }

} // namespace

// ---------------------------------------------------------------- creation and shutdown

CCelvista::CCelvista(Surroundings around) : CCelvista(std::move(around), Limits{}) {}

CCelvista::CCelvista(Surroundings around, Limits limits) : m_around(std::move(around)), m_limits(limits) {
    // Slits and hole start false, so an instrument that is not present reports neither.
    m_hasSlits = false;
    m_hasHole = false;
    Log(QStringLiteral("CCelvista.Class_Initialize: ..."));
    // With no instrument present the constructor stops here: no system name, debug flag or
    // calibration is read or run.
    if (!Present()) {
        Log(QStringLiteral("CCelvista.Class_Initialize: no Celvista present"));
        return;
    }
    Log(QStringLiteral("CCelvista.Class_Initialize: Celvista is present"));
    m_systemName = Setting(QStringLiteral("SystemName"), QStringLiteral("Celvista 1"));
    Log(QStringLiteral("CCelvista.Class_Initialize: SystemName is ") + m_systemName);
    m_inDebugMode = SettingBool(QStringLiteral("Debug"), false);
    // Debug mode assumes both slits and hole without asking, and never calibrates during
    // construction.
    if (m_inDebugMode) {
        Log(QStringLiteral("CCelvista.Class_Initialize: Celvista in DEBUG mode"));
        m_hasSlits = true;
        m_hasHole = true;
    } else {
        Log(QStringLiteral("CCelvista.Class_Initialize: Check presence of slits"));
        m_hasSlits = SettingBool(QStringLiteral("HasSlits"), false);
        Log(QStringLiteral("CCelvista.Class_Initialize: Presence of Raman slits: ") + CelvistaBool(m_hasSlits));
        Log(QStringLiteral("CCelvista.Class_Initialize: Check presence of hole"));
        // RamanType picks the source. Type 0 reads the HasHole setting. Any other type reads item
        // 3 of the Hole motor through the control and treats a non-zero answer as present.
        m_hasHole = RamanType() == 0 ? SettingBool(QStringLiteral("HasHole"), false) : ReadNumber(QStringLiteral("Hole"), 3) != 0.0;
        Log(QStringLiteral("CCelvista.Class_Initialize: Presence of Raman hole: ") + CelvistaBool(m_hasHole));
        // DoNotInit skips the start-up calibration. m_calibrating is set around it so that SetPos
        // can log a wait message while calibration is under way.
        if (!SettingBool(QStringLiteral("DoNotInit"), false)) {
            Log(QStringLiteral("CCelvista.Class_Initialize: auto-calibrating monochromator"));
            m_calibrating = true;
            Splash(QStringLiteral("Calibrating instrument..."));
            Calibration();
            Splash(QStringLiteral("Calibrating instrument..."));
            m_calibrating = false;
        }
    }
    Log(QStringLiteral("CCelvista.Class_Initialize: OK"));
}

CCelvista::~CCelvista() {
    // Errors are caught here so that none leaves the destructor; each is logged and shown in a
    // critical box.
    try {
        Log(QStringLiteral("CCelvista.Class_Terminate: ..."));
        // Only logs the closing of each valid function from 1 to 3 by name; no command is sent
        // here. Skipped in debug mode or when there are no devices.
        if (!m_inDebugMode && m_around.Devices) {
            static const char* const kClosing[] = {"exmono", "em1mono", "em2mono"};
            for (qint32 df = 1; df <= 3; ++df)
                if (m_around.Devices->Valid(df))
                    Log(QStringLiteral("CCelvista.Class_Terminate: closing %1...").arg(QString::fromLatin1(kClosing[df - 1])));
            Log(QStringLiteral("CCelvista.Class_Terminate: ...done"));
        }
        // The video window is released after the log lines, inside the same catch.
        m_video.reset();
        Log(QStringLiteral("CCelvista.Class_Terminate: OK"));
    } catch (const AppError& e) {
        const QString text = QStringLiteral("CCelvista.Sub.Class_Terminate: ") + ErrorText(e);
        Log(text, MDebug::Critical);
        Ui::Prompt::Current().MsgBox(text, Ui::Critical);
    }
}

// ---------------------------------------------------------------- settings

QString CCelvista::Setting(const QString& key, const QVariant& fallback) const {
    // A missing key gives the fallback converted to text.
    return MGlobals::GetSetting(VersionInfo::Title(), kCelvistaSection, key, fallback);
}

// The fallback goes through the same text conversion, so stored and default values are parsed the
// same way.
double CCelvista::SettingNumber(const QString& key, double fallback) const { return Val(Setting(key, fallback)); }

bool CCelvista::SettingBool(const QString& key, bool fallback) const {
    return MGlobals::GetSettingBool(kCelvistaSection, key, fallback);
}

QString CCelvista::DebugSetting(const QString& key, const QVariant& fallback) const {
    return MGlobals::GetSetting(VersionInfo::Title(), kCelvistaDebugSection, key, fallback);
}

double CCelvista::DebugNumber(const QString& key, double fallback) const { return Val(DebugSetting(key, fallback)); }

void CCelvista::SaveDebug(const QString& key, const QVariant& value) const {
    // The simulated instrument's state: the program's own record, never boxed.
    const MGlobals::ProgramSettingWrite record;
    MGlobals::SaveSetting(VersionInfo::Title(), kCelvistaDebugSection, key, value);
}

void CCelvista::Splash(const QString& text) const {
    // The splash callback is optional; without it, calibration shows no progress text.
    if (m_around.Splash) m_around.Splash(text);
}

bool CCelvista::Present() const { return SettingBool(QStringLiteral("Present"), false); }

// Read from the settings on each call and not cached.
qint32 CCelvista::RamanType() const { return CLng(Val(Setting(QStringLiteral("RamanType"), 0))); }

qint32 CCelvista::DeviceType() const { return CInt(Val(Setting(QStringLiteral("DeviceType"), 1))); }

// ---------------------------------------------------------------- the control

RamanControl& CCelvista::Control() const {
    // The control sits on the video window: the window is loaded (hidden) on first use.
    if (m_around.LoadWindow && !m_video) VideoForm();
    // Without a control every instrument call raises ErrControl. Callers such as Pos, SetPos and
    // SetGrating catch it and log it.
    if (!m_around.Control) throw AppError(ErrControl, QStringLiteral("CCelvista"), QStringLiteral("The Raman instrument control is not available"));
    return *m_around.Control;
}

QVariant CCelvista::Read(const QString& motor, qint32 item) const {
    try {
        return Control().Read(motor, item);
    } catch (const RamanControlError& e) {
        // Control errors are rethrown as AppError, so callers handle a single error type.
        throw AppError(ErrControl, QStringLiteral("PLSActiveX"), e.Text());
    }
}

double CCelvista::ReadNumber(const QString& motor, qint32 item) const { return Read(motor, item).toDouble(); }

qint32 CCelvista::Move(const QString& motor, double value, const QString& unit, qint32 mode) {
    try {
        // The command number is kept so that WaitForAllMotors can ask whether that command has
        // finished.
        m_lastCommand = Control().Move(motor, value, unit, mode);
        return m_lastCommand;
    } catch (const RamanControlError& e) {
        throw AppError(ErrControl, QStringLiteral("PLSActiveX"), e.Text());
    }
}

void CCelvista::MoveAndWait(const QString& motor, double value, const QString& unit, qint32 mode) {
    // WaitForMotor raises on a timeout, so a sequence of MoveAndWait calls stops at the first
    // motor that does not stop.
    Move(motor, value, unit, mode);
    WaitForMotor(motor);
}

qint32 CCelvista::IsBusy(const QString& motor, qint32 command) const {
    try {
        return Control().IsBusy(motor, command);
    } catch (const RamanControlError& e) {
        throw AppError(ErrControl, QStringLiteral("PLSActiveX"), e.Text());
    }
}

void CCelvista::WaitForMotor(const QString& motor) const {
    // In debug mode nothing moves, so waits return at once.
    if (m_inDebugMode) return;
    // Polls IsBusy with command 0 until it reports 0 or MoveMs has passed.
    if (waitUntil([&] { return IsBusy(motor, 0) == 0; }, nullptr, m_limits.MoveMs) == WaitResult::TimedOut)
        throw AppError(ErrTimedOut, QStringLiteral("CCelvista"),
                       QStringLiteral("The motor ") + motor + QStringLiteral(" did not stop within ") +
                           CStr(m_limits.MoveMs / 1000) + QStringLiteral(" s"));
}

void CCelvista::WaitForAllMotors() const {
    if (m_inDebugMode) return;
    // Copied before the wait so that the poll checks one fixed command. The empty motor name asks
    // about all motors.
    const qint32 command = m_lastCommand;
    if (waitUntil([&] { return IsBusy(QString(), command) == 0; }, nullptr, m_limits.MoveMs) == WaitResult::TimedOut)
        throw AppError(ErrTimedOut, QStringLiteral("CCelvista"),
                       QStringLiteral("The motors did not stop within ") + CStr(m_limits.MoveMs / 1000) + QStringLiteral(" s"));
}

// ---------------------------------------------------------------- Initialise

void CCelvista::Initialise() {
    try {
        Log(QStringLiteral("CCelvista.Initialise: ..."));
        // Read as raw text with an empty default, so an unset type can be told apart from a set
        // one.
        m_deviceType = Setting(QStringLiteral("DeviceType"), QString());
        if (m_deviceType.isEmpty()) {
            Log(QStringLiteral("CCelvista.Initialise: the function (devicetype) of the Celvista is not specified"));
            MGlobals::FatalError(QString());
        }
        Log(QStringLiteral("CCelvista.Initialise: device type is = ") + m_deviceType);
        QString functions = m_deviceType;
        if (m_inDebugMode) {
            Log(QStringLiteral("CCelvista.Initialise: DEBUG mode"));
            // In debug mode the functions come from DebugDeviceType, while the real type is still
            // what was logged.
            functions = Setting(QStringLiteral("DebugDeviceType"), QString());
        }
        static const char* const kAdded[] = {"exmono", "em1mono", "em2ono"};
        for (qint32 df = 1; df <= 3; ++df) {
            // A function is added when its digit appears anywhere in the text: "13" adds functions
            // 1 and 3 and skips 2.
            if (!functions.contains(QString::number(df))) continue;
            if (m_around.Devices) {
                m_around.Devices->Add(df);
                m_around.Devices->SetConnector(df, EConnector::ConnectorRaman);
            }
            if (!m_inDebugMode)
                Log(QStringLiteral("CCelvista.Initialise: %1 device added").arg(QString::fromLatin1(kAdded[df - 1])));
        }
        // Set before the filter lists are read, so an error raised by them leaves the instrument
        // counted as initialised.
        m_initOK = true;
        ReadFilterList(m_edge, QStringLiteral("ExtendedEdgeFilters"), QStringLiteral("Settings\\Raman\\EdgeFilters"),
                       QStringLiteral("CurrentExtendedEdgeFilterIndex"));
        // The stored active index is applied only when the list is extended and holds at least one
        // filter.
        if (m_edge.Extended && m_edge.Count > 0) SetActiveEdgeFilterIndex(m_edge.Active);
        ReadFilterList(m_emission, QStringLiteral("ExtendedEmissionFilters"), QStringLiteral("Settings\\Raman\\EmissionFilters"),
                       QStringLiteral("CurrentExtendedEmissionFilterIndex"));
        if (m_emission.Extended && m_emission.Count > 0) SetActiveEmissionFilterIndex(m_emission.Active);
        Log(QStringLiteral("CCelvista.Initialise: OK"));
    } catch (const AppError& e) {
        // Any AppError is logged and shown; Initialise never rethrows.
        Log(QStringLiteral("CCelvista.Initialise: ") + ErrorText(e), MDebug::Critical);
        Ui::Prompt::Current().MsgBox(QStringLiteral("CCelvista.Function.Initialise: ") + ErrorText(e), Ui::Critical);
    }
}

void CCelvista::ReadFilterList(FilterList& list, const QString& kindKey, const QString& section, const QString& indexKey) {
    // Reset first, so a list that is off or does not parse keeps no filters from an earlier read.
    list = FilterList{};
    list.Extended = SettingBool(kindKey, false);
    if (!list.Extended) return;
    // Names, Steps and Values are each one setting of '/'-separated entries: "A/B/C" gives three
    // filters.
    const auto entries = [&](const char* key) {
        return MGlobals::GetSetting(VersionInfo::Title(), section, QString::fromLatin1(key), QString()).split(QLatin1Char('/'));
    };
    const QStringList names = entries("Names");
    const QStringList steps = entries("Steps");
    const QStringList values = entries("Values");
    // An empty text splits into one empty entry: that list has no filter.
    const auto count = [](const QStringList& l) { return l.size() == 1 && l[0].isEmpty() ? 0 : static_cast<qint32>(l.size()); };
    const qint32 n = count(names);
    // Mismatched counts, such as three names and two steps, leave the list empty instead of
    // pairing entries wrongly.
    if (n == 0 || count(steps) != n || count(values) != n) return;   // the lists stay switched on, with no filter
    // Checked only after the counts agree, so an over-long list with mismatched counts is dropped
    // without an error.
    if (n > MaxExtendedFilters)
        throw AppError(ErrListTooLong, QStringLiteral("CCelvista"),
                       QStringLiteral("Subscript out of range: more than ") + CStr(MaxExtendedFilters) + QStringLiteral(" filters in ") + section);
    for (qint32 i = 0; i < n; ++i) {
        list.Names << names[i];
        // CLng turns steps and values into integers; names stay as text.
        list.Steps << CLng(Val(steps[i]));
        list.Values << CLng(Val(values[i]));
    }
    list.Count = n;
    // The active index comes from the same section and is not checked against Count here.
    list.Active = CInt(Val(MGlobals::GetSetting(VersionInfo::Title(), section, indexKey, 0)));
}

// Names follow device functions 1 to 3; any other number logs a warning and gives an empty name.
QString CCelvista::Name(qint32 df) {
    try {
        switch (df) {
        case 1: return QStringLiteral("Celvista-ExMono");
        case 2: return QStringLiteral("Celvista-Em1Mono");
        case 3: return QStringLiteral("Celvista-Em2Mono");
        default:
            Log(QStringLiteral("CCelvista.Name: Case Else, DF = ") + CStr(df), MDebug::Warning);
            return QString();
        }
    } catch (const AppError& e) {
        CaughtLog("[Get]", "Name", e);
        return QString();
    }
}

// ---------------------------------------------------------------- calibration

void CCelvista::CalibrateMotor(const QString& text, const QString& motor) {
    Splash(text);
    // Each motor makes its initialising move and is waited for before returning, so the motors
    // calibrate one at a time in the order Calibration calls them.
    MoveAndWait(motor, 0.0, QString(), RamanControl::MoveInitialise);
}

void CCelvista::Calibration() {
    Log(QStringLiteral("Celvista.Calibration: request calibration"), MDebug::Warning);
    // Debug mode skips every motor and sets m_lastCommand to 1, so later all-motor waits have a
    // command number.
    if (m_inDebugMode) {
        Log(QStringLiteral("Celvista.Calibration in debug mode: Complete"));
        m_lastCommand = 1;
        return;
    }
    if (!SettingBool(QStringLiteral("DoNotInitSpectro"), false)) {
        CalibrateMotor(QStringLiteral("Calibrating instrument: spectro..."), QStringLiteral("Spectro"));
        Log(QStringLiteral("Celvista.Calibration: set grating to second position"));
        // GratingTurretItem(1) reads the turret's second position, and SetGrating moves the
        // Grating motor to that value.
        SetGrating(GratingTurretItem(1));
    }
    if (m_hasSlits) CalibrateMotor(QStringLiteral("Calibrating instrument: slit..."), QStringLiteral("Slit"));
    if (m_hasHole) CalibrateMotor(QStringLiteral("Calibrating instrument: hole..."), QStringLiteral("Hole"));
    // Each kind of filter has its own motor, calibrated only when that kind's count is non-zero.
    if (NumberOfFilters() != 0) CalibrateMotor(QStringLiteral("Calibrating instrument: filters..."), QStringLiteral("Filter"));
    if (NumberOfEdgeFilters() != 0) CalibrateMotor(QStringLiteral("Calibrating instrument: edge filters..."), QStringLiteral("Laser"));
    if (NumberOfEmissionFilters() != 0)
        CalibrateMotor(QStringLiteral("Calibrating instrument: emission filters..."), QStringLiteral("Polarizer2"));
    // The microscope and fiber-entrance motors are calibrated only for RamanType 1.
    if (RamanType() == 1) {
        CalibrateMotor(QStringLiteral("Calibrating instrument: microscope..."), QStringLiteral("Microscope"));
        CalibrateMotor(QStringLiteral("Calibrating instrument: video..."), QStringLiteral("FiberEntrance"));
    }
}

void CCelvista::LoadConfiguration() {
    try {
        Control().LoadConfiguration(QString(), 2);
    } catch (const RamanControlError& e) {
        throw AppError(ErrControl, QStringLiteral("PLSActiveX"), e.Text());
    }
    // Every motor takes part: the all-motors question without a command of its own.
    m_lastCommand = 0;
    // Raises ErrTimedOut when the motors do not settle; LoadConfiguration does not catch it.
    WaitForAllMotors();
}

// ---------------------------------------------------------------- spectrograph

float CCelvista::Pos() {
    try {
        // Debug mode reports the stored simulated position, or 12 when none is stored.
        if (m_inDebugMode) return static_cast<float>(DebugNumber(QStringLiteral("Position"), 12));
        // Two decimals, as the position is shown.
        return static_cast<float>(std::nearbyint(ReadNumber(QStringLiteral("Spectro"), 0) * 100.0) / 100.0);
    } catch (const AppError& e) {
        CaughtLog("[Get]", "Pos", e);
        return 0.0f;
    }
}

void CCelvista::SetPos(float pos) {
    try {
        // Waits for every motor, then moves the spectrograph; in debug mode it stores the position
        // instead.
        const auto moveSpectro = [&] {
            if (m_calibrating) Log(QStringLiteral("CCelvista.Pos: calibrating mono, please wait..."));
            WaitForAllMotors();
            if (m_inDebugMode) SaveDebug(QStringLiteral("Position"), static_cast<double>(pos));
            else MoveAndWait(QStringLiteral("Spectro"), pos, QStringLiteral("0"), RamanControl::MoveToValue);
        };
        // Inside the current grating's range the move happens at once. Limits come from the
        // MonoPosMin<n> and MonoPosMax<n> settings, with -1 for a missing one.
        if (CurrentGratingMinPos() <= pos && pos <= CurrentGratingMaxPos()) {
            moveSpectro();
            return;
        }
        // The other grating is 1 when the turret reads 0, otherwise 0. Example: on grating 0 with
        // range 100 to 900, pos 1200 is then checked against grating 1's limits.
        const qint32 other = ReadNumber(QStringLiteral("Grating"), 1) == 0.0 ? 1 : 0;
        // A position outside the other grating's range as well is dropped with only a log line, no
        // box.
        if (pos < GratingLimit("MonoPosMin", other) || pos > GratingLimit("MonoPosMax", other)) {
            Log(QStringLiteral("CCelvista.Pos: rNewPos (") + CStr(pos) + QStringLiteral(") is out of range!"), MDebug::Warning);
            return;
        }
        // Changing grating needs the user's consent; any answer but Yes leaves everything as it
        // is.
        const int answer = Ui::Prompt::Current().MsgBox(
            QStringLiteral("This operation requires a change of grating. Do you want to continue?"), Ui::YesNo,
            QStringLiteral("Celvista warning"));
        if (answer != Ui::Yes) {
            Log(QStringLiteral("CCelvista.Pos: rNewPos (") + CStr(pos) +
                QStringLiteral(") requested change of garting. Cancelled bu user."));
            return;
        }
        if (m_calibrating) Log(QStringLiteral("CCelvista.Pos: calibrating mono, please wait..."));
        WaitForAllMotors();
        // The grating is changed and waited for before the spectrograph moves, because only the
        // new grating's range admitted pos.
        SetGrating(GratingTurretItem(other));
        WaitForMotor(QStringLiteral("Grating"));
        moveSpectro();
    } catch (const AppError& e) {
        // Errors are logged and swallowed; the caller sees no failure.
        CaughtLog("[Let]", "Pos", e);
    }
}

// which plus the index forms the key: "MonoPosMax" with 1 reads "MonoPosMax1".
float CCelvista::GratingLimit(const char* which, qint32 grating) const {
    return static_cast<float>(SettingNumber(QString::fromLatin1(which) + QString::number(grating), -1));
}

// The overall range spans both gratings: the smaller of the two minimums here and the larger
// maximum below, with a missing value taken as 0.
float CCelvista::MinPos() {
    return static_cast<float>(std::min(SettingNumber(QStringLiteral("MonoPosMin0"), 0), SettingNumber(QStringLiteral("MonoPosMin1"), 0)));
}

float CCelvista::MaxPos() {
    return static_cast<float>(std::max(SettingNumber(QStringLiteral("MonoPosMax0"), 0), SettingNumber(QStringLiteral("MonoPosMax1"), 0)));
}

qint32 CCelvista::GratingIndexNow() {
    // In debug mode the index comes from the simulated GratingIndex that SetGrating writes.
    return m_inDebugMode ? CInt(DebugNumber(QStringLiteral("GratingIndex"), 0)) : CInt(ReadNumber(QStringLiteral("Grating"), 1));
}

float CCelvista::CurrentGratingMinPos() { return GratingLimit("MonoPosMin", GratingIndexNow()); }

float CCelvista::CurrentGratingMaxPos() { return GratingLimit("MonoPosMax", GratingIndexNow()); }

qint32 CCelvista::Grating() const {
    if (m_inDebugMode) return CInt(DebugNumber(QStringLiteral("Grating"), 1000));
    return CInt(ReadNumber(QStringLiteral("Grating"), 0));
}

void CCelvista::SetGrating(qint32 grooves) {
    try {
        if (m_inDebugMode) {
            SaveDebug(QStringLiteral("Grating"), grooves);
            // The simulated index is derived from the groove count, since debug mode has no turret
            // to read.
            SaveDebug(QStringLiteral("GratingIndex"), grooves == 600 ? 0 : 1);
            return;
        }
        MoveAndWait(QStringLiteral("Grating"), grooves, QStringLiteral("0"), RamanControl::MoveToValue);
    } catch (const AppError& e) {
        // Unlike SetPos, a failure here is shown in a critical box as well as logged.
        Ui::Prompt::Current().MsgBox(CaughtLog("[Let]", "Grating", e), Ui::Critical);
    }
}

qint32 CCelvista::GratingTurretItem(qint32 index) {
    if (m_inDebugMode) {
        if (index == 0) return CInt(DebugNumber(QStringLiteral("Grating0"), 1000));
        if (index == 1) return CInt(DebugNumber(QStringLiteral("Grating1"), 1000));
        return 0;
    }
    // Reads item ItemPositionValue + index of the Grating motor. In debug mode only indexes 0 and
    // 1 exist, and any other index gives 0.
    return CInt(ReadNumber(QStringLiteral("Grating"), RamanControl::ItemPositionValue + index));
}

qint32 CCelvista::NumberOfGratings() const { return CInt(ReadNumber(QStringLiteral("Grating"), RamanControl::ItemPositionCount)); }

// ---------------------------------------------------------------- windows

FOstrine_video& CCelvista::VideoForm() const {
    // Created once and kept. The window is built with this instance, the control and the parent
    // from the surroundings.
    if (!m_video) {
        m_video = std::make_unique<FOstrine_video>(const_cast<CCelvista&>(*this), m_around.Control, m_around.WindowParent);
    }
    return *m_video;
}

void CCelvista::ShowVideo(bool videoOnly) {
    FOstrine_video& form = VideoForm();
    form.fVideoOnly = videoOnly;
    form.ShowInFront();
}

void CCelvista::UnloadVideoForm() {
    if (!m_video) return;
    m_video->Unload();
    // Unload may leave the window in place. It is released only once it reports unloaded; until
    // then, VideoForm reuses it.
    if (m_video->Unloaded()) m_video.reset();
}

void CCelvista::ShowSetup() {
    FOstrine_3K_Setup dialog(*this, m_around.WindowParent);
    Ui::Prompt::Current().ShowModal(dialog);
    // Runs only after the modal dialog has closed.
    UpdateHardwareTree();
}
