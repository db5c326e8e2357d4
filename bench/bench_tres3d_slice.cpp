// The TRES set's slices at the sizes scientists use (part of bench_tres3d):
// - BM_TresAutoSlice/<n>: the slice command's AutoSlice of 100 ranges of 40 channels (the last
//   4,000 channels) over a set of n decays of 4096 channels, through the TRES document as the toolbar's Slice runs it (the
//   dialog answered at once): the slices summed, written into the file and put in the tree, and
//   the first drawn (aim: 100 slices of 4,000 decays under 0.5 s). Each iteration starts from a
//   set without slices.
#include "FTRESSlice.h"
#include "CheckedSpinBox.h"
#include "ModeRig.h"
#include "ScriptedPrompt.h"
#include "TresDataSet.h"
#include "TresSetDocument.h"
#include <QCheckBox>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>

namespace {

constexpr int kSliceChannels = 4096;
constexpr int kSlices = 100;
constexpr int kSliceWidth = 40;
// The first channel of the ranges: they end at the set's last channel.
constexpr int kSliceStart = kSliceChannels - kSlices * kSliceWidth + 1;

// A set of n decays of 4096 channels, written once per size and kept for the runs.
QString TresSliceBenchFile(int n) {
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/slices%1.evq").arg(n);
    if (QFileInfo::exists(path)) return path;
    TresDataSet f;
    f.iTRESStart = 300;
    f.iTRESInc = 1;
    f.iTRESStop = static_cast<qint16>(300 + n - 1);
    f.TRES_CreateFile(path, TresInformation{});
    VbArray<float> decay(1, kSliceChannels);
    for (int i = 1; i <= n; ++i) {
        for (int c = 1; c <= kSliceChannels; ++c)
            decay(c) = c < 400 ? 2.0f : static_cast<float>(std::round(1e4 * std::exp(-(c - 400) / (300.0 + i % 200)) + 2.0));
        f.TRES_SaveDecayData(decay, i, 10.0f);
    }
    f.TRES_CloseFile();
    return path;
}

void BM_TresAutoSlice(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const QString path = TresSliceBenchFile(n);
    ModeRig rig;
    rig.UseGraph(ModeRigGraph::ActivePlotCurveAndCursor);
    rig.UseDialogOwner();
    TresSetDocument doc(rig.Context, TresDocument::Surroundings{});
    TresDataSet& f = doc.TresFile();
    f.sTRESFilename = path;
    if (!f.TRES_OpenFile() || !f.TRES_LoadParameters()) {
        state.SkipWithError("the TRES file did not open");
        return;
    }
    doc.TRES_BuildTreeSetMode();
    Ui::ScriptedPrompt prompt;
    for (auto _ : state) {
        prompt.QueueModal([](QDialog& d) {
            auto& s = dynamic_cast<FTRESSlice&>(d);
            s.SetUseGraphRange(false);
            s.SetAutoSliceTicked(true);
            s.cwStart->setValue(kSliceStart);
            s.cwStop->setValue(kSliceStart + kSlices * kSliceWidth - 1);
            s.cwNumSlice->setValue(kSlices);
            return s.AcceptSlice() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        const auto t0 = std::chrono::steady_clock::now();
        doc.TRES_SliceClicked();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (f.SliceElementCount() != 4 * kSlices) {
            state.SkipWithError("the AutoSlice did not make every slice");
            return;
        }
        // The ranges are the ones measured: the dialog did not narrow them to fit the set.
        if (f.ReadSliceInteger(QStringLiteral("Start1")) != kSliceStart ||
            f.ReadSliceInteger(QStringLiteral("Stop1")) != kSliceStart + kSliceWidth - 1 ||
            f.ReadSliceInteger(QStringLiteral("Stop") + QString::number(kSlices)) != kSliceChannels) {
            state.SkipWithError("the AutoSlice did not cut ranges of 40 channels");
            return;
        }
        // The next iteration slices a set without slices again (untimed).
        prompt.QueueMsgBox(Ui::Yes);
        doc.TRES_DeleteAllSlices();
    }
    f.TRES_CloseFile();
    state.SetLabel(std::to_string(kSlices) + " slices of " + std::to_string(n) + " decays x 4096 channels");
}
BENCHMARK(BM_TresAutoSlice)->Arg(400)->Arg(4000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
