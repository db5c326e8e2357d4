#pragma once
// Lists and extracts the files of a zip archive over libzip.
//
// Directory reads the archive's list; each listed file (from 1) tells its name, folder, sizes,
// ratio, date, CRC, method and encryption, and can be selected. UnZip extracts the selected
// files, or every file when all or none are selected, into UnzipFolder; TestZip only checks
// them (every byte read and its CRC compared), writing nothing.
//
// Nothing is ever written outside UnzipFolder: an entry with an absolute path, a drive letter
// or a ".." part is refused (raised, nothing of it written), no link is created or followed,
// and a target that is a link is refused. Options: UseFolderNames keeps the entries' folders
// (else the bare names), SpaceToUnderScore writes spaces in names as "_", ExtractOnlyNewer
// replaces only older files, OverwriteExisting replaces existing files (else, with
// PromptToOverwrite, the user is asked, otherwise they are kept), ConvertCRToCRLF writes every
// line end as CR LF, CaseSensitiveFileNames makes FileName comparisons (FindFile) exact.
// MessageLevel: 0 silent, 1 errors, 2 every file, in the log.
//
// Errors raise AppError with the source "<program>.VBUnzip".
#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <vector>

class CUnzip {
public:
    QString ZipFile() const { return m_zipFile; }
    // Setting the archive empties the file list.
    void SetZipFile(const QString& path);
    QString UnzipFolder;
    QString Password;
    bool ExtractOnlyNewer = false;
    bool SpaceToUnderScore = false;
    bool PromptToOverwrite = false;
    bool TestZip = false;
    bool UseFolderNames = true;
    bool OverwriteExisting = false;
    bool ConvertCRToCRLF = false;
    bool CaseSensitiveFileNames = false;
    qint32 MessageLevel = 0;

    // Reads the archive's list; the number of files.
    qint32 Directory();
    qint32 FileCount() const { return static_cast<qint32>(m_files.size()); }
    // Per listed file, from 1; an index outside the list raises error 9.
    QString FileName(qint32 n) const;        // the name without its folder
    QString FileDirectory(qint32 n) const;   // the folder part ("" at the top)
    qint64 FileSize(qint32 n) const;
    qint64 FilePackedSize(qint32 n) const;
    qint32 FileCompressionRatio(qint32 n) const;   // percent saved
    QDateTime FileDate(qint32 n) const;
    quint32 FileCRC(qint32 n) const;
    QString FileCompressionMethod(qint32 n) const;   // "Stored", "Deflated", ...
    bool FileEncrypted(qint32 n) const;
    bool FileSelected(qint32 n) const;
    void SetFileSelected(qint32 n, bool selected);
    // The index (from 1) of the file with that name (folder included), 0 when none.
    qint32 FindFile(const QString& name) const;

    // Extracts (or tests); the number of files written or tested. Does nothing without a
    // ZipFile.
    qint32 UnZip();

    // The library's version; the date of this build's library is not known and is 0.
    static void GetVersion(qint32& lMajor, qint32& lMinor, qint32& lRevision, QDateTime& dDate, QString& sExtraInfo);

    // The path inside folder that an entry is written to; empty when the entry would leave
    // the folder (absolute, drive letter, "..", empty name).
    static QString SafeTarget(const QString& folder, const QString& entry, bool useFolderNames, bool spaceToUnderscore);

private:
    struct Entry {
        quint64 Index = 0;
        QString Name;   // full entry name
        qint64 Size = 0, Packed = 0;
        QDateTime Date;
        quint32 Crc = 0;
        quint16 Method = 0;
        bool Encrypted = false;
        bool Selected = false;
    };
    const Entry& At(qint32 n) const;
    void Message(qint32 level, const QString& text) const;

    QString m_zipFile;
    std::vector<Entry> m_files;
};
