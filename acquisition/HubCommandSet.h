#pragma once
// The instrument hub's command set: every opcode the program sends, how many parameter bytes
// follow it, how many reply bytes come back and how long the program waits for them. A frame is
// the opcode and its parameters only (no length byte, checksum or terminator, except PRINT's
// text length), so both ends must agree on the parameter counts below; the simulated hub frames
// its input with the same table.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <initializer_list>
#include <vector>

namespace HubCommandSet {

// Time-outs in ms, chosen per command.
inline constexpr qint32 TimeoutDefault = 1500;
inline constexpr qint32 TimeoutInit = 1000;
inline constexpr qint32 TimeoutGetTemp = 3000;
inline constexpr qint32 TimeoutTAC = 5000;
inline constexpr qint32 TimeoutMotor = 60000;
inline constexpr qint32 TimeoutShortExtMove = 5000;
inline constexpr qint32 TimeoutFindOpto = 120000;

enum Opcode : quint8 {
    CLEARDISPLAY = 33, PRINT = 34, FINDOPTO = 35, NSDELAY = 36, MONOSHUTTER = 38, BVRATE = 39,
    BVDELAY = 40, PORT = 42, INIT = 43, MOVEMONO = 44, BVPOWER = 45, BVSYNC = 46, TACRANGE = 47,
    TACMUL = 48, CLEAR1 = 49, SELECTCHANNEL = 50, GETVER = 51, FINDOPTOEX = 52, MOVEMONOEX = 53,
    MRV_PRESENT = 54, MRV_SETWCR = 55, MRV_GETWCR = 56, MRV_PROGRAM = 57, MRV_GETDEFAULT = 58,
    ADDRISVALID = 59, SETFINDOPTODIR = 60, INITTHERMO = 61, GETTEMP = 62, EXT_DELAY = 63,
    ALLSTIRSTART = 64, ALLSTIRSTOP = 65, CHANGESTIRDIR = 66, CHANGESTIRSPEED = 67, ONESTIROFF = 68,
    ONESTIRON = 69, E2READ = 70, E2WRITE = 71, STIR_ISRUNNING = 72, STIR_GETSPEED = 73,
    STIR_GETDIR = 74, GETSTIRCONFIG = 75, MR03_PRESENT = 78, MR03_SETWCR = 79, MR03_GETWCR = 80,
    MR03_PROGRAM = 81, MR03_GETDEFAULT = 82, TESTCMD = 255
};

// Frames whose length is not fixed by the opcode alone.
enum class Framing {
    Fixed,          // Params bytes
    TextWithLength, // PRINT: a length byte, then that many text bytes
    PortAccess,     // 42: an odd (read) address alone, an even (write) address and a value
    FirmwareSearch  // 52: the bus address alone below firmware 2, with a 16-bit step limit from 2 on
};

struct Command {
    quint8 Opcode;
    const char* Mnemonic;   // the hub's name where it has one, else the member that sends it
    Framing Frame;
    qint32 Params;          // parameter bytes (Fixed), the fewest otherwise
    qint32 ReplyBytes;
    qint32 TimeoutMs;
    // A one-byte reply that is a value (port, EEPROM, presence, wiper, stirrer state, TESTCMD),
    // not an echo: its bit 7 is data and never means the hub was reset.
    bool DataReply;
    // The sending member ends with the hub-reset notice.
    bool ResetCheck;
};

// Every command, in opcode order (42 once: its frame covers the read and the write).
const std::vector<Command>& All();
// Null for an opcode the program never sends.
const Command* Find(quint8 opcode);

// A one-byte reply to this opcode can carry the hub-reset flag in bit 7: an echo can, a value
// (port, EEPROM, presence, wiper, stirrer state, TESTCMD) cannot, as its bit 7 is data. An
// opcode outside the table (typed into the diagnostics window) is taken as an echo.
bool ReplyCanFlagReset(quint8 opcode);

// The frame length the bytes so far call for: 0 while the opcode's parameters do not yet tell
// (PRINT before its length byte, 42 before its address); -1 for an opcode not in the table.
// firmwareMajor picks FINDOPTOEX's form.
qint32 FrameLength(const QByteArray& pending, qint32 firmwareMajor);

// A 16-bit count as sent: high byte (count \ 256) first, then low byte.
QByteArray Count16(qint32 count);
// Parameter bytes, each value taken modulo 256.
QByteArray Bytes(std::initializer_list<qint32> values);

// The texts the hub TDC card's controller holds itself: over USB a PRINT of one of them goes
// as its number (0-4). Code 4, the text the display shows while the program is away, carries
// the hub's firmware version.
QString ControllerText(qint32 code, const QString& firmwareVersion);
// The number of a text, -1 when the controller does not hold it.
qint32 ControllerTextCode(const QString& text, const QString& firmwareVersion);

} // namespace HubCommandSet
