// The mill's figures: the 末口二乗法 and the lumber's volume of a pattern.

#include <gtest/gtest.h>

#include "selection/Zaiseki.h"

using namespace lumbrevia;

// D² × L / 10,000, and from 6 m on D + (L' − 4) / 2 for D with L' the whole metres.
TEST(Zaiseki, SuekuchiNijoVolumeAsTheRuleReckonsIt)
{
    struct Case {
        double d, l, volume;
    };
    const Case cases[] = {
        {34, 3.65, 34.0 * 34 * 3.65 / 10000},  // 0.42194 m³
        {30, 5.99, 30.0 * 30 * 5.99 / 10000},  // just short of the correction
        {30, 6.0, 31.0 * 31 * 6.0 / 10000},    // 30 + (6 − 4) / 2
        {30, 7.3, 31.5 * 31.5 * 7.3 / 10000},  // 30 + (7 − 4) / 2, L' = 7
        {0, 3.65, 0},
        {34, 0, 0},
        {-2, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.d) + " cm, " + std::to_string(c.l) + " m");
        EXPECT_DOUBLE_EQ(SuekuchiNijoVolume(c.d, c.l), c.volume);
    }
}

// The lumber of a pattern: every piece of a composite counts, at its sawn and finished size,
// over the log's length; the 製材歩留り is the finished lumber over the log's volume.
TEST(Zaiseki, APatternsLumberCountsEveryPiece)
{
    TZaishu z;
    z[0] = {132.5, 132.5, 130, 130, 120, 120, 0};
    z[1] = {132.5, 257.5, 130, 255, 120, 240, 0};
    z[2] = {132.5, 287.5, 130, 285, 120, 270, 0};
    TLog log;
    log.Keikyu = 40;
    log.Zaicho = 4000;
    TPtn p;
    p.BuzaiNum = 3;
    p.Buzai[0].Zaishu = 1;   // one 24 cm flat beam
    p.Buzai[1].Zaishu = -4;  // a flat beam and a square
    p.Buzai[2].Zaishu = -3;  // three squares
    const MillFigures f = FiguresOf(log, z, p);
    EXPECT_DOUBLE_EQ(f.LogVolume, 40.0 * 40 * 4 / 10000);  // 0.64 m³
    // Two flat beams and four squares.
    EXPECT_DOUBLE_EQ(f.SawnVolume, (2 * 130.0 * 255 + 4 * 130.0 * 130) * 4000 / 1e9);
    EXPECT_DOUBLE_EQ(f.FinishedVolume, (2 * 120.0 * 240 + 4 * 120.0 * 120) * 4000 / 1e9);
    EXPECT_DOUBLE_EQ(f.SeizaiBudomari, f.FinishedVolume / 0.64 * 100);

    p.BuzaiNum = 0;
    const MillFigures none = FiguresOf(log, z, p);
    EXPECT_DOUBLE_EQ(none.LogVolume, 0.64);
    EXPECT_EQ(none.FinishedVolume, 0);
    EXPECT_EQ(none.SeizaiBudomari, 0);
    const MillTexts t = MillTextsOf(f, true);
    EXPECT_EQ(t.LogVolume, "原木材積(末口二乗法): 0.6400 m³");
}
