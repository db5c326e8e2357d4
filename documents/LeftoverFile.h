#pragma once
// A file under a target's temporary name that an earlier writer left behind: a run killed
// mid-scan, a power cut, or a save whose rename failed. When it holds measured decays it may be
// their only copy, so it is never deleted to make room for the next file: it is moved beside
// the target under a name the Open dialog lists ("X (kept 1).evq"), never over another file,
// and one box says where it went. An empty or unreadable leftover is deleted.
#include <QString>
#include <functional>

namespace LeftoverFile {

// What a leftover holds, as its writer's format tells it.
enum class Holds {
    Nothing,        // no measured decay (or not a file this program can read): it may go
    Measurement,    // at least one measured decay: it is kept
    Busy,           // another program has it open: neither deleted nor moved
};

using Judge = std::function<Holds(const QString& path)>;

// The judge of the data files: a compound file that opens for reading and whose `storage`
// holds an entry named by a number (a decay). A link, a folder, or a file that does not open
// holds nothing; a file another program holds open is Busy.
Holds NumberedEntriesIn(const QString& path, const QString& storage = QStringLiteral("Decays"));

// The free name beside target that a kept leftover takes: the target's name without
// `extension` (compared without case), " (kept N)" with the lowest N no file or link has, and
// `extension`.
QString KeptName(const QString& target, const QString& extension);

// Clears temp, the temporary name of target, for a new file. Nothing there: true. A leftover
// that judge says holds a measurement is moved to KeptName(target, extension), and one box
// (titled `title`, the prompt's default when empty) names the leftover and its new name; any
// other leftover is deleted. False, with why set and the leftover where it was, when it is
// busy, cannot be moved, or cannot be deleted.
bool ClearTemporary(const QString& target, const QString& temp, const Judge& judge, const QString& extension,
                    const QString& title, QString& why);

}
