#pragma once
// Matching the default patterns against the log and the user's conditions, relaxing the
// conditions in the user's order when none suits, ranking the candidates by yield, and the
// yield of one pattern.

#include <functional>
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

// Whether table pattern ptnNo may be shown on the log under the pith allowance shinmochi (the
// user's, or 3 once the pith condition is relaxed).
using PatternFit = std::function<bool(int ptnNo, int shinmochi)>;

// Whether a table pattern, laid on the log as the result drawing lays it (centred on the inscribed
// centre of the log turned towards the pattern's pith direction when turnToPattern, 原木回転),
// keeps the sawing rule there: inside the allowance outline of the conditions' wane allowance
// (up to TablePatternTouch), the pitch between its members, and the pith rule of shinmochi on the
// piths of every section.
bool PatternFitsLog(const TLog& log, const TZaishu& zaishu, const TPtn& pattern, const TJoken& joken,
                    bool turnToPattern, int shinmochi);
// The matching alone: every pattern fits (a table on its own class circle).
inline bool EveryPatternFits(int, int) { return true; }
// PatternFitsLog for the patterns of a table; it keeps references to its arguments.
PatternFit FitOnLog(const TLog& log, const TZaishu& zaishu, const TPatterns& patterns, const TJoken& joken,
                    bool turnToPattern);

// The selection works on its own copies: nothing of it is stored in patterns. A pattern that
// does not fit is no candidate: the conditions are relaxed as when nothing matches.
// byValue: the candidates ranked by their value under that price list (whole yen, then index),
// whatever orderByYield says.
SelectionResult SelectPattern(const TLog& log, const TPatterns& patterns, const TZaishu& zaishu,
                              const TJoken& joken, bool orderByYield, const PatternFit& fits,
                              const TPriceList* byValue = nullptr);

}  // namespace lumbrevia
