#pragma once
// How gtest prints Qt values in its failure messages: a QString as its quoted text.
#include <QString>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
