#pragma once
// The command line's day's plan (--plan): the options of every log, one chosen per log against
// the production targets, and the plan beside sawing log by log.

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/BatchReport.h"
#include "pipeline/Driver.h"
#include "planning/Plan.h"

namespace lumbrevia::cli {

// "N0,N1,N2": three integers from 0 up.
std::optional<TPlanTargets> ParseTargets(const std::string& text);

// priced: the plan was made by value under a price list; its options and figures say their
// value (円), and the plan's bound is the value's ("value_bound") in place of the volume's.
nlohmann::ordered_json OptionJson(const TPlanOption& option, bool priced = false);
nlohmann::ordered_json PlanLogJson(const TLogOptions& log, int chosen, bool priced = false);
nlohmann::ordered_json PlanJson(const TPlanTargets& targets, const TPlan& plan, const TPlanFigures& greedy,
                                bool priced = false);

std::string PlanCsvHeader(bool priced = false);
std::string PlanCsvRow(const TLogOptions& log, int chosen, bool priced = false);

// Plans the logs and writes the lines; returns the exit code (1 when a log is missing or
// faulty, else 0).
// generate: each log's generated pattern is one more option. report: each log's page as sawn
// log by log (its display run), then the plan beside it; the caller finishes the report.
// prices: after the shortfall the plan seeks the most value under them, not the most volume.
int RunPlan(const std::vector<std::string>& logs, const TKidoriRecords& start, const TKidoriControls& controls,
            const TPlanTargets& targets, bool generate, bool csv, std::ostream& out, BatchReport* report = nullptr,
            const std::optional<TPriceList>& prices = std::nullopt);

}  // namespace lumbrevia::cli
