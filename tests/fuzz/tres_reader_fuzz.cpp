// libFuzzer target for the TRES data-set reader: any bytes are put in a file and opened as the
// tree document opens a TRES file, its scan parameters read, its curves, real times and slices
// read as the item views and the slice list read them, and a slice summed from every decay.
// The reader must refuse bad input with its error (AppError, a box) and never crash, and must
// never take the fatal route that closes the program: a damaged file is not a reason to lose
// the session.
#include "AppError.h"
#include "MGlobalsFatal.h"
#include "MGlobalsTables.h"
#include "Prompt.h"
#include "TresDataSet.h"
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <unistd.h>

#include "FuzzDataSetStubs.h"

namespace {
// Reads everything of an opened file the program reads, each step on its own so that one
// refused stream does not hide the others.
template <typename F>
void TresFuzzTry(F&& f) {
    try {
        f();
    } catch (const AppError&) {
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char path[] = "/tmp/tres_fuzz_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 0;
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        unlink(path);
        return 0;
    }
    close(fd);
    {
        TresDataSet f;
        f.sTRESFilename = QString::fromLocal8Bit(path);
        if (f.TRES_OpenFile()) {
            TresFuzzTry([&] { f.ReadParameters(); });
            const qint32 prompts = f.PromptCount(), decays = f.DecayCount();
            if (prompts < 0 || decays < 0 || f.SliceElementCount() < 0) std::abort();
            for (qint32 n = 0; n <= 3; ++n) {
                TresFuzzTry([&] { (void)f.TRES_ReadData(n, true); });
                TresFuzzTry([&] { (void)f.TRES_ReadData(n, false); });
                TresFuzzTry([&] { (void)f.ReadRealTime(n, true); });
                TresFuzzTry([&] { (void)f.ReadRealTime(n, false); });
            }
            const qint32 next = f.NextSliceNumber();
            if (next < 1) std::abort();
            (void)f.SliceElementNames();
            for (qint32 k = 1; k <= 3; ++k) {
                const QString n = QString::number(k);
                TresFuzzTry([&] { (void)f.ReadSliceValues(k); });
                TresFuzzTry([&] { (void)f.ReadSliceInteger(QStringLiteral("Start") + n); });
                TresFuzzTry([&] { (void)f.ReadSliceInteger(QStringLiteral("Stop") + n); });
                if (f.HasSliceStream(QStringLiteral("Name") + n))
                    TresFuzzTry([&] { (void)f.ReadSliceText(QStringLiteral("Name") + n); });
            }
            // A slice over the first channels of the first decays, as the slice command sums it.
            for (qint32 i = 1; i <= std::min<qint32>(decays, 3); ++i)
                TresFuzzTry([&] { (void)TresDataSet::SliceSum(f.TRES_ReadData(i, false), 0, 7); });
            f.TRES_CloseFile();
        }
    }
    unlink(path);
    return 0;
}

#ifdef TRES_FUZZ_MAKE_SEED
// Writes a seed file through the program's own writer: a scan of three wavelengths with one
// prompt and a slice.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    QString path = QString::fromLocal8Bit(argv[1]);
    if (QFileInfo(path).isDir()) path += QStringLiteral("/seed");
    TresDataSet f;
    f.fTRESPromptReqd = true;
    f.fTRESSinglePrompt = true;
    f.iTRESStart = 400;
    f.iTRESStop = 440;
    f.iTRESInc = 20;
    f.eTRESScanMono = 2;
    TresInformation info;
    info.TCal = 0.05f;
    if (!f.TRES_CreateFile(path, info)) return 1;
    VbArray<float> curve(0, 15);
    for (qint32 i = 0; i <= 15; ++i) curve(i) = static_cast<float>(100 - 5 * i);
    if (!f.TRES_SavePromptData(curve, 1, 1.5f)) return 1;
    for (qint32 n = 1; n <= 3; ++n)
        if (!f.TRES_SaveDecayData(curve, n, 2.5f)) return 1;
    VbArray<float> slice(1, 3);
    for (qint32 n = 1; n <= 3; ++n) slice(n) = static_cast<float>(TresDataSet::SliceSum(curve, 0, 7));
    try {
        f.WriteSlice(1, slice, 0, 7, TresDataSet::SliceName(1, 0, 7));
    } catch (const AppError&) {
        return 1;
    }
    f.TRES_CloseFile();
    return 0;
}
#endif
