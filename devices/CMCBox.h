#pragma once
// CMCBox: the 8100KB stepper-motor box. Up to six motor channels, each wired to five output and
// two input lines of the digital I/O card (DigitalIOCard.h), carry monochromators, polarisers
// (with or without an opto-coupler) and a motorised sample turret. The box keeps no motor
// state of its own: every position, limit, channel and type lives in the settings section MC
// (DeviceFor<n>, ChannelFor<n>, TypeFor<n>, PosFor<n>, OptoPosFor<n>, NameFor<n>, MinFor<n>,
// MaxFor<n>, StepsPerRevType4/5, FullStep), and every move toggles card lines with
// host-timed half-pulse delays, so a move blocks its caller (the message loop keeps running)
// until the last pulse is out. The stored position is the only truth between homings.
//
// Device types (TypeFor<n>): 1-3 monochromator (whole nm, 2 pulses per nm, every move ends
// travelling upwards), 4 polariser without opto (degrees, StepsPerRevType4 full steps per turn,
// twice as many in half steps), 5 polariser with opto (whole degrees, StepsPerRevType5 steps
// per turn), 6 sample turret (positions 1-4, 601 pulses per quarter turn). Type 0 and others
// are refused with a log line.
//
// Made by the main window's load when MC\Present is set; it opens the card (a card that cannot
// be opened ends the program), registers its devices with the registry under connector 2 and,
// with Settings\AutoCalibTurret, homes the turret. Released at shutdown, closing the card.
#include "DigitalIOCard.h"
#include "IMCBox.h"
#include <QString>
#include <array>
#include <functional>
#include <memory>

class IDevices;

// What the box reaches around it.
struct MCBoxSurroundings {
    // The device registry it registers in and reads the limits from (may be null in a test).
    IDevices* Devices = nullptr;
    // The two card libraries; Settings\UseDASK chooses one.
    DigitalIO::Library7200 Lib7200;
    DigitalIO::LibraryDask LibDask;
    // The high-resolution counter: counts per second, and the present count. Unset: the
    // system's monotonic clock in nanoseconds.
    std::function<qint64()> CounterFrequency;
    std::function<qint64()> Counter;
    // One turn of the message loop, and the thread sleep of the enabled test (ms).
    std::function<void()> Yield;
    std::function<void(qint32 ms)> Sleep;
    // Around the turret's quarter turns: True before (main window disabled, "Please wait -
    // moving turret..." shown), False after.
    std::function<void(bool moving)> TurretMoving;
    // Whatever the library tables act on (a simulated box), kept as long as the box.
    std::shared_ptr<void> Keep;
};

class CMCBox : public IMCBox {
public:
    explicit CMCBox(MCBoxSurroundings links);
    ~CMCBox() override;

    // ---- IMCBox
    DevicePos Pos(qint32 df) override;
    void SetPos(qint32 df, const DevicePos& pos) override;
    bool Enabled(qint32 df) override;
    DevicePos OptoPos(qint32 df) override;
    void SetOptoPos(qint32 df, const DevicePos& pos) override;
    bool Calibrating() override { return m_calibrating; }
    void SetCalibrating(bool on) override { m_calibrating = on; }
    QString Name(qint32 df) override;
    qint32 FindOpto(qint32 df) override;

    // Card line of a channel (1-6) and role (0 opto in, 1 enable answer in, 2 prepare out,
    // 3 direction out, 4 step out, 5 step mode out, 6 enable strobe out); -1 outside.
    static qint32 LineFor(qint32 channel, qint32 role);

    // ---- The routines the moves are built from (public for tests).
    bool ChannelIsEnabled(qint32 channel);
    // The half-pulse delay: more than frequency / divisor counts, the divisor 750 standing for
    // Settings\StepperDelayDivisor (0 or less is taken as 750, with a warning).
    void StepperDelay(qint32 divisor = 750);
    void SlowStep(qint32 channel, qint32 direction);
    void StepPair(qint32 channel, qint32 direction);
    void StepPairs(qint32 channel, qint32 n, qint32 direction);
    // n + 1 pulses.
    void StepBurst(qint32 channel, qint32 n, qint32 direction);
    bool MonoMoveTo(qint32 channel, qint32 target);
    bool MopolNonOptoMoveTo(qint32 channel, float target);
    bool MopolOptoMoveTo(qint32 channel, float target);
    bool TurretMoveTo(qint32 channel, qint32 target, qint32 current = -1);
    // Homing; each search gives up after one revolution's worth of pulses (RevolutionPulses)
    // with a box, and fails.
    bool pFindOpto(qint32 channel);
    bool InitTurretChannel(qint32 channel);
    bool MopolOptoFindOpto(qint32 channel);

    // The device function registered on a channel (0 when none).
    qint32 DeviceOnChannel(qint32 channel) const;
    // The bound of an opto search on a channel, in pulses: a monochromator's whole travel and
    // its 10 nm margin, a type-5 polariser's StepsPerRevType5, the turret's four quarter turns.
    qint32 RevolutionPulses(qint32 channel) const;
    // Counts of one half-pulse delay (after the first delay has read the settings).
    double HalfPulseCounts() const { return m_halfPulseCounts; }
    bool UseDASK() const { return m_useDASK; }
    DigitalIO::CardLines& Card() { return *m_card; }

private:
    struct LineCache {
        qint32 Channel = 0;
        qint32 Prepare = -1, Mode = -1, Direction = -1, Step = -1;
    };
    void Write(qint32 line, qint32 value);
    qint32 Read(qint32 line);
    qint32 ReadOpto(qint32 channel) { return Read(LineFor(channel, 0)); }
    // Preparation (roles 2, 5, 3 in that order) through a routine's own cache.
    void Prepare(LineCache& cache, qint32 channel, qint32 direction);
    void Pulse(qint32 stepLine, qint32 delays);
    void Pulses(qint32 channel, qint64 count);
    void OptoNotFound(qint32 channel, qint32 pulses, const QString& routine);
    void Delay(qint32 divisor);

    MCBoxSurroundings m_links;
    std::unique_ptr<DigitalIO::CardLines> m_card;
    bool m_calibrating = false;
    bool m_useDASK = false;
    std::array<qint32, 7> m_dfOnChannel{};   // 1-6
    qint64 m_frequency = 0;
    qint64 m_startCount = 0;
    qint64 m_currentCount = 0;
    double m_halfPulseCounts = 0;
    qint32 m_divisor = 0;
    LineCache m_slowStepLines, m_stepPairLines, m_stepPairsLines, m_stepBurstLines;
};
