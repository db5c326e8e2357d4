#pragma once
// Injectable time. Monotonic time drives runs, presets and time-outs; wall time stamps the log
// and file names. Tests install a FakeClock and run minutes of acquisition in milliseconds.
#include <QDateTime>
#include <QtGlobal>

class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 MonotonicNs() const = 0;      // never wraps, never goes back
    virtual QDateTime Now() const = 0;           // local wall time
    qint64 MonotonicMs() const { return MonotonicNs() / 1000000; }

    static Clock& Current();
    static void Install(Clock* clock);           // nullptr restores the system clock
};

class SystemClock : public Clock {
public:
    qint64 MonotonicNs() const override;
    QDateTime Now() const override;
};

class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)))
        : m_wall(std::move(start)) {}
    qint64 MonotonicNs() const override { return m_ns; }
    QDateTime Now() const override { return m_wall.addMSecs(m_ns / 1000000); }
    void AdvanceMs(qint64 ms) { m_ns += ms * 1000000; }
    void AdvanceNs(qint64 ns) { m_ns += ns; }
    void SetWall(QDateTime t) { m_wall = std::move(t); m_ns = 0; }

private:
    QDateTime m_wall;
    qint64 m_ns = 0;
};
