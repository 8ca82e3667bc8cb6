#include "optimisation/OutlineRegion.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumbrevia {

namespace {

// Every edge is widened by this much before it blocks a band, so that the rounding of the
// clipping below can never let a member reach the outline.
constexpr Real Guard = 1e-7;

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
}

bool OutlineRegion::Inside(Real x, Real y) const
{
    bool inside = false;
    for (std::size_t k = 0; k + 1 < p_.size(); ++k) {
        const TAxis& a = p_[k];
        const TAxis& b = p_[k + 1];
        if ((a.y > y) != (b.y > y)) {
            const Real xi = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (x < xi) inside = !inside;
        }
    }
    return inside;
}

// The band a0 ≤ across ≤ a1 meets an edge over the range of the edge's other coordinate
// within the band; between those blocked ranges the band is wholly inside or wholly outside,
// which one point decides.
std::vector<Interval> OutlineRegion::band(Real a0, Real a1, bool row) const
{
    if (row) {
        const auto found = rows_.find({a0, a1});
        if (found != rows_.end()) return found->second;
    }
    std::vector<Interval> blocked;
    for (std::size_t k = 0; k + 1 < p_.size(); ++k) {
        // u across the band, v along it.
        const Real ua = row ? p_[k].y : p_[k].x, va = row ? p_[k].x : p_[k].y;
        const Real ub = row ? p_[k + 1].y : p_[k + 1].x, vb = row ? p_[k + 1].x : p_[k + 1].y;
        const Real lo = std::max(a0, std::min(ua, ub)), hi = std::min(a1, std::max(ua, ub));
        if (lo > hi) continue;
        Real v0, v1;
        if (ua == ub) {
            v0 = va;
            v1 = vb;
        } else {
            v0 = va + (lo - ua) * (vb - va) / (ub - ua);
            v1 = va + (hi - ua) * (vb - va) / (ub - ua);
        }
        blocked.push_back({std::min(v0, v1) - Guard, std::max(v0, v1) + Guard});
    }
    std::sort(blocked.begin(), blocked.end(), [](const Interval& a, const Interval& b) { return a.lo < b.lo; });
    std::vector<Interval> merged;
    for (const Interval& b : blocked) {
        if (!merged.empty() && b.lo <= merged.back().hi) merged.back().hi = std::max(merged.back().hi, b.hi);
        else merged.push_back(b);
    }
    std::vector<Interval> out;
    const Real mid = (a0 + a1) / 2;
    for (std::size_t i = 0; i + 1 < merged.size(); ++i) {
        const Real lo = std::nextafter(merged[i].hi, std::numeric_limits<Real>::infinity());
        const Real hi = std::nextafter(merged[i + 1].lo, -std::numeric_limits<Real>::infinity());
        if (lo > hi) continue;
        const Real v = (lo + hi) / 2;
        if (row ? Inside(v, mid) : Inside(mid, v)) out.push_back({lo, hi});
    }
    if (row) rows_.emplace(std::make_pair(a0, a1), out);
    return out;
}

}  // namespace lumbrevia
