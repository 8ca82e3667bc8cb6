#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/Arith.h"
#include "optimisation/ColumnOptimiser.h"
#include "optimisation/LayoutRegion.h"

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

// A U open to the top: 400 wide, 300 high, a notch 140 wide and 200 deep in the middle.
PolygonRegion notched()
{
    return PolygonRegion({{-200, -150}, {200, -150}, {200, 150}, {70, 150}, {70, -50}, {-70, -50}, {-70, 150}, {-200, 150}});
}

}  // namespace

TEST(LayoutRegion, CircleStretchesHoldTheCornerTestExactly)
{
    const CircleRegion c(237.5);
    for (Real x0 = -237.5; x0 < 237.5; x0 += 3.7) {
        for (const Interval& i : c.Column(x0, x0 + 130)) {
            const Real far = std::max(std::fabs(x0), std::fabs(x0 + 130));
            EXPECT_LE(i.hi * i.hi + far * far, c.Radius() * c.Radius());
            EXPECT_EQ(i.lo, -i.hi);
        }
    }
    EXPECT_TRUE(c.Column(110, 240).empty());
}

TEST(LayoutRegion, PolygonStretches)
{
    const PolygonRegion u = notched();
    const struct {
        Real x0, x1;
        std::vector<Interval> want;
    } cases[] = {
        {-190, -80, {{-150, 150}}},           // beside the notch: the full height
        {-60, 60, {{-150, -50}}},             // over the notch: below it
        {-100, 100, {{-150, -50}}},           // across the notch's sides
        {-210, -80, {}},                      // sticking out on the left
        {-200, 200, {{-150, -50}}},           // the whole width
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x0);
        const auto got = u.Column(c.x0, c.x1);
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_DOUBLE_EQ(got[i].lo, c.want[i].lo);
            EXPECT_DOUBLE_EQ(got[i].hi, c.want[i].hi);
        }
    }
    // Across: a row through both arms fits in two stretches.
    const auto row = u.Row(0, 100);
    ASSERT_EQ(row.size(), 2u);
    EXPECT_DOUBLE_EQ(row[0].lo, -200);
    EXPECT_DOUBLE_EQ(row[0].hi, -70);
    EXPECT_DOUBLE_EQ(row[1].lo, 70);
    EXPECT_DOUBLE_EQ(row[1].hi, 200);
    EXPECT_TRUE(u.Contains(-100, 100));
    EXPECT_FALSE(u.Contains(0, 100));
}

TEST(LayoutRegion, TheOptimiserOnAPolygonKeepsInsideIt)
{
    const TZaishu z = lumber();
    LayoutRules r;
    r.Pith = {1000, 1000};
    // The U holds two columns in its arms and, across the bottom, squares only below the notch.
    const PolygonRegion u = notched();
    const LayoutResult res = OptimiseLayout(u, z, r);
    ASSERT_TRUE(res.Found);
    for (const TBuzai& m : res.Members) {
        const Real w = z[m.Zaishu].t / 2, h = z[m.Zaishu].b / 2;
        for (Real x : {m.X - w, m.X + w})
            for (Real y : {m.Y - h, m.Y + h}) EXPECT_TRUE(u.Contains(x, y)) << x << ", " << y;
    }
    // Each arm 130 wide, 300 high: two squares each; the bottom under the notch holds none more.
    EXPECT_EQ(res.Members.size(), 4u);

    // A fine polygon inside a circle gives no more than the circle, and nearly as much.
    std::vector<TAxis> ring;
    for (int i = 0; i < 720; ++i) ring.push_back({225 * std::cos(i * Pi / 360), 225 * std::sin(i * Pi / 360)});
    LayoutRules c;
    c.Pith = {0, 0};
    c.Shinmochi = 1;
    const LayoutResult onRing = OptimiseLayout(PolygonRegion(ring), z, c);
    const LayoutResult onCircle = OptimiseLayout(CircleRegion(225), z, c);
    EXPECT_LE(onRing.Area, onCircle.Area);
    EXPECT_GE(onRing.Area, onCircle.Area - z[0].t * z[0].b);
}

// A slit narrower than the kerf cuts a column in two: members on both sides of it still keep
// the kerf between them.
TEST(LayoutRegion, MembersAcrossANarrowSlitKeepTheKerf)
{
    const TZaishu z = lumber();
    const Real kerf = z[0].bs - z[0].b;
    // 140 wide, 262 high, a slit 2 high (the kerf is 2.5) from the right side almost across:
    // a square would just fit on either side of it.
    const PolygonRegion slit({{-70, -131}, {70, -131}, {70, -1}, {-69, -1}, {-69, 1}, {70, 1}, {70, 131}, {-70, 131}});
    ASSERT_EQ(slit.Column(-65, 65).size(), 2u);
    LayoutRules r;
    r.Pith = {1000, 1000};
    const LayoutResult res = OptimiseLayout(slit, z, r);
    ASSERT_TRUE(res.Found);
    for (std::size_t i = 0; i < res.Members.size(); ++i)
        for (std::size_t j = i + 1; j < res.Members.size(); ++j) {
            const TBuzai &a = res.Members[i], &b = res.Members[j];
            const Real gap = std::fabs(a.Y - b.Y) - (z[a.Zaishu].b + z[b.Zaishu].b) / 2;
            EXPECT_GE(gap, kerf) << i << ", " << j;
        }
}

// Rows across a comb of teeth, cut again where they pass the pith, fall into more parts than a
// line plan keeps: they hold nothing, and the rotating search goes on past them.
TEST(LayoutRegion, RowsInMorePartsThanAPlanKeepsHoldNothing)
{
    const TZaishu z = lumber();
    // Eight teeth 140 wide and 300 high, 20 apart, on a base 200 high.
    std::vector<TAxis> comb = {{-630, -300}, {630, -300}};
    for (int k = 7; k >= 0; --k) {
        const Real x1 = -630 + k * 160 + 140, x0 = -630 + k * 160;
        comb.push_back({x1, 200});
        comb.push_back({x0, 200});
        if (k > 0) {
            comb.push_back({x0, -100});
            comb.push_back({x0 - 20, -100});
        }
    }
    const PolygonRegion region(comb);
    ASSERT_EQ(region.Row(40, 170).size(), 8u);
    LayoutRules r;
    r.Mawashi = 1;
    r.Pith = {-630 + 3 * 160 + 70, 100};  // in the fourth tooth
    const LayoutResult res = OptimiseLayout(region, z, r);
    ASSERT_TRUE(res.Found);
    for (const TBuzai& m : res.Members) {
        Real w = z[m.Zaishu].t / 2, h = z[m.Zaishu].b / 2;
        if (m.Muki == 1) std::swap(w, h);
        for (Real x : {m.X - w, m.X + w})
            for (Real y : {m.Y - h, m.Y + h}) EXPECT_TRUE(region.Contains(x, y)) << x << ", " << y;
    }
}
