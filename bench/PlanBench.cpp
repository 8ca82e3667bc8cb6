// Speed of the day's plan: a day's batch of 500 logs, its options gathered from the pipeline and
// one option chosen per log against the production targets.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "files/PatternFile.h"
#include "files/Settings.h"
#include "pipeline/StartUp.h"
#include "PlanLanded.h"
#include "planning/Plan.h"

using namespace lumbrevia;

namespace {

const std::string ProgramDir = std::string(LUMBREVIA_PROGRAM_DIR) + "/";
constexpr int DayLogs = 500;

struct Day {
    std::unique_ptr<TKidoriRecords> start = std::make_unique<TKidoriRecords>();
    TKidoriControls controls;
    std::vector<std::vector<TPlanOption>> options;

    Day()
    {
        SettingsHandler handler(controls.Panel, start->SetJoken, &start->Log);
        const StartUpResult started =
            StartUp(*start, handler, ProgramDir, ProgramDir + SettingsFileName, ProgramDir + PatternFileName);
        if (!started.ok) throw std::runtime_error(started.message);
        options = gather();
    }

    // The five samples, each scaled to many sizes, so that the day's logs spread over the
    // diameter classes of the pattern table.
    std::vector<std::vector<TPlanOption>> gather() const
    {
        std::vector<std::vector<TPlanOption>> day;
        auto records = std::make_unique<TKidoriRecords>();
        for (int l = 0; l < DayLogs; ++l) {
            TKidoriControls c = controls;
            const std::string scale = std::to_string(0.70 + 0.01 * (l * 37 % 80));
            c.Correction[4] = scale;
            c.Correction[5] = scale;
            *records = *start;
            const TLogOptions o = LoadLogOptions(*records, c, ProgramDir + "kara0" + std::to_string(l % 5 + 1) + ".dat");
            if (!o.Ok) throw std::runtime_error(o.Error);
            day.push_back(o.Options);
        }
        return day;
    }
};

const Day& day()
{
    static const Day d;
    return d;
}

// Targets: the shipped settings', a mix the day can just meet, one it falls short of by a few
// flat beams (both rounds of the solver work), and far more than the day can give.
const TPlanTargets Targets[] = {{100, 100, 100}, {900, 350, 120}, {1500, 400, 200}, {5000, 5000, 5000}};

void PlanADay(benchmark::State& state)
{
    const Day& d = day();
    const TPlanTargets& targets = Targets[state.range(0)];
    for (auto _ : state) {
        const TPlan plan = PlanBatch(d.options, targets);
        benchmark::DoNotOptimize(plan.Figures.Volume);
        state.counters["shortfall"] = plan.Figures.Shortfall;
        state.counters["optimal"] = plan.Optimal;
        state.counters["counts0"] = plan.Figures.Counts[0];
        state.counters["counts1"] = plan.Figures.Counts[1];
        state.counters["counts2"] = plan.Figures.Counts[2];
    }
}
BENCHMARK(PlanADay)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// The same days as the plan solved them with GLPK (fewest pieces short, then most volume).
void PlanADayAsLanded(benchmark::State& state)
{
    const Day& d = day();
    const TPlanTargets& targets = Targets[state.range(0)];
    for (auto _ : state) {
        const landed::TPlan plan = landed::PlanBatch(d.options, targets);
        benchmark::DoNotOptimize(plan.Figures.Volume);
        state.counters["shortfall"] = plan.Figures.Shortfall;
        state.counters["optimal"] = plan.Optimal;
    }
}
BENCHMARK(PlanADayAsLanded)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// A harder day than the pattern table gives: 3 to 15 options per log whose volume has little to
// do with their pieces, and targets just within reach, so that the rounds search long.
void PlanADayOfUnrelatedVolumes(benchmark::State& state)
{
    std::mt19937 rng(static_cast<unsigned>(state.range(0)));
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<std::vector<TPlanOption>> options(DayLogs);
    std::array<int, PlanKinds> first{};
    for (auto& log : options) {
        for (int i = uniform(3, 15); i > 0; --i) {
            TPlanOption o;
            o.Members = {uniform(0, 7), uniform(0, 3), uniform(0, 2)};
            o.Volume = uniform(100, 500) * 1e-3 - 0.01 * (o.Members[0] + o.Members[1] + o.Members[2]);
            log.push_back(o);
        }
        for (std::size_t k = 0; k < PlanKinds; ++k) first[k] += log[0].Members[k];
    }
    const TPlanTargets targets = {first[0] * 11 / 10, first[1] * 12 / 10, first[2] * 11 / 10};
    for (auto _ : state) {
        const TPlan plan = PlanBatch(options, targets);
        benchmark::DoNotOptimize(plan.Figures.Volume);
        state.counters["shortfall"] = plan.Figures.Shortfall;
        state.counters["optimal"] = plan.Optimal;
    }
}
BENCHMARK(PlanADayOfUnrelatedVolumes)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

void GatherAndPlanADay(benchmark::State& state)
{
    const Day& d = day();
    for (auto _ : state) {
        const TPlan plan = PlanBatch(d.gather(), Targets[0]);
        benchmark::DoNotOptimize(plan.Figures.Volume);
    }
}
BENCHMARK(GatherAndPlanADay)->Unit(benchmark::kMillisecond);

}  // namespace
