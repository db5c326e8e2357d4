/*
 * Simulates a motor box on card lines. WriteLine tracks the output lines and turns rising step
 * edges into position changes. ReadLine answers the opto and answer inputs from each channel's
 * state. The two library tables route a driver's calls into those two methods while counting
 * openings and closings, and LineOf maps a channel and role to the line that both sides use.
 */
#include "SimMotorBox.h"
#include "MGlobalsSettings.h"
#include "Vb.h"
#include <cmath>

namespace {

const QString kSimBoxApp = QStringLiteral("Kestrova");
const QString kSimBoxPrefix = QStringLiteral("MC");

QString MCSetting(const QString& key, const QVariant& def) { return MGlobals::GetSetting(kSimBoxApp, kSimBoxPrefix, key, def); }

// Line roles of a channel.
constexpr qint32 kOpto = 0, kAnswer = 1, kPrepare = 2, kDirection = 3, kStep = 4, kMode = 5, kStrobe = 6;

} // namespace

SimMotorBox::SimMotorBox() = default;

void SimMotorBox::Fit(qint32 channel, Drive kind, qint64 position, qint64 home) {
    // Channels outside 1 to 6 are ignored, so Fit never touches slot 0.
    if (channel < 1 || channel > 6) return;
    Channel& c = At(channel);
    c.Kind = kind;
    c.Position = position;
    c.Home = home;
}

// Kinds, positions, power and stuck optos stay; only what the box counted is cleared.
void SimMotorBox::ResetCounts() {
    for (Channel& c : m_channels) {
        c.StepsUp = c.StepsDown = c.FullSteps = c.HalfSteps = 0;
        c.Strobes = 0;
        c.Prepared = false;
    }
    Writes = Reads = 0;
}

qint32 SimMotorBox::LineOf(qint32 channel, qint32 role) {
    if (channel < 1 || channel > 6 || role < 0 || role > 6) return -1;
    const qint32 base = channel <= 3 ? 5 * (channel - 1) : 5 * channel - 4;
    static constexpr qint32 kOffset[7] = {0, 1, 0, 1, 2, 3, 4};
    return base + kOffset[role];
}

void SimMotorBox::WriteLine(qint32 line, qint32 value) {
    ++Writes;
    if (line < 0 || line > 31) return;
    const qint32 before = m_out[static_cast<size_t>(line)];
    m_out[static_cast<size_t>(line)] = value ? 1 : 0;
    for (qint32 ch = 1; ch <= 6; ++ch) {
        Channel& c = At(ch);
        if (line == LineOf(ch, kPrepare) && value) c.Prepared = true;
        if (line == LineOf(ch, kStrobe)) {
            if (!before && value) ++c.Strobes;
        }
        // The step takes the direction and mode lines as they stand at the rising edge: a full
        // step moves 2 half steps, so three full steps up add 6.
        if (line == LineOf(ch, kStep) && !before && value) {
            const bool up = m_out[static_cast<size_t>(LineOf(ch, kDirection))] != 0;
            const bool full = m_out[static_cast<size_t>(LineOf(ch, kMode))] != 0;
            const qint64 size = full ? 2 : 1;
            c.Position += up ? size : -size;
            (up ? c.StepsUp : c.StepsDown) += 1;
            (full ? c.FullSteps : c.HalfSteps) += 1;
        }
    }
}

qint32 SimMotorBox::Opto(qint32 channel) const {
    const Channel& c = At(channel);
    if (c.StuckOpto >= 0) return c.StuckOpto;
    switch (c.Kind) {
    case Drive::Linear:
        return c.Position < c.Home ? 1 : 0;
    case Drive::Turret: {
        // Wraps negative positions into the turn: with a turn of 9616 half steps, -1 becomes 9615,
        // inside the gap, and reads 0.
        qint64 p = c.Position % c.Revolution;
        if (p < 0) p += c.Revolution;
        return p < c.Revolution - c.Gap ? 1 : 0;
    }
    case Drive::None:
        break;
    }
    return 0;
}

qint32 SimMotorBox::ReadLine(qint32 line) const {
    ++Reads;
    for (qint32 ch = 1; ch <= 6; ++ch) {
        // The opto line is checked before the answer line of each channel; an unmapped line reads
        // 0.
        if (line == LineOf(ch, kOpto)) return Opto(ch);
        if (line == LineOf(ch, kAnswer)) {
            const Channel& c = At(ch);
            // The answer follows the strobe: high while the strobe is high on a powered channel.
            return c.Kind != Drive::None && c.Powered && m_out[static_cast<size_t>(LineOf(ch, kStrobe))] ? 1 : 0;
        }
    }
    return 0;
}

DigitalIO::Library7200 SimMotorBox::Library7200() {
    DigitalIO::Library7200 lib;
    lib.W_7200_Initial = [this](qint16) -> qint16 {
        ++InitCalls;
        // With InitFailures 2, the first two calls answer InitError and the third answers 0.
        return InitCalls <= InitFailures ? InitError : qint16(0);
    };
    lib.W_7200_DO_Channel = [this](quint8 line, qint16 value) -> qint16 {
        WriteLine(line, value);
        return 0;
    };
    lib.W_7200_DI_Channel = [this](quint8 line, qint16& value) -> qint16 {
        value = static_cast<qint16>(ReadLine(line));
        return 0;
    };
    lib.W_7200_Exit = [this](qint16) -> qint16 {
        ++ExitCalls;
        return 0;
    };
    return lib;
}

DigitalIO::LibraryDask SimMotorBox::LibraryDask() {
    DigitalIO::LibraryDask lib;
    lib.Register_Card = [this](quint16 type, quint16) -> qint16 {
        ++InitCalls;
        // Any other card type is refused with -1; otherwise DaskHandle is answered as it is.
        if (type != DigitalIO::CardDask::kCardType) return -1;
        return DaskHandle;
    };
    lib.DO_WriteLine = [this](quint16, quint16, quint16 line, quint16 value) -> qint16 {
        WriteLine(line, value);
        return 0;
    };
    lib.DI_ReadLine = [this](quint16, quint16, quint16 line, quint16& value) -> qint16 {
        value = static_cast<quint16>(ReadLine(line));
        return 0;
    };
    lib.Release_Card = [this](quint16) -> qint16 {
        ++ExitCalls;
        return 0;
    };
    return lib;
}

void SimMotorBox::FitFromSettings(SimMotorBox& box) {
    const QString unpowered = MCSetting(QStringLiteral("SimUnpoweredChannels"), QString());
    for (qint32 df = 1; df <= 9; ++df) {
        const QString n = Vb::CStr(df);
        if (!Vb::CBool(MCSetting(QStringLiteral("DeviceFor") + n, false))) continue;
        const qint32 channel = Vb::CInt(MCSetting(QStringLiteral("ChannelFor") + n, 0));
        if (channel < 1 || channel > 6) continue;
        const qint32 type = Vb::CInt(MCSetting(QStringLiteral("TypeFor") + n, 0));
        const double pos = Vb::Val(MCSetting(QStringLiteral("PosFor") + n, 0));
        double opto = Vb::Val(MCSetting(QStringLiteral("OptoPosFor") + n, -1));
        // No stored opto position (-1) puts the home at 0.
        if (opto < 0) opto = 0;
        // Half steps per unit of the device's position.
        double perUnit = 0;
        // Example: a type 1 device at 450 nm sits at 1800 half steps, and a type 4 device at 90
        // with 400 steps per turn sits at 200.
        switch (type) {
        case 1: case 2: case 3: perUnit = 4.0; break;   // 2 full steps per nm
        case 4: perUnit = 2.0 * Vb::Val(MCSetting(QStringLiteral("StepsPerRevType4"), 400)) / 360.0; break;
        case 5: perUnit = 2.0 * Vb::Val(MCSetting(QStringLiteral("StepsPerRevType5"), 2400)) / 360.0; break;
        case 6: break;
        default: continue;
        }
        if (type == 6) {
            const qint64 p = std::max<qint64>(1, static_cast<qint64>(pos));
            // Position 1 is half step 0 and each further position adds a quarter turn of 1202 half
            // steps, so position 3 starts at 2404; the home stays 0.
            box.Fit(channel, Drive::Turret, (p - 1) * 601 * 2);
        } else {
            box.Fit(channel, Drive::Linear, std::llround(pos * perUnit), std::llround(opto * perUnit));
        }
        // Any digit match counts, so SimUnpoweredChannels "35" leaves channels 3 and 5 unpowered.
        box.At(channel).Powered = !unpowered.contains(QString::number(channel));
    }
}
