#pragma once
// The MCB connection library through which the Trump card is driven, as the program calls it.
// The card is commanded with text commands ("START", "SHOW_ACTIVE", "SET_TRUE_PRESET 500")
// sent through MIOComm on an open detector; the answer is a response text and, through
// MIOGetLastError, an error class with a macro and a micro code (the status of the command).
// Histograms are read with MIOGetData. The library must be started (MIOStartup) before any
// other call and cleaned up after; startups and clean-ups pair up.
//
// No maker's library exists on this platform: McbcioFactory makes the simulated MCB unless a
// test installed another library.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

class IMcbcio {
public:
    virtual ~IMcbcio() = default;

    virtual bool MIOStartup() = 0;
    virtual void MIOCleanup() = 0;
    // A handle, 0 when the detector cannot be opened.
    virtual qint32 MIOOpenDetector(qint32 detector, const QString& user, const QString& password) = 0;
    virtual bool MIOIsDetector(qint32 handle) = 0;
    virtual void MIOCloseDetector(qint32 handle) = 0;
    // Sends one command; 1 on success. The response text goes into `response` (at most
    // `responseLength` characters, NUL-terminated), its length into `length`.
    virtual qint32 MIOComm(qint32 handle, const QString& command, const QString& user, const QString& password, qint32 responseLength,
                           QByteArray& response, qint32& length) = 0;
    // The error class of the last call (0 none), with its macro and micro codes.
    virtual qint32 MIOGetLastError(qint32& macro, qint32& micro) = 0;
    // Reads `count` channels from `first` into buffer[0 ..]; non-zero on success. The data mask
    // keeps the counts of a channel word, the ROI mask its region-of-interest flag.
    virtual qint32 MIOGetData(qint32 handle, qint32 first, qint32 count, qint32* buffer, qint32& returned, quint32& dataMask,
                              quint32& roiMask, const QString& password) = 0;
    virtual qint32 MIOGetDetLength(qint32 handle) = 0;
    // The detector's type text into the buffer (at most `size` characters); non-zero on success.
    virtual qint32 MIOGetTypeEx(qint32 handle, QByteArray& buffer, qint32 size) = 0;
};

namespace McbcioFactory {
using Factory = std::function<std::unique_ptr<IMcbcio>()>;
// Installs the library the next card opens (an empty factory restores the simulated MCB).
void Install(Factory factory);
std::unique_ptr<IMcbcio> Create();
}
