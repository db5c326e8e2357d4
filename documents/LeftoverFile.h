#pragma once
// A file under a target's temporary name that an earlier writer left behind: a run killed
// mid-scan, a power cut, or a save whose rename failed. When it holds measured decays it may be
// their only copy, so it is never deleted to make room for the next file: it is moved beside
// the target under a name the Open dialog lists ("X (kept 1).evq"), never over another file,
// and one box says where it went. One this user cannot read may hold decays just as well: it is
// kept the same way (moving it needs no read), unless it is empty. Any other leftover is deleted.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace LeftoverFile {

// What a leftover holds, as its writer's format tells it.
enum class Holds {
    Nothing,        // no measured decay (or not a file this program can read): it may go
    Measurement,    // at least one measured decay: it is kept
    Unreadable,     // not empty, but this user or the disk cannot read it: it is kept
    Busy,           // another program has it open: neither deleted nor moved
};

// The command that opens the kind of file a kept leftover is, in the mode its writer runs in.
enum class OpenedBy {
    FileOpen,           // File > Open (the TRES and microscope scans)
    LoadMeasurement,    // File > Load Measurement (a whole measurement, .kvm)
    NoCommand,          // none: a data set is read by the decay-analysis program
};

// How a writer's kept leftover is told: the box's title and the way back to the file.
struct Keeping {
    QString Title;
    OpenedBy Way = OpenedBy::FileOpen;
};

// A judge reads the file through a descriptor opened on it without following a link: what it
// judges is the very file that is then kept or deleted, whatever its name is given meanwhile.
using Judge = std::function<Holds(int fd)>;

// The judge of the data files: a compound file that opens for reading and whose `storage`
// holds an entry named by a number (a decay). A link, a folder, or a file that does not open
// holds nothing; a file another program holds open is Busy; a file with bytes in it that this
// user may not read, or that the disk cannot read, is Unreadable.
Holds NumberedEntriesIn(const QString& path, const QString& storage = QStringLiteral("Decays"));
// The same for the file open at fd (a regular file; anything else holds nothing).
Holds NumberedEntriesAt(int fd, const QString& storage = QStringLiteral("Decays"));

// The free name beside target that a kept leftover takes: the target's name without
// `extension` (compared without case), " (kept N)" with the lowest N no file or link has, and
// `extension`.
QString KeptName(const QString& target, const QString& extension);

// Moves the file at temp beside target under KeptName(target, extension), never over another
// file: the name it now has, or empty (with the errno in `error`) when it could not be moved.
QString KeepBeside(const QString& temp, const QString& target, const QString& extension, int& error);
// The extension a kept copy of target takes: target's own (".evq", ".kvm"), or none.
QString ExtensionOf(const QString& target);

// The words after "That file is kept as <name>" that say how the user opens it again.
QString WayBackTo(OpenedBy way);

// Clears temp, the temporary name of target, for a new file. Nothing there: true. A leftover
// that judge says holds a measurement, or cannot be read, is moved to KeptName(target,
// extension), and one box (titled keeping.Title, the prompt's default when empty) names the
// leftover, its new name and the command that opens it (keeping.Way); any other leftover is
// deleted, and the log says so. False, with why set and the leftover where it was, when it is
// busy, a folder (why names it), cannot be moved, or cannot be deleted (why gives the system's
// reason). The leftover is looked at, judged, kept or deleted through its folder opened once,
// so all of it is done to the one file judged; one changed between the judging and the act is
// left where it is. Something else moved to the kept name in its stead (put at temp between the
// last look and the move) is moved back; where temp was taken again meanwhile, the kept name is
// removed only while it is still what was moved and is only a name (a link, a pipe, one of
// several names of a file), never a file or folder that may be someone's only copy, and the
// log says what was done. A name that is another link of a file (a hard link) is only removed:
// the file stays under its other names.
bool ClearTemporary(const QString& target, const QString& temp, const Judge& judge, const QString& extension,
                    const Keeping& keeping, QString& why);
// The same for a writer whose files File > Open opens.
bool ClearTemporary(const QString& target, const QString& temp, const Judge& judge, const QString& extension,
                    const QString& title, QString& why);

// What `why` says when a folder stands at the temporary name temp.
QString FolderInTheWay(const QString& temp);

// The temporary name every writer builds its target's file under: "<target>.data", beside it.
QString TemporaryName(const QString& target);

// A writer's file made under temp, its target's temporary name, is noted in a record in the
// program's folder, so that one a program killed or cut off while it wrote (a scan, a series,
// a save) is found at the next start, wherever it lies. Notes whose temporary file is gone (put
// in place, kept, discarded) are dropped as the record is written. A record that cannot be
// written is logged only: the writer goes on.
void NoteUnderWay(const QString& target, const QString& temp, const QString& extension, const Keeping& keeping);
// The writer is done with temp (its file took the target's name, was kept beside it or was
// removed): its note is dropped at once, unless a file still lies there.
void NoteDone(const QString& temp);
// The start's look for what the last run left unfinished. The record is the user's to edit,
// copy or damage, so only what a writer of this program leaves is cleared: a regular file of
// one link under its note's target's TemporaryName, beside that target, reached through no
// link, for a target whose ending is one a writer gives (WritersEndings). Its folder is opened
// through no link, and the file is judged and acted on through it. Each
// such file is cleared as its writer's next file would clear it (ClearTemporary: one holding
// measured decays is kept beside its target, with one box that says where and what opens it);
// one that cannot be cleared now (in use, or it cannot be moved) stays noted for the next start.
// Any other note is passed over with a log line and dropped; what it names is not touched.
void KeepUnfinished();
// Where the record lies: "<program folder>/Unfinished files.json".
QString UnfinishedRecord();

// ---- The record's notes as bytes (a JSON list), for its reader and its writer.
struct UnfinishedNote {
    QString Target, Temp, Extension, Title;
    OpenedBy Way = OpenedBy::FileOpen;
};
// The largest record read: the program's own holds a note per file being written.
constexpr qint64 kUnfinishedRecordMax = 1024 * 1024;
// The notes of a record's bytes. Bytes that are no record (too large, cut short, not JSON, not a
// list) give none, and `trouble` says why; notes that lack a target or a temporary name are
// passed over and counted in `trouble` too. Empty `trouble`: every note was read.
std::vector<UnfinishedNote> ParseUnfinished(const QByteArray& bytes, QString& trouble);
QByteArray ComposeUnfinished(const std::vector<UnfinishedNote>& notes);
// The endings of the targets the writers that note their files give: the data sets, the TRES
// and microscope scans and the series (".evq"), and the whole measurement (".kvm"). A writer
// given a name of another ending still clears its own leftover when it writes there again; the
// start leaves such a file alone.
const QStringList& WritersEndings();
// Why a note, as written, is none a writer of this program makes (its temporary name is not its
// target's TemporaryName, its target is no whole path, its target's ending or its extension is
// none a writer gives); empty when it is one.
QString NotAWritersNote(const UnfinishedNote& note);

// Runs between the judging of a leftover and the act on it (tests change the disk there); the
// default does nothing.
void SetBetweenJudgeAndAct(std::function<void(const QString& temp)> hook);
// The steps around the move of a leftover that holds decays to its kept name, where tests
// change the disk: just before the move, just after it (before what took the kept name is
// checked), and after a move back that failed (before the kept name is looked at again).
enum class KeepingStep { BeforeMove, AfterMove, AfterFailedMoveBack };
// Runs at each of those steps (kept: the kept name's path, empty before the move); the default
// does nothing.
void SetAroundTheKeepingMove(std::function<void(KeepingStep step, const QString& temp, const QString& kept)> hook);

}
