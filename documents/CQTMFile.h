#pragma once
// One curve in the legacy QTM v4.2 binary format: two header tables (IDM, 8 integers, and RDM,
// 8 reals), the data and, for decays, the weights. The export command fills the tables and the
// data and saves; the import command loads and reads them back.
//
// The file is the byte 0x4B, a chain of blocks and the byte 0x82. A block is a length byte, its
// payload and the length byte again: full blocks carry 128 bytes behind 0x81, the last block L
// bytes (0 to 128) behind L. The payload joined is IDM(1..8) (16-bit), RDM(1..8) (32-bit float),
// the data of channels IDM(7)..IDM(8) and, when IDM(2) < 0, the weights; little-endian.
//
// Every access is checked and misuse raises the numbered errors below. Load reports damaged
// files in a box and returns False; the file is parsed in memory and every header field is
// checked against the payload before anything is allocated.
#include "QtmFormat.h"
#include "VbArray.h"
#include <QByteArray>
#include <QString>
#include <QtGlobal>

class CTreeItem;

class CQTMFile {
public:
    static constexpr qint32 ErrEmptyFilename = 23297;
    static constexpr qint32 ErrOutOfRange = 23298;
    static constexpr qint32 ErrDataNotSet = 23299;
    static constexpr qint32 ErrIDMNotSet = 23300;
    static constexpr qint32 ErrRDMNotSet = 23301;
    static constexpr qint32 ErrFileExists = 23302;
    // Files below this size cannot hold a curve worth loading.
    static constexpr qint64 MinimumFileSize = 60;
    // The largest file Load reads: far above the biggest curve a card gives (65536 channels of
    // data and weights), so a damaged or foreign file never makes the program read gigabytes.
    static constexpr qint64 MaximumFileSize = 4 * 1024 * 1024;

    CQTMFile();

    bool IsPrompt() const { return m_isPrompt; }
    void SetIsPrompt(bool v) { m_isPrompt = v; }
    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& name);
    // The part of FileName after its last backslash (or slash).
    QString FileTitle() const;

    VbArray<qint16> IDM() const;
    void SetIDM(const VbArray<qint16>& table);
    VbArray<float> RDM() const;
    void SetRDM(const VbArray<float>& table);
    qint16 IDMItem(qint16 iIndex) const;
    void SetIDMItem(qint16 iIndex, qint16 value);
    float RDMItem(qint16 iIndex) const;
    void SetRDMItem(qint16 iIndex, float value);
    VbArray<float> Data() const;
    void SetData(const VbArray<float>& data);
    VbArray<float> Weights() const;
    void SetWeights(const VbArray<float>& weights);
    float DataItem(qint32 iIndex) const;
    void SetDataItem(qint32 iIndex, float value);
    float WeightsItem(qint32 iIndex) const;
    void SetWeightsItem(qint32 iIndex, float value);

    // Reads FileName; False (after a box) when the file is missing, too small or damaged.
    bool Load();
    // Writes FileName. Raises 23302 when the file exists, unless replaceExisting: the export
    // asked the user first, and the new file then replaces the old one only once it is
    // complete (it is written under a temporary name).
    bool Save(bool replaceExisting = false);

    // What Save takes from its surroundings: the item being exported (its real time becomes
    // RDM(1)) and the graph's X-axis direction (reversed: the channels go last to first).
    const CTreeItem* ExportItem = nullptr;
    bool ReversedX = false;
    // The present measurement mode: its number for the log, and whether its curves are the raw
    // data this format holds (Save in any other mode is a fatal error).
    qint16 ModeNumber = 0;
    bool ModeHoldsRawData = false;

    // ---- The format itself (QtmFormat), for Load and Save and for tests.
    using Parsed = QtmFormat::Parsed;
    // Reads a whole file held in memory into the tables, data and weights (the weights only
    // when IsPrompt is False). Nothing is changed unless the result is Ok.
    Parsed Parse(const QByteArray& file);
    // The file bytes of the present tables and data, channels in the given direction. The
    // tables and data must be set.
    QByteArray Encode(bool reversed) const;

private:
    void RequireIDM(const char* message) const;
    void CheckIndex(qint16 iIndex, const char* message) const;
    qint32 FirstChannel() const { return m_IDM(7); }
    qint32 LastChannel() const { return m_IDM(8); }
    bool LoadFailed(const QString& text, const QString& logLine);

    QString m_fileName;
    bool m_isPrompt = true;
    VbArray<qint16> m_IDM{1, 8};
    VbArray<float> m_RDM{1, 8};
    VbArray<float> m_data;
    VbArray<float> m_weights;
    bool m_idmSet = false, m_rdmSet = false, m_dataSet = false, m_weightsSet = false;
};
