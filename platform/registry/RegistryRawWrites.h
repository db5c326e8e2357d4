#pragma once
// The registry's raw writers, one change each, outside the rules of Registry::Store (what a
// refusal becomes, when a write is made): for the primitives' own tests and for what a test or a
// benchmark lays down as the settings an earlier run or another program left. The program never
// includes this: it writes through Store alone, and the layers test checks that no library but
// the registry's own calls a raw writer.
#include "Registry.h"

namespace Reg {

class RawWrites {
public:
    explicit RawWrites(Registry& registry) : m_registry(registry) {}
    long CreateKey(quint32 root, const QString& path, bool* created = nullptr) { return m_registry.CreateKey(root, path, created); }
    long DeleteKey(quint32 root, const QString& path) { return m_registry.DeleteKey(root, path); }
    long SetValue(quint32 root, const QString& path, const QString& name, quint32 type, const QByteArray& data) {
        return m_registry.SetValue(root, path, name, type, data);
    }
    long DeleteValue(quint32 root, const QString& path, const QString& name) { return m_registry.DeleteValue(root, path, name); }
    long SetValues(quint32 root, const QString& path, const std::vector<Registry::NamedValue>& values) {
        return m_registry.SetValues(root, path, values);
    }
    long Apply(const std::vector<Registry::Edit>& edits) { return m_registry.Apply(edits); }

private:
    Registry& m_registry;
};

} // namespace Reg
