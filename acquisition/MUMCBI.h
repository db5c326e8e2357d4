#pragma once
// The MCB connection library's error classes and the text of its last error.
#include <QString>
#include <QtGlobal>

class IMcbcio;

namespace MUMCBI {
constexpr qint32 MIOENONE = 0;
constexpr qint32 MIOEINVALID = 1;    // invalid detector handle or function parameter
constexpr qint32 MIOEMCB = 2;        // the detector rejected the command
constexpr qint32 MIOEIO = 3;         // communication or network error
constexpr qint32 MIOEMEM = 4;
constexpr qint32 MIOENOTAUTH = 5;
constexpr qint32 MIOEPROGRESS = 6;
constexpr qint32 MIOEINTR = 7;
constexpr qint32 MIOENOCONTEXT = 8;

// The text of an error class with its macro and micro codes.
QString ErrorText(qint32 errorClass, qint32 macro, qint32 micro);
// The text of the library's last error.
QString MIOErrorString(IMcbcio& lib);
// The detector's type text up to its first NUL (empty on failure).
QString MIOGetTypeEx(IMcbcio& lib, qint32 handle);
}
