#pragma once
// A small file system of its own (tmpfs) for the tests of what a save does when the disk is
// really full, not merely told so: mounted in a folder of the test's, filled on request and let
// go when the test ends. Only root may mount, so a test skips when Mount answers false.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class SmallDisk {
public:
    SmallDisk() = default;
    ~SmallDisk() {
        if (m_mounted) ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Mounts a disk of `size` ("64k") at `path`, made when it is not there.
    bool Mount(const QString& path, const char* size) {
        m_path = path;
        QDir().mkpath(path);
        const QByteArray options = QByteArrayLiteral("size=") + size;
        m_mounted = ::geteuid() == 0 &&
                    ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, options.constData()) == 0;
        return m_mounted;
    }
    // Takes every byte left on the disk but about `room`, into the file "filler" (replaced at
    // each call); false when the filler could not be made.
    bool Fill(qint64 room = 0) const {
        const QString filler = FillerPath();
        QFile::remove(filler);
        const int fd = ::open(QFile::encodeName(filler).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0) return false;
        const QByteArray chunk(4096, 'f');
        for (qsizetype size = chunk.size(); size > 0; size /= 2)
            while (::write(fd, chunk.constData(), static_cast<size_t>(size)) == size) {}
        const bool left = room <= 0 || ::ftruncate(fd, ::lseek(fd, 0, SEEK_END) - room) == 0;
        ::close(fd);
        return left;
    }
    // Gives the disk's room back.
    void Empty() const { QFile::remove(FillerPath()); }
    QString FillerPath() const { return m_path + QStringLiteral("/filler"); }
    const QString& Path() const { return m_path; }

private:
    QString m_path;
    bool m_mounted = false;
};
