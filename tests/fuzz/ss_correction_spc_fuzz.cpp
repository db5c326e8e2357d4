// libFuzzer target for the SPC reader of the steady-state correction files: any bytes are loaded
// as an SPC file and, when that succeeds, read as a correction table for the S and for the R
// channel. Whatever they hold, nothing crashes, a table given has values on an increment of at
// least 1 nm, and looking it up anywhere stays inside it.
#include "CSpcFile.h"
#include "SSCorrectionFile.h"
#include <cstdint>
#include <cstdlib>

// The writer's file access is not part of this target.
namespace MFile {
void WriteFileReplacing(const QString&, const QByteArray&) {}
}

namespace {
void SSCorrSpcCheck(const SSCorrectionFile::ReadResult& r) {
    if (r.Result != SSCorrectionFile::Outcome::Ok) return;
    const SSCorrectionFile::CorrectionTable& t = r.Table;
    if (t.Entries() < 1 || t.Increment < 1 || t.Stop < t.Start) abort();
    for (qint32 w = t.Start - 2; w <= t.Start + 3 * t.Increment + 2 && w <= t.Stop + 2; ++w) {
        SSCorrectionFile::BlankAt(t, w);
        SSCorrectionFile::FactorAt(t, w);
    }
    SSCorrectionFile::BlankAt(t, t.Stop);
    SSCorrectionFile::FactorAt(t, t.Stop - 1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CSpcFile spc;
    if (spc.LoadBytes(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))) != 0) return 0;
    SSCorrSpcCheck(SSCorrectionFile::ReadSpc(spc, false));
    SSCorrSpcCheck(SSCorrectionFile::ReadSpc(spc, true));
    return 0;
}

#ifdef SSCORR_SPC_FUZZ_MAKE_SEED
#include <cstdio>
#include <string>
// Writes a seed: an XYY multifile of S and R over 300 to 303 nm, as the export writes it.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    CSpcFile spc;
    spc.AddFirstSubfile({1, 2, 3, 4}, {303, 302, 301, 300});
    spc.AddSubfile({5, 6, 7, 8});
    const QByteArray b = spc.Encode();
    FILE* out = fopen((std::string(argv[1]) + "/xyy.spc").c_str(), "wb");
    if (!out) return 1;
    fwrite(b.constData(), 1, static_cast<size_t>(b.size()), out);
    fclose(out);
    return 0;
}
#endif
