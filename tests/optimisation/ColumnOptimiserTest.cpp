#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/Arith.h"
#include "optimisation/ColumnOptimiser.h"
#include "optimisation/OutlineRegion.h"
#include "selection/SawCuts.h"

using namespace lumbrevia;

namespace {

TZaishu lumber()
{
    TZaishu z;
    z[0] = {132.5, 132.5, 130, 130, 120, 120, 0};
    z[1] = {132.5, 257.5, 130, 255, 120, 240, 0};
    z[2] = {132.5, 287.5, 130, 285, 120, 270, 0};
    return z;
}

// An axis-parallel rectangle: its answers are known by hand.
class BoxRegion final : public LayoutRegion {
public:
    BoxRegion(Real x0, Real x1, Real y0, Real y1) : x0_(x0), x1_(x1), y0_(y0), y1_(y1) {}
    std::vector<Interval> Column(Real a, Real b) const override
    {
        if (a < x0_ || b > x1_) return {};
        return {{y0_, y1_}};
    }
    std::vector<Interval> Row(Real a, Real b) const override
    {
        if (a < y0_ || b > y1_) return {};
        return {{x0_, x1_}};
    }
    Real MinX() const override { return x0_; }
    Real MaxX() const override { return x1_; }
    Real MinY() const override { return y0_; }
    Real MaxY() const override { return y1_; }

private:
    Real x0_, x1_, y0_, y1_;
};

LayoutRules rules(int yusen, int komi, int shin, int maw)
{
    LayoutRules r;
    r.Yusen = yusen;
    r.Komi = komi;
    r.Shinmochi = shin;
    r.Mawashi = maw;
    r.Pith = {1000, 1000};  // far away unless a case puts it in
    return r;
}

// 36 points of an oval of half-axes a and b, turned by phi about its centre (cx, cy).
std::vector<TAxis> ovalPoints(Real a, Real b, Real cx, Real cy, Real phi)
{
    std::vector<TAxis> points;
    for (int k = 0; k < 36; ++k) {
        const Real t = 2 * Pi * k / 36;
        const Real x = a * std::cos(t), y = b * std::sin(t);
        points.push_back({cx + x * std::cos(phi) - y * std::sin(phi), cy + x * std::sin(phi) + y * std::cos(phi)});
    }
    return points;
}

struct Rect {
    Real x0, x1, y0, y1;
};

Rect rectOf(const TZaishu& z, const TBuzai& m)
{
    Real w = z[m.Zaishu].t, h = z[m.Zaishu].b;
    if (m.Muki == 1) std::swap(w, h);
    return {m.X - w / 2, m.X + w / 2, m.Y - h / 2, m.Y + h / 2};
}

SawCounts countsOf(const TZaishu& z, const std::vector<TBuzai>& m, int maw)
{
    auto p = std::make_unique<TPatterns>();
    TPtn& t = p->Pattern[0];
    t.Joken.Mawashi = maw;
    t.BuzaiNum = static_cast<int>(m.size());
    std::copy(m.begin(), m.end(), t.Buzai.begin());
    return CountSawCuts(*p, z, 0);
}

// Every member in the circle, apart by the pitch, clear of or holding the pith by the margin.
void expectSound(const TZaishu& z, const LayoutResult& r, Real radius, const LayoutRules& rules)
{
    int holders = 0;
    for (std::size_t i = 0; i < r.Members.size(); ++i) {
        const Rect a = rectOf(z, r.Members[i]);
        for (Real x : {a.x0, a.x1})
            for (Real y : {a.y0, a.y1}) EXPECT_LE(x * x + y * y, radius * radius);
        const Real dx = std::max({a.x0 - rules.Pith.x, 0.0, rules.Pith.x - a.x1});
        const Real dy = std::max({a.y0 - rules.Pith.y, 0.0, rules.Pith.y - a.y1});
        const Real depth = std::min({rules.Pith.x - a.x0, a.x1 - rules.Pith.x, rules.Pith.y - a.y0, a.y1 - rules.Pith.y});
        if (depth >= rules.PithMargin) ++holders;
        else EXPECT_GE(std::hypot(dx, dy), rules.PithMargin);
        for (std::size_t j = 0; j < i; ++j) {
            const Rect b = rectOf(z, r.Members[j]);
            const Real gap = std::max({b.x0 - a.x1, a.x0 - b.x1, b.y0 - a.y1, a.y0 - b.y1});
            EXPECT_GE(gap, 2.5) << "members " << j << " and " << i;
        }
    }
    EXPECT_EQ(holders, rules.Shinmochi > 0 ? 1 : 0);
}

Real area(const TZaishu& z, const std::vector<TBuzai>& m)
{
    Real a = 0;
    for (const TBuzai& b : m) a += z[b.Zaishu].t * z[b.Zaishu].b;
    return a;
}

}  // namespace

TEST(ColumnOptimiser, CirclesWithKnownAnswers)
{
    const TZaishu z = lumber();
    const struct {
        Real radius;
        LayoutRules rules;
        bool pithAtCentre;
        int squares, beams;
    } cases[] = {
        // A square's diagonal is 183.8 mm: it fits a 19 cm circle only at the centre, where it
        // holds the pith.
        {95, rules(0, 0, 1, 0), true, 1, 0},
        {95, rules(0, 0, 0, 0), true, 0, 0},
        {95, rules(0, 0, 0, 0), false, 1, 0},
        // Two squares side by side need 293.4 mm, but not with the kerf between them at the pith.
        {147.5, rules(0, 0, 0, 0), false, 2, 0},
        {147.5, rules(0, 0, 1, 0), true, 1, 0},
        // A flat beam needs 286.2 mm.
        {145, rules(1, 0, 2, 0), true, 0, 1},
        {142.5, rules(1, 0, 2, 0), true, 0, 0},
        // Squares mixed in: at least one of them, even where the beam alone would hold more.
        {145, rules(1, 1, 2, 0), true, 0, 0},
        {145, rules(1, 1, 1, 0), true, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radius);
        const LayoutResult r = OptimiseLayout(CircleRegion(c.radius), z, [&] {
            LayoutRules rr = c.rules;
            if (c.pithAtCentre) rr.Pith = {0, 0};
            return rr;
        }());
        int squares = 0, beams = 0;
        for (const TBuzai& m : r.Members) (m.Zaishu == 0 ? squares : beams)++;
        EXPECT_EQ(r.Found, squares + beams > 0);
        EXPECT_EQ(squares, c.squares);
        EXPECT_EQ(beams, c.beams);
    }
}

TEST(ColumnOptimiser, LayoutsAreSoundAndNeverBeatTheirBound)
{
    const TZaishu z = lumber();
    std::mt19937 rng(20261222);
    std::uniform_int_distribution<int> k(24, 60), yusen(0, 2), coin(0, 1);
    for (int n = 0; n < 24; ++n) {
        const Real radius = 5.0 * k(rng);
        LayoutRules r = rules(yusen(rng), 0, 0, 0);
        r.Komi = r.Yusen > 0 ? coin(rng) : 0;
        r.Shinmochi = r.Yusen == 0 ? coin(rng) : (r.Komi ? std::uniform_int_distribution<int>(0, 2)(rng) : 2 * coin(rng));
        r.Mawashi = radius >= 215 && n % 4 == 0 ? 1 : 0;
        r.Pith = {0, 0};
        SCOPED_TRACE("radius " + std::to_string(radius) + " rules " + std::to_string(r.Yusen) + std::to_string(r.Komi) +
                     std::to_string(r.Shinmochi) + std::to_string(r.Mawashi));
        const CircleRegion circle(radius);
        const LayoutResult res = OptimiseLayout(circle, z, r);
        if (!res.Found) continue;
        expectSound(z, res, radius, r);
        EXPECT_EQ(res.Area, area(z, res.Members));
        const SawCounts c = countsOf(z, res.Members, r.Mawashi);
        EXPECT_EQ(res.Counts.SawCuts, c.SawCuts);
        EXPECT_EQ(res.Counts.Turns, c.Turns);
        const Real bound = LayoutBound(circle, z, r, res.HasPriority);
        EXPECT_LE(res.Area, bound);
        if (r.Mawashi == 0) {
            // A finer grid finds no more than the bound allows.
            LayoutRules fine = r;
            fine.Grid = 0.125;
            EXPECT_LE(OptimiseLayout(circle, z, fine).Area, bound);
        }
    }
}

// A 27 cm beam first with squares mixed in, sawn by rotating: on a 2.5 mm grid no layout holds
// the beam, and the one found, of squares alone, holds more than any layout with the beam could.
// The bound of the layouts without the priority kind counts that layout too.
TEST(ColumnOptimiser, TheBoundHoldsALayoutWithoutThePriorityBeam)
{
    const TZaishu z = lumber();
    std::vector<TAxis> points;
    for (int i = 0; i < 36; ++i) {
        const Real r = i == 5 ? 197 : i == 16 ? 123 : i == 35 ? 181 : 200;
        points.push_back({r * std::cos(i * 10.0 * Pi / 180.0), r * std::sin(i * 10.0 * Pi / 180.0)});
    }
    points.push_back(points.front());
    const OutlineRegion region(points);
    LayoutRules r = rules(2, 1, 0, 1);
    r.Pith = {-2.5, 4.5};
    r.Grid = 2.5;
    const LayoutResult res = OptimiseLayout(region, z, r);
    ASSERT_TRUE(res.Found);
    EXPECT_FALSE(res.HasPriority);
    EXPECT_LT(LayoutBound(region, z, r, true), res.Area);
    EXPECT_GE(LayoutBound(region, z, r, false), res.Area);
    // The same in columns: the bound of every layout is the most of every state.
    r.Mawashi = 0;
    const LayoutResult inColumns = OptimiseLayout(region, z, r);
    ASSERT_TRUE(inColumns.Found);
    EXPECT_GE(LayoutBound(region, z, r, inColumns.HasPriority), inColumns.Area);
}

// Squares may stand across the piths, the 27 cm beam not, and a layout need not hold squares:
// whether any layout holds the beam. In a circle of 180 mm the beam fits only across the pith
// (the caps with no pith rule at all credit it there); in one of 215 mm it fits beside it.
TEST(ColumnOptimiser, ABeamThatFitsOnlyAcrossThePithHoldsNoLayout)
{
    const TZaishu z = lumber();
    for (int mawashi : {0, 1}) {
        LayoutRules r = rules(2, 1, 0, mawashi);
        r.SquaresOptional = true;
        r.Pith = {0, 0};
        r.ClearOf = std::vector<TAxis>{{0, 0}, {3, -2}};
        r.ClearExempt = 0;
        LayoutRules noPithRule = r;
        noPithRule.ClearOf = std::vector<TAxis>{};
        noPithRule.ClearExempt = -1;
        SCOPED_TRACE(mawashi);
        const CircleRegion small(180);
        EXPECT_FALSE(OptimiseLayout(small, z, r).HasPriority);
        EXPECT_FALSE(BeamLayoutMayExist(small, z, r));
        if (mawashi == 0) {
            EXPECT_GT(ColumnsCap(small, z, noPithRule, true).Area, 0);
        }
        const CircleRegion large(215);
        EXPECT_TRUE(OptimiseLayout(large, z, r).HasPriority);
        EXPECT_TRUE(BeamLayoutMayExist(large, z, r));
    }
}

// On oval, off-centre outlines with the piths of two sections, both families: wherever the
// search finds a layout holding the beam, one may exist.
TEST(ColumnOptimiser, ABeamLayoutFoundIsOneThatMayExist)
{
    const TZaishu z = lumber();
    std::mt19937 rng(2027);
    std::uniform_real_distribution<Real> axis(150, 260), off(-40, 40), turn(0, Pi);
    std::uniform_int_distribution<int> beam(1, 2), coin(0, 1);
    int found = 0, refused = 0;
    for (int n = 0; n < 60; ++n) {
        const Real a = axis(rng), b = axis(rng), cx = off(rng), cy = off(rng), phi = turn(rng);
        std::vector<TAxis> points = ovalPoints(a, b, cx, cy, phi);
        points.push_back(points.front());
        const OutlineRegion oval(points);
        LayoutRules r = rules(beam(rng), 1, 0, coin(rng));
        r.SquaresOptional = true;
        r.Pith = {off(rng) / 2, off(rng) / 2};
        r.ClearOf = std::vector<TAxis>{r.Pith, {r.Pith.x + off(rng) / 4, r.Pith.y + off(rng) / 4}};
        r.ClearExempt = 0;
        SCOPED_TRACE("oval " + std::to_string(n));
        const bool may = BeamLayoutMayExist(oval, z, r);
        if (!may) ++refused;
        if (OptimiseLayout(oval, z, r).HasPriority) {
            ++found;
            EXPECT_TRUE(may);
        }
    }
    EXPECT_GE(found, 15);
    EXPECT_GE(refused, 5);
}

TEST(ColumnOptimiser, OfEqualAreasTheLayoutWithFewerSawCutsWins)
{
    const TZaishu z = lumber();
    // Room for two columns of one square each, with 37.5 mm to spare: touching columns cost
    // one cut less than columns apart.
    const LayoutResult r = OptimiseLayout(BoxRegion(-150, 150, -70, 70), z, rules(0, 0, 0, 0));
    ASSERT_EQ(r.Members.size(), 2u);
    EXPECT_EQ(std::fabs(r.Members[0].X - r.Members[1].X), 132.5);
    EXPECT_EQ(r.Counts.SawCuts, 7);
    // Two squares or one flat beam of nearly the same length along a column: the squares hold
    // more (2 × 130 × 130 > 130 × 255).
    const LayoutResult c = OptimiseLayout(BoxRegion(-70, 70, -140, 140), z, rules(1, 1, 0, 0));
    ASSERT_EQ(c.Members.size(), 2u);
    EXPECT_EQ(c.Members[0].Zaishu + c.Members[1].Zaishu, 0 + 0);
}

TEST(ColumnOptimiser, RotatingSawingIsAFirstColumnAndRowsInSawingOrder)
{
    const TZaishu z = lumber();
    // A box 130 + 2.5 + 2 × 130 + 2.5 wide and two rows high: a first column of two squares,
    // then two rows of two turned squares each, packed against it.
    const LayoutResult r = OptimiseLayout(BoxRegion(-200, 195, -132.5, 132.5), z, rules(0, 0, 0, 1));
    ASSERT_TRUE(r.Found);
    ASSERT_EQ(r.Members.size(), 6u);
    const Real x0 = r.Members[0].X;
    EXPECT_EQ(r.Members[1].X, x0);
    EXPECT_GT(r.Members[0].Y, r.Members[1].Y);
    for (int i = 2; i < 6; ++i) {
        EXPECT_EQ(r.Members[static_cast<std::size_t>(i)].Muki, 1);
        EXPECT_LE(rectOf(z, r.Members[static_cast<std::size_t>(i)]).x1 + 2.5, x0 - 65);
    }
    EXPECT_EQ(r.Members[2].Y, r.Members[3].Y);
    EXPECT_GT(r.Members[2].X, r.Members[3].X);
    EXPECT_GT(r.Members[3].Y, r.Members[4].Y);
    const SawCounts c = countsOf(z, r.Members, 1);
    EXPECT_EQ(r.Counts.SawCuts, c.SawCuts);
    EXPECT_EQ(r.Counts.Turns, c.Turns);
    // Rows packed against the first column: its right member touches it.
    EXPECT_EQ(rectOf(z, r.Members[2]).x1 + 2.5, x0 - 65);
}

TEST(ColumnOptimiser, PithFreeLayoutsLeaveAGapTheDirectionPointsInto)
{
    const TZaishu z = lumber();
    LayoutRules r = rules(0, 0, 0, 0);
    r.Pith = {0, 0};
    const LayoutResult res = OptimiseLayout(CircleRegion(225), z, r);
    ASSERT_TRUE(res.Found);
    const Real dir = PithDirection(res.Members, z, r.Pith, r.PithMargin);
    const Real reach = PithReach(res.Members, z, r.Pith, r.PithMargin, dir, 200);
    EXPECT_GT(reach, 0);
    for (int d = 0; d < 360; d += 45)
        EXPECT_GE(reach, PithReach(res.Members, z, r.Pith, r.PithMargin, d * Pi / 180, 200)) << d;
    // The point at the reach along the direction keeps the margin from every member.
    const Real px = reach * std::cos(dir), py = reach * std::sin(dir);
    for (const TBuzai& m : res.Members) {
        const Rect a = rectOf(z, m);
        const Real dx = std::max({a.x0 - px, 0.0, px - a.x1}), dy = std::max({a.y0 - py, 0.0, py - a.y1});
        EXPECT_GE(std::hypot(dx, dy), r.PithMargin);
    }
}

// The caps a search of many orientations uses to pass searches over never refuse a layout the
// search finds, and a rotating search told to find only from an area finds every layout of
// that area.
// Sizes whose runs do not end on the coarse grid of the caps (a beam 241 mm long, the pitch
// still 132.5 mm): a box just long enough for the beam, which a cap worked out on that grid
// would not credit with it.
TEST(ColumnOptimiser, CapsCreditRunsOffTheCoarseGrid)
{
    TZaishu z = lumber();
    z[1].b = 241;
    z[1].bs = 243.5;
    const BoxRegion box(0, 131, 0, 241.8);
    const LayoutRules r = rules(1, 0, 0, 0);
    const LayoutResult res = OptimiseLayout(box, z, r);
    ASSERT_TRUE(res.Found);
    EXPECT_TRUE(res.HasPriority);
    EXPECT_GE(ColumnsCap(box, z, r, true).Area, res.Area);
    // Turned on its side, a first column of a square and a row holding the beam.
    const BoxRegion wide(0, 130.5 + 2.5 + 241.8, 0, 131);
    LayoutRules turned = rules(1, 1, 0, 1);
    turned.SquaresOptional = false;
    const LayoutResult rotating = OptimiseLayout(wide, z, turned);
    ASSERT_TRUE(rotating.Found);
    EXPECT_TRUE(RotatingMayReach(wide, z, turned, KeyOf(rotating), true, true));
}

TEST(ColumnOptimiser, RotatingCapsNeverRefuseWhatIsFound)
{
    const TZaishu z = lumber();
    std::mt19937 rng(1222);
    std::uniform_int_distribution<int> k(44, 60), yusen(0, 2), coin(0, 1);
    std::uniform_real_distribution<Real> off(-20, 20);
    int refused = 0, found = 0, fewerCutsRefused = 0, columnCutsTold = 0;
    for (int n = 0; n < 16; ++n) {
        const Real radius = 5.0 * k(rng);
        LayoutRules r = rules(yusen(rng), 0, 0, 1);
        r.Komi = r.Yusen > 0 ? coin(rng) : 0;
        r.Pith = {off(rng), off(rng)};
        if (coin(rng)) r.ClearOf = std::vector<TAxis>{r.Pith, {r.Pith.x + 8, r.Pith.y - 5}};
        SCOPED_TRACE("radius " + std::to_string(radius) + " rules " + std::to_string(r.Yusen) + std::to_string(r.Komi));
        const CircleRegion circle(radius);
        const LayoutResult res = OptimiseLayout(circle, z, r);
        if (!res.Found) continue;
        ++found;
        const LayoutKey key = KeyOf(res);
        EXPECT_TRUE(RotatingMayReach(circle, z, r, key, true));
        EXPECT_GE(RotatingReach(circle, z, r), res.Area);
        const LayoutResult from = OptimiseLayout(circle, z, r, res.Area);
        ASSERT_TRUE(from.Found);
        EXPECT_EQ(from.Area, res.Area);
        EXPECT_EQ(from.Counts.SawCuts, res.Counts.SawCuts);
        if (!RotatingMayReach(circle, z, r, {res.Area + z[0].t * z[0].b, 0, 0}, true)) ++refused;
        // As large a layout with a cut fewer than the best: the cap may refuse it, since the
        // best has none.
        if (!RotatingMayReach(circle, z, r, {key.Area, key.Cuts - 1, key.Turns}, true)) ++fewerCutsRefused;
        // The same log sawn in columns: no layout the search finds comes before the coarse cap.
        LayoutRules columns = r;
        columns.Mawashi = 0;
        const LayoutResult inColumns = OptimiseLayout(circle, z, columns);
        if (inColumns.Found) {
            const LayoutKey cap = ColumnsCap(circle, z, columns);
            EXPECT_FALSE(Precedes(KeyOf(inColumns), cap));
            if (cap.Area == inColumns.Area && cap.Cuts > 4) ++columnCutsTold;
            if (inColumns.HasPriority) {
                EXPECT_FALSE(Precedes(KeyOf(inColumns), ColumnsCap(circle, z, columns, true)));
            }
        }
    }
    EXPECT_GE(found, 8);
    EXPECT_GT(refused, 0);  // the cap does tell where a square more cannot fit
    // and where as large a layout cannot be sawn with fewer cuts
    EXPECT_GT(fewerCutsRefused, 0);
    EXPECT_GT(columnCutsTold, 0);
}

// Oval, off-centre outlines like those of real logs, sawn both ways: no layout the search finds
// comes before the caps. A row may touch the first column where the column stands at one
// position and end short of it where the column stands further right, so the caps that pass
// over positions by the rows of others must not count the touch.
TEST(ColumnOptimiser, CapsHoldEveryLayoutFoundOnOvalOutlines)
{
    const TZaishu z = lumber();
    std::mt19937 rng(2212);
    std::uniform_real_distribution<Real> axis(190, 290), off(-30, 30), turn(0, Pi);
    std::uniform_int_distribution<int> yusen(0, 2), coin(0, 1);
    int rotatingFound = 0;
    for (int n = 0; n < 40; ++n) {
        const Real a = axis(rng), b = axis(rng), cx = off(rng), cy = off(rng), phi = turn(rng);
        const OutlineRegion oval(ovalPoints(a, b, cx, cy, phi));
        LayoutRules r = rules(yusen(rng), 0, 0, 1);
        r.Komi = r.Yusen > 0 ? coin(rng) : 0;
        r.Pith = {off(rng), off(rng)};
        r.ClearOf = coin(rng) ? std::vector<TAxis>{r.Pith, {r.Pith.x + 6, r.Pith.y + 9}} : std::vector<TAxis>{};
        SCOPED_TRACE("oval " + std::to_string(n));
        const LayoutResult res = OptimiseLayout(oval, z, r);
        if (res.Found) {
            ++rotatingFound;
            EXPECT_TRUE(RotatingMayReach(oval, z, r, KeyOf(res), true));
        }
        LayoutRules columns = r;
        columns.Mawashi = 0;
        const LayoutResult inColumns = OptimiseLayout(oval, z, columns);
        if (inColumns.Found) {
            EXPECT_FALSE(Precedes(KeyOf(inColumns), ColumnsCap(oval, z, columns)));
        }
    }
    EXPECT_GE(rotatingFound, 24);
}

// Two rows of beams kept apart by a slit, away from the first column by another: the saw line
// counts such rows as apart only where their distance passes the beams' lengths, not the pitch,
// and the caps must count them so.
TEST(ColumnOptimiser, CapsCountRowsOfBeamsApartAsTheSawLineDoes)
{
    const TZaishu z = lumber();
    const Real R = 262, S = 10, C1 = R + S + 131, top = 266;
    const OutlineRegion comb(std::vector<TAxis>{{0, -20},
                                                {C1, -20},
                                                {C1, top},
                                                {R + S, top},
                                                {R + S, 0},
                                                {R, 0},
                                                {R, 130},
                                                {10, 130},
                                                {10, 135},
                                                {R, 135},
                                                {R, top},
                                                {0, top}});
    LayoutRules r = rules(1, 1, 0, 1);
    r.SquaresOptional = true;
    const LayoutResult res = OptimiseLayout(comb, z, r);
    ASSERT_TRUE(res.Found);
    // The rows hold a beam each, more than a pitch apart, and neither reaches the first column.
    std::vector<TBuzai> rows;
    for (const TBuzai& m : res.Members)
        if (m.Muki == 1) rows.push_back(m);
    ASSERT_EQ(rows.size(), 2u);
    for (const TBuzai& m : rows) {
        EXPECT_EQ(m.Zaishu, 1);
        EXPECT_LT(m.X + z[1].b / 2, R);
    }
    EXPECT_GT(std::fabs(rows[0].Y - rows[1].Y), z[0].ts);
    EXPECT_TRUE(RotatingMayReach(comb, z, r, KeyOf(res), true));
}

// One kind may stand across the piths, in a block, the other keeps clear of them: squares free
// with a beam first, or the beam free. On oval, off-centre outlines with the piths of three
// sections, both families, searched on grids shifted off the bound's by a part of a step: no
// layout found comes before the caps or above the bound, though many stand across the piths,
// and the caps under the pith rule are below those with none where the rule costs something.
TEST(ColumnOptimiser, CapsHoldLayoutsWithABlockAcrossThePiths)
{
    const TZaishu z = lumber();
    std::mt19937 rng(20270102);
    std::uniform_real_distribution<Real> axis(175, 285), off(-30, 30), turn(0, Pi), shift(0, 0.25);
    std::uniform_int_distribution<int> beam(1, 2), coin(0, 1);
    int across[2] = {0, 0}, tighter[2] = {0, 0};
    for (int n = 0; n < 28; ++n) {
        const Real a = axis(rng), b = axis(rng), cx = off(rng), cy = off(rng), phi = turn(rng);
        const Real dx = shift(rng), dy = shift(rng);
        LayoutRules r = rules(beam(rng), 1, 0, n % 2);
        const bool squaresFree = coin(rng) != 0;
        r.Komi = squaresFree ? 1 : coin(rng);
        r.SquaresOptional = r.Komi == 1 && coin(rng) != 0;
        r.ClearExempt = squaresFree ? 0 : r.Yusen;
        r.Pith = {off(rng) / 2, off(rng) / 2};
        r.ClearOf = std::vector<TAxis>{r.Pith, {r.Pith.x + off(rng) / 4, r.Pith.y + off(rng) / 4},
                                       {r.Pith.x + off(rng) / 4, r.Pith.y + off(rng) / 4}};
        // The outline and the piths as the bound sees them, and shifted by (dx, dy) for the search.
        const OutlineRegion region(ovalPoints(a, b, cx, cy, phi)), shifted(ovalPoints(a, b, cx + dx, cy + dy, phi));
        LayoutRules moved = r;
        moved.Pith = {r.Pith.x + dx, r.Pith.y + dy};
        std::vector<TAxis> piths;
        for (const TAxis& p : *r.ClearOf) piths.push_back({p.x + dx, p.y + dy});
        moved.ClearOf = piths;
        SCOPED_TRACE("oval " + std::to_string(n) + " rules " + std::to_string(r.Yusen) + std::to_string(r.Komi) +
                     " exempt " + std::to_string(r.ClearExempt) + " rotating " + std::to_string(r.Mawashi));
        const LayoutResult res = OptimiseLayout(shifted, z, moved);
        if (!res.Found) continue;
        // Members of the exempt kind whose rectangle, enlarged by the margin, holds a pith.
        bool crosses = false;
        for (const TBuzai& m : res.Members) {
            const Rect q = rectOf(z, m);
            for (const TAxis& p : piths)
                crosses = crosses || (p.x > q.x0 - r.PithMargin && p.x < q.x1 + r.PithMargin &&
                                      p.y > q.y0 - r.PithMargin && p.y < q.y1 + r.PithMargin);
        }
        if (crosses) ++across[r.Mawashi];
        EXPECT_GE(LayoutBound(region, z, r, res.HasPriority), res.Area);
        LayoutRules none = r;
        none.ClearOf = std::vector<TAxis>{};
        none.ClearExempt = -1;
        if (r.Mawashi == 0) {
            for (Real coarsest : {2.5, 0.5}) {
                const LayoutKey cap = ColumnsCap(region, z, r, false, coarsest);
                EXPECT_FALSE(Precedes(KeyOf(res), cap)) << coarsest;
                if (res.HasPriority) {
                    EXPECT_FALSE(Precedes(KeyOf(res), ColumnsCap(region, z, r, true, coarsest)));
                }
                if (cap.Area < ColumnsCap(region, z, none, false, coarsest).Area) ++tighter[0];
            }
        } else {
            EXPECT_TRUE(RotatingMayReach(region, z, r, KeyOf(res), true));
            EXPECT_TRUE(RotatingMayReach(region, z, r, KeyOf(res), true, false, 0.5));
            if (res.HasPriority) {
                EXPECT_TRUE(RotatingMayReach(region, z, r, KeyOf(res), true, true));
            }
            EXPECT_GE(RotatingReach(region, z, r), res.Area);
            if (!RotatingMayReach(region, z, none, {res.Area + 1.0, 0, 0}, false) ||
                RotatingMayReach(region, z, r, {res.Area + 1.0, 0, 0}, false))
                continue;
            ++tighter[1];  // no more area under the rule, though perhaps without it
        }
    }
    EXPECT_GE(across[0], 4);
    EXPECT_GE(across[1], 4);
    EXPECT_GT(tighter[0], 0);
    EXPECT_GT(tighter[1], 0);
}
