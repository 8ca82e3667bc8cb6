// Speed of one automatic generation (the generator window's drawing and the work pattern) on
// each sample log and on large random logs, the log already oriented as 自動生成 does it.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "files/PatternFile.h"
#include "files/Settings.h"
#include "pipeline/Generate.h"
#include "pipeline/StartUp.h"
#include "plot/Canvas.h"
#include "plot/XYImage.h"

using namespace lumbrevia;

namespace {

const std::string ProgramDir = std::string(LUMBREVIA_PROGRAM_DIR) + "/";

// A large log: elliptic ends of 230 to 280 mm top radius, noisy radii, seeded.
std::string largeLog(int seed)
{
    // The engine is seeded with the number alone, so a seed gives the same log in each run with
    // the same standard library and timings can be compared.
    std::mt19937 rng(static_cast<unsigned>(seed));
    std::uniform_real_distribution<double> u(0, 1);
    // The butt is 1.05 to 1.20 times the top: a top of 250 gives a butt between 262.5 and 300.
    const double top = 230 + 50 * u(rng), butt = top * (1.05 + 0.15 * u(rng));
    const std::string path =
        (std::filesystem::temp_directory_path() / ("lumbrevia-bench-large" + std::to_string(seed) + ".dat")).string();
    // Binary mode leaves the written \r\n as it is on every platform.
    std::ofstream f(path, std::ios::binary);
    f << "bench log\r\n#\r\n" << static_cast<int>(60 * u(rng)) << " 1800 3650\r\ntop\r\n";
    for (double r : {top, butt}) {
        const double ov = 0.1 * u(rng), dir = 3.14159 * u(rng);
        for (int i = 0; i < 36; ++i) {
            // 36 radii in steps of π/18, that is 10°, measured from the long axis at dir. With r
            // 250 and ov 0.1 the radius runs from 275 on that axis to 225 across it, before noise
            // of up to 2 either way. Each line takes six values.
            const double a = i * 3.14159265358979 / 18 - dir;
            f << r * (1 + ov * std::cos(2 * a)) + 4 * (u(rng) - 0.5) << (i % 6 == 5 ? "\r\n" : " ");
        }
        f << "butt\r\n";
    }
    return path;
}

void Generation(benchmark::State& state, const std::string& path, bool mawashi)
{
    auto records = std::make_unique<TKidoriRecords>();
    TKidoriControls controls;
    SettingsHandler handler(controls.Panel, records->SetJoken, &records->Log);
    const StartUpResult started =
        StartUp(*records, handler, ProgramDir, ProgramDir + SettingsFileName, ProgramDir + PatternFileName);
    if (!started.ok) throw std::runtime_error(started.message);
    // Set after StartUp, so that the argument decides and not the settings loaded there.
    controls.Panel.MawashiCB = mawashi;
    TXYImage::RedirectJwc(std::string());
    TKidoriView view;
    // The log is loaded once, ahead of the loop, so the timing covers generation alone; a log that
    // does not load ends the benchmark here.
    if (Main(*records, view, controls, path, true, false).Outcome != MainOutcome::Done)
        throw std::runtime_error(path + " is faulty");
    NullCanvas canvas(494, 417);
    TXYImage image(canvas);
    int pieces = 0;
    for (auto _ : state) {
        const GenerationResult r = GenerateWorkPattern(*records, controls, image);
        benchmark::DoNotOptimize(r.Ok);
        // Overwritten in each pass, so the counter reports the piece count of the last generation.
        pieces = records->Patterns.Pattern[WorkPattern].BuzaiNum;
    }
    state.counters["pieces"] = pieces;
    state.counters["KeiVAlw"] = records->Log.KeiVAlw;
}

// The initialiser runs before main, which is how the benchmarks are registered in time; the value
// 0 itself is not used. It needs ProgramDir, which is set first because it stands earlier in the
// same source file.
const int registered = [] {
    for (int i = 1; i <= 5; ++i) {
        const std::string name = "kara0" + std::to_string(i);
        benchmark::RegisterBenchmark(("Generation/" + name).c_str(), Generation, ProgramDir + name + ".dat", true)
            ->Unit(benchmark::kMillisecond);
    }
    for (int seed = 1; seed <= 3; ++seed) {
        // Written during registration, even if a filter later leaves the large logs out; the rows
        // and columns runs share the one file.
        const std::string path = largeLog(seed);
        benchmark::RegisterBenchmark(("Generation/large" + std::to_string(seed) + "/rows").c_str(), Generation, path,
                                     true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Generation/large" + std::to_string(seed) + "/columns").c_str(), Generation,
                                     path, false)
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

}  // namespace
