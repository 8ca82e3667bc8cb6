/*
 * Exercises the geometry that turns two measured end sections into an analysed log: fitting
 * circles, centring, interpolating between the ends with the bow, building the envelope and
 * deriving the pith offset and diameter class. Ideal circles and ellipses supply answers that can
 * be worked out by hand, and a plain hill climb serves as the reference for FitCircle. The stages
 * depend on each other in that order, so the tests of later ones first run the earlier ones or
 * call AnalyseLog, which covers the whole chain. Extreme inputs are included to pin when a result
 * must stay finite and when the log must be refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "analysis/SectionGeometry.h"
#include "core/Arith.h"

using namespace lumbrevia;

namespace {

TDanmen ellipse(double a, double b, double cx, double cy)
{
    // Slot 0 takes the centre as pith, slot k + 1 the point at k * 10 degrees, and slot 37 closes
    // the outline by repeating slot 1. Code that walks from i to i + 1 relies on that copy.
    TDanmen s{};
    s[0] = {cx, cy};
    for (int k = 0; k < 36; ++k) {
        const double t = k * 10 * Pi / 180;
        s[k + 1] = {cx + a * std::cos(t), cy + b * std::sin(t)};
    }
    s[37] = s[1];
    return s;
}

TLog twoEndLog(double zaicho, double magariR, double magariZ, double top, double butt)
{
    TLog log;
    log.Zaicho = zaicho;
    log.MagariR = magariR;
    log.MagariZ = magariZ;
    // A length of 3650 gives 37 sections beyond the first, a length of 50 gives 1. Only the two
    // ends are filled; the sections between are left to InterpolateSections.
    log.LNum = static_cast<int>(std::trunc((zaicho + 100) / 100));
    log.Danmen[0] = ellipse(top, top, 0, 0);
    log.Danmen[log.LNum] = ellipse(butt, butt, 0, 0);
    log.Danmen[0][0] = log.Danmen[log.LNum][0] = {0, 0};
    return log;
}

}  // namespace

// On a circle the centre keeps hopping by about 150 / 500 = 0.3 as opposite points take turns
// being nearest. The distance then changes too much between passes for the tolerance to stop the
// climb, so the pass limit does, at 1001.
TEST(FitCircle, CircleAroundItsPithRunsAllPasses)
{
    FitTrace trace;
    const CircleFit fit = FitCircle(ellipse(150, 150, 0, 0), true, &trace);
    EXPECT_EQ(trace.passes, 1001);
    EXPECT_LT(std::hypot(fit.cx, fit.cy), 150.0 / 500 + 1e-9);
    EXPECT_GT(fit.r, 149.7);
    EXPECT_LE(fit.r, 150.0);
}

TEST(FitCircle, EllipseInscribedAndCircumscribed)
{
    const TDanmen s = ellipse(160, 140, 12, -5);
    FitTrace in;
    const CircleFit inscribed = FitCircle(s, true, &in);
    // Fewer than 1000 passes means the tolerance ended the climb, not the limit.
    EXPECT_GT(in.passes, 50);
    EXPECT_LT(in.passes, 1000);
    EXPECT_LT(inscribed.r, 140.0);
    EXPECT_GT(inscribed.r, 139.0);
    // Only cy is pinned: the nearest points lie almost straight above and below the centre and
    // hardly move it along x.
    EXPECT_NEAR(inscribed.cy, -5, 0.5);  // on the long axis
    EXPECT_NEAR(inscribed.dir, Pi / 2, 1e-12);  // the short axis is vertical
    const CircleFit circumscribed = FitCircle(s, false);
    EXPECT_GT(circumscribed.r, 160.0);
    EXPECT_LT(circumscribed.r, 161.0);
}

TEST(FitCircle, TheLowerNumberedOfTwoNearestPointsDecidesTheFirstStep)
{
    // Points 1 (0°) and 19 (180°) are equally near; the centre first moves away from point 1.
    TDanmen s = ellipse(200, 300, 0, 0);
    s[1] = {100, 0};
    s[19] = {-100, 0};
    s[37] = s[1];
    FitTrace one;
    // Point 1 wins the tie, so the first step takes cx from 0 to -100 / 500 = -0.2.
    const CircleFit fit = FitCircle(s, true, &one);
    TDanmen mirrored = s;
    for (auto& p : mirrored) p.x = -p.x;  // now point 1 is at -100
    // Mirroring the input mirrors every step, so the final centre must have the opposite sign.
    const CircleFit other = FitCircle(mirrored, true);
    EXPECT_LT(fit.cx, 0.0);
    EXPECT_GT(other.cx, 0.0);
}

TEST(FitCircle, RadiusIsThatOfThePassBeforeTheLast)
{
    // On a circle around the origin the nearest distance never changes while the centre is
    // still at the origin after pass one... the first pass reports prev = 1e20 only if the loop
    // ended at once; a second pass must have run, so r is a real distance.
    const CircleFit fit = FitCircle(ellipse(160, 140, 0, 0), true);
    // The start value is a squared distance: if it leaked out, the radius would be the root of
    // 1e20, which is 1e10 and above this bound.
    EXPECT_LT(fit.r, 1e9);
    // Recompute the nearest distance from the final centre: r is not that value but within the
    // last step of it.
    double nearest = 1e20;
    const TDanmen s = ellipse(160, 140, 0, 0);
    for (int i = 1; i <= 36; ++i) nearest = std::min(nearest, std::hypot(s[i].x - fit.cx, s[i].y - fit.cy));
    EXPECT_NE(fit.r, nearest);
    EXPECT_NEAR(fit.r, nearest, 140.0 / 500);
}

// With all points at the origin each distance is 0. The climb must end with zeros rather than NaN,
// for both kinds of circle.
TEST(FitCircle, DegenerateSectionGivesARadiusOfZero)
{
    TDanmen s{};
    for (bool inscribed : {true, false}) {
        const CircleFit fit = FitCircle(s, inscribed);
        EXPECT_EQ(fit.r, 0.0);
        EXPECT_EQ(fit.cx, 0.0);
        EXPECT_TRUE(std::isfinite(fit.dir));
    }
}

namespace {

// The hill climb as it reads: every pass measures all 36 points.
CircleFit plainHillClimb(const TDanmen& s, bool inscribed, int& passes)
{
    // Distances are kept squared, and the start value is extreme enough for the first point to
    // replace it with the sizes used here.
    const double big = inscribed ? 1e20 : -1e20;
    double cx = 0, cy = 0, best = big, prev = big;
    int k = 0;
    passes = 0;
    for (;;) {
        prev = best;
        best = big;
        for (int i = 0; i < 36; ++i) {
            const double d = (s[i + 1].x - cx) * (s[i + 1].x - cx) + (s[i + 1].y - cy) * (s[i + 1].y - cy);
            // The strict comparison keeps the lowest-numbered point on a tie. Changing it to
            // accept equals would send the centre another way.
            if (inscribed ? d < best : d > best) {
                best = d;
                k = i;
            }
        }
        // The inscribed circle moves away from its nearest point, the circumscribed one towards
        // its farthest, each by 1/500 of the distance.
        const double sign = inscribed ? -1 : 1;
        cx = cx + sign * ((s[k + 1].x - cx) / 500);
        cy = cy + sign * ((s[k + 1].y - cy) / 500);
        ++passes;
        // Equality is tested first because two zero distances would make the quotient 0 / 0, which
        // never passes the tolerance test. The pass count is already raised here, so the limit
        // stops at 1001.
        if (best == prev || std::fabs(1 - best / prev) < 0.0001 || passes > 1000) break;
    }
    // prev, not best, gives the radius, so it belongs to the pass before the last. The direction
    // is not computed and the comparison leaves it out.
    return {cx, cy, std::sqrt(prev), 0.0};
}

// Measured-looking outlines: whole-millimetre radii (many equal distances), ovals, offsets,
// bumps, and a few degenerate ones.
TDanmen randomOutline(std::mt19937& rng, int kind)
{
    std::uniform_real_distribution<double> u(0, 1);
    TDanmen s{};
    // Both branches draw one number, so the kind does not shift the random sequence.
    const double r = 60 + 300 * u(rng), ov = kind == 1 ? 0.3 * u(rng) : 0.05 * u(rng);
    const double axis = u(rng) * Pi, ox = (u(rng) - 0.5) * r * 0.4, oy = (u(rng) - 0.5) * r * 0.4;
    for (int k = 0; k < 36; ++k) {
        const double t = k * 10 * Pi / 180;
        double radius = r * (1 + ov * std::cos(2 * (t - axis))) + (u(rng) - 0.5) * 8;
        if (kind == 0) radius = std::round(radius);
        // This dents the points at k = 3, 10, 17, 24 and 31 to 70% of their radius.
        if (kind == 2 && k % 7 == 3) radius *= 0.7;
        // Uses r itself, so every point gets the same radius and the distances from the outline's
        // own centre tie.
        if (kind == 3) radius = std::round(r);
        s[k + 1] = {ox + radius * std::cos(t), oy + radius * std::sin(t)};
        if (kind == 4) s[k + 1] = {std::round(s[k + 1].x), std::round(s[k + 1].y)};
        // Puts the outline far from the origin, where the climb starts; the squared distances,
        // about 1e14, still stay below the start value.
        if (kind == 5) s[k + 1] = {1e7 + s[k + 1].x, s[k + 1].y};
    }
    // Three slots share one point, so equal distances are certain.
    if (kind == 6) s[9] = s[27] = s[3];
    // Closing comes last, after any change to slot 1.
    s[37] = s[1];
    return s;
}

}  // namespace

TEST(FitCircle, SameCentreRadiusAndPassesAsAPassOverEveryPoint)
{
    // The fixed seed makes a failing outline number reproducible. 1400 outlines over 7 kinds give
    // 200 of each.
    std::mt19937 rng(20121003);
    for (int n = 0; n < 1400; ++n) {
        const TDanmen s = randomOutline(rng, n % 7);
        for (bool inscribed : {true, false}) {
            int passes = 0;
            const CircleFit want = plainHillClimb(s, inscribed, passes);
            FitTrace trace;
            const CircleFit got = FitCircle(s, inscribed, &trace);
            SCOPED_TRACE("outline " + std::to_string(n) + (inscribed ? " inscribed" : " circumscribed"));
            // Equality is exact on purpose: a faster FitCircle may skip points, but it must choose
            // the same point in every pass and do the same arithmetic.
            ASSERT_EQ(trace.passes, passes);
            ASSERT_EQ(got.cx, want.cx);
            ASSERT_EQ(got.cy, want.cy);
            ASSERT_EQ(got.r, want.r);
        }
    }
}

// With the axis at the pith the fitted centre is only reported and the section stays put.
// Otherwise the section is shifted so that the centre becomes the origin, which is why the first
// call works on a copy.
TEST(CentreSection, MovesTheSectionUnlessTheAxisIsThePith)
{
    TDanmen s = ellipse(160, 140, 12, -5);
    s[0] = {0, 0};  // the pith, measured at the origin
    TDanmen kept = s;
    const CircleFit atPith = CentreSection(kept, true);
    EXPECT_GT(atPith.cx, 5.0);
    EXPECT_EQ(kept[0].x, 0.0);
    EXPECT_EQ(kept[5].x, s[5].x);
    const CircleFit centred = CentreSection(s, false);
    EXPECT_EQ(centred.cx, 0.0);
    EXPECT_EQ(centred.cy, 0.0);
    EXPECT_DOUBLE_EQ(centred.r, atPith.r);
    EXPECT_DOUBLE_EQ(s[0].x, -atPith.cx);  // the pith relative to the new origin
    EXPECT_DOUBLE_EQ(s[0].y, -atPith.cy);
}

// The arguments are the height at the apex, the distance from apex to end, and the distance from
// the apex. Halfway, a straight line would give 15; the arc must lie between that and 30.
TEST(BowOffset, ArcFromApexToEnd)
{
    EXPECT_EQ(BowOffset(0, 1000, 300), 0.0);
    EXPECT_NEAR(BowOffset(30, 1700, 0), 30, 1e-9);
    EXPECT_NEAR(BowOffset(30, 1700, 1700), 0, 1e-9);
    const double mid = BowOffset(30, 1700, 850);
    EXPECT_GT(mid, 15);  // a circular arc stays above its chord's straight line
    EXPECT_LT(mid, 30);
    // A negative height gives the same arc below the chord.
    EXPECT_DOUBLE_EQ(BowOffset(-30, 1700, 850), -mid);
    EXPECT_NEAR(BowOffset(-20, 1700, 0), -20, 1e-9);
}

TEST(InterpolateSections, StraightWithoutBowAndShiftedNearTheApex)
{
    TLog straight = twoEndLog(3650, 0, 1700, 150, 180);
    InterpolateSections(straight);
    const int n = straight.LNum;
    for (int i = 1; i < n; ++i) {
        // Sections stand 3650 / 37, about 98.6 mm, apart, and the radius grows linearly: section 1
        // has 150 + 30 / 37, about 150.81.
        const double z = 3650.0 / n * i;
        EXPECT_NEAR(straight.Danmen[i][1].x, 150 + 30 * z / 3650, 1e-9);
        EXPECT_NEAR(straight.Danmen[i][0].y, 0, 1e-12);
    }
    EXPECT_EQ(straight.Danmen[n][37].x, straight.Danmen[n][1].x);

    TLog bowed = twoEndLog(3650, 30, 1700, 150, 150);
    InterpolateSections(bowed);
    // The section nearest the apex: 1700 / 98.6 is about 17.2, so section 17. It lies some 23 mm
    // from the true apex, where the arc has hardly dropped, hence the tolerance of 0.2.
    const int apex = static_cast<int>(std::lround(1700.0 / (3650.0 / n)));
    EXPECT_NEAR(bowed.Danmen[apex][0].y, 30, 0.2);
    EXPECT_LT(bowed.Danmen[1][0].y, 5);
    EXPECT_LT(bowed.Danmen[n - 1][0].y, 5);
    EXPECT_GT(bowed.Danmen[1][0].y, 0);
}

// The envelope is stored one past the last section. On a log widening from 150 to 180 the small
// end is nearest in every direction, and slot 0 holds the mark 800 instead of a pith.
TEST(BuildEnvelope, NearestPointPerDirectionAndNoPith)
{
    TLog log = twoEndLog(3650, 0, 1700, 150, 180);
    InterpolateSections(log);
    BuildEnvelope(log);
    const TDanmen& env = log.Danmen[log.LNum + 1];
    EXPECT_EQ(env[0].x, 800.0);
    for (int k = 1; k <= 36; ++k) EXPECT_NEAR(std::hypot(env[k].x, env[k].y), 150, 1e-9);
    EXPECT_EQ(env[37].x, env[1].x);
}

// A length of 50 leaves no section between the ends, so the envelope, in slot 2, must come from
// the ends alone. Here the butt end is the smaller, giving 120.
TEST(BuildEnvelope, SingleSectionLogUsesItsTwoEnds)
{
    TLog log = twoEndLog(50, 10, 25, 150, 120);
    ASSERT_EQ(log.LNum, 1);
    AnalyseLog(log, false);
    const TDanmen& env = log.Danmen[2];
    // The ends are re-centred on their inscribed circles, which the climb finds within r / 500.
    for (int k = 1; k <= 36; ++k) EXPECT_NEAR(std::hypot(env[k].x, env[k].y), 120, 0.5);
    EXPECT_NEAR(log.KeiV, 2 * 120, 1.0);
    EXPECT_EQ(env[0].x, 800.0);
}

// The offset is pith minus centre: (4, 0) - (0, 3) = (4, -3), a distance of 5 pointing downwards.
// A zero offset has direction 0, and one straight to the left gives π, not -π.
TEST(MeasurePithOffset, DistanceAndDirection)
{
    TLog log = twoEndLog(1000, 0, 500, 150, 150);
    log.SueCenter = {0, 0};
    log.Danmen[0][0] = {0, 0};
    log.MotoCenter = {0, 3};
    log.Danmen[log.LNum][0] = {4, 0};
    MeasurePithOffset(log);
    EXPECT_EQ(log.Shinzure.Sue, 0.0);
    EXPECT_EQ(log.Shinzure.DirSue, 0.0);
    EXPECT_DOUBLE_EQ(log.Shinzure.Moto, 5.0);
    EXPECT_LT(log.Shinzure.DirMoto, 0.0);  // the pith lies below the centre
    EXPECT_DOUBLE_EQ(log.Shinzure.DirMoto, std::atan2(-3.0, 4.0));
    log.Danmen[0][0] = {-10, 0};
    MeasurePithOffset(log);
    EXPECT_DOUBLE_EQ(log.Shinzure.DirSue, Pi);  // (−π, π]
}

// Classes are even centimetres. A radius of 149.3 is a diameter of 298.6, which with half a
// percent added is 300.09 and reaches 30; 149.2 gives 299.89 and drops to 28. A radius too large
// for a class number must throw.
TEST(DiameterClass, AllowsHalfAPercentShortOfAWholeCentimetre)
{
    struct Case {
        double r;
        int k;
    };
    for (const Case& c : {Case{199, 38}, Case{200, 40}, Case{190, 38}, Case{149.3, 30}, Case{149.2, 28}, Case{5, 0}})
        EXPECT_EQ(DiameterClass(c.r), c.k) << c.r;
    EXPECT_THROW(DiameterClass(1e12), std::range_error);
}

TEST(AnalyseLog, NegativeBowAndAxisAtPithStayFinite)
{
    TLog log = twoEndLog(4000, -25, 2000, 160, 190);
    log.Danmen[0] = ellipse(170, 150, 8, 4);
    log.Danmen[0][0] = {0, 0};
    AnalyseLog(log, true);
    EXPECT_EQ(log.Danmen[0][0].x, 0.0);  // the piths stay at the origin
    // The fitted centre is still reported although the section was not moved to it.
    EXPECT_GT(log.SueCenter.x, 4.0);
    // Runs to LNum + 1 so that the envelope is checked too.
    for (int i = 0; i <= log.LNum + 1; ++i)
        for (const TAxis& p : log.Danmen[i]) {
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        }
    EXPECT_LT(log.Danmen[log.LNum / 2][0].y, -20);  // the bow points downwards
    EXPECT_TRUE(std::isfinite(log.KeiV));
    EXPECT_GE(log.HenpeiDir, Pi / 2);
    EXPECT_LE(log.HenpeiDir, 2 * Pi);
}

TEST(FitCircle, AbsurdPointsNeverGiveTheStartingExtremeAsARadius)
{
    // Squared distances beyond the old start value of 1e20 (and beyond any real, for 1e300)
    // once came back as a radius of 1e10.
    for (const double radius : {1e11, 1e160, 1e300}) {
        const TDanmen s = ellipse(radius, radius, 0, 0);
        for (const bool inscribed : {true, false}) {
            const CircleFit fit = FitCircle(s, inscribed);
            EXPECT_NE(fit.r, 1e10) << radius;
            // The squares of 1e160 and 1e300 overflow, so a radius that is not finite is accepted;
            // a finite one must be within 1%.
            if (std::isfinite(fit.r)) {
                EXPECT_NEAR(fit.r / radius, 1.0, 0.01) << radius;
            }
        }
    }
}

TEST(BowOffset, ASlightBowWhoseArcRadiusOverflowsStaysOnItsParabola)
{
    // The arc radius is about 1700² / 2h, some 1e156 for the first height, and its square no
    // longer fits a double. The parabola gives h * (1 - (850 / 1700)²) = 0.75h halfway.
    for (const double h : {1e-150, 1e-200, 1e-300, -1e-300}) {
        const double apex = BowOffset(h, 1700, 0), mid = BowOffset(h, 1700, 850), end = BowOffset(h, 1700, 1700);
        ASSERT_TRUE(std::isfinite(apex) && std::isfinite(mid) && std::isfinite(end)) << h;
        EXPECT_DOUBLE_EQ(apex, h);
        EXPECT_DOUBLE_EQ(mid, 0.75 * h);
        EXPECT_EQ(end, 0.0);
    }
}

TEST(AnalyseLog, AnAbsurdLogIsRefusedAndASoundOneKept)
{
    struct Case {
        const char* what;
        double magariR, top, butt;
        bool sound;
    };
    // Zero radii and a tiny bow count as sound, so refusal is for sizes beyond the limit and for
    // NaN, not for degenerate logs.
    const Case cases[] = {
        {"ordinary", 30, 160, 190, true},
        {"bow of a hair", 1e-300, 160, 190, true},
        {"zero radii", 0, 0, 0, true},
        {"radius 1e300", 30, 1e300, 190, false},
        {"radius beyond the limit", 30, 2e5, 190, false},
        {"bow 1e300", 1e300, 160, 190, false},
        {"bow NaN", std::nan(""), 160, 190, false},
    };
    for (const Case& c : cases) {
        TLog log = twoEndLog(3650, c.magariR, 1700, c.top, c.butt);
        const bool sound = AnalyseLog(log, false);
        EXPECT_EQ(sound, c.sound) << c.what;
        // The contents of a refused log are not examined; callers have to heed the result.
        if (!sound) continue;
        for (int i = 0; i <= log.LNum + 1; ++i)
            for (const TAxis& p : log.Danmen[i]) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << c.what;
        for (const double v : {log.SueKeiR, log.MotoKeiR, log.KeiV, log.GaisetsuKei, log.HenpeiDir, log.Shinzure.Sue})
            EXPECT_TRUE(std::isfinite(v)) << c.what;
    }
}
