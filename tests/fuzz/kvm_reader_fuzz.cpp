// libFuzzer target for the full measurement file reader: any bytes are opened as a compound
// file held in memory and parsed. The reader must refuse bad input with its error and never
// crash; whatever it accepts must keep the limits it promises.
#include "CfbFile.h"
#include "FullMeasurementFileReader.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Cfb::File file;
    if (!Cfb::File::OpenMemory(std::vector<uint8_t>(data, data + size), true, file)) return 0;
    Cfb::Storage root = file.Root();
    try {
        const FullMeasurementFile::Model m = FullMeasurementFile::Parse(root, FullMeasurementFile::StandardADCSizes());
        for (const FullMeasurementFile::Curve& c : m.Curves) {
            if (c.Type != FullMeasurementFile::KindDecay && c.Type != FullMeasurementFile::KindPrompt) std::abort();
            if (c.HasData && (c.Data.LBound() < 0 || c.Data.UBound() > FullMeasurementFile::kMaxChannel ||
                              c.Data.Count() < 1))
                std::abort();
        }
    } catch (const AppError&) {
    }
    return 0;
}

#ifdef KVM_FUZZ_MAKE_SEED
#include "FuzzSeedStreams.h"
namespace {
using FuzzSeed::Put;
using FuzzSeed::PutText;
void Entry(Cfb::Storage& decays, const char16_t* name, int32_t type, bool data) {
    Cfb::Storage e;
    if (!decays.CreateStorage(name, e)) std::exit(1);
    Put(e, u"Type", &type, 4);
    PutText(e, u"Name", u"Prompt");
    PutText(e, u"Comment", u"c");
    const float runtime = 10.0f, tcal = 0.05f;
    Put(e, u"Runtime", &runtime, 4);
    Put(e, u"TCal", &tcal, 4);
    const int16_t biased = -1;
    Put(e, u"BiasedAmp", &biased, 2);
    if (data) {
        const int32_t d[6] = {1, 4, 0x3f800000, 0x40000000, 0x40400000, 0x40800000};
        Put(e, u"Data", d, sizeof d);
    }
}
}

// Writes a seed file: a measurement with a prompt, a decay and an entry without data.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Cfb::File f;
    if (!Cfb::File::CreateMemory(f)) return 1;
    Cfb::Storage root = f.Root();
    Cfb::Storage info, decays, measurement;
    if (!root.CreateStorage(u"Information", info) || !root.CreateStorage(u"Decays", decays) ||
        !root.CreateStorage(u"Measurement", measurement))
        return 1;
    PutText(root, u"Version", u"version 1.0");
    PutText(measurement, u"Type", u"TCSPC");
    const int16_t adc = 4096, mul = 3;
    const int64_t range = 500000;
    const int32_t card = 99;
    Put(measurement, u"ADC", &adc, 2);
    Put(measurement, u"Timerange", &range, 8);
    Put(measurement, u"TACmul", &mul, 2);
    Put(measurement, u"DAQcard", &card, 4);
    Entry(decays, u"1", 2, true);
    Entry(decays, u"2", 1, true);
    Entry(decays, u"3", 1, false);
    info.Close();
    decays.Close();
    measurement.Close();
    const std::vector<uint8_t> bytes = f.MemoryBytes();
    FILE* out = std::fopen(argv[1], "wb");
    if (!out) return 1;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    return 0;
}
#endif
