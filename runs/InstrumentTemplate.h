#pragma once
// The instrument template (.tem): the acquisition presets, the positions, enables and shutter
// modes of the monochromators, the polariser and sample-turret positions, the pulsed LED
// settings, the TAC range and the coaxial delay, so a set-up can be brought back later.
//
// The file is single-byte text with CR LF line ends: two header lines, "Version:1", then one
// "<key>:<value>" line for each key of Keys() in that order. Reading fills this record from
// the whole file, and Problem() checks it whole, before the window applies anything: a file
// that stops early, has a line out of order or a value outside what the instrument takes
// changes nothing.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

class KeyValueFile;

struct InstrumentTemplate {
    // Arrays are indexed by device function from 1 (1 excitation monochromator, 2 and 3 the
    // emission monochromators; MopolPos i is the polariser of device function i + 3); index 0
    // is unused.
    float CardRT = 0.0f;
    qint32 CardPeak = 0;
    std::array<qint16, 4> MonoPos{};
    std::array<qint16, 4> MonoShutter{};
    std::array<bool, 4> MonoEnabled{};
    std::array<float, 4> MopolPos{};
    qint16 TurretPos = 0;
    qint32 BVRate = 0;
    qint16 BVDelay = 0;
    bool BVSyncInternal = false;
    qint16 TACRange = 0;
    qint32 TACMul = 0;   // a 16-bit value kept in a 32-bit field
    qint16 NsDelay = 0;

    // What a value of -1 means in a position, shutter or turret line: the device was not
    // registered (or had no shutter) where the template was saved; it is left as it is.
    static constexpr qint32 NotRegistered = -1;
    // The newest version this program reads.
    static constexpr double Version = 1.0;

    // The keys after "Version", in file order (CardRT ... NsDelay, 21 of them).
    static QStringList Keys();
    // The first header line (the company's name in it) and the second.
    static QString HeaderLine();
    static QString DoNotEditLine();
    // The whole file: header, version and one line per key; values holds the value texts in
    // the order of Keys().
    static QByteArray Compose(const QStringList& values);

    // Reads a template from an open file with readValue (the window's line reader), each
    // value converted to its field's type. False when the version is newer than this program
    // reads (nothing after it is read). Errors of the reader and of the conversions (13 not a
    // number, 6 out of the field's range) reach the caller.
    using ValueReader = std::function<QString(KeyValueFile& file, const QString& key)>;
    bool Read(KeyValueFile& file, const ValueReader& readValue);
    bool Read(KeyValueFile& file);

    // Empty when every value is one the instrument takes; otherwise what is wrong. Presets are
    // not negative and the real-time preset fits a whole number; a rate must
    // be one the LED source has; the TAC range code 1, 2 or 4 with a multiplier code 1, 2, 4,
    // 8 or 16 (or both 0: no TAC range was set); shutters 1-3, the turret 1-4 (or -1 for
    // either: not there when saved); the coaxial delay 0-95 ns, the LED delay 0-255 ns.
    QString Problem() const;
};
