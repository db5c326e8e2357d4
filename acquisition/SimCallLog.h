#pragma once
// What the simulated card libraries keep for tests: the record of their calls ("SelectDev(5,528,0)"),
// trimmed so that a long simulated run does not grow it without end, and the answers injected for
// the next call of a routine (an error code, an error status).
#include "SimJournal.h"
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <map>
#include <optional>
#include <utility>

class SimCallLog {
public:
    // Only the newest entries stay, as in every simulated library's journal.
    void Add(const QString& entry) { Sim::Journal(m_entries, entry); }
    const QStringList& Entries() const { return m_entries; }
    void Clear() { m_entries.clear(); }

private:
    QStringList m_entries;
};

// A value set for the next call of a routine, given out once.
template <typename Value>
class SimNextCall {
public:
    void Set(const QString& routine, Value value) { m_next[routine] = std::move(value); }
    std::optional<Value> Take(const QString& routine) {
        const auto it = m_next.find(routine);
        if (it == m_next.end()) return std::nullopt;
        std::optional<Value> value = std::move(it->second);
        m_next.erase(it);
        return value;
    }

private:
    std::map<QString, Value> m_next;
};

// The log and the injected failures of a library whose routines answer an error code (0: done).
class SimCallRecorder {
public:
    // Records "routine" or "routine(args)"; the code the routine was set to fail with, else 0.
    qint32 Call(const QString& routine, const QString& args = QString()) {
        m_log.Add(args.isNull() ? routine : routine + QLatin1Char('(') + args + QLatin1Char(')'));
        return m_failNext.Take(routine).value_or(0);
    }
    // The next call of that routine returns the code.
    void FailNext(const QString& routine, qint32 code) { m_failNext.Set(routine, code); }
    const QStringList& Calls() const { return m_log.Entries(); }
    void Clear() { m_log.Clear(); }

private:
    SimCallLog m_log;
    SimNextCall<qint32> m_failNext;
};
