#pragma once
// The region a layout of members must stay inside, as the column optimiser asks about it: for a
// band of the section (a column's width across x, or a row's height along y), the stretches
// along the band in which the whole band lies inside the region.

#include <vector>

#include "core/Records.h"

namespace lumbrevia {

struct Interval {
    Real lo = 0.0;
    Real hi = 0.0;
};

class LayoutRegion {
public:
    virtual ~LayoutRegion() = default;
    // The y stretches [lo, hi] such that every point (x, y) with x0 ≤ x ≤ x1 and lo ≤ y ≤ hi
    // lies inside, in ascending order; empty when the band does not fit anywhere.
    virtual std::vector<Interval> Column(Real x0, Real x1) const = 0;
    // The same for a horizontal band y0 ≤ y ≤ y1: x stretches.
    virtual std::vector<Interval> Row(Real y0, Real y1) const = 0;
    // The same answers written into out (its old content replaced), for callers that ask many
    // times and keep one vector for them.
    virtual void ColumnInto(Real x0, Real x1, std::vector<Interval>& out) const { out = Column(x0, x1); }
    virtual void RowInto(Real y0, Real y1, std::vector<Interval>& out) const { out = Row(y0, y1); }
    // A box that holds the whole region.
    virtual Real MinX() const = 0;
    virtual Real MaxX() const = 0;
    virtual Real MinY() const = 0;
    virtual Real MaxY() const = 0;
};

// The circle of radius r about the origin: the circle of a diameter class, r = 5 × Keikyu mm.
// A stretch it reports holds exactly in floating point: for every y of [lo, hi] and every x of
// the band, x² + y² ≤ r² as the machine computes it.
class CircleRegion final : public LayoutRegion {
public:
    explicit CircleRegion(Real radius) : r_(radius) {}
    std::vector<Interval> Column(Real x0, Real x1) const override { return band(x0, x1); }
    std::vector<Interval> Row(Real y0, Real y1) const override { return band(y0, y1); }
    Real MinX() const override { return -r_; }
    Real MaxX() const override { return r_; }
    Real MinY() const override { return -r_; }
    Real MaxY() const override { return r_; }
    Real Radius() const { return r_; }

private:
    std::vector<Interval> band(Real a0, Real a1) const;
    Real r_;
};

// A closed polygon, such as the allowance outline of a log (points 1..36 of a section, or any
// list of corners in order). It need not be convex: a band may fit in several stretches.
class PolygonRegion final : public LayoutRegion {
public:
    explicit PolygonRegion(std::vector<TAxis> corners);
    std::vector<Interval> Column(Real x0, Real x1) const override { return band(x0, x1, false); }
    std::vector<Interval> Row(Real y0, Real y1) const override { return band(y0, y1, true); }
    Real MinX() const override { return minX_; }
    Real MaxX() const override { return maxX_; }
    Real MinY() const override { return minY_; }
    Real MaxY() const override { return maxY_; }
    // Whether a point lies inside (on the outline counts as inside).
    bool Contains(Real x, Real y) const;

private:
    std::vector<Interval> band(Real a0, Real a1, bool across) const;
    std::vector<TAxis> p_;
    Real minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
};

// Another region grown or shrunk by a margin m on every side, as the bands see it. A band's
// stretches are those of the band narrowed by m on each side, lengthened by m at each end
// (m > 0), or those of the band widened by −m on each side, shortened by −m at each end
// (m < 0). So with m < 0 a member placed in a stretch stands −m clear of the inner region on
// every side; with m > 0 every member whose rectangle, narrowed by m on every side, stands in
// the inner region lies in a stretch (stretches that come to overlap are joined). Narrower
// bands still get more room, as the column optimiser's bound asks of every region.
class MarginRegion final : public LayoutRegion {
public:
    MarginRegion(const LayoutRegion& inner, Real margin) : inner_(inner), m_(margin) {}
    std::vector<Interval> Column(Real x0, Real x1) const override;
    std::vector<Interval> Row(Real y0, Real y1) const override;
    void ColumnInto(Real x0, Real x1, std::vector<Interval>& out) const override { band(x0, x1, false, out); }
    void RowInto(Real y0, Real y1, std::vector<Interval>& out) const override { band(y0, y1, true, out); }
    Real MinX() const override { return inner_.MinX() - m_; }
    Real MaxX() const override { return inner_.MaxX() + m_; }
    Real MinY() const override { return inner_.MinY() - m_; }
    Real MaxY() const override { return inner_.MaxY() + m_; }
    Real Margin() const { return m_; }

private:
    void band(Real a0, Real a1, bool row, std::vector<Interval>& out) const;
    const LayoutRegion& inner_;
    Real m_;
    // Working room of band(): a region is used by one thread at a time.
    mutable std::vector<Interval> innerAnswer_;
};

}  // namespace lumbrevia
