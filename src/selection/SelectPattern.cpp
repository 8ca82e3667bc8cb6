#include "selection/SelectPattern.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdint>

#include "core/Arith.h"
#include "core/Format.h"
#include "selection/Kakaku.h"

namespace lumbrevia {

namespace {

// The area of an outline around the origin that crosses the x axis twice.
Real sectionArea(const TDanmen& p)
{
    Real area = 0.0;
    for (std::size_t i = 1; i <= 36; ++i)
        area += std::fabs(p[i + 1].x - p[i].x) * (std::fabs(p[i].y) + std::fabs(p[i + 1].y)) / 2;
    return area;
}

using PatternSet = std::bitset<PatternCount>;

const char* const KanwaLabels[5] = {" 平角 ", " 回し ", " 心持 ", " 込み ", " 径級 "};

std::string yieldText(const YieldPair& y) { return Format(" 歩留り: %2.0f (%2.0f)%%", y.ofClass, y.ofMean); }

}  // namespace

YieldPair PatternYield(const TLog& log, const TZaishu& zaishu, const TPtn& pattern)
{
    const Real areaClass = static_cast<Real>(log.Keikyu) * log.Keikyu * Pi / 4 * 100;
    const Real areaMean =
        (sectionArea(log.Danmen[0]) + sectionArea(log.Danmen[static_cast<std::size_t>(log.LNum)])) / 2;
    Real memberArea = 0.0;
    for (int i = 0; i < pattern.BuzaiNum && i < MaxBuzai; ++i) {
        const TZaishuItem& z = zaishu[pattern.Buzai[static_cast<std::size_t>(i)].Zaishu];
        memberArea += z.t * z.b;
    }
    // A log whose diameter class or end sections have no area, or too little to divide by,
    // gives no meaningful yield: 0.
    auto percent = [memberArea](Real area) {
        const Real v = area > 0 ? memberArea / area * 100 : 0.0;
        return std::isfinite(v) ? v : 0.0;
    };
    YieldPair y;
    y.ofClass = percent(areaClass);
    y.ofMean = percent(areaMean);
    return y;
}

std::string EvaluateYield(const TLog& log, const TZaishu& zaishu, int ptnNo, TPatterns& patterns)
{
    TPtn& p = patterns.Pattern.at(static_cast<std::size_t>(ptnNo));
    const YieldPair y = PatternYield(log, zaishu, p);
    p.Budomari = y.ofClass;
    return yieldText(y);
}

SelectionResult SelectPattern(const TLog& log, const TPatterns& patterns, const TZaishu& zaishu,
                              const TJoken& j, bool orderByYield, const TPriceList* byValue)
{
    SelectionResult result;
    const int K = static_cast<int>(Trunc(log.KeiVAlw / 10 + 0.05));
    result.K = K;
    const int num = patterns.Num < PatternCount ? patterns.Num : PatternCount;

    PatternSet all, kei, yusen, komi, shin, maw;
    for (int i = 0; i < num; ++i) {
        const TPtn& ptn = patterns.Pattern[static_cast<std::size_t>(i)];
        const TJoken& p = ptn.Joken;
        const std::size_t b = static_cast<std::size_t>(i);
        all.set(b);
        if (ptn.Keikyu == K) kei.set(b);
        if (p.YusenZaishu == j.YusenZaishu) yusen.set(b);
        if (p.Komi == j.Komi) komi.set(b);
        if (p.Shinmochi == j.Shinmochi || (j.Shinmochi == 3 && p.Shinmochi > 0) || p.Shinmochi == 0) shin.set(b);
        if (p.Mawashi == j.Mawashi) maw.set(b);
    }
    PatternSet candidates = kei & yusen & komi & shin & maw;

    const std::string bare = " 緩和条件：";
    result.KanwaEdt = candidates.any() ? bare + " なし" : bare;
    for (int rank = 0; rank <= 4; ++rank) {
        for (int r = 0; r <= 4; ++r) {
            const TKanwaItem& item = patterns.Kanwa[static_cast<std::size_t>(r)];
            if (item.Rank != rank || item.Enabled != 1 || candidates.any()) continue;
            switch (r) {
            case 0:
                // Either flat-beam size, when a flat beam has priority; nothing at all otherwise.
                if (j.YusenZaishu <= 0) continue;
                for (int i = 0; i < num; ++i)
                    if (patterns.Pattern[static_cast<std::size_t>(i)].Joken.YusenZaishu > 0)
                        yusen.set(static_cast<std::size_t>(i));
                break;
            case 1: maw = all; break;
            case 2: shin = all; break;
            case 3: komi = all; break;
            case 4:
                for (int i = 0; i < num; ++i)
                    if (patterns.Pattern[static_cast<std::size_t>(i)].Keikyu == K - 1)
                        kei.set(static_cast<std::size_t>(i));
                break;
            }
            candidates = kei & yusen & komi & shin & maw;
            result.KanwaEdt += KanwaLabels[r];
        }
    }
    if (result.KanwaEdt == bare) result.KanwaEdt += " なし";

    // The candidate list is not cut at 30 entries: every suitable pattern can be ranked.
    std::vector<int>& list = result.Candidates;
    std::array<Real, PatternCount> yield{};
    for (int i = 0; i < num; ++i) {
        if (!candidates.test(static_cast<std::size_t>(i))) continue;
        list.push_back(i);
        const YieldPair y = PatternYield(log, zaishu, patterns.Pattern[static_cast<std::size_t>(i)]);
        yield[static_cast<std::size_t>(i)] = y.ofClass;
        result.BudomariEdt = yieldText(y);
    }
    const int n = static_cast<int>(list.size());
    result.PtnSelMax = n;
    result.PtnSelEnabled = n > 1;
    result.PtnSelPnl = "該当パターン数: " + std::to_string(n);
    if (n == 0) {
        result.BudomariEdt = "歩留り: ";
        result.Selected = NoPattern;
        return result;
    }

    if (byValue && n > 1) {
        // Ascending by the value in whole yen, then by index, as the yield's order below.
        std::vector<std::pair<std::int64_t, int>> keys;
        keys.reserve(list.size());
        for (int i : list)
            keys.push_back({ValueOf(log, zaishu, patterns.Pattern[static_cast<std::size_t>(i)], *byValue).Value, i});
        std::sort(keys.begin(), keys.end());
        for (int p = 0; p < n; ++p) list[static_cast<std::size_t>(p)] = keys[static_cast<std::size_t>(p)].second;
    } else if (orderByYield && n > 1) {
        // Ascending by the yield in tenths of a percent, cut towards zero, then by index: the
        // order of the key tenths * 1000 + index, kept as a pair so that no yield, however
        // large or negative, can overflow it or spill into the index.
        struct Key {
            std::int64_t tenths;
            int index;
            bool operator<(const Key& o) const { return tenths != o.tenths ? tenths < o.tenths : index < o.index; }
        };
        std::vector<Key> keys;
        keys.reserve(list.size());
        for (int i : list) keys.push_back({Trunc(yield[static_cast<std::size_t>(i)] * 10), i});
        for (int p = 0; p + 1 < n; ++p) {
            int m = p;
            for (int q = p + 1; q < n; ++q)
                if (keys[static_cast<std::size_t>(q)] < keys[static_cast<std::size_t>(m)]) m = q;
            std::swap(keys[static_cast<std::size_t>(p)], keys[static_cast<std::size_t>(m)]);
        }
        for (int p = 0; p < n; ++p) list[static_cast<std::size_t>(p)] = keys[static_cast<std::size_t>(p)].index;
    }

    // The rank counts from the end of the list; a rank outside 1..n shows the nearest end.
    int rank = patterns.SelectedNo;
    if (rank < 1) rank = 1;
    if (rank > n) rank = n;
    result.Selected = list[static_cast<std::size_t>(n - rank)];

    // Display order: rank 1 first.
    std::vector<int> display(list.rbegin(), list.rend());
    list = std::move(display);
    return result;
}

}  // namespace lumbrevia
