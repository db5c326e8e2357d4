// libFuzzer target for the legacy QTM v4.2 reader: any bytes are parsed as a file. Whatever
// they hold, the reader answers (the curve, or a refusal) without crashing, and what it
// accepts, written again, reads back to the same values.
#include "AppError.h"
#include "QtmFormat.h"
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (bool weights : {false, true}) {
        QtmFormat::Contents c;
        if (QtmFormat::Parse(bytes, weights, c) != QtmFormat::Parsed::Ok) continue;
        VbArray<qint16> idm = c.IDM;
        idm(2) = 0;   // the writer stores no weights
        const QByteArray again = QtmFormat::Encode(idm, c.RDM, c.Data, VbArray<float>(), false);
        QtmFormat::Contents back;
        if (QtmFormat::Parse(again, false, back) != QtmFormat::Parsed::Ok) abort();
        if (back.Data.Values().size() != c.Data.Values().size()) abort();
        if (std::memcmp(back.Data.data(), c.Data.data(), c.Data.Values().size() * sizeof(float)) != 0) abort();
    }
    return 0;
}

#ifdef QTM_FUZZ_MAKE_SEED
#include <cstdio>
#include <string>
// Writes a seed corpus: curves of 20, 53 and 100 channels as the program saves them.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    for (int n : {20, 53, 100}) {
        VbArray<qint16> idm(1, 8);
        VbArray<float> rdm(1, 8);
        idm(7) = 1;
        idm(8) = static_cast<qint16>(n);
        rdm(1) = 10.0f;
        VbArray<float> d(1, n);
        for (int i = 1; i <= n; ++i) d(i) = static_cast<float>(i * i);
        const QByteArray b = QtmFormat::Encode(idm, rdm, d, VbArray<float>(), false);
        const std::string path = std::string(argv[1]) + "/c" + std::to_string(n) + ".qtm";
        FILE* out = fopen(path.c_str(), "wb");
        if (!out) return 1;
        fwrite(b.constData(), 1, static_cast<size_t>(b.size()), out);
        fclose(out);
    }
    return 0;
}
#endif
