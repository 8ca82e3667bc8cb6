#pragma once
// The day's plan as it was solved before, with GLPK, kept for the benchmarks to run beside the
// plan of src/planning on the same batches.
// The day's plan: one option per log so that, first, the pieces of each kind fall as little
// short of the targets as possible and then, among those plans, the most timber is sawn.
// Solved exactly as a mixed-integer program, in two rounds: the least total shortfall, then the
// largest volume with the shortfall held at that least value.

#include <array>
#include <vector>

#include "planning/PlanOptions.h"

namespace lumbrevia::landed {

using TPlanTargets = std::array<int, PlanKinds>;

struct TPlanFigures {
    std::array<int, PlanKinds> Counts{};  // pieces per kind
    int Shortfall = 0;                    // Σ max(0, target − pieces)
    Real Volume = 0.0;                    // m³
};

// The figures of one choice per log (−1: the log is left out), summed in the order of the logs.
TPlanFigures PlanFigures(const std::vector<std::vector<TPlanOption>>& options, const std::vector<int>& chosen,
                         const TPlanTargets& targets);

struct TPlan {
    std::vector<int> Chosen;  // per log, the index of its option; −1 for a log without options
    TPlanFigures Figures;
    bool Optimal = false;     // both rounds proved optimal
};

// A log without options takes no part in the plan.
// secondsLimit: each round also stops after that many seconds (0: no limit), for a benchmark
// that must end; the plan as it landed had none.
TPlan PlanBatch(const std::vector<std::vector<TPlanOption>>& options, const TPlanTargets& targets, int secondsLimit = 0);

}  // namespace lumbrevia::landed
