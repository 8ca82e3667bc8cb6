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
    unturned.KaitenCB = false;
    run.Analysed = Main(r, view, unturned, r.Log.FilePath, false, false);
    if (run.Analysed.Outcome != MainOutcome::Done) return run;
    run.Optimum = OptimiseLog(r.Log, r.Zaishu, r.SetJoken, r.Patterns, controls.Panel.MawashiCB, options);
    const std::string caption = StoreOptimum(*run.Optimum, r.Log, r.Zaishu, r.SetJoken, r.Patterns);
    if (!caption.empty()) view.KaitenCB = caption;
    return run;
}

std::optional<Real> WorkPatternYield(TKidoriRecords& r)
{
    const TPtn& w = r.Patterns.Pattern[WorkPattern];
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

std::string GeneratedYieldText(const std::optional<Real>& generated) { return "自動生成 " + yieldOrDash(generated); }

WindowOptimisation OptimiseForWindow(TKidoriRecords& r, TKidoriView& view, const TKidoriControls& controls,
                                     TXYImage& image, const LogOptimiserOptions& options)
{
    WindowOptimisation w;
    if (r.Patterns.Selected >= 0) w.Yields.Default = r.Patterns.Pattern[static_cast<std::size_t>(r.Patterns.Selected)].Budomari;
    {
        NullCanvas canvas(image.GetCanvas().Width(), image.GetCanvas().Height());
        TXYImage scratch(canvas);
        TKidoriView generatorView = view;
        const GenerationRun g = OrientAndGenerate(r, generatorView, controls, scratch);
        if (g.Generation && g.Generation->Ok) w.Yields.Generated = WorkPatternYield(r);
    }
    w.Run = OrientAndOptimise(r, view, controls, options);
    if (!w.Run.Optimum) return w;
    DrawGenerationFrame(image, r.Log);
    const TPtn& p = r.Patterns.Pattern[WorkPattern];
    for (int i = 0; i < p.BuzaiNum; ++i) {
        const TBuzai& b = p.Buzai[static_cast<std::size_t>(i)];
        DrawMember(image, r.Zaishu, b.Zaishu, b.Muki, b.X + r.Log.NaisetsuEn.x, b.Y + r.Log.NaisetsuEn.y);
    }
    if (p.BuzaiNum <= 0) {
        image.Move(0, 0);
        image.SetSymbol(8.4f, 8.4f, 8.4f, 0);
        image.SymbolXY(FailureText1, MIDDLE_, 0, -2);
        image.Move(0, 0);
        image.SetSymbol(7, 7, 7, 0);
        image.SymbolXY(FailureText2, MIDDLE_, 0, -4.5f);
    }
    image.CloseGraph();
    w.Yields.Optimised = WorkPatternYield(r);
    return w;
}

}  // namespace lumbrevia
