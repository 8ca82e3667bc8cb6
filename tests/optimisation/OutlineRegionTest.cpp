#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/Arith.h"
#include "optimisation/OutlineRegion.h"

using namespace lumbrevia;

namespace {

// A star-shaped 36-gon with uneven radii, like an allowance outline.
std::vector<TAxis> bumpyOutline(unsigned seed, Real radius)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<Real> jitter(-0.12, 0.12);
    std::vector<TAxis> p;
    for (int k = 0; k < 36; ++k) {
        const Real a = k * Pi / 18, r = radius * (1 + jitter(rng));
        p.push_back({r * std::cos(a) + 7.0, r * std::sin(a) - 4.0});
    }
    return p;
}

// Whether segments a-b and c-d meet, end points included, by orientation signs.
bool meets(TAxis a, TAxis b, TAxis c, TAxis d)
{
    auto cross = [](TAxis o, TAxis p, TAxis q) { return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x); };
    const Real d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    return ((d1 <= 0 && d2 >= 0) || (d1 >= 0 && d2 <= 0)) && ((d3 <= 0 && d4 >= 0) || (d3 >= 0 && d4 <= 0));
}

bool boxClear(const std::vector<TAxis>& poly, const OutlineRegion& region, Real x0, Real x1, Real y0, Real y1)
{
    const TAxis c[4] = {{x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    for (const TAxis& p : c)
        if (!region.Inside(p.x, p.y)) return false;
    for (std::size_t k = 0; k < poly.size(); ++k)
        for (int e = 0; e < 4; ++e)
            if (meets(c[e], c[(e + 1) % 4], poly[k], poly[(k + 1) % poly.size()])) return false;
    return true;
}

}  // namespace

// Every stretch reported holds the whole band clear of the outline, and no stretch could be
// longer by a hair at either end: checked by a segment test of its own on random bands, across
// columns and rows.
TEST(OutlineRegion, StretchesAreExactlyTheClearPartsOfABand)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        const std::vector<TAxis> poly = bumpyOutline(seed, 230.0);
        const OutlineRegion region(poly);
        std::mt19937 rng(seed * 7);
        std::uniform_real_distribution<Real> at(-260.0, 260.0), width(20.0, 140.0);
        int stretches = 0;
        for (int n = 0; n < 300; ++n) {
            const Real a0 = at(rng), a1 = a0 + width(rng);
            for (bool row : {false, true}) {
                const auto iv = row ? region.Row(a0, a1) : region.Column(a0, a1);
                for (const Interval& i : iv) {
                    ++stretches;
                    const bool clear = row ? boxClear(poly, region, i.lo, i.hi, a0, a1)
                                           : boxClear(poly, region, a0, a1, i.lo, i.hi);
                    EXPECT_TRUE(clear) << "band " << a0 << ".." << a1 << " row " << row;
                    const Real lo = i.lo - 1e-4, hi = i.hi + 1e-4;
                    EXPECT_FALSE(row ? boxClear(poly, region, lo, i.hi, a0, a1) : boxClear(poly, region, a0, a1, lo, i.hi));
                    EXPECT_FALSE(row ? boxClear(poly, region, i.lo, hi, a0, a1) : boxClear(poly, region, a0, a1, i.lo, hi));
                }
                // A band the region reports nothing for has no clear box of its width in it.
                if (iv.empty() && !row) {
                    bool any = false;
                    for (Real y = -300; y < 300 && !any; y += 1.0) any = boxClear(poly, region, a0, a1, y, y + 0.5);
                    EXPECT_FALSE(any) << "column " << a0 << ".." << a1;
                }
            }
        }
        EXPECT_GT(stretches, 100);
    }
}

// A region shrunk by a margin: every member placed in one of its stretches stands the margin
// clear of the outline on every side. Grown by a margin: every member that stands in the outline
// turned by a small angle lies in a stretch of the outline at the middle angle grown by the most
// a point moves (reach × the angle), as the search over spans of angles takes it.
TEST(MarginRegion, ShrunkKeepsTheMarginGrownHoldsEveryTurnedFit)
{
    auto turned = [](const std::vector<TAxis>& p, Real a) {
        std::vector<TAxis> q;
        for (const TAxis& v : p) q.push_back({std::cos(a) * v.x - std::sin(a) * v.y, std::sin(a) * v.x + std::cos(a) * v.y});
        return q;
    };
    for (unsigned seed : {4u, 5u}) {
        const std::vector<TAxis> poly = bumpyOutline(seed, 230.0);
        Real reach = 0.0;
        for (const TAxis& v : poly) reach = std::max(reach, std::hypot(v.x, v.y));
        const OutlineRegion region(poly);
        std::mt19937 rng(seed * 11);
        std::uniform_real_distribution<Real> at(-250.0, 250.0), width(60.0, 140.0), turn(-0.5, 0.5);
        const Real margin = 6.0;
        const MarginRegion shrunk(region, -margin);
        int placed = 0, turnedFits = 0;
        for (int n = 0; n < 300; ++n) {
            const Real x0 = at(rng), x1 = x0 + width(rng);
            for (const Interval& s : shrunk.Column(x0, x1)) {
                ++placed;
                EXPECT_TRUE(boxClear(poly, region, x0 - margin, x1 + margin, s.lo - margin, s.hi + margin))
                    << x0 << " " << x1 << " [" << s.lo << ", " << s.hi << "]";
            }
            // A box that fits the outline turned by up to half a degree either way.
            const Real a = turn(rng) / 180.0 * Pi, h = 0.5 / 180.0 * Pi;
            const std::vector<TAxis> other = turned(poly, a);
            const OutlineRegion otherRegion(other);
            const Real y0 = at(rng), y1 = y0 + width(rng);
            if (!boxClear(other, otherRegion, x0, x1, y0, y1)) continue;
            ++turnedFits;
            const MarginRegion grown(region, reach * h + 1e-6);
            bool inAStretch = false;
            for (const Interval& s : grown.Column(x0, x1)) inAStretch = inAStretch || (s.lo <= y0 && y1 <= s.hi);
            EXPECT_TRUE(inAStretch) << x0 << " " << x1 << " " << y0 << " " << y1 << " turned " << a;
            bool inARow = false;
            for (const Interval& s : grown.Row(y0, y1)) inARow = inARow || (s.lo <= x0 && x1 <= s.hi);
            EXPECT_TRUE(inARow);
        }
        EXPECT_GT(placed, 50);
        EXPECT_GT(turnedFits, 10);
    }
}
