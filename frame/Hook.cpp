#include "Hook.h"
#include "MDebug.h"
#include <QString>

HookBase::HookBase(HookGroup* group, const char* name) : m_group(group), m_name(name) {
    if (m_group) m_group->m_hooks.push_back(this);
}

void HookBase::LogDefault() const {
    const QString group = m_group ? QString::fromLatin1(m_group->Name()) + QLatin1Char('.') : QString();
    MDebug::LogMessage(group + QString::fromLatin1(m_name) + QStringLiteral(": not available in this build"),
                       MDebug::Debug);
}

QStringList HookGroup::OnDefault() const {
    QStringList names;
    for (const HookBase* h : m_hooks)
        if (!h->Connected()) names << QString::fromLatin1(m_name) + QLatin1Char('.') + QString::fromLatin1(h->Name());
    return names;
}

void HookGroup::DisconnectAll() {
    for (HookBase* h : m_hooks) h->Disconnect();
}
