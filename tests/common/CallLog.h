#pragma once
// What a recording fake was told, in order: one entry per call, "Member" without arguments or
// "Member(a,b)" with them (numbers as QString::number writes them, flags as True or False).
// A fixture that keeps one ordered trace over several objects has each log pass its entries
// on (ForwardTo, or Forward for anything else).
#include "QtPrinters.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

class CallLog {
public:
    // The entries, oldest first.
    QStringList List;
    // Told of every entry as it is added.
    std::function<void(const QString&)> Forward;

    void Add(const QString& entry) {
        List << entry;
        if (Forward) Forward(entry);
    }
    template <class... A>
    void Add(const char* member, const A&... args) {
        Add(Entry(member, args...));
    }

    // The entries of one member ("SetPos" gives "SetPos(1,450)", ...), in order.
    QStringList Of(const QString& member) const {
        QStringList out;
        for (const QString& e : List)
            if (MemberOf(e) == member) out << e;
        return out;
    }
    qsizetype Count(const QString& member) const { return Of(member).size(); }
    bool Has(const QString& entry) const { return List.contains(entry); }
    bool IsEmpty() const { return List.isEmpty(); }
    void Clear() { List.clear(); }
    // The entries so far; the log starts again empty.
    QStringList Take() {
        QStringList out;
        out.swap(List);
        return out;
    }

    // Passes every entry on, with a prefix ("KVHub." ...), to another log or to a trace.
    void ForwardTo(CallLog& other, const QString& prefix = QString()) {
        Forward = [&other, prefix](const QString& e) { other.Add(prefix + e); };
    }
    void ForwardTo(std::vector<std::string>& trace, const std::string& prefix = std::string()) {
        Forward = [&trace, prefix](const QString& e) { trace.push_back(prefix + e.toStdString()); };
    }

    // The member of an entry: its text before the arguments.
    static QString MemberOf(const QString& entry) {
        const qsizetype open = entry.indexOf(QLatin1Char('('));
        return open < 0 ? entry : entry.left(open);
    }

    template <class... A>
    static QString Entry(const char* member, const A&... args) {
        QString out = QString::fromLatin1(member);
        if constexpr (sizeof...(args) > 0) {
            QStringList parts;
            (parts << ... << Arg(args));
            out += QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        return out;
    }

    template <class T>
    static QString Arg(const T& v) {
        if constexpr (std::is_same_v<T, bool>)
            return v ? QStringLiteral("True") : QStringLiteral("False");
        else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
            return QString::number(static_cast<qint64>(v));
        else if constexpr (std::is_floating_point_v<T>)
            return QString::number(static_cast<double>(v));
        else if constexpr (std::is_convertible_v<T, const char*>)
            return QString::fromLatin1(v);
        else
            return QString(v);
    }
};
