#pragma once
// What every simulator program does around its peer: it ends on SIGTERM or SIGINT (through a
// socket pair into the event loop) or when its stdin closes (the script that started it went
// away), and it tells whoever started it the pseudo-terminal's path as its first stdout line.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QString>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace SimProgram {

inline int g_endPipe[2] = {-1, -1};

inline void OnEndSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_endPipe[1], &byte, 1);
}

// False when the signal pipe could not be made.
inline bool InstallEndings(QCoreApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_endPipe) != 0) return false;
    auto* signalNotifier = new QSocketNotifier(g_endPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(signalNotifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction action = {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // What arrives on stdin is ignored; its end ends the simulator.
    auto* stdinNotifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    QObject::connect(stdinNotifier, &QSocketNotifier::activated, &app, [stdinNotifier] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            stdinNotifier->setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return true;
}

inline void PrintPath(const QString& path) {
    std::fprintf(stdout, "%s\n", path.toLocal8Bit().constData());
    std::fflush(stdout);
}

// A complaint on stderr, after the program's name.
inline void Err(const QString& text) {
    std::fprintf(stderr, "%s: %s\n", QCoreApplication::applicationName().toLocal8Bit().constData(), text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace SimProgram
