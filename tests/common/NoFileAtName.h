#pragma once
// What may stand at the name of a file the program keeps for itself instead of that file: a
// named pipe (an open of it waits for a writer for good) and a link to a device (read without
// end). A start on either is run in a child process with a bound, so that a start held in the
// open shows as a failure, not as a test that never ends.
#include "TestMain.h"
#include <QByteArray>
#include <QFile>
#include <QString>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <vector>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

struct NoFileAtName {
    const char* Name;
    std::function<bool(const QByteArray& at)> Make;
    const char* Kind;   // as the program names it
};

inline const std::vector<NoFileAtName>& NoFilesAtNames() {
    static const std::vector<NoFileAtName> kinds{
        {"a named pipe", [](const QByteArray& at) { return ::mkfifo(at.constData(), 0600) == 0; }, "a named pipe"},
        {"a link to /dev/zero", [](const QByteArray& at) { return ::symlink("/dev/zero", at.constData()) == 0; }, "a device"},
    };
    return kinds;
}

// A unix socket's name at `at`, left there as a socket a program that ended leaves it.
inline bool MakeSocketAt(const QByteArray& at) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (size_t(at.size()) >= sizeof(addr.sun_path)) {
        ::close(fd);
        return false;
    }
    std::memcpy(addr.sun_path, at.constData(), size_t(at.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return bound;
}

// Besides those two, what else may stand where a file is read: a folder, a socket, and a link
// to a folder. Kind is as the program names it.
inline const std::vector<NoFileAtName>& EveryNoFileAtName() {
    static const std::vector<NoFileAtName> kinds = [] {
        std::vector<NoFileAtName> all = NoFilesAtNames();
        all.push_back({"a folder", [](const QByteArray& at) { return ::mkdir(at.constData(), 0700) == 0; }, "a folder"});
        all.push_back({"a socket", [](const QByteArray& at) { return MakeSocketAt(at); }, "a socket"});
        all.push_back({"a link to a folder", [](const QByteArray& at) {
                           const QByteArray target = at + ".target";
                           return ::mkdir(target.constData(), 0700) == 0 && ::symlink(target.constData(), at.constData()) == 0;
                       },
                       "a folder"});
        return all;
    }();
    return kinds;
}

// A file name for the case: its name with every character other than a letter or digit as "_",
// and the extension given (".cal").
inline QString NoFileName(const NoFileAtName& c, const char* extension) {
    QString name = QString::fromLatin1(c.Name);
    for (QChar& ch : name)
        if (!ch.isLetterOrNumber()) ch = QLatin1Char('_');
    return name + QLatin1String(extension);
}

// Removes what NoFileAtName::Make made at `at` (a folder with its link's target).
inline void RemoveNoFileAt(const QByteArray& at) {
    if (::unlink(at.constData()) != 0) ::rmdir(at.constData());
    ::rmdir((at + ".target").constData());
}

// Ends the wait of a reader or a writer held on a named pipe, so that one that waits on it shows
// as a slow and wrong answer instead of a test that never ends: from afterMs on, the pipe at
// `at` is opened for writing and closed again (which only succeeds while someone opened it to
// read, who then sees the pipe's end), and held open for reading, what is written into it
// read and dropped (so a writer's open and writes go through).
class PipeRelease {
public:
    PipeRelease(QByteArray at, int afterMs = 4000)
        : m_thread([this, at = std::move(at), afterMs] {
              const auto start = std::chrono::steady_clock::now();
              int reader = -1;
              while (!m_stop.load()) {
                  struct stat st {};
                  if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(afterMs) &&
                      ::stat(at.constData(), &st) == 0 && S_ISFIFO(st.st_mode)) {
                      const int fd = ::open(at.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                      if (fd >= 0) ::close(fd);
                      if (reader < 0) reader = ::open(at.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                      char drop[65536];
                      while (reader >= 0 && ::read(reader, drop, sizeof drop) > 0) {
                      }
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
              if (reader >= 0) ::close(reader);
          }) {}
    ~PipeRelease() {
        m_stop = true;
        m_thread.join();
    }
    PipeRelease(const PipeRelease&) = delete;
    PipeRelease& operator=(const PipeRelease&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Runs the helper with the file it writes its words to (argv[0]), for at most 20 s: its exit
// code (-3 when it did not end in time), and the words it wrote.
inline int NoFileChildRun(const QString& helper, const QString& wordsFile, QString& words) {
    QFile::remove(wordsFile);
    const int code = TestMain::RunHelper(helper, {wordsFile}, 20000);
    QFile told(wordsFile);
    words = told.open(QIODevice::ReadOnly) ? QString::fromUtf8(told.readAll()) : QStringLiteral("<no words>");
    return code;
}
