#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "generation/SawingRule.h"

using namespace lumbrevia;

namespace {

TZaishu sizes()
{
    TZaishu z;
    z[0] = {132.5, 132.5, 130, 130, 120, 120, 0};
    z[1] = {132.5, 257.5, 130, 255, 120, 240, 0};
    z[2] = {132.5, 287.5, 130, 285, 120, 270, 0};
    z[-1] = {132.5, 265, 130, 262.5, 0, 0, 0};
    z[-3] = {132.5, 397.5, 130, 395, 0, 0, 0};
    z[-4] = {132.5, 390, 130, 387.5, 0, 0, 0};
    return z;
}

// A closed outline through the corners, each side cut into the given number of pieces (36 in all).
TDanmen polygon(const std::vector<TAxis>& corners, const std::vector<int>& pieces)
{
    TDanmen d{};
    int k = 1;
    for (std::size_t s = 0; s < corners.size(); ++s) {
        const TAxis a = corners[s], b = corners[(s + 1) % corners.size()];
        for (int i = 0; i < pieces[s]; ++i) d[k++] = {a.x + (b.x - a.x) * i / pieces[s], a.y + (b.y - a.y) * i / pieces[s]};
    }
    d[37] = d[1];
    d[0] = {Absent, 0};
    return d;
}

// A 400 × 400 square with a notch 50 deep cut into the middle of its top side, 100 wide: the
// corners of a member under the notch lie inside while its top edge crosses the outline.
TDanmen notched()
{
    return polygon({{200, -200}, {200, 200}, {50, 200}, {50, 150}, {-50, 150}, {-50, 200}, {-200, 200}, {-200, -200}},
                   {6, 3, 3, 6, 3, 3, 6, 6});
}

}  // namespace

TEST(SawingRule, InsideTheOutlineMeansEveryCornerAndNoEdgeAcross)
{
    const TDanmen d = notched();
    struct Case {
        MemberBox box;
        bool inside;
        const char* what;
    };
    const std::vector<Case> cases = {
        {{-150, -20, -100, 30}, true, "well inside"},
        {{-190, -60, -200, -70}, true, "touching the bottom side"},
        {{-190, -60, -200.04, -70}, true, "across it by less than the touch"},
        {{-190, -60, -200.2, -70}, false, "across the bottom side"},
        // Every corner lies inside the square, but the notch's floor runs through the member.
        {{-100, 100, 100, 190}, false, "corners inside, the notch across its top edge"},
        {{-40, 40, 20, 150}, true, "under the notch, touching its floor"},
        {{250, 300, 0, 50}, false, "beside the outline altogether"},
    };
    for (const Case& c : cases) EXPECT_EQ(InsideAllowance(d, c.box), c.inside) << c.what;
    // The clearance: the least distance inside, how far it pokes out otherwise.
    EXPECT_NEAR(Clearance(d, {-150, -20, -100, 30}), 50, 1e-9);
    EXPECT_NEAR(Clearance(d, {-190, -60, -200.2, -70}), -0.2, 1e-9);
    EXPECT_NEAR(Clearance(d, {-100, 100, 100, 190}), -40, 1e-9);
    EXPECT_NEAR(Clearance(d, {250, 300, 0, 50}), -100, 1e-9);  // its far corner
}

TEST(SawingRule, NeighboursKeepTheKerfAcrossXOrAcrossY)
{
    const TZaishu z = sizes();
    const Real kerf = KerfOf(z);
    EXPECT_DOUBLE_EQ(kerf, 2.5);
    const MemberBox a = BoxOf(z, 0, 0, 0, 0);
    EXPECT_TRUE(KeepsPitch(a, BoxOf(z, 0, 0, 132.5, 0), kerf));        // one pitch to the right
    EXPECT_FALSE(KeepsPitch(a, BoxOf(z, 0, 0, 132.4, 0), kerf));       // a little closer
    EXPECT_TRUE(KeepsPitch(a, BoxOf(z, 1, 1, 0, -132.5), kerf));       // a turned beam one pitch below
    EXPECT_FALSE(KeepsPitch(a, BoxOf(z, 1, 1, 100, -100), kerf));      // across the square's corner
    EXPECT_TRUE(KeepsPitch(a, BoxOf(z, 0, 0, 140, 140), kerf));        // diagonal, apart both ways
    // A composite's pieces stand one kerf apart; a table whose pitch leaves a wider kerf still
    // takes them as they are made.
    const std::vector<TBuzai> two = PiecesOf(z, -1, 1, 0, 0);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_TRUE(KeepsPitch(BoxOf(z, 0, 0, two[0].X, two[0].Y), BoxOf(z, 0, 0, two[1].X, two[1].Y), kerf));
    TZaishu wide = z;
    wide[0].ts = 135;
    EXPECT_DOUBLE_EQ(KerfOf(wide), CompositeGap);
}

// The pith rule by kind under each 心持ち許容: a kind that may hold the pith is free anywhere; any
// other keeps its rectangle, enlarged by the margin, off every section's pith.
TEST(SawingRule, PithRuleByKindAndAllowance)
{
    struct Row {
        int kind;
        bool free[4];  // 不可, 正角, 平角, 両方
    };
    const std::vector<Row> table = {
        {0, {false, true, false, true}},  {1, {false, false, true, true}},  {2, {false, false, true, true}},
        {-1, {false, true, false, true}}, {-3, {false, true, false, true}}, {-4, {false, false, false, true}},
    };
    for (const Row& r : table)
        for (int sm = 0; sm < 4; ++sm) EXPECT_EQ(KindMayHoldPith(r.kind, sm), r.free[sm]) << r.kind << " " << sm;

    const TZaishu z = sizes();
    const MemberBox square = BoxOf(z, 0, 0, 0, 0);  // −65..65 both ways
    // Strictly inside the rectangle enlarged by 12.5 on every side, or not.
    EXPECT_FALSE(ClearOfPiths(square, {{77.4, 0}}));
    EXPECT_TRUE(ClearOfPiths(square, {{77.5, 0}}));
    EXPECT_FALSE(ClearOfPiths(square, {{500, 500}, {-70, -70}}));  // any section's pith counts
    EXPECT_TRUE(ClearOfPiths(square, {{-78, -78}}));                // outside the corner of the margin
    EXPECT_TRUE(PithAllowed(square, 0, 1, {{0, 0}}));
    EXPECT_FALSE(PithAllowed(square, 0, 2, {{0, 0}}));
    EXPECT_TRUE(PithAllowed(BoxOf(z, 1, 0, 0, 0), 1, 2, {{0, 0}}));
}

// A whole layout on a log: the three tests together, positions relative to the inscribed centre
// for a pattern.
TEST(SawingRule, APatternOnItsLog)
{
    const TZaishu z = sizes();
    auto log = std::make_unique<TLog>();
    log->LNum = 2;
    for (int i = 0; i <= 2; ++i) log->Danmen[static_cast<std::size_t>(i)][0] = {10.0 * i, 0};
    log->Danmen[4] = polygon({{300, -300}, {300, 300}, {-300, 300}, {-300, -300}}, {9, 9, 9, 9});
    log->NaisetsuEn = {20, 10};
    TPtn p;
    p.BuzaiNum = 2;
    p.Buzai[0] = {0, 0, 100 - 20, 0 - 10};    // clear of the piths at 0, 10 and 20 by more than the margin
    p.Buzai[1] = {0, 0, 232.5 - 20, 0 - 10};  // one pitch right of it, 2.5 from the outline
    LayoutSoundness s = CheckPattern(*log, z, 0, p);
    EXPECT_TRUE(s.Sound);
    EXPECT_NEAR(s.Clearance, 2.5, 1e-9);
    p.Buzai[0].X = 90 - 20;  // the pith at 20 is now 5 mm from its left edge
    s = CheckPattern(*log, z, 0, p);
    EXPECT_FALSE(s.Sound);
    EXPECT_TRUE(CheckPattern(*log, z, 1, p).Sound);  // squares may hold it
    p.Buzai[1].X = 210 - 20;                          // and now across its neighbour
    EXPECT_FALSE(CheckPattern(*log, z, 1, p).Sound);
    p.Buzai[1].X = 240 - 20;  // far enough, but across the outline's right side
    s = CheckPattern(*log, z, 1, p);
    EXPECT_FALSE(s.Sound);
    EXPECT_NEAR(s.Clearance, -5, 1e-9);
}
