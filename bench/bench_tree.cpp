// The measurement tree with its view attached, at the sizes a map or a long series reaches:
// n decays added one by one under an opened folder (as a point-by-point map adds one a point),
// the whole tree rebuilt in the widget, and the keeper's Clear of the same tree. Each figure is
// printed with its time per item, so the growth shows as the per-item time staying flat (linear)
// or climbing with n. The widget is shown on the offscreen platform and the event loop runs
// every 64 items, as it does between a run's points; the additions come as fast as they are
// made, or 10 ms apart on the program's clock (a fast map), so that the rows the view holds
// back join at each of its growth intervals as in a run.
#include "CTreeItem.h"
#include "Clock.h"
#include "CTreeItemStorageIUnknown.h"
#include "MeasurementTree.h"
#include "MeasurementTreeView.h"
#include <QApplication>
#include <QIcon>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

struct TreeOnScreen {
    QTreeWidget widget;
    MeasurementTree model;
    std::unique_ptr<MeasurementTreeView> view;
    qint32 folder = 0;

    TreeOnScreen() {
        widget.resize(260, 600);
        widget.show();
        view = std::make_unique<MeasurementTreeView>(model, widget, [](const QString&) { return QIcon(); });
        const qint32 root = model.Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("Microscope Measurement"),
                                      QStringLiteral("PLOT"));
        folder = model.Add(root, MeasurementTree::Child, QStringLiteral("{MAP}"), QStringLiteral("Map"), QStringLiteral("FOLDER_OPEN"));
        model.SetExpanded(root, true);
        model.SetExpanded(folder, true);
        QApplication::processEvents();
    }
    // `clock`, when given, moves on by `stepMs` a decay: the program's clock of a map whose
    // points take that long, by which the view joins the rows that waited at each of its
    // growth intervals. Without it the decays come as fast as they are made, and the rows wait
    // for the growth timer's real time.
    void AddDecays(qint64 n, FakeClock* clock = nullptr, qint64 stepMs = 0) {
        for (qint64 i = 1; i <= n; ++i) {
            if (clock) clock->AdvanceMs(stepMs);
            model.Add(folder, MeasurementTree::Child, QStringLiteral("Plot-%1").arg(i), QStringLiteral("Decay %1").arg(i),
                      QStringLiteral("TICK"));
            if (i % 64 == 0) QApplication::processEvents();
        }
        // The rows added since the growth was last shown wait for the view's growth timer (up to
        // 0.6 s at 10,000 rows); their joining the widget is work of the additions, the wait is
        // not: they join now, as the timer would have them.
        view->InsertPendingRows();
        QApplication::processEvents();
    }
    // The decays the widget shows under the folder, as a user would count them.
    int RowsShown() const {
        const QTreeWidgetItem* shown = view->ItemOf(folder);
        return shown ? shown->childCount() : -1;
    }
};

void PerItem(benchmark::State& state) {
    // Seconds per item: flat from 1,000 to 10,000 items when the cost is linear.
    state.counters["per_item"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                    benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Adding n decays one by one with the view attached; the second argument is the program's
// milliseconds between decays (0: no clock of the program's, as fast as they come).
void BM_TreeAddWithView(benchmark::State& state) {
    FakeClock clock;
    if (state.range(1) > 0) Clock::Install(&clock);
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = std::make_unique<TreeOnScreen>();
        state.ResumeTiming();
        tree->AddDecays(state.range(0), state.range(1) > 0 ? &clock : nullptr, state.range(1));
        state.PauseTiming();
        const bool whole = tree->RowsShown() == state.range(0);
        tree.reset();
        if (!whole) {
            // The timer must not be resumed after an error: the run ends here.
            state.SkipWithError("the view lost items");
            break;
        }
        state.ResumeTiming();
    }
    Clock::Install(nullptr);
    PerItem(state);
}

// Rebuilding the widget from a tree of n decays (the tree's Cleared signal and a new view).
void BM_TreeRebuild(benchmark::State& state) {
    TreeOnScreen tree;
    tree.AddDecays(state.range(0));
    for (auto _ : state) {
        tree.view->Rebuild();
        QApplication::processEvents();
    }
    PerItem(state);
}

// The keeper's Clear of n decays that each hold an item.
void BM_KeeperClear(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        MeasurementTree model;
        CTreeItemStorageIUnknown keeper;
        keeper.Initialise(model);
        const qint32 root = model.Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("Map"));
        for (qint64 i = 1; i <= state.range(0); ++i) {
            const qint32 h = model.Add(root, MeasurementTree::Child, QStringLiteral("Plot-%1").arg(i), QStringLiteral("Decay"));
            model.SetData(h, std::make_shared<CTreeItem>());
        }
        state.ResumeTiming();
        keeper.Clear();
    }
    PerItem(state);
}

BENCHMARK(BM_TreeAddWithView)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({1000, 10})
    ->Args({10000, 10})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_TreeRebuild)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeeperClear)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A private program folder and registry: the items' log and settings stay out of the user's.
    QTemporaryDir home;
    qputenv("KESTROVA_HOME", home.path().toLocal8Bit());
    qputenv("KESTROVA_REGISTRY", (home.path() + "/registry").toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
