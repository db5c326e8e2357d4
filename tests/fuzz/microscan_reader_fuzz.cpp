// libFuzzer target for the microscope scan file reader: any bytes are put in a file and opened
// as a scan, read back as the loader reads it, and its curves read as the item views read them.
// The reader must refuse bad input with its error and never crash; what it accepts must keep
// the limits it promises (a point count no scan can have is refused, map arrays stay bounded).
#include "CfbFile.h"
#include "MicroScanFile.h"
#include "Prompt.h"
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "FuzzDataSetStubs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char path[] = "/tmp/microscan_fuzz_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 0;
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        unlink(path);
        return 0;
    }
    close(fd);
    {
        MicroScanFile f;
        f.sMicroScanFilename = QString::fromLocal8Bit(path);
        const MicroScan::Kind kind = size > 0 && (data[size - 1] & 1) ? MicroScan::Kind::FastMcs : MicroScan::Kind::Tcspc;
        if (f.MicroScan_OpenFile(kind)) {
            try {
                const MicroScan::Loaded r = f.ReadBack(kind);
                if (r.Points < 0 || r.Points > MicroScan::kMaxPoints) std::abort();
                if (r.Map.X.Count() > MicroScan::kMaxPoints + 1 || r.Map.Lifetime.Count() != r.Map.X.Count()) std::abort();
                for (qint32 p : r.FilledPoints)
                    if (p < 1 || p > r.Points) std::abort();
            } catch (const AppError&) {
            }
            for (qint32 n = 0; n <= 3; ++n) {
                const VbArray<float> prompt = f.MicroScan_ReadData(n, true);
                const VbArray<float> decay = f.MicroScan_ReadData(n, false);
                (void)prompt;
                (void)decay;
                (void)f.ReadRealTime(n, false);
            }
            f.MicroScan_CloseFile();
        }
    }
    unlink(path);
    return 0;
}

#ifdef MICROSCAN_FUZZ_MAKE_SEED
#include "FuzzSeedStreams.h"
namespace {
using FuzzSeed::Put;
using FuzzSeed::PutText;
void PutLong(Cfb::Storage& s, const char16_t* name, int32_t v) { Put(s, name, &v, 4); }
void PutDouble(Cfb::Storage& s, const char16_t* name, double v) { Put(s, name, &v, 8); }
}

// Writes a seed file: a scan of three points with a prompt, its maps and photo.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Cfb::File f;
    if (!Cfb::File::CreateMemory(f)) return 1;
    Cfb::Storage root = f.Root();
    Cfb::Storage info, prompts, decays, decayInfo, picture;
    if (!root.CreateStorage(u"Information", info) || !root.CreateStorage(u"Prompts", prompts) ||
        !root.CreateStorage(u"Decays", decays) || !root.CreateStorage(u"DecayInfo", decayInfo) ||
        !root.CreateStorage(u"Picture", picture))
        return 1;
    PutText(info, u"Measurement", u"MicroScan1");
    PutText(info, u"MeasurementType", u"MicroScanTCSPC");
    for (const char16_t* n : {u"PromptRTPreset", u"PromptPeakPreset", u"RTPreset", u"PeakPreset"}) PutLong(info, n, 10);
    PutLong(info, u"NbOfDecays", 3);
    const int32_t curve[6] = {1, 4, 0x3f800000, 0x40000000, 0x40400000, 0x40800000};
    const float rt = 1.5f;
    for (const char16_t* n : {u"1", u"2", u"3"}) {
        Cfb::Storage d;
        if (!decays.CreateStorage(n, d)) return 1;
        Put(d, u"Data", curve, sizeof curve);
        Put(d, u"RT", &rt, 4);
        PutDouble(d, u"MicroscopePinhole", 50);
    }
    Cfb::Storage p1;
    if (!prompts.CreateStorage(u"1", p1)) return 1;
    Put(p1, u"Data", curve, sizeof curve);
    Put(p1, u"RT", &rt, 4);
    const int16_t pos = 7;
    for (const char16_t* n : {u"MicroscopeX", u"MicroscopeY", u"MicroscopeZ"}) Put(p1, n, &pos, 2);
    const int32_t xs[2 + 4] = {0, 3, 0x00200010, 0x00000030, 0, 0};
    Put(decayInfo, u"Xs", xs, 4 * 2 + 2 * 4);
    Put(decayInfo, u"Ys", xs, 4 * 2 + 2 * 4);
    const int32_t lifetimes[2 + 4] = {0, 3, 0x3f800000, 0x40000000, 0x40400000, 0};
    Put(decayInfo, u"Lifetimes", lifetimes, sizeof lifetimes);
    const int32_t filled[3] = {0, 0, 2};
    Put(decayInfo, u"FilledPoints", filled, sizeof filled);
    for (const char16_t* n : {u"CameraScale", u"Objective", u"ScalingFactor", u"CameraWidth", u"CameraHeight", u"CalibObjective"})
        PutDouble(picture, n, 1);
    const uint8_t bytes[11] = {0, 0, 0, 0, 2, 0, 0, 0, 'P', 'N', 'G'};
    Put(picture, u"BitmapBytes", bytes, sizeof bytes);
    info.Close();
    prompts.Close();
    decays.Close();
    decayInfo.Close();
    picture.Close();
    p1.Close();
    const std::vector<uint8_t> out = f.MemoryBytes();
    FILE* file = std::fopen(argv[1], "wb");
    if (!file) return 1;
    std::fwrite(out.data(), 1, out.size(), file);
    std::fclose(file);
    return 0;
}
#endif
