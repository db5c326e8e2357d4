#pragma once
// Spectra in the published SPC format, new little-endian layout (version byte 0x4B): a
// 512-byte file header, the X values when the file has an X array, one 32-byte subfile header
// and the Y values per subfile, and the log block (64-byte header and "key=value" text lines).
//
// Reading accepts evenly spaced files (X from the first and last X), XY files, XYY multifiles
// (one X array shared by every subfile), Y multifiles and XYXY multifiles (each subfile its own
// X: recognised as type 2, the data not read); Y values as IEEE floats or as 32-bit or 16-bit
// integers scaled by their exponent. Every count and offset is checked against the file's size
// before anything is allocated. Writing makes an XYY multifile with float Y values.
//
// The steady-state export hands its settings, the spectrum and the log entries over one call
// at a time, in the order the export makes them; Save writes the whole file under a temporary
// name and renames it over the target.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <utility>
#include <vector>

class CSpcFile {
public:
    // Load results (also the error numbers the import reports).
    static constexpr qint32 ErrCannotOpen = -1;
    static constexpr qint32 ErrNotSpc = -3;
    // Files larger than this are not spectra this program could show.
    static constexpr qint64 MaximumFileSize = 64 * 1024 * 1024;

    // ---- Reading
    // 0 when the file was read, else ErrCannotOpen or ErrNotSpc.
    qint32 Load(const QString& path);
    // After Load's ErrCannotOpen, why in words when the file was refused before it was read:
    // what stands at the name instead of a file ("it is a named pipe, not a file"), or a file
    // larger than the reader takes; empty when it is a file that could not be opened, or
    // nothing at all.
    QString NotAFile() const { return m_notAFile; }
    qint32 LoadBytes(const QByteArray& file);
    // 0: one curve on its own X axis; 1: several Y subfiles on one X axis; 2: several X axes.
    qint32 FileType() const { return m_fileType; }
    qint32 SubfileCount() const { return static_cast<qint32>(m_subfiles.size()); }
    // Later Y reads refer to that subfile (from 0); an index outside the file is ignored.
    void SelectSubfile(qint32 index);
    qint32 PointCount() const { return static_cast<qint32>(m_x.size()); }
    double FirstX() const { return m_firstX; }
    double LastX() const { return m_lastX; }
    // The selected subfile's values, index 0 to PointCount - 1.
    std::vector<float> YValues() const;
    std::vector<float> XValues() const { return m_x; }
    const std::vector<std::pair<QString, QString>>& LogEntries() const { return m_log; }
    QString Memo() const { return m_memo; }
    QDateTime Date() const { return m_date; }

    // ---- Writing, in this order: the settings, the first subfile with its X values, any
    // further subfiles (each followed by its Z range), the log entries, Save.
    struct Settings {
        bool FloatY = true;         // Y stored as IEEE floats
        quint8 XUnits = 3;          // nanometres
        quint8 YUnits = 0;          // arbitrary intensity
        QDateTime Date;             // the file's date, to the minute
        QString Memo;               // the file's text
        bool SharedX = true;        // one X array for every subfile (XYY)
        float ZStart = 0.0f;        // Z range of the next subfile added
        float ZEnd = 0.5f;
        float Noise = 0.0f;         // every subfile's noise value
        quint8 ZUnits = 5;
    };
    void SetSettings(const Settings& settings) { m_settings = settings; }
    // The Z range of the subfile added last (the settings give the first one's).
    void SetLastSubfileZ(float zStart, float zEnd);
    void AddFirstSubfile(const std::vector<float>& y, const std::vector<float>& x);
    // Raises error 5 when its length differs from the first subfile's.
    void AddSubfile(const std::vector<float>& y);
    void AddLogEntry(const QString& key, const QString& value) { m_log.emplace_back(key, value); }
    QByteArray Encode() const;
    // Raises error 75 when the file cannot be written or replaced.
    void Save(const QString& path) const;

private:
    struct Subfile {
        std::vector<float> Y;
        float ZStart = 0, ZEnd = 0;
    };
    void Clear();

    Settings m_settings;
    qint32 m_fileType = 0;
    std::vector<float> m_x;
    std::vector<Subfile> m_subfiles;
    qint32 m_selected = 0;
    double m_firstX = 0, m_lastX = 0;
    std::vector<std::pair<QString, QString>> m_log;
    QString m_memo;
    QDateTime m_date;
    QString m_notAFile;
};
