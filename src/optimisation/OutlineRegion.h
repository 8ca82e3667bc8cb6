#pragma once
// A log's allowance outline as the region a layout must stay inside, points 1..37 of the section
// (the last repeating the first). Unlike PolygonRegion, which lets a member touch the outline, a
// stretch it reports leaves the band strictly clear of every edge, with a guard against the
// rounding of the clipping: a member placed in it crosses and touches the outline nowhere, as
// the generator's fit test (MemberFits) asks. Row answers are kept for the rotating search.

#include <array>
#include <cstdint>
#include <vector>

#include "core/Records.h"
#include "optimisation/LayoutRegion.h"

namespace lumbrevia {

class OutlineRegion final : public LayoutRegion {
public:
    // The outline of points 1..37 of a section (point 0, the pith, is not part of it).
    explicit OutlineRegion(const TDanmen& outline);
    explicit OutlineRegion(std::vector<TAxis> points);

    std::vector<Interval> Column(Real x0, Real x1) const override;
    std::vector<Interval> Row(Real y0, Real y1) const override;
    void ColumnInto(Real x0, Real x1, std::vector<Interval>& out) const override;
    void RowInto(Real y0, Real y1, std::vector<Interval>& out) const override;
    Real MinX() const override { return minX_; }
    Real MaxX() const override { return maxX_; }
    Real MinY() const override { return minY_; }
    Real MaxY() const override { return maxY_; }

    // Even-odd test of a point against the outline.
    bool Inside(Real x, Real y) const;

    // Lets go of the answers kept and their room, for a region kept while others are searched.
    void Forget() const;

private:
    // across: the band's own coordinate (x for a column); the stretches run along the other.
    void band(Real a0, Real a1, bool row, std::vector<Interval>& out) const;
    void cachedBand(Real a0, Real a1, bool row, std::vector<Interval>& out) const;
    // Inside, asking only the edges that span y.
    bool insideAt(Real x, Real y) const;
    std::vector<TAxis> p_;  // closed: p_.front() == p_.back()
    // Per direction (0 columns, 1 rows): the edges k (from p_[k] to p_[k + 1]) in order of the
    // low end of their span across the band, those low ends, and the widest span. A band meets
    // only edges whose low end lies within the widest span below the band's high side.
    struct Edges {
        std::vector<int> order;
        std::vector<Real> low;
        // Per edge of that order: its ends, across the band (u) and along it (v).
        struct Ends {
            Real ua, va, ub, vb;
            Real high;  // the high end of the edge's span across the band
        };
        std::vector<Ends> ends;
        Real widest = 0.0;
    };
    Edges edges_[2];
    // Working room of band(): a region is used by one thread at a time.
    mutable std::vector<Interval> blocked_;
    // Answers kept, per direction: the rows of a rotating search are asked for again for every
    // first column, the columns again by every run of the engine at one orientation. A region
    // is used by one thread at a time.
    // A slot names its band and where its answer lies among the answers kept; the slots are
    // made for the whole region at once, so they are kept small.
    struct Slot {
        Real a0 = 0.0, a1 = 0.0;
        std::int32_t at = 0;
        std::int32_t count = -1;  // below 0: empty
    };
    mutable std::vector<Slot> slots_[2];
    mutable std::vector<Interval> answers_[2];
    Real minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
};

}  // namespace lumbrevia
