/*
 * Builds the texts shown for one pattern on the current log: flatness, status, yield, saw cuts and
 * turns. The flatness depends on the log alone and is filled in even when no pattern applies; the
 * rest needs a valid pattern number.
 */
#include <cmath>

#include "core/Arith.h"
#include "core/Format.h"
#include "selection/DrawResult.h"
#include "selection/SelectPattern.h"

namespace lumbrevia {

Real ShortAxisAngle(const TLog& log)
{
    Real a = log.HenpeiDir + log.Rotation;
    // An axis has no sense of direction, so 200 degrees and 20 degrees are the same one.
    if (a > Pi) a = a - Pi;
    return a;
}

ResultTexts ResultTextsFor(int ptnNo, const TLog& log, const TZaishu& zaishu, TPatterns& patterns)
{
    // A negative number means the current selection; any other becomes the selection.
    if (ptnNo < 0) ptnNo = patterns.Selected;
    else patterns.Selected = ptnNo;

    ResultTexts texts;
    // The short axis as the operator sees it, from behind when mirrored.
    Real d = ShortAxisAngle(log) * 180 / Pi;
    if (log.Hanten) d = 180 - d;
    // A section shrunk to a point has no flatness to speak of.
    const Real ratio = log.GaisetsuKei != 0 ? log.KeiV / log.GaisetsuKei / 2 * 100 : 0.0;
    // KeiV is halved against GaisetsuKei: 300 and 160 give 93.75, shown as 94%.
    texts.HenpeiEdt = Format(" 扁平率: %0.0f%% (%3.0f度)", ratio, d);

    if (ptnNo < 0 || ptnNo >= PatternCount) {
        texts.Status3 = " 適用パターン: 該当なし";
        texts.KakuteiEnabled = false;
        return texts;
    }
    const TPtn& p = patterns.Pattern[static_cast<std::size_t>(ptnNo)];
    const int yusen = p.Joken.YusenZaishu;
    const std::string yusenLabel =
        yusen >= 0 && yusen <= 2 ? patterns.YusenStr[static_cast<std::size_t>(yusen)] : std::string();
    texts.Status3 = " 適用パターン(" + std::to_string(ptnNo) + "): 径級 " + Format("%2d", p.Keikyu) + "cm, " +
                    yusenLabel + "優先";
    // This also stores the yield in the pattern, which is why patterns is not const.
    texts.BudomariEdt = EvaluateYield(log, zaishu, ptnNo, patterns);
    const SawCounts c = CountSawCuts(patterns, zaishu, ptnNo);
    texts.Counts = c;
    texts.KyodanEdt = Format(" 鋸断数: %d回+%d回", c.SawCuts, c.ExtraCuts);
    texts.KimawashiEdt = Format(" 木回し: %d回+%d回", c.Turns, c.ExtraTurns);
    texts.KakuteiEnabled = true;
    return texts;
}

}  // namespace lumbrevia
