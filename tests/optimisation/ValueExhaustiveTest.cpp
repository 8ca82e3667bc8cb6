// The layout of most value: on small outlines the best column layout of squares and flat beams
// by value can be found by trying every set of column positions on a coarse grid and every mix
// of kinds in every stretch of a column; the optimiser, given the kinds' values per area, must
// reach exactly that value.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "core/Arith.h"
#include "optimisation/ColumnOptimiser.h"
#include "optimisation/OutlineRegion.h"
#include "selection/Kakaku.h"

using namespace lumbrevia;

namespace {

TZaishu lumber()
{
    TZaishu z;
    z[0] = {132.5, 132.5, 130.0, 130.0, 120.0, 120.0, 0.0};
    z[1] = {132.5, 257.5, 130.0, 255.0, 120.0, 240.0, 0.0};
    z[2] = {132.5, 287.5, 130.0, 285.0, 120.0, 270.0, 0.0};
    return z;
}

// A circle or an oval, its centre off the origin, its axes turned.
std::vector<TAxis> ellipse(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<Real> radius(175, 230), ratio(0.8, 1.0), off(-25, 25), turn(0, Pi);
    const Real a = radius(rng), b = a * (seed % 3 == 0 ? 1.0 : ratio(rng)), cx = off(rng), cy = off(rng), th = turn(rng);
    std::vector<TAxis> p;
    for (int k = 0; k < 36; ++k) {
        const Real u = k * Pi / 18, x = a * std::cos(u), y = b * std::sin(u);
        p.push_back({cx + x * std::cos(th) - y * std::sin(th), cy + x * std::sin(th) + y * std::cos(th)});
    }
    return p;
}

struct Best {
    Real any = -1;       // the most value, any mix
    Real withBeam = -1;  // the most value holding at least one beam
};

// The clear stretches of the column at x on the grid (or, turned, of the row at y = x, its
// stretches ending at limit), cut where a member would come within the margin of a pith.
std::vector<Interval> stretches(const OutlineRegion& region, const std::vector<TAxis>& piths, Real t, Real x, Real g,
                                bool row = false, Real limit = 1e9)
{
    const Real m = 12.5;
    std::vector<Interval> out;
    for (const Interval& i : row ? region.Row(x - t / 2, x + t / 2) : region.Column(x - t / 2, x + t / 2)) {
        std::vector<Interval> parts = {{std::ceil(i.lo / g) * g, std::floor(std::min(i.hi, limit) / g) * g}};
        for (const TAxis& q : piths) {
            const TAxis p = row ? TAxis{q.y, q.x} : q;  // across the line, along it
            if (!(p.x > x - t / 2 - m && p.x < x + t / 2 + m)) continue;
            std::vector<Interval> next;
            for (const Interval& s : parts) {
                if (p.y + m <= s.lo || p.y - m >= s.hi) {
                    next.push_back(s);
                    continue;
                }
                next.push_back({s.lo, std::min(s.hi, std::floor((p.y - m) / g) * g)});
                next.push_back({std::max(s.lo, std::ceil((p.y + m) / g) * g), s.hi});
            }
            parts = next;
        }
        for (const Interval& s : parts)
            if (s.hi > s.lo) out.push_back(s);
    }
    return out;
}

// One column by hand: every mix of beams and squares one kerf apart in every stretch.
Best column(const std::vector<Interval>& parts, const TZaishu& z, int beam, Real vS, Real vB)
{
    const Real kerf = z[0].ts - z[0].t, bsS = z[0].bs, bsB = z[beam].bs;
    Best col{0, -1};
    std::vector<Best> each;
    for (const Interval& s : parts) {
        Best b{0, -1};
        const Real len = s.hi - s.lo;
        for (int nb = 0; nb * bsB - kerf <= len + 1e-9; ++nb)
            for (int ns = 0; nb * bsB + ns * bsS - kerf <= len + 1e-9; ++ns) {
                if (nb + ns == 0) continue;
                const Real v = nb * vB + ns * vS;
                b.any = std::max(b.any, v);
                if (nb > 0) b.withBeam = std::max(b.withBeam, v);
            }
        each.push_back(b);
        col.any += b.any;
    }
    for (std::size_t i = 0; i < each.size(); ++i)
        if (each[i].withBeam >= 0) col.withBeam = std::max(col.withBeam, col.any - each[i].any + each[i].withBeam);
    return col;
}

// The value of a layout from its members.
Real valueOf(const std::vector<TBuzai>& members, const TZaishu& z, const TPriceList& prices)
{
    Real v = 0;
    for (const TBuzai& m : members) v += ValuePerSawnArea(z, m.Zaishu, prices) * z[m.Zaishu].t * z[m.Zaishu].b;
    return v;
}

Real sawnArea(const std::vector<TBuzai>& members, const TZaishu& z)
{
    Real a = 0;
    for (const TBuzai& m : members) a += z[m.Zaishu].t * z[m.Zaishu].b;
    return a;
}

}  // namespace

// Squares mixed with the priority beam (optional squares, the beam wherever one fits), with
// prices that favour the beam and prices that favour the square, with and without piths to keep
// clear of: the optimiser's value is the most any column set holds, its layout keeps the
// outline and the piths, and what it reports is the value of its own members.
TEST(ColumnOptimiser, ValueMatchesEveryColumnSetAndMixOnACoarseGrid)
{
    const Real g = 2.5;
    const TZaishu z = lumber();
    int checked = 0, differsFromArea = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        const std::vector<TAxis> poly = ellipse(seed);
        const OutlineRegion region(poly);
        std::vector<TAxis> piths;
        if (seed % 2 == 0)
            for (int i = 0; i < 4; ++i) piths.push_back({-20 + 10.0 * i, -30 + 15.0 * i});
        for (int beam : {1, 2}) {
            TPriceList prices;
            prices.PerM3 = seed % 4 < 2 ? std::array<Real, 3>{50000, 100000, 100000} : std::array<Real, 3>{90000, 30000, 40000};
            const Real wS = ValuePerSawnArea(z, 0, prices), wB = ValuePerSawnArea(z, beam, prices);
            const Real vS = wS * z[0].t * z[0].b, vB = wB * z[beam].t * z[beam].b;
            std::vector<Best> cols;
            for (Real x = std::floor(region.MinX() / g) * g; x <= region.MaxX(); x += g)
                cols.push_back(column(stretches(region, piths, z[0].t, x, g), z, beam, vS, vB));
            const int pitch = static_cast<int>(z[0].ts / g);
            Best best{0, -1};
            std::function<void(int, Real, bool)> tryFrom = [&](int from, Real sum, bool hasBeam) {
                if (hasBeam) best.withBeam = std::max(best.withBeam, sum);
                else best.any = std::max(best.any, sum);
                for (int i = from; i < static_cast<int>(cols.size()); ++i) {
                    const Best& c = cols[static_cast<std::size_t>(i)];
                    if (c.any <= 0) continue;
                    // A column with its best mix, and, where that holds no beam, with its best
                    // mix that holds one.
                    tryFrom(i + pitch, sum + c.any, hasBeam || c.withBeam == c.any);
                    if (c.withBeam >= 0 && c.withBeam < c.any) tryFrom(i + pitch, sum + c.withBeam, true);
                }
            };
            tryFrom(0, 0, false);
            const std::string what = "seed " + std::to_string(seed) + " beam " + std::to_string(beam);
            const Real expected = best.withBeam >= 0 ? best.withBeam : best.any;
            ASSERT_GT(expected, 0) << what;

            LayoutRules rules;
            rules.Yusen = beam;
            rules.Komi = 1;
            rules.SquaresOptional = true;
            rules.Grid = g;
            rules.ClearOf = piths;
            rules.Weights = {wS, beam == 1 ? wB : 0.0, beam == 2 ? wB : 0.0};
            const LayoutResult r = OptimiseLayout(region, z, rules);
            ASSERT_TRUE(r.Found);
            EXPECT_NEAR(valueOf(r.Members, z, prices), expected, 1e-6 * expected) << what;
            EXPECT_EQ(r.HasPriority, best.withBeam >= 0) << what;
            const Real h = z[0].t / 2;
            for (const TBuzai& m : r.Members) {
                const Real hy = z[m.Zaishu].b / 2;
                const Real x0 = m.X - h, x1 = m.X + h, y0 = m.Y - hy, y1 = m.Y + hy;
                bool inside = false;
                for (const Interval& i : region.Column(x0, x1)) inside = inside || (i.lo <= y0 && y1 <= i.hi);
                EXPECT_TRUE(inside) << what;
                for (const TAxis& p : piths)
                    EXPECT_FALSE(p.x > x0 - 12.5 && p.x < x1 + 12.5 && p.y > y0 - 12.5 && p.y < y1 + 12.5) << what;
            }
            // By area the same region gives a layout of no more value.
            LayoutRules byArea = rules;
            byArea.Weights.reset();
            const LayoutResult a = OptimiseLayout(region, z, byArea);
            ASSERT_TRUE(a.Found);
            const Real areaValue = valueOf(a.Members, z, prices);
            EXPECT_LE(areaValue, expected * (1 + 1e-9)) << what;
            EXPECT_GE(a.Area, sawnArea(r.Members, z) - 1e-6) << what << ": the area optimum has the most area";
            differsFromArea += areaValue < expected * (1 - 1e-9);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 24);
    EXPECT_GT(differsFromArea, 0) << "on some outline the value finds another layout than the area";
}

// Two columns: the left one with room for a 24 cm beam, the right one for a beam or two squares.
// At one price per m³ for every kind two squares earn what one 24 cm beam earns
// (2 × 120 × 120 = 120 × 240), so both layouts are of one value; the two squares saw more
// (2 × 130 × 130 > 130 × 255) and win, though the two beams take fewer saw cuts.
TEST(ColumnOptimiser, OfEqualValueTheLayoutOfMoreSawnAreaWins)
{
    const TZaishu z = lumber();
    const OutlineRegion region(std::vector<TAxis>{
        {-132, -129}, {0, -129}, {0, -135}, {132, -135}, {132, 135}, {0, 135}, {0, 129}, {-132, 129}});
    const Real room = 264.0 * 270;
    TPriceList prices;
    prices.PerM3 = {100000, 100000, 100000};
    // The weights of the run's kinds, as the log's search gives them (the other beam's none).
    const std::array<Real, 3> w = {ValuePerSawnArea(z, 0, prices), ValuePerSawnArea(z, 1, prices), 0.0};
    // Squares earn less per mm² of their sawn section: more of them is more area.
    EXPECT_EQ(TieKindOf(z, w, 1, room), 0);
    // The 27 cm beam earns less per mm² than the square: more beams are more area.
    EXPECT_EQ(TieKindOf(z, {1.0, 0.5, 0.5}, 2, room), 2);
    EXPECT_EQ(TieKindOf(z, {1.0, 1.0, 1.0}, 1, room), -1);  // value in proportion to area
    EXPECT_EQ(TieKindOf(z, w, 1, 128 * 130.0 * 130.0), -1);  // a region for 128 squares
    EXPECT_EQ(TieKindOf(z, w, 0, room), -1);                 // squares alone
    LayoutRules rules;
    rules.Yusen = 1;
    rules.Komi = 1;
    rules.SquaresOptional = true;
    rules.ClearOf = std::vector<TAxis>{};
    rules.Weights = w;
    rules.TieKind = TieKindOf(z, w, 1, room);
    const LayoutResult r = OptimiseLayout(region, z, rules);
    ASSERT_TRUE(r.Found);
    ASSERT_EQ(r.Members.size(), 3u);
    EXPECT_EQ(sawnArea(r.Members, z), 130.0 * 255 + 2 * 130.0 * 130);
    const Real beamValue = valueOf({{1, 0, 0.0, 0.0}}, z, prices);
    EXPECT_NEAR(valueOf(r.Members, z, prices), 2 * beamValue, 1e-9);
    // The two beams: of the same value and fewer saw cuts, chosen where the area does not decide.
    LayoutRules noTie = rules;
    noTie.TieKind = -1;
    const LayoutResult n = OptimiseLayout(region, z, noTie);
    ASSERT_EQ(n.Members.size(), 2u);
    EXPECT_EQ(n.Members[0].Zaishu + n.Members[1].Zaishu, 2);
    EXPECT_NEAR(valueOf(n.Members, z, prices), 2 * beamValue, 1e-9);
    EXPECT_LT(n.Counts.SawCuts + n.Counts.ExtraCuts, r.Counts.SawCuts + r.Counts.ExtraCuts);
}

// Rotating sawing (回し挽き) by hand: a first column of standing members at every position, and
// every set of rows of turned members to its left (a pitch apart, each a kerf clear of the
// column), with every mix in every stretch of each line; by value (prices favouring either kind)
// and by sawn area, with and without piths. The optimiser's rotating family reaches exactly the
// most any of them holds, and holds the beam wherever one of them can.
TEST(ColumnOptimiser, RotatingValueAndAreaMatchEveryFirstColumnAndRowSet)
{
    const Real g = 2.5;
    const TZaishu z = lumber();
    const Real t = z[0].t, kerf = z[0].ts - z[0].t;
    const int pitch = static_cast<int>(z[0].ts / g);
    int checked = 0, found = 0;
    for (unsigned seed = 21; seed <= 28; ++seed) {
        const std::vector<TAxis> poly = ellipse(seed);
        const OutlineRegion region(poly);
        std::vector<TAxis> piths;
        if (seed % 2 == 0)
            for (int i = 0; i < 3; ++i) piths.push_back({-15 + 12.0 * i, -20 + 10.0 * i});
        for (int beam : {1, 2})
            for (bool byValue : {true, false}) {
                TPriceList prices;
                prices.PerM3 = seed % 4 < 2 ? std::array<Real, 3>{50000, 100000, 100000} : std::array<Real, 3>{90000, 30000, 40000};
                const Real wS = ValuePerSawnArea(z, 0, prices), wB = ValuePerSawnArea(z, beam, prices);
                const Real aS = z[0].t * z[0].b, aB = z[beam].t * z[beam].b;
                const Real vS = byValue ? wS * aS : aS, vB = byValue ? wB * aB : aB;
                Best best{-1, -1};
                const Real y0 = std::floor(region.MinY() / g) * g;
                for (Real c = std::floor(region.MinX() / g) * g; c <= region.MaxX(); c += g) {
                    const Best col = column(stretches(region, piths, t, c, g), z, beam, vS, vB);
                    if (col.any <= 0) continue;
                    const Real limit = c - t / 2 - kerf;
                    std::vector<Best> rows;
                    for (Real y = y0; y <= region.MaxY(); y += g)
                        rows.push_back(column(stretches(region, piths, t, y, g, true, limit), z, beam, vS, vB));
                    // Every set of at least one row with members, each line with its best mix, and
                    // one line (the column or a row) with its best mix holding a beam.
                    // lift: the most a line's best mix with a beam adds to (or takes from) its best
                    // mix; −∞ where no line can hold one.
                    const Real none = -std::numeric_limits<Real>::infinity();
                    std::function<void(int, Real, Real, int)> tryFrom = [&](int from, Real sum, Real lift, int count) {
                        if (count > 0) {
                            best.any = std::max(best.any, sum);
                            if (lift > none) best.withBeam = std::max(best.withBeam, sum + lift);
                        }
                        for (int i = from; i < static_cast<int>(rows.size()); ++i) {
                            const Best& r = rows[static_cast<std::size_t>(i)];
                            if (r.any <= 0) continue;
                            const Real up = r.withBeam >= 0 ? r.withBeam - r.any : none;
                            tryFrom(i + pitch, sum + r.any, std::max(lift, up), count + 1);
                        }
                    };
                    tryFrom(0, col.any, col.withBeam >= 0 ? col.withBeam - col.any : none, 0);
                }
                const std::string what = "seed " + std::to_string(seed) + " beam " + std::to_string(beam) +
                                         (byValue ? " by value" : " by area");
                const Real expected = best.withBeam >= 0 ? best.withBeam : best.any;

                LayoutRules rules;
                rules.Yusen = beam;
                rules.Komi = 1;
                rules.SquaresOptional = true;
                rules.Mawashi = 1;
                rules.Grid = g;
                rules.ClearOf = piths;
                if (byValue) rules.Weights = std::array<Real, 3>{wS, beam == 1 ? wB : 0.0, beam == 2 ? wB : 0.0};
                const LayoutResult r = OptimiseLayout(region, z, rules);
                ++checked;
                if (expected < 0) {
                    EXPECT_FALSE(r.Found) << what << ": no first column with a row fits";
                    continue;
                }
                ++found;
                ASSERT_TRUE(r.Found) << what;
                const Real got = byValue ? valueOf(r.Members, z, prices) : sawnArea(r.Members, z);
                EXPECT_NEAR(got, expected, 1e-6 * expected) << what;
                EXPECT_EQ(r.HasPriority, best.withBeam >= 0) << what;
                // The layout: one first column at the right, rows of turned members to its left.
                ASSERT_FALSE(r.Members.empty()) << what;
                const TBuzai& first = r.Members.front();
                EXPECT_EQ(first.Muki, 0) << what;
                int turned = 0;
                for (const TBuzai& m : r.Members) {
                    const Real hx = m.Muki == 1 ? z[m.Zaishu].b / 2 : t / 2, hy = m.Muki == 1 ? t / 2 : z[m.Zaishu].b / 2;
                    const Real x0 = m.X - hx, x1 = m.X + hx, y0m = m.Y - hy, y1 = m.Y + hy;
                    bool inside = false;
                    for (const Interval& i : region.Column(x0, x1)) inside = inside || (i.lo <= y0m && y1 <= i.hi);
                    EXPECT_TRUE(inside) << what;
                    for (const TAxis& p : piths)
                        EXPECT_FALSE(p.x > x0 - 12.5 && p.x < x1 + 12.5 && p.y > y0m - 12.5 && p.y < y1 + 12.5) << what;
                    if (m.Muki == 1) {
                        ++turned;
                        EXPECT_LE(x1, first.X - t / 2 - kerf + 1e-9) << what;
                    } else {
                        EXPECT_EQ(m.X, first.X) << what;
                    }
                }
                EXPECT_GT(turned, 0) << what;
            }
    }
    EXPECT_EQ(checked, 32);
    EXPECT_GE(found, 24) << "most outlines hold a rotating layout";
}
