#pragma once
// Correction curves of the steady-state corrections window: the S and R correction factors and
// the S and R blank scans, read from the program's own steady-state text export or from an SPC
// file, and looked up at a wavelength. A table holds its values from index 1 with the start,
// increment and stop wavelength (nm) they lie on.
//
// The readers work on what is in memory (the text file's bytes, an SPC file already loaded), so
// they never touch a file themselves; every refusal is an outcome, never a crash or a read
// outside what was given.
#include "VbArray.h"
#include <QByteArray>
#include <QtGlobal>

class CSpcFile;

namespace SSCorrectionFile {

// Data rows a text file may hold.
constexpr qint32 MaximumTextRows = 2000;

struct CorrectionTable {
    VbArray<double> Values;   // from 1; not dimensioned until a file was read
    qint16 Start = 0, Increment = 0, Stop = 0;
    qint32 Entries() const { return Values.Count(); }
};

enum class Outcome {
    Ok,
    NoLine,               // text: not one non-empty line
    NoSignature,          // text: the first line is not the steady-state signature
    Unreadable,           // text: header, marker or rows missing or not numbers; SPC: no usable points
    NoRData,              // the R channel was asked of a file that holds only S
    IncrementBelowOne,    // the wavelengths step by less than 1 nm
    WrongFileType,        // SPC: several X axes
};

struct ReadResult {
    Outcome Result = Outcome::Unreadable;
    CorrectionTable Table;
    // SPC only, for the reader's log: the file type, the rounded first and last X, the order.
    qint32 FileType = 0;
    qint32 FirstX = 0, LastX = 0;
    bool Reversed = false;
};

// The steady-state text export: signature, "Start:", "Stop:", "Increment:", "{DATA}", the
// column names, then tab-separated rows (wavelength, S, R). channelR takes the third field, else
// the second.
ReadResult ReadText(const QByteArray& file, bool channelR);
// An SPC file loaded without error: one curve serves both channels; a multifile gives S from
// subfile 0 and R from subfile 1.
ReadResult ReadSpc(CSpcFile& spc, bool channelR);

// The blank at a wavelength: 0 outside [Start, Stop], else interpolated on the first segment
// whose both ends enclose it (0 when no segment of the table fits).
double BlankAt(const CorrectionTable& table, qint32 wavelength);
// The correction factor: 1 outside [Start, Stop) (so at Stop too), else interpolated on the
// segment whose lower end is at or below the wavelength and upper end above it (0 when none fits).
double FactorAt(const CorrectionTable& table, qint32 wavelength);

} // namespace SSCorrectionFile
