/*
 * Checks the running production totals and the label showing the squares' share of them. Each test
 * builds a pattern table with targets and one selected pattern, confirms or resets, then compares
 * both the stored totals and the returned texts. A plus before the label means squares have
 * priority, or may be mixed in and lag behind their share of the targets.
 */
#include <gtest/gtest.h>

#include <memory>

#include "selection/Production.h"

using namespace lumbrevia;

namespace {

struct Fixture {
    TJoken joken;
    std::unique_ptr<TPatterns> patterns = std::make_unique<TPatterns>();
    Fixture(int yusen, int komi)
    {
        joken.YusenZaishu = yusen;
        joken.Komi = komi;
        patterns->Seisan = {10, 20, 30, 0};
        // Fills Seisan[3] with the sum, 60, which the label test multiplies by. Left at 0, 2 × 0 <
        // 3 × 10 would hold and put a plus on the 67% label.
        UpdateSeisanHint(*patterns);
        TPtn& p = patterns->Pattern[5];
        p.ZaishuNum = {2, 1, 0};
        patterns->Selected = 5;
    }
};

}  // namespace

TEST(Production, StartUpShowsZeroAndTheSquareMarkOnlyForSquarePriority)
{
    Fixture squares(0, 0);
    ProductionTexts t = ResetProduction(squares.joken, *squares.patterns);
    EXPECT_EQ(t.RuikeiMem, (std::array<std::string, 3>{"0", "0", "0"}));
    EXPECT_EQ(t.ShokakuLbl, "+正角0%");
    Fixture flat(1, 1);
    EXPECT_EQ(ResetProduction(flat.joken, *flat.patterns).ShokakuLbl, "正角0%") << "0 × 60 < 0 × 10 fails";
}

TEST(Production, ConfirmingAddsTheMembersAndShowsTheShare)
{
    Fixture f(1, 1);
    ProductionTexts t = ConfirmPattern(f.joken, *f.patterns);
    EXPECT_EQ(f.patterns->Ruikei, (TProduction{2, 1, 0, 3}));
    EXPECT_EQ(t.RuikeiMem, (std::array<std::string, 3>{"2", "1", "0"}));
    EXPECT_EQ(t.ShokakuLbl, "正角67%") << "2 × 60 < 3 × 10 fails";
    // Flat beams only: the share of squares falls below their share of the targets.
    f.patterns->Pattern[5].ZaishuNum = {0, 6, 6};
    t = ConfirmPattern(f.joken, *f.patterns);
    EXPECT_EQ(f.patterns->Ruikei, (TProduction{2, 7, 6, 15}));
    EXPECT_EQ(t.ShokakuLbl, "+正角13%") << "2 × 60 < 15 × 10";
    t = ResetProduction(f.joken, *f.patterns);
    EXPECT_EQ(f.patterns->Ruikei, (TProduction{0, 0, 0, 0}));
    EXPECT_EQ(t.ShokakuLbl, "正角0%");
}

TEST(Production, NoSquareMarkWhenSquaresMayNotBeMixedIn)
{
    Fixture f(2, 0);
    // Squares do lag here, 0 × 60 < 4 × 10, so only Komi = 0 keeps the plus away.
    f.patterns->Pattern[5].ZaishuNum = {0, 0, 4};
    EXPECT_EQ(ConfirmPattern(f.joken, *f.patterns).ShokakuLbl, "正角0%");
}

TEST(Production, ConfirmingWithNoPatternShownCountsNothing)
{
    Fixture f(1, 1);
    // −1 stands for no pattern and must not be used as an index.
    f.patterns->Selected = -1;
    ConfirmPattern(f.joken, *f.patterns);
    EXPECT_EQ(f.patterns->Ruikei, (TProduction{0, 0, 0, 0}));
}

TEST(Production, TargetsHint)
{
    Fixture f(1, 1);
    // The fixture has already summed once; still getting 60 shows the total is rebuilt, not added
    // to.
    EXPECT_EQ(UpdateSeisanHint(*f.patterns), " [生産量の設定値]  正角: 10  平角24cm: 20  平角27cm: 30  合計: 60 ");
    EXPECT_EQ(f.patterns->Seisan[3], 60);
}

TEST(Production, TargetsAndCountsWrapAroundLikeThe32BitNumbersTheyAre)
{
    Fixture f(1, 1);
    // The sum is exactly 2^32, which wraps to 0.
    f.patterns->Seisan = {2147483647, 2147483647, 2, 0};
    EXPECT_EQ(UpdateSeisanHint(*f.patterns),
              " [生産量の設定値]  正角: 2147483647  平角24cm: 2147483647  平角27cm: 2  合計: 0 ");
    f.patterns->Ruikei = {2147483647, 0, 0, 2147483646};
    const ProductionTexts t = ConfirmPattern(f.joken, *f.patterns);
    // Squares: 2147483647 + 2 wraps to −2147483647; the total, 2147483646 + 3, lands on the same
    // value.
    EXPECT_EQ(f.patterns->Ruikei, (TProduction{-2147483647, 1, 0, -2147483647}));
    EXPECT_EQ(t.ShokakuLbl, "正角0%") << "a total that wrapped below zero shows no share";
}
