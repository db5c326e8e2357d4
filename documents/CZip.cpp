/*
 * Adds files to zip archives and removes entries from them through libzip. FindFiles turns each
 * file specification into pairs of a disk path and an archive entry name, relative to the base
 * folder. Zip opens or creates the archive, queues each found file from an in-memory buffer, and
 * writes everything at zip_close. Delete marks every entry that matches a specification, and the
 * entries are removed at close. When a step fails before the archive is written, the archive is
 * discarded and AppError is raised with the source from ErrorSource.
 */
#include "CZip.h"
#include "AppError.h"
#include "MDebug.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <memory>
#include <zip.h>

namespace {

// Every CZip error carries code ObjectError + 1 and the source "<program>.VBZip".
[[noreturn]] void ZipRaise(const QString& what) {
    throw AppError(VbErr::ObjectError + 1, CZip::ErrorSource("VBZip"), what);
}

// With toCRLF, CR LF pairs are first collapsed to LF so that they do not become CR CR LF. For
// example, "a\r\nb\n" becomes "a\nb\n" and then "a\r\nb\r\n". When both flags are set, the CR LF
// form wins.
QByteArray ZipConvertLineEnds(QByteArray bytes, bool toLF, bool toCRLF) {
    if (toLF) bytes.replace("\r\n", "\n");
    if (toCRLF) {
        bytes.replace("\r\n", "\n");
        bytes.replace("\n", "\r\n");
    }
    return bytes;
}

} // namespace

// completeBaseName keeps everything before the last dot, so a program file "tool.bin" with wrapper
// "VBZip" gives "tool.VBZip". A fixed name stands in when the path gives no name.
QString CZip::ErrorSource(const char* wrapper) {
    QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (program.isEmpty()) program = QStringLiteral("Kestrova");
    return program + QLatin1Char('.') + QString::fromLatin1(wrapper);
}

// The index starts at 1, so nIndex 1 reads m_specs[0].
QString CZip::FileSpec(qint32 nIndex) const {
    if (nIndex < 1 || nIndex > FileSpecCount())
        throw AppError(VbErr::SubscriptOutOfRange, ErrorSource("VBZip"), QStringLiteral("Subscript out of range"));
    return m_specs[nIndex - 1];
}

// Level 1 messages are logged as warnings and higher levels as information, but only while
// MessageLevel is at least the level.
void CZip::Message(qint32 level, const QString& text) const {
    if (MessageLevel >= level) MDebug::Log(QStringLiteral("CZip: ") + text, level == 1 ? MDebug::Warning : MDebug::Information);
}

QList<CZip::Found> CZip::FindFiles() const {
    // A BasePath that is blank or only spaces means the current folder.
    const QDir base(BasePath.trimmed().isEmpty() ? QDir::currentPath() : BasePath);
    QList<Found> out;
    // Absolute paths already added are remembered, so overlapping specifications, or a folder
    // reached from several files, give one entry each.
    QStringList seen;
    const auto add = [&](const QFileInfo& info, bool folder) {
        const QString path = info.absoluteFilePath();
        if (seen.contains(path)) return;
        seen << path;
        QString entry = StoreFolderNames ? base.relativeFilePath(path) : info.fileName();
        if (folder) entry += QLatin1Char('/');
        out.push_back({path, entry, folder});
    };
    QDir::Filters filters = QDir::Files | QDir::NoDotAndDotDot;
    if (IncludeSystemAndHiddenFiles) filters |= QDir::Hidden | QDir::System;
    for (const QString& spec : m_specs) {
        // Only the last part of a specification is a pattern. For example, "data/run?.txt"
        // searches the folder base/data for "run?.txt".
        const QFileInfo specInfo(base, spec);
        const QDir folder = specInfo.absoluteDir();
        const QString pattern = specInfo.fileName();
        QDirIterator it(folder.absolutePath(), {pattern}, filters,
                        RecurseSubDirs ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
        while (it.hasNext()) {
            const QFileInfo f(it.next());
            if (StoreDirectories && StoreFolderNames) {
                // Every folder between the base and the file, once.
                QStringList parts = base.relativeFilePath(f.absolutePath()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
                QString rel;
                for (const QString& p : parts) {
                    // A folder outside the base gives a ".." part, and nothing from that point on
                    // is added as a folder entry.
                    if (p == QLatin1String("..") || p == QLatin1String(".")) break;
                    rel += (rel.isEmpty() ? QString() : QStringLiteral("/")) + p;
                    add(QFileInfo(base.absoluteFilePath(rel)), true);
                }
            }
            add(f, false);
        }
    }
    return out;
}

qint32 CZip::Zip() {
    if (ZipFile.isEmpty()) ZipRaise(QStringLiteral("No zip file name"));
    if (Encrypt && Password.isEmpty()) ZipRaise(QStringLiteral("Encryption needs a password"));
    int err = 0;
    // Without AllowAppend, ZIP_TRUNCATE drops the existing entries, so the archive holds only what
    // this call adds.
    const int flags = ZIP_CREATE | (AllowAppend ? 0 : ZIP_TRUNCATE);
    zip_t* za = zip_open(QFile::encodeName(ZipFile).constData(), flags, &err);
    if (!za) {
        zip_error_t e;
        zip_error_init_with_code(&e, err);
        const QString why = QString::fromLocal8Bit(zip_error_strerror(&e));
        zip_error_fini(&e);
        ZipRaise(QStringLiteral("Cannot open %1: %2").arg(ZipFile, why));
    }
    // zip_discard closes the archive without writing it, so a failure leaves the archive on disk
    // as it was.
    const auto fail = [&](const QString& what) {
        const QString why = QString::fromLocal8Bit(zip_strerror(za));
        zip_discard(za);
        ZipRaise(what + QStringLiteral(": ") + why);
    };
    // The buffers must live until the archive is closed: libzip reads them then.
    std::vector<std::unique_ptr<QByteArray>> buffers;
    QStringList written;
    qint32 count = 0;
    for (const Found& f : FindFiles()) {
        const QByteArray entry = f.Entry.toUtf8();
        const zip_int64_t existing = zip_name_locate(za, entry.constData(), 0);
        // A folder entry is added only when no entry of that name exists, and it does not count
        // toward the result.
        if (f.Folder) {
            if (existing < 0 && zip_dir_add(za, entry.constData(), ZIP_FL_ENC_UTF_8) < 0) fail(QStringLiteral("Cannot add ") + f.Entry);
            continue;
        }
        const QFileInfo info(f.Path);
        // The file is skipped when the archive's stored time is the same or later. When the entry
        // has no valid time, it is replaced.
        if (existing >= 0 && (UpdateOnlyIfNewer || FreshenFiles)) {
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(za, zip_uint64_t(existing), 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME) &&
                info.lastModified().toSecsSinceEpoch() <= st.mtime) {
                Message(2, QStringLiteral("not newer: ") + f.Path);
                continue;
            }
        }
        // FreshenFiles only replaces entries, so a file the archive lacks is skipped.
        if (existing < 0 && FreshenFiles) continue;
        QFile in(f.Path);
        if (!in.open(QIODevice::ReadOnly)) fail(QStringLiteral("Cannot read ") + f.Path);
        buffers.push_back(std::make_unique<QByteArray>(ZipConvertLineEnds(in.readAll(), ConvertCRLFToLF, ConvertLFToCRLF)));
        // The last argument 0 keeps ownership of the bytes here, in buffers, rather than in
        // libzip.
        zip_source_t* src = zip_source_buffer(za, buffers.back()->constData(), zip_uint64_t(buffers.back()->size()), 0);
        if (!src) fail(QStringLiteral("Cannot read ") + f.Path);
        // ZIP_FL_OVERWRITE replaces an entry of the same name instead of failing on it.
        const zip_int64_t index = zip_file_add(za, entry.constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // libzip frees the source only when the add succeeds, so a failed add must free it
            // here.
            zip_source_free(src);
            fail(QStringLiteral("Cannot add ") + f.Entry);
        }
        zip_file_set_mtime(za, zip_uint64_t(index), time_t(info.lastModified().toSecsSinceEpoch()), 0);
        if (Encrypt && zip_file_set_encryption(za, zip_uint64_t(index), ZIP_EM_AES_256, Password.toUtf8().constData()) < 0)
            fail(QStringLiteral("Cannot encrypt ") + f.Entry);
        Message(2, QStringLiteral("adding: ") + f.Entry);
        // The files are removed only after zip_close succeeds. A file that cannot be removed is
        // logged at level 1, not raised.
        written << f.Path;
        ++count;
    }
    if (zip_close(za) < 0) fail(QStringLiteral("Cannot write ") + ZipFile);
    if (MoveFiles)
        for (const QString& path : written)
            if (!QFile::remove(path)) Message(1, QStringLiteral("cannot remove ") + path);
    return count;
}

qint32 CZip::Delete() {
    if (ZipFile.isEmpty()) ZipRaise(QStringLiteral("No zip file name"));
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(ZipFile).constData(), 0, &err);
    if (!za) ZipRaise(QStringLiteral("Cannot open ") + ZipFile);
    std::vector<QRegularExpression> patterns;
    // Wildcards match case-sensitively, whatever the platform.
    for (const QString& spec : m_specs)
        patterns.emplace_back(QRegularExpression::fromWildcard(spec, Qt::CaseSensitive));
    qint32 count = 0;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(za, zip_uint64_t(i), 0);
        if (!name) continue;
        const QString entry = QString::fromUtf8(name);
        // Matching the bare file name as well lets "*.txt" remove "data/a.txt". For a folder entry
        // ending in "/", this part is empty.
        const QString file = entry.section(QLatin1Char('/'), -1);
        for (const QRegularExpression& re : patterns) {
            if (re.match(entry).hasMatch() || re.match(file).hasMatch()) {
                // zip_delete only marks the entry, so later indices stay valid while the loop
                // runs. The removal happens at zip_close, and the break counts each entry once.
                zip_delete(za, zip_uint64_t(i));
                Message(2, QStringLiteral("deleting: ") + entry);
                ++count;
                break;
            }
        }
    }
    if (zip_close(za) < 0) {
        const QString why = QString::fromLocal8Bit(zip_strerror(za));
        zip_discard(za);
        ZipRaise(QStringLiteral("Cannot write ") + ZipFile + QStringLiteral(": ") + why);
    }
    return count;
}
