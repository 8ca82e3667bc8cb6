// Speed of the column optimiser on the circle of a diameter class: ordinary sawing and rotating
// sawing (a first column and rows, searched for every first-column position), 0.25 mm grid.

#include <benchmark/benchmark.h>

#include "optimisation/ColumnOptimiser.h"

using namespace lumbrevia;

namespace {

TZaishu lumber()
{
    TZaishu z;
    z[0] = {132.5, 132.5, 130, 130, 120, 120, 0};
    z[1] = {132.5, 257.5, 130, 255, 120, 240, 0};
    z[2] = {132.5, 287.5, 130, 285, 120, 270, 0};
    return z;
}

void Optimise(benchmark::State& state)
{
    const TZaishu z = lumber();
    const CircleRegion circle(5.0 * static_cast<Real>(state.range(0)));
    LayoutRules r;
    r.Yusen = 1;
    r.Komi = 1;
    r.Shinmochi = static_cast<int>(state.range(1));
    r.Mawashi = static_cast<int>(state.range(2));
    for (auto _ : state) benchmark::DoNotOptimize(OptimiseLayout(circle, z, r).Area);
}

}  // namespace

// Class 50 cm: 心去り and 平角心持ち, ordinary and rotating.
BENCHMARK(Optimise)->Args({50, 0, 0})->Args({50, 2, 0})->Args({50, 0, 1})->Args({50, 2, 1})->Unit(benchmark::kMillisecond);
