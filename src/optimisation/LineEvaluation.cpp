#include "optimisation/LineEvaluation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "core/Arith.h"
#include "optimisation/BoundSearch.h"

namespace lumbrevia {

namespace {

int runState(const Run& r) { return (r.ns > 0 ? HasSquare : 0) | (r.nb > 0 ? HasBeam : 0); }

LayoutKey difference(const SawCounts& a, const SawCounts& b)
{
    return {0.0, (a.SawCuts + a.ExtraCuts) - (b.SawCuts + b.ExtraCuts), a.Turns - b.Turns};
}

}  // namespace


LineKeys KeysOf(const LineTable& table, bool packed)
{
    LineKeys k(packed);
    for (std::size_t s = 0; s < States; ++s) {
        if (packed) k.packed[s] = Pack(table[s].key);
        else k.key[s] = table[s].key;
        k.touches[s] = table[s].touchesLimit;
        k.any = k.any || table[s].key.Valid();
    }
    return k;
}

LineEvaluator::LineEvaluator(const LayoutRegion& region, const TZaishu& zaishu, const LayoutRules& rules,
                             LineReading reading)
    : region_(region),
      z_(zaishu),
      r_(rules),
      withinStep_(reading != LineReading::AtPosition),
      squaresAnywhere_(reading == LineReading::WithinStepSquaresAnywhere)
{
    g_ = rules.Grid;
    beam_ = rules.Yusen > 0 ? rules.Yusen : -1;
    squares_ = rules.Yusen == 0 || rules.Komi == 1;
    holder_ = rules.Shinmochi == 1 ? 0 : rules.Shinmochi == 2 ? rules.Yusen : -1;
    if (rules.ClearOf && rules.Shinmochi == 0 && rules.ClearExempt >= 0 &&
        ((rules.ClearExempt == 0 && (rules.Yusen == 0 || rules.Komi == 1)) ||
         (rules.ClearExempt > 0 && rules.ClearExempt == rules.Yusen)))
        crossKind_ = rules.ClearExempt;
    if (rules.ClearOf) {
        clearByX_ = clearByY_ = *rules.ClearOf;
        std::sort(clearByX_.begin(), clearByX_.end(), [](const TAxis& a, const TAxis& b) { return a.x < b.x; });
        std::sort(clearByY_.begin(), clearByY_.end(), [](const TAxis& a, const TAxis& b) { return a.y < b.y; });
    }
    valid_ = !(rules.Shinmochi == 1 && !squares_) && !(rules.Shinmochi == 2 && beam_ < 0);
    const TZaishuItem& s = zaishu[0];
    t_ = s.t;
    ts_ = s.ts;
    kerf_ = s.ts - s.t;
    for (int k : {0, beam_}) {
        if (k < 0) continue;
        const TZaishuItem& m = zaishu[k];
        if (m.t != t_ || m.ts != ts_ || m.bs - m.b != kerf_)
            throw std::invalid_argument("column layouts need kinds of one width, pitch and kerf");
    }
    const Real steps = ts_ / g_;
    if (steps != std::floor(steps)) throw std::invalid_argument("the pitch must be a whole number of grid steps");
    pitchSteps_ = static_cast<int>(steps);
    states_ = holder_ >= 0 ? States : HasHolder;
    auto sixtyFourths = [](Real v) { return v * 64 == std::floor(v * 64) && std::fabs(v) < 65536; };
    exact_ = sixtyFourths(t_) && sixtyFourths(ts_) && sixtyFourths(kerf_) && sixtyFourths(g_);
    for (int k : {0, beam_})
        if (k >= 0) exact_ = exact_ && sixtyFourths(zaishu[k].b) && sixtyFourths(zaishu[k].bs);
    buildRunTable();
    buildTransitions();
    // A layout holds at most as many members as the region's box holds of the smallest,
    // and each adds at most 8 cuts and 3 turns to the 4 and 3 of the first.
    const Real box = (region_.MaxX() - region_.MinX()) * (region_.MaxY() - region_.MinY());
    const Real most = std::floor(box / (t_ * z_[0].b)) + 1;
    // What a member counts for per mm² of its section (above 1 by value, ObjectiveArea).
    Real dense = ObjectiveArea(z_, r_, 0) / (t_ * z_[0].b);
    if (beam_ >= 0) dense = std::max(dense, ObjectiveArea(z_, r_, beam_) / (t_ * z_[beam_].b));
    packed_ = exact_ && 4 + 8 * most < PackedCounts && 3 + 3 * most < PackedCounts &&
              box * std::max(1.0, dense) < Real{1 << 30};
}

void LineEvaluator::buildRunTable()
{
    const Real span = std::max(region_.MaxX() - region_.MinX(), region_.MaxY() - region_.MinY());
    const int n = static_cast<int>(span / g_) + 2;
    runTable_.assign(static_cast<std::size_t>(n), {});
    const Real bsS = z_[0].bs, aS = ObjectiveArea(z_, r_, 0);
    const Real bsB = beam_ >= 0 ? z_[beam_].bs : 0, aB = beam_ >= 0 ? ObjectiveArea(z_, r_, beam_) : 0;
    const int maxB = beam_ >= 0 ? static_cast<int>((span + kerf_) / bsB) : 0;
    const int maxS = squares_ ? static_cast<int>((span + kerf_) / bsS) : 0;
    for (auto& e : runTable_) e[0] = {0.0, {}};
    for (int nb = 0; nb <= maxB; ++nb) {
        for (int ns = 0; ns <= maxS; ++ns) {
            if (nb + ns == 0) continue;
            const Real need = nb * bsB + ns * bsS - kerf_;
            if (need > span) continue;
            const int from = static_cast<int>(std::ceil(need / g_));
            const Real area = nb * aB + ns * aS;
            const Run run{nb, ns};
            const int st = runState(run);
            for (int i = from; i < n; ++i) {
                RunEntry& e = runTable_[static_cast<std::size_t>(i)][static_cast<std::size_t>(st)];
                if (area > e.area || (area == e.area && run.count() < e.run.count())) e = {area, run};
            }
        }
    }
    runClass_.assign(runTable_.size(), 0);
    for (std::size_t i = 1; i < runTable_.size(); ++i) {
        bool same = true;
        for (std::size_t st = 0; st < 4; ++st) {
            const RunEntry& a = runTable_[i][st];
            const RunEntry& b = runTable_[i - 1][st];
            same = same && a.area == b.area && a.run.nb == b.run.nb && a.run.ns == b.run.ns;
        }
        runClass_[i] = runClass_[i - 1] + (same ? 0 : 1);
    }
}

const std::array<RunEntry, 4> LineEvaluator::NoRuns = {RunEntry{0.0, {}}, RunEntry{}, RunEntry{}, RunEntry{}};

// The count of a few members as the saw line would cut them.
SawCounts CountOf(const TZaishu& z, const std::vector<TBuzai>& members, int mawashi)
{
    thread_local std::unique_ptr<TPatterns> patterns = std::make_unique<TPatterns>();
    TPtn& p = patterns->Pattern[0];
    p.Joken.Mawashi = mawashi;
    p.BuzaiNum = static_cast<int>(std::min<std::size_t>(members.size(), MaxBuzai));
    for (int i = 0; i < p.BuzaiNum; ++i) p.Buzai[static_cast<std::size_t>(i)] = members[static_cast<std::size_t>(i)];
    return CountSawCuts(*patterns, z, 0);
}


void LineEvaluator::buildTransitions()
{
    const Real b0 = z_[0].b;
    for (int apart = 0; apart < 2; ++apart) {
        const Real dx = ts_ + (apart ? g_ : 0.0);
        const std::vector<TBuzai> one = {{0, 0, 0.0, 0.0}};
        const std::vector<TBuzai> two = {{0, 0, 0.0, 0.0}, {0, 0, -dx, 0.0}};
        columnChange_[apart] = difference(CountOf(z_, two, 0), CountOf(z_, one, 0));
        // A first row member packed against the first column, or further left.
        const Real xr = -(t_ / 2 + kerf_ + b0 / 2) - (apart ? g_ : 0.0);
        const std::vector<TBuzai> col = {{0, 0, 0.0, 0.0}};
        const std::vector<TBuzai> colRow = {{0, 0, 0.0, 0.0}, {0, 1, xr, 0.0}};
        firstRow_[apart] = difference(CountOf(z_, colRow, 1), CountOf(z_, col, 1));
    }
    for (int touch = 0; touch < 2; ++touch) {
        for (int apart = 0; apart < 2; ++apart) {
            const Real xr = -(t_ / 2 + kerf_ + b0 / 2);
            const Real x2 = touch ? xr : xr - g_;
            const Real dy = ts_ + (apart ? g_ : 0.0);
            const std::vector<TBuzai> a = {{0, 0, 0.0, 0.0}, {0, 1, xr, 0.0}};
            const std::vector<TBuzai> b = {{0, 0, 0.0, 0.0}, {0, 1, xr, 0.0}, {0, 1, x2, -dy}};
            rowChange_[touch][apart] = difference(CountOf(z_, b, 1), CountOf(z_, a, 1));
        }
    }
}

// Members of a plan along its line, from the high end: (position along the line, kind).
std::vector<std::pair<Real, int>> LineEvaluator::MembersOf(const LinePlan& plan) const
{
    std::vector<std::pair<Real, int>> out;
    MembersInto(plan, out);
    return out;
}

void LineEvaluator::MembersInto(const LinePlan& plan, std::vector<std::pair<Real, int>>& out) const
{
    out.clear();
    auto placeRun = [&](const Part& p, const Run& run) {
        if (run.count() == 0) return;
        // Alternate the kinds, the more numerous first, so that few like members touch. The
        // kinds are laid down first (their positions filled in below), the run's length summed
        // in the same order.
        const std::size_t first = out.size();
        Real length = -kerf_;
        int nb = run.nb, ns = run.ns, last = -2;
        while (nb + ns > 0) {
            int k;
            if (nb > 0 && ns > 0) k = (last == beam_) ? 0 : (last == 0 ? beam_ : (nb >= ns ? beam_ : 0));
            else k = nb > 0 ? beam_ : 0;
            if (k == beam_) --nb;
            else --ns;
            out.emplace_back(0.0, k);
            last = k;
        }
        for (std::size_t j = first; j < out.size(); ++j) length += z_[out[j].second].bs;
        Real top;
        if (p.align > 0) top = p.hi;
        else if (p.align < 0) top = p.lo + length;
        else top = p.lo + FloorGrid((p.hi - p.lo - length) / 2, g_) + length;
        for (std::size_t j = first; j < out.size(); ++j) {
            const int k = out[j].second;
            const Real c = top - z_[k].b / 2;
            out[j].first = c;
            top = c - z_[k].b / 2 - kerf_;
        }
    };
    for (int i = 0; i < plan.parts; ++i) {
        if (plan.holderAfterPart == i) out.emplace_back(plan.holderAt, plan.holderKind);
        placeRun(plan.part[static_cast<std::size_t>(i)], plan.run[static_cast<std::size_t>(i)]);
    }
    if (plan.holderAfterPart == plan.parts && plan.holderKind >= 0) out.emplace_back(plan.holderAt, plan.holderKind);
}

// The cuts inside one line, from the count of the line alone: they depend only on the kinds in
// order and on which neighbours touch.
LayoutKey LineEvaluator::InsideCost(const std::vector<std::pair<Real, int>>& along, LineKind kind)
{
    std::vector<std::int64_t>& signature = signatureScratch_;
    signature.clear();
    signature.push_back(static_cast<int>(kind));
    for (std::size_t i = 0; i < along.size(); ++i) {
        signature.push_back(along[i].second);
        if (i > 0) {
            const Real step = along[i - 1].first - along[i].first;
            const Real pitch = (z_[along[i - 1].second].bs + z_[along[i].second].bs) / 2;
            signature.push_back(step > pitch ? 1 : 0);
        }
    }
    const auto found = costCache_.find(signature);
    if (found != costCache_.end()) return found->second;
    LayoutKey cost;
    if (kind == LineKind::Row) {
        std::vector<TBuzai> m = {{0, 0, 1e5, 0.0}};
        for (const auto& a : along) m.push_back({a.second, 1, a.first, 0.0});
        std::vector<TBuzai> first(m.begin(), m.begin() + 2);
        cost = difference(CountOf(z_, m, 1), CountOf(z_, first, 1));
    } else {
        std::vector<TBuzai> m;
        for (const auto& a : along) m.push_back({a.second, 0, 0.0, a.first});
        const int maw = kind == LineKind::FirstColumn ? 1 : 0;
        cost = difference(CountOf(z_, m, maw), CountOf(z_, {m.front()}, maw));
    }
    cost.Area = 0.0;
    costCache_.emplace(signature, cost);
    return cost;
}

// Best content per state of a set of parts, plus the holder when holderAfter ≥ 0.
void LineEvaluator::combineParts(const std::vector<Part>& parts, int holderAfter, Real holderAt, LineTable& table,
                                 int kinds)
{
    // Two rounds of accumulations, the last and the next, kept by the evaluator. Of an
    // accumulation only the runs of the parts taken so far are ever read, and of one without
    // area (below 0) nothing but its area, so a round is cleared by its areas alone.
    std::array<Acc, 4>* acc = &accRounds_[0];
    std::array<Acc, 4>* next = &accRounds_[1];
    for (Acc& d : *acc) d.area = -1.0;
    (*acc)[0].area = 0.0;
    (*acc)[0].members = 0;
    std::array<RunEntry, 4> block{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].block > 0) {
            // A block across the piths: its members, of the one kind, and no other choice.
            const int k = parts[i].block;
            block = {};
            const std::size_t bit = crossKind_ == 0 ? HasSquare : HasBeam;
            block[bit].area = k * ObjectiveArea(z_, r_, crossKind_);
            if (crossKind_ == 0) block[bit].run.ns = k;
            else block[bit].run.nb = k;
        }
        const auto& runs = parts[i].block > 0 ? block : runsFor(parts[i].hi - parts[i].lo);
        for (Acc& d : *next) d.area = -1.0;
        for (int a = 0; a < 4; ++a) {
            if ((*acc)[static_cast<std::size_t>(a)].area < 0) continue;
            const Acc& from = (*acc)[static_cast<std::size_t>(a)];
            for (int b = 0; b < 4; ++b) {
                const RunEntry& e = runs[static_cast<std::size_t>(b)];
                if (e.area < 0 || (b & ~kinds) != 0) continue;
                // The accumulation is copied only where it wins.
                const Real area = from.area + e.area;
                const int members = from.members + e.run.count();
                Acc& d = (*next)[static_cast<std::size_t>(a | b)];
                if (area > d.area || (area == d.area && members < d.members)) {
                    d = from;
                    d.area = area;
                    d.members = members;
                    d.run[i] = e.run;
                }
            }
        }
        std::swap(acc, next);
    }
    const int hk = holder_;
    const int holderBits = holderAfter >= 0 ? (HasHolder | (hk == 0 ? HasSquare : HasBeam)) : 0;
    const Real holderArea = holderAfter >= 0 ? ObjectiveArea(z_, r_, hk) : 0.0;
    for (int a = 0; a < 4; ++a) {
        const Acc& c = (*acc)[static_cast<std::size_t>(a)];
        if (c.area < 0) continue;
        const int st = a | holderBits;
        const int members = c.members + (holderAfter >= 0 ? 1 : 0);
        if (members == 0) continue;
        LinePlan& cur = table[static_cast<std::size_t>(st)];
        const Real area = c.area + holderArea;
        if (cur.key.Valid() && (area < cur.key.Area || (area == cur.key.Area && members >= cur.members))) continue;
        // Every field a plan's readers look at is written (parts and runs up to its count).
        LinePlan& p = cur;
        p.key = {area, 0, 0};
        p.holderKind = holderAfter >= 0 ? hk : -1;
        p.holderAt = holderAt;
        p.holderAfterPart = holderAfter;
        p.parts = static_cast<int>(parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            p.part[i] = parts[i];
            p.run[i] = c.run[i];
        }
        p.members = members;
        p.touchesLimit = false;
    }
}

// The stretches along a line (merged, ascending, ends on the grid) in which a member would hold
// a pith of ClearOf within the margin: a member may end at pv − m or begin at pv + m, no nearer.
const std::vector<Interval>& LineEvaluator::pithZones(Real a0, Real a1, bool row) const
{
    ZoneCache& cache = zoneCache_[row ? 1 : 0];
    // clearOfPiths and crossPiths ask for one line's band in turn.
    if (cache.asked && std::bit_cast<std::uint64_t>(cache.a0) == std::bit_cast<std::uint64_t>(a0) &&
        std::bit_cast<std::uint64_t>(cache.a1) == std::bit_cast<std::uint64_t>(a1))
        return cache.zones;
    cache.asked = true;
    cache.a0 = a0;
    cache.a1 = a1;
    const Real m = r_.PithMargin;
    const std::vector<TAxis>& points = row ? clearByY_ : clearByX_;
    // The points that count are those with a0 − m < pu < a1 + m, a run of the sorted list;
    // neighbouring lines mostly share it, and the zones with it.
    // Both ends are found by stepping from where the last line's were (lines come in order,
    // a quarter millimetre apart): the same partition points as binary searches of the sorted
    // coordinates, from = the first with a0 − m < pu, to = the first from there with pu ≥ a1 + m.
    const auto coord = [&](std::ptrdiff_t i) { return row ? points[static_cast<std::size_t>(i)].y : points[static_cast<std::size_t>(i)].x; };
    const auto n = static_cast<std::ptrdiff_t>(points.size());
    const Real lowKey = a0 - m, highKey = a1 + m;
    std::ptrdiff_t first = std::clamp<std::ptrdiff_t>(cache.first, 0, n);
    while (first < n && !(lowKey < coord(first))) ++first;
    while (first > 0 && lowKey < coord(first - 1)) --first;
    std::ptrdiff_t last = std::clamp<std::ptrdiff_t>(cache.last, first, n);
    while (last < n && coord(last) < highKey) ++last;
    while (last > first && !(coord(last - 1) < highKey)) --last;
    const auto from = points.begin() + first, to = points.begin() + last;
    if (cache.first == first && cache.last == last) return cache.zones;
    cache.first = first;
    cache.last = last;
    std::vector<Interval>& cut = cache.cut;
    cut.clear();
    for (auto it = from; it != to; ++it) {
        const Real pv = row ? it->x : it->y;
        cut.push_back(withinStep_ ? Interval{pv - m, pv + m} : Interval{FloorGrid(pv - m, g_), CeilGrid(pv + m, g_)});
    }
    std::sort(cut.begin(), cut.end(), [](const Interval& a, const Interval& b) { return a.lo < b.lo; });
    std::vector<Interval>& merged = cache.zones;
    merged.clear();
    for (const Interval& c : cut) {
        if (!merged.empty() && c.lo <= merged.back().hi) merged.back().hi = std::max(merged.back().hi, c.hi);
        else merged.push_back(c);
    }
    return merged;
}

// The pieces of a stretch outside the zones, from the high end, those that can hold a member.
void LineEvaluator::cutInto(const Interval& s, const std::vector<Interval>& zones, int align, std::vector<Part>& out) const
{
    Real hi = s.hi;
    for (auto c = zones.rbegin(); c != zones.rend(); ++c) {
        if (c->lo >= hi) continue;
        if (c->hi <= s.lo) break;
        if (hi - c->hi >= t_) out.push_back({c->hi, hi, align});
        hi = c->lo;
    }
    if (hi - s.lo >= t_) out.push_back({s.lo, hi, align});
}

// The stretches of a line (from the high end) with the zones of the piths cut out. Stretches
// that still hold more parts than a line plan keeps are dropped whole.
const std::vector<Part>& LineEvaluator::clearOfPiths(const std::vector<Interval>& clipped, Real a0, Real a1, int align,
                                                 std::vector<Part>& parts) const
{
    const std::vector<Interval>& zones = pithZones(a0, a1, align > 0);
    parts.clear();
    for (auto it = clipped.rbegin(); it != clipped.rend(); ++it) cutInto(*it, zones, align, parts);
    if (parts.size() > 6) parts.clear();
    return parts;
}

// A block of members of the exempt kind (one or more, packed a pitch apart) anywhere in a
// stretch that a zone cuts, the rest of the line cut as before. Of the block's positions only
// those where the part below it first holds a run of some length are tried (and the lowest):
// from any other position the block can move down to the last such one without losing
// anything below it, and what lies above it only gains.
void LineEvaluator::crossPiths(const std::vector<Interval>& clipped, Real a0, Real a1, int align, LineTable& table)
{
    const std::vector<Interval>& zones = pithZones(a0, a1, align > 0);
    if (zones.empty()) return;
    const Real bh = z_[crossKind_].b, bsC = z_[crossKind_].bs;
    const Real bsS = z_[0].bs, bsB = beam_ >= 0 ? z_[beam_].bs : 0;
    for (std::size_t n = 0; n < clipped.size(); ++n) {
        const Interval& i = clipped[n];
        bool cut = false;
        for (const Interval& c : zones) cut = cut || (c.lo < i.hi && c.hi > i.lo);
        if (!cut) continue;
        const Real wLo = CeilGrid(i.lo + bh / 2, g_), wHi = FloorGrid(i.hi - bh / 2, g_);
        if (wLo > wHi) continue;
        std::vector<Real> starts = {i.lo};
        for (const Interval& c : zones)
            if (c.hi > i.lo && c.hi < i.hi) starts.push_back(c.hi);
        std::vector<Real> at = {wLo};
        const int maxB = beam_ >= 0 ? static_cast<int>((i.hi - i.lo) / bsB) + 1 : 0;
        const int maxS = squares_ ? static_cast<int>((i.hi - i.lo) / bsS) + 1 : 0;
        for (Real s0 : starts)
            for (int nb = 0; nb <= maxB; ++nb)
                for (int ns = 0; ns <= maxS; ++ns) {
                    const Real w = CeilGrid(s0 + nb * bsB + ns * bsS + bh / 2, g_);
                    if (w >= wLo && w <= wHi) at.push_back(w);
                }
        std::sort(at.begin(), at.end());
        at.erase(std::unique(at.begin(), at.end()), at.end());
        std::vector<Part> parts;
        for (Real w : at) {
            // w: the centre of the block's lowest member; count members up to the stretch's top.
            for (int count = 1; w + (count - 1) * bsC <= wHi; ++count) {
                const Real top = w + (count - 1) * bsC + bh / 2;
                parts.clear();
                for (std::size_t k = clipped.size(); k-- > n + 1;) cutInto(clipped[k], zones, align, parts);
                cutInto({top + kerf_, i.hi}, zones, align, parts);
                parts.push_back({w - bh / 2, top, -1, count});
                cutInto({i.lo, w - bh / 2 - kerf_}, zones, align, parts);
                for (std::size_t k = n; k-- > 0;) cutInto(clipped[k], zones, align, parts);
                if (parts.size() <= 6) combineParts(parts, -1, 0.0, table);
            }
        }
    }
}

// Within a step the line's stretches are those every position of the step has or more, its
// zones those every position has or fewer, and positions along it are continuous. Take any line
// of the step with one block, as the exact search places one: the block stands in one stretch,
// and the members below it, in the part of that stretch below, fill pieces of it outside the
// zones. Move the block down until it stands a kerf above the run of the highest such piece
// (or at the piece's low end, where it holds nothing; or at the stretch's low end): nothing below
// is lost, and the part above only grows, its pieces holding what they held. So the block need
// only be tried with its low end at a piece's start (the stretch's low end, or a zone's high
// end) plus the length of some mix of the kinds, with every count that fits above. The parts
// at the block's two ends are taken a micrometre generous, against the rounding of those sums;
// where more than six parts result, the two neighbours closest together are taken as one part
// (which holds what both did) until six are left, so no line is dropped.
bool LineEvaluator::crossPithsWithinStep(const std::vector<Interval>& clipped, Real a0, Real a1, int align,
                                         LineTable& table)
{
    const std::vector<Interval>& zones = pithZones(a0, a1, align > 0);
    if (zones.empty()) return false;
    constexpr Real slack = 1e-6;
    const Real bh = z_[crossKind_].b, bsC = z_[crossKind_].bs;
    const Real bsS = z_[0].bs, bsB = beam_ >= 0 ? z_[beam_].bs : 0;
    bool atTop = false;
    std::vector<Real> lows;
    std::vector<Part>& parts = wholeScratch_;
    for (std::size_t n = 0; n < clipped.size(); ++n) {
        const Interval& i = clipped[n];
        bool cut = false;
        for (const Interval& c : zones) cut = cut || (c.lo < i.hi && c.hi > i.lo);
        // A stretch no zone cuts holds the block as any other members: the line as cut holds it.
        if (!cut || i.hi - i.lo + slack < bh) continue;
        lows.clear();
        const int maxB = beam_ >= 0 ? static_cast<int>((i.hi - i.lo) / bsB) + 1 : 0;
        const int maxS = squares_ ? static_cast<int>((i.hi - i.lo) / bsS) + 1 : 0;
        // From a piece's start s0, the mixes that fit in the piece (up to the next zone): the
        // block stands a kerf above one of them, or at s0 itself.
        auto startAt = [&](Real s0) {
            Real end = i.hi;
            for (const Interval& c : zones) {
                if (c.lo <= s0 && c.hi > s0) end = s0;  // no piece starts inside a zone
                else if (c.lo > s0) end = std::min(end, c.lo);
            }
            for (int nb = 0; nb <= maxB; ++nb)
                for (int ns = 0; ns <= maxS; ++ns) {
                    const Real low = s0 + nb * bsB + ns * bsS;
                    if (nb + ns > 0 && low - kerf_ > end + slack) break;
                    if (low + bh <= i.hi + slack) lows.push_back(low);
                }
        };
        startAt(i.lo);
        for (const Interval& c : zones)
            if (c.hi > i.lo && c.hi < i.hi) startAt(c.hi);
        std::sort(lows.begin(), lows.end());
        lows.erase(std::unique(lows.begin(), lows.end()), lows.end());
        for (Real low : lows) {
            for (int count = 1; low + count * bsC - kerf_ <= i.hi + slack; ++count) {
                const Real top = low + count * bsC - kerf_;
                parts.clear();
                for (std::size_t k = clipped.size(); k-- > n + 1;) cutInto(clipped[k], zones, align, parts);
                cutInto({top + kerf_ - slack, i.hi}, zones, align, parts);
                const std::size_t block = parts.size();
                parts.push_back({low, top, -1, count});
                cutInto({i.lo, low - kerf_ + slack}, zones, align, parts);
                for (std::size_t k = n; k-- > 0;) cutInto(clipped[k], zones, align, parts);
                while (parts.size() > 6) {
                    std::size_t at = parts.size();
                    Real gap = std::numeric_limits<Real>::infinity();
                    for (std::size_t j = 0; j + 1 < parts.size(); ++j) {
                        if (j == block || j + 1 == block) continue;
                        if (parts[j].lo - parts[j + 1].hi < gap) {
                            gap = parts[j].lo - parts[j + 1].hi;
                            at = j;
                        }
                    }
                    if (at == parts.size()) break;  // cannot happen: six parts besides the block
                    parts[at].lo = parts[at + 1].lo;
                    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(at) + 1);
                }
                combineParts(parts, -1, 0.0, table);
                if (n + 1 == clipped.size()) atTop = true;
            }
        }
    }
    return atTop;
}

void LineEvaluator::clipBand(const std::vector<Interval>& band, Real limit, std::vector<Interval>& clipped) const
{
    const Real lim = withinStep_ ? limit + g_ : limit;
    clipped.clear();
    for (Interval i : band) {
        i.hi = std::min(i.hi, lim);
        if (!withinStep_) {
            i.lo = CeilGrid(i.lo, g_);
            i.hi = FloorGrid(i.hi, g_);
            if (!clipped.empty()) i.lo = std::max(i.lo, CeilGrid(clipped.back().hi + kerf_, g_));
        }
        if (i.hi - i.lo >= t_) clipped.push_back(i);  // no member is shorter than it is wide
    }
}

void LineEvaluator::pithCut(const std::vector<Interval>& clipped, Real a0, Real a1, int align,
                        std::vector<Part>& parts) const
{
    const Real m = r_.PithMargin;
    const bool row = align > 0;
    const Real pu = row ? r_.Pith.y : r_.Pith.x;
    const Real pv = row ? r_.Pith.x : r_.Pith.y;
    const Real du = std::max({a0 - pu, pu - a1, 0.0});
    const bool nearPith = du < m;
    // The member's rectangle enlarged by the margin holds the pith wherever the line's band
    // comes within the margin of it and the member within the margin along the line.
    const Real e = nearPith ? m : 0.0;
    parts.clear();
    for (auto it = clipped.rbegin(); it != clipped.rend(); ++it) {
        const Interval& i = *it;
        if (!nearPith || i.hi <= pv - e || i.lo >= pv + e) {
            parts.push_back({i.lo, i.hi, align});
            continue;
        }
        Real upLo = pv + e, downHi = pv - e;
        if (!withinStep_) {
            upLo = CeilGrid(std::max(pv + e, pv - e + kerf_), g_);
            downHi = FloorGrid(downHi, g_);
        }
        if (i.hi > upLo) parts.push_back({upLo, i.hi, align});
        if (downHi > i.lo) parts.push_back({i.lo, downHi, align});
    }
}

bool LineEvaluator::plainParts(Real u, LineKind kind, const std::vector<Interval>& clipped, std::vector<Part>& parts)
{
    const bool row = kind == LineKind::Row;
    const auto [a0, a1] = BandAt(u);
    const int align = row ? 1 : 0;
    if (holder_ >= 0) return false;
    if (r_.ClearOf && r_.Shinmochi == 0) {
        if (crossKind_ >= 0 && !pithZones(a0, a1, row).empty()) return false;
        clearOfPiths(clipped, a0, a1, align, parts);
    } else {
        pithCut(clipped, a0, a1, align, parts);
    }
    return true;
}

LinePrint LineEvaluator::PrintOf(Real u, LineKind kind, Real limit, const std::vector<Interval>& band)
{
    LinePrint print;
    std::vector<Interval>& clipped = clippedScratch_;
    clipBand(band, limit, clipped);
    if (clipped.empty()) {
        print.plain = true;  // no plan in any state
        return print;
    }
    std::vector<Part>& parts = partsScratch_;
    if (!plainParts(u, kind, clipped, parts)) return print;
    print.plain = true;
    // A line cut into more than six parts has no plan, as one without any.
    if (parts.size() > 6) return print;
    // Parts more than a kerf apart: members of neighbouring parts never count as touching.
    for (std::size_t i = 1; i < parts.size(); ++i)
        if (!(parts[i - 1].lo - parts[i].hi > kerf_)) {
            print.plain = false;
            return print;
        }
    print.parts = static_cast<int>(parts.size());
    print.top = kind == LineKind::Row && !parts.empty() && reachesLimit(parts[0].hi, limit);
    for (std::size_t i = 0; i < parts.size(); ++i) print.runs[i] = &runsFor(parts[i].hi - parts[i].lo);
    return print;
}

void LineEvaluator::NumberPrint(LinePrint& p) const
{
    p.numbered = false;
    if (!p.plain) return;
    std::uint64_t number = static_cast<std::uint64_t>(p.parts) | (p.top ? 8u : 0u);
    for (int i = 0; i < p.parts; ++i) {
        const std::size_t at = static_cast<std::size_t>(p.runs[static_cast<std::size_t>(i)] - runTable_.data());
        if (at >= runClass_.size() || runClass_[at] > 0xff) return;
        number |= static_cast<std::uint64_t>(runClass_[at]) << (4 + 8 * i);
    }
    p.number = number;
    p.numbered = true;
}

void LineEvaluator::StretchesOf(Real u, const std::vector<Interval>& band, RowStretches& out)
{
    // The bound's rows hold nothing but what their parts' runs give (areas, the fewest counts,
    // whether the highest part reaches the limit): a print tells them too.
    out.known = holder_ < 0 && r_.ClearOf && r_.Shinmochi == 0;
    if (!out.known) return;
    std::vector<Interval>& clipped = clippedScratch_;
    clipBand(band, std::numeric_limits<Real>::infinity(), clipped);
    out.none = clipped.empty();
    out.pieces.clear();
    out.closeFrom.clear();
    if (out.none) return;
    out.lowest = clipped.front().lo;
    const auto [a0, a1] = BandAt(u);
    const std::vector<Interval>& zones = pithZones(a0, a1, true);
    out.crossing = crossKind_ >= 0 && !zones.empty();
    if (out.crossing) return;
    for (auto it = clipped.rbegin(); it != clipped.rend(); ++it) cutInto(*it, zones, 1, out.pieces);
    const std::size_t n = out.pieces.size();
    out.closeFrom.assign(n + 1, 0);
    for (std::size_t k = n - std::min<std::size_t>(n, 1); k-- > 0;)
        out.closeFrom[k] = out.closeFrom[k + 1] || !(out.pieces[k].lo - out.pieces[k + 1].hi > kerf_);
}

// As linePrint under the limit: the stretches under a limit are the row's stretches, each
// clipped to the limit on the grid (for the bound a step beyond it), those still long enough
// kept (only the highest ones are clipped: every stretch lies below the one above it).
LinePrint LineEvaluator::RowPrintAt(const RowStretches& s, Real limit) const
{
    LinePrint print;
    const Real top = rowTop(limit);
    if (s.none || top - s.lowest < t_) {
        print.plain = true;  // no stretch under the limit: no plan in any state
        return print;
    }
    if (s.crossing) return print;
    std::size_t k = 0;
    while (k < s.pieces.size() && std::min(s.pieces[k].hi, top) - s.pieces[k].lo < t_) ++k;
    print.plain = true;
    const std::size_t n = s.pieces.size() - k;
    if (n > 6) return print;  // more parts than a plan keeps: as a row without any
    if (s.closeFrom[k]) {
        print.plain = false;
        return print;
    }
    print.parts = static_cast<int>(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Part& p = s.pieces[k + i];
        const Real hi = i == 0 ? std::min(p.hi, top) : p.hi;
        if (i == 0) print.top = reachesLimit(hi, limit);
        print.runs[i] = &runsFor(hi - p.lo);
    }
    return print;
}

// As RowPrintAt, reading only what tells its prints apart: the stretches passed over under the
// limit (the rest stand as they are), the runs of the highest one kept (the only one clipped) by
// the class of its entry of the run table, and whether it reaches the limit.
std::uint64_t LineEvaluator::RowPrintSign(const RowStretches& s, Real limit) const
{
    const Real top = rowTop(limit);
    if (s.none || top - s.lowest < t_) return PlainEmpty;
    if (s.crossing) return NoSign;
    std::size_t k = 0;
    while (k < s.pieces.size() && std::min(s.pieces[k].hi, top) - s.pieces[k].lo < t_) ++k;
    const std::size_t n = s.pieces.size() - k;
    if (n == 0 || n > 6) return PlainEmpty;
    if (s.closeFrom[k]) return NoSign;
    const Part& p = s.pieces[k];
    const Real hi = std::min(p.hi, top);
    const Real length = hi - p.lo;
    // The runs runsFor takes: none (0), or from 1 the class of the table's entry (entries of one
    // class hold the same runs). Of a length not below 0 the whole steps are its quotient
    // truncated, as runsFor's floor gives them.
    std::uint64_t runs = 0;
    if (length >= 0)
        runs = 1 + static_cast<std::uint64_t>(
                       runClass_[std::min(static_cast<std::size_t>(length / g_), runTable_.size() - 1)]);
    return 2 + ((static_cast<std::uint64_t>(k) << 33) | (runs << 1) | (reachesLimit(hi, limit) ? 1u : 0u));
}

bool LineEvaluator::SamePrint(const LinePrint& a, const LinePrint& b)
{
    if (!a.plain || !b.plain) return false;
    // Equal numbers are equal runs: the entries of the run table only grow with the length,
    // so two of one number hold the same runs.
    if (a.numbered && b.numbered) return a.number == b.number;
    if (a.parts != b.parts || a.top != b.top) return false;
    for (int i = 0; i < a.parts; ++i) {
        const auto& x = *a.runs[static_cast<std::size_t>(i)];
        const auto& y = *b.runs[static_cast<std::size_t>(i)];
        for (std::size_t s = 0; s < 4; ++s)
            if (x[s].area != y[s].area || x[s].run.nb != y[s].run.nb || x[s].run.ns != y[s].run.ns) return false;
    }
    return true;
}

void LineEvaluator::Evaluate(Real u, LineKind kind, Real limit, LineTable& table, const std::vector<Interval>* band)
{
    for (LinePlan& p : table) p.key = LayoutKey{};
    const bool row = kind == LineKind::Row;
    const Real m = r_.PithMargin;
    const Real pu = row ? r_.Pith.y : r_.Pith.x;
    const Real pv = row ? r_.Pith.x : r_.Pith.y;
    // The band the line's members cover; for the bound the part of it that every position
    // within one grid step covers.
    const auto [a0, a1] = BandAt(u);
    if (!band) {
        if (row) region_.RowInto(a0, a1, bandScratch_);
        else region_.ColumnInto(a0, a1, bandScratch_);
    }
    const std::vector<Interval>& iv = band ? *band : bandScratch_;
    if (iv.empty()) return;
    std::vector<Interval>& clipped = clippedScratch_;
    clipBand(iv, limit, clipped);
    if (clipped.empty()) return;
    const int align = row ? 1 : 0;
    // With the holder: it must cover the pith with the margin on every side.
    const bool canHold = holder_ >= 0 && (withinStep_ ? (u <= pu - m + t_ / 2 && u + g_ >= pu + m - t_ / 2)
                                                 : (a0 <= pu - m && a1 >= pu + m));

    // Without a holder, under the piths of a real log: the stretches, cut where a member would
    // hold one of them within the margin.
    const std::vector<Part>* plain = nullptr;
    bool blockAtTop = false;
    if (r_.ClearOf && r_.Shinmochi == 0) {
        plain = &clearOfPiths(clipped, a0, a1, align, partsScratch_);
        combineParts(*plain, -1, 0.0, table);
        if (crossKind_ >= 0 && !withinStep_) crossPiths(clipped, a0, a1, align, table);
        // A block at the top of the highest stretch may touch the limit where it reaches it.
        if (crossKind_ >= 0 && withinStep_ && !squaresAnywhere_)
            blockAtTop = crossPithsWithinStep(clipped, a0, a1, align, table) && reachesLimit(clipped.back().hi, limit);
        if (crossKind_ == 0 && squaresAnywhere_) {
            // Squares alone anywhere in the stretches, the piths' zones not cut out.
            wholeScratch_.clear();
            for (auto it = clipped.rbegin(); it != clipped.rend(); ++it) wholeScratch_.push_back({it->lo, it->hi, align});
            if (wholeScratch_.size() <= 6) combineParts(wholeScratch_, -1, 0.0, table, HasSquare);
        }
    } else
    // Without a holder: the stretches, cut where they would come within the margin of the pith.
    {
        pithCut(clipped, a0, a1, align, partsScratch_);
        plain = &partsScratch_;
        if (partsScratch_.size() <= 6) combineParts(partsScratch_, -1, 0.0, table);
    }
    // In the bound, a row's first member may touch the first column only where its highest
    // part reaches the lowest limit of the step (a holder's plans are taken to touch).
    const bool mayTouch = row && withinStep_ &&
                          (blockAtTop || (!plain->empty() && reachesLimit((*plain)[0].hi, limit)) ||
                           (squaresAnywhere_ && crossKind_ == 0 && reachesLimit(clipped.back().hi, limit)));

    if (canHold) {
        const Real bh = z_[holder_].b;
        for (std::size_t n = 0; n < clipped.size(); ++n) {
            const Interval& i = clipped[n];
            const Real lo = std::max(pv + m - bh / 2, i.lo + bh / 2);
            const Real hi = std::min(pv - m + bh / 2, i.hi - bh / 2);
            if (lo > hi) continue;
            // The other stretches, whole, from the high end.
            std::vector<Part> above, below;
            for (std::size_t k = clipped.size(); k-- > 0;) {
                if (k > n) above.push_back({clipped[k].lo, clipped[k].hi, align});
                if (k < n) below.push_back({clipped[k].lo, clipped[k].hi, align});
            }
            auto tryAt = [&](Real w, Real wLow) {
                std::vector<Part> parts = above;
                parts.push_back({w + bh / 2 + kerf_, i.hi, -1});
                const int after = static_cast<int>(parts.size());
                parts.push_back({i.lo, wLow - bh / 2 - kerf_, 1});
                parts.insert(parts.end(), below.begin(), below.end());
                if (parts.size() <= 6) combineParts(parts, after, w, table);
            };
            if (row) {
                // The part on the low side of the holder only gains where a run just fits in
                // it, and the other part only loses as the holder moves up: the best holder
                // position is the lowest one or one where the low run just fits. Where the high
                // run just fits are the positions that pack the row against its high end.
                std::vector<Real> at;
                const Real bsS = z_[0].bs, bsB = beam_ >= 0 ? z_[beam_].bs : 0;
                const int maxB = beam_ >= 0 ? static_cast<int>((i.hi - i.lo) / bsB) + 1 : 0;
                const int maxS = squares_ ? static_cast<int>((i.hi - i.lo) / bsS) + 1 : 0;
                at.push_back(lo);
                for (int nb = 0; nb <= maxB; ++nb) {
                    for (int ns = 0; ns <= maxS; ++ns) {
                        const Real run = nb + ns > 0 ? nb * bsB + ns * bsS : 0.0;
                        const Real low = i.lo + run + bh / 2;
                        at.push_back(withinStep_ ? std::max(low - g_, lo) : low);
                        if (!withinStep_) at.push_back(i.hi - run - bh / 2);
                    }
                }
                if (!withinStep_) at[0] = CeilGrid(lo, g_);
                std::sort(at.begin(), at.end());
                at.erase(std::unique(at.begin(), at.end()), at.end());
                // Of equal layouts the one with the holder nearest the pith.
                if (!withinStep_)
                    std::stable_sort(at.begin(), at.end(),
                                     [&](Real a, Real b) { return std::fabs(a - pv) < std::fabs(b - pv); });
                for (Real w : at) {
                    if (w < lo || w > hi) continue;
                    if (withinStep_) tryAt(w, std::min(w + g_, hi));
                    else tryAt(w, w);
                }
            } else if (withinStep_) {
                for (Real w = FloorGrid(lo, g_); w <= hi; w += g_) tryAt(std::max(w, lo), std::min(w + g_, hi));
            } else if (row) {
                // Rows are packed from the first column: the holder stands right after the run
                // that starts there.
                const Real bsS = z_[0].bs, bsB = beam_ >= 0 ? z_[beam_].bs : 0;
                const int maxB = beam_ >= 0 ? static_cast<int>((i.hi - i.lo) / bsB) : 0;
                const int maxS = squares_ ? static_cast<int>((i.hi - i.lo) / bsS) : 0;
                for (int nb = 0; nb <= maxB; ++nb) {
                    for (int ns = 0; ns <= maxS; ++ns) {
                        const Real run = nb + ns > 0 ? nb * bsB + ns * bsS : 0.0;
                        const Real w = i.hi - run - bh / 2;
                        if (w < CeilGrid(lo, g_) || w > hi) continue;
                        tryAt(w, w);
                    }
                }
            } else {
                // Every grid position of the holder, the most central first.
                if (CeilGrid(lo, g_) > FloorGrid(hi, g_)) continue;
                const Real w0 = std::clamp(RoundHalfEven(pv / g_) * g_, CeilGrid(lo, g_), FloorGrid(hi, g_));
                for (int s = 0;; ++s) {
                    const Real wu = w0 + s * g_, wd = w0 - s * g_;
                    const bool up = wu <= hi, down = s > 0 && wd >= lo;
                    if (!up && !down) break;
                    if (up) tryAt(wu, wu);
                    if (down) tryAt(wd, wd);
                }
            }
        }
    }
    for (LinePlan& p : table) {
        if (!p.key.Valid()) continue;
        if (withinStep_) {
            const LayoutKey least = p.holderKind >= 0 ? LayoutKey{0.0, 0, 0} : least_->Inside(p, kind);
            p.key.Cuts = least.Cuts;
            p.key.Turns = least.Turns;
            p.touchesLimit = row && (p.holderKind >= 0 || mayTouch);
            continue;
        }
        std::uint64_t quick = 0;
        if (quickKey(p, kind, quick)) {
            // The members stand by runs packed in their parts: the cuts follow from the runs, and
            // a row's first member reaches as high as the first part that holds one.
            auto found = quickCost_.find(quick);
            if (found == quickCost_.end()) {
                MembersInto(p, alongScratch_);
                found = quickCost_.emplace(quick, InsideCost(alongScratch_, kind)).first;
            }
            p.key.Cuts = found->second.Cuts;
            p.key.Turns = found->second.Turns;
            if (row) {
                p.touchesLimit = false;
                for (int i = 0; i < p.parts; ++i)
                    if (p.run[static_cast<std::size_t>(i)].count() > 0) {
                        p.touchesLimit = p.part[static_cast<std::size_t>(i)].hi == limit;
                        break;
                    }
            }
            continue;
        }
        std::vector<std::pair<Real, int>>& along = alongScratch_;
        MembersInto(p, along);
        const LayoutKey c = InsideCost(along, kind);
        p.key.Cuts = c.Cuts;
        p.key.Turns = c.Turns;
        if (row) p.touchesLimit = !along.empty() && along.front().first + z_[along.front().second].b / 2 == limit;
    }
}

// Lines without a holder whose parts lie more than a kerf apart, their runs packed against the
// high end (rows) or centred: members of one run stand exactly a pitch apart, those of
// neighbouring parts further, so the line's cuts depend on its runs alone.
bool LineEvaluator::quickKey(const LinePlan& plan, LineKind kind, std::uint64_t& key) const
{
    if (!exact_ || plan.holderKind >= 0) return false;
    for (int i = 1; i < plan.parts; ++i)
        if (!(plan.part[static_cast<std::size_t>(i - 1)].lo - plan.part[static_cast<std::size_t>(i)].hi > kerf_))
            return false;
    key = static_cast<std::uint64_t>(kind) + 1;
    for (int i = 0; i < plan.parts; ++i) {
        const Run& r = plan.run[static_cast<std::size_t>(i)];
        if (r.count() == 0) continue;
        if (r.nb > 30 || r.ns > 30) return false;
        key = key * 1024 + static_cast<std::uint64_t>(r.nb * 32 + r.ns + 1);
    }
    return true;
}

}  // namespace lumbrevia
