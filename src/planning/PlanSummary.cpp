/*
 * Builds the texts that set the day's plan beside sawing log by log. SummarizePlan matches logs
 * and plan by position, makes one table row per log, and then adds the lines of totals, with small
 * helpers formatting patterns, volumes and figures. It solves nothing itself: the plan and the
 * greedy figures come in finished, and priced must agree with the aim the plan was made with,
 * since it decides how the bound is read.
 */
#include "planning/PlanSummary.h"

#include <filesystem>

#include "core/Format.h"
#include "selection/Kakaku.h"

namespace lumbrevia {

namespace {

const char* const KindNames[PlanKinds] = {"正角", "平角24cm", "平角27cm"};
const char* const PriorityNames[PlanKinds] = {"正角", "平角24", "平角27"};

std::string baseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string volumeText(Real v) { return Format("%.3f", v); }

// Pattern 12 with priority 1 and rank 3 reads "12（平角24優先 3位）"; a generated pattern has neither
// number nor rank shown.
std::string patternText(const TPlanOption& o)
{
    if (o.Pattern == WorkPattern) return "自動生成";
    return std::to_string(o.Pattern) + "（" + PriorityNames[o.Priority] + "優先 " + std::to_string(o.Rank) + "位）";
}

std::string figuresText(const TPlanFigures& f, bool priced)
{
    std::string s;
    for (int k = 0; k < PlanKinds; ++k)
        s += std::string(k ? "，" : "") + KindNames[k] + " " + std::to_string(f.Counts[static_cast<std::size_t>(k)]) + " 本";
    s += "　不足 " + std::to_string(f.Shortfall) + " 本　材積 " + volumeText(f.Volume) + " m³";
    if (priced) s += "　価値 " + YenText(f.Value);
    return s;
}

}  // namespace

TPlanSummary SummarizePlan(const std::vector<TLogOptions>& logs, const TPlan& plan, const TPlanFigures& greedy,
                           const TPlanTargets& targets, bool priced)
{
    TPlanSummary s;
    s.Heads = {"No.", "原木", "計画のパターン", "正角", "平角24", "平角27", "材積 m³", "1本ずつのパターン", "材積 m³", "備考"};
    for (std::size_t l = 0; l < logs.size(); ++l) {
        const TLogOptions& log = logs[l];
        std::vector<std::string> row = {std::to_string(l + 1), baseName(log.File)};
        // A log beyond the end of the plan's list counts as left out, like one marked −1.
        const int chosen = l < plan.Chosen.size() ? plan.Chosen[l] : -1;
        if (!log.Ok || chosen < 0) {
            // Number and name, these seven cells and the remark make ten, as many as Heads.
            row.insert(row.end(), {"なし", "", "", "", "", "", ""});
            row.push_back(log.Ok ? "該当パターンなし" : log.Error);
            s.Rows.push_back(row);
            continue;
        }
        // Throws when the index is outside the log's options, so the plan must come from these
        // same logs in this same order.
        const TPlanOption& o = log.Options.at(static_cast<std::size_t>(chosen));
        row.push_back(patternText(o));
        for (int n : o.Members) row.push_back(std::to_string(n));
        row.push_back(volumeText(o.Volume));
        if (log.Greedy >= 0) {
            const TPlanOption& g = log.Options.at(static_cast<std::size_t>(log.Greedy));
            row.push_back(patternText(g));
            row.push_back(volumeText(g.Volume));
            // Patterns are compared, not options: the same pattern reached under another priority
            // is no change.
            row.push_back(g.Pattern == o.Pattern ? "" : "変更");
        } else {
            row.insert(row.end(), {"なし", "", "変更"});
        }
        s.Rows.push_back(row);
    }

    std::string goal = "目標: ";
    for (int k = 0; k < PlanKinds; ++k)
        goal += std::string(k ? "，" : "") + KindNames[k] + " " + std::to_string(targets[static_cast<std::size_t>(k)]) + " 本";
    s.Lines.push_back(goal);
    s.Lines.push_back(priced ? ValueObjectiveText : ObjectiveText);
    std::string proof = "（最適）";
    // Bound holds yen for a plan by value and m³ otherwise; the cast drops any fraction of a yen.
    if (!plan.Optimal)
        proof = "（最適とは限りません: " +
                (priced ? "価値の上界 " + YenText(static_cast<std::int64_t>(plan.Bound))
                        : "材積の上界 " + volumeText(plan.Bound) + " m³") +
                "，探索 " + Format("%.1f", plan.Seconds) + " 秒）";
    s.Lines.push_back("計画: " + figuresText(plan.Figures, priced) + proof);
    std::string shares = "目標に対する不足の割合: ";
    // With a target of 40 and 30 pieces planned, the share 10 / 40 prints as 25.0%.
    for (int k = 0; k < PlanKinds; ++k)
        shares += std::string(k ? "，" : "") + KindNames[k] + " " + Format("%.1f", 100.0 * ShortShare(plan.Figures, targets, k)) + "%";
    s.Lines.push_back(shares);
    s.Lines.push_back("1本ずつ: " + figuresText(greedy, priced));
    // Positive when the plan leaves fewer pieces short. It can be negative, because the plan
    // settles shares and not piece counts: 40 of 100 and 4 of 10 short beats 0 of 100 and 5 of 10,
    // yet is 39 pieces more.
    const std::int64_t pieces = greedy.Shortfall - plan.Figures.Shortfall;
    s.Lines.push_back("計画の得: 不足 " + std::to_string(pieces) + " 本減，材積 " +
                      Format("%+.3f", plan.Figures.Volume - greedy.Volume) + " m³" +
                      (priced ? "，価値 " + std::string(plan.Figures.Value >= greedy.Value ? "+" : "") +
                                    YenText(plan.Figures.Value - greedy.Value)
                              : std::string()));
    return s;
}

}  // namespace lumbrevia
