// MTDC: the card's calibration file adjustcal.txt. The card's EEPROM holds nine adjustment
// bytes ("AB"), the channel-width word ("CT") and two correction curves of 4096 divisors
// ("CC1", "CC2", for the two shortest time ranges). The file is written from the card when a
// new board is seen and read back into the card and the driver at every connect, so that a
// user can also correct it by hand.
//
// Numbers are written in the C locale: the reader takes the leading number of each part and
// knows only '.' as the decimal point. A line the reader cannot use (an unknown curve, a
// channel outside 0-4095, a byte outside 0-255, a CT word whose low byte is 0) is logged and
// skipped; the rest of the file still applies.
#include "AppError.h"
#include "AppPaths.h"
#include "ITdcServer.h"
#include "MDebug.h"
#include "MGlobals.h"
#include "MTDC.h"
#include "OwnFileOpen.h"
#include "OwnFileRead.h"
#include "Vb.h"
#include <QFile>
#include <QRegularExpression>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

using MDebug::Log;

namespace {
// Bad lines logged one by one before the rest are only counted.
constexpr int kBadLinesLogged = 20;

// Whether the text starts with a number (what the reader takes as its value).
bool StartsWithNumber(const QString& part) {
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d|\\.\\d)"));
    return number.match(part).hasMatch();
}

// The leading number rounded down.
qint64 LeadingWhole(const QString& part) { return static_cast<qint64>(std::floor(Vb::Val(part))); }

// Far more than the file the card gives (about 200 KB), so a file edited by hand fits.
constexpr qint64 kCalibrationFileMaxBytes = 16 * 1024 * 1024;
}

QString MTDC::CalibrationFilePath() { return AppPaths::ProgramFolder() + QStringLiteral("/adjustcal.txt"); }

void MTDC::LoadData() {
    // Opened without waiting, and only a regular file is written: a named pipe at the file's
    // name would hold the connect for good, and a device is no file to keep the data in.
    const QString path = CalibrationFilePath();
    const OwnFileRead::Opened opened = OwnFileRead::OpenRegularFile(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT);
    if (opened.NotAFile) {
        Log(QStringLiteral("usbDAQ.LoadData: ") + path + QStringLiteral(" is not written: ") + OwnFileRead::NotAFileWords(opened.Stat.st_mode),
            MDebug::Warning);
        return;
    }
    const int fd = opened.Fd;
    QFile file;
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || !file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0 && !file.isOpen()) ::close(fd);
        Log(QStringLiteral("usbDAQ.LoadData: error loading data from hub"), MDebug::Information);
        return;
    }
    QByteArray text;
    auto line = [&](const QString& s) {
        text.append(s.toLatin1());
        text.append("\r\n");
    };
    try {
        if (!m_server) throw AppError(VbErr::ObjectError, QStringLiteral("MTDC"), QStringLiteral("not connected"));
        const QByteArray ab = m_server->ReadAdjustBytes();
        if (ab.size() < 9) throw AppError(VbErr::SubscriptOutOfRange, QStringLiteral("MTDC"), QStringLiteral("Subscript out of range"));
        QStringList bytes;
        for (int i = 0; i < 9; ++i) bytes << QString::number(static_cast<quint8>(ab.at(i)));
        line(QStringLiteral("AB: ") + bytes.join(QLatin1Char(' ')));
        line(QStringLiteral("CT: ") + QString::number(m_server->ReadCTWord()));
        for (qint32 curve = 1; curve <= 2; ++curve) {
            const std::vector<float> values = m_server->ReadCorrectionCurve(curve);
            if (values.size() < static_cast<size_t>(MaxChannels))
                throw AppError(VbErr::SubscriptOutOfRange, QStringLiteral("MTDC"), QStringLiteral("Subscript out of range"));
            const QString prefix = QStringLiteral("CC") + QString::number(curve) + QStringLiteral(": ");
            for (qint32 i = 0; i < MaxChannels; ++i)
                line(prefix + QString::number(i) + QLatin1Char(' ') + QString::number(static_cast<double>(values[static_cast<size_t>(i)]), 'g', 7));
        }
    } catch (const AppError&) {
        Log(QStringLiteral("usbDAQ.LoadData: error loading data from hub"), MDebug::Information);
    }
    // What was read before an error stays in the file.
    file.write(text);
    file.close();
}

void MTDC::Calibrate() {
    // Read without waiting, a regular file only and within a bound: a named pipe at the file's
    // name would hold the connect for good, a device would be read without end.
    const QString path = CalibrationFilePath();
    const OwnFileRead::Result read = OwnFileRead::Read(path, kCalibrationFileMaxBytes);
    if (read.What == OwnFileRead::Outcome::Missing) return;
    Log(QStringLiteral("usbDAQ.Calibrate: Loading data"), MDebug::Information);
    if (read.What != OwnFileRead::Outcome::Read) {
        Log(QStringLiteral("usbDAQ.Calibrate: cannot open ") + path +
                (read.What == OwnFileRead::Outcome::TooLarge ? QStringLiteral(": it is larger than 16 MB") : QStringLiteral(": ") + OwnFileRead::Why(read)),
            MDebug::Warning);
        return;
    }
    const QList<QByteArray> lines = read.Bytes.split('\n');

    std::array<std::vector<float>, 2> curves{std::vector<float>(MaxChannels, 0.0f), std::vector<float>(MaxChannels, 0.0f)};
    int bad = 0;
    auto reject = [&](int lineNumber, const QString& text) {
        if (++bad <= kBadLinesLogged)
            Log(QStringLiteral("usbDAQ.Calibrate: line ") + Vb::CStr(lineNumber) + QStringLiteral(" ignored: ") + text, MDebug::Warning);
    };
    auto send = [&](auto&& call) {
        if (!m_server) return;
        try {
            call(*m_server);
        } catch (const AppError& e) {
            Log(QStringLiteral("usbDAQ.Calibrate: ") + e.Description, MDebug::Warning);
        }
    };

    int lineNumber = 0;
    for (const QByteArray& raw : lines) {
        ++lineNumber;
        const QString text = QString::fromLatin1(raw).trimmed();
        const QString kind = text.left(2);
        if (kind == QStringLiteral("AB")) {
            const QStringList parts = text.mid(3).trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            QByteArray bytes;
            bool ok = parts.size() >= 9;
            for (int i = 0; ok && i < 9; ++i) {
                const qint64 v = StartsWithNumber(parts[i]) ? LeadingWhole(parts[i]) : -1;
                ok = v >= 0 && v <= 255;
                bytes.append(static_cast<char>(v));
            }
            if (!ok) {
                reject(lineNumber, text);
                continue;
            }
            send([&](ITdcServer& s) { s.LoadAdjustBytes(bytes); });
        } else if (kind == QStringLiteral("CT")) {
            const QString value = text.mid(3).trimmed();
            const double v = Vb::Val(value);
            const qint64 ct = static_cast<qint64>(v);
            // A low byte of 0 would divide by zero; a fraction or a value past a Long is no word.
            if (!StartsWithNumber(value) || v != std::floor(v) || ct < 1 || ct > 0x7FFFFFFF || (ct & 0xFF) == 0) {
                reject(lineNumber, text);
                continue;
            }
            send([&](ITdcServer& s) { s.LoadCTWord(static_cast<qint32>(ct)); });
            MGlobals::TDCBaseTCal = static_cast<float>(0.11574074074074074 * std::pow(2.0, static_cast<double>((ct & 0x700) / 256)) /
                                                       static_cast<double>(ct & 0xFF) / 3.0);
        } else if (kind == QStringLiteral("CC")) {
            const qint32 curve = text.size() > 2 ? text.at(2).digitValue() : -1;
            const int colon = text.indexOf(QLatin1Char(':'));
            const QStringList parts = colon < 0 ? QStringList() : text.mid(colon + 1).trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const qint64 channel = !parts.isEmpty() && StartsWithNumber(parts[0]) ? LeadingWhole(parts[0]) : -1;
            bool ok = (curve == 1 || curve == 2) && channel >= 0 && channel < MaxChannels && parts.size() >= 2;
            for (int i = 1; ok && i < parts.size(); ++i) ok = StartsWithNumber(parts[i]);
            if (!ok) {
                reject(lineNumber, text);
                continue;
            }
            for (int i = 1; i < parts.size(); ++i)
                curves[static_cast<size_t>(curve - 1)][static_cast<size_t>(channel)] = static_cast<float>(Vb::Val(parts[i]));
        }
        // Any other line (blank lines too) is not the card's.
    }
    if (bad > kBadLinesLogged)
        Log(QStringLiteral("usbDAQ.Calibrate: ") + Vb::CStr(bad - kBadLinesLogged) + QStringLiteral(" more lines ignored"), MDebug::Warning);
    m_curves = std::move(curves);
    Log(QStringLiteral("usbDAQ.Calibrate: Done"), MDebug::Information);
}
