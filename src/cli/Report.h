#pragma once
// What the command line prints for one log: the JSON object and the CSV row.

#include <nlohmann/json.hpp>
#include <string>

#include "selection/Driver.h"

namespace lumbrevia::cli {

nlohmann::ordered_json LogJson(const TLog& log);

// The object of one processed log; result is the outcome of its display run.
nlohmann::ordered_json ReportJson(const std::string& file, const TKidoriRecords& records, const TKidoriView& view,
                                  const MainResult& result);

nlohmann::ordered_json FailureJson(const std::string& file, const std::string& error);

std::string CsvHeader(bool generate);
std::string CsvRow(const nlohmann::ordered_json& report, bool generate);

}  // namespace lumbrevia::cli

namespace lumbrevia::cli {

// A few readable lines per log for a person at the terminal.
std::string SummaryText(const nlohmann::ordered_json& report);

}  // namespace lumbrevia::cli
