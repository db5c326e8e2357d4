#pragma once
// A small text file of "<key>:<value>" lines (the instrument template's form): single-byte
// text, one item a line, read one line at a time in file order. The bytes are read whole
// when the file is opened; nothing is parsed before a line is asked for.
#include <QByteArray>
#include <QString>
#include <QStringList>

class KeyValueFile {
public:
    // The line's key is not the one expected (or the key of the next line is missing).
    static constexpr qint32 ErrKeyMismatch = 666;
    // Reading on after the last line.
    static constexpr qint32 ErrPastEnd = 62;
    // A line without a colon.
    static constexpr qint32 ErrNoColon = 5;
    // Larger files are refused before they are read: a template is a few hundred bytes.
    static constexpr qint64 MaxFileBytes = 64 * 1024;

    // Lines split at CR LF (a lone CR or LF also ends a line).
    explicit KeyValueFile(const QByteArray& bytes);

    // The next line whole; raises ErrPastEnd when none is left.
    QString ReadLine();
    // The next line split at its first colon: everything behind it is the value (further
    // colons stay in it). Raises ErrKeyMismatch when the text before the colon is not the key
    // (an exact, case-sensitive comparison), ErrNoColon for a line without one, ErrPastEnd
    // after the last line.
    QString ReadValue(const QString& key);
    bool AtEnd() const { return m_next >= m_lines.size(); }

private:
    QStringList m_lines;
    qsizetype m_next = 0;
};
