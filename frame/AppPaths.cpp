#include "AppPaths.h"
#include "Registry.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <map>
#include <memory>

namespace {
QString g_programFolder;
QString g_registryRoot;

QString MakePrivateFolder(const QString& path) {
    QDir dir(path);
    if (!dir.exists()) {
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return QDir(path).absolutePath();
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

void Reset() {
    g_programFolder.clear();
    g_registryRoot.clear();
}

} // namespace AppPaths
