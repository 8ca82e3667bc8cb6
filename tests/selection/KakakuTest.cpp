// The value of a pattern's lumber under a price list, and the list as the command line gives it.

#include <gtest/gtest.h>

#include <cmath>

#include "selection/Kakaku.h"
#include "selection/Zaiseki.h"

using namespace lumbrevia;

namespace {

TZaishu sizes()
{
    TZaishu z;
    z[0] = {132.5, 132.5, 130, 130, 120, 120, 0};
    z[1] = {132.5, 257.5, 130, 255, 120, 240, 0};
    z[2] = {132.5, 287.5, 130, 285, 120, 270, 0};
    return z;
}

}  // namespace

// Every piece of a composite counts at its own kind's price; the margin is the whole value less
// the whole cost of the log, each rounded once.
TEST(Kakaku, APatternsValueIsItsFinishedVolumeByKindTimesThePrice)
{
    const TZaishu z = sizes();
    TLog log;
    log.Keikyu = 40;
    log.Zaicho = 4000;
    TPtn p;
    p.BuzaiNum = 3;
    p.Buzai[0].Zaishu = 2;   // a 27 cm flat beam
    p.Buzai[1].Zaishu = -4;  // a 24 cm flat beam and a square
    p.Buzai[2].Zaishu = -3;  // three squares
    const auto v = FinishedVolumesByKind(log, z, p);
    EXPECT_DOUBLE_EQ(v[0], 4 * 120.0 * 120 * 4000 / 1e9);  // 0.2304 m³
    EXPECT_DOUBLE_EQ(v[1], 120.0 * 240 * 4000 / 1e9);      // 0.1152 m³
    EXPECT_DOUBLE_EQ(v[2], 120.0 * 270 * 4000 / 1e9);      // 0.1296 m³
    EXPECT_DOUBLE_EQ(v[0] + v[1] + v[2], FiguresOf(log, z, p).FinishedVolume);

    TPriceList prices;
    prices.PerM3 = {50000, 60000, 100000};
    const TValue plain = ValueOf(log, z, p, prices);
    EXPECT_EQ(plain.Value, 11520 + 6912 + 12960);
    EXPECT_FALSE(plain.LogCost);
    EXPECT_FALSE(plain.Margin);
    EXPECT_EQ(ValueText(plain, true), " 価値: 31,392円");

    prices.LogPerM3 = 20000;  // 0.64 m³ of log
    const TValue margin = ValueOf(log, z, p, prices);
    EXPECT_EQ(margin.LogCost, 12800);
    EXPECT_EQ(margin.Margin, 31392 - 12800);
    EXPECT_EQ(ValueText(margin, true), " 価値: 31,392円 差益: 18,592円");
    const TValue unsawn = LogValueOf(log, prices);
    EXPECT_EQ(unsawn.Value, 0);
    EXPECT_EQ(unsawn.LogCost, 12800);
    EXPECT_FALSE(unsawn.Margin);
    EXPECT_EQ(ValueText(unsawn, false), " 価値: —");
}

// Whole yen at the end of the sum, an exact half to the even yen: two kinds of half a yen each
// make one whole yen, not two rounded halves.
TEST(Kakaku, MoneyIsRoundedOnceToTheEvenYen)
{
    TZaishu z = sizes();
    z[0].t1 = z[0].b1 = 1000;  // 1 m² of section over 1 m: 1 m³ exactly
    z[1].t1 = z[1].b1 = 1000;
    TLog log;
    log.Keikyu = 100;  // 1 m³ of log
    log.Zaicho = 1000;
    TPtn p;
    p.BuzaiNum = 1;
    p.Buzai[0].Zaishu = 0;
    struct Case {
        double price;
        std::int64_t yen;
    };
    for (const Case c : {Case{2.5, 2}, Case{3.5, 4}, Case{2.6, 3}, Case{0.5, 0}, Case{1.5, 2}}) {
        SCOPED_TRACE(c.price);
        TPriceList prices;
        prices.PerM3 = {c.price, 0, 0};
        EXPECT_EQ(ValueOf(log, z, p, prices).Value, c.yen);
    }
    p.BuzaiNum = 2;
    p.Buzai[1].Zaishu = 1;
    TPriceList halves;
    halves.PerM3 = {0.5, 0.5, 0};
    EXPECT_EQ(ExactValue(log, z, p, halves), 1.0);
    EXPECT_EQ(ValueOf(log, z, p, halves).Value, 1);
    halves.LogPerM3 = 2.5;  // 2.5 yen of log, rounded to 2
    EXPECT_EQ(ValueOf(log, z, p, halves).LogCost, 2);
    EXPECT_EQ(ValueOf(log, z, p, halves).Margin, -1);
    EXPECT_EQ(YenText(0), "0円");
    EXPECT_EQ(YenText(999), "999円");
    EXPECT_EQ(YenText(1000), "1,000円");
    EXPECT_EQ(YenText(-1234567), "-1,234,567円");
    EXPECT_EQ(YenText(INT64_MIN), "-9,223,372,036,854,775,808円");
}

// Per mm² of a member's sawn section: what its pieces' finished sections earn, composites
// included; the optimiser's weights.
TEST(Kakaku, ValuePerSawnAreaCountsThePieces)
{
    TZaishu z = sizes();
    z[-4] = {132.5, 395, 130, 392.5, 0, 0, 0};  // a 24 cm beam and a square side by side
    TPriceList prices;
    prices.PerM3 = {50000, 60000, 100000};
    EXPECT_DOUBLE_EQ(ValuePerSawnArea(z, 0, prices), 120.0 * 120 / 1e6 * 50000 / (130.0 * 130));
    EXPECT_DOUBLE_EQ(ValuePerSawnArea(z, 2, prices), 120.0 * 270 / 1e6 * 100000 / (130.0 * 285));
    EXPECT_DOUBLE_EQ(ValuePerSawnArea(z, -4, prices),
                     (120.0 * 240 / 1e6 * 60000 + 120.0 * 120 / 1e6 * 50000) / (130.0 * 392.5));
    EXPECT_EQ(ValuePerSawnArea(z, -2, prices), 0.0);  // no section
    EXPECT_EQ(ValuePerSawnArea(z, 7, prices), 0.0);
}

TEST(Kakaku, ThePriceListAsTheCommandLineGivesIt)
{
    const auto three = ParsePriceList("52000,61000.5,70000");
    ASSERT_TRUE(three);
    EXPECT_EQ(three->PerM3[1], 61000.5);
    EXPECT_FALSE(three->LogPerM3);
    EXPECT_EQ(PriceListText(*three), "52000,61000.5,70000");
    const auto four = ParsePriceList("0,0,100000000,18000");
    ASSERT_TRUE(four);
    EXPECT_EQ(four->LogPerM3, 18000);
    EXPECT_EQ(ParsePriceList(PriceListText(*four)), four);
    for (const char* bad : {"", "1,2", "1,2,3,4,5", "1,2,", ",1,2", "1,-2,3", "1,2,3e4", "1, 2,3", "1,2,nan",
                            "1,2,inf", "1,2,0x10", "1,2,100000001", "1,2,3..", "1,2,.", "+1,2,3"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParsePriceList(bad));
    }
}
