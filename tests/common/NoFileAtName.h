#pragma once
// What may stand at the name of a file the program keeps for itself instead of that file: a
// named pipe (an open of it waits for a writer for good) and a link to a device (read without
// end). A start on either is run in a child process with a bound, so that a start held in the
// open shows as a failure, not as a test that never ends.
#include "TestMain.h"
#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>
#include <vector>
#include <sys/stat.h>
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

// Runs the helper with the file it writes its words to (argv[0]), for at most 20 s: its exit
// code (-3 when it did not end in time), and the words it wrote.
inline int NoFileChildRun(const QString& helper, const QString& wordsFile, QString& words) {
    QFile::remove(wordsFile);
    const int code = TestMain::RunHelper(helper, {wordsFile}, 20000);
    QFile told(wordsFile);
    words = told.open(QIODevice::ReadOnly) ? QString::fromUtf8(told.readAll()) : QStringLiteral("<no words>");
    return code;
}
