#pragma once
// What the command line prints for one log: the JSON object and the CSV row.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pipeline/Driver.h"
#include "selection/Kakaku.h"
#include "selection/Zaiseki.h"

namespace lumbrevia::cli {

// The log's fields but its sections.
nlohmann::ordered_json LogJson(const TLog& log);

// The sections 0 .. LNum+1 as a JSON array of 38 points each, written directly: a day's logs
// hold a great many numbers.
std::string DanmenJson(const TLog& log);

// The run's conditions as the first page of a report lists them: the settings panel, the
// relaxations in their order, and the options of the call (options, as given).
std::vector<std::string> ConditionLines(const TKidoriControls& controls, const TKidoriRecords& start,
                                        const std::string& options);

// The mill's figures as the JSON and the CSV give them.
nlohmann::ordered_json MillJson(const MillFigures& figures);

// The figures of the pattern the records show (of the log alone without one).
MillFigures ShownFigures(const TKidoriRecords& records);

// The value of a pattern as the JSON gives it: {"Value": 円, "LogCost": 円, "Margin": 円}, the
// last two with a log price (the margin only with a pattern).
nlohmann::ordered_json ValueJson(const TValue& value);

// The value object and the value field's text (texts.ValueEdt) of the pattern the records
// show, added to a report object.
void AddValue(nlohmann::ordered_json& report, const TKidoriRecords& records, const TPriceList& prices);

// A JSON string of the bytes as they are: UTF-8 as it stands, and every byte that is not UTF-8
// as the escape \udcXX of the byte XX (80..ff), as Python's surrogateescape carries file names.
std::string JsonStringKeepingBytes(const std::string& bytes);

// An object without "log" on one line, its file and error strings keeping the path's bytes.
std::string JsonLine(const nlohmann::ordered_json& object);

// The whole JSON line of a processed log; its file and error strings keep the path's bytes.
std::string ReportLine(const nlohmann::ordered_json& report, const TLog& log);
// The same with the sections already written by DanmenJson.
std::string ReportLine(const nlohmann::ordered_json& report, const std::string& danmenJson);

// The object of one processed log; result is the outcome of its display run.
nlohmann::ordered_json ReportJson(const std::string& file, const TKidoriRecords& records, const TKidoriView& view,
                                  const MainResult& result);

// The generated object without its adoption texts: the oriented log's rotation and inscribed
// centre and the work pattern's stored pieces.
nlohmann::ordered_json GeneratedJson(const TKidoriRecords& records, bool ok);

// What the main window shows after adopting a generated pattern.
nlohmann::ordered_json AdoptedTexts(const ResultTexts& texts, const std::string& kanwaEdt);

// The part of the object that the CSV row shows, for a batch that prints CSV: CsvRow gives the
// same row from it as from the whole object.
nlohmann::ordered_json CsvReportJson(const std::string& file, const TKidoriRecords& records, const TKidoriView& view,
                                     const MainResult& result);

nlohmann::ordered_json FailureJson(const std::string& file, const std::string& error);

// fallback: the column that marks an optimised layout adopted for a log without a default pattern.
// value: the value columns of a price list (value, and margin with a log price), after the others.
struct CsvValueColumns {
    bool Value = false;
    bool Margin = false;
};
std::string CsvHeader(bool generate, bool optimise = false, bool fallback = false, CsvValueColumns value = {});
std::string CsvRow(const nlohmann::ordered_json& report, bool generate, bool optimise = false, bool fallback = false,
                   CsvValueColumns value = {});

}  // namespace lumbrevia::cli

namespace lumbrevia::cli {

// A few readable lines per log for a person at the terminal.
std::string SummaryText(const nlohmann::ordered_json& report);

// The wane display of member memberNo of the pattern shown, as a click on its centre after the
// display run computes it; null when no pattern is shown or it has no such member.
nlohmann::ordered_json WaneJson(TKidoriRecords& records, int memberNo);

}  // namespace lumbrevia::cli
