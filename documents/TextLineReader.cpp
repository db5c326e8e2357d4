/*
 * Decodes the bytes as CP1252 once, folds every line end to LF and splits them into lines, which
 * the readers then walk forward through one cursor, m_next. LineBeginning builds on NonEmptyLine,
 * and both it and LinesBefore raise error 62 once the lines run out.
 */
#include "TextLineReader.h"
#include "AppError.h"
#include "Cp1252.h"

TextLineReader::TextLineReader(const QByteArray& bytes) {
    QString text = Cp1252::Decode(bytes);
    // CR LF must go before a lone CR is folded, or "a\r\nb" would become "a\n\nb", with an empty
    // line between.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_lines = text.split(QLatin1Char('\n'));
    // The line break after the last line does not begin another line.
    if (!m_lines.isEmpty() && m_lines.back().isEmpty()) m_lines.removeLast();
}

QString TextLineReader::NonEmptyLine() {
    while (!AtEnd()) {
        const QString& line = m_lines[m_next++];
        if (!line.isEmpty()) return line;
    }
    throw AppError(62, QStringLiteral("AFMain.ReadNonEmptyLine"), QStringLiteral("Input past end of file"));
}

QString TextLineReader::LineBeginning(const QString& start) {
    for (;;) {
        QString line = NonEmptyLine();
        if (line.startsWith(start)) return line;
    }
}

QStringList TextLineReader::LinesBefore(const QString& start) {
    QStringList before;
    while (!AtEnd()) {
        const QString& line = m_lines[m_next++];
        // The matching line is consumed but not returned; the cursor stands after it.
        if (line.startsWith(start)) return before;
        before << line;
    }
    throw AppError(62, QStringLiteral("AFMain.ReadNonEmptyLine"), QStringLiteral("Input past end of file"));
}

// Stops at the cursor, so lines already read are never removed.
void TextLineReader::DropTrailingBlankLines() {
    while (m_lines.size() > m_next && m_lines.back().trimmed().isEmpty()) m_lines.removeLast();
}
