#pragma once
// The one check of a number the user types. Text that is not a number, and a number outside
// the field's range, are refused with a message that gives the range; the field keeps what was
// typed so it can be corrected (an input box is asked again), and nothing is sent on a refused
// value. Every typed numeric field of the dialogs (CheckedSpinBox, UNumeric) and the setting
// boxes of the hardware tree go through it, so none takes "abc" as 0, 96 as 95 or 400 as 40
// without a word.
#include <QString>
#include <optional>

class QLocale;
class QWidget;

namespace NumberEntry {

struct Limits {
    double Min = 0.0;
    double Max = 0.0;
    // Whole numbers: the value is rounded (halves to even) before the range is tested.
    bool Whole = false;
    // Written after the range in the message ("ns", "nm", "%"); a typed text may end with it.
    QString Unit;
    // The minimum itself is refused ("above 0").
    bool MinExcluded = false;
};

// What a check found: the value when it is taken, otherwise the refusal in words.
struct Result {
    std::optional<double> Value;
    QString Refusal;
    bool Taken() const { return Value.has_value(); }
};

// The range in words: "0 to 95 ns", "above 0 to 86400 s".
QString RangeText(const Limits& limits);
// The whole text as a number: blanks around it and the unit behind it are allowed, the
// decimal sign is '.' or the user's; anything else ("12abc", "", "1,000") is not a number.
std::optional<double> Parse(const QString& text, const QString& unit = QString());
Result Check(const QString& text, const Limits& limits);
// The check of a field that shows its numbers in `locale`: the decimal sign is the locale's,
// or a point where the locale does not group digits with one; a group sign is no part of a
// number ("3,5" in a locale that groups with ',' is not a number, never 35).
Result Check(const QString& text, const Limits& limits, const QLocale& locale);

// A field's number with only the decimals it needs, up to `decimals` ("2", "2.5", "0.075"),
// without group separators: a field that takes fractions shows its whole values bare.
QString BareText(const QLocale& locale, double value, int decimals);

// Shows a refusal: an exclamation box with the title (the field's window or input box).
void Refuse(const QString& refusal, const QString& title);

// The input box, asked again after each refusal until its answer is taken; nullopt for Cancel
// or an empty answer.
std::optional<double> Ask(const QString& prompt, const QString& title, const QString& defaultText, const Limits& limits);

// Shows the page (of a tab or a stack) that holds a field.
void Reveal(QWidget* field);

// Checks every typed numeric field of a form (CheckedField) before the form acts on them: the
// first refused one shows its message, is brought into view (its page of a tab or stack) and
// gets the focus with its text selected. False when one was refused: the form then sends
// nothing. Disabled fields are skipped (the form does not take their text).
bool CommitFields(QWidget* form);

} // namespace NumberEntry
