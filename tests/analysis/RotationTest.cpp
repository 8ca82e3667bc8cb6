/*
 * Checks how a log is turned, either to bring its pith to a pattern's direction or to reach a
 * fixed orientation. The logs are synthetic circles with the pith set off the centre, so the
 * expected angle follows from simple subtraction. Besides the angle, the tests pin the caption,
 * its sign on a mirrored log, and what must stay untouched.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/Rotation.h"
#include "core/Arith.h"

using namespace lumbrevia;

namespace {

constexpr double Deg = Pi / 180;

// A log of two sections whose piths lie at distance d in direction theta from the centre.
TLog logWithPith(double d, double thetaDeg)
{
    // Slot 0 of a section is its pith, slots 1 to 37 the outline, the last repeating the first
    // direction. With LNum 2 the sections are 0 to 2 and the envelope is 3.
    TLog log;
    log.LNum = 2;
    for (int i = 0; i <= 2; ++i) {
        for (int k = 1; k <= 37; ++k) log.Danmen[i][k] = {100.0 * std::cos(k * 10 * Deg), 100.0 * std::sin(k * 10 * Deg)};
        log.Danmen[i][0] = {d * std::cos(thetaDeg * Deg), d * std::sin(thetaDeg * Deg)};
    }
    log.Danmen[2][0] = {50, 50};  // the butt end does not count towards the mean pith
    log.Danmen[3] = log.Danmen[1];
    // The envelope has no pith; 800 in its slot 0 is a mark that a turn must not alter.
    log.Danmen[3][0].x = 800;
    return log;
}

}  // namespace

TEST(RotatePoint, QuarterTurn)
{
    double x = 1, y = 0;
    RotatePoint(x, y, Pi / 2);
    EXPECT_NEAR(x, 0, 1e-15);
    EXPECT_NEAR(y, 1, 1e-15);
}

TEST(TurnToPattern, TurnsInWholeTenDegreeSteps)
{
    struct Case {
        double shinDirDeg, pithDeg;
        double turnDeg;
    };
    // The turn is the target minus the pith direction, brought into half a turn and rounded to
    // tens: 90 - 23 = 67 gives 70, and -170 - 170 = -340 is 20.
    for (const Case& c : {Case{90, 23, 70}, Case{14, 0, 10}, Case{16, 0, 20}, Case{-170, 170, 20}, Case{170, -170, -20}}) {
        TLog log = logWithPith(20, c.pithDeg);
        const std::string caption = TurnToPattern(log, c.shinDirDeg * Deg);
        EXPECT_NEAR(log.Rotation, c.turnDeg * Deg, 1e-12) << c.shinDirDeg << " " << c.pithDeg;
        EXPECT_EQ(caption, "原木回転(" + std::to_string(static_cast<int>(c.turnDeg)) + "度)");
        const double after = std::atan2(log.Danmen[0][0].y, log.Danmen[0][0].x) / Deg;
        // atan2 wraps at 180 degrees: a pith at 170 turned by 20 reads -170, not 190, so the
        // difference is taken modulo 360.
        EXPECT_NEAR(std::remainder(after - (c.pithDeg + c.turnDeg), 360), 0, 1e-9);
    }
}

TEST(TurnToPattern, MirroredCaptionAndTheEnvelopeKeepsItsMark)
{
    TLog log = logWithPith(20, 23);
    log.Hanten = true;
    EXPECT_EQ(TurnToPattern(log, 90 * Deg), "原木回転(-70度)");
    EXPECT_EQ(log.Danmen[3][0].x, 800.0);
}

TEST(TurnToPattern, PithTooCloseToTheCentreTurnsNothing)
{
    // At 7.9 from the centre the pith gives no usable direction; the other tests use 20, which
    // does turn.
    TLog log = logWithPith(7.9, 23);
    const TLog before = log;
    EXPECT_EQ(TurnToPattern(log, 90 * Deg), "");
    EXPECT_EQ(log.Rotation, 0.0);
    EXPECT_EQ(log.Danmen[0][5].x, before.Danmen[0][5].x);
}

TEST(RotationForSetting, AnglesForEachOrientation)
{
    TLog log;
    log.HenpeiDir = 100 * Deg;
    log.Shinzure.DirSue = -40 * Deg;
    EXPECT_EQ(RotationForSetting(log, 0), 0.0);
    EXPECT_NEAR(RotationForSetting(log, 1), 170 * Deg, 1e-12);  // π/2 − 100° is negative: + π
    // With the pith at -40 degrees, a turn of 220 takes it to 180, 40 takes it to 0 and 130 takes
    // it to 90.
    EXPECT_NEAR(RotationForSetting(log, 2), 220 * Deg, 1e-12);
    EXPECT_NEAR(RotationForSetting(log, 3), 40 * Deg, 1e-12);
    EXPECT_NEAR(RotationForSetting(log, 4), 130 * Deg, 1e-12);
    // An orientation outside the known ones means no turn.
    EXPECT_EQ(RotationForSetting(log, 7), 0.0);

    // Orientation 3 brings a pith below the centre to the +x side.
    TLog turned = logWithPith(20, -40);
    turned.Shinzure.DirSue = -40 * Deg;
    RotateLog(turned, RotationForSetting(turned, 3));
    EXPECT_NEAR(turned.Danmen[0][0].y, 0, 1e-9);
    EXPECT_GT(turned.Danmen[0][0].x, 0);
}

TEST(RotateLog, ZeroAngleCaption)
{
    TLog log = logWithPith(20, 0);
    EXPECT_EQ(RotateLog(log, 0), "原木回転(0度)");
    log.Hanten = true;
    EXPECT_EQ(RotateLog(log, 0), "原木回転(0度)") << "no minus sign on a zero turn";
}
