// The pulsed LED source on the hub: repetition rate, sync delay, sync source, output, and the
// password that guards switching the output on.
#include "CKVHub.h"
#include "CKVHubSettings.h"
#include "HubCommandSet.h"
#include "MDebug.h"
#include "Prompt.h"
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

using namespace HubSettings;

namespace {

// Pairs a repetition rate in Hz with the code byte that BVRATE sends for it.
struct RateRow {
    qint32 Hz;
    qint32 Code;
};

// Only these seven rates are accepted. Any other rate makes BVRateCode return -1.
const RateRow kRates[] = {{1000000, 0}, {500000, 2}, {250000, 1}, {100000, 32}, {50000, 34}, {25000, 33}, {10000, 16}};

// The password is kept as "pbkdf2-sha256$<iterations>$<salt>$<key>" (base64 salt and key).
const QString kHashTag = QStringLiteral("pbkdf2-sha256");
// This is the PBKDF2 work factor written into each new hash. A check uses the count stored in the
// hash itself, so older hashes still verify.
constexpr int kIterations = 100000;
constexpr int kKeyBytes = 32;

// Produces kKeyBytes bytes from the UTF-8 form of the password.
QByteArray Derive(const QString& password, const QByteArray& salt, int iterations) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, kKeyBytes);
}

// Takes 16 salt bytes from the system random generator and joins tag, iterations, salt and key
// with '$'. Base64 never contains '$', so the four fields split back cleanly.
QString HashPassword(const QString& password) {
    QByteArray salt(16, '\0');
    for (char& c : salt) c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return QStringList{kHashTag, QString::number(kIterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(Derive(password, salt, kIterations).toBase64())}
        .join(QLatin1Char('$'));
}

// Any non-empty stored value that lacks this prefix is taken to be clear text.
bool IsHashed(const QString& stored) { return stored.startsWith(kHashTag + QLatin1Char('$')); }

// The stored password, hashed in place when it is still a clear text (a configuration file
// carries the installed word in the clear).
QString StoredPassword() {
    // An empty stored value means no password is set, and it is returned unchanged.
    const QString stored = Get(Brevita, QStringLiteral("Password"), QString());
    if (stored.isEmpty() || IsHashed(stored)) return stored;
    const QString hashed = HashPassword(stored);
    // The program's own record of a word the user did not change: a settings file that cannot
    // keep it holds it for the run, and only the log says so (without the hash).
    SaveRecord(Brevita, QStringLiteral("Password"), hashed);
    MDebug::Log(QStringLiteral("CKVHub.BVPassword: the stored password is now kept as a hash"));
    return hashed;
}

// Every byte pair is looked at even after a difference is found. For equal lengths, the time taken
// therefore does not depend on where the keys differ.
bool SameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

// A linear search through kRates; an unlisted rate gives -1.
qint32 CKVHub::BVRateCode(qint32 rate) {
    for (const RateRow& r : kRates)
        if (r.Hz == rate) return r.Code;
    return -1;
}

// 1000000 gives "1MHz". Other rates are shown in kHz by integer division, so 250000 gives
// "250KHz".
QString CKVHub::BVRateText(qint32 rate) {
    if (rate == 1000000) return QStringLiteral("1MHz");
    return QString::number(rate / 1000) + QStringLiteral("KHz");
}

QString CKVHub::GetBVRateStr() { return BVRateText(m_bvRate); }

// The order of steps is: validate, send, test the echo, test for no answer, and only then update
// the display, m_bvRate and the saved Rate. A rejected rate, a collision or an unanswered command
// returns false and leaves all three unchanged. A mismatched echo still carries on.
bool CKVHub::SetBVRate(qint32 lRate) {
    const qint32 code = BVRateCode(lRate);
    if (code < 0) {
        MDebug::Log(QStringLiteral("CKVHub.[Let].BVRate: Case Else, lRate = %1").arg(lRate), MDebug::Critical);
        Ui::Prompt::Current().MsgBox(QStringLiteral("The LED source cannot run at %1 Hz; its rate was not changed.").arg(lRate),
                                     Ui::Exclamation, QStringLiteral("Kestrova Hub"));
        return false;
    }
    // The rate goes to the hub as its single code byte, not as a number of Hz.
    sRet = Send(HubCommandSet::BVRATE, HubCommandSet::Bytes({code}), 1, HubCommandSet::TimeoutDefault);
    if (CheckEcho(QStringLiteral("[Let].BVRate"), QStringLiteral("'")) == Echo::Collision) return false;
    if (NotTaken(QStringLiteral("[Let].BVRate"), QStringLiteral("Brevita frequency not set to ") + BVRateText(lRate))) return false;
    const QString text = QStringLiteral("Brevita frequency set to ") + BVRateText(lRate);
    MsgPrint(text, true);
    m_bvRate = lRate;
    Save(Brevita, QStringLiteral("Rate"), lRate);
    MDebug::Log(QStringLiteral("CKVHub.[Let].BVRate: ") + text);
    if (fHubWasReset) ResetHub();
    return true;
}

// The delay travels as one parameter byte, so values outside 0 to 255 are logged and never sent.
void CKVHub::SetBVDelay(qint32 delayValue) {
    if (delayValue < 0 || delayValue > 255) {
        MDebug::Log(QStringLiteral("CKVHub.[Let].BVDelay: delay %1 is outside 0-255, not sent").arg(delayValue), MDebug::Warning);
        return;
    }
    sRet = Send(HubCommandSet::BVDELAY, HubCommandSet::Bytes({delayValue}), 1, HubCommandSet::TimeoutDefault);
    if (CheckEcho(QStringLiteral("[Let].BVDelay"), QStringLiteral("(")) == Echo::Collision) return;
    if (NotTaken(QStringLiteral("[Let].BVDelay"), QStringLiteral("Brevita delays not set to %1ns").arg(delayValue))) return;
    const QString text = QStringLiteral("Brevita delays set to %1ns").arg(delayValue);
    MsgPrint(text, true);
    m_bvDelay = delayValue;
    Save(Brevita, QStringLiteral("Delay"), delayValue);
    MDebug::Log(QStringLiteral("CKVHub.[Let].BVDelay: ") + text);
    if (fHubWasReset) ResetHub();
}

// Sends 1 for internal sync and 0 for external. m_bvSyncInternal and the saved setting change only
// after the echo test and the answer test pass.
void CKVHub::SetBVSyncInternal(bool fInternal) {
    sRet = Send(HubCommandSet::BVSYNC, HubCommandSet::Bytes({fInternal ? 1 : 0}), 1, HubCommandSet::TimeoutDefault);
    const QString truth = fInternal ? QStringLiteral("True") : QStringLiteral("False");
    if (CheckEcho(QStringLiteral("[Let].BVSyncInternal"), QStringLiteral("."), QStringLiteral("fInternal=") + truth) ==
        Echo::Collision)
        return;
    if (NotTaken(QStringLiteral("[Let].BVSyncInternal"),
                 QStringLiteral("Brevita sync not set to ") + (fInternal ? QStringLiteral("internal") : QStringLiteral("external"))))
        return;
    const QString text = QStringLiteral("Brevita sync set to ") + (fInternal ? QStringLiteral("internal") : QStringLiteral("external"));
    MsgPrint(text, true);
    m_bvSyncInternal = fInternal;
    Save(Brevita, QStringLiteral("SyncInternal"), fInternal);
    MDebug::Log(QStringLiteral("CKVHub.[Let].BVSyncInternal: ") + text);
    if (fHubWasReset) ResetHub();
}

// Without the Brevita board the output is recorded as off and nothing is sent. After a comms
// failure the last known state is returned without testing the echo.
bool CKVHub::SwitchBVPower(bool on) {
    if (!m_brevitaPresent) {
        m_bvPowerOn = false;
        return false;
    }
    sRet = Send(HubCommandSet::BVPOWER, HubCommandSet::Bytes({on ? 1 : 0}), 1, HubCommandSet::TimeoutDefault);
    if (fCommsDisabled) {
        MDebug::Log(QStringLiteral("CKVHub.BVPowerOn: detected comms failure, aborting further comms"));
        return m_bvPowerOn;
    }
    const QString truth = on ? QStringLiteral("True") : QStringLiteral("False");
    const Echo echo = CheckEcho(QStringLiteral("[Let].BVPowerOn"), QStringLiteral("-"), QStringLiteral("fIsOn=") + truth);
    if (echo == Echo::Collision) return m_bvPowerOn;
    // Not answered as asked: the output is taken to be as the program last knew it, and the
    // display and the status line say so (an unanswered switch-off of an output that was off
    // must not read as on).
    const bool state = echo == Echo::Match ? on : m_bvPowerOn;
    const QString text = QStringLiteral("Brevita power is ") + (state ? QStringLiteral("on") : QStringLiteral("off"));
    // During shutdown no clear timer is started, so the message is left on the display.
    MsgPrint(text, !fShuttingDown);
    m_bvPowerOn = state;
    // The status line is refreshed only in normal running, not while initialising or shutting
    // down.
    if (!fInitialising && !fShuttingDown) ShowStatus();
    SaveRecord(Brevita, QStringLiteral("PowerOn"), state);
    MDebug::Log(QStringLiteral("CKVHub.[Let].BVPowerOn: ") + text);
    if (fHubWasReset) ResetHub();
    return state;
}

// A stored clear-text word is hashed in place as a side effect of this check.
bool CKVHub::HasBVPassword() const { return !StoredPassword().isEmpty(); }

// With no password stored, any typed word is accepted. A stored value that does not split into
// exactly four parts with a positive iteration count rejects every word.
bool CKVHub::CheckBVPassword(const QString& typed) const {
    const QString stored = StoredPassword();
    if (stored.isEmpty()) return true;
    const QStringList parts = stored.split(QLatin1Char('$'));
    bool ok = false;
    // The salt and key are parts 2 and 3; part 0, the tag, is not looked at here.
    const int iterations = parts.size() == 4 ? parts[1].toInt(&ok) : 0;
    if (!ok || iterations <= 0) {
        MDebug::Log(QStringLiteral("CKVHub.BVPassword: the stored password cannot be read"), MDebug::Warning);
        return false;
    }
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray key = QByteArray::fromBase64(parts[3].toLatin1());
    // The typed word is derived with the stored salt and iteration count and compared with the
    // stored key.
    return SameBytes(Derive(typed, salt, iterations), key);
}

// An empty password is saved as an empty value, which HasBVPassword and CheckBVPassword treat as
// no password at all.
void CKVHub::SetBVPassword(const QString& password) {
    Save(Brevita, QStringLiteral("Password"), password.isEmpty() ? QString() : HashPassword(password));
}
