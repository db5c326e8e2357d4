#include "ScreenshotRegistry.h"
#include <map>

namespace {
std::map<QString, ScreenshotRegistry::Factory>& Factories() {
    static std::map<QString, ScreenshotRegistry::Factory> factories;
    return factories;
}
}

namespace ScreenshotRegistry {

bool Register(const QString& name, Factory factory) {
    Factories()[name] = std::move(factory);
    return true;
}

QStringList Names() {
    QStringList names;
    for (const auto& [name, factory] : Factories()) names.append(name);
    return names;
}

QWidget* Create(const QString& name) {
    auto it = Factories().find(name);
    if (it == Factories().end() || !it->second) return nullptr;
    return it->second();
}

} // namespace ScreenshotRegistry
