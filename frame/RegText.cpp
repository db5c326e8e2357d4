#include "RegText.h"
#include "Cp1252.h"
#include "RegConstants.h"
#include "SettingsRoots.h"
#include "VersionInfo.h"

namespace RegText {

namespace {

QStringList Components(const QString& path) {
    QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return parts;
}

bool StartsWithComponents(const QStringList& parts, const QStringList& prefix) {
    if (parts.size() < prefix.size()) return false;
    for (qsizetype i = 0; i < prefix.size(); ++i)
        if (parts.at(i).compare(prefix.at(i), Qt::CaseInsensitive) != 0) return false;
    return true;
}

QStringList ProgramKey(const char* root) {
    QStringList key = Components(QString::fromLatin1(root));
    key << VersionInfo::Title();
    return key;
}

bool IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

void SkipBlanks(const QString& s, qsizetype& pos) {
    while (pos < s.size() && IsBlank(s.at(pos))) ++pos;
}

// A quoted text starting at s[pos] == '"'; pos ends after the closing quote.
bool ReadQuoted(const QString& s, qsizetype& pos, QString* out) {
    out->clear();
    ++pos;
    while (pos < s.size()) {
        const QChar c = s.at(pos);
        if (c == QLatin1Char('"')) {
            ++pos;
            return true;
        }
        if (c == QLatin1Char('\\') && pos + 1 < s.size()) {
            const QChar next = s.at(pos + 1);
            if (next == QLatin1Char('\\') || next == QLatin1Char('"')) {
                out->append(next);
                pos += 2;
                continue;
            }
        }
        out->append(c);
        ++pos;
    }
    return false;
}

// "[...]" -> the text between the brackets; false when the line does not close it.
bool KeyText(const QString& line, QString* key) {
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']')) || t.size() < 2) return false;
    *key = t.mid(1, t.size() - 2).trimmed();
    return true;
}

// Splits "ROOT\path" into the root handle and the normalised path; false for an unknown root.
bool SplitKey(const QString& key, quint32* root, QString* rootName, QString* path) {
    const qsizetype slash = key.indexOf(QLatin1Char('\\'));
    *rootName = slash < 0 ? key : key.left(slash);
    *root = RootFromName(*rootName);
    if (*root == 0) return false;
    *path = Components(slash < 0 ? QString() : key.mid(slash + 1)).join(QLatin1Char('\\'));
    return true;
}

QString Bracketed(const QString& s) { return QLatin1Char('[') + s + QLatin1Char(']'); }

// Ends the parse with a refusal: no item of the file is kept.
void Refuse(Parsed& result, Parsed::Status status, const QString& problem) {
    result.status = status;
    result.Problem = problem;
    result.Items.clear();
}

QString LineText(qsizetype index) { return QStringLiteral("line %1").arg(index + 1); }

// A skipped line: described while fewer than KeptWarnings are, counted after that (the text is
// then not even made).
template <typename Text>
void Warn(Parsed& result, const Text& text) {
    if (result.Warnings.size() < KeptWarnings) result.Warnings << text();
    else ++result.WarningsLeftOut;
}

// What a warning calls a value line: its number and the value's name, never its data, which
// may be a password or a megabyte ("line 7, value "Port""); the number alone when the line has
// no whole name.
QString ValueLineText(const QString& line, qsizetype index) {
    qsizetype pos = 0;
    SkipBlanks(line, pos);
    QString name;
    if (pos < line.size() && line.at(pos) == QLatin1Char('"') && ReadQuoted(line, pos, &name))
        return LineText(index) + QStringLiteral(", value \"") + Reg::Excerpt(name) + QLatin1Char('"');
    if (pos < line.size() && line.at(pos) == QLatin1Char('@')) return LineText(index) + QStringLiteral(", the key's default value");
    return LineText(index);
}

// A line of the signature block as the log shows it: a value line by its name only (its data
// may be a secret), any other line cut to a few hundred characters.
QString SignatureLineShown(const QString& line) {
    qsizetype pos = 0;
    SkipBlanks(line, pos);
    if (pos < line.size() && (line.at(pos) == QLatin1Char('"') || line.at(pos) == QLatin1Char('@'))) {
        QString name;
        if (line.at(pos) == QLatin1Char('@')) return QStringLiteral("@=...");
        if (ReadQuoted(line, pos, &name)) return QLatin1Char('"') + Reg::Excerpt(name) + QStringLiteral("\"=...");
        return QStringLiteral("\"...");
    }
    return Reg::Excerpt(line);
}

// A root name the box can show: one that could be meant as a root (printable, short), not the
// random bytes of a file that is no registry file at all.
bool ShowableRootName(const QString& name) {
    if (name.isEmpty() || name.size() > 64) return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) return false;
    return true;
}

QString UnknownRootProblem(qsizetype index, const QString& rootName) {
    if (!ShowableRootName(rootName)) return LineText(index) + QStringLiteral(" names a root key that is not one");
    return LineText(index) + QStringLiteral(" names the root key \"") + rootName + QStringLiteral("\", which is not one");
}

// A file refused before any line is read: one with no bytes at all, or UTF-16 text (a registry
// editor's own export, which starts with its byte-order mark) that the single-byte reader would
// only see as a first line it does not know. Empty when neither.
QString UnreadableProblem(const QByteArray& bytes) {
    if (bytes.isEmpty()) return QStringLiteral("it is empty");
    if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff")) return QStringLiteral("it is UTF-16 text, which is not read");
    return QString();
}

// A key whose path the registry would refuse: false after the refusal.
bool KeyFits(const QString& path, qsizetype index, Parsed& result) {
    const QStringList parts = Components(path);
    if (parts.size() > Reg::MaxKeyDepth) {
        Refuse(result, Parsed::Status::OutOfBounds,
               LineText(index) + QLatin1Char(' ') + Reg::KeyTooDeep(parts.size()));
        return false;
    }
    for (const QString& part : parts) {
        if (part.size() > Reg::MaxKeyNameChars) {
            Refuse(result, Parsed::Status::OutOfBounds,
                   LineText(index) + QStringLiteral(" names a key longer than %1 characters").arg(Reg::MaxKeyNameChars));
            return false;
        }
    }
    return true;
}

// The file's lines one at a time, split as SplitLines splits them and each decoded only when it
// is reached: a file of a million lines is never held a second time as a list of them.
class LineReader {
public:
    explicit LineReader(const QByteArray& bytes) : m_bytes(bytes) {}
    // The next line and its index (from 0); false after the last one.
    bool Next(QString* line, qsizetype* index) {
        const qsizetype n = m_bytes.size();
        if (m_pos >= n) return false;
        const char* d = m_bytes.constData();
        qsizetype end = m_pos;
        while (end < n && d[end] != '\r' && d[end] != '\n') ++end;
        *line = Cp1252::Decode(QByteArray::fromRawData(d + m_pos, end - m_pos));
        *index = m_index++;
        if (end < n && d[end] == '\r' && end + 1 < n && d[end + 1] == '\n') ++end;
        m_pos = end + 1;
        return true;
    }

private:
    const QByteArray& m_bytes;
    qsizetype m_pos = 0;
    qsizetype m_index = 0;
};

// The file's last line and its index, when the file does not end with a line break.
bool LastUnendedLine(const QByteArray& bytes, QString* line, qsizetype* index) {
    if (bytes.isEmpty() || bytes.endsWith('\n') || bytes.endsWith('\r')) return false;
    qsizetype breaks = 0;
    qsizetype lastStart = 0;
    const char* d = bytes.constData();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (d[i] != '\r' && d[i] != '\n') continue;
        if (d[i] == '\r' && i + 1 < bytes.size() && d[i + 1] == '\n') ++i;
        ++breaks;
        lastStart = i + 1;
    }
    *line = Cp1252::Decode(QByteArray::fromRawData(d + lastStart, bytes.size() - lastStart));
    *index = breaks;
    return true;
}

// The file ends inside its last line: no line end after it, and it is not a whole key or value
// line (a key without its "]", a value whose quote is not closed or whose data is missing, a
// dword with fewer digits than the registry editor writes).
bool EndsInsideLine(const QString& last) {
    const QString line = StripComment(last).trimmed();
    if (line.startsWith(QLatin1Char('['))) return !line.endsWith(QLatin1Char(']'));
    if (!line.startsWith(QLatin1Char('"')) && !line.startsWith(QLatin1Char('@'))) return false;
    Value value;
    QString error;
    if (!ParseValueLine(line, &value, &error)) return true;
    const qsizetype eq = line.lastIndexOf(QLatin1Char('='));
    if (value.kind == Value::Kind::Text && eq == line.size() - 1) return true;
    if (value.kind == Value::Kind::Dword) {
        const qsizetype colon = line.lastIndexOf(QLatin1Char(':'));
        return line.size() - colon - 1 < 8;
    }
    return false;
}

bool RefuseIfCutShort(const QByteArray& bytes, Parsed& result) {
    QString last;
    qsizetype index = 0;
    if (!LastUnendedLine(bytes, &last, &index) || !EndsInsideLine(last)) return false;
    Refuse(result, Parsed::Status::CutShort,
           QStringLiteral("it ends inside its last line, ") + LineText(index) + QStringLiteral(" (it is cut short)"));
    return true;
}

} // namespace

QStringList SplitLines(const QByteArray& bytes) {
    QStringList lines;
    const QString text = Cp1252::Decode(bytes);
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << text.mid(start, i - start);
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
            start = i + 1;
        }
    }
    if (start < n) lines << text.mid(start);
    return lines;
}

quint32 RootFromName(const QString& name) {
    if (name == QLatin1String("HKEY_CLASSES_ROOT")) return Reg::HKEY_CLASSES_ROOT;
    if (name == QLatin1String("HKEY_CURRENT_USER")) return Reg::HKEY_CURRENT_USER;
    if (name == QLatin1String("HKEY_LOCAL_MACHINE")) return Reg::HKEY_LOCAL_MACHINE;
    if (name == QLatin1String("HKEY_USERS")) return Reg::HKEY_USERS;
    return 0;
}

Place Classify(quint32 root, const QString& path) {
    Place place;
    const QStringList parts = Components(path);
    static const QStringList machine = ProgramKey(Reg::MachineSettingsRoot);
    static const QStringList legacy = ProgramKey(Reg::LegacySettingsRoot);
    static const QStringList spectrometer{QStringLiteral("SOFTWARE"), QStringLiteral("Corvel Aslit")};
    if (root == Reg::HKEY_LOCAL_MACHINE && StartsWithComponents(parts, machine)) {
        place.tree = Tree::Settings;
        place.Section = parts.mid(machine.size()).join(QLatin1Char('\\'));
    } else if (root == Reg::HKEY_CURRENT_USER && StartsWithComponents(parts, legacy)) {
        place.tree = Tree::LegacySettings;
        place.Section = parts.mid(legacy.size()).join(QLatin1Char('\\'));
    } else if (root == Reg::HKEY_LOCAL_MACHINE && StartsWithComponents(parts, spectrometer)) {
        place.tree = Tree::Spectrometer;
    }
    return place;
}

QString HexList(const QByteArray& bytes) {
    QStringList parts;
    parts.reserve(bytes.size());
    for (const char b : bytes) parts << QStringLiteral("%1").arg(static_cast<uchar>(b), 2, 16, QLatin1Char('0'));
    return parts.join(QLatin1Char(','));
}

QString StripComment(const QString& line) {
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted && c == QLatin1Char('\\')) {
            ++i;   // the escaped character never ends the quote or starts a comment
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char('#')) {
            return line.left(i);
        }
    }
    return line;
}

bool ParseValueLine(const QString& line, Value* value, QString* error) {
    *value = Value{};
    qsizetype pos = 0;
    SkipBlanks(line, pos);
    if (pos < line.size() && line.at(pos) == QLatin1Char('"')) {
        if (!ReadQuoted(line, pos, &value->Name)) {
            *error = QStringLiteral("the value name is not closed");
            return false;
        }
    } else if (pos < line.size() && line.at(pos) == QLatin1Char('@')) {
        ++pos;
    } else {
        *error = QStringLiteral("no quoted value name");
        return false;
    }
    SkipBlanks(line, pos);
    if (pos >= line.size() || line.at(pos) != QLatin1Char('=')) {
        *error = QStringLiteral("no \"=\" after the value name");
        return false;
    }
    ++pos;
    SkipBlanks(line, pos);
    const QString rest = line.mid(pos);
    if (rest.startsWith(QLatin1Char('"'))) {
        qsizetype p = 0;
        if (!ReadQuoted(rest, p, &value->Text)) {
            *error = QStringLiteral("the text is not closed");
            return false;
        }
        SkipBlanks(rest, p);
        if (p != rest.size()) {
            *error = QStringLiteral("characters after the closing quote");
            return false;
        }
        value->kind = Value::Kind::Text;
        return true;
    }
    const QString data = rest.trimmed();
    if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const QString digits = data.mid(6);
        bool ok = !digits.isEmpty() && digits.size() <= 8;
        for (const QChar c : digits)
            if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                  (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
                ok = false;
        const uint number = ok ? digits.toUInt(nullptr, 16) : 0;
        if (!ok) {
            // The data is not shown: the line may hold a secret.
            *error = QStringLiteral("the data after \"dword:\" is not a number of up to 8 hex digits");
            return false;
        }
        // The number as the program reads a REG_DWORD back: a signed 32-bit integer.
        value->kind = Value::Kind::Dword;
        value->Text = QString::number(static_cast<qint32>(number));
        return true;
    }
    if (data.startsWith(QLatin1String("hex:"), Qt::CaseInsensitive) ||
        data.startsWith(QLatin1String("hex("), Qt::CaseInsensitive) || data == QLatin1String("-")) {
        value->kind = Value::Kind::Unsupported;
        value->Text = data;
        return true;
    }
    // Unquoted text: taken as it stands, as earlier configuration files were read.
    value->kind = Value::Kind::Text;
    value->Text = data;
    return true;
}

namespace {
void SkipForeignKey(Parsed& result, const QString& key) {
    ++result.ForeignKeys;
    Warn(result, [&] { return Bracketed(Reg::Excerpt(key)) + QStringLiteral(" is outside the program's settings, its values are skipped"); });
}

// One value line under the current key: kept when it parses to a type the program reads,
// otherwise skipped with a warning. False after a refusal (a name or value the registry would
// not store).
bool AddValueLine(const QString& line, qsizetype index, const Item& key, Parsed& result, const ItemTaker& take = {}) {
    Item item = key;
    QString error;
    if (!ParseValueLine(line, &item.value, &error)) {
        Warn(result, [&] { return ValueLineText(line, index) + QStringLiteral(", skipped: ") + error; });
        return true;
    }
    if (item.value.kind == Value::Kind::Unsupported) {
        ++result.UnreadValues;
        Warn(result, [&] { return ValueLineText(line, index) + QStringLiteral(", skipped: its data is of a type that is not read"); });
        return true;
    }
    if (item.value.Name.size() > Reg::MaxValueNameChars) {
        Refuse(result, Parsed::Status::OutOfBounds,
               LineText(index) + QLatin1Char(' ') + Reg::ValueNameTooLong());
        return false;
    }
    // Counted as a text is stored: one byte a character (Cp1252) and its closing zero, which
    // the program's own save of the same value adds, so the whole file is refused here rather
    // than a value failing once earlier ones were taken.
    const qsizetype stored = item.value.Text.size() + 1;
    if (stored > Reg::MaxValueBytes) {
        Refuse(result, Parsed::Status::OutOfBounds, LineText(index) + QLatin1Char(' ') + Reg::ValueTooLarge(stored));
        return false;
    }
    item.HasValue = true;
    if (take) take(std::move(item));
    else result.Items.push_back(std::move(item));
    return true;
}

} // namespace

QString TooLargeProblem() {
    return QStringLiteral("it is larger than the %1 MB a registry file may have").arg(MaxFileBytes / (1024 * 1024));
}

Parsed ParseRegedit4(const QByteArray& bytes) {
    Parsed result;
    if (bytes.size() > MaxFileBytes) {
        Refuse(result, Parsed::Status::TooLarge, TooLargeProblem());
        return result;
    }
    if (const QString problem = UnreadableProblem(bytes); !problem.isEmpty()) {
        Refuse(result, Parsed::Status::Unreadable, problem);
        return result;
    }
    LineReader lines(bytes);
    QString raw;
    qsizetype i = 0;
    bool more = lines.Next(&raw, &i);
    while (more && raw.isEmpty()) more = lines.Next(&raw, &i);
    if (!more || raw != QLatin1String("REGEDIT4")) {
        Refuse(result, Parsed::Status::BadHeader, QStringLiteral("its first line is not \"REGEDIT4\""));
        return result;
    }
    if (RefuseIfCutShort(bytes, result)) return result;
    bool haveKey = false;
    bool keyAllowed = false;
    Item key;
    while (lines.Next(&raw, &i)) {
        if (raw.isEmpty() || raw.startsWith(QLatin1Char('#'))) continue;
        const QString line = StripComment(raw).trimmed();
        if (line.isEmpty()) continue;
        if (line.startsWith(QLatin1Char('['))) {
            QString text, rootName, path;
            quint32 root = 0;
            if (!KeyText(line, &text)) {
                Warn(result, [&] { return LineText(i) + QStringLiteral(" is not a key line, skipped with its values"); });
                haveKey = true;
                keyAllowed = false;
                continue;
            }
            if (!SplitKey(text, &root, &rootName, &path)) {
                Refuse(result, Parsed::Status::UnknownRoot, UnknownRootProblem(i, rootName));
                result.Line = line;
                result.RootName = rootName;
                return result;
            }
            if (!KeyFits(path, i, result)) return result;
            key = Item{};
            key.Root = root;
            key.Path = path;
            key.place = Classify(root, path);
            haveKey = true;
            keyAllowed = key.place.tree == Tree::Settings || key.place.tree == Tree::Spectrometer;
            if (keyAllowed)
                result.Items.push_back(key);
            else
                SkipForeignKey(result, text);
            continue;
        }
        if (!haveKey) {
            Refuse(result, Parsed::Status::ValueBeforeKey, LineText(i) + QStringLiteral(" gives a value before any key"));
            result.Line = line;
            return result;
        }
        if (!keyAllowed) continue;
        if (!AddValueLine(line, i, key, result)) return result;
    }
    return result;
}

Parsed ParseVersion5(const QByteArray& bytes, const ItemTaker& take) {
    Parsed result;
    if (bytes.size() > MaxFileBytes) {
        Refuse(result, Parsed::Status::TooLarge, TooLargeProblem());
        return result;
    }
    if (const QString problem = UnreadableProblem(bytes); !problem.isEmpty()) {
        Refuse(result, Parsed::Status::Unreadable, problem);
        return result;
    }
    LineReader lines(bytes);
    QString line;
    qsizetype i = 0;
    if (!lines.Next(&line, &i) || !line.contains(QLatin1String("Windows Registry Editor Version 5.00"))) {
        Refuse(result, Parsed::Status::BadHeader,
               QStringLiteral("it is not a registry file of version 5: its first line is not \"Windows Registry Editor Version 5.00\""));
        return result;
    }
    if (RefuseIfCutShort(bytes, result)) return result;
    bool keyAllowed = false;
    Item key;
    while (lines.Next(&line, &i)) {
        if (line.startsWith(QLatin1Char('['))) {
            QString text, rootName, path;
            quint32 root = 0;
            keyAllowed = false;
            if (!KeyText(line, &text)) {
                Warn(result, [&] { return LineText(i) + QStringLiteral(" is not a key line, skipped with its values"); });
                continue;
            }
            if (!SplitKey(text, &root, &rootName, &path)) {
                Refuse(result, Parsed::Status::UnknownRoot, UnknownRootProblem(i, rootName));
                result.Line = line;
                result.RootName = rootName;
                return result;
            }
            if (!KeyFits(path, i, result)) return result;
            key = Item{};
            key.Root = root;
            key.Path = path;
            key.place = Classify(root, path);
            switch (key.place.tree) {
            case Tree::Settings:
            case Tree::LegacySettings:
                // Values directly under the program's key have no section: they are skipped.
                keyAllowed = !key.place.Section.isEmpty();
                break;
            case Tree::Spectrometer:
                keyAllowed = true;
                break;
            case Tree::Foreign:
                SkipForeignKey(result, text);
                break;
            }
            continue;
        }
        if (!line.startsWith(QLatin1Char('"')) || !keyAllowed) continue;
        if (!AddValueLine(line, i, key, result, take)) return result;
    }
    return result;
}

bool CheckConfigSignature(const QByteArray& bytes, const Signature& signature, const QString& path,
                          QString* description, const LogFn& log) {
    const QString who = QStringLiteral("FRegConfig.ParseConfigFile: ");
    description->clear();
    QStringList lines;
    for (const QString& line : SplitLines(bytes)) {
        if (line.isEmpty()) continue;
        lines << line;
        if (lines.size() == 7) break;
    }
    auto line = [&lines](int n) { return n <= lines.size() ? lines.at(n - 1) : QString(); };
    auto truncated = [&](int n) {
        if (n <= lines.size()) return false;
        log(who + path + QStringLiteral(" ends inside its signature block"), 1);
        return true;
    };

    if (bytes.isEmpty()) {
        log(who + path + QStringLiteral(" is empty"), 1);
        return false;
    }
    if (const QString problem = UnreadableProblem(bytes); !problem.isEmpty()) {
        log(who + path + QStringLiteral(" is not a Regedit file (") + problem + QLatin1Char(')'), 1);
        return false;
    }
    if (truncated(1)) return false;
    if (line(1) != QLatin1String("REGEDIT4") && line(1) != QLatin1String("Windows Registry Editor Version 5.00")) {
        log(who + path + QStringLiteral(" is not a Regedit file"), 1);
        return false;
    }
    if (truncated(2)) return false;
    if (line(2) != signature.Open) {
        log(who + path + QStringLiteral(" contains no signature"), 1);
        return false;
    }
    if (truncated(3)) return false;
    if (line(3) != signature.Version) {
        log(who + path + QStringLiteral(" contains an invalid signature (") + SignatureLineShown(line(3)) + QStringLiteral(")"), 1);
        return false;
    }
    if (truncated(4)) return false;
    if (line(4) != signature.Close)
        log(who + path + QStringLiteral(" contains an invalid closing signature (") + SignatureLineShown(line(4)) + QStringLiteral(")"), 1);
    if (truncated(5)) return false;
    if (line(5) != signature.DescriptionOpen) log(who + path + QStringLiteral("contains an no description"), 1);
    if (truncated(6)) return false;
    *description = line(6).mid(1);
    log(who + QStringLiteral("description is [") + Reg::Excerpt(*description) + QStringLiteral("]"), 2);
    if (truncated(7)) {
        description->clear();
        return false;
    }
    if (line(7) != signature.DescriptionClose)
        log(who + path + QStringLiteral("contains an invalid closing description (") + SignatureLineShown(line(7)) + QStringLiteral(")"), 1);
    return true;
}

} // namespace RegText
