#pragma once
// The lines of a text file read whole (CP1252, CR LF, CR or LF line ends), with the one way
// forward the program's text readers use: the next non-empty line, an error past the end.
#include <QByteArray>
#include <QString>
#include <QStringList>

class TextLineReader {
public:
    explicit TextLineReader(const QByteArray& bytes);
    bool AtEnd() const { return m_next >= m_lines.size(); }
    // The next line that is not empty; raises error 62 (input past end of file) when none is left.
    QString NonEmptyLine();
    // The next non-empty line that begins with `start`, skipping every other line.
    QString LineBeginning(const QString& start);
    // Every line, empty ones included, up to the next line that begins with `start`, which is
    // read too; raises error 62 when no such line is left.
    QStringList LinesBefore(const QString& start);
    // Forgets the empty or blank lines at the end of the file, so that reading the rows up to the
    // end does not run past it.
    void DropTrailingBlankLines();

private:
    QStringList m_lines;
    qsizetype m_next = 0;
};
