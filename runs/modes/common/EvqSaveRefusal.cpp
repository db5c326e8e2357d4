/*
 * Builds the text that refuses to save the named kind of data in EVQ format and points to the text
 * export and the upgrade contact from VersionInfo; Show puts that text in an exclamation box
 * through the current prompt.
 */
#include "EvqSaveRefusal.h"
#include "Prompt.h"
#include "VersionInfo.h"

namespace EvqSaveRefusal {

QString Text(const QString& what) {
    return QStringLiteral("This version of Kestrova cannot save ") + what + QStringLiteral(" data in EVQ format.\r\n") +
           QStringLiteral("Please export your data as text files and contact ") + VersionInfo::CompanyName() +
           QStringLiteral(" for upgrade options (") + VersionInfo::SupportAddress() + QStringLiteral(")");
}

void Show(const QString& what, const QString& title) { Ui::Prompt::Current().MsgBox(Text(what), Ui::Exclamation, title); }

} // namespace EvqSaveRefusal
