#pragma once
// Production bookkeeping: members of the confirmed patterns counted against the targets, and
// the share of square timber so far.

#include <array>
#include <string>

#include "core/Records.h"

namespace lumbrevia {

struct ProductionTexts {
    std::array<std::string, 3> RuikeiMem;  // the three memo lines: 正角, 平角24cm, 平角27cm
    std::string ShokakuLbl;                // "+" when squares are wanted next, then the share
};

ProductionTexts ShowProduction(const TJoken& joken, const TPatterns& patterns);
ProductionTexts ResetProduction(const TJoken& joken, TPatterns& patterns);

// Adds the members of the pattern shown. With no pattern shown (Selected outside 0..255)
// nothing is counted.
ProductionTexts ConfirmPattern(const TJoken& joken, TPatterns& patterns);

// Sets the targets' total and returns the hint of the memo.
std::string UpdateSeisanHint(TPatterns& patterns);

}  // namespace lumbrevia
