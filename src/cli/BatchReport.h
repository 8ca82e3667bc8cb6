#pragma once
// The batch report of a day's logs, as an HTML or PDF file: one page per log that could be read,
// with its result drawing and the result fields as a title block, then a summary of the batch
// (every log with its pattern and yield, the members per lumber kind, the mean yield, the logs
// without a pattern and those that could not be read). Pages are written as the logs are
// processed; only the summary's figures are kept.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/Driver.h"
#include "pipeline/LogRun.h"
#include "planning/PlanSummary.h"
#include "selection/Kakaku.h"
#include "selection/Zaiseki.h"

namespace lumbrevia::cli {

// One log as the summary lists it.
struct ReportRow {
    std::string File;     // as given
    bool Ok = false;
    std::string Error;    // the message box text when not ok
    int Keikyu = 0;
    int Selected = -1;    // the pattern shown, -1 for none
    double Budomari = 0;  // of the pattern shown
    std::array<int, 3> ZaishuNum{};  // members of the pattern shown: 正角, 平角24cm, 平角27cm
    std::string Kanwa;    // the relaxations applied, as the window shows them
    ResultOrigin Origin = ResultOrigin::Table;  // where the pattern shown comes from
    bool WithoutDefault = false;  // no pattern of the table suits the log
    std::string Beyond;           // what 最適化 would give a log shown without a pattern
    MillFigures Mill;             // of the pattern shown (the log's volume alone without one)
    std::optional<TValue> Value;  // of the pattern shown, with a price list
};

// What a log's page shows: a pattern of the table, or a work pattern adopted after the display
// run, which may have found no pattern of the table.
struct ShownPattern {
    ResultOrigin Origin = ResultOrigin::Table;
    bool WithoutDefault = false;
    // For a log without a default pattern shown as such: what 最適化 would give it.
    std::string Beyond;
    // The price list the value is reckoned by; none: no value is shown.
    std::optional<TPriceList> Prices;
};

struct ReportSummary {
    int Logs = 0;
    int Failed = 0;
    int WithoutPattern = 0;
    std::array<int, 3> ZaishuNum{};
    double MeanBudomari = 0;  // over the logs with a pattern, weighted by their volumes; 0 when there is none
    double LogVolume = 0;      // of every log read, m³
    double PatternLogVolume = 0;  // of the logs with a pattern
    double SawnVolume = 0, FinishedVolume = 0;
    double SeizaiBudomari = 0;  // FinishedVolume over PatternLogVolume, percent
    // With a price list: the day's value (the logs' whole yen summed), and with a log price the
    // cost of the logs with a pattern and the margin over it.
    bool Priced = false;
    std::int64_t Value = 0;
    std::optional<std::int64_t> LogCost, Margin;
};

ReportSummary Summarize(const std::vector<ReportRow>& rows);

// The report as the command line fills it. Reports are made by the drawing module
// (cli/Drawing.h), which the command line loads only when it draws, so this is an interface
// alone: nothing of it needs to be linked into the command line.
class BatchReport {
public:
    virtual ~BatchReport() = default;
    // A log as its run left it (the display run, or the work pattern adopted after it, as origin
    // says): its page, and its row of the summary.
    virtual void AddLog(const std::string& file, const TKidoriRecords& records, const TKidoriView& view,
                        ShownPattern shown = {}) = 0;
    // The run's conditions, for the first page; before the first log.
    virtual void SetConditions(std::vector<std::string> lines) = 0;
    // A log that could not be processed: its row of the summary only.
    virtual void AddFailure(const std::string& file, const std::string& error) = 0;
    // The day's plan beside sawing log by log, on a page of its own after the summary.
    virtual void SetPlan(TPlanSummary plan) = 0;
    // The summary, and the file closed; false when it could not be written completely.
    virtual bool Finish() = 0;
};

// A report to path, of the kind its suffix names (.html, .htm or .pdf, in any case). Null when
// the suffix names no kind; error then says why. A file that cannot be opened is an error too.
// Part of the drawing module.
std::unique_ptr<BatchReport> OpenBatchReport(const std::string& path, std::string& error);

}  // namespace lumbrevia::cli
