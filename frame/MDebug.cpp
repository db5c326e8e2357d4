#include "MDebug.h"
#include "MShellExecute.h"
#include "AppPaths.h"
#include "Clock.h"
#include "Cp1252.h"
#include "MGlobalsFatal.h"
#include "OwnFileOpen.h"
#include "OwnFileRead.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace MDebug {

namespace {

// The log file, held open from the line that first needs it. Each line goes to the file in one
// write of its own, with no buffer in this process, so a line is the system's once AppendToLog
// returns and a crash of the program loses nothing written before it. The file is opened again
// when the program folder changes or the file under the log's name is no longer the one held
// (removed, or moved aside by InitLog), as opening it for every line did. Only the
// user-interface thread writes the log (the program runs no other thread that logs), so the
// state below needs no lock.
struct HeldLog {
    QString Path;
    QByteArray Name;   // Path as the file system takes it
    int Fd = -1;
    dev_t Device = 0;
    ino_t Inode = 0;
};
HeldLog g_log;

// The time stamp of the lines ("hh:mm:ss", local time). Asking QDateTime for the local time
// consults the time-zone rules at every call; the zone's offset is taken once and again only
// when the wall clock enters another quarter hour (summer time starts and ends on one) or the
// clock is replaced, and the text is made again only when the second or the separator changes.
struct LineStamp {
    const Clock* From = nullptr;
    qint64 FromMs = 0, UntilMs = 0;   // the quarter hour the offset was taken for
    qint64 OffsetMs = 0;
    qint64 Second = std::numeric_limits<qint64>::min();
    QChar Separator;
    QString Text;
};
LineStamp g_stamp;
constexpr qint64 kStampQuarterMs = 15 * 60 * 1000;
// Counter frequency of the stopwatch (ticks per second) and whether it was ever started.
qint64 g_frequency = 0;
bool g_profileStarted = false;
// The text of the last line written (without time and marker).
QString g_lastMessage;
constexpr qint64 kCounterFrequency = 1000000000; // MonotonicNs counts nanoseconds

QString Now(const char* pattern) {
    return Vb::FormatDateTime(Clock::Current().Now(), QString::fromLatin1(pattern));
}

qint64 FloorDiv(qint64 a, qint64 b) { return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0); }

// The instant on the clock in milliseconds since 1970 UTC. The system clock's is read as it is,
// without working out the local time; another clock (a test's) is asked for its time.
qint64 WallMs(const Clock& clock) {
    if (dynamic_cast<const SystemClock*>(&clock)) return QDateTime::currentMSecsSinceEpoch();
    return clock.Now().toMSecsSinceEpoch();
}

// The present time as Now("hh:mm:ss") writes it.
const QString& LineTime() {
    const Clock& clock = Clock::Current();
    qint64 ms = WallMs(clock);
    if (&clock != g_stamp.From || ms < g_stamp.FromMs || ms >= g_stamp.UntilMs) {
        const QDateTime now = clock.Now();
        ms = now.toMSecsSinceEpoch();
        g_stamp.From = &clock;
        g_stamp.OffsetMs = static_cast<qint64>(now.offsetFromUtc()) * 1000;
        g_stamp.FromMs = FloorDiv(ms, kStampQuarterMs) * kStampQuarterMs;
        g_stamp.UntilMs = g_stamp.FromMs + kStampQuarterMs;
        g_stamp.Second = std::numeric_limits<qint64>::min();
    }
    const qint64 second = FloorDiv(ms + g_stamp.OffsetMs, 1000);
    const QChar separator = Vb::Locale().TimeSeparator;
    if (second != g_stamp.Second || separator != g_stamp.Separator) {
        // The local time written as UTC: only its clock face is read.
        g_stamp.Text = Vb::FormatDateTime(QDateTime::fromMSecsSinceEpoch(second * 1000, Qt::UTC), QStringLiteral("hh:mm:ss"));
        g_stamp.Second = second;
        g_stamp.Separator = separator;
    }
    return g_stamp.Text;
}

void CloseHeld() {
    if (g_log.Fd >= 0) ::close(g_log.Fd);
    g_log = HeldLog{};
}

// The held log for `path`, opened when it is not held yet; -1 when it cannot be opened.
int HeldFd(const QString& path) {
    if (g_log.Fd >= 0) {
        struct stat there {};
        if (g_log.Path == path && ::stat(g_log.Name.constData(), &there) == 0 && there.st_dev == g_log.Device &&
            there.st_ino == g_log.Inode)
            return g_log.Fd;
        CloseHeld();
    }
    const QByteArray name = QFile::encodeName(path);
    // Without waiting: a pipe put at the log's name would hold the program in the open for good.
    const OwnFileRead::Opened held = OwnFileRead::OpenRegularFile(name.constData(), O_WRONLY | O_APPEND | O_CREAT);
    if (held.Fd < 0) return -1;
    g_log.Path = path;
    g_log.Name = name;
    g_log.Fd = held.Fd;
    g_log.Device = held.Stat.st_dev;
    g_log.Inode = held.Stat.st_ino;
    return held.Fd;
}

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;   // a full disk loses the line, never the caller
        data += n;
        size -= static_cast<size_t>(n);
    }
}

QString Marker(int level) {
    switch (level) {
    case Critical: return QStringLiteral(" :Critical - ");
    case Warning: return QStringLiteral(" :Warning - ");
    case Information: return QStringLiteral(" :Information - ");
    case Debug: return QStringLiteral(" :Debug - ");
    default: return QString();
    }
}

// The last line of a text as a line-by-line reader sees it: a final line break ends the last
// line rather than starting an empty one.
QByteArray LastLine(QByteArray bytes) {
    if (bytes.endsWith("\r\n")) bytes.chop(2);
    else if (bytes.endsWith('\n') || bytes.endsWith('\r')) bytes.chop(1);
    const qsizetype cut = std::max(bytes.lastIndexOf('\n'), bytes.lastIndexOf('\r'));
    return cut < 0 ? bytes : bytes.mid(cut + 1);
}

bool EndedCleanly(const QString& path) {
    // Opened without waiting, and only a regular file's end is read: a pipe at the log's name
    // would hold the start in the open for good, and a device would be read without end. Such
    // a "log" did not end cleanly, so it is moved out of the way. The last line is all that is
    // looked at.
    const OwnFileRead::Result tail = OwnFileRead::ReadTail(path, 64 * 1024);
    if (tail.What != OwnFileRead::Outcome::Read) return false;
    const QString last = Cp1252::Decode(LastLine(tail.Bytes));
    static const QRegularExpression clean(QStringLiteral("^.*Information.*Application End$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    return clean.match(last).hasMatch();
}

// Moves an unfinished log out of the way under "<name>_yymmddhhmmss.log"; a start within the
// same second finds that name taken and adds "_1", "_2" ... Answers False when the old log
// could not be kept, so that the caller does not overwrite it.
bool KeepUnfinishedLog(const QString& path) {
    const QFileInfo info(path);
    const QString stem = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('_') +
                         Now("yymmdd") + Now("hhmmss");
    QString target = stem + QStringLiteral(".log");
    for (int n = 1; QFileInfo::exists(target) && n < 10000; ++n)
        target = stem + QLatin1Char('_') + QString::number(n) + QStringLiteral(".log");
    if (QFileInfo::exists(target)) return false;
    return QFile::rename(path, target);
}

// True for a character that is no text of a line: the C0 and C1 control characters and DEL,
// but the tab. Such bytes reach the log from hub commands and card replies ("-\0").
bool IsControl(char16_t u) { return u != u'\t' && (u < 0x20 || (u >= 0x7F && u <= 0x9F)); }

bool WriteLines(const QString& path, const QStringList& lines, QIODevice::OpenMode mode) {
    QFile f(path);
    if (!f.open(mode)) return false;
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += Cp1252::Encode(line);
        bytes += "\r\n";
    }
    const bool ok = f.write(bytes) == bytes.size();
    f.close();
    return ok;
}

} // namespace

bool InitLog() {
    try {
        CloseHeld();   // the log is kept aside or started anew: the next line opens it again
        const QString path = AppPaths::LogFilePath();
        QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate;
        if (QFileInfo::exists(path) && !EndedCleanly(path) && !KeepUnfinishedLog(path)) {
            // The old log could not be moved: keep it and continue it rather than lose it.
            mode = QIODevice::WriteOnly | QIODevice::Append;
        }
        const QString company = VersionInfo::CompanyName();
        const QStringList header{
            company + QLatin1Char(' ') + VersionInfo::Title() + QStringLiteral(" error and event log."),
            QStringLiteral("This is an automatically generated file, please do not edit."),
            QStringLiteral("This file is used for tracing and profiling the application,"),
            QStringLiteral("please include it in any correspondence with ") + company + QStringLiteral(" support staff."),
            QString(),
            QStringLiteral("Version: %1.%2.%3").arg(VersionInfo::Major).arg(VersionInfo::Minor).arg(VersionInfo::Revision),
            Now("dd/mm/yyyy"),
            Now("hh:mm:ss"),
            QString(),
        };
        WriteLines(path, header, mode);
    } catch (...) {
        // Logging never stops the program.
    }
    g_frequency = kCounterFrequency;
    return true;
}

void LogMessage(const QString& text, int level) {
    try {
        if (!text.isEmpty()) g_lastMessage = text;
        if (!text.isEmpty() && level >= Critical && level <= Debug)
            AppendToLog(LineTime() + Marker(level) + text);
        else
            AppendToLog(text);
    } catch (...) {
    }
}

QString Printable(const QString& line) {
    const auto first = std::find_if(line.cbegin(), line.cend(), [](QChar c) { return IsControl(c.unicode()); });
    if (first == line.cend()) return line;
    QString out = line.left(first - line.cbegin());
    out.reserve(line.size() + 16);
    for (auto it = first; it != line.cend(); ++it) {
        const char16_t u = it->unicode();
        if (!IsControl(u)) {
            out += *it;
            continue;
        }
        switch (u) {
        case 0: out += QStringLiteral("\\0"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        default: out += QStringLiteral("\\x") + QString::number(u, 16).toUpper().rightJustified(2, QLatin1Char('0')); break;
        }
    }
    return out;
}

void AppendToLog(const QString& line) {
    try {
        const int fd = HeldFd(AppPaths::LogFilePath());
        if (fd < 0) return;
        QByteArray bytes = Cp1252::Encode(Printable(line));
        bytes += "\r\n";
        WriteAll(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    } catch (...) {
    }
}

QString LastMessage() { return g_lastMessage; }

void CloseLog() { CloseHeld(); }

void BugProfileStart(qint64& counter, const QString& text) {
    g_frequency = kCounterFrequency;
    if (!text.isEmpty()) LogMessage(text + QStringLiteral(": BugProfileStart"), Information);
    g_profileStarted = true;
    counter = Clock::Current().MonotonicNs();
}

double BugProfileStop(qint64 startCount, const QString& text) {
    const qint64 now = Clock::Current().MonotonicNs();
    if (!g_profileStarted) {
        AppendToLog(text + QStringLiteral(": BugProfileStart not called"));
        return 0;
    }
    // Seconds as a fixed-point number with four decimals (units of 100 microseconds), rounded
    // half to even like the fixed-point type the stopwatch always reported in.
    const double units = g_frequency == 0 ? 0.0
        : std::nearbyint(static_cast<double>(now - startCount) * 10000.0 / static_cast<double>(g_frequency));
    const double seconds = units / 10000.0;
    if (!text.isEmpty()) {
        const qint64 whole = static_cast<qint64>(units);
        const qint64 absUnits = whole < 0 ? -whole : whole;
        QString s = QString::number(absUnits / 10000);
        QString frac = QStringLiteral("%1").arg(absUnits % 10000, 4, 10, QLatin1Char('0'));
        while (frac.endsWith(QLatin1Char('0'))) frac.chop(1);
        if (!frac.isEmpty()) s += Vb::Locale().Decimal + frac;
        if (whole < 0) s.prepend(QLatin1Char('-'));
        LogMessage(text + QStringLiteral(": ") + s + QStringLiteral("sec"), Information);
    }
    return seconds;
}

void BugAssert(bool condition, const QString& text) {
    if (condition) return;
    g_lastMessage = QStringLiteral("BugAssert failed: ") + text;
    AppendToLog(LineTime() + QStringLiteral(" :Critical - ") + g_lastMessage);
    MGlobals::FatalError(QString());
}

void ShowLog() {
    CloseLog();
    // The editor is a setting; it is started directly with the log as its one argument.
    MShellExecute::StartConfiguredProgram(QString::fromLatin1(MShellExecute::TextEditorSetting),
                                          QStringLiteral("text editor"), QStringList{AppPaths::LogFilePath()},
                                          VersionInfo::Title());
}

} // namespace MDebug
