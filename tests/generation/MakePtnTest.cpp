#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "generation/Common.h"
#include "generation/MakePtn.h"
#include "plot/Canvas.h"
#include "plot/XYImage.h"

using namespace lumbrevia;

namespace {

constexpr double Pi = 3.14159265358979323846;

TZaishu sizes()
{
    TZaishu z;
    z[0] = {110, 110, 105, 105, 100, 100, 0};
    z[1] = {130, 250, 120, 240, 115, 235, 0};
    z[2] = {130, 280, 120, 270, 115, 265, 0};
    z[-1] = {110, 220, 105, 212.5, 0, 0, 0};
    z[-2] = {110, 230, 105, 225, 0, 0, 12.5};
    z[-3] = {110, 330, 105, 320, 0, 0, 0};
    z[-4] = {130, 360, 120, 347.5, 0, 0, 0};
    z[-5] = {130, 390, 120, 377.5, 0, 0, 0};
    return z;
}

// The diamond |x| + |y| = r, its 36 points 9 to a side, starting at (r, 0).
TDanmen diamond(double r)
{
    TDanmen d{};
    const std::array<TAxis, 4> corner = {TAxis{r, 0}, TAxis{0, r}, TAxis{-r, 0}, TAxis{0, -r}};
    int k = 1;
    for (int s = 0; s < 4; ++s) {
        const TAxis a = corner[s], b = corner[(s + 1) % 4];
        for (int i = 0; i < 9; ++i) d[k++] = {a.x + (b.x - a.x) * i / 9, a.y + (b.y - a.y) * i / 9};
    }
    d[37] = d[1];
    d[0] = {Absent, 0};
    return d;
}

TDanmen circle(double r)
{
    TDanmen d{};
    for (int k = 1; k <= 36; ++k) d[k] = {r * std::cos((k - 1) * Pi / 18), r * std::sin((k - 1) * Pi / 18)};
    d[37] = d[1];
    d[0] = {Absent, 0};
    return d;
}

// A log of two sections whose allowance outline is the given one; piths far outside unless set.
std::unique_ptr<TLog> logWith(const TDanmen& allowance, double keiVAlw)
{
    auto log = std::make_unique<TLog>();
    log->LNum = 2;
    for (int i = 0; i <= 2; ++i) log->Danmen[i][0] = {5000, 5000};
    log->Danmen[3] = allowance;
    log->Danmen[4] = allowance;
    log->KeiVAlw = keiVAlw;
    log->KeiV = keiVAlw / 1.05;
    log->GaisetsuKei = 0.6 * keiVAlw;
    log->Zaicho = 3000;
    log->MagariZ = 1500;
    return log;
}

bool bothHalvesMeet(const TDanmen& d, double edgeX, double y, double b)
{
    auto meets = [&](double y0, double y1) {
        for (int k = 1; k <= 36; ++k) {
            Real px, py;
            if (SegmentIntersection(px, py, edgeX, y0, edgeX, y1, d[k].x, d[k].y, d[k + 1].x, d[k + 1].y)) return true;
        }
        return false;
    };
    return meets(y, y + b / 2) && meets(y - b / 2, y);
}

}  // namespace

TEST(AllowanceOutline, EnvelopeEnlargedAboutTheOriginWithoutPith)
{
    auto log = logWith(circle(200), 400);
    log->Danmen[3][0] = {Absent, Absent};
    for (double pct : {5.0, -5.0, 0.0}) {
        TJoken j;
        j.MarumiAlw = pct;
        BuildAllowanceOutline(*log, j);
        for (int k = 1; k <= 37; ++k) {
            const TAxis& p = log->Danmen[4][k];
            EXPECT_NEAR(std::hypot(p.x, p.y), 200 * (1 + pct / 100), 1e-9) << pct << " " << k;
            EXPECT_NEAR(std::atan2(p.y, p.x), std::atan2(log->Danmen[3][k].y, log->Danmen[3][k].x), 1e-12);
        }
        EXPECT_GE(log->Danmen[4][0].x, Absent);
    }
    EXPECT_DOUBLE_EQ(log->Danmen[3][1].x, 200);  // the envelope is left as it was
}

TEST(PushRight, StopsWhereBothHalvesOfTheRightEdgeMeetTheOutline)
{
    const TZaishu z = sizes();
    auto log = logWith(diamond(200), 400);
    // Straight across: the square's right edge reaches the diamond's tip region at x + 52.5 = 147.5.
    Real x = 0, y = 0;
    PushReport report;
    EXPECT_TRUE(PushRight(*log, z, 0, x, y, &report));
    EXPECT_EQ(report.InitialCrossings, 0);
    EXPECT_FALSE(report.StepLimitReached);
    EXPECT_NEAR(x, 95, 0.025 + 1e-9);
    EXPECT_GE(x, 95 - 1e-9);
    EXPECT_EQ(y, 0);

    // From above the middle only the upper half meets first: the member follows the outline down
    // until it stands in the middle.
    x = 0, y = 20;
    EXPECT_TRUE(PushRight(*log, z, 0, x, y));
    EXPECT_NEAR(y, 0, 0.1);
    EXPECT_NEAR(x, 95, 0.1);
    EXPECT_TRUE(bothHalvesMeet(log->Danmen[4], x + 52.5, y, 105));
    // And from below it moves up.
    x = 0, y = -20;
    EXPECT_TRUE(PushRight(*log, z, 0, x, y));
    EXPECT_NEAR(y, 0, 0.1);
}

TEST(PushRight, AnOutlineItNeverMeetsEndsTheSearchInsteadOfHanging)
{
    // A square outline's right side is parallel to the edge: the edge never meets it.
    TDanmen square{};
    int k = 1;
    for (int i = 0; i < 9; ++i) square[k++] = {200, -200.0 + 400.0 * i / 9};
    for (int i = 0; i < 9; ++i) square[k++] = {200.0 - 400.0 * i / 9, 200};
    for (int i = 0; i < 9; ++i) square[k++] = {-200, 200.0 - 400.0 * i / 9};
    for (int i = 0; i < 9; ++i) square[k++] = {-200.0 + 400.0 * i / 9, -200};
    square[37] = square[1];
    auto log = logWith(square, 400);
    Real x = 0, y = 0;
    PushReport report;
    EXPECT_FALSE(PushRight(*log, sizes(), 0, x, y, &report));
    EXPECT_TRUE(report.StepLimitReached);
    EXPECT_NEAR(x, MaxPushSteps * PushStep, 1e-6);
}

TEST(SlideToOutline, UpOrLeftUntilTheLeadingEdgeMeetsThenOneStepBack)
{
    const TZaishu z = sizes();
    auto log = logWith(diamond(200), 400);
    Real x = 0, y = 0;
    EXPECT_TRUE(SlideToOutline(*log, z, 0, 0, 0, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_LT(y, 95);  // stepped back from the touching place
    EXPECT_GE(y + SlideStep, 95 - 1e-9);

    x = 0, y = 0;
    EXPECT_TRUE(SlideToOutline(*log, z, 0, 0, 1, x, y));
    EXPECT_EQ(y, 0);
    EXPECT_GT(x, -95);
    EXPECT_LE(x - SlideStep, -95 + 1e-9);

    // A turned beam slides up by its t side: 120 high, so its top meets at y + 60 + 120 = 200.
    x = 0, y = 0;
    EXPECT_TRUE(SlideToOutline(*log, z, 1, 1, 0, x, y));
    EXPECT_NEAR(y, 20, SlideStep + 1e-9);
    EXPECT_LT(y, 20);

    // Outside the outline nothing is met: it gives up above 800.
    x = 500, y = 0;
    EXPECT_FALSE(SlideToOutline(*log, z, 0, 0, 0, x, y));
    EXPECT_GT(y + SlideStep, 800);
    EXPECT_LT(y, 800);
}

TEST(SeekFreeY, NearestFreeHeightBelowFirstNeverTheStart)
{
    const TZaishu z = sizes();
    auto log = logWith(diamond(200), 400);
    struct Case {
        double x, y0;
        bool free;
        double y;
    };
    // A square is free in the diamond at x = 0 while |y| < 95 (at 95 its corner touches).
    const std::vector<Case> cases = {
        {0, 0, true, -0.25},       // below first
        {0, 120, true, 94.75},     // 25.25 below, after every try up to 25 above and below
        {0, -120, true, -94.75},   // found on the way up
        {94.9, 0, false, 50.25},   // fits only at the start, which is never tried
        {-201, 0, false, 0},       // left of −KeiVAlw/2: nothing tried
    };
    for (const Case& c : cases) {
        Real x = c.x, y = c.y0;
        EXPECT_EQ(SeekFreeY(*log, z, 0, 0, x, y), c.free) << c.x << " " << c.y0;
        EXPECT_DOUBLE_EQ(y, c.y) << c.x << " " << c.y0;
        EXPECT_EQ(x, c.x);
    }
    EXPECT_TRUE(MemberFits(*log, z, 0, 0, 94.9, 0));
}

TEST(MemberFits, OnlyInsideTheOutlineWithoutCrossingIt)
{
    const TZaishu z = sizes();
    auto log = logWith(diamond(200), 400);
    struct Case {
        int kind, muki;
        double x, y;
        bool fits;
    };
    const std::vector<Case> cases = {
        {0, 0, 0, 0, true},
        {0, 0, 0, 94.9, true},
        {0, 0, 0, 95, false},       // touching counts as crossing
        {2, 0, 0, 5.1, false},
        {2, 0, 0, 4.9, true},
        {2, 1, 4.9, 0, true},       // turned: its b side along x
        {2, 1, 0, 5.1, false},
        // Wholly outside: it crosses nothing, but it is not inside.
        {0, 0, 0, -400, false},
        {0, 0, 0, 400, false},
        {0, 0, 400, 0, false},
        {0, 0, -199, 0, false},     // straddling the left tip
    };
    for (const Case& c : cases)
        EXPECT_EQ(MemberFits(*log, z, c.kind, c.muki, c.x, c.y), c.fits) << c.kind << " " << c.x << " " << c.y;

    // The free-height search never settles outside either: from far below it finds nothing.
    Real x = 0, y = -400;
    EXPECT_FALSE(SeekFreeY(*log, z, 0, 0, x, y));
    // Left of −KeiVAlw/2 nothing fits even where the rectangle touches nothing.
    auto narrow = logWith(diamond(200), 100);
    EXPECT_FALSE(MemberFits(*narrow, z, 0, 0, -60, 0));
    EXPECT_TRUE(MemberFits(*narrow, z, 0, 0, -40, 0));
}

TEST(PithInMember, StrictlyInsideTheEnlargedRectangleOfAnyMeasuredSection)
{
    const TZaishu z = sizes();
    auto log = logWith(diamond(200), 400);
    struct Case {
        int section;
        TAxis pith;
        int muki;
        bool in;
    };
    // A square at the origin with the 12.5 margin reaches ±65; a turned beam 2 reaches ±147.5 in x.
    const std::vector<Case> cases = {
        {0, {0, 64.9}, 0, true},   {0, {0, 65}, 0, false},    {2, {-64.9, 64.9}, 0, true},
        {1, {65, 0}, 0, false},    {2, {0, -64.99}, 0, true}, {3, {0, 0}, 0, false},  // the envelope has no pith
    };
    for (const Case& c : cases) {
        auto l = logWith(diamond(200), 400);
        l->Danmen[c.section][0] = c.pith;
        EXPECT_EQ(PithInMember(*l, z, 0, c.muki, 0, 0), c.in) << c.section << " " << c.pith.x << " " << c.pith.y;
    }
    log->Danmen[1][0] = {140, 0};
    EXPECT_TRUE(PithInMember(*log, z, 2, 1, 0, 0));
    EXPECT_FALSE(PithInMember(*log, z, 2, 0, 0, 0));
}

TEST(ChooseMember, LargestGradeWithAFreeHeightEachFromTheSameStart)
{
    const TZaishu z = sizes();
    struct Case {
        double r, x;
        int grade;
        double y;
    };
    const std::vector<Case> cases = {
        {200, 0, 4, -0.25},    // 平角27cm (270 + 120 = 390 < 400) but no three squares
        {220, 0, 5, -0.25},    // three squares, but neither square with a beam
        {250, 0, 7, -0.25},
        {200, 90, 0, -0.25},   // only a square beside the tip
        {200, 300, -1, 0},     // outside: nothing
    };
    for (const Case& c : cases) {
        auto log = logWith(diamond(c.r), 2 * c.r);
        Real x = c.x, y = 0;
        EXPECT_EQ(ChooseMember(*log, z, x, y), c.grade) << c.r << " " << c.x;
        EXPECT_EQ(x, c.x);
        EXPECT_DOUBLE_EQ(y, c.y);
    }
    // The height is that of the largest member: a wide search for it replaces the square's.
    auto log = logWith(diamond(200), 400);
    Real x = 0, y = 40;
    EXPECT_EQ(ChooseMember(*log, z, x, y), 4);
    EXPECT_DOUBLE_EQ(y, 4.75);
}

TEST(SizeGrades, MemberForGradeAndTheNextSmallerMember)
{
    const std::array<int, 8> yusen1 = {0, -1, 1, 1, 1, -3, -4, -4};
    const std::array<int, 8> yusen2 = {0, -1, -1, -1, 2, -3, -3, -5};
    for (int g = 0; g < 8; ++g) {
        EXPECT_EQ(MemberForGrade(1, g), yusen1[g]) << g;
        EXPECT_EQ(MemberForGrade(2, g), yusen2[g]) << g;
    }
    EXPECT_EQ(SizeOrder, (std::array<int, 8>{0, -1, 1, -2, 2, -3, -4, -5}));
    struct Case {
        int kind, komi;
        std::optional<int> next;
    };
    const std::vector<Case> cases = {{-1, 0, 0}, {2, 0, 1}, {1, 1, -1}, {1, 0, std::nullopt},
                                     {0, 1, std::nullopt}, {-3, 1, std::nullopt}, {-5, 1, std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(NextSmallerMember(c.kind, c.komi), c.next) << c.kind << " " << c.komi;
}

TEST(AddMember, CompositesAsPiecesRelativeToTheInscribedCentre)
{
    const TZaishu z = sizes();
    auto log = logWith(diamond(200), 457.3);
    log->NaisetsuEn = {10, -5};
    auto patterns = std::make_unique<TPatterns>();
    TJoken j;
    j.YusenZaishu = 1;
    j.Komi = 1;
    j.Shinmochi = 3;
    j.Mawashi = 1;
    patterns->Pattern[WorkPattern].BuzaiNum = 7;  // cleared first
    ClearWorkPattern(*patterns);
    const TPtn& w = patterns->Pattern[WorkPattern];
    EXPECT_EQ(w.BuzaiNum, 0);

    ASSERT_TRUE(AddMember(*log, z, j, -1, 1, 110, 15, *patterns));
    EXPECT_EQ(w.Keikyu, 45);
    EXPECT_EQ(w.Joken.YusenZaishu, 1);
    EXPECT_EQ(w.Joken.Komi, 1);
    EXPECT_EQ(w.Joken.Shinmochi, 3);
    EXPECT_EQ(w.Joken.Mawashi, 1);  // a turned member was stored
    ASSERT_TRUE(AddMember(*log, z, j, -4, 0, 0, 0, *patterns));
    ASSERT_TRUE(AddMember(*log, z, j, -3, 0, -100, 5, *patterns));
    ASSERT_TRUE(AddMember(*log, z, j, 2, 1, 50, 50, *patterns));
    const std::vector<TBuzai> expected = {
        {0, 0, 100 + 53.75, 20}, {0, 0, 100 - 53.75, 20},                 // side by side in x
        {0, 0, -10, 5 + 121.25}, {1, 0, -10, 5 - 53.75},                  // square above the beam
        {0, 0, -110, 10 + 107.5}, {0, 0, -110, 10}, {0, 0, -110, 10 - 107.5},
        {2, 1, 40, 55},
    };
    ASSERT_EQ(w.BuzaiNum, static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(w.Buzai[i].Zaishu, expected[i].Zaishu) << i;
        EXPECT_EQ(w.Buzai[i].Muki, expected[i].Muki) << i;
        EXPECT_DOUBLE_EQ(w.Buzai[i].X, expected[i].X) << i;
        EXPECT_DOUBLE_EQ(w.Buzai[i].Y, expected[i].Y) << i;
    }
    EXPECT_EQ(w.ZaishuNum, (std::array<int, 3>{6, 1, 1}));

    // Unturned members only: the pattern is not one for rotating sawing, whatever the conditions.
    ClearWorkPattern(*patterns);
    ASSERT_TRUE(AddMember(*log, z, j, 0, 0, 0, 0, *patterns));
    EXPECT_EQ(w.Joken.Mawashi, 0);

    // Twenty pieces at most: a member that would make a 21st is refused whole.
    for (int i = 1; i < 19; ++i) ASSERT_TRUE(AddMember(*log, z, j, 0, 0, 0, 0, *patterns));
    EXPECT_EQ(w.BuzaiNum, 19);
    EXPECT_FALSE(AddMember(*log, z, j, -1, 0, 0, 0, *patterns));
    EXPECT_EQ(w.BuzaiNum, 19);
    EXPECT_EQ(w.ZaishuNum[0], 19);
    EXPECT_TRUE(AddMember(*log, z, j, 0, 0, 0, 0, *patterns));
    EXPECT_FALSE(AddMember(*log, z, j, 0, 0, 0, 0, *patterns));
    EXPECT_EQ(w.BuzaiNum, 20);
}

namespace {

// One generation's records on a round log, drawing nowhere.
struct Generator {
    std::unique_ptr<TLog> log;
    TZaishu zaishu = sizes();
    TJoken joken;
    std::unique_ptr<TPatterns> patterns = std::make_unique<TPatterns>();
    NullCanvas canvas{494, 417};
    TXYImage image{canvas};
    std::unique_ptr<TGeneration> g;

    Generator(double keiVAlw, int yusen, int komi, int sm)
    {
        TXYImage::ResetSharedState();
        log = logWith(circle(keiVAlw / 2), keiVAlw);
        joken.YusenZaishu = yusen;
        joken.Komi = komi;
        joken.Shinmochi = sm;
        // Squares wanted: none produced against a target of squares.
        patterns->Seisan = {1, 1, 1, 3};
        patterns->Ruikei = {0, 1, 0, 1};
        g = std::make_unique<TGeneration>(TGeneration{*log, zaishu, joken, *patterns, image, {}, false, false});
    }
    void squaresNotWanted() { patterns->Seisan = {0, 1, 1, 2}; }
    const TPtn& work() const { return patterns->Pattern[WorkPattern]; }
    // The pieces of the first stored member, as the kinds they came from.
    std::vector<int> kinds() const
    {
        std::vector<int> k;
        for (int i = 0; i < work().BuzaiNum; ++i) k.push_back(work().Buzai[i].Zaishu);
        return k;
    }
};

}  // namespace

TEST(PlaceFirstMember, KindByDiameterBandAndConditions)
{
    struct Case {
        double keiVAlw;
        int yusen, komi, sm;
        bool sw;
        std::vector<int> pieces;  // stored pieces, in order
        const char* what;
    };
    const std::vector<Case> cases = {
        {350, 0, 0, 0, true, {0, 0}, "square priority above 345: two squares"},
        {330, 0, 0, 0, true, {0}, "315..345: one square; a second below does not fit in a circle"},
        {300, 0, 0, 1, true, {0, 0}, "up to 315, squares may hold the pith: two squares"},
        {300, 0, 0, 0, true, {0, 0}, "up to 315, no pith: one square slid up, a second below"},
        {350, 1, 0, 0, false, {1}, "beam priority, squares not mixed in"},
        {350, 1, 1, 2, true, {0, 0}, "squares wanted, beams may hold the pith: two squares"},
        {350, 1, 1, 3, false, {1}, "squares not wanted"},
        {330, 2, 1, 0, true, {0}, "squares wanted in 315..345: a square"},
        {330, 2, 1, 0, false, {2}, "squares not wanted in 315..345"},
        {300, 2, 1, 1, true, {0, 0}, "small log, squares wanted and may hold the pith"},
    };
    for (const Case& c : cases) {
        Generator gen(c.keiVAlw, c.yusen, c.komi, c.sm);
        if (!c.sw) gen.squaresNotWanted();
        Real x = 0, y = 0;
        EXPECT_TRUE(PlaceFirstMember(*gen.g, c.yusen, x, y)) << c.what;
        EXPECT_EQ(gen.kinds(), c.pieces) << c.what;
    }
}

TEST(PlaceFirstMember, PushedRightOrForSmallLogsSlidUp)
{
    Generator large(350, 1, 0, 0);
    Real x = 0, y = 0;
    ASSERT_TRUE(PlaceFirstMember(*large.g, 1, x, y));
    EXPECT_GT(x, 40);
    EXPECT_NEAR(y, 0, 0.1);
    EXPECT_TRUE(bothHalvesMeet(large.log->Danmen[4], x + 60, y, 240));

    Generator small(300, 1, 0, 0);
    x = 0, y = 0;
    ASSERT_TRUE(PlaceFirstMember(*small.g, 1, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_GT(y, 0);
    EXPECT_DOUBLE_EQ(small.work().Buzai[0].Y, y);
}

TEST(PlaceFirstMember, SmallerMembersWhileThePithIsInTheWay)
{
    // Flat-beam priority, no pith anywhere, squares mixed in: 2 → 1 → two squares → square.
    {
        // A pith at y 100 right of the centre: inside every member but the single square.
        Generator gen(350, 2, 1, 0);
        gen.squaresNotWanted();
        gen.log->Danmen[1][0] = {100, 100};
        Real x = 0, y = 0;
        EXPECT_TRUE(PlaceFirstMember(*gen.g, 2, x, y));
        ASSERT_GE(gen.work().BuzaiNum, 1);
        EXPECT_EQ(gen.work().Buzai[0].Zaishu, 0);
        EXPECT_EQ(gen.work().Buzai[0].Muki, 0);
        for (int i = 0; i < gen.work().BuzaiNum; ++i) {
            const TBuzai& b = gen.work().Buzai[i];
            EXPECT_FALSE(PithInMember(*gen.log, gen.zaishu, 0, 0, b.X, b.Y)) << i;
        }
    }
    {
        // A pith where even the square would hold it: failure, the square at the inscribed centre.
        Generator gen(350, 2, 1, 0);
        gen.squaresNotWanted();
        gen.log->Danmen[2][0] = {110, 0};
        Real x = 0, y = 0;
        EXPECT_FALSE(PlaceFirstMember(*gen.g, 2, x, y));
        ASSERT_EQ(gen.work().BuzaiNum, 1);
        EXPECT_EQ(gen.work().Buzai[0].Zaishu, 0);
        EXPECT_EQ(gen.work().Buzai[0].X, 0);
        EXPECT_EQ(gen.work().Buzai[0].Y, 0);
    }
    {
        // Without squares mixed in the beam 1 has no successor: failure with the beam at the centre.
        Generator gen(350, 2, 0, 0);
        gen.log->Danmen[2][0] = {110, 0};
        Real x = 0, y = 0;
        EXPECT_FALSE(PlaceFirstMember(*gen.g, 2, x, y));
        EXPECT_EQ(gen.kinds(), std::vector<int>{1});
    }
}

TEST(PlaceColumn, SquaresStepAroundThePith)
{
    // A square column through a pith, squares may not hold it: every square clear of it.
    Generator gen(520, 0, 0, 0);
    gen.log->Danmen[1][0] = {-60, 30};
    Real x = -60, y = 0;
    PlaceColumn(*gen.g, 0, x, y);
    ASSERT_GE(gen.work().BuzaiNum, 3);
    for (int i = 0; i < gen.work().BuzaiNum; ++i) {
        const TBuzai& b = gen.work().Buzai[i];
        EXPECT_EQ(b.Zaishu, 0);
        EXPECT_FALSE(PithInMember(*gen.log, gen.zaishu, 0, 0, b.X, b.Y)) << i;
        EXPECT_TRUE(MemberFits(*gen.log, gen.zaishu, 0, 0, b.X, b.Y)) << i;
        if (i > 0) {
            EXPECT_LE(b.Y, gen.work().Buzai[i - 1].Y - 110) << i;  // downwards, a pitch apart
        }
    }
    // Squares may hold it: the column runs through the pith.
    Generator holds(520, 0, 0, 1);
    holds.log->Danmen[1][0] = {-60, 30};
    x = -60, y = 0;
    PlaceColumn(*holds.g, 0, x, y);
    bool through = false;
    for (int i = 0; i < holds.work().BuzaiNum; ++i) {
        const TBuzai& b = holds.work().Buzai[i];
        through = through || PithInMember(*holds.log, holds.zaishu, 0, 0, b.X, b.Y);
    }
    EXPECT_TRUE(through);
}

TEST(PlaceColumn, NothingFoundPlacesNothingAndKeepsThePosition)
{
    Generator gen(400, 1, 1, 1);
    Real x = -300, y = 7;
    PlaceColumn(*gen.g, 1, x, y);
    PlaceLastColumn(*gen.g, 1, x, y);
    EXPECT_EQ(gen.work().BuzaiNum, 0);
    EXPECT_EQ(x, -300);
    EXPECT_EQ(y, 7);
}

TEST(PlaceColumn, MixedColumnsByGradeWhenSquaresMayHoldThePith)
{
    // Komi 1 and sm 1: grade 5 or more three squares, 1..4 two squares, 0 one square.
    struct Case {
        double x;
        int pieces;
    };
    for (const Case& c : std::vector<Case>{{0, 3}, {-150, 3}, {-170, 2}, {-190, 1}, {-205, 0}}) {
        Generator gen(520, 1, 1, 1);
        Real x = c.x, y = 0;
        PlaceColumn(*gen.g, 1, x, y);
        EXPECT_EQ(gen.work().BuzaiNum, c.pieces) << c.x;
        EXPECT_EQ(gen.work().ZaishuNum[0], c.pieces) << c.x;
    }
}

TEST(PlaceLastColumn, BeamSquaresOrNothing)
{
    struct Case {
        int yusen, komi;
        double x;
        std::vector<int> pieces;
    };
    // On a 520 circle the largest free member is of grade 5 at x = −150 (three squares), of
    // grade 3 at −170 (two squares, wide gap) and of grade 0 at −190 (one square).
    const std::vector<Case> cases = {
        {2, 0, -150, {2}}, {1, 0, -150, {1}}, {2, 1, -150, {2}}, {0, 0, -150, {0, 0}},
        {2, 0, -170, {}},      // grade 3 under 平角27cm without squares: nothing
        // Grade 3 under 平角24cm asks for the beam, longer than the member found free there: at
        // that height it crosses the outline, so it is left out.
        {1, 0, -170, {}},      {2, 1, -170, {0, 0}},
        {2, 0, -190, {}},      {2, 1, -190, {0}},     {0, 0, -190, {0}},
    };
    for (const Case& c : cases) {
        Generator gen(520, c.yusen, c.komi, 1);
        Real x = c.x, y = 0;
        PlaceLastColumn(*gen.g, c.yusen, x, y);
        EXPECT_EQ(gen.kinds(), c.pieces) << c.yusen << " " << c.komi << " " << c.x;
    }
}

TEST(PlaceRows, TurnedMembersTopDownAndTheTopRowKind)
{
    struct Case {
        double keiVAlw;
        int yusen, komi;
        bool sw;
        std::vector<int> pieces;  // the top row's pieces
    };
    const std::vector<Case> cases = {
        {450, 0, 0, true, {0}},     {460, 0, 0, true, {0, 0}}, {500, 0, 0, true, {0, 0}},
        {450, 1, 1, true, {0}},     {460, 1, 1, true, {0, 0}}, {480, 1, 1, true, {1}},
        {450, 2, 1, false, {2}},
    };
    for (const Case& c : cases) {
        Generator gen(c.keiVAlw, c.yusen, c.komi, 3);
        if (!c.sw) gen.squaresNotWanted();
        Real x = 100, y = 0;
        PlaceFirstRow(*gen.g, c.yusen, x, y);
        EXPECT_EQ(gen.kinds(), c.pieces) << c.keiVAlw << " " << c.yusen;
        // Slid up to the top of the outline, its pitch ending at the boundary.
        const int k = c.pieces.size() == 2 ? -1 : c.pieces[0];
        EXPECT_DOUBLE_EQ(x, 100 - gen.zaishu[k].bs / 2);
        EXPECT_FALSE(MemberFits(*gen.log, gen.zaishu, k, 1, x, y + 2 * SlideStep));
        EXPECT_TRUE(MemberFits(*gen.log, gen.zaishu, k, 1, x, y));
    }
}

TEST(PlaceRows, MiddleRowSquaresClearOfThePith)
{
    // Square priority, squares may not hold the pith, the pith in the row's way.
    Generator gen(520, 0, 0, 0);
    gen.log->Danmen[1][0] = {-40, 10};
    Real x = 60, y = 0;
    PlaceMiddleRow(*gen.g, 0, x, y);
    ASSERT_GE(gen.work().BuzaiNum, 2);
    for (int i = 0; i < gen.work().BuzaiNum; ++i) {
        const TBuzai& b = gen.work().Buzai[i];
        EXPECT_EQ(b.Zaishu, 0);
        EXPECT_DOUBLE_EQ(b.X, 60 - 55);
        EXPECT_FALSE(PithInMember(*gen.log, gen.zaishu, 0, 1, b.X, b.Y)) << i;
    }
    // Squares may hold it: the three-square member where it fits.
    Generator holds(520, 0, 0, 1);
    x = 100, y = 0;
    PlaceMiddleRow(*holds.g, 0, x, y);
    EXPECT_EQ(holds.work().BuzaiNum, 3);
    EXPECT_DOUBLE_EQ(x, 100 - 165);
    // Otherwise the two-square member, without a fit test.
    Generator two(520, 0, 0, 1);
    x = 60, y = 0;
    PlaceMiddleRow(*two.g, 0, x, y);
    EXPECT_EQ(two.work().BuzaiNum, 2);
    EXPECT_DOUBLE_EQ(x, 60 - 110);
}

TEST(PlaceRows, BottomRowThatFitsNowherePlacesNothing)
{
    Generator gen(520, 1, 1, 3);
    Real x = 100, y = -400;
    PlaceLastRow(*gen.g, 1, x, y);
    EXPECT_EQ(gen.work().BuzaiNum, 0);
}

namespace {

struct GenRun {
    std::unique_ptr<Generator> gen;
    GenerationResult result;
};

GenRun generate(double keiVAlw, int yusen, int komi, int sm, bool mawashi, double wane = 0)
{
    GenRun r;
    r.gen = std::make_unique<Generator>(keiVAlw, yusen, komi, sm);
    Generator& g = *r.gen;
    g.joken.MarumiAlw = wane;
    g.log->MotoKeiR = keiVAlw / 2;
    g.log->Danmen[0][0] = {10, 5};
    g.log->Danmen[1][0] = {0, 0};
    g.log->Danmen[2][0] = {-10, -5};
    r.result = GeneratePattern(g.image, *g.log, g.zaishu, g.joken, *g.patterns, mawashi);
    return r;
}

// The rectangle of a stored piece, less half a millimetre on every side, lies inside the
// outline: members pushed against it may cross it by a step.
bool inside(const Generator& g, const TBuzai& b)
{
    double w = g.zaishu[b.Zaishu].t / 2 - 0.5, h = g.zaishu[b.Zaishu].b / 2 - 0.5;
    if (b.Muki == 1) std::swap(w, h);
    const double x = b.X + g.log->NaisetsuEn.x, y = b.Y + g.log->NaisetsuEn.y;
    const TDanmen& d = g.log->Danmen[static_cast<std::size_t>(AllowanceSection(*g.log))];
    for (const TAxis& c : {TAxis{x, y}, TAxis{x + w, y + h}, TAxis{x - w, y + h}, TAxis{x - w, y - h}, TAxis{x + w, y - h}})
        if (!InsideOutline(d, c.x, c.y)) return false;
    return true;
}

}  // namespace

TEST(GeneratePattern, FailureWritesTheMessagesAndEmptiesTheWorkPattern)
{
    GenRun small = generate(290, 0, 0, 0, false);
    EXPECT_FALSE(small.result.Ok);
    EXPECT_EQ(small.result.Messages,
              (std::vector<std::string>{"最適木取りの作成ができません.", "製材条件を変更してください.",
                                        "(中小径材(30cm未満)は未対応)"}));
    EXPECT_EQ(small.gen->work().BuzaiNum, 0);
    EXPECT_EQ(small.gen->work().ZaishuNum, (std::array<int, 3>{0, 0, 0}));
    EXPECT_FALSE(small.result.Caption);

    // A pith that no first member can avoid: two messages.
    auto gen = std::make_unique<Generator>(400, 1, 0, 0);
    gen->log->MotoKeiR = 200;
    for (int i = 0; i <= 2; ++i) gen->log->Danmen[i][0] = {100.0 + 20 * i, 0};
    const GenerationResult r = GeneratePattern(gen->image, *gen->log, gen->zaishu, gen->joken, *gen->patterns, true);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Messages.size(), 2u);
    EXPECT_EQ(gen->work().BuzaiNum, 0);
}

TEST(GeneratePattern, ColumnsOrRowsAndTheConditionBlock)
{
    struct Case {
        double keiVAlw;
        bool mawashi;
        int rows;  // the condition block's Mawashi
    };
    for (const Case& c : std::vector<Case>{{500, true, 1}, {500, false, 0}, {420, true, 0}}) {
        GenRun run = generate(c.keiVAlw, 1, 1, 3, c.mawashi, 5);
        ASSERT_TRUE(run.result.Ok) << c.keiVAlw;
        EXPECT_TRUE(run.result.Messages.empty());
        const TPtn& w = run.gen->work();
        EXPECT_GE(w.BuzaiNum, 3) << c.keiVAlw;
        EXPECT_EQ(w.Joken.Mawashi, c.rows) << c.keiVAlw << " " << c.mawashi;
        EXPECT_EQ(run.result.RowsPlaced, c.rows == 1);
        EXPECT_EQ(w.Joken.YusenZaishu, 1);
        EXPECT_EQ(w.Joken.Komi, 1);
        EXPECT_EQ(w.Joken.Shinmochi, 3);
        EXPECT_EQ(w.Keikyu, static_cast<int>(c.keiVAlw / 10));
        bool turned = false;
        for (int i = 0; i < w.BuzaiNum; ++i) {
            EXPECT_TRUE(inside(*run.gen, w.Buzai[i])) << c.keiVAlw << " piece " << i;
            turned = turned || w.Buzai[i].Muki == 1;
        }
        EXPECT_EQ(turned, c.rows == 1);
        ASSERT_TRUE(run.result.Caption);
        EXPECT_EQ(run.result.Caption->RotateBtn, "原木回転: 曲がりを上に");
        EXPECT_EQ(run.gen->log->Danmen[4][0].x, Absent);
    }
}

TEST(UpdateRotateCaption, ChoicesWordedForTheSideTheLogIsSeenFrom)
{
    TLog log;
    TPatterns patterns;
    patterns.SetRotation = 2;
    EXPECT_EQ(UpdateRotateCaption(log, patterns).RotateBtn, "原木回転: 末口心を左に");
    log.Hanten = true;
    const TRotateCaption c = UpdateRotateCaption(log, patterns);
    EXPECT_EQ(c.Items[2], "末口心を右に");
    EXPECT_EQ(c.Items[3], "末口心を左に");
    EXPECT_EQ(c.Items[4], "末口心を上に");
    EXPECT_EQ(c.RotateBtn, "原木回転: 末口心を右に");
}

TEST(MemberMeetsOutline, AgreesWithTheCrossingCountEverywhere)
{
    // Outlines with vertices on a 5 mm grid and members at grid and off-grid places, so that
    // edges run through vertices, along segments and just beside them.
    const TZaishu z = sizes();
    std::mt19937 rng(20261222);
    std::uniform_real_distribution<double> u(0, 1);
    int meets = 0, free = 0;
    for (int shape = 0; shape < 40; ++shape) {
        TDanmen d{};
        for (int k = 1; k <= 36; ++k) {
            const double r = 5 * std::round((150 + 100 * u(rng)) / 5);
            d[k] = {5 * std::round(r * std::cos((k - 1) * Pi / 18) / 5), 5 * std::round(r * std::sin((k - 1) * Pi / 18) / 5)};
        }
        d[37] = d[1];
        for (int i = 0; i < 2500; ++i) {
            const int kind = SizeOrder[i % 8], muki = (i / 8) % 2;
            double x = -300 + 600 * u(rng), y = -300 + 600 * u(rng);
            if (i % 3 == 0) x = 2.5 * std::round(x / 2.5), y = 2.5 * std::round(y / 2.5);
            TMarumiSection points{};
            const bool counted = MemberCrossings(d, z, kind, muki, 0, x, y, points) > 0;
            ASSERT_EQ(MemberMeetsOutline(d, z, kind, muki, x, y), counted) << shape << " " << i;
            (counted ? meets : free)++;
        }
    }
    EXPECT_GT(meets, 10000);
    EXPECT_GT(free, 10000);
}

TEST(EdgeMeetsOutline, SkippingFarSegmentsAnswersAsTryingEveryOne)
{
    // Vertical and horizontal edges at outline vertices' coordinates, a hair beside them and
    // anywhere, against outlines with grid and random vertices.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    int met = 0, checked = 0;
    for (int shape = 0; shape < 60; ++shape) {
        TDanmen d{};
        for (int k = 1; k <= 36; ++k) {
            const double r = 150 + 100 * u(rng), a = (k - 1) * Pi / 18;
            d[k] = {r * std::cos(a), r * std::sin(a)};
            if (shape % 2 == 0) d[k] = {std::round(d[k].x), std::round(d[k].y)};
        }
        d[37] = d[1];
        for (int i = 0; i < 3000; ++i) {
            const TAxis& v = d[1 + i % 36];
            double c = -300 + 600 * u(rng);
            switch (i % 4) {
            case 0: c = (i / 4) % 2 ? v.x : v.y; break;
            case 1: c = std::nextafter((i / 4) % 2 ? v.x : v.y, 1e9); break;
            case 2: c = ((i / 4) % 2 ? v.x : v.y) - 1e-7; break;
            default: break;
            }
            const double a = -300 + 600 * u(rng), len = (i % 5 == 0) ? 0.05 : 200 * u(rng);
            const bool vertical = (i / 4) % 2 == 1;
            const double ax = vertical ? c : a, ay = vertical ? a : c;
            const double bx = vertical ? c : a + len, by = vertical ? a + len : c;
            const bool fast = EdgeMeetsOutline(d, ax, ay, bx, by);
            ASSERT_EQ(fast, EdgeMeetsOutlineEverySegment(d, ax, ay, bx, by)) << shape << " " << i;
            ASSERT_EQ(EdgeMeetsOutline(d, bx, by, ax, ay), EdgeMeetsOutlineEverySegment(d, bx, by, ax, ay));
            met += fast;
            ++checked;
        }
    }
    EXPECT_GT(met, checked / 10);
    EXPECT_LT(met, checked - checked / 10);
}

TEST(PlaceRows, TopRowTakesSmallerMembersWhileThePithIsInTheWay)
{
    // Beam priority, no pith anywhere, squares mixed in and wanted, 480 mm: the top row starts
    // with the beam; a pith near the top lies in every candidate (1, two squares, one square),
    // so the last one, where it slid to, would hold a pith no kind may hold: nothing is placed.
    Generator gen(480, 1, 1, 0);
    gen.log->Danmen[1][0] = {50, 170};
    Real x = 100, y = 0;
    PlaceFirstRow(*gen.g, 1, x, y);
    EXPECT_EQ(gen.kinds(), std::vector<int>{});
    EXPECT_EQ(gen.g->Unsound, 1);
    EXPECT_DOUBLE_EQ(x, 100 - 55);
    EXPECT_TRUE(PithInMember(*gen.log, gen.zaishu, 0, 1, x, y));
    EXPECT_TRUE(MemberFits(*gen.log, gen.zaishu, 0, 1, x, y));
    EXPECT_FALSE(MemberFits(*gen.log, gen.zaishu, 0, 1, x, y + 2 * SlideStep));

    // Without the pith there the beam itself stays.
    Generator clear(480, 1, 1, 0);
    x = 100, y = 0;
    PlaceFirstRow(*clear.g, 1, x, y);
    EXPECT_EQ(clear.kinds(), std::vector<int>{1});
    // And where beams may hold the pith, the beam stays over it.
    Generator holds(480, 1, 1, 2);
    holds.log->Danmen[1][0] = {50, 170};
    x = 100, y = 0;
    PlaceFirstRow(*holds.g, 1, x, y);
    EXPECT_EQ(holds.kinds(), std::vector<int>{1});
}

namespace {

// A closed outline through the given corners, each side cut into the given number of pieces
// (36 in all).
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

}  // namespace

TEST(PlaceFirstMember, ASecondSquareOnePitchBelowWhereItFits)
{
    // A right side that comes to a point at the height of the centre and steps out again
    // below: the square pushed against the point leaves room for a second one directly below,
    // one pitch down (and a step more when no square may hold the pith).
    const TDanmen notch = polygon({{200, 0}, {194, 55}, {0, 250}, {-250, 0}, {0, -300}, {240, -300}, {240, -57}, {194, -55}},
                                  {3, 5, 5, 5, 5, 5, 4, 4});
    for (int sm : {0, 1}) {
        Generator gen(330, 0, 0, sm);
        gen.log->Danmen[4] = notch;
        Real x = 0, y = 0;
        ASSERT_TRUE(PlaceFirstMember(*gen.g, 0, x, y)) << sm;
        ASSERT_EQ(gen.kinds(), (std::vector<int>{0, 0})) << sm;
        const TBuzai& first = gen.work().Buzai[0];
        const TBuzai& second = gen.work().Buzai[1];
        EXPECT_EQ(first.Y, 0);
        EXPECT_NEAR(first.X + 52.5, 194.27, 0.03);
        EXPECT_EQ(second.X, first.X);
        EXPECT_DOUBLE_EQ(second.Y, sm == 0 ? first.Y - 110 - PithStep : first.Y - 110);
        EXPECT_DOUBLE_EQ(y, second.Y);
    }
    // Where the outline does not step out, the square below does not fit.
    Generator round(330, 0, 0, 0);
    Real x = 0, y = 0;
    ASSERT_TRUE(PlaceFirstMember(*round.g, 0, x, y));
    EXPECT_EQ(round.kinds(), std::vector<int>{0});
}
