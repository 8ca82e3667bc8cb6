/*
 * Turns one log into the list of choices the day's plan picks from. LoadLogOptions analyses a
 * file, then CandidateOptions repeats the selection under each priority kind, and OptionFor makes
 * one option of each candidate. The records are the shared state: the run fills them, the
 * selection reads them, and generation comes last because its pattern is read back from their
 * WorkPattern entry.
 */
#include "planning/PlanOptions.h"

#include "pipeline/Generate.h"
#include "plot/Canvas.h"
#include "plot/XYImage.h"
#include "selection/Kakaku.h"
#include "selection/SelectPattern.h"

namespace lumbrevia {

Real SawnVolume(const TPtn& pattern, const TZaishu& zaishu, Real zaicho)
{
    Real area = 0.0;
    for (int i = 0; i < pattern.BuzaiNum && i < MaxBuzai; ++i) {
        const TZaishuItem& z = zaishu[pattern.Buzai[static_cast<std::size_t>(i)].Zaishu];
        // A 105 × 105 member adds 11025 mm²; over a log of 3000 mm that is 11025 × 3000 / 1e9 =
        // 0.033 m³.
        area += z.t * z.b;
    }
    // mm² × mm into m³.
    return area * zaicho / 1e9;
}

TPlanOption OptionFor(const TPtn& pattern, int ptnNo, int priority, int rank, const TZaishu& zaishu, const TLog& log,
                      const TPriceList* prices)
{
    TPlanOption o;
    o.Pattern = ptnNo;
    o.Priority = priority;
    o.Rank = rank;
    o.Members = pattern.ZaishuNum;
    o.Volume = SawnVolume(pattern, zaishu, log.Zaicho);
    // Without a price list the value stays at its default of 0.
    if (prices) o.Value = ValueOf(log, zaishu, pattern, *prices).Value;
    return o;
}

TSettingPanel PanelForPriority(const TSettingPanel& panel, const TJoken& inForce, int kind)
{
    return SettingChange(panel, inForce, SettingControl::YusenZRG, kind).Panel;
}

std::vector<TPlanOption> CandidateOptions(const TLog& log, const TPatterns& patterns, const TZaishu& zaishu,
                                          const TSettingPanel& panel, const TJoken& inForce,
                                          const TPriceList* byValue, const TPriceList* prices)
{
    std::vector<TPlanOption> options;
    for (int kind = 0; kind < PlanKinds; ++kind) {
        const TSettingPanel p = PanelForPriority(panel, inForce, kind);
        // Each kind starts from a fresh copy of the conditions in force, so nothing set for one
        // kind carries over to the next.
        TJoken joken = inForce;
        ReadConditions(p, nullptr, joken);
        const SelectionResult sel = SelectPattern(log, patterns, zaishu, joken, p.BudomariCB, byValue);
        // Ranks restart at 1 for each kind, so one pattern can appear under several priorities as
        // separate options.
        int rank = 1;
        for (int i : sel.Candidates)
            options.push_back(OptionFor(patterns.Pattern[static_cast<std::size_t>(i)], i, kind, rank++, zaishu, log, prices));
    }
    return options;
}

TLogOptions LoadLogOptions(TKidoriRecords& records, const TKidoriControls& controls, const std::string& file,
                           bool generate, const TPriceList* prices)
{
    TLogOptions out;
    out.File = file;
    // The options are taken from the log as the selection sees it, before any turn.
    TKidoriControls unturned = controls;
    unturned.KaitenCB = false;
    TKidoriView view;
    const MainResult run = Main(records, view, unturned, file, false, false);
    // Copied before the outcome is checked, so a failed log still reports it.
    out.Notice = run.Notice;
    if (run.Outcome != MainOutcome::Done) {
        out.Error = run.Message;
        return out;
    }
    out.Ok = true;
    out.Options = CandidateOptions(records.Log, records.Patterns, records.Zaishu, controls.Panel, records.SetJoken,
                                   controls.ValueOrder ? &*controls.ValueOrder : nullptr, prices);
    // Candidates stand in display order within their kind, so the first match is rank 1 under the
    // panel's priority. This must run before the generated pattern is appended, which carries the
    // same priority and could otherwise be taken for the greedy choice.
    for (std::size_t i = 0; i < out.Options.size(); ++i) {
        if (out.Options[i].Priority == controls.Panel.YusenZRG) {
            out.Greedy = static_cast<int>(i);
            break;
        }
    }
    if (generate) {
        // On a surface the size of the generator window's drawing, as the button generates.
        NullCanvas canvas(494, 417);
        TXYImage image(canvas);
        const GenerationRun gen = OrientAndGenerate(records, view, controls, image);
        const TPtn& work = records.Patterns.Pattern[WorkPattern];
        if (gen.Generation && work.BuzaiNum > 0)
            out.Options.push_back(OptionFor(work, WorkPattern, controls.Panel.YusenZRG, 1, records.Zaishu, records.Log, prices));
    }
    return out;
}

}  // namespace lumbrevia
