#pragma once
// A log's allowance outline as the region a layout must stay inside, points 1..37 of the section
// (the last repeating the first). Unlike PolygonRegion, which lets a member touch the outline, a
// stretch it reports leaves the band strictly clear of every edge, with a guard against the
// rounding of the clipping: a member placed in it crosses and touches the outline nowhere, as
// the generator's fit test (MemberFits) asks. Row answers are kept for the rotating search.

#include <map>
#include <utility>
#include <vector>

#include "core/Records.h"
#include "optimisation/LayoutRegion.h"

namespace lumbrevia {

class OutlineRegion final : public LayoutRegion {
public:
    // The outline of points 1..37 of a section (point 0, the pith, is not part of it).
    explicit OutlineRegion(const TDanmen& outline);
    explicit OutlineRegion(std::vector<TAxis> points);

    std::vector<Interval> Column(Real x0, Real x1) const override { return band(x0, x1, false); }
    std::vector<Interval> Row(Real y0, Real y1) const override { return band(y0, y1, true); }
    Real MinX() const override { return minX_; }
    Real MaxX() const override { return maxX_; }
    Real MinY() const override { return minY_; }
    Real MaxY() const override { return maxY_; }

    // Even-odd test of a point against the outline.
    bool Inside(Real x, Real y) const;

private:
    // across: the band's own coordinate (x for a column); the stretches run along the other.
    std::vector<Interval> band(Real a0, Real a1, bool row) const;
    std::vector<TAxis> p_;  // closed: p_.front() == p_.back()
    // The rows of a rotating search are asked for again for every first column: answers kept.
    // A region is used by one thread at a time.
    mutable std::map<std::pair<Real, Real>, std::vector<Interval>> rows_;
    Real minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
};

}  // namespace lumbrevia
