#pragma once
// The program's log as a test reads it: its lines (CR LF apart, CP1252), empty without a log.
#include "AppPaths.h"
#include "Cp1252.h"
#include <QFile>
#include <QStringList>

inline QStringList TestLogLines() {
    QFile f(AppPaths::LogFilePath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return Cp1252::Decode(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// The whole log as Latin-1 text; empty without a log.
inline QString TestLogText() {
    QFile f(AppPaths::LogFilePath());
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

// The log lines written since the last call (the first call: since the test began), without
// their time stamp.
class LogSince {
public:
    QStringList Take() {
        const QStringList all = TestLogLines();
        QStringList out;
        for (qsizetype i = m_seen; i < all.size(); ++i) out << all[i].mid(8);
        m_seen = all.size();
        return out;
    }

private:
    qsizetype m_seen = 0;
};

// A line of the log contains `text`.
inline bool LogHas(const QString& text) {
    for (const QString& line : TestLogLines())
        if (line.contains(text)) return true;
    return false;
}

// A line of `lines` ends with `text`.
inline bool LogHas(const QStringList& lines, const QString& text) {
    for (const QString& l : lines)
        if (l.endsWith(text)) return true;
    return false;
}
