#pragma once
// What both front ends do with one log: the display run (既定パターン選択), then, when asked, a
// work pattern made by 自動生成 or 最適化 and adopted as the result (採用) or discarded (破棄).
// The window asks the operator in the generator window and calls SettleWorkPattern with the
// answer; the command line runs the whole of it with RunLog and always adopts.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "optimisation/LogOptimiser.h"
#include "pipeline/Driver.h"

namespace lumbrevia {

// What the result shows: a pattern of the table, or the work pattern made by the generator or
// the optimiser.
enum class ResultOrigin { Table, Generated, Optimised };

// 採用 or 破棄 of the work pattern. Adopting shows the work pattern as the result, drawn on image
// (its texts alone without one); discarding, or adopting a work pattern without members (a
// failed generation, a log the optimiser finds no layout for), runs the display run again, so
// that the records are those of the drawing shown.
struct Settlement {
    std::optional<ResultTexts> Adopted;   // the texts shown when the work pattern was adopted
    std::optional<MainResult> Redisplay;  // the display run made again otherwise
};
Settlement SettleWorkPattern(TKidoriRecords& records, TKidoriView& view, const TKidoriControls& controls, bool adopt,
                             TXYImage* image);

struct LogRunOptions {
    bool Generate = false;
    bool Optimise = false;
    // A log that no default pattern suits gets 最適化's layout (without Optimise).
    bool FallbackOptimise = false;
    LogOptimiserOptions Optimiser;
};

// One work step: the generation or the optimisation and whether its pattern was adopted.
struct WorkStep {
    ResultOrigin Origin = ResultOrigin::Generated;
    bool Fallback = false;  // the optimisation of a log without a default pattern
    bool Ok = false;        // the generation succeeded, the optimiser found a layout
    std::optional<ResultTexts> Adopted;
    // When adopted: the relaxation field and the work pattern's yield as adoption left them.
    std::string KanwaEdt;
    Real Budomari = 0.0;
    // 最適化: the positioning tolerance its layout survives and the yield that gave up (none
    // and 0 without a tolerance).
    PositionTolerance Tolerance;
    Real YieldGivenUp = 0.0;
    bool ByValue = false;  // 最適化 sought the most value (LogOptimiserOptions::Value)
};

// Called while the records hold what they describe: after the display run (before any work
// step turns the log), and after each step's search (before its pattern is adopted).
struct LogRunHooks {
    std::function<void(TKidoriRecords&, const TKidoriView&, const MainResult&)> Displayed;
    std::function<void(const TKidoriRecords&, const WorkStep&)> Searched;
};

struct LogRun {
    MainResult Display;
    int Displayed = NoPattern;  // the pattern the display run showed
    std::vector<WorkStep> Steps;
    ResultOrigin Shown = ResultOrigin::Table;  // what the records and the view show at the end
    bool Done() const { return Display.Outcome == MainOutcome::Done; }
};

// The display run of file on image (texts alone without one), then 自動生成 and 最適化 as
// options asks, each adopted when it has members. Errors that the window's general error report
// shows are thrown, as by Main.
LogRun RunLog(TKidoriRecords& records, TKidoriView& view, const TKidoriControls& controls, const std::string& file,
              const LogRunOptions& options, TXYImage* image, const LogRunHooks& hooks = {});

// What 最適化 would give a log that no pattern of the table suits, found on a copy of records
// (records as the display run left them): its members and yield, nothing when it finds no layout;
// where the optimiser refuses the log (too large), its reason and no members.
struct BeyondTheTable {
    int Members = 0;
    Real Budomari = 0.0;
    std::string Refused;
};
std::optional<BeyondTheTable> OptimiseBeyondTheTable(const TKidoriRecords& records, const TKidoriControls& controls,
                                                     const LogOptimiserOptions& options = {});

// The status text of it: "最適化なら 14 本，歩留り 83.8%", "最適化でも木取りなし", or the reason
// of a refusal.
std::string BeyondTheTableText(const std::optional<BeyondTheTable>& found);

}  // namespace lumbrevia
