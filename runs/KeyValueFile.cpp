/*
 * Reads key-value lines in order: the constructor splits all the bytes into lines once, ReadLine
 * hands them out by advancing m_next, and ReadValue checks the key before returning the text after
 * the first colon; each failure is thrown as an AppError.
 */
#include "KeyValueFile.h"
#include "AppError.h"
#include "RegText.h"

namespace {
const QString kSource = QStringLiteral("Kestrova.KeyValueFile");
}

KeyValueFile::KeyValueFile(const QByteArray& bytes) : m_lines(RegText::SplitLines(bytes)) {}

QString KeyValueFile::ReadLine() {
    if (AtEnd()) throw AppError(ErrPastEnd, kSource, QStringLiteral("Input past end of file"));
    return m_lines.at(m_next++);
}

QString KeyValueFile::ReadValue(const QString& key) {
    const QString line = ReadLine();
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0) throw AppError(ErrNoColon, kSource, QStringLiteral("Invalid procedure call or argument"));
    if (line.left(colon) != key)
        throw AppError(ErrKeyMismatch, kSource, QStringLiteral("Expected key ") + key + QStringLiteral(", found ") + line.left(colon));
    return line.mid(colon + 1);
}
