// libFuzzer target for the spectrum text reader: any bytes are read as a steady-state, gated
// steady-state and FRAP text file. Whatever they hold, the reader answers (the spectrum or a
// refusal) without crashing and never returns more points than the arrays hold.
#include "ScanTextReader.h"
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    using F = ScanTextFormat;
    for (F format : {F::SteadyState, F::Gated, F::Frap}) {
        const auto r = ScanTextReader::ReadSpectrumText(bytes, format, 64);
        if (r.Outcome != ScanTextReader::SpectrumImport::Result::Ok) continue;
        if (format == F::SteadyState && r.SSData.UBound(2) > 64) abort();
        if (format == F::Gated && r.GSSData.UBound(2) > 64) abort();
    }
    return 0;
}

#ifdef SPECTRUM_FUZZ_MAKE_SEED
#include "FuzzSeedTexts.h"
// Writes seeds: a steady-state and a FRAP file as the export writes them.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const char* files[][2] = {
        {"ss.txt", "{KV:SS} - this is a file signature, please do not edit it\r\nSteady state measurement: S\r\n"
                   "Measured at: 14/03/2026\r\n\r\nMeasurement parameters:\r\nExcitation Scan\r\nStart: 400nm\r\n"
                   "Stop: 402nm\r\nIncrement: 1nm\r\nDwell time: 0.5s\r\nCount mode: Forward\r\n\r\n"
                   "{DATA} - this is a file signature, please do not edit it\r\n"
                   "Wavelength (nm)\tCounts\tmicroAmps\tCorrectedData\r\n400\t1\t0.5\t2\r\n401\t2\t0.25\t3\r\n"},
        {"frap.txt", "{KV:FRAP} - this is a file signature, please do not edit it\r\nFRAP measurement: F\r\n"
                     "Measured at: 14/03/2026\r\n\r\nMeasurement parameters:\r\nAcquisition range: 10s\r\n"
                     "Time resolution: 0.1s\r\nLaser mode: CW\r\nLaser power level: 50%\r\nBleach time: 2s\r\n"
                     "Monitoring repetition rate: 5000Hz\r\n\r\n{DATA} - this is a file signature, please do not edit it\r\n"
                     "Time (s)\tCounts\r\n0.1\t5\r\n0.2\t6\r\n"},
    };
    return FuzzSeed::WriteTexts(argv[1], files);
}
#endif
