#pragma once
// The options of a log for the day's plan: every candidate pattern the selection lists for it
// under each of the three priority kinds, with the other conditions as the settings panel's
// rules leave them when the priority is changed there.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Prices.h"
#include "core/Records.h"
#include "pipeline/Conditions.h"
#include "pipeline/Driver.h"

namespace lumbrevia {

inline constexpr int PlanKinds = 3;  // 正角, 平角24cm, 平角27cm

struct TPlanOption {
    int Pattern = NoPattern;            // index into Patterns.Pattern; WorkPattern for a generated one
    int Priority = 0;                   // the priority kind it is a candidate under
    int Rank = 1;                       // its rank there, 1 = first
    std::array<int, PlanKinds> Members{};  // ZaishuNum: pieces per kind
    Real Volume = 0.0;                  // sawn volume, m³
    std::int64_t Value = 0;             // 円 under the price list the options were made with; 0 without one
};

// The sawn volume of a pattern over the whole log: the members' sawn cross-sections times the
// log's length, in m³.
Real SawnVolume(const TPtn& pattern, const TZaishu& zaishu, Real zaicho);

// prices: the option's value under them (on log, for its volume of finished lumber).
TPlanOption OptionFor(const TPtn& pattern, int ptnNo, int priority, int rank, const TZaishu& zaishu, const TLog& log,
                      const TPriceList* prices = nullptr);

// The conditions the settings panel holds after its priority is set to kind, with every rule
// the change sets off (正角 unticks 正角込み and maps the pith allowance).
TSettingPanel PanelForPriority(const TSettingPanel& panel, const TJoken& inForce, int kind);

// The options of an analysed log (before it is turned): priority kinds 0, 1, 2 in turn, each
// with its candidates in display order (by value under byValue where given). prices: each
// option's value.
std::vector<TPlanOption> CandidateOptions(const TLog& log, const TPatterns& patterns, const TZaishu& zaishu,
                                          const TSettingPanel& panel, const TJoken& inForce,
                                          const TPriceList* byValue = nullptr, const TPriceList* prices = nullptr);

// One log of a batch: loaded and analysed as the display run does, and its options.
struct TLogOptions {
    std::string File;
    bool Ok = false;
    std::string Error;                 // the message box text when the log is missing or faulty
    std::string Notice;                // where the measuring device's file went, when not into the
                                       // folder asked for
    std::vector<TPlanOption> Options;
    int Greedy = -1;                   // the option sawing log by log takes: the first candidate
                                       // under the panel's priority; −1 when there is none
};

// records: a fresh copy of the start-up records, used up by the run. generate: the pattern the
// 自動生成 button would generate and adopt (entry 255) is one more option, under the panel's
// priority with rank 1, when it has members. The candidates are in the order controls ask for
// (by value with ValueOrder); prices: each option's value.
TLogOptions LoadLogOptions(TKidoriRecords& records, const TKidoriControls& controls, const std::string& file,
                           bool generate = false, const TPriceList* prices = nullptr);

}  // namespace lumbrevia
