#include "optimisation/OutlineRegion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace lumbrevia {

namespace {

// Every edge is widened by this much before it blocks a band, so that the rounding of the
// clipping below can never let a member reach the outline.
constexpr Real Guard = 1e-7;

// The same double, bit for bit (0 and −0 differ).
bool same(Real a, Real b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

}  // namespace

OutlineRegion::OutlineRegion(const TDanmen& outline)
    : OutlineRegion(std::vector<TAxis>(outline.begin() + 1, outline.begin() + 38))
{
}

OutlineRegion::OutlineRegion(std::vector<TAxis> points) : p_(std::move(points))
{
    if (!p_.empty() && (p_.front().x != p_.back().x || p_.front().y != p_.back().y)) p_.push_back(p_.front());
    minX_ = minY_ = std::numeric_limits<Real>::infinity();
    maxX_ = maxY_ = -std::numeric_limits<Real>::infinity();
    for (const TAxis& a : p_) {
        minX_ = std::min(minX_, a.x);
        maxX_ = std::max(maxX_, a.x);
        minY_ = std::min(minY_, a.y);
        maxY_ = std::max(maxY_, a.y);
    }
    for (int dir = 0; dir < 2; ++dir) {
        Edges& e = edges_[dir];
        const auto u = [&](const TAxis& a) { return dir ? a.y : a.x; };
        for (std::size_t k = 0; k + 1 < p_.size(); ++k) e.order.push_back(static_cast<int>(k));
        std::sort(e.order.begin(), e.order.end(), [&](int a, int b) {
            const Real la = std::min(u(p_[a]), u(p_[a + 1])), lb = std::min(u(p_[b]), u(p_[b + 1]));
            return la < lb || (la == lb && a < b);
        });
        const auto v = [&](const TAxis& a) { return dir ? a.x : a.y; };
        for (int k : e.order) {
            const Real lo = std::min(u(p_[k]), u(p_[k + 1])), hi = std::max(u(p_[k]), u(p_[k + 1]));
            e.low.push_back(lo);
            e.ends.push_back({u(p_[k]), v(p_[k]), u(p_[k + 1]), v(p_[k + 1]), hi});
            e.widest = std::max(e.widest, hi - lo);
        }
    }
}

std::vector<Interval> OutlineRegion::Column(Real x0, Real x1) const
{
    std::vector<Interval> out;
    ColumnInto(x0, x1, out);
    return out;
}

std::vector<Interval> OutlineRegion::Row(Real y0, Real y1) const
{
    std::vector<Interval> out;
    RowInto(y0, y1, out);
    return out;
}

void OutlineRegion::ColumnInto(Real x0, Real x1, std::vector<Interval>& out) const { cachedBand(x0, x1, false, out); }

void OutlineRegion::RowInto(Real y0, Real y1, std::vector<Interval>& out) const { cachedBand(y0, y1, true, out); }

void OutlineRegion::Forget() const
{
    for (int dir = 0; dir < 2; ++dir) {
        std::vector<Slot>().swap(slots_[dir]);
        std::vector<Interval>().swap(answers_[dir]);
    }
}

// An answer is a function of the band alone, so one kept for exactly the same band is the
// answer. A band's slot is picked from its low side in quarter millimetres; another band that
// falls on the same slot only replaces the answer kept.
void OutlineRegion::cachedBand(Real a0, Real a1, bool row, std::vector<Interval>& out) const
{
    std::vector<Slot>& slots = slots_[row ? 1 : 0];
    const Real span = row ? maxY_ - minY_ : maxX_ - minX_;
    const Real f = std::floor((a0 - (row ? minY_ : minX_)) * 4.0);
    if (!(span >= 0 && span < 1e5) || !(std::fabs(f) < 1e12)) {
        band(a0, a1, row, out);
        return;
    }
    // A slot per quarter millimetre across the region and a few more, made when first asked.
    if (slots.empty()) slots.resize(static_cast<std::size_t>(span * 4.0) + 64);
    const auto n = static_cast<std::int64_t>(slots.size());
    const std::int64_t i = ((static_cast<std::int64_t>(f) % n) + n) % n;
    Slot& slot = slots[static_cast<std::size_t>(i)];
    std::vector<Interval>& answers = answers_[row ? 1 : 0];
    if (slot.count >= 0 && same(slot.a0, a0) && same(slot.a1, a1)) {
        const auto from = answers.begin() + slot.at;
        out.assign(from, from + slot.count);
        return;
    }
    band(a0, a1, row, out);
    // Kept where it is a few stretches (as nearly every answer is), in room for a few that the
    // slot takes when first filled and keeps.
    constexpr std::size_t Few = 4;
    if (out.size() > Few) return;
    if (slot.count < 0) {
        if (answers.size() > static_cast<std::size_t>(INT32_MAX) - Few) return;
        slot.at = static_cast<std::int32_t>(answers.size());
        answers.resize(answers.size() + Few);
    }
    slot.a0 = a0;
    slot.a1 = a1;
    slot.count = static_cast<std::int32_t>(out.size());
    std::copy(out.begin(), out.end(), answers.begin() + slot.at);
}

namespace {

// The next double above x, and below it (x finite): the neighbours std::nextafter gives.
Real nextUp(Real x)
{
    if (x == 0) return std::numeric_limits<Real>::denorm_min();
    const auto bits = std::bit_cast<std::uint64_t>(x);
    return std::bit_cast<Real>(x > 0 ? bits + 1 : bits - 1);
}

Real nextDown(Real x) { return -nextUp(-x); }

// Whether the edge from a to b crosses the horizontal ray from (x, y) to the right: the even-odd
// count of the inside test.
bool crossesRay(const TAxis& a, const TAxis& b, Real x, Real y)
{
    if ((a.y > y) == (b.y > y)) return false;
    return x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
}

}  // namespace

bool OutlineRegion::Inside(Real x, Real y) const
{
    bool inside = false;
    for (std::size_t k = 0; k + 1 < p_.size(); ++k)
        if (crossesRay(p_[k], p_[k + 1], x, y)) inside = !inside;
    return inside;
}

// The even-odd count changes only at edges with one end above y and the other not: their low
// y end lies at most y and within the widest y span below it (a millimetre more, against the
// rounding of that span). The count's parity does not depend on the order of the edges.
bool OutlineRegion::insideAt(Real x, Real y) const
{
    const Edges& edges = edges_[1];
    bool inside = false;
    const auto first = std::lower_bound(edges.low.begin(), edges.low.end(), y - edges.widest - 1.0);
    for (auto it = first; it != edges.low.end() && *it <= y; ++it) {
        const std::size_t k = static_cast<std::size_t>(edges.order[static_cast<std::size_t>(it - edges.low.begin())]);
        if (crossesRay(p_[k], p_[k + 1], x, y)) inside = !inside;
    }
    return inside;
}

// The band a0 ≤ across ≤ a1 meets an edge over the range of the edge's other coordinate
// within the band; between those blocked ranges the band is wholly inside or wholly outside,
// which one point decides.
void OutlineRegion::band(Real a0, Real a1, bool row, std::vector<Interval>& out) const
{
    out.clear();
    // A band that reaches past the outline's extent across it holds no stretch, so it is not
    // worked out: the answer below would be empty. For the v of any gap found below, the
    // segment across the band at v meets no edge (an edge that met it at some u of the band
    // would block a range holding v: its ends at the clipped u, exact or within 1e-12, widened
    // by Guard). So all points of that segment are inside or all outside, and its end beyond
    // the extent is outside. The computed even-odd test of the point tested agrees with the
    // exact one, since every edge that crosses the ray's level does so far from that point: for
    // a column outside the band, half the band from its middle; for a row outside the blocked
    // range about v, more than Guard less the rounding away.
    const Real lowEnd = row ? minY_ : minX_, highEnd = row ? maxY_ : maxX_;
    if (a0 <= a1 && (a0 < lowEnd || a1 > highEnd)) return;
    std::vector<Interval>& blocked = blocked_;
    // Only edges whose span across the band can reach it: low end at most a1 and at least
    // a0 − widest (an edge whose low end lies below that ends below a0; a millimetre more, so
    // that no rounding of the difference can leave out an edge that reaches the band). Their order does not
    // matter: the blocked ranges are put in order of their low ends before they are merged.
    const Edges& edges = edges_[row ? 1 : 0];
    const std::size_t count = edges.low.size();
    if (blocked.size() < count) blocked.resize(count);
    Interval* const into = blocked.data();
    std::size_t n = 0;
    const Real* const low = edges.low.data();
    const std::size_t first =
        static_cast<std::size_t>(std::lower_bound(low, low + count, a0 - edges.widest - 1.0) - low);
    for (std::size_t k = first; k < count && low[k] <= a1; ++k) {
        // u across the band, v along it.
        const Edges::Ends& e = edges.ends[k];
        const Real lo = std::max(a0, low[k]), hi = std::min(a1, e.high);
        if (lo > hi) continue;
        Real v0, v1;
        if (e.ua == e.ub) {
            v0 = e.va;
            v1 = e.vb;
        } else {
            v0 = e.va + (lo - e.ua) * (e.vb - e.va) / (e.ub - e.ua);
            v1 = e.va + (hi - e.ua) * (e.vb - e.va) / (e.ub - e.ua);
        }
        // Kept in order of their low ends as they come (a few, mostly in order already).
        const Interval b{std::min(v0, v1) - Guard, std::max(v0, v1) + Guard};
        std::size_t at = n++;
        for (; at > 0 && b.lo < into[at - 1].lo; --at) into[at] = into[at - 1];
        into[at] = b;
    }
    // The union of the blocked ranges, in place: it does not depend on the order of equal low
    // ends.
    std::size_t m = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const Interval& b = into[k];
        if (m > 0 && b.lo <= into[m - 1].hi) into[m - 1].hi = std::max(into[m - 1].hi, b.hi);
        else into[m++] = b;
    }
    const Real mid = (a0 + a1) / 2;
    for (std::size_t i = 0; i + 1 < m; ++i) {
        const Real lo = nextUp(into[i].hi);
        const Real hi = nextDown(into[i + 1].lo);
        if (lo > hi) continue;
        const Real v = (lo + hi) / 2;
        if (row ? insideAt(v, mid) : insideAt(mid, v)) out.push_back({lo, hi});
    }
}

}  // namespace lumbrevia
