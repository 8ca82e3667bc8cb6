#pragma once
// The main window's side of 最適化, for the window and the command line alike: the log analysed
// without turning, the best pattern of the log optimiser found over its orientations, and that
// pattern stored in the work pattern with the log turned to it, ready for AdoptWorkPattern.

#include <optional>
#include <string>

#include "optimisation/LogOptimiser.h"
#include "pipeline/Driver.h"
#include "plot/XYImage.h"
#include "selection/Kakaku.h"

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

// The yields the generator window sets side by side: the selected default pattern's (of the
// display run), the generator's and the optimiser's, each as the result texts compute it;
// absent where there is no such pattern, or where the generated or optimised layout would not
// keep the sawing rule on the log.
// With a price list, each of them also with its value (present where its yield is).
struct YieldComparison {
    std::optional<Real> Default, Generated, Optimised;
    std::optional<TValue> DefaultValue, GeneratedValue, OptimisedValue;
};

// "既定 56.0%  自動生成 55.0%  最適化 58.0%", "－" for an absent yield.
std::string YieldComparisonText(const YieldComparison& y);

// The values under them, with a price list, in the yields' order: "価値 28,908円  27,000円  30,100円",
// "－" for an absent one; empty without a price list (no value at all).
std::string ValueComparisonText(const YieldComparison& y);

// The same, each named: "価値 既定 28,908円  自動生成 27,000円  最適化 30,100円".
std::string ValueComparisonHint(const YieldComparison& y);

// The work pattern's yield, only where its layout keeps the sawing rule on the log it was laid
// out for (absent for an empty or unsound work pattern).
std::optional<Real> WorkPatternYield(TKidoriRecords& records);

// What the generator window shows under a generated pattern before 採用: "自動生成 55.0%", or
// "自動生成 －" where the layout cannot be shown with a yield.
std::string GeneratedYieldText(const std::optional<Real>& generated);

struct WindowOptimisation {
    OptimisationRun Run;
    YieldComparison Yields;
};

// The 最適化 button after the display run: a generation (not drawn) for its yield, then the
// optimisation, whose pattern is drawn on image like a generated one (or the generator's failure
// texts), and stays in the work pattern for AdoptWorkPattern. With prices, each yield compared
// comes with its pattern's value under them (whatever the objective searched).
WindowOptimisation OptimiseForWindow(TKidoriRecords& records, TKidoriView& view, const TKidoriControls& controls,
                                     TXYImage& image, const LogOptimiserOptions& options = {},
                                     const std::optional<TPriceList>& prices = std::nullopt);

}  // namespace lumbrevia
