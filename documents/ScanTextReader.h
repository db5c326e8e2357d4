#pragma once
// Reads the spectrum text files that the program writes (steady state, gated steady state,
// FRAP) from their bytes in memory: the points and what the header says about the measurement.
// It never reads past the arrays it fills: a file without its signature ends as NoSignature, a
// header without points as NoPoints, and more points than the monochromators' range, a missing
// line or a number it cannot read as Unreadable with what is wrong in Problem; never in a crash.
// Blank lines after the last point are no points.
#include "ScanTextFormat.h"
#include "VbTable.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace ScanTextReader {

struct SpectrumImport {
    enum class Result { Ok, NoSignature, NoPoints, Unreadable };
    Result Outcome = Result::Unreadable;
    // Unreadable: what is wrong, as a box can name it ("the line \"Start:\" is missing").
    QString Problem;
    // Steady state.
    qint16 StartWL = 0, StopWL = 0, IncWL = 0;
    VbTable<qint32> SSData;          // (0..1, 1..n): wavelength, counts
    VbTable<float> RchanData, MoreData;
    bool RchanDataValid = false, MoreDataValid = false;
    // Gated steady state: the counts (the burst and gate they were counted with are below).
    VbTable<qint32> GSSData;
    // FRAP: (0..1, 0..n), point 0 left 0.
    VbTable<float> FRAPData;
    float AcquisitionTime = 0, DwellTime = 0, LaserPower = 0, BleachTime = 0;
    QString LaserMode;               // the text after the colon, leading space included
    qint32 LaserRepRate = 0, MonitoringRepRate = 0;
    // Lines that did not have the fields expected (logged by the caller as warnings).
    QStringList SkippedLines;

    // What the header says about the measurement; a value the file does not hold (or holds in
    // a form that cannot be read) stays unset, and the item keeps its own.
    QString MeasuredAt;                          // the text after "Measured at: "
    std::optional<QString> Comment;              // lines joined by CR LF
    // Steady state and gated steady state (the range above is read for both).
    bool HasRange = false;
    std::optional<qint16> SelMono;               // 0 excitation, 1 and 2 the emission monochromators
    std::optional<float> Dwell;
    std::optional<qint16> CountMode;             // 1 reverse, 0 forward
    // Gated steady state.
    std::optional<float> RepRate, RepDuration, GateWidth, GateDelay;
    // Steady state with processed data: how it was corrected.
    struct Corrections {
        QString Equation, SFile, RFile, SBlankFile, RBlankFile;
        float SDarkOffset = 0, RDarkOffset = 0;
    };
    std::optional<Corrections> Correction;
};
// maxPoints: the arrays' size (the monochromators' highest wavelength); a FRAP file's points
// are not bounded by it.
SpectrumImport ReadSpectrumText(const QByteArray& file, ScanTextFormat format, qint32 maxPoints);

} // namespace ScanTextReader
