// libFuzzer target for the SPC reader: any bytes are read as an SPC file. Whatever they hold,
// the reader answers (the spectra, or "not an SPC file") without crashing, and every subfile it
// reports has as many values as the file has points.
#include "CSpcFile.h"
#include <cstdint>
#include <cstdlib>

// The writer's file access is not part of this target.
namespace MFile {
void WriteFileReplacing(const QString&, const QByteArray&) {}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CSpcFile spc;
    if (spc.LoadBytes(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))) != 0) return 0;
    if (spc.FileType() == 2) return 0;
    for (qint32 k = 0; k < spc.SubfileCount(); ++k) {
        spc.SelectSubfile(k);
        if (static_cast<qint32>(spc.YValues().size()) != spc.PointCount()) abort();
    }
    return 0;
}

#ifdef SPC_FUZZ_MAKE_SEED
#include <cstdio>
#include <string>
// Writes a seed: an XYY multifile of three subfiles with a log, as the export writes it.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    CSpcFile spc;
    spc.AddFirstSubfile({1, 2, 3, 4}, {400, 401, 402, 403});
    spc.AddSubfile({5, 6, 7, 8});
    spc.AddSubfile({9, 10, 11, 12});
    spc.AddLogEntry(QStringLiteral("File signature"), QStringLiteral("{KV:SS}"));
    const QByteArray b = spc.Encode();
    FILE* out = fopen((std::string(argv[1]) + "/xyy.spc").c_str(), "wb");
    if (!out) return 1;
    fwrite(b.constData(), 1, static_cast<size_t>(b.size()), out);
    fclose(out);
    return 0;
}
#endif
