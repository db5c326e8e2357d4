#include "MCdlg.h"
#include "AppError.h"
#include "MGlobalsSettings.h"
#include "Prompt.h"
#include "QtPrompt.h"
#include "VersionInfo.h"
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace MCdlg {

namespace {
const QString kFolders = QStringLiteral("Settings\\Folders");

QString Run(const QString& filter, const QString& defaultExt, const QString& title, const QString& initialDir,
            const QString& fileName, bool save) {
    const QString kind = KindOf(filter, defaultExt);
    Ui::FileRequest request;
    request.Title = title;
    request.Filter = filter;
    request.FilterIndex = 1;
    request.InitialDir = initialDir.isEmpty() ? StartFolder(kind) : initialDir;
    request.FileName = fileName;
    request.DefaultExt = defaultExt;
    request.Flags = save ? SaveFlags : OpenFlags;
    std::optional<QString> chosen;
    try {
        chosen = save ? Ui::Prompt::Current().SaveFile(request) : Ui::Prompt::Current().OpenFile(request);
    } catch (const AppError&) {
        // A dialog that fails answers like one that was cancelled.
        return QString();
    }
    const QString path = chosen ? CleanPath(*chosen) : QString();
    RememberFolder(kind, path);
    return path;
}
} // namespace

// The owner is the window the dialog is centred on; the prompt seam takes the active window.
QString ShowOpen(QWidget* /*owner*/, const QString& filter, const QString& title, const QString& initialDir) {
    return Run(filter, QString(), title, initialDir, QString(), false);
}

QString ShowSave(QWidget* /*owner*/, const QString& filter, const QString& defaultExt, const QString& title,
                 const QString& initialDir, const QString& fileName) {
    return Run(filter, defaultExt, title, initialDir, fileName, true);
}

QString KindOf(const QString& filter, const QString& defaultExt) {
    QString ext = defaultExt.trimmed();
    if (ext.isEmpty()) {
        // The first pattern of the filter: "Description|*.kvm;*.old|..." gives "kvm".
        const QStringList parts = filter.split(QLatin1Char('|'));
        if (parts.size() >= 2) {
            const QString first = parts.at(1).split(QLatin1Char(';')).value(0).trimmed();
            const qsizetype dot = first.lastIndexOf(QLatin1Char('.'));
            if (dot >= 0) ext = first.mid(dot + 1);
        }
    }
    while (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
    // "*" (all files) names no kind; neither do characters a settings value name cannot carry.
    if (ext.contains(QLatin1Char('*')) || ext.contains(QLatin1Char('?')) || ext.contains(QLatin1Char('\\')) ||
        ext.contains(QLatin1Char('/')))
        return QString();
    return ext.toLower();
}

QString StartFolder(const QString& kind, const QString& otherwise) {
    if (!kind.isEmpty()) {
        const QString kept = MGlobals::GetSetting(VersionInfo::Title(), kFolders, kind, QString());
        if (!kept.isEmpty() && QFileInfo(kept).isDir()) return kept;
    }
    if (!otherwise.isEmpty() && QFileInfo(otherwise).isDir()) return otherwise;
    return QDir::homePath();
}

void RememberFolder(const QString& kind, const QString& chosenPath) {
    if (kind.isEmpty() || chosenPath.isEmpty()) return;
    const QString folder = QFileInfo(chosenPath).absolutePath();
    if (folder.isEmpty()) return;
    // Where files were last chosen is the program's record, not a change the user made: on
    // settings that may not be written it is held for the run and logged, with no box.
    const MGlobals::ProgramSettingWrite record;
    MGlobals::SaveSetting(VersionInfo::Title(), kFolders, kind, QDir::toNativeSeparators(folder));
}

QString SafeFileName(const QString& name) {
    QString out = name.trimmed();
    for (QChar& c : out)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c == QLatin1Char('*') ||
            c == QLatin1Char('?') || c == QLatin1Char('"') || c == QLatin1Char('<') || c == QLatin1Char('>') ||
            c == QLatin1Char('|') || c.unicode() < 32)
            c = QLatin1Char('_');
    return out;
}

QStringList FilterEntries(const QString& filter) { return Ui::QtNameFilters(filter); }

QString CleanPath(const QString& path) {
    QString result = path.trimmed();
    if (result.endsWith(QChar(u'\0'))) result.chop(1);
    return result.trimmed();
}

} // namespace MCdlg
