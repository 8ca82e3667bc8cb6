#pragma once
// The day's plan: one option per log so that no kind of lumber falls further short of its
// target, as a share of that target, than it must: the largest share short is least, then the
// next largest, then the smallest; among those plans the most timber is sawn, or, planned by
// value, the lumber of most value.
// Solved exactly as a mixed-integer program, one round per share and then the volume, each
// holding the ones before at their best. Logs with the same options are one group whose count
// of logs per option is the unknown, so that no two plans differing only in which of two like
// logs takes which option are searched apart.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "planning/PlanOptions.h"

namespace lumbrevia {

using TPlanTargets = std::array<int, PlanKinds>;

struct TPlanFigures {
    std::array<int, PlanKinds> Counts{};  // pieces per kind
    std::int64_t Shortfall = 0;           // Σ max(0, target − pieces)
    Real Volume = 0.0;                    // m³
    std::int64_t Value = 0;               // 円, of options made with a price list
};

// What the plan seeks once the shares short are settled.
enum class PlanAim { Volume, Value };

// The figures of one choice per log (−1: the log is left out), summed in the order of the logs.
TPlanFigures PlanFigures(const std::vector<std::vector<TPlanOption>>& options, const std::vector<int>& chosen,
                         const TPlanTargets& targets);

// The share of its target kind k falls short by: max(0, target − pieces) / target, 0 for a
// target of 0.
Real ShortShare(const TPlanFigures& figures, const TPlanTargets& targets, int k);

// Whether a is the better plan: the smaller largest share short, then the smaller next largest,
// then the smaller smallest, then the larger volume (value). Shares are compared exactly (as fractions).
bool PlanPrecedes(const TPlanFigures& a, const TPlanFigures& b, const TPlanTargets& targets,
                  PlanAim aim = PlanAim::Volume);

// Each round of the search stops after this many nodes or this many seconds, whichever comes
// first; the plan is then the best found and not proved optimal. The volume round first searches
// FirstNodes nodes, then proves by counts of pieces holding at most Counts of them, and only
// when those are too many searches on.
struct TPlanLimits {
    int Nodes = 200000;
    double Seconds = 60.0;
    int FirstNodes = 1000;
    std::size_t Counts = 2000000;
};

struct TPlan {
    std::vector<int> Chosen;  // per log, the index of its option; −1 for a log without options
    TPlanFigures Figures;
    bool Optimal = false;     // every round proved optimal
    // The most volume (by value: the most value, 円) any plan could have at the plan's
    // shortfall, as the solver proved it: the plan's own when it is optimal, larger when the last
    // round stopped at a limit.
    Real Bound = 0.0;
    double Seconds = 0.0;     // time spent solving
};

// A log without options takes no part in the plan.
TPlan PlanBatch(const std::vector<std::vector<TPlanOption>>& options, const TPlanTargets& targets,
                const TPlanLimits& limits = {}, PlanAim aim = PlanAim::Volume);

}  // namespace lumbrevia
