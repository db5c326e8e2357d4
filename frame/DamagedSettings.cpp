#include "DamagedSettings.h"
#include "Registry.h"
#include <QDir>

namespace DamagedSettings {

std::vector<SetAside> SetAsideDamaged(Reg::Registry& registry, std::initializer_list<quint32> roots) {
    std::vector<SetAside> found;
    for (const quint32 root : roots) {
        SetAside file;
        file.Reason = registry.DamageReason(root);
        if (file.Reason.isEmpty()) continue;
        file.File = QDir::toNativeSeparators(registry.HiveFilePath(root));
        const long rc = registry.SetAsideDamaged(root, &file.KeptAs, &file.Why);
        if (rc == Reg::ERROR_SUCCESS && file.KeptAs.isEmpty()) continue;   // mended meanwhile
        file.Kept = rc == Reg::ERROR_SUCCESS;
        file.KeptAs = QDir::toNativeSeparators(file.KeptAs);
        found.push_back(file);
    }
    return found;
}

QString Words(const SetAside& file, const QString& program, const QString& stuck) {
    QString text = QStringLiteral("The settings file ") + file.File + QStringLiteral(" is damaged: ") + file.Reason + QStringLiteral(". ");
    if (file.Kept)
        return text + QStringLiteral("It is kept as ") + file.KeptAs + QStringLiteral(", and ") + program +
               QStringLiteral(" starts with fresh settings.");
    return text + QStringLiteral("It could not be kept aside (") + file.Why + QStringLiteral("), so ") + stuck;
}

} // namespace DamagedSettings
