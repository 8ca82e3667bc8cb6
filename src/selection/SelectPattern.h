#pragma once
// Matching the default patterns against the log and the user's conditions, relaxing the
// conditions in the user's order when none suits, ranking the candidates by yield, and the
// yield of one pattern.

#include <string>
#include <vector>

#include "core/Prices.h"
#include "core/Records.h"

namespace lumbrevia {

// What the main window shows after a selection.
struct SelectionResult {
    int Selected = NoPattern;      // index of the pattern at the asked rank, or −1
    int K = 0;                     // selection diameter, cm
    std::vector<int> Candidates;   // in display order: first = rank 1
    std::string KanwaEdt;          // relaxations applied
    std::string PtnSelPnl;         // "該当パターン数: n"
    std::string BudomariEdt;       // the last text the selection put into the yield field
    int PtnSelMax = 0;             // the rank selector's maximum
    bool PtnSelEnabled = false;    // the rank selector is enabled only for more than one candidate
};

// Stores the yield of pattern ptnNo in patterns.Pattern[ptnNo].Budomari and returns the text of
// the yield field.
std::string EvaluateYield(const TLog& log, const TZaishu& zaishu, int ptnNo, TPatterns& patterns);

// The yield of a pattern in percent of the diameter-class circle (first) and of the mean
// measured end section (second).
struct YieldPair {
    Real ofClass = 0.0;
    Real ofMean = 0.0;
};
YieldPair PatternYield(const TLog& log, const TZaishu& zaishu, const TPtn& pattern);

// The selection works on its own copies: nothing of it is stored in patterns.
// byValue: the candidates ranked by their value under that price list (whole yen, then index),
// whatever orderByYield says.
SelectionResult SelectPattern(const TLog& log, const TPatterns& patterns, const TZaishu& zaishu,
                              const TJoken& joken, bool orderByYield, const TPriceList* byValue = nullptr);

}  // namespace lumbrevia
