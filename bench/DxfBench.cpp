// The result drawing of kara01 recorded and written as a JWC file alone, and as a JWC and a DXF
// file, on a surface that shows nothing: what the DXF file adds to a redraw.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "files/PatternFile.h"
#include "pipeline/Driver.h"
#include "pipeline/StartUp.h"
#include "plot/XYImage.h"
#include "selection/DrawResult.h"

using namespace lumbrevia;

namespace {

const std::string ProgramDir = std::string(LUMBREVIA_PROGRAM_DIR) + "/";

struct Drawn {
    std::unique_ptr<TKidoriRecords> records = std::make_unique<TKidoriRecords>();
    NullCanvas canvas{1052, 668};
    TXYImage image{canvas};
    std::filesystem::path work = std::filesystem::temp_directory_path() / "lumbrevia-bench-dxf";

    Drawn()
    {
        std::filesystem::create_directories(work);
        TKidoriControls controls;
        SettingsHandler handler(controls.Panel, records->SetJoken, &records->Log);
        const StartUpResult started =
            StartUp(*records, handler, ProgramDir, ProgramDir + SettingsFileName, ProgramDir + PatternFileName);
        if (!started.ok) throw std::runtime_error(started.message);
        TKidoriView view;
        TXYImage::RedirectJwc((work / "kara01.jwc").string());
        Main(*records, view, controls, ProgramDir + "kara01.dat", false, true, &image);
    }
};

void ResultDrawingWithJwc(benchmark::State& state)
{
    Drawn d;
    for (auto _ : state) DrawResult(d.image, -1, d.records->Log, d.records->Zaishu, d.records->Patterns);
}
BENCHMARK(ResultDrawingWithJwc)->Unit(benchmark::kMillisecond);

void ResultDrawingWithJwcAndDxf(benchmark::State& state)
{
    Drawn d;
    const std::string dxf = (d.work / "kara01.dxf").string();
    for (auto _ : state) WriteResultDxf(dxf, d.image, d.records->Log, d.records->Zaishu, d.records->Patterns);
}
BENCHMARK(ResultDrawingWithJwcAndDxf)->Unit(benchmark::kMillisecond);

}  // namespace
