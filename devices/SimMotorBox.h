#pragma once
// A simulated 8100KB stepper-motor box on the lines of a simulated digital I/O card. It offers
// both driver libraries' routine tables (DigitalIOCard.h), so the motor box is driven exactly
// as on the real card.
//
// Per channel (1-6) the box follows the output lines the motor box writes: a rising edge of
// the step line moves the motor one step in the direction line's sense, a full step (mode line
// 1) counting two half steps and a half step one; a rising edge of the enable strobe makes the
// answer line report whether the channel is powered (a falling strobe clears it). The opto
// input comes from the motor's position: a linear drive (monochromator, polariser) reads 1
// below its home and 0 from it on; a turret reads 1 on its lip and 0 in the gap before position
// 1, a revolution being four quarter turns of 601 full steps. Every write and read is counted,
// and the box can be told to refuse the card or to break a channel's opto.
#include "DigitalIOCard.h"
#include <QString>
#include <QtGlobal>
#include <array>

class SimMotorBox {
public:
    enum class Drive { None, Linear, Turret };

    struct Channel {
        Drive Kind = Drive::None;
        bool Powered = true;         // answers the enable strobe with 1
        qint64 Position = 0;         // half steps
        qint64 Home = 0;             // half steps: the opto edge of a linear drive
        qint64 Revolution = 4 * 601 * 2;  // half steps of a turret turn
        qint64 Gap = 200;            // half steps of the turret's gap, ending at position 1
        qint32 StuckOpto = -1;       // 0 or 1: a broken opto that always reads so; -1 working
        // What the box saw.
        qint64 StepsUp = 0;          // rising step edges, direction 1
        qint64 StepsDown = 0;        // rising step edges, direction 0
        qint64 FullSteps = 0;        // of those, in full-step mode
        qint64 HalfSteps = 0;        // of those, in half-step mode
        qint32 Strobes = 0;          // rising edges of the enable strobe
        bool Prepared = false;       // role 2 was set to 1
    };

    SimMotorBox();

    Channel& At(qint32 channel) { return m_channels[static_cast<size_t>(channel)]; }
    const Channel& At(qint32 channel) const { return m_channels[static_cast<size_t>(channel)]; }
    // Sets up channel c as a drive of the kind, at a position, with its home (half steps).
    void Fit(qint32 channel, Drive kind, qint64 position = 0, qint64 home = 0);
    // Clears the counters of every channel.
    void ResetCounts();

    // The line the box's inputs and outputs answer to; -1 outside channels 1-6, roles 0-6.
    static qint32 LineOf(qint32 channel, qint32 role);

    // The card lines as the motor box writes and reads them.
    void WriteLine(qint32 line, qint32 value);
    qint32 ReadLine(qint32 line) const;
    // The opto input of a channel now.
    qint32 Opto(qint32 channel) const;

    // ---- The card: both libraries' tables acting on this box.
    // The older library: the first InitFailures openings answer InitError, later ones 0.
    qint32 InitFailures = 0;
    qint16 InitError = 34;
    // The DASK library: what registering the card answers (a handle 0-31, or an error).
    qint16 DaskHandle = 0;
    qint32 InitCalls = 0;
    qint32 ExitCalls = 0;
    qint32 Writes = 0;
    mutable qint32 Reads = 0;
    DigitalIO::Library7200 Library7200();
    DigitalIO::LibraryDask LibraryDask();

    // A box set up from the motor-box settings (section MC): each device's channel gets a
    // drive at its stored position, with its opto at the stored opto position (0 when none is
    // stored); the turret starts at its stored position. Simulation keys of the section:
    // SimUnpoweredChannels (digits of channels that do not answer the strobe).
    static void FitFromSettings(SimMotorBox& box);

private:
    std::array<Channel, 7> m_channels{};   // 1-6
    std::array<qint32, 32> m_out{};
};
