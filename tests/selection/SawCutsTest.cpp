#include <gtest/gtest.h>

#include <memory>

#include "selection/SawCuts.h"

using namespace lumbrevia;

namespace {

struct M {
    int kind;
    double x, y;
};

SawCounts count(const std::vector<M>& members, int mawashi = 0)
{
    TZaishu z;
    z[0] = {132.5, 132.5, 130, 130, 120, 120, 0};
    z[1] = {132.5, 257.5, 130, 255, 120, 240, 0};
    z[2] = {132.5, 287.5, 130, 285, 120, 270, 0};
    auto patterns = std::make_unique<TPatterns>();
    TPtn& p = patterns->Pattern[7];
    p.Joken.Mawashi = mawashi;
    p.BuzaiNum = static_cast<int>(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) p.Buzai[i] = {members[i].kind, 0, members[i].x, members[i].y};
    return CountSawCuts(*patterns, z, 7);
}

void expectCounts(const SawCounts& c, int saw, int extra, int turns, int extraTurns, const char* what)
{
    EXPECT_EQ(c.SawCuts, saw) << what;
    EXPECT_EQ(c.ExtraCuts, extra) << what;
    EXPECT_EQ(c.Turns, turns) << what;
    EXPECT_EQ(c.ExtraTurns, extraTurns) << what;
}

}  // namespace

TEST(CountSawCuts, OrdinarySawing)
{
    expectCounts(count({{0, 0, 0}}), 4, 0, 3, 0, "a single member");
    expectCounts(count({{0, 0, 0}, {0, 0, 132.5}}), 5, 4, 3, 4, "two like members touching in a column");
    expectCounts(count({{0, 0, 0}, {0, 0, 132.5}, {0, 0, 265}}), 6, 6, 3, 6, "three like members touching");
    expectCounts(count({{0, 0, 0}, {0, 0, 140}}), 6, 3, 3, 4, "two like members apart in a column");
    expectCounts(count({{0, 0, 0}, {1, 0, 195}}), 5, 0, 3, 0, "unlike members touching");
    expectCounts(count({{0, 0, 0}, {0, 140, 0}}), 8, 0, 6, 0, "a new column apart");
    expectCounts(count({{0, 0, 0}, {0, 132.5, 0}}), 7, 0, 6, 0, "a new column touching");
    // The alternation restarts in a new column: the second pair gets the full 4 again.
    expectCounts(count({{0, 0, 0}, {0, 0, 132.5}, {0, 200, 0}, {0, 200, 132.5}}), 4 + 1 + 4 + 1, 8, 6, 8,
                 "two columns of two");
    // The alternation turns only on a member of the same kind as its predecessor.
    expectCounts(count({{0, 0, 0}, {1, 0, -195}, {1, 0, -452.5}, {1, 0, -710}, {1, 0, -967.5}}), 8, 10, 3, 10,
                 "a square, then four flat beams");
}

TEST(CountSawCuts, RotatingSawing)
{
    // First column of two touching squares; then a row of three flat beams, and two new rows.
    const std::vector<M> members = {{0, 0, 0},     {0, 0, 132.5},  {1, 200, 300}, {1, 500, 300},
                                    {1, 700, 300}, {0, 100, -300}, {0, 400, -600}};
    expectCounts(count(members, 1), 20, 8, 11, 8, "first column, then rows");
    // No alternation in the first column.
    expectCounts(count({{0, 0, 0}, {0, 0, 132.5}, {0, 0, 265}}, 1), 6, 8, 3, 8, "a first column only");
    // The first row member close beside the first column.
    expectCounts(count({{0, 0, 0}, {1, 190, 0}}, 1), 7, 0, 5, 0, "first row member touching");
}

TEST(CountSawCuts, APatternWithoutMembers)
{
    expectCounts(count({}), 4, 0, 3, 0, "no members");
}
