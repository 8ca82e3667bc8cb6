#pragma once
// Saw cuts and log turns of a pattern, from the order and placement of its members.

#include "core/Records.h"

namespace lumbrevia {

struct SawCounts {
    int SawCuts = 0;
    int ExtraCuts = 0;
    int Turns = 0;
    int ExtraTurns = 0;
};

SawCounts CountSawCuts(const TPatterns& patterns, const TZaishu& zaishu, int ptnNo);

}  // namespace lumbrevia
