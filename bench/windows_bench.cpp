// The Preferences window's per-activation work and the kept pictures.
//
// BM_KeptPicture: an accessor call once its picture has loaded (the picture
// buttons call them on every mouse report). BM_ProcessListRebuild: the
// query of the visible processes and the rebuild of the running-process
// list that every activation of the Preferences window does, for a desktop
// of n visible processes.

#include "core/ProcessLifecycle.h"
#include "platform/sim/SimDesktop.h"
#include "windows/BundlePictures.h"
#include "windows/PrefsWindow.h"

#include "QtBenchmarkMain.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <string>

namespace {

class BenchWindow : public PrefsWindow {};

void BM_KeptPicture(benchmark::State& state) {
    if (!AddPush()) {
        state.SkipWithError("no Resources folder beside the benchmark");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(AddPush());
}
BENCHMARK(BM_KeptPicture);

void BM_ProcessListRebuild(benchmark::State& state) {
    ResetModuleProperties();
    platform::sim::SimDesktop desk("Vanu");
    desk.addOwnProcess(4242);
    for (int i = 0; i < state.range(0); ++i)
        desk.addProcess(5000 + i, (i % 10 == 0 ? "VanuDock " : "Process ") + std::to_string(i));
    platform::setDesktop(&desk);
    {
        BenchWindow w;
        for (auto _ : state) {
            w.GetList();
            benchmark::DoNotOptimize(w.ListBox1()->ListCount());
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }
    platform::setDesktop(nullptr);
}
BENCHMARK(BM_ProcessListRebuild)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks(argc, argv);
}
