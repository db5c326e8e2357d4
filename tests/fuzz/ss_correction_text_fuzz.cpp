// libFuzzer target for the text reader of the steady-state correction files: any bytes are read
// as a correction file for the S and for the R channel. Whatever they hold, the reader answers
// without crashing, a table it gives holds 1 to 2000 values on an increment of at least 1 nm,
// and looking it up anywhere stays inside it.
#include "SSCorrectionFile.h"
#include <cmath>
#include <cstdint>
#include <cstdlib>

// The SPC writer linked with the readers is not part of this target.
namespace MFile {
void WriteFileReplacing(const QString&, const QByteArray&) {}
}

namespace {
void SSCorrTextCheck(const SSCorrectionFile::ReadResult& r) {
    if (r.Result != SSCorrectionFile::Outcome::Ok) return;
    const SSCorrectionFile::CorrectionTable& t = r.Table;
    if (t.Entries() < 1 || t.Entries() > SSCorrectionFile::MaximumTextRows || t.Increment < 1) abort();
    for (qint32 w = t.Start - 2; w <= t.Start + 3 * t.Increment + 2 && w <= t.Stop + 2; ++w) {
        SSCorrectionFile::BlankAt(t, w);
        SSCorrectionFile::FactorAt(t, w);
    }
    SSCorrectionFile::BlankAt(t, t.Stop);
    SSCorrectionFile::FactorAt(t, t.Stop - 1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    SSCorrTextCheck(SSCorrectionFile::ReadText(bytes, false));
    SSCorrTextCheck(SSCorrectionFile::ReadText(bytes, true));
    return 0;
}

#ifdef SSCORR_TEXT_FUZZ_MAKE_SEED
#include <cstdio>
#include <string>
// Writes a seed: a steady-state export of five points with S and R.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const char* text =
        "{KV:SS} - this is a file signature, please do not edit it\r\n"
        "Steady state measurement: Plot-2\r\n"
        "Start: 300nm\r\nStop: 340nm\r\nIncrement: 10nm\r\nDwell time: 1s\r\n"
        "{DATA}\r\nWavelength\tS\tR\r\n"
        "300\t10\t1.5\r\n310\t20\t2.5\r\n320\t30\t3.5\r\n330\t40\t4.5\r\n340\t50\t5.5\r\n";
    FILE* out = fopen((std::string(argv[1]) + "/export.txt").c_str(), "wb");
    if (!out) return 1;
    fputs(text, out);
    fclose(out);
    return 0;
}
#endif
