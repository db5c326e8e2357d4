/*
 * Holds one curve in the QTM v4.2 layout: IDM and RDM header tables, the data and, for decays, the
 * weights, each with a flag that says it was set. Every getter raises a numbered AppError until
 * its part is set. Data and weights must match the channel range IDM(7)..IDM(8), so IDM must be
 * set before them. Load checks the path, reads it within MaximumFileSize and hands the bytes to
 * Parse, which fills every part at once. Save checks the flags and the mode, moves a curve that
 * starts at channel 0 up by one, and writes Encode's bytes over the file.
 */
#include "CQTMFile.h"
#include "AppError.h"
#include "CTreeItem.h"
#include "QtmFormat.h"
#include "MDebug.h"
#include "MFile.h"
#include "MGlobalsFatal.h"
#include "MGlobalsTables.h"
#include "OwnFileRead.h"
#include "Prompt.h"
#include "Vb.h"
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cstring>

namespace {

// The source name every AppError raised in this file carries.
const QString kQtmSource = QStringLiteral("CQTMFile");

// Never returns, so a guard line that calls it needs no else branch.
[[noreturn]] void QtmRaise(qint32 number, const char* description) {
    throw AppError(number, kQtmSource, QString::fromLatin1(description));
}

} // namespace

CQTMFile::CQTMFile() = default;

void CQTMFile::SetFileName(const QString& name) {
    // An empty name is refused here, so Load and Save only meet an empty name before any name was
    // ever set.
    if (name.isEmpty()) QtmRaise(ErrEmptyFilename, "CQTMFile: Empty filename passed into Filename property");
    m_fileName = name;
}

QString CQTMFile::FileTitle() const {
    // The later of the last backslash or slash wins. For example, "C:\data/run1.qtm" gives
    // "run1.qtm". With neither separator, both indexes are -1 and the whole name comes back.
    const qsizetype cut = std::max(m_fileName.lastIndexOf(QLatin1Char('\\')), m_fileName.lastIndexOf(QLatin1Char('/')));
    return cut < 0 ? m_fileName : m_fileName.mid(cut + 1);
}

// ---- Header tables

VbArray<qint16> CQTMFile::IDM() const {
    if (!m_idmSet) QtmRaise(ErrIDMNotSet, "CQTMFile: IDM array read before initialised");
    return m_IDM;
}

void CQTMFile::SetIDM(const VbArray<qint16>& table) {
    // Any sub-range of 1..8 is accepted, and only that range is copied. A table bounded 7..8 sets
    // just the channel bounds and leaves elements 1..6 as they were, yet still marks the IDM as
    // set.
    if (!table.IsDimensioned() || table.LBound() < 1 || table.UBound() > 8)
        QtmRaise(ErrOutOfRange, "CQTMFile: Passed IDM array bounds out of range");
    for (qint32 i = table.LBound(); i <= table.UBound(); ++i) m_IDM(i) = table(i);
    m_idmSet = true;
}

VbArray<float> CQTMFile::RDM() const {
    if (!m_rdmSet) QtmRaise(ErrRDMNotSet, "CQTMFile: RDM array read before initialised");
    return m_RDM;
}

void CQTMFile::SetRDM(const VbArray<float>& table) {
    if (!table.IsDimensioned() || table.LBound() < 1 || table.UBound() > 8)
        QtmRaise(ErrOutOfRange, "CQTMFile: Passed RDM array bounds out of range");
    // Like SetIDM, this copies only the given range and marks the whole RDM as set.
    for (qint32 i = table.LBound(); i <= table.UBound(); ++i) m_RDM(i) = table(i);
    m_rdmSet = true;
}

qint16 CQTMFile::IDMItem(qint16 iIndex) const {
    if (!m_idmSet) QtmRaise(ErrIDMNotSet, "CQTMFile: IDM array item read before initialised");
    CheckIndex(iIndex, "CQTMFile: Index out of bounds in IDMItem property (Get)");
    return m_IDM(iIndex);
}

// Setting a single item is enough to mark the whole table as set, so the other items keep whatever
// they held.
void CQTMFile::SetIDMItem(qint16 iIndex, qint16 value) {
    CheckIndex(iIndex, "CQTMFile: Index out of bounds in IDMItem property (Let)");
    m_IDM(iIndex) = value;
    m_idmSet = true;
}

float CQTMFile::RDMItem(qint16 iIndex) const {
    if (!m_rdmSet) QtmRaise(ErrRDMNotSet, "CQTMFile: RDM array item read before initialised");
    CheckIndex(iIndex, "CQTMFile: Index out of bounds in RDMItem property (Get)");
    return m_RDM(iIndex);
}

void CQTMFile::SetRDMItem(qint16 iIndex, float value) {
    CheckIndex(iIndex, "CQTMFile: Index out of bounds in RDMItem property (Let)");
    m_RDM(iIndex) = value;
    m_rdmSet = true;
}

// Both item getters and setters share this 1..8 check.
void CQTMFile::CheckIndex(qint16 iIndex, const char* message) const {
    if (iIndex < 1 || iIndex > 8) QtmRaise(ErrOutOfRange, message);
}

void CQTMFile::RequireIDM(const char* message) const {
    if (!m_idmSet) QtmRaise(ErrIDMNotSet, message);
}

// ---- Data and weights

VbArray<float> CQTMFile::Data() const {
    if (!m_dataSet) QtmRaise(ErrDataNotSet, "CQTMFile: Data array not initialised before property read");
    return m_data;
}

// The bounds must equal IDM(7)..IDM(8) exactly. For example, IDM(7)=1 and IDM(8)=4096 need data
// bounded 1..4096; data bounded 0..4095 raises ErrOutOfRange.
void CQTMFile::SetData(const VbArray<float>& data) {
    RequireIDM("CQTMFile: Cannot assign to Data before IDM initialised");
    if (!data.IsDimensioned() || data.LBound() != FirstChannel() || data.UBound() != LastChannel())
        QtmRaise(ErrOutOfRange, "CQTMFile: Passed Data array bounds do match current IDM values");
    m_data = data;
    m_dataSet = true;
}

VbArray<float> CQTMFile::Weights() const {
    if (!m_weightsSet) QtmRaise(ErrDataNotSet, "CQTMFile: Weights array not initialised before property read");
    return m_weights;
}

void CQTMFile::SetWeights(const VbArray<float>& weights) {
    RequireIDM("CQTMFile: Cannot assign to Weights before IDM initialised");
    if (!weights.IsDimensioned() || weights.LBound() != FirstChannel() || weights.UBound() != LastChannel())
        QtmRaise(ErrOutOfRange, "CQTMFile: Passed Weights array bounds do not match current IDM values");
    m_weights = weights;
    m_weightsSet = true;
}

// The index is checked against the data's own bounds, not against the present IDM.
float CQTMFile::DataItem(qint32 iIndex) const {
    if (!m_dataSet) QtmRaise(ErrDataNotSet, "CQTMFile: Data array not initialsed before item property read");
    if (!m_idmSet) QtmRaise(ErrIDMNotSet, "CQTMFile: IDM array not initialsed before DataItem property read");
    if (iIndex < m_data.LBound() || iIndex > m_data.UBound())
        QtmRaise(ErrOutOfRange, "CQTMFile: Index out of range for DataItem read");
    return m_data(iIndex);
}

// The first write makes a zeroed array over IDM(7)..IDM(8). Later writes go into that array,
// checked against the present IDM bounds.
void CQTMFile::SetDataItem(qint32 iIndex, float value) {
    RequireIDM("CQTMFile: DataItem write before IDM array initialised");
    if (iIndex < FirstChannel() || iIndex > LastChannel()) QtmRaise(ErrOutOfRange, "CQTMFile: DataItem index out of bounds");
    if (!m_dataSet) m_data = VbArray<float>(FirstChannel(), LastChannel());
    m_data(iIndex) = value;
    m_dataSet = true;
}

float CQTMFile::WeightsItem(qint32 iIndex) const {
    if (!m_weightsSet) QtmRaise(ErrDataNotSet, "CQTMFile: Weights array not initialsed before item property read");
    if (!m_idmSet) QtmRaise(ErrIDMNotSet, "CQTMFile: IDM array not initialsed before WeightsItem property read");
    if (iIndex < m_weights.LBound() || iIndex > m_weights.UBound())
        QtmRaise(ErrOutOfRange, "CQTMFile: Index out of range for WeightsItem read");
    return m_weights(iIndex);
}

void CQTMFile::SetWeightsItem(qint32 iIndex, float value) {
    RequireIDM("CQTMFile: WeightsItem write before IDM array initialised");
    // Only into weights that exist: nothing creates them here.
    if (!m_weightsSet || iIndex < m_weights.LBound() || iIndex > m_weights.UBound())
        QtmRaise(ErrOutOfRange, "CQTMFile: Weights index out of bounds");
    m_weights(iIndex) = value;
}

// ---- The format

CQTMFile::Parsed CQTMFile::Parse(const QByteArray& file) {
    QtmFormat::Contents c;
    // The second argument asks the format for weights only when the curve is not a prompt.
    const QtmFormat::Parsed result = QtmFormat::Parse(file, !m_isPrompt, c);
    if (result != QtmFormat::Parsed::Ok) return result;
    m_IDM = c.IDM;
    m_RDM = c.RDM;
    m_data = c.Data;
    m_idmSet = m_rdmSet = m_dataSet = true;
    // A prompt's weights flag is left as it was.
    if (!m_isPrompt) {
        m_weights = c.Weights;
        m_weightsSet = true;
    }
    // Each table is logged element by element after a successful parse.
    for (int j = 1; j <= 8; ++j) MDebug::Log(QStringLiteral("CQTMFile: IDM(%1)=%2").arg(j).arg(m_IDM(j)));
    for (int j = 1; j <= 8; ++j) MDebug::Log(QStringLiteral("CQTMFile: RDM(%1)=%2").arg(j).arg(Vb::CStr(m_RDM(j))));
    return result;
}

QByteArray CQTMFile::Encode(bool reversed) const {
    // With no weights set, an empty array is passed, and the format then writes none.
    return QtmFormat::Encode(m_IDM, m_RDM, m_data, m_weightsSet ? m_weights : VbArray<float>(), reversed);
}

// ---- Load and Save

bool CQTMFile::LoadFailed(const QString& text, const QString& logLine) {
    Ui::Prompt::Current().MsgBox(text, Ui::Exclamation, QStringLiteral("Loading ") + m_fileName);
    if (!logLine.isEmpty()) MDebug::Log(logLine);
    return false;
}

// Each check below ends the load with a box and false, in this order: not a file, missing, too
// small, too large or unreadable, and finally a bad format. Only an empty name raises.
bool CQTMFile::Load() {
    if (m_fileName.isEmpty()) QtmRaise(ErrEmptyFilename, "CQTMFile: Load method called with empty Filename property");
    // A folder, a named pipe, a device or a socket at the name is said as what it is.
    if (const QString kind = OwnFileRead::NotAFile(m_fileName); !kind.isEmpty())
        return LoadFailed(m_fileName + QStringLiteral(" - it is ") + kind + QStringLiteral(", not a file!"),
                          QStringLiteral("CQTMFile.Load: Failed - ") + m_fileName + QStringLiteral(" is ") + kind);
    if (!MFile::FileExists(m_fileName))
        return LoadFailed(m_fileName + QStringLiteral(" - file not found!"), QString());
    MDebug::Log(QStringLiteral("CQTMFile.Load: Loading ") + m_fileName);
    const qint64 size = QFileInfo(m_fileName).size();
    // A file under 60 bytes is refused before it is opened.
    if (size < MinimumFileSize)
        return LoadFailed(m_fileName + QStringLiteral(" - file too small!\r\n\r\nThis file is smaller than the minimum size "
                                                      "for an QTM v4.2 file."),
                          QStringLiteral("CQTMFile.Load: Failed - file too small: ") + m_fileName);
    // Opened without waiting and read within the bound, a regular file only: a file past the
    // bound, as it lay or grown since its size was looked at, is too large.
    const OwnFileRead::Result read = OwnFileRead::Read(m_fileName, MaximumFileSize);
    if (read.What == OwnFileRead::Outcome::TooLarge)
        return LoadFailed(m_fileName + QStringLiteral(" - file too large!\r\n\r\nThis file is larger than the %1 MB a QTM v4.2 file may have.")
                                           .arg(MaximumFileSize / (1024 * 1024)),
                          QStringLiteral("CQTMFile.Load: Failed - file too large: ") + m_fileName);
    // Every other failed outcome gets the generic error-75 box together with the reader's own
    // reason, and a warning in the log.
    if (read.What != OwnFileRead::Outcome::Read) {
        const QString why = OwnFileRead::Why(read);
        Ui::Prompt::Current().MsgBox(QStringLiteral("Unknown file loading error: 75\r\n") + why, Ui::Exclamation,
                                     QStringLiteral("Loading ") + m_fileName);
        MDebug::Log(QStringLiteral("CQTMFile.Load: Unknown error during file load: %1: 75, %2").arg(m_fileName, why),
                    MDebug::Warning);
        return false;
    }
    // Parse leaves the object unchanged on failure, so a failed load keeps whatever curve was held
    // before.
    if (Parse(read.Bytes) != Parsed::Ok)
        return LoadFailed(m_fileName + QStringLiteral(" - bad file format!\r\n\r\nThis file does not conform to the "
                                                      "QTM v4.2 file standard."),
                          QStringLiteral("CQTMFile.Load: Failed - bad format: ") + m_fileName);
    MDebug::Log(QStringLiteral("CQTMFile: Load OK for ") + m_fileName);
    return true;
}

// Raises for a missing name or missing part, and when the file exists but replaceExisting is
// false. On success it changes the object itself: the IDM, RDM(1) and possibly the data are
// rewritten before encoding.
bool CQTMFile::Save(bool replaceExisting) {
    if (m_fileName.isEmpty()) QtmRaise(ErrEmptyFilename, "CQTMFile: Save method called with empty Filename property");
    if (!m_idmSet) QtmRaise(ErrIDMNotSet, "CQTMFile: Save method called with uninitialised IDM table");
    if (!m_rdmSet) QtmRaise(ErrRDMNotSet, "CQTMFile: Save method called with uninitialised RDM table");
    if (!m_dataSet) QtmRaise(ErrDataNotSet, "CQTMFie: Save method called with uninitialised Data array");
    if (!replaceExisting && MFile::FileExists(m_fileName))
        QtmRaise(ErrFileExists, "CQTMFile: Save method cannot overwrite files");
    MDebug::Log(QStringLiteral("CQTMFile.Save: saving ") + m_fileName);

    // Saving outside a raw-data mode is logged as critical and handed to the fatal-error path.
    if (!ModeHoldsRawData) {
        MDebug::Log(QStringLiteral("CQTMFile.Save: Invalid mode: %1").arg(ModeNumber), MDebug::Critical);
        MGlobals::FatalError(QString());
    }
    // IDM(1) and IDM(2) are cleared on every save.
    m_IDM(1) = 0;
    m_IDM(2) = 0;
    // A curve starting at channel 0 is shifted by one. For example, data 0..4095 becomes 1..4096,
    // with IDM(7)=1 and IDM(8)=4096.
    if (m_IDM(7) == 0) {
        // 32767 + 1 would not fit IDM(8)'s 16 bits, so that upper bound is refused.
        if (m_IDM(8) == 32767) QtmRaise(ErrOutOfRange, "CQTMFile: Data array bounds out of range");
        // Channel 0 does not exist in the format: the curve moves up one channel.
        VbArray<float> moved(1, m_IDM(8) + 1);
        // Only the data moves; the weights keep their old bounds.
        for (qint32 k = m_data.LBound(); k <= m_data.UBound(); ++k) moved(k + 1) = m_data(k);
        m_IDM(7) = 1;
        m_IDM(8) = static_cast<qint16>(m_IDM(8) + 1);
        m_data = moved;
    }
    // Without an export item, RDM(1) keeps the value it was set to.
    if (ExportItem) m_RDM(1) = ExportItem->RealTime();
    // Encode lays the channels out last to first when the graph's X axis is reversed.
    MFile::WriteFileReplacing(m_fileName, Encode(ReversedX));
    MDebug::Log(QStringLiteral("CQTMFile.Save: Save complete OK"));
    return true;
}
