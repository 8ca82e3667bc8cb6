// Speed of the whole optimiser search for one log (every orientation, every family the
// conditions allow), on one core and on all of them: args are the sample and the threads
// (0 = all cores). kara01 and kara03 take the column family alone, kara05 the rotating family
// as well (516 mm with allowance, 回し挽き checked in the shipped settings); kara05 with the
// box cleared is the column search of a large log; kara04 (sample 3, rows too) is a log whose
// caps equal the best area found at nearly every angle, so that only the cuts and turns the caps
// count leave its runs out.

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "files/PatternFile.h"
#include "files/Settings.h"
#include "pipeline/Driver.h"
#include "pipeline/StartUp.h"
#include "optimisation/LogOptimiser.h"

using namespace lumbrevia;

namespace {

const std::string ProgramDir = std::string(LUMBREVIA_PROGRAM_DIR) + "/";
const char* Samples[] = {"kara01.dat", "kara03.dat", "kara05.dat", "kara04.dat"};

void WholeSearch(benchmark::State& state)
{
    auto r = std::make_unique<TKidoriRecords>();
    TKidoriControls controls;
    SettingsHandler handler(controls.Panel, r->SetJoken, &r->Log);
    const StartUpResult started =
        StartUp(*r, handler, ProgramDir, ProgramDir + SettingsFileName, ProgramDir + PatternFileName);
    if (!started.ok) throw std::runtime_error(started.message);
    const int sample = static_cast<int>(state.range(0));
    controls.Panel.MawashiCB = state.range(2) != 0;
    controls.KaitenCB = false;
    TKidoriView view;
    if (Main(*r, view, controls, ProgramDir + Samples[sample], false, false).Outcome != MainOutcome::Done)
        throw std::runtime_error("sample did not load");
    LogOptimiserOptions options;
    options.Threads = state.range(1) > 0 ? static_cast<int>(state.range(1))
                                         : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (auto _ : state) {
        const LogOptimum o = OptimiseLog(r->Log, r->Zaishu, r->SetJoken, r->Patterns, controls.Panel.MawashiCB, options);
        benchmark::DoNotOptimize(o.Layout.Area);
    }
}
BENCHMARK(WholeSearch)
    ->ArgNames({"sample", "threads", "rows"})
    ->Args({0, 1, 1})->Args({0, 0, 1})
    ->Args({1, 1, 1})->Args({1, 0, 1})
    ->Args({2, 1, 0})->Args({2, 0, 0})
    ->Args({2, 1, 1})->Args({2, 0, 1})
    ->Args({3, 1, 1})->Args({3, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
