#pragma once
// The journal a simulated library keeps of the calls made to it, for tests and for a look at
// what the program asked. The program runs on these stand-ins for hours (a Lifetime run reads
// the laser and the spectrometer many times a second), so a journal keeps only its newest
// entries: it grows to the limit and stays there.
#include <QString>
#include <QStringList>

namespace Sim {

inline constexpr qsizetype JournalEntries = 4096;

// Appends an entry; past the limit and a quarter the oldest go, so trimming costs little per call.
inline void Journal(QStringList& journal, QString entry) {
    journal.append(std::move(entry));
    if (journal.size() >= JournalEntries + JournalEntries / 4) journal.remove(0, journal.size() - JournalEntries);
}

} // namespace Sim
