/*
 * Turns a run's rules into required state bits, then filters states by them to choose or count
 * layouts.
 */
#include "optimisation/LayoutStates.h"

namespace lumbrevia {

int RequiredState(const LayoutRules& r)
{
    int need = 0;
    if (r.Shinmochi > 0) need |= HasHolder;
    if (r.Yusen > 0 && r.Komi == 1 && !r.SquaresOptional) need |= HasSquare;
    if (r.Yusen == 0) need |= HasSquare;
    return need;
}

int ChooseState(const StateKeys& keys, const LayoutRules& r, bool requireBeam)
{
    const int need = RequiredState(r);
    int pick = -1;
    // Pass 1 runs only if pass 0 picks nothing, so a small layout with the beam beats a larger one
    // without.
    for (int pass = 0; pass < 2 && pick < 0; ++pass) {
        const bool wantBeam = r.Yusen > 0 && pass == 0;
        if (!wantBeam && requireBeam && r.Yusen > 0) break;
        for (int s = 0; s < States; ++s) {
            if ((s & need) != need) continue;
            if (wantBeam && !(s & HasBeam)) continue;
            if (!keys[static_cast<std::size_t>(s)].Valid()) continue;
            // Precedes is strict, so equal keys keep the lower state.
            if (pick < 0 || Precedes(keys[static_cast<std::size_t>(s)], keys[static_cast<std::size_t>(pick)])) pick = s;
        }
    }
    return pick;
}

CountedStates CapStates(const LayoutRules& r, bool needBeam)
{
    // The beam bit matches what ChooseState accepts under requireBeam.
    return {RequiredState(r) | (needBeam && r.Yusen > 0 ? HasBeam : 0)};
}

}  // namespace lumbrevia
