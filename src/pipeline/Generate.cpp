/*
 * Chains the Main runs and the pattern generation over one shared set of records, so that each
 * step works on what the step before left in r. A run whose Outcome is not Done ends the chain,
 * and Generation then stays empty.
 */
#include "pipeline/Generate.h"

#include "plot/XYImage.h"

namespace lumbrevia {

std::string AdoptedKanwaText(const TLog& log)
{
    // The comparison is strict: a log exactly at the limit still gets the 回し text.
    return log.KeiVAlw > RotatingSawingAbove ? " 緩和条件： なし" : " 緩和条件： 回し";
}

GenerationResult GenerateWorkPattern(TKidoriRecords& r, const TKidoriControls& controls, TXYImage& image)
{
    return GeneratePattern(image, r.Log, r.Zaishu, r.SetJoken, r.Patterns, controls.Panel.MawashiCB);
}

GenerationRun OrientAndGenerate(TKidoriRecords& r, TKidoriView& view, const TKidoriControls& controls,
                                TXYImage& generatorImage)
{
    GenerationRun run;
    run.Oriented = Main(r, view, controls, r.Log.FilePath, true, false);
    if (run.Oriented.Outcome == MainOutcome::Done) run.Generation = GenerateWorkPattern(r, controls, generatorImage);
    return run;
}

GenerationRun RunGeneration(TKidoriRecords& r, TKidoriView& view, const TKidoriControls& controls,
                            TXYImage* mainImage, TXYImage& generatorImage)
{
    MainResult display = Main(r, view, controls, r.Log.FilePath, false, true, mainImage);
    if (display.Outcome != MainOutcome::Done) {
        GenerationRun run;
        run.Display = std::move(display);
        return run;
    }
    // OrientAndGenerate fills a run of its own, so the display result is held aside and moved in
    // afterwards.
    GenerationRun run = OrientAndGenerate(r, view, controls, generatorImage);
    run.Display = std::move(display);
    return run;
}

std::optional<ResultTexts> AdoptWorkPattern(TKidoriRecords& r, TKidoriView& view, TXYImage* image)
{
    // Tested before the redraw, so that a refused adoption leaves view and image untouched.
    if (r.Patterns.Pattern[WorkPattern].BuzaiNum <= 0) return std::nullopt;
    ResultTexts texts = RedrawResult(r, view, WorkPattern, image);
    view.KanwaEdt = AdoptedKanwaText(r.Log);
    return texts;
}

}  // namespace lumbrevia
