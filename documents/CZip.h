#pragma once
// Adds files to a zip archive, or removes them from it, over libzip. The files are named by
// specifications (a path or a wildcard pattern such as "*.evq" or "data/run?.txt"), relative
// to BasePath when it is set, else to the current folder.
//
// Options: StoreFolderNames keeps each file's folder below the base in its entry name (else
// the bare file name), StoreDirectories adds the folders as entries too, RecurseSubDirs also
// matches the pattern in every subfolder, IncludeSystemAndHiddenFiles takes hidden (dot) files,
// UpdateOnlyIfNewer replaces an entry only with a newer file and adds new ones, FreshenFiles
// replaces newer files only and adds none, MoveFiles deletes each file once the archive is
// written, ConvertCRLFToLF / ConvertLFToCRLF change the line ends of every file stored,
// AllowAppend adds to an existing archive (else the archive starts empty), Encrypt stores
// every entry with AES-256 under Password. A volume label has no meaning on this platform
// (StoreVolumeLabel is kept and ignored). MessageLevel: 0 silent, 1 errors, 2 every file,
// in the log.
//
// Errors raise AppError with the source "<program>.VBZip" and libzip's description.
#include <QString>
#include <QStringList>
#include <QtGlobal>

class CZip {
public:
    QString ZipFile;
    QString BasePath;
    bool Encrypt = false;
    QString Password;
    bool IncludeSystemAndHiddenFiles = false;
    bool StoreVolumeLabel = false;
    bool StoreDirectories = false;
    bool StoreFolderNames = false;
    bool RecurseSubDirs = false;
    bool UpdateOnlyIfNewer = false;
    bool FreshenFiles = false;
    bool MoveFiles = false;
    bool ConvertCRLFToLF = false;
    bool ConvertLFToCRLF = false;
    bool AllowAppend = true;
    qint32 MessageLevel = 0;

    void ClearFileSpecs() { m_specs.clear(); }
    void AddFileSpec(const QString& sSpec) { m_specs << sSpec; }
    qint32 FileSpecCount() const { return static_cast<qint32>(m_specs.size()); }
    // From 1; an index outside the list raises error 9.
    QString FileSpec(qint32 nIndex) const;

    // Adds the listed files; the number of entries written.
    qint32 Zip();
    // Removes the entries matching the list; the number removed.
    qint32 Delete();

    // The error source of both classes: the program's file name and the wrapper's name.
    static QString ErrorSource(const char* wrapper);

private:
    struct Found {
        QString Path;    // on disk
        QString Entry;   // in the archive
        bool Folder = false;
    };
    QList<Found> FindFiles() const;
    void Message(qint32 level, const QString& text) const;

    QStringList m_specs;
};
