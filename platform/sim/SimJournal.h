#pragma once
// The journal a simulated library keeps of the calls made to it, for tests and for a look at
// what the program asked. The program runs on these stand-ins for hours (a Lifetime run reads
// the laser and the spectrometer many times a second), so a journal keeps only its newest
// entries: it grows to the limit and stays there.
#include <QString>
#include <QStringList>
#include <utility>

namespace Sim {

inline constexpr qsizetype JournalEntries = 4096;

// Appends an entry; past the limit and a quarter the oldest go, so trimming costs little per call.
// Any list of entries will do: the text journals of most libraries, or the records of calls some
// keep (routine, arguments, status).
template <typename List, typename Entry>
inline void Journal(List& journal, Entry&& entry) {
    journal.push_back(std::forward<Entry>(entry));
    const qsizetype size = static_cast<qsizetype>(journal.size());
    if (size >= JournalEntries + JournalEntries / 4) journal.erase(journal.begin(), journal.begin() + (size - JournalEntries));
}

} // namespace Sim
