#include "optimisation/ColumnOptimiser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "core/Arith.h"
#include "optimisation/LayoutStates.h"
#include "optimisation/LineEvaluation.h"
#include "optimisation/LineProgramme.h"
#include "optimisation/RotatingSearch.h"

namespace lumbrevia {

namespace {

// A member's value in 1/4096 mm² at the best weight; −1 where the weights are none.
Real valueUnits(const TZaishu& zaishu, const std::array<Real, 3>& w, int kind)
{
    const Real most = std::max({w[0], w[1], w[2]});
    if (!(most > 0)) return -1.0;
    const TZaishuItem& z = zaishu[kind];
    return std::round(z.t * z.b * (w[static_cast<std::size_t>(kind)] / most) * 4096.0);
}

}  // namespace

Real ObjectiveArea(const TZaishu& zaishu, const LayoutRules& rules, int kind)
{
    const TZaishuItem& z = zaishu[kind];
    const Real area = z.t * z.b;
    if (!rules.Weights || kind < 0 || kind > 2) return area;
    const Real units = valueUnits(zaishu, *rules.Weights, kind);
    if (units < 0) return area;
    return (units * ObjectiveTies + (kind == rules.TieKind ? 1 : 0)) / 4096.0;
}

int TieKindOf(const TZaishu& zaishu, const std::array<Real, 3>& weights, int beam, Real room)
{
    if (beam < 1 || beam > 2) return -1;
    const Real uS = valueUnits(zaishu, weights, 0), uB = valueUnits(zaishu, weights, beam);
    if (uS < 0) return -1;
    const Real aS = zaishu[0].t * zaishu[0].b, aB = zaishu[beam].t * zaishu[beam].b;
    // Of equal value, nS·uS + nB·uB = nS'·uS + nB'·uB, the areas differ by (nB − nB')·(aB − aS·uB/uS):
    // more beams give more area where the beam earns less per mm² (uB·aS < uS·aB), fewer where more.
    const Real s = uB * aS, b = uS * aB;
    if (s == b) return -1;
    const int kind = s < b ? beam : 0;
    const Real a = kind == 0 ? aS : aB;
    if (!(a > 0) || room / a >= ObjectiveTies) return -1;
    return kind;
}

namespace {

// The exact search: every line read at its position, every change of line at its count.
class ExactSearch {
public:
    ExactSearch(const LayoutRegion& region, const TZaishu& zaishu, const LayoutRules& rules)
        : lines_(region, zaishu, rules, LineReading::AtPosition)
    {
    }

    // Per whole-layout state the best key, and the members of each.
    StateKeys Columns(std::array<std::vector<TBuzai>, States>* members)
    {
        LineChanges changes;
        for (int apart = 0; apart < 2; ++apart)
            for (int touch = 0; touch < 2; ++touch)
                changes[static_cast<std::size_t>(apart)][static_cast<std::size_t>(touch)] = lines_.ColumnChange(apart != 0);
        return ProgrammeOverColumns(lines_, changes, members);
    }

    // atLeast: layouts of less area need not be found (see OptimiseLayout). reach: where set,
    // only the most any first column position could reach with the rows of the rightmost one,
    // in the counted states, is worked out (−1 without a position; +∞ where a holder leaves no
    // such bound), and nothing else. members: filled only in the state ChooseState picks.
    StateKeys Rotating(std::array<std::vector<TBuzai>, States>* members, Real atLeast, Real* reach = nullptr,
                       const CountedStates& counted = {})
    {
        if (reach) *reach = -1.0;
        if (!lines_.Valid()) return {};
        if (reach && lines_.Holder() >= 0) {
            *reach = std::numeric_limits<Real>::infinity();
            return {};
        }
        LineChanges changes;
        for (int apart = 0; apart < 2; ++apart)
            for (int touch = 0; touch < 2; ++touch)
                changes[static_cast<std::size_t>(apart)][static_cast<std::size_t>(touch)] =
                    lines_.RowChange(touch != 0, apart != 0);
        RotatingSearch search(lines_, {changes, {lines_.FirstRow(true), lines_.FirstRow(false)}});
        RotatingSearch::Shared& sh = RotatingSearch::ThreadShared();
        search.Setup(sh, true);
        RotatingSearch::Found found;
        if (lines_.Holder() >= 0) {
            search.Exhaustive(sh, found);
        } else {
            search.SearchPositions(sh, found, reach, atLeast, counted);
            if (reach) return found.best;
        }
        if (members) search.Members(sh, found, *members);
        return found.best;
    }

private:
    LineEvaluator lines_;
};

struct Box {
    Real x0, x1, y0, y1;
};

Box boxOf(const TBuzai& m, const TZaishu& z)
{
    Real hx = z[m.Zaishu].t / 2, hy = z[m.Zaishu].b / 2;
    if (m.Muki == 1) std::swap(hx, hy);
    return {m.X - hx, m.X + hx, m.Y - hy, m.Y + hy};
}

Real distanceTo(const Box& b, Real x, Real y)
{
    const Real dx = std::max({b.x0 - x, 0.0, x - b.x1});
    const Real dy = std::max({b.y0 - y, 0.0, y - b.y1});
    return std::sqrt(dx * dx + dy * dy);
}

Real depthIn(const Box& b, Real x, Real y) { return std::min({x - b.x0, b.x1 - x, y - b.y0, b.y1 - y}); }

// No point strictly inside the box enlarged by margin on every side.
bool clearOfAll(const Box& b, const std::vector<TAxis>& points, Real margin)
{
    for (const TAxis& p : points)
        if (p.x > b.x0 - margin && p.x < b.x1 + margin && p.y > b.y0 - margin && p.y < b.y1 + margin) return false;
    return true;
}

// Whether members shifted by (dx, dy) still lie in the region and keep the pith rule.
bool validShift(const std::vector<TBuzai>& members, const TZaishu& z, const LayoutRegion& region,
                const LayoutRules& r, Real dx, Real dy)
{
    for (const TBuzai& m : members) {
        Box b = boxOf(m, z);
        b = {b.x0 + dx, b.x1 + dx, b.y0 + dy, b.y1 + dy};
        bool inside = false;
        for (const Interval& i : region.Column(b.x0, b.x1)) inside = inside || (i.lo <= b.y0 && b.y1 <= i.hi);
        if (!inside) return false;
        if (r.ClearOf && r.Shinmochi == 0) {
            if (m.Zaishu != r.ClearExempt && !clearOfAll(b, *r.ClearOf, r.PithMargin)) return false;
            continue;
        }
        const bool holds = depthIn(b, r.Pith.x, r.Pith.y) >= r.PithMargin;
        const bool clear = clearOfAll(b, {r.Pith}, r.PithMargin);
        if (!(clear || (holds && r.Shinmochi > 0))) return false;
    }
    return true;
}

// Of the shifts of a whole layout that keep it valid (its counts do not change), the one that
// centres its extent best on the pith, along x and then along y.
void centreLayout(std::vector<TBuzai>& members, const TZaishu& z, const LayoutRegion& region, const LayoutRules& r)
{
    if (members.empty()) return;
    for (int axis = 0; axis < 2; ++axis) {
        Real lo = std::numeric_limits<Real>::infinity(), hi = -lo;
        for (const TBuzai& m : members) {
            const Box b = boxOf(m, z);
            lo = std::min(lo, axis == 0 ? b.x0 : b.y0);
            hi = std::max(hi, axis == 0 ? b.x1 : b.y1);
        }
        const Real want = (axis == 0 ? r.Pith.x : r.Pith.y) - (lo + hi) / 2;
        const int steps = static_cast<int>(std::fabs(want) / r.Grid + 0.5);
        const int dir = want < 0 ? -1 : 1;
        int best = 0;
        for (int k = 1; k <= steps; ++k) {
            const Real d = dir * k * r.Grid;
            if (!validShift(members, z, region, r, axis == 0 ? d : 0.0, axis == 0 ? 0.0 : d)) break;
            best = k;
        }
        for (TBuzai& m : members) (axis == 0 ? m.X : m.Y) += dir * best * r.Grid;
    }
}


}  // namespace

LayoutResult OptimiseLayout(const LayoutRegion& region, const TZaishu& zaishu, const LayoutRules& rules, Real atLeast)
{
    LayoutResult result;
    ExactSearch search(region, zaishu, rules);
    std::array<std::vector<TBuzai>, States> members;
    const StateKeys keys = rules.Mawashi ? search.Rotating(&members, atLeast) : search.Columns(&members);
    const int s = ChooseState(keys, rules, false);
    if (s < 0) return result;
    result.Found = true;
    result.Members = members[static_cast<std::size_t>(s)];
    centreLayout(result.Members, zaishu, region, rules);
    result.Area = keys[static_cast<std::size_t>(s)].Area;
    result.HasPriority = rules.Yusen == 0 ? true : (s & HasBeam) != 0;
    result.Counts = CountOf(zaishu, result.Members, rules.Mawashi);
    return result;
}

Real RotatingReach(const LayoutRegion& region, const TZaishu& zaishu, const LayoutRules& rules, bool needBeam)
{
    ExactSearch search(region, zaishu, rules);
    Real reach = -1.0;
    search.Rotating(nullptr, -1.0, &reach, CapStates(rules, needBeam));
    return reach;
}

LayoutKey KeyOf(const LayoutResult& r)
{
    if (!r.Found) return {};
    return {r.Area, r.Counts.SawCuts + r.Counts.ExtraCuts, r.Counts.Turns};
}

Real PithReach(const std::vector<TBuzai>& members, const TZaishu& zaishu, TAxis pith, Real margin, Real angle,
               Real limit)
{
    std::vector<Box> boxes;
    for (const TBuzai& m : members) boxes.push_back(boxOf(m, zaishu));
    // The holder: the member the pith lies in.
    int holder = -1;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (depthIn(boxes[i], pith.x, pith.y) > 0) holder = static_cast<int>(i);
    const Real c = std::cos(angle), s = std::sin(angle);
    Real reach = 0.0;
    for (int step = 1;; ++step) {
        const Real d = step * 0.25;
        if (d > limit) break;
        const Real x = pith.x + d * c, y = pith.y + d * s;
        bool ok = true;
        if (holder >= 0) ok = depthIn(boxes[static_cast<std::size_t>(holder)], x, y) > 0;
        else
            for (const Box& b : boxes) ok = ok && distanceTo(b, x, y) >= margin;
        if (!ok) break;
        reach = d;
    }
    return reach;
}

Real PithDirection(const std::vector<TBuzai>& members, const TZaishu& zaishu, TAxis pith, Real margin)
{
    static const int degrees[8] = {90, 270, 0, 180, 45, 135, 225, 315};
    Real best = -1.0, dir = Pi / 2;
    for (int d : degrees) {
        const Real a = d / 180.0 * Pi;
        const Real reach = PithReach(members, zaishu, pith, margin, a, 200.0);
        if (reach > best) {
            best = reach;
            dir = a;
        }
    }
    return dir;
}


}  // namespace lumbrevia
