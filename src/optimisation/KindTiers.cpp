#include "optimisation/KindTiers.h"

#include "generation/Common.h"
#include "generation/MakePtn.h"
#include "generation/SawingRule.h"
#include "selection/SelectPattern.h"

namespace lumbrevia {

std::vector<RunKinds> KindPrecedence(int yusen, int komi, bool squaresWanted)
{
    const RunKinds squaresAlone{0, 0, false, false, 0};
    if (yusen == 0) return {squaresAlone};
    // Squares take the lead: layouts of squares with or without the beam, all of one tier.
    if (komi == 1 && squaresWanted) return {{yusen, 1, false, false, 0}, squaresAlone};
    // The priority beam; then, as the generator gives way to the next smaller member, the
    // 24 cm beam in place of the 27 cm one; then squares alone where they may be mixed in.
    std::vector<RunKinds> runs = {{yusen, komi, komi == 1, true, 0}};
    if (yusen == 2) runs.push_back({1, komi, komi == 1, true, 1});
    if (komi == 1) runs.push_back({0, 0, false, false, 2});
    return runs;
}

void ApplyPithRule(LayoutRules& r, int shinmochi, const std::vector<TAxis>& piths)
{
    const bool squares = r.Yusen == 0 || r.Komi == 1;
    const bool beams = r.Yusen > 0;
    const bool squaresFree = squares && SquaresMayHoldPith(shinmochi);
    const bool beamsFree = beams && BeamsMayHoldPith(shinmochi);
    r.Shinmochi = 0;
    r.ClearExempt = -1;
    if ((!squares || squaresFree) && (!beams || beamsFree)) {
        r.ClearOf = std::vector<TAxis>{};  // every kind of the run is free
        return;
    }
    r.ClearOf = piths;
    if (squaresFree) r.ClearExempt = 0;
    else if (beamsFree) r.ClearExempt = r.Yusen;
}

std::vector<RuleSet> RulesFor(const TLog& turned, const TJoken& joken, const TPatterns& patterns, bool mawashi,
                                  Real grid)
{
    LayoutRules base;
    base.Mawashi = mawashi ? 1 : 0;
    base.Pith = turned.NaisetsuEn;
    base.PithMargin = PithMargin;
    base.Grid = grid;
    const std::vector<TAxis> piths = PithsOf(turned);
    std::vector<RuleSet> runs;
    for (const RunKinds& k :
         KindPrecedence(joken.YusenZaishu, joken.Komi, joken.Komi == 1 && SquaresWanted(joken, patterns, false))) {
        LayoutRules r = base;
        r.Yusen = k.Yusen;
        r.Komi = k.Komi;
        r.SquaresOptional = k.SquaresOptional;
        ApplyPithRule(r, joken.Shinmochi, piths);
        runs.push_back({r, k.Tier, k.NeedBeam});
    }
    return runs;
}

}  // namespace lumbrevia
