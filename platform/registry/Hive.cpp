#include "Hive.h"
#include "FileMoves.h"
#include "OwnFileRead.h"
#include "RegConstants.h"
#include "Registry.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QFileInfo>
#include <QTime>
#include <QUrl>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace Reg {

namespace {

const QByteArray kHeader = QByteArrayLiteral("KestrovaRegistryHive");
constexpr int kFormatVersion = 1;
const QByteArray kTrailer = QByteArrayLiteral("End");
// Characters left readable in names; never space, '"', '\' or '%'.
const QByteArray kReadable = QByteArrayLiteral("!$&'()*+,;=:@[]{}#/<>^`|");
// A writer waits its turn at most this long: each turn is one short write, so only a process
// that hangs or is stopped while it holds the lock makes it run out, and the user is not kept
// waiting on it longer than this.
constexpr std::chrono::milliseconds kDefaultLockPatience{5000};
constexpr auto kLockPoll = std::chrono::milliseconds(1);
// How often the waiting thread hands the layer above a pass of its own.
constexpr auto kLockPassInterval = std::chrono::milliseconds(15);

std::atomic<qint64> s_lockPatienceMs{kDefaultLockPatience.count()};
std::atomic<qint64> s_lockWaits{0};
std::atomic<quint64> s_fileReads{0};
QMutex s_beforeReplaceMutex;
std::function<void()> s_beforeReplace;
std::function<int()> s_writeFault;
QMutex s_lockPassMutex;
std::function<void()> s_lockPass;

// Who holds the lock byte, when that can be told ("KVConfigurator, process 4711"); empty when
// not. A holder that takes the byte as the process's own lock is known to the system by its
// process, named by the system's name of it; one that takes it as an open file's lock (as every
// writer of these hives does) is known only by the record it wrote into the lock file:
// "<process id> <program>". A record is believed only while its process lives and is not this
// one: this program's writes leave their record behind, and a holder that writes none (or has
// gone) must not be taken for this program itself.
QString LockHolder(int fd, off_t byte) {
    const qint64 self = static_cast<qint64>(::getpid());
    struct flock held {};
    held.l_type = F_WRLCK;
    held.l_whence = SEEK_SET;
    held.l_start = byte;
    held.l_len = 1;
    const qint64 owner = ::fcntl(fd, F_OFD_GETLK, &held) == 0 && held.l_type != F_UNLCK && held.l_pid > 0 ? held.l_pid : 0;
    if (owner == self) return QString();

    char buffer[256] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    const QString record = n > 0 ? QString::fromUtf8(buffer, n).trimmed() : QString();
    const qsizetype space = record.indexOf(QLatin1Char(' '));
    bool ok = false;
    const qint64 pid = space > 0 ? record.left(space).toLongLong(&ok) : 0;
    const bool recorded = ok && pid > 0 && pid != self && (owner == 0 || owner == pid) &&
                          (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
    if (recorded) return record.mid(space + 1).trimmed() + QStringLiteral(", process ") + QString::number(pid);
    if (owner == 0) return QString();
    QFile comm(QStringLiteral("/proc/%1/comm").arg(owner));
    const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
    return (name.isEmpty() ? QString() : name + QStringLiteral(", ")) + QStringLiteral("process ") + QString::number(owner);
}

// A quoted, percent-encoded token; false when malformed.
bool DecodeName(QByteArrayView token, QString& name) {
    if (token.size() < 2 || !token.startsWith('"') || !token.endsWith('"')) return false;
    const QByteArrayView inner = token.sliced(1, token.size() - 2);
    bool encoded = false;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        if (c == '"' || c == ' ' || static_cast<unsigned char>(c) < 0x20) return false;
        if (c == '%') {
            if (i + 2 >= inner.size()) return false;
            if (!isxdigit(static_cast<unsigned char>(inner[i + 1])) || !isxdigit(static_cast<unsigned char>(inner[i + 2])))
                return false;
            encoded = true;
        }
    }
    name = encoded ? QString::fromUtf8(QByteArray::fromPercentEncoding(inner.toByteArray())) : QString::fromUtf8(inner);
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool DecodeHex(QByteArrayView token, QByteArray& data) {
    if (!token.startsWith(':')) return false;
    const QByteArrayView hex = token.sliced(1);
    if (hex.size() % 2 != 0) return false;
    data.resize(hex.size() / 2);
    char* out = data.data();
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        *out++ = static_cast<char>((high << 4) | low);
    }
    return true;
}

// The line's parts between single spaces, as QByteArray::split(' ') gives them; at most `max`
// (a line with more reads as one of max + 1 parts, which no caller accepts).
qsizetype SplitSpaces(QByteArrayView line, QByteArrayView* parts, qsizetype max) {
    qsizetype count = 0, start = 0;
    for (;;) {
        const qsizetype space = line.indexOf(' ', start);
        if (count == max) return max + 1;
        parts[count++] = line.sliced(start, (space < 0 ? line.size() : space) - start);
        if (space < 0) return count;
        start = space + 1;
    }
}

// Straight into the text, which grows in place: no line is made on its own first.
void AppendHex(const QByteArray& data, QByteArray& out) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const qsizetype at = out.size();
    out.resize(at + data.size() * 2);
    char* hex = out.data() + at;
    for (const char c : data) {
        const auto byte = static_cast<unsigned char>(c);
        *hex++ = kDigits[byte >> 4];
        *hex++ = kDigits[byte & 0xF];
    }
}

// The characters below 0x80 that go into the text as they are (the rest are percent-encoded),
// looked up rather than worked out: every name of a write is looked at twice (its length, then
// its text).
const std::array<bool, 0x80> kUnencoded = [] {
    std::array<bool, 0x80> table{};
    for (int u = 0; u < 0x80; ++u)
        table[static_cast<size_t>(u)] =
            std::isalnum(u) || u == '-' || u == '.' || u == '_' || u == '~' || kReadable.contains(static_cast<char>(u));
    return table;
}();

bool Unencoded(ushort u) { return u < 0x80 && kUnencoded[u]; }

int DecimalDigits(quint32 n) {
    int digits = 1;
    for (; n >= 10; n /= 10) ++digits;
    return digits;
}

bool PlainName(const QString& name) {
    for (const QChar c : name)
        if (!Unencoded(c.unicode())) return false;
    return true;
}

// The length of the name percent-encoded as QUrl::toPercentEncoding(name, kReadable) gives it.
qsizetype EncodedSize(const QString& name) {
    if (PlainName(name)) return name.size();
    qsizetype n = 0;
    for (const char c : name.toUtf8()) n += Unencoded(static_cast<unsigned char>(c)) ? 1 : 3;
    return n;
}

void AppendName(const QString& name, QByteArray& out) {
    out += '"';
    // Most names need no encoding: their characters go in as they are.
    if (PlainName(name)) {
        for (const QChar c : name) out += static_cast<char>(c.unicode());
    } else {
        out += QUrl::toPercentEncoding(name, kReadable);
    }
    out += '"';
}

// The length of the value lines SerializeValues writes for the key.
qsizetype ValuesSize(const HiveKey& key) {
    qsizetype n = 0;
    // V "name" type :hex
    for (const HiveValue& v : key.Values()) n += 2 + 2 + EncodedSize(v.Name) + 3 + DecimalDigits(v.Type) + 2 * v.Data.size() + 1;
    return n;
}

void SerializeValues(const HiveKey& key, QByteArray& out) {
    char number[16];
    for (const HiveValue& v : key.Values()) {
        out += "V ";
        AppendName(v.Name, out);
        const int n = std::snprintf(number, sizeof number, " %u :", static_cast<unsigned>(v.Type));
        out.append(number, n);
        AppendHex(v.Data, out);
        out += '\n';
    }
}

// Visits every key below `root` depth first without recursion, one frame a level: `visit(sub,
// parentPathSize)` answers the length of the sub-key's path, which its own sub-keys are given.
template <class Visit>
void WalkKeys(const HiveKey& root, Visit visit) {
    struct Level {
        const HiveKey* key;
        std::map<QString, std::unique_ptr<HiveKey>>::const_iterator next;
        qsizetype pathSize;
    };
    std::vector<Level> levels{{&root, root.SubKeys.begin(), 0}};
    while (!levels.empty()) {
        Level& top = levels.back();
        if (top.next == top.key->SubKeys.end()) {
            levels.pop_back();
            continue;
        }
        const HiveKey& sub = *top.next->second;
        ++top.next;
        const qsizetype pathSize = visit(sub, top.pathSize);
        levels.push_back({&sub, sub.SubKeys.begin(), pathSize});
    }
}

// A key's line is written when it has values or ends a chain (the reader makes the keys on the
// way to it), so a chain of keys costs its path once, not once per level.
bool HasKeyLine(const HiveKey& key) { return !key.Values().empty() || key.SubKeys.empty(); }

// The length of the text SerializeTree writes, walked as it walks the tree: the text is then
// made in one buffer of that size instead of one grown value by value, which a file of tens of
// megabytes outgrows again and again.
qsizetype TreeSize(const HiveKey& root) {
    qsizetype n = 5 + ValuesSize(root);   // K ""\n
    WalkKeys(root, [&n](const HiveKey& sub, qsizetype parentPathSize) {
        const qsizetype pathSize = parentPathSize + (parentPathSize > 0 ? 1 : 0) + EncodedSize(sub.Name);
        if (HasKeyLine(sub)) n += 5 + pathSize + ValuesSize(sub);
        return pathSize;
    });
    return n;
}

// The path is grown and cut back on the way down and up.
void SerializeTree(const HiveKey& root, QByteArray& out) {
    QByteArray path;
    out += "K \"\"\n";
    SerializeValues(root, out);
    WalkKeys(root, [&path, &out](const HiveKey& sub, qsizetype parentPathSize) {
        path.truncate(parentPathSize);
        if (!path.isEmpty()) path += '\\';
        path += QUrl::toPercentEncoding(sub.Name, kReadable);
        if (HasKeyLine(sub)) {
            out += "K \"";
            out += path;
            out += "\"\n";
            SerializeValues(sub, out);
        }
        return path.size();
    });
}

// The hive lock, taken in turn. The lock file holds two byte locks: the queue (byte 0) and
// the hive (byte 1). A writer takes the queue, then the hive, and gives the queue back as soon
// as it holds the hive; so while one writer holds the hive, the next one already holds the
// queue, and the first cannot take the hive again before it: under any load two writers
// alternate, and none waits longer than the writes queued before it. Open-file-description
// locks belong to this open file, not to the process: two registries of one process exclude
// each other too, and a writer that dies drops its locks with its files.
class TurnLock {
public:
    explicit TurnLock(const QString& path) {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0) {
            m_result = (errno == EACCES || errno == EPERM || errno == EROFS) ? ERROR_ACCESS_DENIED : ERROR_REGISTRY_IO_FAILED;
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + LockWait::Patience();
        m_nextPass = std::chrono::steady_clock::now() + kLockPassInterval;
        if (!Take(kQueueByte, deadline)) return;
        const bool held = Take(kHiveByte, deadline);
        Give(kQueueByte);
        if (!held) return;
        m_result = ERROR_SUCCESS;
        // Tells a writer that waits in vain whom it waits for.
        const QByteArray record = QByteArray::number(static_cast<qint64>(::getpid())) + ' ' +
                                  QCoreApplication::applicationName().toUtf8() + '\n';
        if (::ftruncate(m_fd, 0) == 0 && ::pwrite(m_fd, record.constData(), record.size(), 0) < 0) {
            // Nothing to do: the record is a courtesy to other writers.
        }
    }
    ~TurnLock() {
        if (m_fd >= 0) ::close(m_fd);  // closing drops both byte locks
    }
    TurnLock(const TurnLock&) = delete;
    TurnLock& operator=(const TurnLock&) = delete;
    long Result() const { return m_result; }
    // Who held the lock when the wait gave up ("KVConfigurator, process 4711"), when known.
    const QString& Holder() const { return m_holder; }

private:
    static constexpr off_t kQueueByte = 0;
    static constexpr off_t kHiveByte = 1;

    bool Set(off_t byte, short type) {
        struct flock fl {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = byte;
        fl.l_len = 1;
        return ::fcntl(m_fd, F_OFD_SETLK, &fl) == 0;
    }
    // Polled rather than blocking in the kernel, so the wait has an end. On the steady clock, not
    // the program's: the holder is another process, and a test's clock that stands still would
    // never end the wait.
    bool Take(off_t byte, std::chrono::steady_clock::time_point deadline) {
        while (!Set(byte, F_WRLCK)) {
            if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
                m_result = ERROR_REGISTRY_IO_FAILED;
                return false;
            }
            if (!m_waited) {
                m_waited = true;
                ++s_lockWaits;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                m_holder = LockHolder(m_fd, byte);
                return false;
            }
            if (now >= m_nextPass) {
                RunPass();
                m_nextPass = std::chrono::steady_clock::now() + kLockPassInterval;
            }
            std::this_thread::sleep_for(kLockPoll);
        }
        return true;
    }
    static void RunPass() {
        std::function<void()> pass;
        {
            QMutexLocker locker(&s_lockPassMutex);
            pass = s_lockPass;
        }
        if (pass) pass();
    }
    void Give(off_t byte) { Set(byte, F_UNLCK); }

    int m_fd = -1;
    long m_result = ERROR_LOCK_VIOLATION;
    QString m_holder;
    bool m_waited = false;   // counted once among the waits (LockWait::Waits)
    std::chrono::steady_clock::time_point m_nextPass;
};

// Why a settings file is not read at all.
QString TooLargeForAHive(qint64 bytes) {
    return QStringLiteral("it holds %1 bytes, more than the %2 a settings file may hold").arg(bytes).arg(MaxHiveFileBytes);
}

// A folder whose owner-write bit is off stands for a user without write access to it, as a
// hive file's own bit does (whoever runs the program); a folder this user may not write refuses
// too. A hive is written through a new file in its folder, so either stops every write. A
// folder not there yet refuses nothing: the first write makes it.
bool FolderRefusesWrites(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) return false;
    return !(st.st_mode & S_IWUSR) || ::access(path.constData(), W_OK) != 0;
}

// Why a folder that refuses writes refuses them, in the user's words: a disk mounted to be
// read only refuses everyone alike, which no permission of the user's would change.
QString FolderRefusal(const QString& folder) {
    struct statvfs fs {};
    const QString shown = QDir::toNativeSeparators(folder);
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY))
        return QStringLiteral("the settings folder ") + shown + QStringLiteral(" is on a disk that may only be read");
    return QStringLiteral("you may not write in the settings folder ") + shown;
}

// The process's file-creation mask, read without changing it (umask() would, for a moment, for
// every thread).
mode_t CurrentUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("Umask:")) continue;
            bool ok = false;
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok) return static_cast<mode_t>(mask);
        }
    }
    return 022;
}

} // namespace

std::chrono::milliseconds LockWait::Patience() { return std::chrono::milliseconds(s_lockPatienceMs.load()); }

void LockWait::SetPatience(std::chrono::milliseconds patience) { s_lockPatienceMs = patience.count(); }

qint64 LockWait::Waits() { return s_lockWaits.load(); }

void LockWait::SetPass(std::function<void()> pass) {
    QMutexLocker locker(&s_lockPassMutex);
    s_lockPass = std::move(pass);
}

HiveKey::~HiveKey() {
    std::vector<std::unique_ptr<HiveKey>> pending;
    for (auto& [folded, sub] : SubKeys) pending.push_back(std::move(sub));
    SubKeys.clear();
    while (!pending.empty()) {
        std::unique_ptr<HiveKey> key = std::move(pending.back());
        pending.pop_back();
        for (auto& [folded, sub] : key->SubKeys) pending.push_back(std::move(sub));
        key->SubKeys.clear();
    }
}

QString HiveKey::Fold(const QString& name) {
    QString folded = name;
    for (QChar& c : folded) c = c.toUpper();
    return folded;
}

HiveKey* HiveKey::SubKey(const QString& name) const {
    auto it = SubKeys.find(Fold(name));
    return it == SubKeys.end() ? nullptr : it->second.get();
}

bool HiveKey::SameName(QStringView a, QStringView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && a[i].toUpper() != b[i].toUpper()) return false;
    return true;
}

namespace {
// FNV-1a over the upper-case form, one character for one, as Fold makes it.
size_t FoldedHash(QStringView name) {
    quint64 h = 14695981039346656037ull;
    for (const QChar c : name) {
        h ^= c.toUpper().unicode();
        h *= 1099511628211ull;
    }
    return static_cast<size_t>(h ^ (h >> 29));
}
} // namespace

size_t HiveKey::Slot(QStringView name) const {
    const size_t mask = m_index.size() - 1;
    for (size_t slot = FoldedHash(name) & mask;; slot = (slot + 1) & mask) {
        const quint32 place = m_index[slot];
        if (place == kNoValue || SameName(m_values[place].Name, name)) return slot;
    }
}

void HiveKey::Reindex() {
    size_t size = 16;
    while (size < 2 * m_values.size() + 2) size *= 2;
    m_index.assign(size, kNoValue);
    for (size_t i = 0; i < m_values.size(); ++i) m_index[Slot(m_values[i].Name)] = static_cast<quint32>(i);
}

HiveValue* HiveKey::Value(const QString& name) {
    if (m_index.empty()) return nullptr;
    const quint32 place = m_index[Slot(name)];
    return place == kNoValue ? nullptr : &m_values[place];
}

const HiveValue* HiveKey::Value(const QString& name) const {
    return const_cast<HiveKey*>(this)->Value(name);
}

bool HiveKey::AddValue(HiveValue value) {
    if (Value(value.Name)) return false;
    m_values.push_back(std::move(value));
    if (m_index.size() < 2 * m_values.size() + 2) {
        Reindex();
    } else {
        m_index[Slot(m_values.back().Name)] = static_cast<quint32>(m_values.size() - 1);
    }
    return true;
}

bool HiveKey::PutValue(const QString& name, quint32 type, const QByteArray& data) {
    if (HiveValue* v = Value(name)) {
        if (v->Type == type && v->Data == data) return false;
        v->Type = type;
        v->Data = data;
        return true;
    }
    return AddValue(HiveValue{name, type, data});
}

bool HiveKey::RemoveValue(const QString& name) {
    const HiveValue* found = Value(name);
    if (!found) return false;
    m_values.erase(m_values.begin() + (found - m_values.data()));
    // The values after it moved up by one.
    Reindex();
    return true;
}

void HiveKey::ClearValues() {
    m_values.clear();
    m_index.clear();
}

bool Hive::Identity::operator==(const Identity& o) const {
    return Exists == o.Exists && Device == o.Device && Inode == o.Inode && Size == o.Size &&
           MTimeSec == o.MTimeSec && MTimeNsec == o.MTimeNsec && CTimeSec == o.CTimeSec && CTimeNsec == o.CTimeNsec;
}

Hive::Hive(QString filePath) : m_path(std::move(filePath)), m_root(std::make_unique<HiveKey>()) {}

Hive::~Hive() { KeepOpen(-1); }

void Hive::KeepOpen(int fd) {
    if (m_keptFd >= 0) ::close(m_keptFd);
    m_keptFd = fd;
}

quint64 Hive::FileReads() { return s_fileReads.load(); }

void Hive::SetBeforeReplace(std::function<void()> hook) {
    QMutexLocker locker(&s_beforeReplaceMutex);
    s_beforeReplace = std::move(hook);
}

void Hive::SetWriteFault(std::function<int()> fault) {
    QMutexLocker locker(&s_beforeReplaceMutex);
    s_writeFault = std::move(fault);
}

Hive::Identity Hive::IdentityOf(const struct stat& st) {
    Identity id;
    id.Exists = true;
    id.Device = st.st_dev;
    id.Inode = st.st_ino;
    id.Size = st.st_size;
    id.MTimeSec = st.st_mtim.tv_sec;
    id.MTimeNsec = st.st_mtim.tv_nsec;
    id.CTimeSec = st.st_ctim.tv_sec;
    id.CTimeNsec = st.st_ctim.tv_nsec;
    id.Mode = st.st_mode;
    return id;
}

Hive::Identity Hive::StatPath(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return Identity{};
    return IdentityOf(st);
}

void Hive::Load() {
    m_root = std::make_unique<HiveKey>();
    m_damaged = false;
    m_damage.clear();
    m_unreadable = false;
    m_identity = Identity{};
    m_loaded = true;

    // What this run changed and the file does not hold yet stays as it was made, on a file as
    // read or on none yet (a first write that failed).
    const auto reapplyPending = [this] {
        for (const Change& change : m_pending) {
            bool changed = false;
            change(*m_root, changed);
        }
    };
    // The open never waits and only a regular file is read, never past the bound: a named pipe
    // at the file's name would hold the program in the open for good, and a link to a device
    // would be read without end. Such a file, and a folder or a socket there, is told as a
    // damaged one: no settings can be read from it nor written to it, and kept aside it makes
    // room for fresh settings.
    OwnFileRead::Result read = OwnFileRead::Read(m_path, MaxHiveFileBytes, true);
    if (read.What == OwnFileRead::Outcome::Missing) {
        ReadBeforeAgain();
        reapplyPending();
        return;
    }
    if (read.What == OwnFileRead::Outcome::Failed) {
        m_unreadable = true;
        m_identity = StatPath(m_path);
        return;
    }
    // Identity and contents from the same open file, so a replacement between the two
    // cannot pair new contents with an old identity.
    m_identity = IdentityOf(read.Stat);
    if (read.What == OwnFileRead::Outcome::NotAFile) {
        m_damaged = true;
        m_damage = QStringLiteral("it is ") + OwnFileRead::Kind(read.Stat.st_mode) + QStringLiteral(", not a settings file");
        return;
    }
    KeepOpen(read.Fd);
    if (read.What == OwnFileRead::Outcome::TooLarge) {
        // Not read at all: no settings file of this program grows so large.
        m_damaged = true;
        m_damage = TooLargeForAHive(std::max<qint64>(m_identity.Size, MaxHiveFileBytes + 1));
        return;
    }
    const QByteArray text = std::move(read.Bytes);
    ++s_fileReads;
    if (!Parse(text, *m_root, &m_damage)) {
        m_root = std::make_unique<HiveKey>();
        m_damaged = true;
        return;
    }
    ReadBeforeAgain();
    reapplyPending();
}

namespace {
thread_local quint64 t_batch = 0;
thread_local int t_batchDepth = 0;
thread_local quint64 t_fileChecks = 0;
std::atomic<quint64> s_lastBatch{0};
}

ReadBatch::ReadBatch() {
    if (t_batchDepth++ == 0) t_batch = ++s_lastBatch;
}

ReadBatch::~ReadBatch() {
    if (--t_batchDepth == 0) t_batch = 0;
}

quint64 ReadBatch::Current() { return t_batch; }

quint64 ReadBatch::FileChecks() { return t_fileChecks; }

void Hive::RefreshIfChanged() {
    if (m_held) return;   // the tree in memory is this run's
    const quint64 batch = ReadBatch::Current();
    if (batch != 0 && m_loaded && m_checkedInBatch == batch) return;
    m_checkedInBatch = batch;
    ++t_fileChecks;
    if (!m_loaded) { Load(); return; }
    Identity now = StatPath(m_path);
    if (!(now == m_identity)) Load();
    else m_identity.Mode = now.Mode;
}

const HiveKey& Hive::Root() {
    RefreshIfChanged();
    return *m_root;
}

bool Hive::Damaged() {
    RefreshIfChanged();
    return m_damaged;
}

QString Hive::DamageReason() {
    RefreshIfChanged();
    return m_damaged ? m_damage : QString();
}

long Hive::SetAsideDamaged(QString* keptAs, QString* why) {
    keptAs->clear();
    why->clear();
    if (m_held || !Damaged()) return ERROR_SUCCESS;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (FolderRefusesWrites(folder)) {
        *why = FolderRefusal(folder);
        return ERROR_ACCESS_DENIED;
    }
    if (m_writing) return ERROR_LOCK_VIOLATION;
    m_writing = true;
    TurnLock lock(m_path + QStringLiteral(".lock"));
    m_writing = false;
    if (lock.Result() != ERROR_SUCCESS) {
        *why = ErrorMessage(lock.Result());
        return lock.Result();
    }
    // Another program may have mended or replaced it meanwhile.
    Load();
    if (!m_damaged) return ERROR_SUCCESS;
    // "HKLM (damaged 2).hive" beside "HKLM.hive", as kept leftovers are named.
    const QFileInfo info(m_path);
    const QString extension = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    int e = 0;
    const QString kept = FileMoves::MoveToFreeName(m_path, info.dir().filePath(info.completeBaseName()), QStringLiteral("damaged"), extension, e);
    if (kept.isEmpty()) {
        *why = e == EEXIST ? QStringLiteral("no free name beside it") : QString::fromLocal8Bit(std::strerror(e));
        return ERROR_REGISTRY_IO_FAILED;
    }
    *keptAs = kept;
    Load();
    return ERROR_SUCCESS;
}

long Hive::WriteAccess() {
    RefreshIfChanged();
    if (m_held) return ERROR_ACCESS_DENIED;
    if (m_unreadable) return ERROR_ACCESS_DENIED;
    if (m_identity.Exists && !(m_identity.Mode & S_IWUSR)) return ERROR_ACCESS_DENIED;
    if (FolderRefusesWrites(QFileInfo(m_path).absolutePath())) return ERROR_ACCESS_DENIED;
    if (m_damaged) return ERROR_BADDB;
    return ERROR_SUCCESS;
}

QString Hive::WriteRefusal() {
    RefreshIfChanged();
    const QString file = QDir::toNativeSeparators(m_path);
    if (FolderRefusesWrites(QFileInfo(m_path).absolutePath())) return FolderRefusal(QFileInfo(m_path).absolutePath());
    if (m_unreadable) return QStringLiteral("you may not read the settings file ") + file;
    if (m_identity.Exists && !(m_identity.Mode & S_IWUSR)) return QStringLiteral("the settings file ") + file + QStringLiteral(" is read-only");
    if (m_damaged) return QStringLiteral("the settings file ") + file + QStringLiteral(" is damaged");
    if (!m_lockRefusal.isEmpty()) return m_lockRefusal;
    if (!m_saveFailure.isEmpty()) return m_saveFailure;
    if (m_held) return QStringLiteral("the settings file ") + file + QStringLiteral(" could not be written earlier in this run");
    return QString();
}

long Hive::Hold(const Change& change, const Touches* touches) {
    RefreshIfChanged();
    NoteTouches(touches);
    bool changed = false;
    const long rc = change(*m_root, changed);
    if (changed) NoteChange(change, touches);
    KeepRefused();
    return rc;
}

namespace {
const HiveKey* FindKey(const HiveKey& root, const QStringList& components) {
    const HiveKey* key = &root;
    for (const QString& c : components) {
        key = key->SubKey(c);
        if (!key) return nullptr;
    }
    return key;
}

std::pair<QString, QString> FoldedPlace(const QStringList& key, const QString& name) {
    QString path;
    for (const QString& c : key) path += HiveKey::Fold(c) + QLatin1Char('\\');
    return {path, HiveKey::Fold(name)};
}
} // namespace

void Hive::NoteTouches(const Touches* touches) {
    if (!touches || m_pendingReshapes) return;
    for (const Touch& t : *touches) {
        const HiveKey* key = FindKey(*m_root, t.Key);
        switch (t.What) {
        case Touch::Kind::MakeKey: if (!key) m_pendingReshapes = true; continue;
        case Touch::Kind::DeleteKey: if (key) m_pendingReshapes = true; continue;
        case Touch::Kind::SetValue:
            // A key is made for it.
            if (!key) {
                m_pendingReshapes = true;
                continue;
            }
            break;
        case Touch::Kind::DeleteValue:
            if (!key) continue;
            break;
        }
        const HiveValue* now = key->Value(t.Name);
        auto [it, first] = m_before.try_emplace(FoldedPlace(t.Key, t.Name));
        if (first) {
            it->second.Key = t.Key;
            it->second.Name = t.Name;
            it->second.Present = now != nullptr;
            if (now) {
                it->second.Type = now->Type;
                it->second.Data = now->Data;
            }
        }
        // Put back later, the value would stand after the others, not where the file has it.
        if (t.What == Touch::Kind::DeleteValue && now && it->second.Present) m_pendingReshapes = true;
        if (m_pendingReshapes) return;
    }
}

void Hive::NoteChange(const Change& change, const Touches* touches) {
    m_pending.push_back(change);
    if (!touches) m_pendingReshapes = true;
}

void Hive::ReadBeforeAgain() {
    for (auto& [place, before] : m_before) {
        const HiveKey* key = FindKey(*m_root, before.Key);
        // The file lost the key meanwhile: what waits makes it again.
        if (!key) {
            m_pendingReshapes = true;
            continue;
        }
        const HiveValue* value = key->Value(before.Name);
        before.Present = value != nullptr;
        before.Type = value ? value->Type : 0;
        before.Data = value ? value->Data : QByteArray();
    }
}

bool Hive::PendingEndsAsTheFileHolds() const {
    if (m_pendingReshapes) return false;
    for (const auto& [place, before] : m_before) {
        const HiveKey* key = FindKey(*m_root, before.Key);
        if (!key) return false;
        const HiveValue* value = key->Value(before.Name);
        if ((value != nullptr) != before.Present) return false;
        if (value && (value->Type != before.Type || value->Data != before.Data)) return false;
    }
    return true;
}

void Hive::ForgetPending() {
    m_pending.clear();
    m_pendingBefore = 0;
    m_heldUntilWritten = false;
    m_before.clear();
    m_pendingReshapes = false;
}

void Hive::KeepRefused() {
    // Read-only, damaged or locked past the wait: nothing written in this run would get through.
    if (m_held || WriteAccess() != ERROR_SUCCESS || !m_lockRefusal.isEmpty()) {
        RefreshIfChanged();   // the file and what waited for it, before the reads stop looking
        m_held = true;
        ForgetPending();      // in the tree for the rest of the run
        return;
    }
    // A full disk passes: the next write tries the file again with all of it.
    if (!m_pending.empty()) m_heldUntilWritten = true;
}

void Hive::BeginOneWrite() {
    if (m_oneWrite++ == 0) m_pendingBefore = m_pending.size();
}

void Hive::DropOneWrite() {
    if (m_oneWrite > 0 && --m_oneWrite > 0) return;
    if (m_held || m_pending.size() <= m_pendingBefore) return;
    m_pending.resize(m_pendingBefore);
    if (m_pending.empty()) ForgetPending();
    m_heldUntilWritten = !m_pending.empty();
    m_loaded = false;
}

long Hive::EndOneWrite(const std::function<bool(long result)>& holdWhen, const std::function<bool(long result)>& holdForRunWhen) {
    if (m_oneWrite > 0 && --m_oneWrite > 0) return ERROR_SUCCESS;
    if (m_held) return ERROR_SUCCESS;   // refused at once, each change held as it came
    if (m_pending.empty()) return ERROR_SUCCESS;
    // What the action set and set back (and what a full disk held that is so again) is no
    // write: weighed against the file as it is now, before its lock is taken.
    RefreshIfChanged();
    if (!m_held && PendingEndsAsTheFileHolds()) {
        ForgetPending();
        return ERROR_SUCCESS;
    }
    const long rc = Modify([](HiveKey&, bool&) -> long { return ERROR_SUCCESS; }, true);
    if (rc == ERROR_SUCCESS) return rc;
    if (holdWhen(rc)) {
        KeepRefused();
    } else if (holdForRunWhen && holdForRunWhen(rc)) {
        // The run already goes on with these changes (a device was set, the window shows them):
        // they stay what this run reads, and the file is not tried again in it.
        RefreshIfChanged();
        m_held = true;
        ForgetPending();
    } else if (!m_held) {
        ForgetPending();
        m_loaded = false;
    }
    return rc;
}

long Hive::WriteHeld() {
    if (m_held) return m_pending.empty() ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    if (m_pending.empty()) return ERROR_SUCCESS;
    RefreshIfChanged();
    if (!m_held && PendingEndsAsTheFileHolds()) {
        ForgetPending();
        return ERROR_SUCCESS;
    }
    const long rc = Modify([](HiveKey&, bool&) -> long { return ERROR_SUCCESS; }, true);
    if (rc != ERROR_SUCCESS) KeepRefused();
    return rc;
}

void Hive::RemoveNewFiles() {
    const QFileInfo info(m_path);
    const QString newPrefix = info.fileName() + QStringLiteral(".new-");
    // What a writer ended part-way left: only writers holding the lock make these.
    const QDir folder = info.absoluteDir();
    for (const QString& left : folder.entryList({newPrefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::System))
        ::unlink(QFile::encodeName(folder.filePath(left)).constData());
}

long Hive::RemoveLeftovers() {
    const QFileInfo info(m_path);
    const QDir folder = info.absoluteDir();
    if (!folder.exists()) return ERROR_SUCCESS;
    if (folder.entryList({info.fileName() + QStringLiteral(".new-??????")}, QDir::Files | QDir::Hidden | QDir::System).isEmpty())
        return ERROR_SUCCESS;
    if (FolderRefusesWrites(folder.absolutePath())) return ERROR_ACCESS_DENIED;
    if (m_writing) return ERROR_LOCK_VIOLATION;
    m_writing = true;
    TurnLock lock(m_path + QStringLiteral(".lock"));
    m_writing = false;
    if (lock.Result() != ERROR_SUCCESS) return lock.Result();
    RemoveNewFiles();
    return ERROR_SUCCESS;
}

long Hive::Modify(const Change& change, bool now, const Touches* touches) {
    // Loading the file again would drop what is held.
    if (m_held) return ERROR_ACCESS_DENIED;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) return ERROR_REGISTRY_IO_FAILED;
    if (FolderRefusesWrites(folder)) return ERROR_ACCESS_DENIED;

    if (m_oneWrite > 0 && !now) {
        // Put off: the change waits in memory for the write at the end, refused as that write
        // would refuse it where the file shows why already.
        RefreshIfChanged();
        if (m_unreadable) return ERROR_ACCESS_DENIED;
        if (m_identity.Exists && !(m_identity.Mode & S_IWUSR)) return ERROR_ACCESS_DENIED;
        if (m_damaged) return ERROR_BADDB;
        NoteTouches(touches);
        bool changed = false;
        const long rc = change(*m_root, changed);
        if (changed) NoteChange(change, touches);
        return rc;
    }

    // A write started while this one waits for the lock (from the waiting thread's pass) would
    // wait on itself.
    if (m_writing) return ERROR_LOCK_VIOLATION;
    m_writing = true;
    TurnLock lock(m_path + QStringLiteral(".lock"));
    m_writing = false;
    if (lock.Result() == ERROR_LOCK_VIOLATION) {
        // Gave up waiting: the run goes on with the settings as it last read them, and no later
        // write waits again for a holder that did not let go in all this time.
        RefreshIfChanged();
        m_held = true;
        ForgetPending();   // in the tree for the rest of the run
        // Every later refusal of the run gives this reason too, so it says when the file was let go
        // and that nothing waits for it since (its holder may long have ended by then).
        const double seconds = LockWait::Patience().count() / 1000.0;
        const QString who = lock.Holder().isEmpty() ? QStringLiteral("which one is not known") : lock.Holder();
        m_lockRefusal = QStringLiteral("the settings file ") + QDir::toNativeSeparators(m_path) +
                        QStringLiteral(" was kept locked by another program (") + who + QStringLiteral(") for ") +
                        QString::number(seconds) + (seconds == 1 ? QStringLiteral(" second") : QStringLiteral(" seconds")) +
                        QStringLiteral(" at ") + QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) +
                        QStringLiteral(", so this run holds its settings from then on without waiting for the file again");
        return ERROR_LOCK_VIOLATION;
    }
    if (lock.Result() != ERROR_SUCCESS) return lock.Result();
    // A pass during the wait may have held the hive: loading the file now would drop that.
    if (m_held) return ERROR_ACCESS_DENIED;

    // The tree as this process last read or wrote the file, unless the file changed since: every
    // writer replaces it by a new file, which cannot share the inode number of the one kept open.
    // Read again, it gets what waits for it on top.
    const Identity onDisk = StatPath(m_path);
    if (!m_loaded || !(onDisk == m_identity)) Load();
    else m_identity.Mode = onDisk.Mode;
    if (m_unreadable) return ERROR_ACCESS_DENIED;
    if (m_identity.Exists && !(m_identity.Mode & S_IWUSR)) return ERROR_ACCESS_DENIED;
    if (m_damaged) return ERROR_BADDB;

    bool changed = false;
    const long rc = change(*m_root, changed);
    // What waited and ends as the file holds it is no reason to write it.
    if (!changed && !m_pending.empty() && PendingEndsAsTheFileHolds()) ForgetPending();
    if (changed || !m_pending.empty()) {
        const long saved = Save();
        if (saved != ERROR_SUCCESS) {
            // The tree in memory is not what the file holds: it is read again, with what waited
            // for the file before this change (the refused change is the caller's to hold).
            m_loaded = false;
            return saved;
        }
        ForgetPending();
    }
    return rc;
}

long Hive::Save() {
    const QByteArray text = Serialize(*m_root);
    // A file this large would be refused when read again: the write is refused instead.
    if (text.size() > MaxHiveFileBytes) {
        m_saveResult = ERROR_NOT_ENOUGH_QUOTA;
        m_saveFailure = QStringLiteral("the settings file ") + QDir::toNativeSeparators(m_path) +
                        QStringLiteral(" would pass the %1 MB a settings file may hold").arg(MaxHiveFileBytes / (1024 * 1024));
        return m_saveResult;
    }
    const QFileInfo info(m_path);
    const QString newPrefix = info.fileName() + QStringLiteral(".new-");
    const QDir folder = info.absoluteDir();
    RemoveNewFiles();

    QByteArray newPath = QFile::encodeName(folder.filePath(newPrefix)) + "XXXXXX";
    int fd = ::mkostemp(newPath.data(), O_CLOEXEC);
    if (fd < 0) return SaveFailed(errno);
    auto fail = [&](int error) {
        if (fd >= 0) ::close(fd);
        ::unlink(newPath.constData());
        return SaveFailed(error);
    };
    // The permissions of the file it replaces; a first file gets those a new file gets here.
    const mode_t mode = m_identity.Exists ? (m_identity.Mode & 07777) : (0666 & ~CurrentUmask());
    if (::fchmod(fd, mode) != 0) return fail(errno);
    {
        std::function<int()> fault;
        {
            QMutexLocker locker(&s_beforeReplaceMutex);
            fault = s_writeFault;
        }
        if (const int error = fault ? fault() : 0; error != 0) return fail(error);
    }
    for (qsizetype done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.constData() + done, static_cast<size_t>(text.size() - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        done += n;
    }
    // A full disk may show only here (space reserved on write, blocks allocated on flush).
    if (::fsync(fd) != 0) return fail(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail(errno);
    {
        std::function<void()> hook;
        {
            QMutexLocker locker(&s_beforeReplaceMutex);
            hook = s_beforeReplace;
        }
        if (hook) hook();
    }
    if (::rename(newPath.constData(), QFile::encodeName(m_path).constData()) != 0) return fail(errno);
    // The rename itself reaches the disk with the folder. A folder that cannot be synced (some
    // file systems refuse it) does not undo the write: the new file is in place either way.
    FileMoves::SyncFolderOf(m_path);
    const int kept = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    m_identity = kept >= 0 && ::fstat(kept, &st) == 0 ? IdentityOf(st) : StatPath(m_path);
    KeepOpen(kept);
    m_saveResult = ERROR_SUCCESS;
    m_saveFailure.clear();
    return ERROR_SUCCESS;
}

long Hive::SaveFailed(int error) {
    const QString file = QDir::toNativeSeparators(m_path);
    if (error == ENOSPC || error == EDQUOT) {
        m_saveResult = ERROR_DISK_FULL;
        m_saveFailure = QStringLiteral("the disk that holds the settings file ") + file + QStringLiteral(" is full");
    } else if (error == EACCES || error == EPERM || error == EROFS) {
        m_saveResult = ERROR_ACCESS_DENIED;
        m_saveFailure = FolderRefusal(QFileInfo(m_path).absolutePath());
    } else {
        m_saveResult = ERROR_REGISTRY_IO_FAILED;
        m_saveFailure = QStringLiteral("the settings file ") + file + QStringLiteral(" could not be written (") +
                        QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char(')');
    }
    return m_saveResult;
}

QByteArray Hive::Serialize(const HiveKey& root) {
    const QByteArray header = kHeader + ' ' + QByteArray::number(kFormatVersion) + '\n';
    QByteArray out;
    out.reserve(header.size() + TreeSize(root) + kTrailer.size() + 1);
    out += header;
    SerializeTree(root, out);
    out += kTrailer + '\n';
    return out;
}

bool Hive::Parse(const QByteArray& text, HiveKey& root, QString* error) {
    root.ClearValues();
    root.SubKeys.clear();
    auto fail = [&](const QString& reason) {
        root.ClearValues();
        root.SubKeys.clear();
        if (error) *error = reason;
        return false;
    };
    if (text.size() > MaxHiveFileBytes)
        return fail(TooLargeForAHive(text.size()));
    if (text.isEmpty()) return fail(QStringLiteral("it is empty"));
    // The lines as views into the text: no copy of each line.
    std::vector<QByteArrayView> lines;
    lines.reserve(static_cast<size_t>(text.count('\n')) + 1);
    for (qsizetype start = 0;;) {
        const qsizetype end = text.indexOf('\n', start);
        QByteArrayView line(text.constData() + start, (end < 0 ? text.size() : end) - start);
        if (line.endsWith('\r')) line.chop(1);
        lines.push_back(line);
        if (end < 0) break;
        start = end + 1;
    }
    while (!lines.empty() && lines.back().isEmpty()) lines.pop_back();
    const QString firstLine = QString::fromLatin1(kHeader) + QLatin1Char(' ') + QString::number(kFormatVersion);
    QByteArrayView header[2];
    if (lines.empty() || SplitSpaces(lines.front(), header, 2) != 2 || header[0] != kHeader)
        return fail(QStringLiteral("it is not a settings file (its first line is not \"") + firstLine + QStringLiteral("\")"));
    bool ok = false;
    const int version = header[1].toByteArray().toInt(&ok);
    if (!ok || version < 1) return fail(QStringLiteral("its first line is not \"") + firstLine + QStringLiteral("\""));
    if (version > kFormatVersion)
        return fail(QStringLiteral("it is written in format %1, which this version does not read (it reads format %2)")
                        .arg(version)
                        .arg(kFormatVersion));
    if (lines.size() < 2 || lines.back() != kTrailer)
        return fail(QStringLiteral("it ends before its last line \"End\" (it is cut short)"));

    auto lineError = [&](qsizetype i, const QString& what) {
        return fail(QStringLiteral("line %1 ").arg(i + 1) + what);
    };
    HiveKey* current = nullptr;
    for (qsizetype i = 1; i + 1 < static_cast<qsizetype>(lines.size()); ++i) {
        QByteArrayView tokens[4];
        const qsizetype count = SplitSpaces(lines[static_cast<size_t>(i)], tokens, 4);
        if (count == 2 && tokens[0] == "K") {
            const QByteArrayView quoted = tokens[1];
            if (quoted.size() < 2 || !quoted.startsWith('"') || !quoted.endsWith('"'))
                return lineError(i, QStringLiteral("is not a key line"));
            const QByteArray path = quoted.sliced(1, quoted.size() - 2).toByteArray();
            current = &root;
            if (path.isEmpty()) continue;
            // Counted before a key is made, so a deep path never builds a deep tree.
            const qsizetype depth = path.count('\\') + 1;
            if (depth > MaxKeyDepth)
                return lineError(i, KeyTooDeep(depth));
            for (const QByteArray& part : path.split('\\')) {
                QString name;
                if (!DecodeName('"' + part + '"', name) || name.isEmpty())
                    return lineError(i, QStringLiteral("is not a key line"));
                HiveKey* sub = current->SubKey(name);
                if (!sub) {
                    auto key = std::make_unique<HiveKey>();
                    key->Name = name;
                    sub = key.get();
                    current->SubKeys.emplace(HiveKey::Fold(name), std::move(key));
                }
                current = sub;
            }
        } else if (count == 4 && tokens[0] == "V") {
            if (!current) return lineError(i, QStringLiteral("gives a value before any key"));
            HiveValue value;
            if (!DecodeName(tokens[1], value.Name)) return lineError(i, QStringLiteral("is not a value line"));
            if (value.Name.size() > MaxValueNameChars)
                return lineError(i, ValueNameTooLong());
            const qulonglong type = tokens[2].toByteArray().toULongLong(&ok);
            if (!ok || type > 0xFFFFFFFFull) return lineError(i, QStringLiteral("is not a value line"));
            value.Type = static_cast<quint32>(type);
            const qsizetype bytes = (tokens[3].size() - 1) / 2;
            if (bytes > MaxValueBytes)
                return lineError(i, ValueTooLarge(bytes));
            if (!DecodeHex(tokens[3], value.Data)) return lineError(i, QStringLiteral("is not a value line"));
            // A name twice: not written by this program.
            if (!current->AddValue(std::move(value))) return lineError(i, QStringLiteral("gives a value of its key a second time"));
        } else {
            return lineError(i, QStringLiteral("is neither a key nor a value line"));
        }
    }
    return true;
}

} // namespace Reg
