#pragma once
// What a line or a whole layout of the column optimiser holds (its state), which states a
// layout may be in under the rules, and which one a search chooses: squares, the priority flat
// beam, the member that holds the pith.

#include <array>

#include "optimisation/ColumnOptimiser.h"
#include "optimisation/LayoutKey.h"

namespace lumbrevia {

inline constexpr int HasSquare = 1;
inline constexpr int HasBeam = 2;
inline constexpr int HasHolder = 4;
inline constexpr int States = 8;

// The best key per state (none where no layout is in it).
using StateKeys = std::array<LayoutKey, States>;

// What every layout under the rules holds.
int RequiredState(const LayoutRules& rules);

// Of the states that meet the rules, the best one: with the priority beam when any such state
// has it (only those where requireBeam); −1 for none.
int ChooseState(const StateKeys& keys, const LayoutRules& rules, bool requireBeam);

// The states a cap counts: those a layout of the run may be chosen in (with what the rules
// require, and with the priority beam where the run throws away a layout without it).
struct CountedStates {
    int Need = 0;
    bool Counts(int state) const { return (state & Need) == Need; }
};
CountedStates CapStates(const LayoutRules& rules, bool needBeam);

inline bool AnyKey(const StateKeys& keys)
{
    for (const LayoutKey& k : keys)
        if (k.Valid()) return true;
    return false;
}

}  // namespace lumbrevia
