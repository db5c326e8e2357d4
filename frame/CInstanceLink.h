#pragma once
// One running copy of the program per user and program folder. The first copy holds a lock
// file in the program folder and listens on a local socket beside it; a later copy finds the
// lock taken, asks the first one over the socket to bring its window forward, and ends.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

class CInstanceLink : public QObject {
    Q_OBJECT
public:
    explicit CInstanceLink(QObject* parent = nullptr);
    ~CInstanceLink() override;

    // Takes the instance lock and starts listening. False when another live copy holds it, or
    // when something that is no lock stands at the lock's name and stays (InTheWay); True also
    // when no lock can be made at all (the program then runs unguarded).
    bool Claim();
    // What stands at the lock's name instead of a lock file and is not removed ("a folder": the
    // user's, and it may hold anything), when that refused the last Claim; empty otherwise.
    QString InTheWay() const { return m_inTheWay; }
    bool IsClaimed() const { return m_claimed; }
    // Asks the copy that holds the lock to come forward; True when it answered within the time.
    static bool HandOver(int timeoutMs = 3000);
    // Gives the lock and the socket up.
    void Release();

    // Run on the user-interface thread when a later copy asks this one to come forward.
    std::function<void()> OnActivate;

    static QString LockFilePath();
    static QString ServerName();

private:
    void OnConnection();
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    bool m_claimed = false;
    QString m_inTheWay;
};
