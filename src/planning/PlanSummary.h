#pragma once
// The day's plan beside sawing log by log, as the texts of a report page: a table with each
// log's planned pattern and the pattern it would get log by log, and the lines of the totals
// with what the plan gains.

#include <string>
#include <vector>

#include "planning/Plan.h"

namespace lumbrevia {

// What the plan seeks, as the plan page states it.
inline constexpr const char* ObjectiveText =
    "目的: 目標に対する不足の割合（不足本数÷目標本数）を，最も大きい材種から順に最小に，次に材積を最大に";
inline constexpr const char* ValueObjectiveText =
    "目的: 目標に対する不足の割合（不足本数÷目標本数）を，最も大きい材種から順に最小に，次に価値（価格表）を最大に";

struct TPlanSummary {
    std::vector<std::string> Heads;
    std::vector<std::vector<std::string>> Rows;  // one per log, as many cells as Heads
    std::vector<std::string> Lines;              // the totals under the table
};

// greedy: the figures of sawing every log by its option TLogOptions::Greedy. priced: the plan
// was made by value; the totals say the value too.
TPlanSummary SummarizePlan(const std::vector<TLogOptions>& logs, const TPlan& plan, const TPlanFigures& greedy,
                           const TPlanTargets& targets, bool priced = false);

}  // namespace lumbrevia
