// The A4 sheet of one result drawing in each file kind, as an export from the window or a page
// of the batch report makes it: the drawing made again on the sheet, the title block, the file.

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
#include "render/Sheet.h"
#include "selection/DrawResult.h"

using namespace lumbrevia;

namespace {

const std::string ProgramDir = std::string(LUMBREVIA_PROGRAM_DIR) + "/";

enum class Kind { Png, Svg, Pdf };

// The library may call this function more than once per kind while it settles the iteration count,
// so the set-up before the loop must bear repeating; only the loop is timed.
void Sheet(benchmark::State& state, Kind kind)
{
    // The last argument 0 keeps a platform already set in the environment. This must come before
    // the application is built, which reads the variable.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QGuiApplication keeps references to argc and argv, so they are static and outlive this call.
    static int argc = 1;
    static char name[] = "lumbrevia-bench";
    static char* argv[] = {name, nullptr};
    // Qt allows one application per process: the first call builds it, and later calls and the
    // other kinds reuse it.
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
    const std::filesystem::path work = std::filesystem::temp_directory_path() / "lumbrevia-bench";
    std::filesystem::create_directories(work);

    auto records = std::make_unique<TKidoriRecords>();
    TKidoriControls controls;
    SettingsHandler handler(controls.Panel, records->SetJoken, &records->Log);
    const StartUpResult started =
        StartUp(*records, handler, ProgramDir, ProgramDir + SettingsFileName, ProgramDir + PatternFileName);
    if (!started.ok) throw std::runtime_error(started.message);
    TKidoriView view;
    Main(*records, view, controls, ProgramDir + "kara04.dat", false, true);
    TitleBlock title;
    title.LogFile = "kara04.dat";
    title.Pattern = view.Status[3];
    title.Budomari = view.BudomariEdt;
    title.Kanwa = view.KanwaEdt;
    title.Kyodan = view.KyodanEdt;
    title.Kimawashi = view.KimawashiEdt;
    title.Henpei = view.HenpeiEdt;
    title.Date = "2026/12/22 08:00";
    // Each drawing gets its own copy of the patterns, so a change to them cannot carry into the
    // next iteration; the copying is part of the time measured.
    const DrawingRoutine draw = [&](TXYImage& image) {
        TPatterns patterns = records->Patterns;
        DrawResult(image, -1, records->Log, records->Zaishu, patterns);
    };
    // The extension is added per kind, and every iteration writes to the same path.
    const QString path = QString::fromStdString((work / "sheet").string());
    for (auto _ : state) {
        bool ok = false;
        switch (kind) {
        case Kind::Png: ok = WriteSheetPng(path + ".png", title, draw); break;
        case Kind::Svg: ok = WriteSheetSvg(path + ".svg", title, draw); break;
        case Kind::Pdf: ok = WriteSheetPdf(path + ".pdf", title, draw); break;
        }
        if (!ok) throw std::runtime_error("sheet not written");
    }
}
// Png200dpi only labels the case; no resolution is passed from here.
BENCHMARK_CAPTURE(Sheet, Png200dpi, Kind::Png)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sheet, Svg, Kind::Svg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sheet, Pdf, Kind::Pdf)->Unit(benchmark::kMillisecond);

}  // namespace
