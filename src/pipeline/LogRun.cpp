/*
 * Takes one log from display to a settled result: RunLog displays it, then makes a work pattern by
 * generation, optimisation or both, and settles each before the next starts. The steps share the
 * records and the view, so the last one settled decides Shown. OptimiseBeyondTheTable searches on
 * a copy instead, and its caller's records stay as they were.
 */
#include "pipeline/LogRun.h"

#include <memory>
#include <stdexcept>

#include "core/Format.h"
#include "selection/SelectPattern.h"

#include "pipeline/Generate.h"
#include "pipeline/Optimise.h"
#include "plot/Canvas.h"
#include "plot/XYImage.h"

namespace lumbrevia {

namespace {

// The generator window's drawing: the generation draws its frame and members there.
constexpr int GeneratorWidth = 494;
constexpr int GeneratorHeight = 417;

}  // namespace

Settlement SettleWorkPattern(TKidoriRecords& r, TKidoriView& view, const TKidoriControls& controls, bool adopt,
                             TXYImage* image)
{
    Settlement s;
    if (adopt) s.Adopted = AdoptWorkPattern(r, view, image);
    // Also reached when adopt is true but AdoptWorkPattern gave nothing, so exactly one of Adopted
    // and Redisplay is set on return.
    if (!s.Adopted) s.Redisplay = Main(r, view, controls, r.Log.FilePath, false, true, image);
    return s;
}

LogRun RunLog(TKidoriRecords& r, TKidoriView& view, const TKidoriControls& controls, const std::string& file,
              const LogRunOptions& options, TXYImage* image, const LogRunHooks& hooks)
{
    LogRun run;
    run.Display = Main(r, view, controls, file, false, true, image);
    // Kept now, because the later steps work on the same records and the fallback test below needs
    // the display run's choice.
    run.Displayed = r.Patterns.Selected;
    if (!run.Done()) return run;
    if (hooks.Displayed) hooks.Displayed(r, view, run.Display);

    auto settle = [&](WorkStep& step) {
        if (hooks.Searched) hooks.Searched(r, step);
        const Settlement s = SettleWorkPattern(r, view, controls, true, image);
        step.Adopted = s.Adopted;
        if (s.Adopted) {
            step.KanwaEdt = view.KanwaEdt;
            step.Budomari = r.Patterns.Pattern[WorkPattern].Budomari;
        }
        // A step not adopted sets Table again even after an adopted one: a generation adopted,
        // then an optimisation without members, ends as Table, since the display run was made
        // again.
        run.Shown = s.Adopted ? step.Origin : ResultOrigin::Table;
        run.Steps.push_back(step);
    };

    if (options.Generate) {
        NullCanvas canvas(GeneratorWidth, GeneratorHeight);
        TXYImage generator(canvas);
        const GenerationRun g = OrientAndGenerate(r, view, controls, generator);
        // No Generation means that the orienting run stopped, and its message becomes the
        // exception. A generation that ran but failed goes on to settle with Ok false.
        if (!g.Generation) throw std::runtime_error(g.Oriented.Message);
        WorkStep step;
        step.Origin = ResultOrigin::Generated;
        step.Ok = g.Generation->Ok;
        settle(step);
    }
    // A negative Displayed means that no pattern was chosen. With Optimise set, the step runs in
    // any case and is not marked as a fallback.
    const bool fallback = !options.Optimise && options.FallbackOptimise && run.Displayed < 0;
    if (options.Optimise || fallback) {
        const OptimisationRun o = OrientAndOptimise(r, view, controls, options.Optimiser);
        if (!o.Optimum) throw std::runtime_error(o.Analysed.Message);
        WorkStep step;
        step.Origin = ResultOrigin::Optimised;
        step.Fallback = fallback;
        step.Ok = o.Optimum->Found;
        step.Tolerance = o.Optimum->Tolerance;
        step.YieldGivenUp = o.Optimum->YieldGivenUp;
        step.ByValue = options.Optimiser.Value.has_value();
        settle(step);
    }
    return run;
}

std::optional<BeyondTheTable> OptimiseBeyondTheTable(const TKidoriRecords& records, const TKidoriControls& controls,
                                                     const LogOptimiserOptions& options)
{
    auto copy = std::make_unique<TKidoriRecords>(records);
    TKidoriView view;
    OptimisationRun run;
    try {
        run = OrientAndOptimise(*copy, view, controls, options);
    } catch (const std::length_error& e) {
        // Other exceptions pass through to the caller; only a length_error becomes a reason.
        return BeyondTheTable{0, 0.0, e.what()};  // the log shown keeps its result, the reason said
    }
    TPtn& work = copy->Patterns.Pattern[WorkPattern];
    if (!run.Optimum || !run.Optimum->Found || work.BuzaiNum <= 0) return std::nullopt;
    // work refers into the copy, so the Budomari read below is the one evaluated here.
    EvaluateYield(copy->Log, copy->Zaishu, WorkPattern, copy->Patterns);
    return BeyondTheTable{work.BuzaiNum, work.Budomari, {}};
}

std::string BeyondTheTableText(const std::optional<BeyondTheTable>& found)
{
    if (!found) return "最適化でも木取りなし";
    // A refusal carries 0 members and yield 0.0, so it is told apart before the numbers are
    // formatted.
    if (!found->Refused.empty()) return found->Refused;
    return Format("最適化なら %d 本，歩留り %.1f%%", found->Members, found->Budomari);
}

}  // namespace lumbrevia
