#pragma once
// The program's log as a test reads it: its lines (CR LF apart, CP1252), empty without a log.
#include "AppPaths.h"
#include "Cp1252.h"
#include <QFile>
#include <QStringList>

inline QStringList TestLogLines() {
    QFile f(AppPaths::LogFilePath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return Cp1252::Decode(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}
