#pragma once
// Registry text files ("REGEDIT4" and "Windows Registry Editor Version 5.00") read into a list
// of keys and values without touching the registry. The loaders (MRegistryUtil) check a whole
// file this way before they write anything, so a rejected file leaves the settings as they
// were; the fuzz target runs the same code on any bytes.
//
// These files come from outside the program, so the reader only lets through what belongs to
// the program: its own settings tree (machine-wide, or the per-user tree of earlier releases)
// and the spectrometer library's tree "HKEY_LOCAL_MACHINE\SOFTWARE\Corvel Aslit". Keys
// elsewhere are skipped with a warning; a root key it does not know rejects the file.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace RegText {

// Lines of single-byte (CP1252) text split at CR LF, LF or CR. A final line break ends the
// last line rather than starting an empty one.
QStringList SplitLines(const QByteArray& bytes);

// Root handle for "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"
// (exact, upper case); 0 for any other name.
quint32 RootFromName(const QString& name);

// Where a key lies.
enum class Tree {
    Foreign,         // anywhere else: skipped
    Settings,        // HKLM\SOFTWARE\Valdane Corvel Aslit QTM\Kestrova[\<section>]
    LegacySettings,  // HKCU\Software\VB and VBA Program Settings\Kestrova[\<section>]
    Spectrometer,    // HKLM\SOFTWARE\Corvel Aslit[\...]
};
struct Place {
    Tree tree = Tree::Foreign;
    QString Section;  // below the program's key (settings trees); empty for the key itself
};
// Components are compared without regard to case, as the registry does; empty components
// ("\\") are dropped.
Place Classify(quint32 root, const QString& path);

// One value line: `"name"="text"`, `"name"=dword:0000000a`, `@="text"` (the key's default
// value). Inside quotes `\\` is a backslash and `\"` a double quote; any other backslash stays
// as it is. Blanks may stand around "=" and after the data.
struct Value {
    enum class Kind { Text, Dword, Unsupported };
    Kind kind = Kind::Text;
    QString Name;   // empty for the default value
    QString Text;   // Text: the decoded text; Dword: its number as decimal text; Unsupported: the raw data
};
// False (with a reason in *error) when the line is not a value line the reader understands.
// hex data and deletions ("-") parse as Unsupported.
bool ParseValueLine(const QString& line, Value* value, QString* error);
// The line up to its first "#" outside double quotes.
QString StripComment(const QString& line);
// Value data as the registry editor writes it after "hex:": lower-case byte pairs joined by
// commas ("01,ab"); empty data gives an empty text.
QString HexList(const QByteArray& bytes);

struct Item {
    quint32 Root = 0;
    QString Path;          // components joined with single backslashes
    Place place;
    bool HasValue = false; // False: the key line alone (the key is created)
    Value value;
};

struct Parsed {
    enum class Status {
        Ok,
        BadHeader,       // REGEDIT4 / version 5 header missing
        Unreadable,      // no bytes at all, or UTF-16 text (which the single-byte reader does not read)
        ValueBeforeKey,  // a value line with no key line before it (REGEDIT4 only)
        UnknownRoot,     // a key line naming a root the reader does not know
        TooLarge,        // the file is larger than MaxFileBytes
        CutShort,        // the file ends inside a key or value line
        OutOfBounds,     // a key deeper than Reg::MaxKeyDepth, a name or a value too long to store
    };
    Status status = Status::Ok;
    // Every refusal: what is wrong, in the user's words, naming the line where there is one
    // ("it ends inside its last line, line 3 (it is cut short)"). It never holds a value's data,
    // nor more than a few hundred characters of a line.
    QString Problem;
    QString Line;          // the offending line for ValueBeforeKey / UnknownRoot
    QString RootName;      // UnknownRoot: the name before the first backslash
    // Lines skipped, in file order, by their number and value name (no caller prefix): the first
    // KeptWarnings of them; the rest are only counted, so a file of many skipped keys neither
    // fills the memory nor the log.
    QStringList Warnings;
    qsizetype WarningsLeftOut = 0;
    qsizetype ForeignKeys = 0;    // keys outside the program's settings, their values skipped
    qsizetype UnreadValues = 0;   // value lines skipped for a type of data that is not read
    std::vector<Item> Items;
};

// How many skipped lines a parse describes in Warnings.
inline constexpr qsizetype KeptWarnings = 100;

// Larger files are refused before they are read, with TooLargeProblem() as the reason.
inline constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;
QString TooLargeProblem();

// A file refused for any reason gives no items: the loaders write a file whole or not at all.
// A file whose last line has no line end and is not a whole key or value line was cut short
// (a copy or a download stopped) and is refused; so is any key, name or value beyond what the
// registry stores (Reg::MaxKeyDepth levels, Reg::MaxKeyNameChars, Reg::MaxValueNameChars,
// Reg::MaxValueBytes for a text with its closing zero, as the program stores one).

// The "REGEDIT4" reader (configuration files). Empty lines are skipped; the first line must be
// "REGEDIT4"; lines beginning with "#" are comments, as is everything from a "#" outside quotes.
// Values of keys outside the allowed trees (the legacy per-user tree counts as outside: a
// configuration sets the machine-wide tree) are skipped.
Parsed ParseRegedit4(const QByteArray& bytes);

// The version-5 reader (settings import): the first line must contain "Windows Registry Editor
// Version 5.00". Only lines beginning with "[" or a double quote count. Values directly under
// the program's own key are skipped, as are values of foreign keys.
// With `take`, each value's item is handed to it as it is read instead of kept in Items, so a
// file of a million values is not held whole a second time; a refusal met further on leaves
// what it was handed to be thrown away.
using ItemTaker = std::function<void(Item&&)>;
Parsed ParseVersion5(const QByteArray& bytes, const ItemTaker& take = {});

// The signature block of a configuration file: lines 1 to 7 of its non-empty lines.
struct Signature {
    QString Open = QStringLiteral("#<signature>");
    QString Version = QStringLiteral("#KVCONFIGV1");
    QString Close = QStringLiteral("#</signature>");
    QString DescriptionOpen = QStringLiteral("#<description>");
    QString DescriptionClose = QStringLiteral("#</description>");
};
using LogFn = std::function<void(const QString& text, int level)>;
// Checks the block and reports each finding through log as "FRegConfig.ParseConfigFile: ..."
// lines (level 1 for mismatches, 2 otherwise). True when the file is a configuration file; the
// description (line 6 without its first character) goes to *description. A file that ends
// inside the block is not one.
bool CheckConfigSignature(const QByteArray& bytes, const Signature& signature, const QString& path,
                          QString* description, const LogFn& log);

} // namespace RegText
