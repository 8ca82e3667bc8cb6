// Speed of one log through the pipeline: the load and analysis alone, the whole display run
// without drawing over a full pattern table, and the records brought back between two logs.

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "analysis/SectionGeometry.h"
#include "files/MeasuredLog.h"
#include "files/PatternFile.h"
#include "files/Settings.h"
#include "pipeline/Driver.h"
#include "pipeline/StartUp.h"

using namespace lumbrevia;

namespace {

const std::string ProgramDir = std::string(LUMBREVIA_PROGRAM_DIR) + "/";

void LoadAndAnalyse(benchmark::State& state)
{
    const std::string path = ProgramDir + "kara01.dat";
    auto log = std::make_unique<TLog>();
    for (auto _ : state) {
        if (!ReadMeasuredLog(path, {}, *log).ok) throw std::runtime_error("kara01.dat is faulty");
        AnalyseLog(*log, false);
        benchmark::DoNotOptimize(log->KeiV);
    }
}
BENCHMARK(LoadAndAnalyse)->Unit(benchmark::kMicrosecond);

void DisplayRunWithoutDrawing(benchmark::State& state)
{
    auto start = std::make_unique<TKidoriRecords>();
    TKidoriControls controls;
    SettingsHandler handler(controls.Panel, start->SetJoken, &start->Log);
    const StartUpResult started =
        StartUp(*start, handler, ProgramDir, ProgramDir + SettingsFileName, ProgramDir + PatternFileName);
    if (!started.ok) throw std::runtime_error(started.message);
    // A full table: the shipped patterns repeated up to 255 entries.
    const int shipped = start->Patterns.Num;
    for (int i = shipped; i < 255; ++i) start->Patterns.Pattern[i] = start->Patterns.Pattern[i % shipped];
    start->Patterns.Num = 255;

    // Each run starts from the records of a fresh start, as every log of a batch does.
    auto records = std::make_unique<TKidoriRecords>(*start);
    const std::string path = ProgramDir + "kara03.dat";
    for (auto _ : state) {
        TKidoriView view;
        MainResult r = Main(*records, view, controls, path, false, false);
        benchmark::DoNotOptimize(r.Outcome);
        benchmark::DoNotOptimize(view.Status[4].data());
        *records = *start;
    }
}
BENCHMARK(DisplayRunWithoutDrawing)->Unit(benchmark::kMicrosecond);

// What a batch pays between two logs: the records of a fresh start copied whole.
void RecordsCopiedWhole(benchmark::State& state)
{
    auto start = std::make_unique<TKidoriRecords>();
    TKidoriControls controls;
    SettingsHandler handler(controls.Panel, start->SetJoken, &start->Log);
    if (!StartUp(*start, handler, ProgramDir, ProgramDir + SettingsFileName, ProgramDir + PatternFileName).ok)
        throw std::runtime_error("start-up failed");
    auto records = std::make_unique<TKidoriRecords>(*start);
    for (auto _ : state) {
        *records = *start;
        benchmark::DoNotOptimize(records->Log.Danmen.data());
    }
    state.counters["bytes"] = static_cast<double>(sizeof(TKidoriRecords));
}
BENCHMARK(RecordsCopiedWhole)->Unit(benchmark::kMicrosecond);

}  // namespace
