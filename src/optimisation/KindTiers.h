#pragma once
// The runs of the column optimiser for the conditions of the settings panel, and their tiers.
//
// The kinds, in tiers: a layout of an earlier tier beats any of a later one, whatever its area.
//   squares priority: squares.
//   flat-beam priority, squares mixed in and the production asking for squares
//   (SquaresWanted): squares take the lead — layouts of squares with or without the beam.
//   otherwise: layouts holding the priority beam (squares optional where they may be mixed
//   in); then, as the generator gives way to the next smaller member, layouts holding the 24 cm
//   beam in place of a 27 cm one; then squares alone where they may be mixed in.

#include <vector>

#include "core/Records.h"
#include "optimisation/ColumnOptimiser.h"

namespace lumbrevia {

// One run of the column optimiser: its rules, the tier of its layouts, and whether only a
// layout holding the rules' beam counts.
struct RuleSet {
    LayoutRules Rules;
    int Tier = 0;
    bool NeedBeam = false;
};

// The kinds of one run of the column optimiser and its place in the precedence: a layout of an
// earlier tier beats any of a later one.
struct RunKinds {
    int Yusen = 0;                 // 0 squares alone, or the run's flat beam
    int Komi = 0;                  // squares mixed in with the beam (at least one)
    bool SquaresOptional = false;  // with Komi 1: a layout without squares counts as well
    bool NeedBeam = false;         // only a layout holding the run's beam counts
    int Tier = 0;
    bool operator==(const RunKinds&) const = default;
};

// The runs for the priority kind, 正角込み and whether the production asks for squares, in
// tier order (see the tiers above).
std::vector<RunKinds> KindPrecedence(int yusen, int komi, bool squaresWanted);

// The pith rule of a real log for a run's kinds under 心持ち許容: where every kind of the run
// may hold the pith, none (an empty ClearOf); otherwise clear of the piths, the kind that may
// hold them (if any) exempt, any number of its members anywhere.
void ApplyPithRule(LayoutRules& rules, int shinmochi, const std::vector<TAxis>& piths);

// The runs of the column optimiser for these conditions, in tier order. mawashi: the rotating
// family.
std::vector<RuleSet> RulesFor(const TLog& turned, const TJoken& joken, const TPatterns& patterns, bool mawashi,
                                  Real grid);

}  // namespace lumbrevia
