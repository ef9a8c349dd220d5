// The menus' work per user action.
//
// BM_StatusBarToggle: one pause or resume in the status-bar variant (a new
// icon image, a new eight-item menu installed on the tray icon; resuming
// also raises the front process). Every toggle keeps its eight items for the
// rest of the run, so the iterations are fixed. BM_PausedBadge: drawing the
// 128 x 128 paused badge with its mask, as every pause in the Dock variant
// does. BM_HotkeyParse: reading the default hotkey text.

#include "core/DockMenu.h"
#include "core/GlovalHotkey.h"
#include "core/MyMenubar.h"
#include "core/ProcessLifecycle.h"
#include "platform/sim/SimDesktop.h"
#include "settings/forPrefs.h"

#include "QtBenchmarkMain.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

void BM_StatusBarToggle(benchmark::State& state) {
    ResetModuleProperties();
    platform::sim::SimDesktop desk("Vanu");
    desk.addOwnProcess(4242);
    auto front = desk.addProcess(100, "Editor");
    desk.addWindow(front);
    desk.setFront(front);
    platform::setDesktop(&desk);
    forPrefs::gVanuMoving = true;
    MyMenubar::CreateMenubar();
    for (auto _ : state)
        GlovalHotkey::GlovalHotkeyRun();
    ResetModuleProperties();
    platform::setDesktop(nullptr);
}
BENCHMARK(BM_StatusBarToggle)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_PausedBadge(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(DockMenu::PausedBadge());
}
BENCHMARK(BM_PausedBadge)->Unit(benchmark::kMicrosecond);

void BM_HotkeyParse(benchmark::State& state) {
    const std::string text = GlovalHotkey::kDefaultHotKey;
    for (auto _ : state)
        benchmark::DoNotOptimize(GlovalHotkey::Parse(text));
}
BENCHMARK(BM_HotkeyParse);

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks(argc, argv);
}
