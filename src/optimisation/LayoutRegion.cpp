#include "optimisation/LayoutRegion.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace lumbrevia {

std::vector<Interval> CircleRegion::band(Real a0, Real a1) const
{
    const Real far = std::max(std::fabs(a0), std::fabs(a1));
    const Real rest = r_ * r_ - far * far;
    if (!(rest >= 0)) return {};
    Real h = std::sqrt(rest);
    // The rounded root may stand a hair outside: step down until the corner test holds.
    while (h > 0 && h * h + far * far > r_ * r_) h = std::nextafter(h, 0.0);
    return {{-h, h}};
}

PolygonRegion::PolygonRegion(std::vector<TAxis> corners) : p_(std::move(corners))
{
    if (p_.size() < 3) throw std::invalid_argument("a polygon needs three corners");
    minX_ = maxX_ = p_[0].x;
    minY_ = maxY_ = p_[0].y;
    for (const TAxis& a : p_) {
        minX_ = std::min(minX_, a.x);
        maxX_ = std::max(maxX_, a.x);
        minY_ = std::min(minY_, a.y);
        maxY_ = std::max(maxY_, a.y);
    }
}

bool PolygonRegion::Contains(Real x, Real y) const
{
    for (std::size_t i = 0, j = p_.size() - 1; i < p_.size(); j = i++) {
        const TAxis &a = p_[i], &b = p_[j];
        const bool between = std::min(a.x, b.x) <= x && x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= y &&
                             y <= std::max(a.y, b.y);
        if (between && (b.x - a.x) * (y - a.y) == (b.y - a.y) * (x - a.x)) return true;
    }
    bool inside = false;
    for (std::size_t i = 0, j = p_.size() - 1; i < p_.size(); j = i++) {
        const TAxis &a = p_[i], &b = p_[j];
        if ((a.y > y) != (b.y > y)) {
            const Real cross = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (x < cross) inside = !inside;
        }
    }
    return inside;
}

// The band a0 ≤ u ≤ a1 (u = x for a column, y for a row) fits at v where the segment across the
// band at v meets no edge of the outline and lies inside. Every edge blocks the v it takes while
// it passes through the band; between blocked stretches the segment is wholly inside or wholly
// outside, which its middle point tells. A stretch ends where an edge touches the band.
std::vector<Interval> PolygonRegion::band(Real a0, Real a1, bool across) const
{
    auto u = [&](const TAxis& a) { return across ? a.y : a.x; };
    auto v = [&](const TAxis& a) { return across ? a.x : a.y; };
    std::vector<Interval> blocked;
    for (std::size_t i = 0; i < p_.size(); ++i) {
        const TAxis &a = p_[i], &b = p_[(i + 1) % p_.size()];
        Real ua = u(a), ub = u(b), va = v(a), vb = v(b);
        if (ua > ub) {
            std::swap(ua, ub);
            std::swap(va, vb);
        }
        // An edge that only touches the band's sides does not enter it.
        if (ub <= a0 || ua >= a1) continue;
        // The part of the edge inside the band.
        auto at = [&](Real uu) { return ub == ua ? va : va + (uu - ua) * (vb - va) / (ub - ua); };
        const Real s = std::max(ua, a0), e = std::min(ub, a1);
        const Real v0 = ub == ua ? std::min(va, vb) : std::min(at(s), at(e));
        const Real v1 = ub == ua ? std::max(va, vb) : std::max(at(s), at(e));
        blocked.push_back({v0, v1});
    }
    std::sort(blocked.begin(), blocked.end(), [](const Interval& x, const Interval& y) { return x.lo < y.lo; });
    std::vector<Interval> merged;
    for (const Interval& b : blocked) {
        if (!merged.empty() && b.lo <= merged.back().hi) merged.back().hi = std::max(merged.back().hi, b.hi);
        else merged.push_back(b);
    }
    std::vector<Interval> out;
    const Real mid = (a0 + a1) / 2;
    for (std::size_t k = 0; k + 1 < merged.size(); ++k) {
        const Real lo = merged[k].hi, hi = merged[k + 1].lo;
        const Real c = (lo + hi) / 2;
        if (across ? Contains(c, mid) : Contains(mid, c)) out.push_back({lo, hi});
    }
    return out;
}

std::vector<Interval> MarginRegion::Column(Real x0, Real x1) const
{
    std::vector<Interval> out;
    band(x0, x1, false, out);
    return out;
}

std::vector<Interval> MarginRegion::Row(Real y0, Real y1) const
{
    std::vector<Interval> out;
    band(y0, y1, true, out);
    return out;
}

void MarginRegion::band(Real a0, Real a1, bool row, std::vector<Interval>& out) const
{
    out.clear();
    Real b0 = a0 + m_, b1 = a1 - m_;
    // A band narrower than twice a growing margin: its middle line, the least band there is.
    if (b0 > b1) b0 = b1 = (a0 + a1) / 2;
    std::vector<Interval>& inner = innerAnswer_;
    if (row) inner_.RowInto(b0, b1, inner);
    else inner_.ColumnInto(b0, b1, inner);
    for (const Interval& i : inner) {
        const Interval s{i.lo - m_, i.hi + m_};
        if (s.lo > s.hi) continue;
        if (!out.empty() && s.lo <= out.back().hi) out.back().hi = std::max(out.back().hi, s.hi);
        else out.push_back(s);
    }
}

}  // namespace lumbrevia
