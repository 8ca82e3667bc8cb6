/*
 * Plans a whole batch of logs at once: picks one sawing option per log against the production
 * targets and prints the result as JSON lines or CSV. RunPlan drives it, loading each log's
 * options, handing them all to PlanBatch, then measuring the log-by-log (greedy) picks against the
 * same targets. Logs are tied together by their index alone, so one that fails to load keeps its
 * place with an error and no options. Option indices are positions in that log's own list,
 * negative for none. The priced flag has to be the same for the CSV header and its rows.
 */
#include "cli/Plan.h"
#include "cli/Report.h"

#include <iostream>
#include <memory>
#include <sstream>

#include "core/Convert.h"
#include "planning/PlanSummary.h"

namespace lumbrevia::cli {

using nlohmann::ordered_json;

// The digits-only test comes before the conversion, so "-1", "+5" and " 7" are refused, as is the
// empty item in "1,,3".
std::optional<TPlanTargets> ParseTargets(const std::string& text)
{
    TPlanTargets targets{};
    std::stringstream in(text);
    std::string item;
    std::size_t n = 0;
    while (std::getline(in, item, ',')) {
        if (n >= targets.size() || item.empty() || item.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        // An exception from the conversion counts as a malformed list like the others, so a caller
        // has one kind of failure to handle.
        try {
            targets[n++] = TextToInteger(item);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    // getline gives no empty last item, so "1,2,3," reads as three good items and only the last
    // character betrays the comma. Testing the count first also keeps back() from being called on
    // an empty text, where n is still 0.
    if (n != targets.size() || text.back() == ',') return std::nullopt;
    return targets;
}

ordered_json OptionJson(const TPlanOption& o, bool priced)
{
    ordered_json j;
    j["pattern"] = o.Pattern;
    j["priority"] = o.Priority;
    j["rank"] = o.Rank;
    j["members"] = o.Members;
    j["volume"] = o.Volume;
    if (priced) j["value"] = o.Value;
    return j;
}

ordered_json PlanLogJson(const TLogOptions& log, int chosen, bool priced)
{
    ordered_json j;
    j["file"] = log.File;
    j["ok"] = log.Ok;
    if (!log.Ok) j["error"] = log.Error;
    j["options"] = ordered_json::array();
    for (const TPlanOption& o : log.Options) j["options"].push_back(OptionJson(o, priced));
    // Index 0 is a real choice, so "none chosen" has to be null. The index points into the options
    // array written just above, which therefore keeps the order of log.Options.
    j["chosen"] = chosen >= 0 ? ordered_json(chosen) : ordered_json(nullptr);
    return j;
}

namespace {

ordered_json figuresJson(const TPlanFigures& f, bool priced)
{
    ordered_json j;
    j["counts"] = f.Counts;
    j["shortfall"] = f.Shortfall;
    j["volume"] = f.Volume;
    if (priced) j["value"] = f.Value;
    return j;
}

// Quotes are added only for a comma, a quote or a line break, and inner quotes are doubled: a,"b"
// becomes "a,""b""", while log1.dat stays as it is.
std::string csvField(const std::string& s)
{
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

// Going through the JSON writer gives a volume the same digits in the CSV as in the JSON line;
// std::to_string would cut it to six decimals.
std::string number(Real v) { return ordered_json(v).dump(); }

}  // namespace

ordered_json PlanJson(const TPlanTargets& targets, const TPlan& plan, const TPlanFigures& greedy, bool priced)
{
    ordered_json p;
    p["targets"] = targets;
    p["counts"] = plan.Figures.Counts;
    p["shortfall"] = plan.Figures.Shortfall;
    p["short_shares"] = ordered_json::array();
    for (int k = 0; k < PlanKinds; ++k) p["short_shares"].push_back(ShortShare(plan.Figures, targets, k));
    p["volume"] = plan.Figures.Volume;
    if (priced) p["value"] = plan.Figures.Value;
    p["optimal"] = plan.Optimal;
    if (priced) p["value_bound"] = plan.Bound;
    else p["bound"] = plan.Bound;
    // A plan stopped at a limit says how long it searched; an optimal one stays the same bytes
    // on every run.
    if (!plan.Optimal) p["seconds"] = plan.Seconds;
    p["greedy"] = figuresJson(greedy, priced);
    ordered_json j;
    j["plan"] = std::move(p);
    return j;
}

// The value columns come after error, so the first fourteen columns keep their places with or
// without prices.
std::string PlanCsvHeader(bool priced)
{
    return std::string("file,ok,options,chosen,pattern,priority,rank,members0,members1,members2,volume,greedy_pattern,"
                       "greedy_volume,error") +
           (priced ? ",value,greedy_value" : "");
}

std::string PlanCsvRow(const TLogOptions& log, int chosen, bool priced)
{
    std::string row = csvField(log.File) + "," + (log.Ok ? "true" : "false") + "," +
                      std::to_string(log.Options.size()) + ",";
    if (chosen >= 0) {
        const TPlanOption& o = log.Options.at(static_cast<std::size_t>(chosen));
        row += std::to_string(chosen) + "," + std::to_string(o.Pattern) + "," + std::to_string(o.Priority) + "," +
               std::to_string(o.Rank) + "," + std::to_string(o.Members[0]) + "," + std::to_string(o.Members[1]) +
               "," + std::to_string(o.Members[2]) + "," + number(o.Volume) + ",";
    } else {
        // Eight empty fields stand for chosen up to volume. Both branches must write the same
        // number of commas, or the later columns shift.
        row += ",,,,,,,,";
    }
    if (log.Greedy >= 0) {
        const TPlanOption& g = log.Options.at(static_cast<std::size_t>(log.Greedy));
        row += std::to_string(g.Pattern) + "," + number(g.Volume) + ",";
    } else {
        row += ",,";
    }
    row += csvField(log.Ok ? std::string() : log.Error);
    if (priced) {
        // Without a choice the field stays empty rather than 0, which would read as a worthless
        // log.
        row += "," + (chosen >= 0 ? std::to_string(log.Options.at(static_cast<std::size_t>(chosen)).Value) : std::string());
        row += "," + (log.Greedy >= 0 ? std::to_string(log.Options.at(static_cast<std::size_t>(log.Greedy)).Value) : std::string());
    }
    return row;
}

int RunPlan(const std::vector<std::string>& logs, const TKidoriRecords& start, const TKidoriControls& controls,
            const TPlanTargets& targets, bool generate, bool csv, std::ostream& out, BatchReport* report,
            const std::optional<TPriceList>& prices)
{
    const bool priced = prices.has_value();
    int exitCode = 0;
    std::vector<TLogOptions> batch;
    batch.reserve(logs.size());
    // One set of records on the heap serves all the logs; each round overwrites it from start, so
    // nothing of the previous log carries over.
    auto records = std::make_unique<TKidoriRecords>();
    for (const std::string& file : logs) {
        *records = start;
        TLogOptions log;
        try {
            log = LoadLogOptions(*records, controls, file, generate, prices ? &*prices : nullptr);
        } catch (const std::exception& e) {
            // Only the name and the message are kept. The log still goes into the batch, with an
            // empty option list, and one bad file does not stop the rest.
            log = TLogOptions{};
            log.File = file;
            log.Error = e.what();
        }
        if (report) {
            // The page shows the log sawn log by log; the loaded log's path, since loading a
            // "measured.dat" has given it its time-stamped name.
            const std::string loaded = records->Log.FilePath;
            *records = start;
            TKidoriView view;
            try {
                // The display run works on records reset to start, not on what loading the options
                // left in them. A failure here goes to the report page only; the exit code follows
                // log.Ok.
                const MainResult display = log.Ok ? Main(*records, view, controls, loaded, false, true) : MainResult{};
                ShownPattern shown;
                shown.Prices = prices;
                if (log.Ok && display.Outcome == MainOutcome::Done) report->AddLog(file, *records, view, shown);
                else report->AddFailure(file, log.Ok ? display.Message : log.Error);
            } catch (const std::exception& e) {
                report->AddFailure(file, e.what());
            }
        }
        if (!log.Notice.empty()) std::cerr << log.Notice << std::endl;
        if (!log.Ok) exitCode = 1;
        batch.push_back(std::move(log));
    }

    // The options are lent to the solver and handed back, never held twice.
    std::vector<std::vector<TPlanOption>> options;
    std::vector<int> greedy;
    options.reserve(batch.size());
    greedy.reserve(batch.size());
    for (TLogOptions& log : batch) {
        options.push_back(std::move(log.Options));
        greedy.push_back(log.Greedy);
    }
    // Both calls need the options while they are gathered in this vector. Its index l is the same
    // log in batch, greedy and plan.Chosen.
    const TPlan plan = PlanBatch(options, targets, {}, priced ? PlanAim::Value : PlanAim::Volume);
    const TPlanFigures greedyFigures = PlanFigures(options, greedy, targets);
    // The options must be back in the batch before the summary and the rows below, which read
    // log.Options; otherwise PlanCsvRow's at() would throw on a chosen index.
    for (std::size_t l = 0; l < batch.size(); ++l) batch[l].Options = std::move(options[l]);
    options = {};
    if (report) report->SetPlan(SummarizePlan(batch, plan, greedyFigures, targets, priced));

    if (csv) {
        out << PlanCsvHeader(priced) << "\r\n";
        for (std::size_t l = 0; l < batch.size(); ++l) out << PlanCsvRow(batch[l], plan.Chosen[l], priced) << "\r\n";
    } else {
        // A file name that is not UTF-8 keeps its bytes, as in the lines of a batch.
        for (std::size_t l = 0; l < batch.size(); ++l)
            out << JsonLine(PlanLogJson(batch[l], plan.Chosen[l], priced)) << "\n";
        out << JsonLine(PlanJson(targets, plan, greedyFigures, priced)) << "\n";
    }
    out.flush();
    return exitCode;
}

}  // namespace lumbrevia::cli
