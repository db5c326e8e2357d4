#pragma once
// Bytes written as a list of numbers: B({0x55, 0x02, 0xAA}).
#include <QByteArray>
#include <initializer_list>

inline QByteArray B(std::initializer_list<int> bytes) {
    QByteArray out;
    for (int b : bytes) out.append(static_cast<char>(b));
    return out;
}
