// One display run with the drawing and the JWC file, as a click on 既定パターン選択 does: the
// pipeline drawing on a bitmap the size of the main window's drawing area.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "files/PatternFile.h"
#include "pipeline/Driver.h"
#include "pipeline/StartUp.h"
#include "plot/XYImage.h"
#include "render/QtCanvas.h"

using namespace lumbrevia;

namespace {

const std::string ProgramDir = std::string(LUMBREVIA_PROGRAM_DIR) + "/";

void DisplayRunWithDrawing(benchmark::State& state)
{
    // The last argument 0 keeps a platform already set in the environment. This must come before
    // the QGuiApplication, which picks its platform plugin while it is constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "lumbrevia-bench";
    static char* argv[] = {name, nullptr};
    // The library may call this function several times while it settles the iteration count, but a
    // process may hold only one application object, so the static builds it once. QGuiApplication
    // keeps references to argc and argv, hence their static storage.
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
    const std::filesystem::path work = std::filesystem::temp_directory_path() / "lumbrevia-bench";
    std::filesystem::create_directories(work);
    // The working directory belongs to the whole process: from here on, a file opened under a
    // relative name is looked for or created in this folder.
    std::filesystem::current_path(work);

    auto records = std::make_unique<TKidoriRecords>();
    TKidoriControls controls;
    SettingsHandler handler(controls.Panel, records->SetJoken, &records->Log);
    const StartUpResult started =
        StartUp(*records, handler, ProgramDir, ProgramDir + SettingsFileName, ProgramDir + PatternFileName);
    if (!started.ok) throw std::runtime_error(started.message);
    QtCanvas canvas(1052, 668);
    TXYImage image(canvas);
    TKidoriView view;
    const std::string path = ProgramDir + "kara01.dat";
    for (auto _ : state) {
        MainResult r = Main(*records, view, controls, path, false, true, &image);
        benchmark::DoNotOptimize(r.Outcome);
    }
}
BENCHMARK(DisplayRunWithDrawing)->Unit(benchmark::kMillisecond);

}  // namespace
