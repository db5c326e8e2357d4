/*
 * Moves the stepper motors of a six-channel motor box by toggling single lines of a digital I/O
 * card. Settings under the MC prefix supply each device function's channel, type and stored
 * position. The constructor opens the card and maps channels to device functions. SetPos and
 * FindOpto choose a move or homing routine by type. Each routine first writes a channel's prepare,
 * mode and direction lines and then sends step pulses, and each half-pulse is a busy wait on the
 * counter. A position is saved only when its move reports success. While m_calibrating is set,
 * moves report success without pulsing, so a calibration only records.
 */
#include "CMCBox.h"
#include "IDevices.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "Prompt.h"
#include "Vb.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdlib>

namespace {

using MDebug::Log;
using Vb::CStr;

const QString kMCBoxApp = QStringLiteral("Kestrova");
const QString kMCBoxPrefix = QStringLiteral("MC");
const QString kSettings = QStringLiteral("Settings");

// Role numbers for LineFor: 0 and 1 are read, 2 to 6 are written.
constexpr qint32 kRoleOpto = 0, kRoleAnswer = 1, kRolePrepare = 2, kRoleDirection = 3, kRoleStep = 4, kRoleMode = 5,
                 kRoleStrobe = 6;
// Because StepBurst sends n + 1 pulses, a quarter turn is 601 pulses and a full turn 2404.
constexpr qint32 kQuarterTurn = 600;   // StepBurst sends one more: 601 pulses

// The key is followed by the device function's number as text, so a df of 7 reads the "PosFor"
// entry for 7.
QString MC(const QString& key, qint32 df, const QVariant& def) {
    return MGlobals::GetSetting(kMCBoxApp, kMCBoxPrefix, key + CStr(df), def);
}
// Where a motor's opto switch lies: the box's own record, never boxed.
void SaveMC(const QString& key, qint32 df, const QString& value) {
    const MGlobals::ProgramSettingWrite record;
    MGlobals::SaveSetting(kMCBoxApp, kMCBoxPrefix, key + CStr(df), value);
}
// Where a motor stands: the box's record when the program moves it, the user's change when the
// user does.
void SaveMCPosition(qint32 df, const QString& value) {
    const MGlobals::StateSettingWrite position;
    MGlobals::SaveSetting(kMCBoxApp, kMCBoxPrefix, QStringLiteral("PosFor") + CStr(df), value);
}
QString MCKey(const QString& key, const QVariant& def) { return MGlobals::GetSetting(kMCBoxApp, kMCBoxPrefix, key, def); }

DevicePos PosFromText(const QString& text) { return DevicePos::FromDouble(Vb::Val(text)); }

} // namespace

CMCBox::CMCBox(MCBoxSurroundings links) : m_links(std::move(links)) {
    // The default counter and its frequency are set together, so a counter in nanoseconds always
    // comes with a frequency of 1e9, even if a frequency was passed.
    if (!m_links.Counter) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        m_links.Counter = [timer] { return timer->nsecsElapsed(); };
        m_links.CounterFrequency = [] { return qint64(1000000000); };
    }
    // A counter passed without a frequency is taken to count nanoseconds.
    if (!m_links.CounterFrequency) m_links.CounterFrequency = [] { return qint64(1000000000); };
    if (!m_links.Yield) m_links.Yield = [] { QCoreApplication::processEvents(); };
    if (!m_links.Sleep) m_links.Sleep = [](qint32 ms) { QThread::msleep(static_cast<unsigned long>(ms)); };

    Log(QStringLiteral("CMCBox.Class_Initialize: ..."));
    m_useDASK = MGlobals::GetSettingBool(kSettings, QStringLiteral("UseDASK"), false);
    Log(QStringLiteral("CMCBox.Class_Initialize: fUseDASK = ") + (m_useDASK ? QStringLiteral("True") : QStringLiteral("False")));
    m_card = DigitalIO::MakeCard(m_useDASK, m_links.Lib7200, m_links.LibDask);
    if (m_useDASK) {
        Log(QStringLiteral("CMCBox.Class_Initialize: initialising 7200 card (PCI-DASK)"));
        m_card->Open();
    } else {
        // This cast relies on MakeCard returning a Card7200 whenever UseDASK is off.
        auto& card = static_cast<DigitalIO::Card7200&>(*m_card);
        if (!card.CardInitialised()) {
            Log(QStringLiteral("CMCBox.Class_Initialize: initialising 7200 card"));
            card.InitCard();
        }
    }
    Log(QStringLiteral("CMCBox.Class_Initialize: 7200 card init OK"));
    // Device functions 1 to 9 are scanned, and only those with DeviceFor set are registered.
    for (qint32 n = 1; n <= 9; ++n) {
        if (!Vb::CBool(MC(QStringLiteral("DeviceFor"), n, false))) continue;
        const qint32 channel = Vb::CInt(MC(QStringLiteral("ChannelFor"), n, 0));
        if (m_links.Devices) {
            m_links.Devices->Add(n);
            m_links.Devices->SetConnector(n, EConnector::ConnectorMCBox);
            m_links.Devices->SetChannel(n, channel);
        }
        // A channel outside 1-6 is still registered but gets no entry here, so DeviceOnChannel
        // returns 0 for it and its line lookups give -1.
        if (channel >= 1 && channel <= 6) m_dfOnChannel[static_cast<size_t>(channel)] = n;
        // Function 7 is the turret. Homing leaves it at position 1, so 1 is passed as the current
        // position and the turret turns to its stored position (default 1).
        if (n == 7) {
            Log(QStringLiteral("CMCBox.Class_Initialize: initialising motorised sample turret"));
            if (MGlobals::GetSettingBool(kSettings, QStringLiteral("AutoCalibTurret"), false)) {
                InitTurretChannel(channel);
                TurretMoveTo(channel, Vb::CInt(MC(QStringLiteral("PosFor"), 7, 1)), 1);
            }
        }
    }
    Log(QStringLiteral("CMCBox.Class_Initialize: OK"));
}

CMCBox::~CMCBox() {
    Log(QStringLiteral("MCBox: destroying object"));
    if (m_card) m_card->Close();
    Log(QStringLiteral("MCBox: object destroyed OK"));
}

qint32 CMCBox::LineFor(qint32 channel, qint32 role) {
    if (channel < 1 || channel > 6 || role < 0 || role > 6) return -1;
    const qint32 base = channel <= 3 ? 5 * (channel - 1) : 5 * channel - 4;
    switch (role) {
    // Opto (read) and prepare (written) share an index, as do answer and direction; reads go
    // through ReadLine and writes through WriteLine.
    case kRoleOpto: case kRolePrepare: return base;
    case kRoleAnswer: case kRoleDirection: return base + 1;
    case kRoleStep: return base + 2;
    case kRoleMode: return base + 3;
    default: return base + 4;
    }
}

qint32 CMCBox::DeviceOnChannel(qint32 channel) const {
    return channel >= 1 && channel <= 6 ? m_dfOnChannel[static_cast<size_t>(channel)] : 0;
}

void CMCBox::Write(qint32 line, qint32 value) {
    // A channel outside 1-6 has no lines: nothing is written.
    if (line < 0) return;
    m_card->WriteLine(static_cast<quint8>(line), static_cast<quint8>(value));
}

// An invalid line reads as 0.
qint32 CMCBox::Read(qint32 line) {
    if (line < 0) return 0;
    return m_card->ReadLine(static_cast<quint8>(line));
}

// ---------------------------------------------------------------- timing and pulses

void CMCBox::StepperDelay(qint32 divisor) { Delay(divisor); }

void CMCBox::Delay(qint32 divisor) {
    // The counter frequency and the divisor are read on the first delay only; m_frequency staying
    // 0 marks "not read yet".
    if (m_frequency == 0) {
        m_frequency = m_links.CounterFrequency();
        Log(QStringLiteral("CMCBox.StepperDelay: Counter frequency is ") + CStr(m_frequency));
        m_divisor = Vb::CInt(MGlobals::GetSetting(kMCBoxApp, kSettings, QStringLiteral("StepperDelayDivisor"), 750));
        if (m_divisor <= 0) {
            Log(QStringLiteral("CMCBox.StepperDelay: StepperDelayDivisor of ") + CStr(m_divisor) +
                    QStringLiteral(" cannot be used, taking 750"),
                MDebug::Warning);
            m_divisor = 750;
        }
    }
    // A divisor of 750 or one below 1 both mean the configured divisor. For example, at 1e9
    // counts/s and a divisor of 750, one half-pulse is about 1,333,333 counts, roughly 1.33 ms.
    const qint32 d = divisor == 750 ? m_divisor : (divisor > 0 ? divisor : m_divisor);
    m_halfPulseCounts = static_cast<double>(m_frequency) / d;
    m_startCount = m_links.Counter();
    m_currentCount = m_startCount;
    // The condition is <=, so the wait always lasts strictly more than the half-pulse. Yield runs
    // on every pass so the message loop keeps working during a move.
    while (static_cast<double>(m_currentCount - m_startCount) <= m_halfPulseCounts) {
        m_links.Yield();
        m_currentCount = m_links.Counter();
    }
}

// One step is line high, then delays half-pulse waits, then low, then the same waits. With delays
// = 2 the step takes twice as long.
void CMCBox::Pulse(qint32 stepLine, qint32 delays) {
    Write(stepLine, 1);
    for (qint32 i = 0; i < delays; ++i) Delay(750);
    Write(stepLine, 0);
    for (qint32 i = 0; i < delays; ++i) Delay(750);
}

// No lines are prepared here; the caller must already have written the prepare, mode and direction
// lines.
void CMCBox::Pulses(qint32 channel, qint64 count) {
    const qint32 step = LineFor(channel, kRoleStep);
    for (qint64 i = 0; i < count; ++i) Pulse(step, 1);
}

void CMCBox::Prepare(LineCache& cache, qint32 channel, qint32 direction) {
    // Line numbers are recomputed only when the channel changes. Each routine has its own cache,
    // and a cache's Channel of 0 forces the lookup on first use.
    if (cache.Channel != channel) {
        cache.Channel = channel;
        cache.Prepare = LineFor(channel, kRolePrepare);
        cache.Mode = LineFor(channel, kRoleMode);
        cache.Direction = LineFor(channel, kRoleDirection);
        cache.Step = LineFor(channel, kRoleStep);
    }
    Write(cache.Prepare, 1);
    Write(cache.Mode, 1);
    Write(cache.Direction, direction);
}

void CMCBox::SlowStep(qint32 channel, qint32 direction) {
    Prepare(m_slowStepLines, channel, direction);
    Pulse(m_slowStepLines.Step, 2);
}

void CMCBox::StepPair(qint32 channel, qint32 direction) {
    Prepare(m_stepPairLines, channel, direction);
    Pulse(m_stepPairLines.Step, 1);
    Pulse(m_stepPairLines.Step, 1);
}

// 2n pulses. On a monochromator that is n nm, since there are 2 pulses per nm.
void CMCBox::StepPairs(qint32 channel, qint32 n, qint32 direction) {
    Prepare(m_stepPairsLines, channel, direction);
    for (qint32 i = 0; i < 2 * n; ++i) Pulse(m_stepPairsLines.Step, 1);
}

void CMCBox::StepBurst(qint32 channel, qint32 n, qint32 direction) {
    Prepare(m_stepBurstLines, channel, direction);
    // The loop uses <=, so n + 1 pulses are sent.
    for (qint32 i = 0; i <= n; ++i) Pulse(m_stepBurstLines.Step, 1);
}

bool CMCBox::ChannelIsEnabled(qint32 channel) {
    // The strobe goes low, then high; after 10 ms the answer line must read 1 for the channel to
    // count as enabled.
    Write(LineFor(channel, kRoleStrobe), 0);
    m_links.Sleep(50);
    Write(LineFor(channel, kRoleStrobe), 1);
    m_links.Sleep(10);
    const bool enabled = Read(LineFor(channel, kRoleAnswer)) == 1;
    Log(QStringLiteral("CMCBox.ChannelIsEnabled: channel ") + CStr(channel) + QStringLiteral(" is ") +
        (enabled ? QString() : QStringLiteral("not")) + QStringLiteral(" enabled"));
    return enabled;
}

// ---------------------------------------------------------------- the registry's members

DevicePos CMCBox::Pos(qint32 df) { return PosFromText(MC(QStringLiteral("PosFor"), df, QStringLiteral("0"))); }

void CMCBox::SetPos(qint32 df, const DevicePos& pos) {
    // Type and channel are re-read from settings on each call, so changes in settings take effect
    // at once.
    const qint32 type = Vb::CInt(MC(QStringLiteral("TypeFor"), df, 0));
    const qint32 channel = Vb::CInt(MC(QStringLiteral("ChannelFor"), df, 0));
    if (type == 0) {
        Log(QStringLiteral("CMCBox.Pos [Let]: passed device function has Unknown type"), MDebug::Warning);
        return;
    }
    if (type < 0 || type > 6) {
        Log(QStringLiteral("CMCBox.Pos [Let]: invalid device type for ") + CStr(df), MDebug::Warning);
        return;
    }
    // Below the device's minimum nothing moves (a calibration only records).
    if (!m_calibrating && m_links.Devices) {
        const float minimum = m_links.Devices->MinPos(df, false);
        if (pos.ToDouble() < static_cast<double>(minimum)) {
            Log(QStringLiteral("CMCBox.Pos [Let]: ") + pos.Text() + QStringLiteral(" is below the minimum ") + CStr(minimum) +
                    QStringLiteral(" of device ") + CStr(df) + QStringLiteral(", not moved"),
                MDebug::Warning);
            return;
        }
    }
    bool ok = false;
    switch (type) {
    case 1: case 2: case 3: ok = MonoMoveTo(channel, pos.ToInteger()); break;
    case 4: ok = MopolNonOptoMoveTo(channel, pos.ToSingle()); break;
    case 5: ok = MopolOptoMoveTo(channel, pos.ToSingle()); break;
    // Type 6 (the turret) is the only type that reaches the default.
    default: ok = TurretMoveTo(channel, pos.ToInteger(), -1); break;
    }
    // The moves also return true while calibrating, so a calibration saves the new position
    // without any pulses.
    if (ok) SaveMCPosition(df, pos.Text());
}

bool CMCBox::Enabled(qint32 df) { return ChannelIsEnabled(Vb::CInt(MC(QStringLiteral("ChannelFor"), df, 0))); }

// -1 is returned when no opto position is stored.
DevicePos CMCBox::OptoPos(qint32 df) { return PosFromText(MC(QStringLiteral("OptoPosFor"), df, QStringLiteral("-1"))); }

void CMCBox::SetOptoPos(qint32 df, const DevicePos& pos) { SaveMC(QStringLiteral("OptoPosFor"), df, pos.Text()); }

QString CMCBox::Name(qint32 df) { return MC(QStringLiteral("NameFor"), df, QStringLiteral("Unknown Device")); }

// ---------------------------------------------------------------- moves

bool CMCBox::MonoMoveTo(qint32 channel, qint32 target) {
    // While calibrating, the routine returns success at once and touches neither the card nor
    // settings.
    if (m_calibrating) return true;
    const qint32 df = DeviceOnChannel(channel);
    // The upper limit comes from the registry's MaxPos, or is 800 when there is no registry.
    const qint32 limit = m_links.Devices ? Vb::CInt(static_cast<double>(m_links.Devices->MaxPos(df))) : 800;
    const qint32 current = Vb::CInt(Vb::Val(MC(QStringLiteral("PosFor"), df, 0)));
    // The enabled test comes before the same-position check, so a disabled channel fails even for
    // a move to where it already is.
    if (!ChannelIsEnabled(channel)) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("The monochromator on channel ") + CStr(channel) +
                                         QStringLiteral(" of the 8100KB box is not enabled."),
                                     Ui::OKOnly | Ui::Information, QStringLiteral("Move Mono"));
        Log(QStringLiteral("CMCBox.MonoMoveTo: Mono on channel ") + CStr(channel) + QStringLiteral(" not enabled"));
        Log(QStringLiteral("CMCBox.MonoMoveTo: OK"));
        return false;
    }
    if (target == current) return true;
    // A target above the limit fails without a message; the lower limit is checked by SetPos.
    if (target > limit) return false;
    const qint32 direction = target > current ? 1 : 0;
    Write(LineFor(channel, kRolePrepare), 1);
    Write(LineFor(channel, kRoleMode), 1);
    Write(LineFor(channel, kRoleDirection), direction);
    // There are 2 pulses per nm. For example, 500 to 520 nm sends 40 pulses upward.
    Pulses(channel, 2 * static_cast<qint64>(std::abs(target - current)));
    // For example, 520 to 500 nm sends 40 pulses down, then 20 further down and 20 back up.
    if (direction == 0) {
        // Every move ends travelling upwards: 10 nm further down and back.
        StepPairs(channel, 10, 0);
        StepPairs(channel, 10, 1);
    }
    Log(QStringLiteral("CMCBox.MonoMoveTo: OK"));
    return true;
}

bool CMCBox::MopolNonOptoMoveTo(qint32 channel, float target) {
    if (m_calibrating) return true;
    const qint32 df = DeviceOnChannel(channel);
    const double current = Vb::Val(MC(QStringLiteral("PosFor"), df, 0));
    const qint32 steps = Vb::CInt(MCKey(QStringLiteral("StepsPerRevType4"), 400));
    // Degrees are converted to motor steps. For example, with 400 steps per turn, 45 degrees is 50
    // steps.
    qint32 currentSteps = Vb::CLng(steps / 360.0 * current);
    const QString fmt = QStringLiteral("0.##");
    // Angles equal to two decimals count as already reached; this test comes before the enabled
    // test.
    if (Vb::Format(target, fmt) == Vb::Format(current, fmt)) return true;
    if (!ChannelIsEnabled(channel)) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("The polariser on channel ") + CStr(channel) +
                                         QStringLiteral(" of the 8100KB box is not enabled."),
                                     Ui::OKOnly | Ui::Information, QStringLiteral("Move Polariser"));
        Log(QStringLiteral("CMCBox.MopolNonOptoMoveTo: mopol on channel ") + CStr(channel) + QStringLiteral(" not enabled"));
        Log(QStringLiteral("MCMBox.MopolNonOptoMoveTo: OK"));
        return false;
    }
    qint32 targetSteps = Vb::CLng(steps / 360.0 * static_cast<double>(target));
    // Angles that round to the same step do nothing. For example, at 400 steps, 45.3 degrees
    // rounds to 50 steps, the same as 45 degrees.
    if (targetSteps == currentSteps) return true;
    Write(LineFor(channel, kRolePrepare), 1);
    qint32 stepsPerRev = steps;
    if (Vb::CBool(MCKey(QStringLiteral("FullStep"), true))) {
        Write(LineFor(channel, kRoleMode), 1);
    } else {
        Write(LineFor(channel, kRoleMode), 0);
        currentSteps *= 2;
        targetSteps *= 2;
        stepsPerRev *= 2;
    }
    Write(LineFor(channel, kRoleDirection), targetSteps > currentSteps ? 1 : 0);
    Pulses(channel, std::abs(static_cast<qint64>(targetSteps) - currentSteps));
    // The log shows the angle the reached step stands for; SetPos stores the requested text.
    Log(QStringLiteral("CMCBox.MopolOnoOptoMoveTo: Actual angle: ") +
        Vb::Format(static_cast<double>(targetSteps) * 360.0 / stepsPerRev, fmt) + QStringLiteral(" [") + CStr(targetSteps) +
        QStringLiteral(" steps]"));
    Log(QStringLiteral("MCMBox.MopolNonOptoMoveTo: OK"));
    return true;
}

bool CMCBox::MopolOptoMoveTo(qint32 channel, float target) {
    if (m_calibrating) return true;
    // StepsPerRevType5 defaults to 2400 steps per turn, that is 600 per quarter turn.
    const qint32 s = Vb::CInt(MCKey(QStringLiteral("StepsPerRevType5"), 2400));
    // The step nearest the angle asked for, not the nearest whole degree: 54.7 (the magic
    // angle) is not 55, and anisotropy depends on it.
    const auto stepsFor = [s](double degrees) -> qint32 {
        // The four exact quarter turns are given by integer division and avoid rounding.
        if (degrees == 0) return 0;
        if (degrees == 90) return s / 4;
        if (degrees == 180) return s / 2;
        if (degrees == 270) return 3 * s / 4;
        return Vb::CLng(s / 4.0 * degrees / 90.0);
    };
    // For example, with 2400 steps per turn, 54.7 degrees gives CLng(364.67) = 365 steps, which is
    // logged as 54.75 degrees.
    const qint32 targetSteps = stepsFor(static_cast<double>(target));
    // The log names the angle the polariser is moved to: the one its step stands for.
    const double reached = s != 0 ? static_cast<double>(targetSteps) * 360.0 / s : static_cast<double>(target);
    Log(QStringLiteral("CMCBox.MopolOptoMoveTo: moving mopol on channel ") + CStr(channel) + QStringLiteral(" to ") +
        Vb::Format(reached, QStringLiteral("0.##")) + QStringLiteral(" degrees [") + CStr(targetSteps) + QStringLiteral(" steps]"));
    // A disabled channel fails without a message box, unlike the other moves.
    if (!ChannelIsEnabled(channel)) return false;
    Write(LineFor(channel, kRolePrepare), 1);
    Write(LineFor(channel, kRoleMode), 1);
    const double current = Vb::Val(MC(QStringLiteral("PosFor"), DeviceOnChannel(channel), 0));
    // The stored angle is converted with the same formula as the target, without the exact-quarter
    // cases.
    const qint32 currentSteps = current == 0 ? 0 : Vb::CLng(s / 4.0 * current / 90.0);
    // When no pulses are needed, the prepare and mode lines have already been written.
    if (targetSteps == currentSteps) return true;
    Write(LineFor(channel, kRoleDirection), targetSteps > currentSteps ? 1 : 0);
    Pulses(channel, std::abs(static_cast<qint64>(targetSteps) - currentSteps));
    return true;
}

bool CMCBox::TurretMoveTo(qint32 channel, qint32 target, qint32 current) {
    const qint32 df = DeviceOnChannel(channel);
    // -1 means the current position is read from settings.
    if (current == -1) current = Vb::CInt(Vb::Val(MC(QStringLiteral("PosFor"), df, 0)));
    // A stored position of 0 is taken as position 1 after a message box.
    if (current == 0) {
        Ui::Prompt::Current().MsgBox(
            QStringLiteral("CMCBox.TurretMoveTo: registry report turret at position 0, defaulting to position 1.\n\n"
                           "P.S. This should never happen."),
            Ui::OKOnly | Ui::Exclamation, QStringLiteral("Moveing Sample Turret"));
        current = 1;
    }
    // Channel 0 means settings held no channel for this device; nothing moves and nothing is
    // saved.
    if (channel == 0) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("Could not retrieve 8100KB channel for the motorised sample\n"
                                                    "turret from the Windows registry.\n\nThe turret will not move."),
                                     Ui::OKOnly | Ui::Exclamation, QStringLiteral("You Bawbag!"));
        Log(QStringLiteral("CMCBox.TurretMoveTo: failed to retrieve channel info from the registry"), MDebug::Warning);
        return false;
    }
    if (target == current) return true;
    // While calibrating, no pulses are sent but the target is still saved.
    if (!m_calibrating) {
        // One burst per quarter turn. For example, moving from position 1 to 4 is 3 clockwise
        // bursts of 601 pulses, and moving to a lower position runs counter-clockwise.
        const qint32 count = std::abs(target - current);
        qint32 direction = 1;
        if (target < current) {
            direction = 0;
            Log(QStringLiteral("CMCBox.TurretMoveTo: CCW - NumOf90s = ") + CStr(count));
        } else {
            Log(QStringLiteral("CMCBox.TurretMoveTo: CW - NumOf90s = ") + CStr(count));
        }
        // The callback is told on both sides of the bursts, so the window can be blocked during
        // the move.
        if (m_links.TurretMoving) m_links.TurretMoving(true);
        for (qint32 i = 0; i < count; ++i) StepBurst(channel, kQuarterTurn, direction);
        if (m_links.TurretMoving) m_links.TurretMoving(false);
    }
    SaveMCPosition(df, CStr(target));
    return true;
}

// ---------------------------------------------------------------- homing

qint32 CMCBox::FindOpto(qint32 df) {
    // The result is -1 on success and 0 on failure.
    const qint32 type = Vb::CInt(MC(QStringLiteral("TypeFor"), df, 0));
    const qint32 channel = Vb::CInt(MC(QStringLiteral("ChannelFor"), df, 0));
    bool ok = false;
    switch (type) {
    case 0:
        Log(QStringLiteral("CMCBox.FindOpto: passed device function has Unknown type"), MDebug::Warning);
        break;
    case 1: case 2: case 3:
        Log(QStringLiteral("CMCBox.FindOpto: looking for mono opto"));
        ok = pFindOpto(channel);
        break;
    case 4:
        // This polariser has no opto-coupler, so the user moves it by hand, and OK counts as
        // found.
        ok = Ui::Prompt::Current().MsgBox(QStringLiteral("The polariser on channel ") + CStr(channel) +
                                              QStringLiteral(" does not have an opto-coupler.\n\n"
                                                             "Please move the polariser to zero (0) degrees."),
                                          Ui::OKCancel | Ui::Exclamation, QStringLiteral("Move Polariser")) == Ui::OK;
        break;
    case 5:
        Log(QStringLiteral("CMCBox.FindOpto: looking for mopol opto"));
        // Type 5 is homed through pFindOpto, the same routine as the monochromators.
        ok = pFindOpto(channel);
        break;
    case 6:
        Log(QStringLiteral("CMCBox.FindOpto: looking for turret 'opto'"));
        ok = InitTurretChannel(channel);
        break;
    default:
        Log(QStringLiteral("CMCBox.FindOpto: invalid device type for ") + CStr(df), MDebug::Warning);
        break;
    }
    return ok ? -1 : 0;
}

// The bound is counted in pulses.
qint32 CMCBox::RevolutionPulses(qint32 channel) const {
    const qint32 df = DeviceOnChannel(channel);
    const qint32 type = Vb::CInt(MC(QStringLiteral("TypeFor"), df, 0));
    if (type == 5) return Vb::CInt(MCKey(QStringLiteral("StepsPerRevType5"), 2400));
    if (type == 6) return 4 * (kQuarterTurn + 1);
    // For example, a monochromator with MaxPos 800 gives 2 × (800 + 10) = 1620 pulses. Without a
    // registry or a registered device, 800 is used.
    const double travel = m_links.Devices && df ? m_links.Devices->MaxPos(df) : 800.0;
    return 2 * (Vb::CInt(travel) + 10);
}

void CMCBox::OptoNotFound(qint32 channel, qint32 pulses, const QString& routine) {
    Ui::Prompt::Current().MsgBox(QStringLiteral("The opto-coupler of the device on channel ") + CStr(channel) +
                                     QStringLiteral(" of the 8100KB box was not found within one revolution."),
                                 Ui::OKOnly | Ui::Exclamation, QStringLiteral("Find Optocoupler"));
    Log(QStringLiteral("CMCBox.") + routine + QStringLiteral(": opto not found after ") + CStr(pulses) +
            QStringLiteral(" pulses, channel = ") + CStr(channel),
        MDebug::Warning);
}

bool CMCBox::pFindOpto(qint32 channel) {
    if (!ChannelIsEnabled(channel)) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("The device on channel ") + CStr(channel) +
                                         QStringLiteral(" of the 8100KB box is not enabled."),
                                     Ui::OKOnly | Ui::Information, QStringLiteral("Find Optocoupler"));
        Log(QStringLiteral("CMCBox.pFindOpto: device not enabled, channel = ") + CStr(channel));
        return false;
    }
    const qint32 bound = RevolutionPulses(channel);
    // The opto reading is also used as the direction, so a reading of 1 moves upward and a reading
    // of 0 moves downward, until the reading changes.
    const qint32 u = ReadOpto(channel);
    Log(QStringLiteral("CMCBox.pFindOpto: uDir = ") + CStr(u));
    qint32 pulses = 0;
    do {
        StepPair(channel, u);
        pulses += 2;
    } while (ReadOpto(channel) == u && pulses < bound);
    // The opto is read again here, because the loop also stops at the bound.
    if (ReadOpto(channel) == u) {
        OptoNotFound(channel, pulses, QStringLiteral("pFindOpto"));
        return false;
    }
    Log(QStringLiteral("CMCBox.pFindOpto: found opto"));
    // After stepping 20 pulses back down, single slow steps upward find the edge again, so the
    // final approach always runs upward at half speed.
    StepPairs(channel, 10, 0);
    Log(QStringLiteral("CMCBox.pFindOpto: adjusting for anti-backlash"));
    const qint32 v = ReadOpto(channel);
    pulses = 0;
    do {
        SlowStep(channel, 1);
        ++pulses;
    } while (ReadOpto(channel) == v && pulses < bound);
    if (ReadOpto(channel) == v) {
        OptoNotFound(channel, pulses, QStringLiteral("pFindOpto"));
        return false;
    }
    Log(QStringLiteral("CMCBox.pFindOpto: opto found again, anti-backlash complete"));
    return true;
}

bool CMCBox::InitTurretChannel(qint32 channel) {
    const qint32 bound = 4 * (kQuarterTurn + 1);
    // The lines are written directly here; StepBurst and SlowStep write them again through their
    // own caches.
    Write(LineFor(channel, kRolePrepare), 1);
    Write(LineFor(channel, kRoleMode), 1);
    Write(LineFor(channel, kRoleDirection), 1);
    qint32 pulses = 0;
    // An opto reading of 1 means the turret is on the lip. Bursts of 68 pulses counter-clockwise
    // run until the reading drops to 0.
    if (ReadOpto(channel) == 1) {
        Log(QStringLiteral("CMCBox.InitTurretChannel: On lip, moving CCW in steps of 10deg (67steps)"));
        do {
            StepBurst(channel, 67, 0);
            pulses += 68;
        } while (ReadOpto(channel) != 0 && pulses < bound);
        if (ReadOpto(channel) != 0) {
            OptoNotFound(channel, pulses, QStringLiteral("InitTurretChannel"));
            return false;
        }
        Log(QStringLiteral("CMCBox.InitTurretChannel: In gap, moving CW looking for opto"));
    } else {
        Log(QStringLiteral("CMCBox.InitTurretChannel: in gap, moving CW looking for opto"));
    }
    pulses = 0;
    // A while loop, so no step is taken if the opto already reads 1.
    while (ReadOpto(channel) != 1 && pulses < bound) {
        SlowStep(channel, 1);
        ++pulses;
    }
    if (ReadOpto(channel) != 1) {
        OptoNotFound(channel, pulses, QStringLiteral("InitTurretChannel"));
        return false;
    }
    Log(QStringLiteral("InitTurretChannel: Opto found OK"));
    return true;
}

bool CMCBox::MopolOptoFindOpto(qint32 channel) {
    // The bound is the StepsPerRevType5 value only if the channel's device is type 5; otherwise
    // RevolutionPulses uses the turret count or the monochromator formula.
    const qint32 bound = RevolutionPulses(channel);
    Log(QStringLiteral("QTMO mopol - FindOpto on channel ") + CStr(channel));
    const qint32 line = LineFor(channel, kRoleOpto);
    Log(QStringLiteral("QTMO mopol - FindOpto - mapped opto line to DI") + CStr(line));
    const qint32 opto = Read(line);
    Log(QStringLiteral("QTMO Opto line read - ") + CStr(opto));
    qint32 pulses = 0;
    // If the opto reads 1, slow clockwise steps continue until it reads 0. If it reads 0, bursts
    // of 101 pulses counter-clockwise first lose it, and then slow clockwise steps find it.
    if (opto == 1) {
        Log(QStringLiteral("QTMO mopol - FindOpto - not at opto moving CW to find it"));
        while (Read(line) != 0 && pulses < bound) {
            SlowStep(channel, 1);
            ++pulses;
        }
    } else {
        Log(QStringLiteral("QTMO mopol - FindOpto - At opto moving CCW to lose it"));
        while (Read(line) != 1 && pulses < bound) {
            StepBurst(channel, 100, 0);
            pulses += 101;
        }
        Log(QStringLiteral("QTMO - FindOpto - opto lost moving CW to find it"));
        pulses = 0;
        while (Read(line) != 0 && pulses < bound) {
            SlowStep(channel, 1);
            ++pulses;
        }
    }
    // The search succeeds only if the opto line ends at 0.
    if (Read(line) != 0) {
        OptoNotFound(channel, pulses, QStringLiteral("MopolOptoFindOpto"));
        return false;
    }
    Log(QStringLiteral("QTMO - FindOpto - found opto"));
    Log(QStringLiteral("MCMBox.MopolOptoFindOpto: OK"));
    return true;
}
