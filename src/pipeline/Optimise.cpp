/*
 * Searches for the best layout of a log and sets its yield and value beside those of the default
 * and the generated pattern. OptimiseForWindow takes the three in a fixed order, because
 * generation and optimisation leave their layouts in the same work pattern: each yield and value
 * is taken before the next search overwrites it. The text functions turn the comparison into
 * lines.
 */
#include "pipeline/Optimise.h"

#include "core/Format.h"
#include "generation/Common.h"
#include "generation/MakePtn.h"
#include "generation/SawingRule.h"
#include "pipeline/Generate.h"
#include "plot/Canvas.h"
#include "selection/SelectPattern.h"

namespace lumbrevia {

OptimisationRun OrientAndOptimise(TKidoriRecords& r, TKidoriView& view, const TKidoriControls& controls,
                                  const LogOptimiserOptions& options)
{
    OptimisationRun run;
    TKidoriControls unturned = controls;
    // Switched off in a copy, so the caller's controls keep their setting.
    unturned.KaitenCB = false;
    run.Analysed = Main(r, view, unturned, r.Log.FilePath, false, false);
    if (run.Analysed.Outcome != MainOutcome::Done) return run;
    run.Optimum = OptimiseLog(r.Log, r.Zaishu, r.SetJoken, r.Patterns, controls.Panel.MawashiCB, options);
    const std::string caption = StoreOptimum(*run.Optimum, r.Log, r.Zaishu, r.SetJoken, r.Patterns);
    // An empty caption leaves the view's present text in place.
    if (!caption.empty()) view.KaitenCB = caption;
    return run;
}

std::optional<Real> WorkPatternYield(TKidoriRecords& r)
{
    const TPtn& w = r.Patterns.Pattern[WorkPattern];
    // The checks come before EvaluateYield, so an empty or unsound layout returns without its
    // yield being evaluated.
    if (w.BuzaiNum <= 0 || !CheckPattern(r.Log, r.Zaishu, r.SetJoken.Shinmochi, w).Sound) return std::nullopt;
    EvaluateYield(r.Log, r.Zaishu, WorkPattern, r.Patterns);
    return r.Patterns.Pattern[WorkPattern].Budomari;
}

namespace {

std::string yieldOrDash(const std::optional<Real>& v) { return v ? Format("%0.1f%%", *v) : std::string("－"); }

}  // namespace

std::string YieldComparisonText(const YieldComparison& y)
{
    return "既定 " + yieldOrDash(y.Default) + "  自動生成 " + yieldOrDash(y.Generated) + "  最適化 " +
           yieldOrDash(y.Optimised);
}

namespace {

std::string yenOrDash(const std::optional<TValue>& v) { return v ? YenText(v->Value) : std::string("－"); }

// One value is enough for the line to appear: with DefaultValue alone, the other two are shown as
// dashes.
bool anyValue(const YieldComparison& y) { return y.DefaultValue || y.GeneratedValue || y.OptimisedValue; }

}  // namespace

std::string ValueComparisonText(const YieldComparison& y)
{
    if (!anyValue(y)) return {};
    return "価値 " + yenOrDash(y.DefaultValue) + "  " + yenOrDash(y.GeneratedValue) + "  " + yenOrDash(y.OptimisedValue);
}

std::string ValueComparisonHint(const YieldComparison& y)
{
    if (!anyValue(y)) return {};
    return "価値 既定 " + yenOrDash(y.DefaultValue) + "  自動生成 " + yenOrDash(y.GeneratedValue) + "  最適化 " +
           yenOrDash(y.OptimisedValue);
}

std::string GeneratedYieldText(const std::optional<Real>& generated) { return "自動生成 " + yieldOrDash(generated); }

WindowOptimisation OptimiseForWindow(TKidoriRecords& r, TKidoriView& view, const TKidoriControls& controls,
                                     TXYImage& image, const LogOptimiserOptions& options,
                                     const std::optional<TPriceList>& prices)
{
    WindowOptimisation w;
    // A value for each yield, of the pattern that yield is of (the work pattern as it stands
    // right after the yield was taken).
    const auto valueOf = [&](const TPtn& p) {
        return prices ? std::optional<TValue>(ValueOf(r.Log, r.Zaishu, p, *prices)) : std::nullopt;
    };
    // Selected is negative when no pattern was chosen, and Default then stays absent. This is read
    // first, since the runs below work on the same records.
    if (r.Patterns.Selected >= 0) {
        const TPtn& shown = r.Patterns.Pattern[static_cast<std::size_t>(r.Patterns.Selected)];
        w.Yields.Default = shown.Budomari;
        w.Yields.DefaultValue = valueOf(shown);
    }
    {
        NullCanvas canvas(image.GetCanvas().Width(), image.GetCanvas().Height());
        TXYImage scratch(canvas);
        // The generation writes to a copy of the view and to a scratch image; of what the caller
        // passed in, only the records are changed by it.
        TKidoriView generatorView = view;
        const GenerationRun g = OrientAndGenerate(r, generatorView, controls, scratch);
        // A generation that stopped or failed leaves Generated absent but does not hold up the
        // optimisation.
        if (g.Generation && g.Generation->Ok) w.Yields.Generated = WorkPatternYield(r);
        if (w.Yields.Generated) w.Yields.GeneratedValue = valueOf(r.Patterns.Pattern[WorkPattern]);
    }
    w.Run = OrientAndOptimise(r, view, controls, options);
    // Without an optimum nothing is drawn on image, and the yields found so far are still
    // returned.
    if (!w.Run.Optimum) return w;
    DrawGenerationFrame(image, r.Log);
    const TPtn& p = r.Patterns.Pattern[WorkPattern];
    for (int i = 0; i < p.BuzaiNum; ++i) {
        const TBuzai& b = p.Buzai[static_cast<std::size_t>(i)];
        // Member positions are relative to the NaisetsuEn point, which is added here: X -50 with x
        // 10 is drawn at -40.
        DrawMember(image, r.Zaishu, b.Zaishu, b.Muki, b.X + r.Log.NaisetsuEn.x, b.Y + r.Log.NaisetsuEn.y);
    }
    // The loop above drew nothing in this case, so the failure texts stand alone in the frame.
    if (p.BuzaiNum <= 0) {
        image.Move(0, 0);
        image.SetSymbol(8.4f, 8.4f, 8.4f, 0);
        image.SymbolXY(FailureText1, MIDDLE_, 0, -2);
        image.Move(0, 0);
        image.SetSymbol(7, 7, 7, 0);
        image.SymbolXY(FailureText2, MIDDLE_, 0, -4.5f);
    }
    image.CloseGraph();
    // Absent for a layout without members, so the failure case shows a dash for 最適化.
    w.Yields.Optimised = WorkPatternYield(r);
    if (w.Yields.Optimised) w.Yields.OptimisedValue = valueOf(r.Patterns.Pattern[WorkPattern]);
    return w;
}

}  // namespace lumbrevia
