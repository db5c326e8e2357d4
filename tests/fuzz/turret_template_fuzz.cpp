// libFuzzer target for the turret scan template reader: any bytes are read as a .tpf file.
// Whatever they hold, the reader must answer (a template, or its refusal with a reason)
// without crashing; what it accepts, written again and read back, must write the same file.
#include "TurretTemplate.h"
#include <cstdint>
#include <cstdlib>

// The template writes itself through the file helpers, which log and may show a box.
#include "FuzzDataSetStubs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TurretTemplate first;
    QString why;
    if (!TurretTemplate::Parse(bytes, first, &why)) {
        if (why.isEmpty()) abort();
        return 0;
    }
    const QByteArray written = first.Text();
    TurretTemplate second;
    if (!TurretTemplate::Parse(written, second)) abort();
    if (second.Text() != written) abort();
    return 0;
}

#ifdef TURRET_TEMPLATE_FUZZ_MAKE_SEED
// Writes a seed corpus: a template as the wizard saves it.
#include <cstdio>
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string path = std::string(argv[1]) + "/saved.tpf";
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) return 1;
    TurretTemplate t;
    t.Reps = 3;
    t.Positions[0].Included = true;
    t.Positions[0].ExMopolPos = 12.5f;
    t.SameSwitch[TurretTemplate::Peak] = true;
    const QByteArray bytes = t.Text();
    fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
    fclose(out);
    return 0;
}
#endif
