#pragma once
// What the data-file procedures share: the save and open dialogs, the replace question, the
// error box and the items of the measurement tree.
#include "AFMain_TreeAccess.h"
#include "AppError.h"
#include "LeftoverFile.h"
#include "MDebug.h"
#include <QString>
#include <memory>
#include <optional>

class AFMain;
class CTreeItem;

namespace MFileDataSetsSupport {

using MDebug::Log;
// The common dialog; nullopt when cancelled. It opens in the folder where a file of its kind
// (defaultExt) was last saved or loaded, else in the home folder (MCdlg::StartFolder), and the
// folder of the chosen file becomes that kind's folder. A save proposes itemName (made safe for
// a file name, with defaultExt added); an open proposes nothing.
std::optional<QString> AskFileName(bool save, const QString& title, const QString& filter, const QString& defaultExt,
                                   const QString& itemName = QString());
// The name an item goes by: its node's caption as the tree shows it, else its own name.
QString ItemNameOf(AFMain& w, qint32 handle);
// An existing path: logs "<proc>: file (<path>) exists...", asks the replace question and logs
// the answer; a new path logs "<proc>: filename = <path>". True when the save may go on.
bool ConfirmTarget(AFMain& w, const QString& proc, const QString& path);
// Logs "<proc> error: <number>, <description>" as a warning and shows the warning box
// "Save Error" with "There was an error <doing> this file (<number>, <description>)".
void ReportError(const QString& proc, const QString& doing, const AppError& e);
// A save of the file at path that failed. A file that did not take the name (kept aside, a
// TcspcDataSetFile::NotInPlace) or a write the system refused is told in the user's words, in
// the warning box "Save Error": the <what> could not be saved as path and why, that the file
// that was there stays as it was, and for a kept file where it is and how it is opened again
// (way). kind names what the file should have been ("a Kestrova measurement file"). Any other
// error gets ReportError's box ("saving"); the log line is ReportError's.
void ReportSaveError(const QString& proc, const QString& path, const QString& what, const QString& kind, LeftoverFile::OpenedBy way,
                     const AppError& e);
// A file the user chose that could not be read in: the same log line, with the number and the
// reader's own words; the warning box, titled title, names the file and says in the user's words
// what is wrong with it (kind: what it should have been, "a Kestrova measurement file"), and
// that the measurement shown is unchanged.
void ReportOpenError(const QString& proc, const QString& title, const QString& path, const QString& kind,
                     const AppError& e);
// The node's item (nullptr for handle 0 or a node without one).
using ::ItemOf;
// The acquisition card's type code (2, no card, without one).
qint32 FileCardType(AFMain& w);
// Repaints the measurement tree.
void RedrawTree(AFMain& w);

}
