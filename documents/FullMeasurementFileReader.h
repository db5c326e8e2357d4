#pragma once
// Reading a full measurement file (.kvm): the whole file is parsed and checked before the
// caller changes anything, so a damaged file is refused as a whole. Plain C++ over the
// compound-file engine (no window, no settings), so the same code is fuzzed on its own.
#include "FullMeasurementFileModel.h"
#include <vector>

namespace Cfb { class Storage; }

namespace FullMeasurementFile {

// The run-time error a file that is not what it claims to be arrives as.
constexpr qint32 ErrInvalidFileFormat = 321;
// Curves hold at most this many channels (channel numbers are 16-bit).
constexpr qint32 kMaxChannel = 32767;

// The ADC sizes the acquisition cards take.
std::vector<qint16> StandardADCSizes();

// Parses the file under root. When Measurement/Type is not "TCSPC" the model carries only that
// type (nothing else is read). Otherwise every value the reader uses is checked: the ADC size
// against allowedADC, each text and array against its stream's size, each entry's Type (1 or 2),
// array bounds (0 <= first <= last <= 32767). Raises AppError 321 "Invalid file format ..."
// naming the first fault.
Model Parse(Cfb::Storage& root, const std::vector<qint16>& allowedADC);

}
