// libFuzzer target for the TAC calibration file reader: any bytes are read as a .cal file.
// Whatever they hold, the reader must answer (fifteen values and perhaps a divider, or the
// program's error) without crashing; what it accepts, written as the program writes it and
// read back, must write the same file again.
#include "AppError.h"
#include "TimeCalFile.h"
#include "VbArray.h"
#include <cstdint>
#include <cstdlib>

namespace {

QByteArray Written(const TimeCalFile::Content& c) {
    VbArray<float> table(1, TimeCalFile::RangeCount);
    for (int n = 1; n <= TimeCalFile::RangeCount; ++n) table(n) = c.Values[static_cast<size_t>(n - 1)];
    return TimeCalFile::Compose(table, c.Divider.value_or(0.0f));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > static_cast<size_t>(TimeCalFile::MaxFileBytes)) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TimeCalFile::Content first;
    try {
        first = TimeCalFile::Parse(bytes);
    } catch (const AppError&) {
        return 0;
    }
    const QByteArray written = Written(first);
    try {
        if (Written(TimeCalFile::Parse(written)) != written) abort();
    } catch (const AppError&) {
        abort();
    }
    return 0;
}

#ifdef CALFILE_FUZZ_MAKE_SEED
// Writes a seed corpus: a calibration file as the program saves it, with a divider.
#include <cstdio>
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string path = std::string(argv[1]) + "/saved.cal";
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) return 1;
    VbArray<float> table(1, TimeCalFile::RangeCount);
    for (int n = 1; n <= TimeCalFile::RangeCount; ++n) table(n) = 0.006103516f * static_cast<float>(1 << (n / 2));
    const QByteArray bytes = TimeCalFile::Compose(table, 2.5f);
    fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
    fclose(out);
    return 0;
}
#endif
