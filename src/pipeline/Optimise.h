#pragma once
// The main window's side of 最適化, for the window and the command line alike: the log analysed
// without turning, the best pattern of the log optimiser found over its orientations, and that
// pattern stored in the work pattern with the log turned to it, ready for AdoptWorkPattern.

#include <optional>

#include "optimisation/LogOptimiser.h"
#include "pipeline/Driver.h"

namespace lumbrevia {

struct OptimisationRun {
    MainResult Analysed;  // the run that analysed the log (not turned, not drawn)
    // Absent when that run stopped (a missing or faulty log): the work pattern is as it was.
    std::optional<LogOptimum> Optimum;
};

// Main with the log left unturned, the search, and the optimum stored in the work pattern (the
// work pattern empty when no layout exists). The view's 原木回転 caption follows the log.
// Errors that the general error report shows are thrown, as by Main.
OptimisationRun OrientAndOptimise(TKidoriRecords& records, TKidoriView& view, const TKidoriControls& controls,
                                  const LogOptimiserOptions& options = {});

}  // namespace lumbrevia
