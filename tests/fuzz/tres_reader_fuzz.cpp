// libFuzzer target for the TRES data-set reader, driven along the path the window takes with a
// TRES file: the Open command (the file opened, its scan parameters read, the set view's tree
// built from the real times and slices, every decay handed to the 3-D view), then a click on
// each curve of the tree, then the slice command (every decay summed, the slice written into
// the file), then the close. Each of those is an entry of the window and runs inside the same
// error boundary as there: a refusal with the program's error (AppError) is a pass, because
// the window reports it and carries on. Anything else that escapes a reader (a standard
// exception such as a failed allocation, or an unknown one) is a failure, and so is the fatal
// route that closes the program: a damaged file is not a reason to lose the session.
#include "AppError.h"
#include "ErrorBoundary.h"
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

// One entry of the window: an error the boundary caught as the program's own is a pass.
void TresFuzzEntry(const char* procedure, const std::function<void()>& body) {
    if (ErrorBoundary::Run(QString::fromLatin1(procedure), body) == ErrorBoundary::Outcome::Failed) std::abort();
}

// At most this many curves and slices are visited: enough for every kind of damage, and a
// fuzzed directory of thousands of entries does not turn each run into a long one.
constexpr qint32 kTresFuzzVisits = 8;

// The set view's tree as the window builds it: the real time of every prompt and decay, then
// each slice's range, name and values.
void TresFuzzBuildTree(TresDataSet& f) {
    for (qint32 i = 1; i <= std::min(f.PromptCount(), kTresFuzzVisits); ++i) (void)f.ReadRealTime(i, true);
    for (qint32 i = 1; i <= std::min(f.DecayCount(), kTresFuzzVisits); ++i) (void)f.ReadRealTime(i, false);
    const qint32 perSlice = f.iTRESStreamsPerSlice > 0 ? f.iTRESStreamsPerSlice : 4;
    const QStringList names = f.SliceElementNames();
    const qint32 slices = std::min<qint32>(f.SliceElementCount() / perSlice, kTresFuzzVisits);
    for (qint32 i = 1; i <= slices && i <= names.size(); ++i) {
        const qint32 k = names[i - 1].left(QString::number(i).size()).toInt();
        const QString n = QString::number(k);
        (void)f.ReadSliceInteger(QStringLiteral("Start") + n);
        (void)f.ReadSliceInteger(QStringLiteral("Stop") + n);
        if (f.HasSliceStream(QStringLiteral("Name") + n)) (void)f.ReadSliceText(QStringLiteral("Name") + n);
        (void)f.ReadSliceValues(k);
    }
}

} // namespace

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
        bool loaded = false;
        // The Open command: a file refused by the open or by its parameters ends here, as the
        // window's load does.
        TresFuzzEntry("AFMain.abarMain_ToolClick", [&] {
            f.sTRESFilename = QString::fromLocal8Bit(path);
            if (!f.TRES_OpenFile() || !f.TRES_LoadParameters()) return;
            loaded = true;
            if (f.PromptCount() < 0 || f.DecayCount() < 0 || f.SliceElementCount() < 0) std::abort();
            TresFuzzBuildTree(f);
            for (qint32 i = 1; i <= std::min(f.DecayCount(), kTresFuzzVisits); ++i) (void)f.TRES_ReadData(i, false);
        });
        if (loaded) {
            // A click on each prompt and decay of the tree reads its curve from the file.
            for (qint32 n = 1; n <= std::min(f.PromptCount(), kTresFuzzVisits); ++n)
                TresFuzzEntry("AFMain.tvMain_SelectionChange", [&] { (void)f.TRES_ReadData(n, true); });
            for (qint32 n = 1; n <= std::min(f.DecayCount(), kTresFuzzVisits); ++n)
                TresFuzzEntry("AFMain.tvMain_SelectionChange", [&] { (void)f.TRES_ReadData(n, false); });
            // The slice command over the first channels of every decay, written into the file.
            TresFuzzEntry("AFMain.abarMain_ToolClick", [&] {
                const qint32 decays = std::min(f.DecayCount(), kTresFuzzVisits);
                if (decays < 1) return;
                VbArray<float> values(1, decays);
                for (qint32 i = 1; i <= decays; ++i)
                    values(i) = static_cast<float>(TresDataSet::SliceSum(f.TRES_ReadData(i, false), 1, 8));
                const qint32 k = f.NextSliceNumber();
                if (k < 1) std::abort();
                f.WriteSlice(k, values, 1, 8, TresDataSet::SliceName(k, 1, 8));
            });
        }
        TresFuzzEntry("AFMain.abarMain_ToolClick", [&] { f.TRES_CloseFile(); });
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
