// lumbrevia-cli: the pipeline of the main window for a day's measured logs, one JSON line (or
// CSV row) per log.

#include <CLI/CLI.hpp>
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
    std::string jwc, png, svg, dxf;
    std::string report;
    std::string pngSize = "1600x1131";
    bool csv = false;
    bool summary = false;
    bool plan = false;
    std::optional<std::string> targets;
    int jobs = cli::ProcessorCount();
    std::vector<std::string> logs;
};

// The drawing surfaces asked for with --png, --svg, --jwc and --dxf, for the one log of the call.
class DrawingOutputs {
public:
    DrawingOutputs(const Options& o, cli::DrawingModule* drawing, int width, int height) : o_(o)
    {
        if (!o.png.empty()) png_ = drawing->Png(width, height);
        if (!o.svg.empty()) svg_ = drawing->Svg(width, height);
        null_ = std::make_unique<NullCanvas>(width, height);
        if (png_) images_.push_back(std::make_unique<TXYImage>(png_->Surface()));
        if (svg_) images_.push_back(std::make_unique<TXYImage>(svg_->Surface()));
        if (images_.empty()) images_.push_back(std::make_unique<TXYImage>(*null_));
    }

    // The surface the display run draws on; it also writes the JWC and the DXF file when they are
    // asked for, both from the one recording of the drawing.
    TXYImage* First()
    {
        TXYImage::RedirectJwc(o_.jwc);
        TXYImage::SetDxfTarget(o_.dxf);
        return images_.front().get();
    }

    // The same drawing on the other surfaces.
    void DrawOthers(TKidoriRecords& r)
    {
        TXYImage::RedirectJwc(std::string());
        TXYImage::SetDxfTarget(std::string());
        for (std::size_t i = 1; i < images_.size(); ++i) DrawResult(*images_[i], -1, r.Log, r.Zaishu, r.Patterns);
    }

    // Every picture to its file.
    void Save()
    {
        std::string why;
        if (png_ && !png_->Save(o_.png, why))
            throw std::runtime_error("画像ファイル '" + o_.png + "' を書き込めません (" + why + ").");
        if (svg_ && !svg_->Save(o_.svg, why))
            throw std::runtime_error("画像ファイル '" + o_.svg + "' を書き込めません (" + why + ").");
    }

private:
    const Options& o_;
    std::unique_ptr<cli::PictureFile> png_;
    std::unique_ptr<cli::PictureFile> svg_;
    std::unique_ptr<NullCanvas> null_;
    std::vector<std::unique_ptr<TXYImage>> images_;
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

// The work pattern, when it has members, adopted as the result drawing (on every picture asked
// for), with its yield and texts added to j.
void adoptWorkPattern(TKidoriRecords& r, TKidoriView& view, DrawingOutputs* outputs, nlohmann::ordered_json& j)
{
    const TPtn& work = r.Patterns.Pattern[WorkPattern];
    if (work.BuzaiNum <= 0) return;
    const std::optional<ResultTexts> texts = AdoptWorkPattern(r, view, outputs ? outputs->First() : nullptr);
    if (outputs) outputs->DrawOthers(r);
    j["Budomari"] = work.Budomari;
    j["texts"] = cli::AdoptedTexts(*texts, view.KanwaEdt);
}

// The 自動生成 button: the log oriented for generation, a pattern generated on an offscreen
// surface the size of the generator window's drawing, and, when it has members, adopted as the
// result drawing.
// view ends as the window shows it after adopting the generated pattern.
nlohmann::ordered_json generate(TKidoriRecords& r, TKidoriView& view, const TKidoriControls& controls,
                                DrawingOutputs* outputs)
{
    NullCanvas canvas(494, 417);
    TXYImage image(canvas);
    const GenerationRun run = OrientAndGenerate(r, view, controls, image);
    if (!run.Generation) throw std::runtime_error(run.Oriented.Message);

    nlohmann::ordered_json j = cli::GeneratedJson(r, run.Generation->Ok);
    adoptWorkPattern(r, view, outputs, j);
    return j;
}

// The 最適化 button: the best layout over the log's orientations, stored in the work pattern
// with the log turned to it, and, when it has members, adopted as the result drawing.
nlohmann::ordered_json optimise(TKidoriRecords& r, TKidoriView view, const TKidoriControls& controls,
                                DrawingOutputs* outputs, int threads)
{
    LogOptimiserOptions options;
    options.Threads = threads;
    const OptimisationRun run = OrientAndOptimise(r, view, controls, options);
    if (!run.Optimum) throw std::runtime_error(run.Analysed.Message);
    nlohmann::ordered_json j = cli::GeneratedJson(r, run.Optimum->Found);
    adoptWorkPattern(r, view, outputs, j);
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
    app.add_option("--jwc", o.jwc, "write the result drawing as a JWC file (one log only)");
    app.add_option("--png", o.png, "write the result drawing as PNG (one log only)");
    app.add_option("--svg", o.svg, "write the result drawing as SVG (one log only)");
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

    if (o.dir.empty()) o.dir = ExecutableFolder();
    if (o.settings.empty()) o.settings = LocateSettings(o.dir).ReadPath;
    if (o.patterns.empty()) o.patterns = WithSeparator(o.dir) + PatternFileName;
    const bool drawingOutput = !o.jwc.empty() || !o.png.empty() || !o.svg.empty() || !o.dxf.empty();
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
    if (!o.png.empty() || !o.svg.empty() || !o.report.empty()) {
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
    }

    if (planTargets) {
        const int code = cli::RunPlan(o.logs, *start, controls, *planTargets, o.generate, o.csv, std::cout, report.get());
        if (report && !report->Finish()) {
            std::cerr << "報告書ファイル '" << o.report << "' を書き込めません." << std::endl;
            return 2;
        }
        return code;
    }

    if (o.csv) std::cout << cli::CsvHeader(o.generate, o.optimise) << "\r\n";
    int exitCode = 0;
    // The drawing files are for one log and the report draws its pages with the window library,
    // both on this thread, and the measuring device's file is renamed as it is read, so a later
    // mention of it must come later. Otherwise the logs run on o.jobs threads, each worker with
    // its own records, brought back to those of a fresh start after every log.
    const int jobs = drawingOutput || report || namesMeasuringFile(o.logs) ? 1 : o.jobs;
    std::vector<std::unique_ptr<TKidoriRecords>> workers(static_cast<std::size_t>(jobs));
    const bool jsonLines = !o.csv && !o.summary;
    // The report shows what the window shows: the adopted generated pattern, or the display run
    // when nothing was adopted.
    std::unique_ptr<TKidoriRecords> displayRecords;
    if (report && (o.generate || o.optimise)) displayRecords = std::make_unique<TKidoriRecords>();
    TKidoriView displayView;
    auto process = [&](int worker, std::size_t index) {
        std::unique_ptr<TKidoriRecords>& records = workers[static_cast<std::size_t>(worker)];
        if (!records) records = std::make_unique<TKidoriRecords>(*start);
        const std::string& file = o.logs[index];
        cli::LogOutput out;
        TKidoriView view;
        nlohmann::ordered_json j;
        // The sections as the display run left them, for the report: generation turns the log again.
        std::optional<std::string> displaySections;
        bool complete = false;
        int displayed = NoPattern;  // the pattern the display run showed, before any adoption
        try {
            MainResult result = Main(*records, view, controls, file, false, true, outputs ? outputs->First() : nullptr);
            displayed = records->Patterns.Selected;
            const bool done = result.Outcome == MainOutcome::Done;
            if (outputs && done) outputs->DrawOthers(*records);
            j = !done   ? cli::FailureJson(file, result.Message)
                : o.csv ? cli::CsvReportJson(file, *records, view, result)
                        : cli::ReportJson(file, *records, view, result);
            // The wane is that of the display run's pattern and log, before generation turns it.
            if (o.waneMember && done) j["wane"] = cli::WaneJson(*records, *o.waneMember);
            bool adopted = false;
            if ((o.generate || o.optimise) && done) {
                if (jsonLines) displaySections = cli::DanmenJson(records->Log);
                if (displayRecords) {
                    *displayRecords = *records;
                    displayView = view;
                }
            }
            if (o.generate && done) {
                j["generated"] = generate(*records, view, controls, outputs.get());
                adopted = j["generated"].contains("texts");
            }
            if (o.optimise && done) {
                // One log at a time searches its orientations on every core; logs in parallel on one each.
                const int threads = jobs > 1 ? 1 : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
                j["optimised"] = optimise(*records, view, controls, outputs.get(), threads);
                adopted = j["optimised"].contains("texts");
            }
            if (outputs && done) outputs->Save();
            if (report && done && (o.generate || o.optimise) && !adopted) report->AddLog(file, *displayRecords, displayView);
            else if (report && done) report->AddLog(file, *records, view);
            else if (report) report->AddFailure(file, result.Message);
            complete = true;
        } catch (const std::exception& e) {
            j = cli::FailureJson(file, e.what());
            if (drawingOutput) out.Err = std::string(e.what()) + "\n";
            if (report) report->AddFailure(file, e.what());
        }
        out.Ok = j["ok"].get<bool>();
        if (o.csv) out.Out = cli::CsvRow(j, o.generate, o.optimise) + "\r\n";
        else if (o.summary) out.Out = cli::SummaryText(j) + "\n";
        else if (displaySections) (out.Out = cli::ReportLine(j, *displaySections)) += '\n';
        else (out.Out = cli::ReportLine(j, records->Log)) += '\n';
        // A run cut short by an error may have left more behind than a run does.
        if (complete) RestoreRecords(*records, *start, {displayed}, o.waneMember.has_value());
        else *records = *start;
        return out;
    };
    cli::RunInOrder(o.logs.size(), jobs, process, [&](const cli::LogOutput& out) {
        if (!out.Err.empty()) std::cerr << out.Err << std::flush;
        std::cout << out.Out;
        if (!out.Ok) exitCode = 1;
    });
    std::cout.flush();
    if (report && !report->Finish()) {
        std::cerr << "報告書ファイル '" << o.report << "' を書き込めません." << std::endl;
        return 2;
    }
    return exitCode;
}
