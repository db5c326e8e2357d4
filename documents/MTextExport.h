#pragma once
// The text forms in which curves leave the program, and the spectrum text files that come back
// in: the curve text file ("Item name:" header, "Chan"/"Data" columns), the spectrum text file
// of steady-state, gated steady-state and FRAP items (signature lines), the TRES slice text,
// the detector-module scan text, and the clipboard's text.
//
// Every number is written in one form, the default text form of its type (Vb::CStr: whole
// numbers as plain decimals, Singles with up to 7 significant digits, the user's decimal
// separator); dates as DateText. Files are single-byte (CP1252) lines ending in CR LF.
// The spectrum files come back in through ScanTextReader.
#include "ScanTextReader.h"
#include "VbArray.h"
#include "VbTable.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>
#include <vector>

class CTreeItem;

namespace MTextExport {

// A date of the items (days since 30 December 1899) in the default date-and-time text: the
// short date and the time "hh:mm:ss", the date alone at midnight, the time alone on day 0.
QString DateText(double date);
// Such a text read back: in the user's date form first, else in any form DateText writes under
// other settings (month names, the year first or last, "." or ":" between the time's parts);
// nullopt for a text that is no date.
std::optional<double> DateFromText(const QString& text);
// The lines as a text file: CP1252, each line ended by CR LF.
QByteArray FileBytes(const QStringList& lines);

// ---- Curve text file
struct CurveText {
    QString Caption;          // the node's caption
    // Seconds, always as bare numbers: readers of the file parse these two lines as numbers. A
    // time the program does not know (a multiscaler keeps no live time) is written as 0.
    float RealTime = 0, LiveTime = 0;
    QString TimeCalibration;  // the text between "Time calibration: " and "ns/ch"
    QString Comment;
    VbArray<float> Data;
    qint32 FirstChannel = 1, LastChannel = 0;
};
QStringList CurveTextLines(const CurveText& curve);

// ---- Spectrum text file; an item without the format's data raises error 9.
QStringList SpectrumTextLines(const CTreeItem& item, ScanTextFormat format);

// ---- TRES slices: one slice (wavelengths and counts), or every slice with its name.
struct Slice {
    QString Name;
    VbArray<float> Values;    // index 1..n
};
QStringList SliceTextLines(const std::vector<Slice>& slices, bool all, qint32 startWL, qint32 incWL);

// ---- Clipboard: values joined by CR LF, no line break after the last one.
QString ClipboardCurve(const VbArray<float>& data, qint32 first, qint32 last);
// Steady-state, gated steady-state and FRAP rows: x, a tab and the counts for points 1..n.
QString ClipboardSpectrum(const CTreeItem& item, ScanTextFormat format);
// The TRES prompt and decays side by side: "Prompt" and the decay names, then channels 0 to
// adcSize, the prompt's value ("0" where it has none, channel 0 empty) and each decay's value.
struct TresColumn {
    QString Name;
    VbArray<float> Values;
};
QString ClipboardTres(const VbArray<float>& prompt, bool promptValid, const std::vector<TresColumn>& decays,
                      qint32 adcSize);

// The item takes what the import of a file of the format read: the points, and what the header
// says about the measurement (date, scan, dwell, comment ...) where the file holds it.
void ApplySpectrumImport(CTreeItem& item, const ScanTextReader::SpectrumImport& read, ScanTextFormat format);

} // namespace MTextExport
