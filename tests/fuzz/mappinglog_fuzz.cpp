// libFuzzer target for the mapping run's conversion log reader: any bytes are read as log.txt.
// Whatever they hold, every line gets a rate that is a number of 0 or more, the map has whole
// rows of the asked width, and its cells are the rates of lines 1 onwards in order.
#include "MappingLog.h"
#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const qint32 columns = 1 + data[0] % 16;
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    qint32 pieces = 0;
    std::vector<bool> bad;
    const std::vector<double> rates = MappingLog::Rates(text, &pieces, &bad);
    if (rates.size() != bad.size()) abort();
    if (pieces >= 2 && rates.size() != static_cast<size_t>(pieces - 1)) abort();
    for (double r : rates)
        if (!std::isfinite(r) || r < 0) abort();
    const auto map = MappingLog::Map(text, columns);
    size_t k = 1;
    for (const auto& row : map) {
        if (row.size() != static_cast<size_t>(columns)) abort();
        for (double cell : row) {
            const double expected = k < rates.size() ? rates[k] : 0.0;
            if (cell != expected) abort();
            ++k;
        }
    }
    return 0;
}

#ifdef MAPPINGLOG_FUZZ_MAKE_SEED
// Writes a seed corpus: a 3-column map's log as the conversion writes it.
#include <cstdio>
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string path = std::string(argv[1]) + "/log.txt";
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) return 1;
    fputc(2, out);
    for (int i = 0; i < 9; ++i) fprintf(out, "pixel %d,%d/1,%d cps\r\n", i, 800 + i, 100 * i);
    fclose(out);
    return 0;
}
#endif
