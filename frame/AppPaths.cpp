#include "AppPaths.h"
#include "Registry.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <map>
#include <memory>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {
QString g_programFolder;
QString g_registryRoot;
// The folders that could not be made, with the system's reason.
QHash<QString, QString> g_notMade;

// Makes the folder and every missing one above it. The system's reason when one cannot be
// made, empty when the folder stands: a later open in it would only say the folder is not there.
QString MakeFolderChain(const QString& absolute) {
    QString at;
    for (const QString& part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        at += QLatin1Char('/') + part;
        if (QFileInfo(at).isDir()) continue;
        if (::mkdir(QFile::encodeName(at).constData(), 0777) != 0 && errno != EEXIST)
            return QString::fromLocal8Bit(std::strerror(errno));
    }
    return QFileInfo(absolute).isDir() ? QString() : QString::fromLocal8Bit(std::strerror(ENOTDIR));
}

QString MakePrivateFolder(const QString& path) {
    const QString absolute = QDir(path).absolutePath();
    g_notMade.remove(absolute);
    if (!QFileInfo(absolute).isDir()) {
        const QString why = MakeFolderChain(absolute);
        if (why.isEmpty())
            QFile::setPermissions(absolute, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        else
            g_notMade.insert(absolute, why);
    }
    return absolute;
}
}

namespace AppPaths {

QString ProgramFolder() {
    if (g_programFolder.isEmpty()) {
        QString home = qEnvironmentVariable("KESTROVA_HOME");
        if (home.isEmpty())
            home = QDir::homePath() + QStringLiteral("/.local/share/Kestrova");
        g_programFolder = MakePrivateFolder(home);
    }
    return g_programFolder;
}

QString LogFilePath() { return ProgramFolder() + QStringLiteral("/Kestrova.log"); }

QString PhotoFolder() { return ProgramFolder() + QStringLiteral("/Photos"); }

bool IsInProgramFolder(const QString& path) {
    if (path.isEmpty()) return false;
    const QString folder = QDir(ProgramFolder()).canonicalPath();
    const QString dir = QFileInfo(path).absoluteDir().canonicalPath();
    return !folder.isEmpty() && !dir.isEmpty() && (dir == folder || dir.startsWith(folder + QLatin1Char('/')));
}

QString MappingRateLog() { return ProgramFolder() + QStringLiteral("/log.txt"); }

QString RegistryRoot() {
    if (g_registryRoot.isEmpty()) {
        QString root = qEnvironmentVariable("KESTROVA_REGISTRY");
        if (root.isEmpty())
            root = ProgramFolder() + QStringLiteral("/registry");
        g_registryRoot = MakePrivateFolder(root);
    }
    return g_registryRoot;
}

Reg::Registry& Registry() {
    // One instance per root folder, kept for the life of the process: a test that switches
    // roots gets a registry on its own folder, and a reference taken earlier never dangles.
    static QMutex mutex;
    static std::map<QString, std::unique_ptr<Reg::Registry>> registries;
    const QString root = RegistryRoot();
    QMutexLocker locker(&mutex);
    std::unique_ptr<Reg::Registry>& reg = registries[root];
    if (!reg) reg = std::make_unique<Reg::Registry>(root);
    return *reg;
}

QString WhyNotMade(const QString& folder) { return g_notMade.value(QDir(folder).absolutePath()); }

void Reset() {
    g_programFolder.clear();
    g_registryRoot.clear();
    g_notMade.clear();
}

} // namespace AppPaths
