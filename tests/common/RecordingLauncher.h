#pragma once
// The desktop launcher double: installs itself while it lives, records the programs started and
// the documents opened, and starts or opens nothing.
#include "MShellExecute.h"
#include <QList>
#include <QStringList>
#include <QUrl>
#include <functional>

class RecordingLauncher : public MShellExecute::ILauncher {
public:
    RecordingLauncher() { MShellExecute::ILauncher::Install(this); }
    ~RecordingLauncher() override { MShellExecute::ILauncher::Install(nullptr); }
    RecordingLauncher(const RecordingLauncher&) = delete;
    RecordingLauncher& operator=(const RecordingLauncher&) = delete;
    bool StartProgram(const QString& program, const QStringList& arguments, const QString& workingDir) override {
        programs << program;
        args = arguments;
        folder = workingDir;
        return startOk;
    }
    bool OpenDocument(const QUrl& url) override {
        urls << url;
        if (onOpen) onOpen(url);
        return openOk;
    }
    QStringList programs;
    QStringList args;
    QString folder;
    QList<QUrl> urls;
    bool startOk = true;
    bool openOk = true;
    // Called as a document is opened (a test plays the user's edit here).
    std::function<void(const QUrl&)> onOpen;
};
