#pragma once
// A disk that fills at a given size, for the tests of what a run keeps when its file can grow
// no more: holds the size a file of this process may grow to until it goes. A write past it
// fails with EFBIG (the signal it would raise is ignored meanwhile), as one on a full disk does
// with ENOSPC.
#include <QtGlobal>
#include <csignal>
#include <sys/resource.h>

class DiskFullFrom {
public:
    explicit DiskFullFrom(qint64 bytes) {
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~DiskFullFrom() {
        if (m_set) setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }
    DiskFullFrom(const DiskFullFrom&) = delete;
    DiskFullFrom& operator=(const DiskFullFrom&) = delete;
    // False when the limit could not be set (the test then cannot show a full disk).
    bool Set() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_oldSignal)(int) = nullptr;
    bool m_set = false;
};
