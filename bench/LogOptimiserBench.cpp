// Speed of the whole optimiser search for one log (every orientation, every family the
// conditions allow), on one core and on all of them: args are the sample and the threads
// (0 = all cores). kara01 and kara03 take the column family alone, kara05 the rotating family
// as well (516 mm with allowance, 回し挽き checked in the shipped settings); kara05 with the
// box cleared is the column search of a large log; kara04 (sample 3, rows too) is a log whose
// caps equal the best area found at nearly every angle, so that only the cuts and turns the caps
// count leave its runs out.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>
#include <stdexcept>
#include <string>
#include <thread>

#include "files/PatternFile.h"
#include "files/Settings.h"
#include "generation/Common.h"
#include "pipeline/Driver.h"
#include "pipeline/Generate.h"
#include "plot/Canvas.h"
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

double threadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The random logs of the folder LUMBREVIA_OPTIMISER_LOGS, in the order of their names.
std::vector<std::string> randomLogFiles()
{
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(std::getenv("LUMBREVIA_OPTIMISER_LOGS")))
        if (e.path().extension() == ".dat") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// The program started afresh, with the i-th of the settings panel's condition sets (優先材種,
// 正角込み, 心持ち許容 as the panel allows them together), rotating sawing allowed, the log not
// turned.
std::unique_ptr<TKidoriRecords> startWithConditions(std::size_t i, TKidoriControls& controls)
{
    struct Combo {
        int yusen, komi, shin;
    };
    std::vector<Combo> combos = {{0, 0, 0}, {0, 0, 1}};
    for (int y : {1, 2})
        for (int s : {0, 2}) combos.push_back({y, 0, s});
    for (int y : {1, 2})
        for (int s : {0, 1, 2, 3}) combos.push_back({y, 1, s});
    auto r = std::make_unique<TKidoriRecords>();
    SettingsHandler handler(controls.Panel, r->SetJoken, &r->Log);
    const StartUpResult started =
        StartUp(*r, handler, ProgramDir, ProgramDir + SettingsFileName, ProgramDir + PatternFileName);
    if (!started.ok) throw std::runtime_error(started.message);
    const Combo& c = combos[i % combos.size()];
    controls.Panel.YusenZRG = c.yusen;
    controls.Panel.KomiCB = c.komi == 1;
    controls.Panel.ShinmochiRG = c.shin;
    controls.Panel.MawashiCB = true;
    controls.KaitenCB = false;
    return r;
}

// LUMBREVIA_OPTIMISER_TIMES: a file the time of every log is added to; none without it.
std::unique_ptr<std::ofstream> timesFile()
{
    const char* path = std::getenv("LUMBREVIA_OPTIMISER_TIMES");
    return path ? std::make_unique<std::ofstream>(path, std::ios::app) : nullptr;
}

// The counters of the times per log: the logs, the median, 90th percentile and largest (ms), and
// the logs over 50 ms.
void timeCounters(benchmark::State& state, std::vector<double> ms)
{
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["logs"] = static_cast<double>(ms.size());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
    state.counters["max_ms"] = ms.back();
    state.counters["over_50ms"] = static_cast<double>(std::count_if(ms.begin(), ms.end(), [](double v) { return v > 50; }));
}

// The whole search on one core over the random logs of a folder (LUMBREVIA_OPTIMISER_LOGS,
// written by bench/make_logs.py N FOLDER --range: diameter classes 24 to 60), each under one of
// the settings panel's condition sets in turn, rotating sawing allowed; arg: 0 the 5° grid
// alone (the search without the finer angles), 1 the search as it is. Counters: the median,
// 90th percentile and largest processor time per log (ms), and the logs over 50 ms.
void RandomLogs(benchmark::State& state)
{
    const std::vector<std::string> files = randomLogFiles();
    std::vector<double> ms;
    // Each line: finer, file, ms.
    const std::unique_ptr<std::ofstream> times = timesFile();
    for (auto _ : state) {
        ms.clear();
        for (std::size_t i = 0; i < files.size(); ++i) {
            TKidoriControls controls;
            const std::unique_ptr<TKidoriRecords> r = startWithConditions(i, controls);
            TKidoriView view;
            if (Main(*r, view, controls, files[i], false, false).Outcome != MainOutcome::Done) continue;
            LogOptimiserOptions options;
            options.Threads = 1;
            if (state.range(0) == 0) options.FineDegrees = 0;
            // One thread searches (Threads 1 starts none): its own processor time, which other
            // work on a shared machine does not inflate.
            const double start = threadMs();
            const LogOptimum o = OptimiseLog(r->Log, r->Zaishu, r->SetJoken, r->Patterns, true, options);
            benchmark::DoNotOptimize(o.Layout.Area);
            ms.push_back(threadMs() - start);
            if (times) *times << state.range(0) << ' ' << files[i] << ' ' << ms.back() << '\n';
        }
    }
    timeCounters(state, ms);
}
// Registered only where a folder of logs is named, so that a run of every benchmark passes it by.
const bool randomLogs = std::getenv("LUMBREVIA_OPTIMISER_LOGS") &&
                        benchmark::RegisterBenchmark("RandomLogs", RandomLogs)
                            ->ArgName("finer")
                            ->Arg(0)
                            ->Arg(1)
                            ->Iterations(1)
                            ->Unit(benchmark::kMillisecond)
                            ->UseRealTime();

// As RandomLogs (the search as it is), each log's pattern generated first, as the 最適化 window
// does: the generated pattern in the work pattern counts towards the production, and where it
// leaves the production asking for squares (a flat beam first, squares mixed in), the search's
// runs are led by squares. Counters as RandomLogs's, and the logs searched so ("squares_led").
void RandomLogsAfterGeneration(benchmark::State& state)
{
    const std::vector<std::string> files = randomLogFiles();
    std::vector<double> ms;
    int squaresLed = 0;
    // Each line: "generated", file, ms.
    const std::unique_ptr<std::ofstream> times = timesFile();
    for (auto _ : state) {
        ms.clear();
        squaresLed = 0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            TKidoriControls controls;
            const std::unique_ptr<TKidoriRecords> r = startWithConditions(i, controls);
            TKidoriView view;
            if (Main(*r, view, controls, files[i], false, false).Outcome != MainOutcome::Done) continue;
            {
                NullCanvas canvas(600, 600);
                TXYImage scratch(canvas);
                TKidoriView generatorView = view;
                OrientAndGenerate(*r, generatorView, controls, scratch);
            }
            // The log analysed again unturned, the work pattern kept, as the window's search has it.
            TKidoriView unturned;
            if (Main(*r, unturned, controls, files[i], false, false).Outcome != MainOutcome::Done) continue;
            if (r->SetJoken.YusenZaishu > 0 && r->SetJoken.Komi == 1 && SquaresWanted(r->SetJoken, r->Patterns, false))
                ++squaresLed;
            LogOptimiserOptions options;
            options.Threads = 1;
            const double start = threadMs();
            const LogOptimum o = OptimiseLog(r->Log, r->Zaishu, r->SetJoken, r->Patterns, true, options);
            benchmark::DoNotOptimize(o.Layout.Area);
            ms.push_back(threadMs() - start);
            if (times) *times << "generated " << files[i] << ' ' << ms.back() << '\n';
        }
    }
    timeCounters(state, ms);
    if (!ms.empty()) state.counters["squares_led"] = squaresLed;
}
const bool randomLogsAfterGeneration = std::getenv("LUMBREVIA_OPTIMISER_LOGS") &&
                                       benchmark::RegisterBenchmark("RandomLogsAfterGeneration", RandomLogsAfterGeneration)
                                           ->Iterations(1)
                                           ->Unit(benchmark::kMillisecond)
                                           ->UseRealTime();

}  // namespace
