#pragma once
// The damaged settings files met at a program's start, each kept aside for a fresh one (never
// over another file), and the words that tell the user so. Window-free and log-free: the main
// program and the configuration program each say it in their own box, and only the main
// program logs it.
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <vector>

namespace Reg { class Registry; }

namespace DamagedSettings {

struct SetAside {
    QString File;     // the damaged file, as the user's system writes paths
    QString Reason;   // what is wrong with it, in the user's words
    bool Kept = false;
    QString KeptAs;   // where it was kept (Kept)
    QString Why;      // why it could not be kept aside (not Kept)
};

// Moves each damaged hive of the roots aside (Reg::Registry::SetAsideDamaged), in the order
// given; a file mended meanwhile is left out.
std::vector<SetAside> SetAsideDamaged(Reg::Registry& registry, std::initializer_list<quint32> roots);

// "The settings file <file> is damaged: <reason>. It is kept as <kept>, and <program> starts
// with fresh settings." When it could not be kept aside: "... It could not be kept aside (<why>),
// so " followed by what the program then does (`stuck`).
QString Words(const SetAside& file, const QString& program, const QString& stuck);

} // namespace DamagedSettings
