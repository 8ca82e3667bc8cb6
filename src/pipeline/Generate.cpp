#include "pipeline/Generate.h"

#include "plot/XYImage.h"

namespace lumbrevia {

std::string AdoptedKanwaText(const TLog& log)
{
    return log.KeiVAlw > 425 ? " 緩和条件： なし" : " 緩和条件： 回し";
}

std::optional<ResultTexts> AdoptWorkPattern(TKidoriRecords& r, TKidoriView& view, TXYImage* image)
{
    if (r.Patterns.Pattern[WorkPattern].BuzaiNum <= 0) return std::nullopt;
    ResultTexts texts = image ? DrawResult(*image, WorkPattern, r.Log, r.Zaishu, r.Patterns)
                              : ResultTextsFor(WorkPattern, r.Log, r.Zaishu, r.Patterns);
    view.Status[3] = texts.Status3;
    view.HenpeiEdt = texts.HenpeiEdt;
    if (texts.BudomariEdt) view.BudomariEdt = *texts.BudomariEdt;
    if (texts.KyodanEdt) view.KyodanEdt = *texts.KyodanEdt;
    if (texts.KimawashiEdt) view.KimawashiEdt = *texts.KimawashiEdt;
    view.KakuteiEnabled = texts.KakuteiEnabled;
    view.KanwaEdt = AdoptedKanwaText(r.Log);
    return texts;
}

}  // namespace lumbrevia
