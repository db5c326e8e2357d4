/*
 * Holds the hub command table in opcode order and answers lookups on it. Find scans the table for
 * an opcode. ReplyCanFlagReset and FrameLength use that lookup: the first judges whether a
 * one-byte reply's bit 7 may be a reset flag, the second says how many bytes complete a frame from
 * the bytes gathered so far. Count16 and Bytes encode parameter bytes. ControllerText and
 * ControllerTextCode map both ways between the controller's stored texts and their numbers 0 to 4,
 * with text 4 depending on the firmware version passed in.
 */
#include "HubCommandSet.h"
#include "VersionInfo.h"
#include <algorithm>

namespace HubCommandSet {

namespace {

// A short name so the table's default time-outs stay readable.
constexpr qint32 T = TimeoutDefault;

// Each row holds, in field order: opcode, mnemonic, framing, parameter bytes, reply bytes,
// time-out, DataReply and ResetCheck. Find returns the first match, so a repeated opcode would
// hide its later row.
const std::vector<Command> kCommands = {
    {CLEARDISPLAY, "ClearDisplay", Framing::Fixed, 0, 1, T, false, false},
    {PRINT, "PRINT", Framing::TextWithLength, 1, 1, T, false, false},
    {FINDOPTO, "FINDOPTO", Framing::Fixed, 1, 1, TimeoutFindOpto, false, true},
    {NSDELAY, "NsDelay", Framing::Fixed, 1, 1, T, false, true},
    {MONOSHUTTER, "MonoShutter", Framing::Fixed, 2, 1, T, false, true},
    {BVRATE, "BVRate", Framing::Fixed, 1, 1, T, false, true},
    {BVDELAY, "BVDelay", Framing::Fixed, 1, 1, T, false, true},
    {PORT, "PortRead/PortWrite", Framing::PortAccess, 1, 1, T, true, false},
    {INIT, "INIT", Framing::Fixed, 0, 2, TimeoutInit, true, false},
    {MOVEMONO, "MOVEMONO", Framing::Fixed, 4, 1, TimeoutMotor, false, true},
    {BVPOWER, "BVPowerOn", Framing::Fixed, 1, 1, T, false, true},
    {BVSYNC, "BVSyncInternal", Framing::Fixed, 1, 1, T, false, true},
    {TACRANGE, "SetTACRange", Framing::Fixed, 1, 1, TimeoutTAC, false, true},
    {TACMUL, "SetTACRange (multiplier)", Framing::Fixed, 1, 1, TimeoutTAC, false, false},
    {CLEAR1, "CLEAR1", Framing::Fixed, 0, 1, T, false, false},
    {SELECTCHANNEL, "SelectChannel", Framing::Fixed, 1, 1, T, false, false},
    {GETVER, "GETVER", Framing::Fixed, 0, 2, T, true, false},
    {FINDOPTOEX, "FINDOPTOEX", Framing::FirmwareSearch, 1, 1, TimeoutMotor, false, true},
    {MOVEMONOEX, "MOVEMONOEX", Framing::Fixed, 4, 1, TimeoutMotor, false, false},
    {MRV_PRESENT, "MRV_IsPresent", Framing::Fixed, 0, 1, T, true, false},
    {MRV_SETWCR, "MRV_SetWCR", Framing::Fixed, 2, 1, T, false, false},
    {MRV_GETWCR, "MRV_GetWCR", Framing::Fixed, 1, 1, T, true, false},
    {MRV_PROGRAM, "MRV_Program", Framing::Fixed, 1, 1, T, false, false},
    {MRV_GETDEFAULT, "MRV_GetDefault", Framing::Fixed, 1, 1, T, true, false},
    {ADDRISVALID, "AddrIsValid", Framing::Fixed, 1, 1, T, true, false},
    {SETFINDOPTODIR, "SetFindOptoDirFlag", Framing::Fixed, 0, 1, T, false, false},
    {INITTHERMO, "InitSampleThermo", Framing::Fixed, 0, 1, T, false, false},
    {GETTEMP, "GETTEMP", Framing::Fixed, 0, 2, TimeoutGetTemp, true, false},
    {EXT_DELAY, "EXT_DELAY", Framing::Fixed, 0, 1, T, false, false},
    {ALLSTIRSTART, "ALLSTIRSTART", Framing::Fixed, 0, 1, T, false, false},
    {ALLSTIRSTOP, "ALLSTIRSTOP", Framing::Fixed, 0, 1, T, false, false},
    {CHANGESTIRDIR, "CHANGESTIRDIR", Framing::Fixed, 1, 1, T, false, false},
    {CHANGESTIRSPEED, "CHANGESTIRSPEED", Framing::Fixed, 1, 1, T, false, false},
    {ONESTIROFF, "ONESTIROFF", Framing::Fixed, 1, 1, T, false, false},
    {ONESTIRON, "ONESTIRON", Framing::Fixed, 1, 1, T, false, false},
    {E2READ, "E2Value (read)", Framing::Fixed, 1, 1, T, true, false},
    {E2WRITE, "E2Value (write)", Framing::Fixed, 2, 1, T, false, false},
    {STIR_ISRUNNING, "Stir_IsRunning", Framing::Fixed, 1, 1, T, true, false},
    {STIR_GETSPEED, "Stir_GetSpeed", Framing::Fixed, 0, 1, T, true, false},
    {STIR_GETDIR, "Stir_GetDir", Framing::Fixed, 0, 1, T, true, false},
    {GETSTIRCONFIG, "GETSTIRCONFIG", Framing::Fixed, 0, 1, T, true, false},
    {MR03_PRESENT, "MR03_IsPresent", Framing::Fixed, 0, 1, T, true, false},
    {MR03_SETWCR, "MR03_SetWCR", Framing::Fixed, 2, 1, T, false, false},
    {MR03_GETWCR, "MR03_GetWCR", Framing::Fixed, 1, 1, T, true, false},
    {MR03_PROGRAM, "MR03_Program", Framing::Fixed, 1, 1, T, false, false},
    {MR03_GETDEFAULT, "MR03_GetDefault", Framing::Fixed, 1, 1, T, true, false},
    {TESTCMD, "TESTCMD", Framing::Fixed, 0, 1, T, true, false},
};

} // namespace

// A reference to the static table, valid for the whole program.
const std::vector<Command>& All() { return kCommands; }

// A linear scan; the pointer it returns points into the static table.
const Command* Find(quint8 opcode) {
    const auto it = std::find_if(kCommands.begin(), kCommands.end(),
                                 [opcode](const Command& c) { return c.Opcode == opcode; });
    return it == kCommands.end() ? nullptr : &*it;
}

bool ReplyCanFlagReset(quint8 opcode) {
    const Command* c = Find(opcode);
    // An opcode not in the table counts as an echo and returns true; for example, GETVER is a
    // DataReply, so it returns false.
    return !c || !c->DataReply;
}

// 0 means more bytes are needed; the caller waits for them.
qint32 FrameLength(const QByteArray& pending, qint32 firmwareMajor) {
    if (pending.isEmpty()) return 0;
    const Command* c = Find(static_cast<quint8>(pending.at(0)));
    // -1 lets the caller reject a first byte that is not in the table.
    if (!c) return -1;
    switch (c->Frame) {
    case Framing::Fixed:
        // Example: MOVEMONO has 4 parameters, so its frame is 5 bytes.
        return 1 + c->Params;
    case Framing::TextWithLength:
        // Opcode, the length byte, then that many text bytes; a length of 5 gives 7 bytes.
        return pending.size() < 2 ? 0 : 2 + static_cast<quint8>(pending.at(1));
    case Framing::PortAccess:
        if (pending.size() < 2) return 0;
        // Bit 0 of the address chooses the form: an odd (read) address gives 2 bytes, an even
        // (write) address adds a value for 3.
        return (static_cast<quint8>(pending.at(1)) & 1) ? 2 : 3;
    case Framing::FirmwareSearch:
        // Known from the opcode alone: 2 bytes below firmware 2, otherwise 4.
        return firmwareMajor < 2 ? 2 : 4;
    }
    return -1;
}

QByteArray Count16(qint32 count) {
    QByteArray out;
    // Example: 1000 gives a high byte of 3 and a low byte of 232.
    out.append(static_cast<char>((count / 256) & 0xFF));
    out.append(static_cast<char>(count % 256));
    return out;
}

QByteArray Bytes(std::initializer_list<qint32> values) {
    QByteArray out;
    // Each value keeps its low 8 bits: 300 becomes 44 and -1 becomes 255.
    for (qint32 v : values) out.append(static_cast<char>(v & 0xFF));
    return out;
}

QString ControllerText(qint32 code, const QString& firmwareVersion) {
    // Codes other than 0 to 4 give an empty string.
    switch (code) {
    case 0: return QStringLiteral("PC communication initialised");
    case 1: return QStringLiteral("Waiting for PC communication");
    case 2: return QStringLiteral("Brevita power is on");
    case 3: return QStringLiteral("Brevita power is off");
    // Text 4 includes the firmware version and the company name, so matching it needs the same
    // version string.
    case 4: return QStringLiteral("Nexaport v") + firmwareVersion + QStringLiteral(" (c) ") + VersionInfo::CompanyName();
    default: return QString();
    }
}

qint32 ControllerTextCode(const QString& text, const QString& firmwareVersion) {
    // An exact, case-sensitive comparison against each of the five texts; the first match wins.
    for (qint32 code = 0; code <= 4; ++code)
        if (ControllerText(code, firmwareVersion) == text) return code;
    return -1;
}

} // namespace HubCommandSet
