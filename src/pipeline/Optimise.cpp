#include "pipeline/Optimise.h"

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

}  // namespace lumbrevia
