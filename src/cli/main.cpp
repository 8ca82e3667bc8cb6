// lumbrevia-cli: the pipeline of the main window for a day's measured logs, one JSON line (or
// CSV row) per log.

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <unistd.h>

#include "cli/Report.h"
#include "files/PatternFile.h"
#include "files/Settings.h"
#include "selection/Conditions.h"
#include "selection/Driver.h"
#include "selection/Production.h"

#ifndef LUMBREVIA_VERSION
#define LUMBREVIA_VERSION "0"
#endif

namespace fs = std::filesystem;
using namespace lumbrevia;

namespace {

std::string programFolder()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

std::string withSeparator(std::string dir)
{
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

struct Options {
    std::string dir;
    std::string settings;
    std::string patterns;
    std::optional<int> priority, mix, pith, rotating, wane, axisAtPith, turn, rank, hanten, orientation;
    std::optional<std::string> order;
    std::optional<std::string> correction;
    bool generate = false;
    std::string jwc, png, svg;
    std::string pngSize = "1600x1131";
    bool csv = false;
    bool summary = false;
    std::vector<std::string> logs;
};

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

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    CLI::App app{"Lumbrevia: the default sawing pattern for measured larch logs, one JSON line per log."};
    app.set_version_flag("--version", std::string("lumbrevia-cli ") + LUMBREVIA_VERSION);
    app.add_option("--dir", o.dir, "program folder holding Lumbrevia.ini and Lumbrevia.ptn");
    app.add_option("--settings", o.settings, "settings file (default DIR/Lumbrevia.ini)");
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
    app.add_flag("--generate", o.generate, "also generate a pattern and adopt it");
    app.add_option("--jwc", o.jwc, "write the result drawing as a JWC file (one log only)");
    app.add_option("--png", o.png, "write the result drawing as PNG (one log only)");
    app.add_option("--svg", o.svg, "write the result drawing as SVG (one log only)");
    app.add_option("--png-size", o.pngSize, "PNG size in pixels, WIDTHxHEIGHT (default 1600x1131)");
    app.add_flag("--csv", o.csv, "one CSV row per log instead of JSON");
    app.add_flag("--summary", o.summary, "a few readable lines per log instead of JSON");
    app.add_option("logs", o.logs, "measured log data files")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }

    if (o.dir.empty()) o.dir = programFolder();
    if (o.settings.empty()) o.settings = withSeparator(o.dir) + SettingsFileName;
    if (o.patterns.empty()) o.patterns = withSeparator(o.dir) + PatternFileName;
    if ((!o.jwc.empty() || !o.png.empty() || !o.svg.empty()) && o.logs.size() != 1)
        return fail("--jwc, --png and --svg need exactly one log.");
    if (o.generate) return fail("--generate is not available yet.");
    if (!o.jwc.empty() || !o.png.empty() || !o.svg.empty()) return fail("--jwc, --png and --svg are not available yet.");

    TKidoriControls controls;
    if (o.correction && !parseCorrection(*o.correction, controls.Correction))
        return fail("--correction takes eight decimal numbers separated by commas: SX,SY,MX,MY,SS,MS,MZ,MR");

    // Start-up of the main window: the settings into the panel, then the patterns.
    auto start = std::make_unique<TKidoriRecords>();
    start->Log.ExecDir = withSeparator(o.dir);
    TSettingsFile settings;
    ReadResult read = ReadSettingsFile(o.settings, settings);
    if (!read.ok) return fail(read.message);
    SettingsHandler handler(controls.Panel, start->SetJoken, &start->Log);
    try {
        ApplySettings(settings, handler, start->Log, start->Patterns);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    start->SetJoken.DemoChecked = {false, true, true, false, true, false};
    read = ReadPatterns(o.patterns, start->Zaishu, start->Patterns);
    if (!read.ok) return fail(read.message);
    start->Patterns.SelectedNo = 1;
    ResetProduction(start->SetJoken, start->Patterns);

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
    if (!ConditionsAllowed(panel.YusenZRG, panel.KomiCB, panel.ShinmochiRG))
        return fail("The settings panel does not allow these conditions: with priority 0 (正角) only mix 0 and "
                    "pith 0 or 1; with a flat-beam priority and mix 0 only pith 0 or 2.");

    if (o.csv) std::cout << cli::CsvHeader(o.generate) << "\r\n";
    int exitCode = 0;
    auto records = std::make_unique<TKidoriRecords>();
    for (const std::string& file : o.logs) {
        *records = *start;
        TKidoriView view;
        nlohmann::ordered_json j;
        try {
            MainResult result = Main(*records, view, controls, file, false, true);
            j = result.Outcome == MainOutcome::Done ? cli::ReportJson(file, *records, view, result)
                                                    : cli::FailureJson(file, result.Message);
        } catch (const std::exception& e) {
            j = cli::FailureJson(file, e.what());
        }
        if (!j["ok"].get<bool>()) exitCode = 1;
        if (o.csv) std::cout << cli::CsvRow(j, o.generate) << "\r\n";
        else if (o.summary) std::cout << cli::SummaryText(j) << "\n";
        else std::cout << j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    }
    std::cout.flush();
    return exitCode;
}
