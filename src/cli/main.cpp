// lumbrevia-cli: the pipeline of the main window for a day's measured logs, one JSON line (or
// CSV row) per log.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>
#include <unistd.h>

#include <cstdlib>

#include "cli/Batch.h"
#include "cli/BatchReport.h"
#include "cli/Drawing.h"
#include "cli/Plan.h"
#include "cli/Progress.h"
#include "cli/Report.h"
#include "plot/Canvas.h"
#include "plot/XYImage.h"
#include "core/Platform.h"
#include "files/PatternFile.h"
#include "files/Settings.h"
#include "files/SettingsLocation.h"
#include "pipeline/Conditions.h"
#include "pipeline/Driver.h"
#include "pipeline/StartUp.h"
#include "generation/MakePtn.h"
#include "pipeline/Generate.h"
#include "pipeline/LogRun.h"
#include "pipeline/Optimise.h"

#ifndef LUMBREVIA_VERSION
#define LUMBREVIA_VERSION "0"
#endif

namespace fs = std::filesystem;
using namespace lumbrevia;

namespace {

struct Options {
    std::string dir;
    std::string settings;
    std::string patterns;
    std::optional<int> priority, mix, pith, rotating, wane, axisAtPith, turn, rank, hanten, orientation;
    std::optional<int> waneMember, waneEdge;
    std::optional<std::string> order;
    std::optional<std::string> correction;
    bool generate = false;
    bool optimise = false;
    bool fallbackOptimise = false;
    std::string jwc, png, svg, pdf, dxf;
    std::string report;
    std::string pngSize = "1600x1131";
    bool csv = false;
    bool summary = false;
    bool plan = false;
    std::optional<std::string> targets;
    int jobs = cli::ProcessorCount();
    std::vector<std::string> logs;
};

// The drawing files asked for: the JWC and the DXF file written by the display run (and by an
// adoption after it) from the one recording of the drawing, and the sheets (--png, --svg,
// --pdf) drawn at the end from what the run left.
class DrawingOutputs {
public:
    DrawingOutputs(const Options& o, cli::DrawingModule* drawing, int width, int height)
        : o_(o), drawing_(drawing), width_(width), height_(height), null_(width, height), image_(null_)
    {
    }

    // The surface the run draws on.
    TXYImage* First()
    {
        TXYImage::RedirectJwc(o_.jwc);
        TXYImage::SetDxfTarget(o_.dxf);
        return &image_;
    }

    // Every sheet to its file.
    void Save(const std::string& file, const TKidoriRecords& r, const TKidoriView& view, cli::ShownPattern shown)
    {
        TXYImage::RedirectJwc(std::string());
        TXYImage::SetDxfTarget(std::string());
        const std::pair<const std::string*, cli::SheetKind> sheets[] = {
            {&o_.png, cli::SheetKind::Png}, {&o_.svg, cli::SheetKind::Svg}, {&o_.pdf, cli::SheetKind::Pdf}};
        for (const auto& [path, kind] : sheets) {
            std::string why;
            if (!path->empty() && !drawing_->WriteSheet(kind, *path, file, r, view, shown, width_, height_, why))
                throw std::runtime_error("図面ファイル '" + *path + "' を書き込めません (" + why + ").");
        }
    }

private:
    const Options& o_;
    cli::DrawingModule* drawing_;
    int width_, height_;
    NullCanvas null_;
    TXYImage image_;
};

bool parseSize(const std::string& text, int& width, int& height)
{
    const std::size_t x = text.find('x');
    if (x == std::string::npos) return false;
    try {
        width = TextToInteger(text.substr(0, x));
        height = TextToInteger(text.substr(x + 1));
    } catch (const std::exception&) {
        return false;
    }
    return width >= 16 && height >= 16 && width <= 20000 && height <= 20000;
}

// Whether a log named is the measuring device's file, measured.dat in any case (the extension
// may be left out), which the pipeline renames when it reads it.
bool namesMeasuringFile(const std::vector<std::string>& logs)
{
    for (const std::string& log : logs) {
        std::string name = fs::path(log).filename().string();
        if (name.find('.') == std::string::npos) name += ".dat";
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (name == "measured.dat") return true;
    }
    return false;
}

int fail(const std::string& message)
{
    std::cerr << message << std::endl;
    return 2;
}

// The eight correction values, each a decimal number.
bool parseCorrection(const std::string& text, std::array<std::string, 8>& out)
{
    std::stringstream in(text);
    std::string item;
    std::size_t n = 0;
    while (std::getline(in, item, ',')) {
        if (n >= out.size()) return false;
        try {
            (void)TextToReal(item);
        } catch (const std::exception&) {
            return false;
        }
        out[n++] = item;
    }
    return n == out.size() && text.back() != ',';
}

// The generated or optimised object: the work pattern as the step left it, and, when adopted,
// its yield and the texts the window shows.
nlohmann::ordered_json workJson(const TKidoriRecords& r, const WorkStep& step)
{
    nlohmann::ordered_json j = cli::GeneratedJson(r, step.Ok);
    if (step.Fallback) j["fallback"] = true;
    return j;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    CLI::App app{"Lumbrevia: the default sawing pattern for measured larch logs, one JSON line per log."};
    app.set_version_flag("--version", std::string("lumbrevia-cli ") + LUMBREVIA_VERSION);
    app.add_option("--dir", o.dir, "program folder holding Lumbrevia.ini and Lumbrevia.ptn");
    app.add_option("--settings", o.settings,
                   "settings file (default DIR/Lumbrevia.ini; for a DIR this user may not write, "
                   "$XDG_CONFIG_HOME/Lumbrevia/Lumbrevia.ini once saved there)");
    app.add_option("--patterns", o.patterns, "pattern file (default DIR/Lumbrevia.ptn)");
    app.add_option("--priority", o.priority, "優先材種: 0 正角, 1 平角24cm, 2 平角27cm")->check(CLI::Range(0, 2));
    app.add_option("--mix", o.mix, "正角込み: 0 or 1")->check(CLI::Range(0, 1));
    app.add_option("--pith", o.pith, "心持ち許容: 0 不可, 1 正角, 2 平角, 3 両方")->check(CLI::Range(0, 3));
    app.add_option("--rotating", o.rotating, "回し挽き: 0 or 1")->check(CLI::Range(0, 1));
    app.add_option("--wane", o.wane, "丸身許容%, -5..15")->check(CLI::Range(MarumiMin, MarumiMax));
    app.add_option("--axis-at-pith", o.axisAtPith, "原木軸： 樹心: 0 or 1")->check(CLI::Range(0, 1));
    app.add_option("--order", o.order, "表示順: yield or index")->check(CLI::IsMember({"yield", "index"}));
    app.add_option("--turn", o.turn, "原木回転: 0 or 1 (default 1)")->check(CLI::Range(0, 1));
    app.add_option("--rank", o.rank, "rank of the candidate shown, N >= 1 (default 1)")->check(CLI::PositiveNumber);
    app.add_option("--hanten", o.hanten, "operator behind the log: 0 or 1")->check(CLI::Range(0, 1));
    app.add_option("--orientation", o.orientation, "orientation for generation, 0..4")->check(CLI::Range(0, 4));
    app.add_option("--correction", o.correction, "SX,SY,MX,MY,SS,MS,MZ,MR shape correction");
    app.add_option("--wane-member", o.waneMember, "the wane display of member N (0-based) of the pattern shown")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--wane-edge", o.waneEdge, "wane of the sawn (0) or finished (1) section")->check(CLI::Range(0, 1));
    app.add_flag("--generate", o.generate, "also generate a pattern and adopt it");
    app.add_flag("--optimise", o.optimise, "also find the best pattern over the log's orientations and adopt it");
    std::string fallback;
    app.add_option("--fallback", fallback, "optimise: a log that no default pattern suits gets the optimised layout")
        ->check(CLI::IsMember({"optimise"}));
    app.add_option("--jwc", o.jwc, "write the result drawing as a JWC file (one log only)");
    app.add_option("--png", o.png, "write the result drawing as PNG (one log only)");
    app.add_option("--svg", o.svg, "write the result drawing as SVG (one log only)");
    app.add_option("--pdf", o.pdf, "write the result drawing as PDF (one log only)");
    app.add_option("--dxf", o.dxf, "write the result drawing as a DXF file (one log only)");
    app.add_option("--png-size", o.pngSize, "PNG size in pixels, WIDTHxHEIGHT (default 1600x1131)");
    app.add_option("--report", o.report,
                   "batch report, FILE.html or FILE.pdf: one page per log with its drawing and results, then a "
                   "summary (members per lumber kind, mean yield, logs without a pattern)");
    app.add_flag("--csv", o.csv, "one CSV row per log instead of JSON");
    app.add_flag("--summary", o.summary, "a few readable lines per log instead of JSON");
    app.add_flag("--plan", o.plan, "plan the batch: one option per log against the production targets");
    app.add_option("--targets", o.targets, "production targets N0,N1,N2 for --plan (default: settings file)");
    app.add_option("-j", o.jobs, "process the logs on N threads, output in the order given (default: processors)")
        ->check(CLI::PositiveNumber);
    app.add_option("logs", o.logs, "measured log data files")->required();
    app.footer("A log named measured.dat (in any case) is the measuring device's file, written under the same name "
               "for every log: the command line renames it to the time of loading, YYYYMMDDhhmmss.dat, moving it into "
               "the current working folder, and reads it under that name.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }

    o.fallbackOptimise = fallback == "optimise";
    if (o.dir.empty()) o.dir = ExecutableFolder();
    if (o.settings.empty()) o.settings = LocateSettings(o.dir).ReadPath;
    if (o.patterns.empty()) o.patterns = WithSeparator(o.dir) + PatternFileName;
    const bool drawingOutput = !o.jwc.empty() || !o.png.empty() || !o.svg.empty() || !o.pdf.empty() || !o.dxf.empty();
    if (drawingOutput && o.logs.size() != 1) return fail("--jwc, --png, --svg and --dxf need exactly one log.");
    int width = 0, height = 0;
    if (!parseSize(o.pngSize, width, height)) return fail("--png-size takes WIDTHxHEIGHT in pixels, e.g. 1600x1131");

    TKidoriControls controls;
    if (o.correction && !parseCorrection(*o.correction, controls.Correction))
        return fail("--correction takes eight decimal numbers separated by commas: SX,SY,MX,MY,SS,MS,MZ,MR");

    // Start-up of the main window: the settings into the panel, then the patterns.
    auto start = std::make_unique<TKidoriRecords>();
    SettingsHandler handler(controls.Panel, start->SetJoken, &start->Log);
    try {
        const StartUpResult started = StartUp(*start, handler, o.dir, o.settings, o.patterns);
        if (!started.ok) return fail(started.message);
    } catch (const std::exception& e) {
        return fail(e.what());
    }

    // The options stand for the user's own choices in the panel.
    TSettingPanel& panel = controls.Panel;
    if (o.priority) panel.YusenZRG = *o.priority;
    if (o.mix) panel.KomiCB = *o.mix != 0;
    if (o.pith) panel.ShinmochiRG = *o.pith;
    if (o.rotating) panel.MawashiCB = *o.rotating != 0;
    if (o.wane) {
        panel.MarumiUD = *o.wane;
        panel.MarumiEdt = std::to_string(*o.wane);
    }
    if (o.axisAtPith) panel.AxisCB = *o.axisAtPith != 0;
    if (o.order) panel.BudomariCB = *o.order == "yield";
    if (o.turn) controls.KaitenCB = *o.turn != 0;
    if (o.rank) start->Patterns.SelectedNo = *o.rank;
    if (o.hanten) start->Log.Hanten = *o.hanten != 0;
    if (o.orientation) start->Patterns.SetRotation = *o.orientation;
    if (o.waneEdge) start->Log.MarumiEdge = *o.waneEdge;
    if (!ConditionsAllowed(panel.YusenZRG, panel.KomiCB, panel.ShinmochiRG))
        return fail("The settings panel does not allow these conditions: with priority 0 (正角) only mix 0 and "
                    "pith 0 or 1; with a flat-beam priority and mix 0 only pith 0 or 2.");

    if (o.targets && !o.plan) return fail("--targets needs --plan.");
    std::optional<TPlanTargets> planTargets;
    if (o.plan) {
        if (drawingOutput || o.summary || o.waneMember)
            return fail("--plan writes no drawing, no summary and no wane display.");
        const TPatterns& p = start->Patterns;
        planTargets = TPlanTargets{p.Seisan[0], p.Seisan[1], p.Seisan[2]};
        if (o.targets) {
            planTargets = cli::ParseTargets(*o.targets);
            if (!planTargets) return fail("--targets takes three whole numbers from 0 up separated by commas: N0,N1,N2");
        }
    }

    // Pictures and reports are drawn by the window library, loaded only for them.
    std::unique_ptr<cli::DrawingModule> drawing;
    if (!o.png.empty() || !o.svg.empty() || !o.pdf.empty() || !o.report.empty()) {
        try {
            drawing = cli::LoadDrawing();
        } catch (const std::exception& e) {
            std::cerr << e.what() << std::endl;
            return 1;
        }
    }
    std::unique_ptr<DrawingOutputs> outputs;
    if (drawingOutput) outputs = std::make_unique<DrawingOutputs>(o, drawing.get(), width, height);
    std::unique_ptr<cli::BatchReport> report;
    if (!o.report.empty()) {
        std::string error;
        report = drawing->OpenReport(o.report, error);
        if (!report) return fail(error);
        // The options of the call as given, the logs left out.
        std::string given;
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            if (std::find(o.logs.begin(), o.logs.end(), a) != o.logs.end()) continue;
            given += (given.empty() ? "" : " ") + a;
        }
        report->SetConditions(cli::ConditionLines(controls, *start, given));
    }

    if (planTargets) {
        const int code = cli::RunPlan(o.logs, *start, controls, *planTargets, o.generate, o.csv, std::cout, report.get());
        if (report && !report->Finish()) {
            std::cerr << "報告書ファイル '" << o.report << "' を書き込めません." << std::endl;
            return 2;
        }
        return code;
    }

    if (o.csv) std::cout << cli::CsvHeader(o.generate, o.optimise || o.fallbackOptimise, o.fallbackOptimise) << "\r\n";
    int exitCode = 0;
    // The drawing files are for one log and the report draws its pages with the window library,
    // both on this thread, and the measuring device's file is renamed as it is read, so a later
    // mention of it must come later. Otherwise the logs run on o.jobs threads, each worker with
    // its own records, brought back to those of a fresh start after every log.
    const int jobs = drawingOutput || report || namesMeasuringFile(o.logs) ? 1 : o.jobs;
    std::vector<std::unique_ptr<TKidoriRecords>> workers(static_cast<std::size_t>(jobs));
    const bool jsonLines = !o.csv && !o.summary;
    LogRunOptions steps;
    steps.Generate = o.generate;
    steps.Optimise = o.optimise;
    steps.FallbackOptimise = o.fallbackOptimise;
    // One log at a time searches its orientations on every core; logs in parallel on one each.
    steps.Optimiser.Threads = jobs > 1 ? 1 : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    auto process = [&](int worker, std::size_t index) {
        std::unique_ptr<TKidoriRecords>& records = workers[static_cast<std::size_t>(worker)];
        if (!records) records = std::make_unique<TKidoriRecords>(*start);
        const std::string& file = o.logs[index];
        cli::LogOutput out;
        TKidoriView view;
        nlohmann::ordered_json j;
        // The sections as the display run left them: a work step turns the log again.
        std::optional<std::string> displaySections;
        std::vector<nlohmann::ordered_json> work;
        LogRunHooks hooks;
        hooks.Displayed = [&](TKidoriRecords& r, const TKidoriView& v, const MainResult& result) {
            j = o.csv ? cli::CsvReportJson(file, r, v, result) : cli::ReportJson(file, r, v, result);
            // The wane is that of the display run's pattern and log, before a work step turns it.
            if (o.waneMember) j["wane"] = cli::WaneJson(r, *o.waneMember);
            if (jsonLines && (o.generate || o.optimise || o.fallbackOptimise)) displaySections = cli::DanmenJson(r.Log);
        };
        hooks.Searched = [&](const TKidoriRecords& r, const WorkStep& step) { work.push_back(workJson(r, step)); };
        try {
            const LogRun run = RunLog(*records, view, controls, file, steps, outputs ? outputs->First() : nullptr, hooks);
            if (!run.Done()) {
                j = cli::FailureJson(file, run.Display.Message);
                if (report) report->AddFailure(file, run.Display.Message);
            } else {
                for (std::size_t i = 0; i < run.Steps.size(); ++i) {
                    const WorkStep& step = run.Steps[i];
                    nlohmann::ordered_json& w = work[i];
                    if (step.Adopted) {
                        w["Budomari"] = step.Budomari;
                        w["texts"] = cli::AdoptedTexts(*step.Adopted, step.KanwaEdt);
                    }
                    j[step.Origin == ResultOrigin::Generated ? "generated" : "optimised"] = std::move(w);
                }
                const cli::ShownPattern shown{run.Shown, run.Displayed < 0};
                if (outputs) outputs->Save(file, *records, view, shown);
                if (report) report->AddLog(file, *records, view, shown);
            }
        } catch (const std::exception& e) {
            j = cli::FailureJson(file, e.what());
            if (drawingOutput) out.Err = std::string(e.what()) + "\n";
            if (report) report->AddFailure(file, e.what());
        }
        out.Ok = j["ok"].get<bool>();
        if (o.csv) out.Out = cli::CsvRow(j, o.generate, o.optimise || o.fallbackOptimise, o.fallbackOptimise) + "\r\n";
        else if (o.summary) out.Out = cli::SummaryText(j) + "\n";
        else if (displaySections) (out.Out = cli::ReportLine(j, *displaySections)) += '\n';
        else (out.Out = cli::ReportLine(j, records->Log)) += '\n';
        *records = *start;
        return out;
    };
    cli::Progress progress(o.logs.size());
    // Standard output on the same terminal as the progress line gets the line out of its way.
    const bool outputOnTerminal = ::isatty(STDOUT_FILENO) == 1;
    cli::RunInOrder(o.logs.size(), jobs, process, [&](const cli::LogOutput& out) {
        if (!out.Err.empty() || outputOnTerminal) progress.Finish();
        if (!out.Err.empty()) std::cerr << out.Err << std::flush;
        std::cout << out.Out;
        if (outputOnTerminal) std::cout.flush();
        if (!out.Ok) exitCode = 1;
        progress.Step();
    });
    std::cout.flush();
    progress.Finish();
    if (report && !report->Finish()) {
        std::cerr << "報告書ファイル '" << o.report << "' を書き込めません." << std::endl;
        return 2;
    }
    return exitCode;
}
