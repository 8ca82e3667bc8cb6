#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "optimisation/ColumnOptimiser.h"
#include "core/Arith.h"
#include "optimisation/OutlineRegion.h"

using namespace lumbrevia;

namespace {

TZaishu lumber()
{
    TZaishu z;
    z[0] = {132.5, 132.5, 130.0, 130.0, 120.0, 120.0, 0.0};
    z[1] = {132.5, 257.5, 130.0, 255.0, 120.0, 240.0, 0.0};
    return z;
}

// Squares 130.1 mm wide with a 2.4 mm kerf: the same pitch, sizes off the 1/64 mm the
// optimiser's packed keys need, so that its programme runs on the keys as they are.
TZaishu oddLumber()
{
    TZaishu z;
    z[0] = {132.5, 132.5, 130.1, 130.1, 120.0, 120.0, 0.0};
    return z;
}

std::vector<TAxis> outline(unsigned seed, Real radius)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<Real> jitter(-0.08, 0.08), off(-30, 30);
    const Real cx = off(rng), cy = off(rng);
    std::vector<TAxis> p;
    for (int k = 0; k < 36; ++k) {
        const Real a = k * Pi / 18, r = radius * (1 + jitter(rng));
        p.push_back({cx + r * std::cos(a) * 1.1, cy + r * std::sin(a)});
    }
    return p;
}

// Squares in one column at x, counted by hand: the column's clear stretches on the grid, cut
// where a square would come within the margin of a pith, each holding as many squares as fit
// one kerf apart.
int squaresInColumn(const OutlineRegion& region, const std::vector<TAxis>& piths, const TZaishu& z, Real x, Real g)
{
    const Real t = z[0].t, bs = z[0].bs, kerf = z[0].ts - z[0].t, m = 12.5;
    int n = 0;
    for (const Interval& i : region.Column(x - t / 2, x + t / 2)) {
        std::vector<Interval> parts = {{std::ceil(i.lo / g) * g, std::floor(i.hi / g) * g}};
        for (const TAxis& p : piths) {
            if (!(p.x > x - t / 2 - m && p.x < x + t / 2 + m)) continue;
            std::vector<Interval> next;
            for (const Interval& s : parts) {
                const Real cutLo = p.y - m, cutHi = p.y + m;
                if (cutHi <= s.lo || cutLo >= s.hi) {
                    next.push_back(s);
                    continue;
                }
                next.push_back({s.lo, std::min(s.hi, std::floor(cutLo / g) * g)});
                next.push_back({std::max(s.lo, std::ceil(cutHi / g) * g), s.hi});
            }
            parts = next;
        }
        for (const Interval& s : parts)
            if (s.hi - s.lo >= t) n += static_cast<int>(std::floor((s.hi - s.lo + kerf) / bs + 1e-9));
    }
    return n;
}

}  // namespace

// On a coarse grid the best column layout of squares can be found by trying every set of
// column positions at least one pitch apart; the optimiser must reach exactly that area, with
// and without piths to keep clear of, and every layout it returns must keep to the rules; with
// sizes in 1/64 mm (keys packed) and off them (keys as they are).
TEST(ColumnOptimiser, MatchesEveryColumnSetOnACoarseGrid)
{
    const Real g = 2.5;
    for (const TZaishu& z : {lumber(), oddLumber()})
    for (unsigned seed = 1; seed <= 6; ++seed) {
        const std::vector<TAxis> poly = outline(seed, 150.0 + 12 * seed);
        const OutlineRegion region(poly);
        std::vector<TAxis> piths;
        if (seed % 2 == 0)
            for (int i = 0; i < 5; ++i) piths.push_back({poly[0].x - 150 + 8.0 * i, poly[9].y - 140 + 3.0 * i});
        std::vector<Real> xs;
        std::vector<int> count;
        for (Real x = std::floor(region.MinX() / g) * g; x <= region.MaxX(); x += g) {
            xs.push_back(x);
            count.push_back(squaresInColumn(region, piths, z, x, g));
        }
        const int pitch = static_cast<int>(z[0].ts / g);
        int best = 0;
        std::function<void(int, int)> tryFrom = [&](int from, int sum) {
            best = std::max(best, sum);
            for (int i = from; i < static_cast<int>(xs.size()); ++i)
                if (count[static_cast<std::size_t>(i)] > 0) tryFrom(i + pitch, sum + count[static_cast<std::size_t>(i)]);
        };
        tryFrom(0, 0);
        ASSERT_GT(best, 0);

        LayoutRules rules;
        rules.Yusen = 0;
        rules.Grid = g;
        rules.ClearOf = piths;
        const LayoutResult r = OptimiseLayout(region, z, rules);
        ASSERT_TRUE(r.Found);
        // Areas off 1/4096 mm² add up with rounding: equal to a millionth.
        EXPECT_NEAR(r.Area, best * z[0].t * z[0].b, 1e-6 * best * z[0].t * z[0].b) << "seed " << seed;
        const Real h = z[0].t / 2;
        for (const TBuzai& m : r.Members) {
            const Real x0 = m.X - h, x1 = m.X + h, y0 = m.Y - h, y1 = m.Y + h;
            bool inside = false;
            for (const Interval& i : region.Column(x0, x1)) inside = inside || (i.lo <= y0 && y1 <= i.hi);
            EXPECT_TRUE(inside);
            for (const TAxis& p : piths)
                EXPECT_FALSE(p.x > x0 - 12.5 && p.x < x1 + 12.5 && p.y > y0 - 12.5 && p.y < y1 + 12.5);
        }
    }
}

// A pith list that is given but empty sets no pith rule: the layout is the one of a region
// without piths, and a pith list only ever takes area away.
TEST(ColumnOptimiser, PithsOnlyTakeAreaAway)
{
    const TZaishu z = lumber();
    const OutlineRegion region(outline(11, 220.0));
    LayoutRules free;
    free.Yusen = 1;
    free.Komi = 1;
    free.SquaresOptional = true;
    free.ClearOf = std::vector<TAxis>{};
    LayoutRules clear = free;
    clear.ClearOf = std::vector<TAxis>{{0, 0}, {5, 3}, {10, 6}};
    const LayoutResult a = OptimiseLayout(region, z, free), b = OptimiseLayout(region, z, clear);
    ASSERT_TRUE(a.Found && b.Found);
    EXPECT_GE(a.Area, b.Area);
    for (const TBuzai& m : b.Members) {
        const Real hx = z[m.Zaishu].t / 2, hy = z[m.Zaishu].b / 2;
        for (const TAxis& p : *clear.ClearOf)
            EXPECT_FALSE(std::fabs(p.x - m.X) < hx + 12.5 && std::fabs(p.y - m.Y) < hy + 12.5);
    }
}

// A kind that may hold the pith stands across the piths as often as it fits, however far the
// piths of a bowed log spread: where every kind of the run is exempt the layout is the one
// without piths at all, and where only one is, its members may fill a column across them.
TEST(ColumnOptimiser, AnExemptKindStandsAcrossThePithsAsOftenAsItFits)
{
    const TZaishu z = lumber();
    for (unsigned seed : {3u, 8u, 21u}) {
        const OutlineRegion region(outline(seed, 230.0));
        // The piths of the sections, a string 250 mm long across the middle of the log.
        std::vector<TAxis> piths;
        for (int i = 0; i <= 10; ++i) piths.push_back({-10.0 + 2 * i, -125.0 + 25 * i});
        for (int yusen : {0, 1}) {
            LayoutRules free;
            free.Yusen = yusen;
            free.ClearOf = std::vector<TAxis>{};
            LayoutRules exempt = free;
            exempt.ClearOf = piths;
            exempt.ClearExempt = yusen;
            const LayoutResult a = OptimiseLayout(region, z, free), b = OptimiseLayout(region, z, exempt);
            ASSERT_TRUE(a.Found && b.Found);
            EXPECT_EQ(a.Area, b.Area) << "seed " << seed << " kind " << yusen;
        }
        // Beams that must keep clear with squares that need not: more than one square across the
        // string of piths in some column.
        LayoutRules mixed;
        mixed.Yusen = 1;
        mixed.Komi = 1;
        mixed.SquaresOptional = true;
        mixed.ClearOf = piths;
        mixed.ClearExempt = 0;
        const LayoutResult m = OptimiseLayout(region, z, mixed);
        ASSERT_TRUE(m.Found);
        int across = 0;
        for (const TBuzai& b : m.Members) {
            const Real hx = z[b.Zaishu].t / 2 + 12.5, hy = z[b.Zaishu].b / 2 + 12.5;
            bool holds = false;
            for (const TAxis& p : piths) holds = holds || (std::fabs(p.x - b.X) < hx && std::fabs(p.y - b.Y) < hy);
            if (!holds) continue;
            EXPECT_EQ(b.Zaishu, 0) << "a beam across the piths, seed " << seed;
            ++across;
        }
        EXPECT_GE(across, 2) << "seed " << seed;
    }
}
