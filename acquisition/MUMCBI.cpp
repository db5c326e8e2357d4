/*
 * Turns the MCB connection library's errors into text. ErrorText maps an error class to a fixed
 * message; for the class where the detector rejected a command (MIOEMCB), it looks up the macro
 * and micro codes in McbText and falls back to printing the raw numbers. MIOErrorString reads the
 * last class and codes from the library and passes them through. MIOGetTypeEx reads a detector's
 * type into a 20-byte buffer and cuts it at the first NUL.
 */
#include "MUMCBI.h"
#include "IMcbcio.h"

namespace MUMCBI {

namespace {
// Any pair not in the table gives an empty string, which ErrorText takes as the cue to print the
// numbers instead. Example: macro 129, micro 127 misses every case and the range test, so the
// result is empty.
QString McbText(qint32 macro, qint32 micro) {
    if (macro == 129) {
        switch (micro) {
        case 1: return QStringLiteral("Invalid Verb");
        case 2: return QStringLiteral("Invalid Noun");
        case 4: return QStringLiteral("Invalid Modifier");
        case 8: return QStringLiteral("Invalid Command Data");
        case 132: return QStringLiteral("Invalid Command");
        default:
            // Micro codes 128 to 131 become a parameter number from 1 to 4. Example: macro 129,
            // micro 130 gives "Invalid Data Value - 3".
            if (micro >= 128 && micro <= 131) return QStringLiteral("Invalid Data Value - ") + QString::number(micro - 127);
        }
    } else if (macro == 131) {
        switch (micro) {
        case 132: return QStringLiteral("Inumber of parameters");
        case 133: return QStringLiteral("Invlaid data (besides command data)");
        case 134: return QStringLiteral("Invlaid Segment number");
        case 135: return QStringLiteral("Not Allowed During acquisition");
        default:
            if (micro >= 128 && micro <= 131) return QStringLiteral("Invalid command parameter - ") + QString::number(micro - 127);
        }
    }
    return QString();
}
}

QString ErrorText(qint32 errorClass, qint32 macro, qint32 micro) {
    switch (errorClass) {
    case 0: return QStringLiteral("MIO Error 0");
    case 1: return QStringLiteral("Invalid Detector Handle");
    case 2: {
        const QString text = McbText(macro, micro);
        if (!text.isEmpty()) return QStringLiteral("MCB Reported Error -- ") + text;
        // Example: macro 5, micro 9 gives "MCB Reported Error --  Macro: 5  Micro: 9".
        return QStringLiteral("MCB Reported Error -- ") + QStringLiteral(" Macro: ") + QString::number(macro) + QStringLiteral("  Micro: ") +
               QString::number(micro);
    }
    case 3:
        // For the I/O class the code arrives in macro; any macro outside -5 to -1 gives an empty
        // text.
        switch (macro) {
        case -5: return QStringLiteral("Disk, OS or Other Error");
        case -4: return QStringLiteral("Too Many Open Detectors");
        case -3: return QStringLiteral("Detector Communcation Error");
        case -2: return QStringLiteral("Detector Communication Timeout");
        case -1: return QStringLiteral("Detector Communcation Broken");
        default: return QString();
        }
    case 4: return QStringLiteral("Detector I/O Memory Allocation Error");
    case 5: return QStringLiteral("Authorization or Password Failure");
    case 6: return QStringLiteral("Detector I/O Already in Progress");
    case 7: return QStringLiteral("Detector Call Interrupted");
    case 8: return QStringLiteral("MCBCIO Call Before MIOStartup or after MIOCleanup");
    default: return QString();
    }
}

QString MIOErrorString(IMcbcio& lib) {
    qint32 macro = 0, micro = 0;
    // The class is the return value; the codes come back through the references.
    const qint32 errorClass = lib.MIOGetLastError(macro, micro);
    return ErrorText(errorClass, macro, micro);
}

QString MIOGetTypeEx(IMcbcio& lib, qint32 handle) {
    QByteArray buffer(20, '\0');
    // A zero return counts as failure and gives an empty string.
    if (lib.MIOGetTypeEx(handle, buffer, 20) == 0) return QString();
    const qsizetype nul = buffer.indexOf('\0');
    // If the 20 bytes hold no NUL, the whole buffer is used.
    return QString::fromLatin1(nul < 0 ? buffer : buffer.left(nul));
}

}
