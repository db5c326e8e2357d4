// libFuzzer target for the instrument template reader: any bytes are read as a .tem file.
// Whatever they hold, the reader must answer (a record, a newer version, or the program's
// error) without crashing; a record it accepts, written again and read back, must give the
// same file.
#include "AppError.h"
#include "InstrumentTemplate.h"
#include "KeyValueFile.h"
#include "Vb.h"
#include <cstdint>
#include <cstdlib>

namespace {

QStringList Texts(const InstrumentTemplate& t) {
    QStringList v{Vb::CStr(t.CardRT), Vb::CStr(t.CardPeak)};
    for (int i = 1; i <= 3; ++i) v << Vb::CStr(t.MonoPos[i]) << Vb::CStr(t.MonoShutter[i]) << Vb::CStr(t.MonoEnabled[i]);
    for (int i = 1; i <= 3; ++i) v << Vb::CStr(t.MopolPos[i]);
    v << Vb::CStr(t.TurretPos) << Vb::CStr(t.BVRate) << Vb::CStr(t.BVDelay) << Vb::CStr(t.BVSyncInternal)
      << Vb::CStr(t.TACRange) << Vb::CStr(t.TACMul) << Vb::CStr(t.NsDelay);
    return v;
}

bool ReadBytes(const QByteArray& bytes, InstrumentTemplate& t) {
    KeyValueFile file(bytes);
    return t.Read(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > static_cast<size_t>(KeyValueFile::MaxFileBytes)) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    InstrumentTemplate first;
    try {
        if (!ReadBytes(bytes, first)) return 0;
    } catch (const AppError&) {
        return 0;
    }
    // Written as the program writes it, read back and written again: the same bytes.
    const QByteArray written = InstrumentTemplate::Compose(Texts(first));
    InstrumentTemplate second;
    try {
        if (!ReadBytes(written, second)) abort();
    } catch (const AppError&) {
        abort();
    }
    if (InstrumentTemplate::Compose(Texts(second)) != written) abort();
    return 0;
}

#ifdef TEMPLATE_FUZZ_MAKE_SEED
// Writes a seed corpus: a template as the program saves it.
#include <cstdio>
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string path = std::string(argv[1]) + "/saved.tem";
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) return 1;
    const QStringList values{"30", "10000", "350", "2", "True", "600", "3", "False", "-1", "-1", "False",
                             "45.5", "0", "-1", "3", "500000", "12", "False", "2", "4", "30"};
    const QByteArray bytes = InstrumentTemplate::Compose(values);
    fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
    fclose(out);
    return 0;
}
#endif
