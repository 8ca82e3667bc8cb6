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
#include "cli/Options.h"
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
#include "cli/Tolerance.h"

#ifndef LUMBREVIA_VERSION
#define LUMBREVIA_VERSION "0"
#endif

namespace fs = std::filesystem;
using namespace lumbrevia;
using lumbrevia::cli::Options;

namespace {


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

// The generated or optimised object: the work pattern as the step left it, and, when adopted,
// its yield and the texts the window shows.
nlohmann::ordered_json workJson(const TKidoriRecords& r, const WorkStep& step, const std::optional<TPriceList>& prices)
{
    nlohmann::ordered_json j = cli::GeneratedJson(r, step.Ok);
    if (step.Fallback) j["fallback"] = true;
    if (step.Origin == ResultOrigin::Optimised) cli::AddToleranceJson(j, step.Tolerance, step.YieldGivenUp);
    if (step.Origin == ResultOrigin::Optimised && step.ByValue) j["objective"] = "value";
    if (prices) {
        const TPtn& w = r.Patterns.Pattern[WorkPattern];
        j["value"] = cli::ValueJson(w.BuzaiNum > 0 ? ValueOf(r.Log, r.Zaishu, w, *prices) : LogValueOf(r.Log, *prices));
    }
    return j;
}

// The value field's text of a work pattern adopted, from its value object.
std::string adoptedValueText(const nlohmann::ordered_json& value)
{
    TValue v;
    v.Value = value["Value"].get<std::int64_t>();
    if (value.contains("Margin")) v.Margin = value["Margin"].get<std::int64_t>();
    return ValueText(v, true);
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const cli::ParsedOptions parsed = cli::ParseOptions(args, o, cli::ProcessorCount(),
                                                        std::string("lumbrevia-cli ") + LUMBREVIA_VERSION);
    if (!parsed.Run) {
        std::cout << parsed.Out;
        if (!parsed.Error.empty()) std::cerr << parsed.Error << std::endl;
        return parsed.Exit;
    }

    if (o.dir.empty()) o.dir = ExecutableFolder();
    if (o.settings.empty()) o.settings = LocateSettings(o.dir).ReadPath;
    if (o.patterns.empty()) o.patterns = WithSeparator(o.dir) + PatternFileName;
    const bool drawingOutput = !o.jwc.empty() || !o.png.empty() || !o.svg.empty() || !o.pdf.empty() || !o.dxf.empty();
    if (drawingOutput && o.logs.size() != 1)
        return fail("--jwc, --png, --svg, --pdf と --dxf は原木 1 本のときだけ指定できます (" +
                    std::to_string(o.logs.size()) + " 本が指定されています).");
    const int width = o.pngWidth, height = o.pngHeight;

    TKidoriControls controls;
    if (o.correction) controls.Correction = *o.correction;
    PositionTolerance tolerance;
    try {
        // The user settings count only where there is an optimisation to make.
        tolerance = cli::ToleranceFor(o.tolerance, o.optimise || o.fallbackOptimise ? o.settings : std::string());
    } catch (const std::exception& e) {
        return fail(e.what());
    }

    // Start-up of the main window: the settings into the panel, then the patterns.
    auto start = std::make_unique<TKidoriRecords>();
    SettingsHandler handler(controls.Panel, start->SetJoken, &start->Log);
    try {
        const StartUpResult started = StartUp(*start, handler, o.dir, o.settings, o.patterns);
        if (!started.ok) return fail(started.message);
        // A settings or pattern file that ended early is used as read, and said so once.
        for (const std::string& notice : started.notices) std::cerr << notice << std::endl;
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
    // 表示順 価値 ranks by value and leaves the settings file's 表示順 as it is.
    if (o.order && *o.order != "value") panel.BudomariCB = *o.order == "yield";
    if (o.order && *o.order == "value") controls.ValueOrder = o.prices;
    if (o.turn) controls.KaitenCB = *o.turn != 0;
    if (o.rank) start->Patterns.SelectedNo = *o.rank;
    if (o.hanten) start->Log.Hanten = *o.hanten != 0;
    if (o.orientation) start->Patterns.SetRotation = *o.orientation;
    if (o.waneEdge) start->Log.MarumiEdge = *o.waneEdge;
    if (!ConditionsAllowed(panel.YusenZRG, panel.KomiCB, panel.ShinmochiRG))
        return fail("--priority, --mix, --pith: 設定パネルで選べない組み合わせです (優先材種 0 正角では --mix 0 と "
                    "--pith 0 か 1, 平角で --mix 0 のときは --pith 0 か 2).");

    if (o.targets && !o.plan) return fail("--targets は --plan と一緒に指定します.");
    if (o.objectiveValue && !o.optimise && !o.fallbackOptimise)
        return fail("--objective は --optimise か --fallback optimise と一緒に指定します.");
    std::optional<TPlanTargets> planTargets;
    if (o.plan) {
        if (drawingOutput || o.summary || o.waneMember)
            return fail("--plan は図面, 要約 (--summary), 丸身表示 (--wane-member) とは一緒に指定できません.");
        const TPatterns& p = start->Patterns;
        planTargets = TPlanTargets{p.Seisan[0], p.Seisan[1], p.Seisan[2]};
        if (o.targets) {
            planTargets = cli::ParseTargets(*o.targets);
            if (!planTargets)
                return fail("オプション --targets: '" + *o.targets + "' は 0 以上の整数 3 個をコンマで区切ったものではありません (N0,N1,N2).");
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
        const int code =
            cli::RunPlan(o.logs, *start, controls, *planTargets, o.generate, o.csv, std::cout, report.get(), o.prices);
        if (report && !report->Finish()) {
            std::cerr << "報告書ファイル '" << o.report << "' を書き込めません." << std::endl;
            return 2;
        }
        return code;
    }

    const cli::CsvValueColumns valueColumns{o.prices.has_value(), o.prices && o.prices->LogPerM3};
    if (o.csv)
        std::cout << cli::CsvHeader(o.generate, o.optimise || o.fallbackOptimise, o.fallbackOptimise, valueColumns)
                  << "\r\n";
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
    // The processors shared by the logs worked on at once and their searches: each log a seat,
    // each step of a search what is free then, so that never more threads run than processors.
    ProcessorBudget budget(cli::ProcessorCount());
    steps.Optimiser.Threads = 1;
    steps.Optimiser.Budget = &budget;
    steps.Optimiser.Tolerance = tolerance;
    if (o.objectiveValue) steps.Optimiser.Value = o.prices;
    auto process = [&](int worker, std::size_t index) {
        const ProcessorBudget::Seat seat(&budget);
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
            if (o.prices) cli::AddValue(j, r, *o.prices);
            if (jsonLines && (o.generate || o.optimise || o.fallbackOptimise)) displaySections = cli::DanmenJson(r.Log);
        };
        hooks.Searched = [&](const TKidoriRecords& r, const WorkStep& step) { work.push_back(workJson(r, step, o.prices)); };
        try {
            const LogRun run = RunLog(*records, view, controls, file, steps, outputs ? outputs->First() : nullptr, hooks);
            // The measuring device's file kept elsewhere than in the working folder: where it went.
            if (!run.Display.Notice.empty()) out.Err += run.Display.Notice + "\n";
            if (!run.Done()) {
                j = cli::FailureJson(file, run.Display.Message);
                // A CSV row has no room for the reason: it goes to standard error.
                if (o.csv) out.Err += run.Display.Message + "\n";
                if (report) report->AddFailure(file, run.Display.Message);
            } else {
                for (std::size_t i = 0; i < run.Steps.size(); ++i) {
                    const WorkStep& step = run.Steps[i];
                    nlohmann::ordered_json& w = work[i];
                    if (step.Adopted) {
                        w["Budomari"] = step.Budomari;
                        w["texts"] = cli::AdoptedTexts(*step.Adopted, step.KanwaEdt);
                        if (w.contains("value")) w["texts"]["ValueEdt"] = adoptedValueText(w["value"]);
                    }
                    j[step.Origin == ResultOrigin::Generated ? "generated" : "optimised"] = std::move(w);
                }
                cli::ShownPattern shown{run.Shown, run.Displayed < 0, std::string(), o.prices};
                // A log the table does not serve, shown as such: its page says what 最適化 would give.
                if (report && shown.WithoutDefault && run.Shown == ResultOrigin::Table)
                    shown.Beyond = BeyondTheTableText(OptimiseBeyondTheTable(*records, controls, steps.Optimiser));
                if (outputs) outputs->Save(file, *records, view, shown);
                if (report) report->AddLog(file, *records, view, shown);
            }
        } catch (const std::exception& e) {
            j = cli::FailureJson(file, e.what());
            if (drawingOutput || o.csv) out.Err += std::string(e.what()) + "\n";
            if (report) report->AddFailure(file, e.what());
        }
        out.Ok = j["ok"].get<bool>();
        if (o.csv)
            out.Out = cli::CsvRow(j, o.generate, o.optimise || o.fallbackOptimise, o.fallbackOptimise, valueColumns) + "\r\n";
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
