/*
 * Lists and extracts the entries of a zip archive through libzip. SetZipFile names the archive and
 * drops the cached list. Directory opens the archive read-only and stores each non-folder entry's
 * stats in m_files, which the File* accessors read by a 1-based number. UnZip builds the list if
 * it is empty and takes the selected entries (all of them when none or every one is selected). It
 * checks every target name through SafeTarget before it opens the archive again to read and write.
 * UnzipArchive discards the open archive on every way out, including a raise.
 */
#include "CUnzip.h"
#include "AppError.h"
#include "CZip.h"
#include "MDebug.h"
#include "Prompt.h"
#include "MFile.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <zip.h>

namespace {

// Raises this file's unzip failures as error ObjectError + 1 under the VBUnzip source.
[[noreturn]] void UnzipRaise(const QString& what) {
    throw AppError(VbErr::ObjectError + 1, CZip::ErrorSource("VBUnzip"), what);
}

// Closes the archive on every way out.
struct UnzipArchive {
    zip_t* Za = nullptr;
    ~UnzipArchive() {
        // zip_discard closes the archive without writing anything back, which suits an archive
        // opened read-only.
        if (Za) zip_discard(Za);
    }
};

zip_t* UnzipOpen(const QString& path) {
    int err = 0;
    // ZIP_CHECKCONS makes libzip run extra consistency checks at open; when opening fails, err
    // receives libzip's error code.
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!za) {
        zip_error_t e;
        // The code becomes libzip's message text, and the error struct is freed before the raise
        // leaves.
        zip_error_init_with_code(&e, err);
        const QString why = QString::fromLocal8Bit(zip_error_strerror(&e));
        zip_error_fini(&e);
        UnzipRaise(QStringLiteral("Cannot open %1: %2").arg(path, why));
    }
    return za;
}

} // namespace

void CUnzip::SetZipFile(const QString& path) {
    m_zipFile = path;
    // Clearing the list means a later Directory or UnZip never uses the entries of the previous
    // archive.
    m_files.clear();
}

void CUnzip::Message(qint32 level, const QString& text) const {
    if (MessageLevel >= level) MDebug::Log(QStringLiteral("CUnzip: ") + text, level == 1 ? MDebug::Warning : MDebug::Information);
}

qint32 CUnzip::Directory() {
    m_files.clear();
    // With no archive named, the list stays empty and the count is 0, without an error.
    if (m_zipFile.isEmpty()) return 0;
    UnzipArchive a{UnzipOpen(m_zipFile)};
    const zip_int64_t n = zip_get_num_entries(a.Za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // An entry whose stats can't be read or that has no name is left out, so list numbers may
        // differ from libzip indexes; Index keeps libzip's index for extraction.
        if (zip_stat_index(a.Za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) continue;
        Entry e;
        e.Index = zip_uint64_t(i);
        e.Name = QString::fromUtf8(st.name);
        // Folders are not files of the list.
        if (e.Name.endsWith(QLatin1Char('/'))) continue;
        // A field libzip does not mark valid reads as 0, and Date stays invalid.
        e.Size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        e.Packed = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size) : 0;
        if (st.valid & ZIP_STAT_MTIME) e.Date = QDateTime::fromSecsSinceEpoch(qint64(st.mtime));
        e.Crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
        e.Method = (st.valid & ZIP_STAT_COMP_METHOD) ? st.comp_method : 0;
        e.Encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        m_files.push_back(e);
    }
    return FileCount();
}

// n is 1-based: entry 1 is m_files[0].
const CUnzip::Entry& CUnzip::At(qint32 n) const {
    if (n < 1 || n > FileCount())
        throw AppError(VbErr::SubscriptOutOfRange, CZip::ErrorSource("VBUnzip"), QStringLiteral("Subscript out of range"));
    return m_files[size_t(n - 1)];
}

// Example: "data/run1/a.txt" gives FileName "a.txt" and FileDirectory "data/run1"; a name without
// a slash has an empty directory.
QString CUnzip::FileName(qint32 n) const { return At(n).Name.section(QLatin1Char('/'), -1); }
QString CUnzip::FileDirectory(qint32 n) const {
    const QString& name = At(n).Name;
    const qsizetype cut = name.lastIndexOf(QLatin1Char('/'));
    return cut < 0 ? QString() : name.left(cut);
}
qint64 CUnzip::FileSize(qint32 n) const { return At(n).Size; }
qint64 CUnzip::FilePackedSize(qint32 n) const { return At(n).Packed; }
qint32 CUnzip::FileCompressionRatio(qint32 n) const {
    const Entry& e = At(n);
    if (e.Size <= 0) return 0;
    // The share saved, in whole percent: Size 1000 and Packed 250 give 100 * 750 / 1000 = 75. An
    // empty entry returns 0 instead of dividing by zero.
    return qint32(qRound64(100.0 * double(e.Size - e.Packed) / double(e.Size)));
}
QDateTime CUnzip::FileDate(qint32 n) const { return At(n).Date; }
quint32 CUnzip::FileCRC(qint32 n) const { return At(n).Crc; }
QString CUnzip::FileCompressionMethod(qint32 n) const {
    switch (At(n).Method) {
    case ZIP_CM_STORE: return QStringLiteral("Stored");
    case ZIP_CM_DEFLATE: return QStringLiteral("Deflated");
    case ZIP_CM_DEFLATE64: return QStringLiteral("Deflated64");
    case ZIP_CM_BZIP2: return QStringLiteral("BZip2");
    case ZIP_CM_XZ: return QStringLiteral("XZ");
    default: return QStringLiteral("Method %1").arg(At(n).Method);
    }
}
bool CUnzip::FileEncrypted(qint32 n) const { return At(n).Encrypted; }
bool CUnzip::FileSelected(qint32 n) const { return At(n).Selected; }
void CUnzip::SetFileSelected(qint32 n, bool selected) {
    // At is called only for its range check, so it raises before the index is used.
    At(n);
    m_files[size_t(n - 1)].Selected = selected;
}

qint32 CUnzip::FindFile(const QString& name) const {
    // The whole stored name, folders included, is compared; the first match wins and 0 means none.
    const Qt::CaseSensitivity cs = CaseSensitiveFileNames ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (size_t i = 0; i < m_files.size(); ++i)
        if (m_files[i].Name.compare(name, cs) == 0) return qint32(i + 1);
    return 0;
}

// Gives an absolute target path, or an empty string for a name that is empty, absolute, starts
// with a drive letter or has a "." or ".." part; backslashes count as separators. Example: folder
// "out" and entry "a b\c.txt" with both options give ".../out/a_b/c.txt"; without folder names the
// result is ".../out/c.txt".
QString CUnzip::SafeTarget(const QString& folder, const QString& entry, bool useFolderNames, bool spaceToUnderscore) {
    QString name = entry;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || (name.size() >= 2 && name.at(1) == QLatin1Char(':')))
        return QString();
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& p : parts)
        if (p == QLatin1String("..") || p == QLatin1String(".")) return QString();
    // A name made only of slashes leaves no parts.
    if (parts.isEmpty()) return QString();
    QString relative = useFolderNames ? parts.join(QLatin1Char('/')) : parts.back();
    if (spaceToUnderscore) relative.replace(QLatin1Char(' '), QLatin1Char('_'));
    return QDir(folder).absolutePath() + QLatin1Char('/') + relative;
}

qint32 CUnzip::UnZip() {
    if (m_zipFile.isEmpty()) return 0;
    if (m_files.empty()) Directory();
    const bool some = std::any_of(m_files.begin(), m_files.end(), [](const Entry& e) { return e.Selected; });
    const bool all = std::all_of(m_files.begin(), m_files.end(), [](const Entry& e) { return e.Selected; });
    if (!TestZip && UnzipFolder.isEmpty()) UnzipRaise(QStringLiteral("No folder to unzip into"));
    const QString root = QDir(UnzipFolder).absolutePath();
    // A test run makes no folder. Otherwise the root is created, and its canonical path (links
    // resolved) is kept for the containment check below.
    const QString rootCanonical = TestZip ? QString() : QDir().mkpath(root) ? QFileInfo(root).canonicalFilePath() : QString();
    if (!TestZip && rootCanonical.isEmpty()) UnzipRaise(QStringLiteral("Cannot make the folder ") + root);

    // Every entry is checked before any file is written: an archive with one bad name
    // writes nothing.
    std::vector<std::pair<const Entry*, QString>> work;
    for (const Entry& e : m_files) {
        if (some && !all && !e.Selected) continue;
        const QString target = SafeTarget(root, e.Name, UseFolderNames, SpaceToUnderScore);
        if (target.isEmpty()) UnzipRaise(QStringLiteral("The entry %1 would be written outside the folder").arg(e.Name));
        work.emplace_back(&e, target);
    }

    UnzipArchive a{UnzipOpen(m_zipFile)};
    // The default password applies to every entry opened after it.
    if (!Password.isEmpty()) zip_set_default_password(a.Za, Password.toUtf8().constData());
    qint32 count = 0;
    for (const auto& [e, target] : work) {
        zip_file_t* zf = zip_fopen_index(a.Za, e->Index, 0);
        if (!zf) UnzipRaise(QStringLiteral("Cannot read %1: %2").arg(e->Name, QString::fromLocal8Bit(zip_strerror(a.Za))));
        QByteArray bytes;
        char buffer[65536];
        zip_int64_t got = 0;
        while ((got = zip_fread(zf, buffer, sizeof buffer)) > 0) bytes.append(buffer, qsizetype(got));
        const bool readOk = got == 0;
        // The reason is read before zip_fclose frees zf.
        const QString why = readOk ? QString() : QString::fromLocal8Bit(zip_file_strerror(zf));
        zip_fclose(zf);
        if (!readOk) UnzipRaise(QStringLiteral("Cannot read %1: %2").arg(e->Name, why));
        // A test reads each entry in full, so libzip decompresses it, but nothing is written.
        if (TestZip) {
            Message(2, QStringLiteral("testing: %1 OK").arg(e->Name));
            ++count;
            continue;
        }

        const QFileInfo info(target);
        // Folders on the way must be real folders inside the target folder.
        if (!QDir().mkpath(info.absolutePath())) UnzipRaise(QStringLiteral("Cannot make the folder of ") + target);
        // The canonical parent resolves links already in the folder, so a link pointing outside
        // fails here even though SafeTarget accepted the name.
        const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (parent != rootCanonical && !parent.startsWith(rootCanonical + QLatin1Char('/')))
            UnzipRaise(QStringLiteral("The entry %1 would be written outside the folder").arg(e->Name));
        if (info.isSymLink()) UnzipRaise(QStringLiteral("The target %1 is a link").arg(target));
        if (info.exists()) {
            if (info.isDir()) UnzipRaise(QStringLiteral("The target %1 is a folder").arg(target));
            bool replace = OverwriteExisting;
            // ExtractOnlyNewer overrides both OverwriteExisting and the prompt: the file is
            // replaced only when the entry's date is known and later than the file's.
            if (ExtractOnlyNewer) replace = e->Date.isValid() && e->Date > info.lastModified();
            else if (!replace && PromptToOverwrite)
                replace = Ui::Prompt::Current().MsgBox(QStringLiteral("Replace the existing file %1?").arg(target),
                                                      Ui::YesNo + Ui::Question, QStringLiteral("Unzip")) == Ui::Yes;
            if (!replace) {
                Message(2, QStringLiteral("skipping: ") + target);
                continue;
            }
        }
        if (ConvertCRToCRLF) {
            // These three steps turn CRLF into LF, a lone CR into LF, and then every LF into CRLF,
            // so an existing CRLF does not end up as CR CR LF.
            bytes.replace("\r\n", "\n");
            bytes.replace('\r', '\n');
            bytes.replace("\n", "\r\n");
        }
        try {
            // A write failure raises as an unzip error; files written earlier in the run stay on
            // disk.
            MFile::WriteFileReplacing(target, bytes);
        } catch (const AppError& e) {
            UnzipRaise(QStringLiteral("Cannot write %1: %2").arg(target, e.Description));
        }
        // The file gets the entry's modification time; if the file can't be opened, it silently
        // keeps the time of writing.
        if (e->Date.isValid()) {
            QFile touched(target);
            if (touched.open(QIODevice::ReadWrite)) touched.setFileTime(e->Date, QFileDevice::FileModificationTime);
        }
        Message(2, QStringLiteral("inflating: ") + target);
        ++count;
    }
    // The count holds files written or tested; skipped files are not counted.
    return count;
}

void CUnzip::GetVersion(qint32& lMajor, qint32& lMinor, qint32& lRevision, QDateTime& dDate, QString& sExtraInfo) {
    // The version comes from libzip's dotted string: a missing part reads 0 and no date is known.
    const QString version = QString::fromLatin1(zip_libzip_version());
    const QStringList parts = version.split(QLatin1Char('.'));
    lMajor = parts.value(0).toInt();
    lMinor = parts.value(1).toInt();
    lRevision = parts.value(2).toInt();
    dDate = QDateTime();
    sExtraInfo = QStringLiteral("libzip ") + version;
}
