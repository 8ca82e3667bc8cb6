/*
 * Keeps running member counts and renders them as texts. Ruikei holds three kinds and, in slot 3,
 * their sum; confirming a pattern adds to it and resetting zeroes it. Both end in ShowProduction,
 * so the returned texts match the counts just changed.
 */
#include "selection/Production.h"

#include "core/Arith.h"
#include "core/Format.h"
#include "generation/Common.h"

namespace lumbrevia {

ProductionTexts ShowProduction(const TJoken& joken, const TPatterns& patterns)
{
    ProductionTexts t;
    for (std::size_t i = 0; i < 3; ++i) t.RuikeiMem[i] = std::to_string(patterns.Ruikei[i]);
    t.ShokakuLbl = SquaresWanted(joken, patterns, true) ? "+" : "";
    // Before anything is counted the total is 0 and must not be divided by. Counts of 3, 1 and 0
    // give 3 / 4 * 100, shown as 75%.
    if (patterns.Ruikei[3] > 0)
        t.ShokakuLbl += Format("正角%0.0f%%", static_cast<Real>(patterns.Ruikei[0]) / patterns.Ruikei[3] * 100);
    else
        t.ShokakuLbl += "正角0%";
    return t;
}

ProductionTexts ResetProduction(const TJoken& joken, TPatterns& patterns)
{
    patterns.Ruikei = {0, 0, 0, 0};
    return ShowProduction(joken, patterns);
}

ProductionTexts ConfirmPattern(const TJoken& joken, TPatterns& patterns)
{
    if (patterns.Selected >= 0 && patterns.Selected < PatternCount) {
        const TPtn& p = patterns.Pattern[static_cast<std::size_t>(patterns.Selected)];
        for (std::size_t i = 0; i < 3; ++i) {
            patterns.Ruikei[i] = Add32(patterns.Ruikei[i], p.ZaishuNum[i]);
            patterns.Ruikei[3] = Add32(patterns.Ruikei[3], p.ZaishuNum[i]);
        }
    }
    return ShowProduction(joken, patterns);
}

std::string UpdateSeisanHint(TPatterns& patterns)
{
    TProduction& s = patterns.Seisan;
    // Slot 3 is derived afresh at each call, so the hint follows the current targets.
    s[3] = Add32(Add32(s[0], s[1]), s[2]);
    return " [生産量の設定値]  正角: " + std::to_string(s[0]) + "  平角24cm: " + std::to_string(s[1]) +
           "  平角27cm: " + std::to_string(s[2]) + "  合計: " + std::to_string(s[3]) + " ";
}

}  // namespace lumbrevia
