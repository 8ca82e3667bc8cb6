#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "core/Arith.h"
#include "selection/SelectPattern.h"

using namespace lumbrevia;

namespace {

// A pattern table of single-member patterns whose yields are set through the member's size:
// kind k of the member has t = 1 and b = yield% of the diameter-class circle.
struct Fixture {
    TLog log;
    TZaishu zaishu;
    std::unique_ptr<TPatterns> patterns = std::make_unique<TPatterns>();
    TJoken joken;

    Fixture()
    {
        log.Keikyu = 20;
        log.KeiVAlw = 305;  // K = 30
        log.LNum = 1;
        joken.YusenZaishu = 1;
        joken.Komi = 1;
        joken.Shinmochi = 0;
        joken.Mawashi = 1;
        patterns->SelectedNo = 1;
        for (int r = 0; r < 5; ++r) patterns->Kanwa[r] = {0, r};
    }

    double areaClass() const { return 20.0 * 20 * Pi / 4 * 100; }

    // Adds a pattern; its member kind gets the given yield (a yield of 0 leaves the kind's size).
    int add(int keikyu, int yusen, int komi, int shin, int maw, int kind = 0, double yield = 50)
    {
        const int i = patterns->Num++;
        TPtn& p = patterns->Pattern[i];
        p.Keikyu = keikyu;
        p.Joken.YusenZaishu = yusen;
        p.Joken.Komi = komi;
        p.Joken.Shinmochi = shin;
        p.Joken.Mawashi = maw;
        p.BuzaiNum = 1;
        p.Buzai[0].Zaishu = kind;
        if (yield > 0) {
            zaishu[kind].t = 1;
            zaishu[kind].b = yield / 100 * areaClass();
        }
        return i;
    }

    SelectionResult select(bool byYield = true, const PatternFit& fits = EveryPatternFits)
    {
        return SelectPattern(log, *patterns, zaishu, joken, byYield, fits);
    }
};

}  // namespace

TEST(SelectPattern, SingleCandidateWithoutRelaxation)
{
    Fixture f;
    f.add(30, 2, 1, 0, 1);
    const int only = f.add(30, 1, 1, 0, 1);
    f.add(29, 1, 1, 0, 1);
    for (bool byYield : {true, false}) {
        const SelectionResult r = f.select(byYield);
        EXPECT_EQ(r.Selected, only);
        EXPECT_EQ(r.KanwaEdt, " 緩和条件： なし");
        EXPECT_EQ(r.PtnSelPnl, "該当パターン数: 1");
        EXPECT_FALSE(r.PtnSelEnabled);
        EXPECT_EQ(r.PtnSelMax, 1);
        EXPECT_EQ(r.Candidates, std::vector<int>{only});
    }
}

TEST(SelectPattern, NoCandidateAndNoRelaxationEnabled)
{
    Fixture f;
    f.add(31, 1, 1, 0, 1);
    const SelectionResult r = f.select();
    EXPECT_EQ(r.Selected, -1);
    EXPECT_EQ(r.KanwaEdt, " 緩和条件： なし");
    EXPECT_EQ(r.PtnSelPnl, "該当パターン数: 0");
    EXPECT_EQ(r.BudomariEdt, "歩留り: ");
    EXPECT_TRUE(r.Candidates.empty());
}

TEST(SelectPattern, SelectionDiameterCountsTheLastTwentiethOfACentimetre)
{
    Fixture f;
    f.add(30, 1, 1, 0, 1);
    f.log.KeiVAlw = 299.6;
    EXPECT_EQ(f.select().K, 30);
    f.log.KeiVAlw = 299.4;
    EXPECT_EQ(f.select().K, 29);
}

TEST(SelectPattern, PithCondition)
{
    Fixture f;
    const int none = f.add(30, 1, 1, 0, 1);
    const int square = f.add(30, 1, 1, 1, 1);
    const int flat = f.add(30, 1, 1, 2, 1);
    struct Case {
        int user;
        std::vector<int> pass;  // in index order
    };
    for (const Case& c : {Case{0, {none}}, Case{1, {none, square}}, Case{2, {none, flat}}, Case{3, {none, square, flat}}}) {
        f.joken.Shinmochi = c.user;
        std::vector<int> got = f.select(false).Candidates;
        std::reverse(got.begin(), got.end());
        EXPECT_EQ(got, c.pass) << c.user;
    }
}

TEST(SelectPattern, APatternThatDoesNotFitTheLogIsNoCandidateAndTheRelaxationsGoOn)
{
    // Patterns 0 (60 %) and 1 (50 %) match at K 30, pattern 2 at K 29. Which fit the log, under
    // the pith allowance the selection asks with: 0 for the user's 心持ち 不可, 3 once the pith
    // condition is relaxed.
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> fitting;  // (pattern, allowance)
        std::string text;
        int selected;
    };
    const std::vector<Case> cases = {
        {"both fit: the higher yield", {{0, 0}, {1, 0}}, " 緩和条件： なし", 0},
        {"the better one does not: the next candidate", {{1, 0}}, " 緩和条件： なし", 1},
        {"neither under the user's pith condition", {{0, 3}}, " 緩和条件： 心持 ", 0},
        {"neither, however the pith: one cm less", {{2, 3}}, " 緩和条件： 心持  径級 ", 2},
        {"nothing fits", {}, " 緩和条件： 心持  径級 ", -1},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.add(30, 1, 1, 0, 1, 0, 60);
        f.add(30, 1, 1, 0, 1, 1, 50);
        f.add(29, 1, 1, 0, 1, 2, 40);
        f.patterns->Kanwa[2] = {1, 0};
        f.patterns->Kanwa[4] = {1, 1};
        std::map<std::pair<int, int>, int> asked;
        const SelectionResult r = f.select(true, [&](int i, int shin) {
            ++asked[{i, shin}];
            return std::find(c.fitting.begin(), c.fitting.end(), std::pair{i, shin}) != c.fitting.end();
        });
        EXPECT_EQ(r.KanwaEdt, c.text) << c.name;
        EXPECT_EQ(r.Selected, c.selected) << c.name;
        for (const auto& [key, times] : asked) EXPECT_EQ(times, 1) << c.name << ": laid on the log once per allowance";
    }
}

TEST(SelectPattern, RelaxationsInOrder)
{
    struct Case {
        const char* name;
        int yusen;                            // the user's priority
        std::vector<std::pair<int, int>> kanwa;  // (relaxation, rank) enabled
        std::vector<int> disabledRanked;       // ranked first but not enabled
        std::string text;
        int selected;  // index into the table below, or -1
    };
    // Table: 0 平角27 at K 30; 1 the user's flat size without rotating sawing at K 30;
    // 2 the user's conditions at K 29; 3 without squares at K 30; 4 pith-containing at K 30.
    const std::vector<Case> cases = {
        {"rotating sawing first", 1, {{1, 0}, {4, 1}}, {}, " 緩和条件： 回し ", 1},
        {"diameter first", 1, {{4, 0}, {1, 1}}, {}, " 緩和条件： 径級 ", 2},
        {"flat-beam size", 1, {{0, 0}}, {}, " 緩和条件： 平角 ", 0},
        {"flat-beam step does nothing for squares", 0, {{0, 0}, {2, 1}}, {}, " 緩和条件： 心持 ", 4},
        {"disabled step is skipped", 1, {{4, 1}}, {1}, " 緩和条件： 径級 ", 2},
        {"mixed squares", 1, {{3, 0}}, {}, " 緩和条件： 込み ", 3},
        {"nothing helps", 1, {}, {}, " 緩和条件： なし", -1},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.joken.YusenZaishu = c.yusen;
        f.add(30, 2, 1, 0, 1);
        f.add(30, 1, 1, 0, 0);
        f.add(29, 1, 1, 0, 1);
        f.add(30, 1, 0, 0, 1);
        f.add(30, 0, 0, 2, 1);
        if (c.yusen == 0) f.joken.Komi = 0;
        for (int r = 0; r < 5; ++r) f.patterns->Kanwa[r] = {0, 4};
        for (int d : c.disabledRanked) f.patterns->Kanwa[d] = {0, 0};
        for (auto [j, rank] : c.kanwa) f.patterns->Kanwa[j] = {1, rank};
        const SelectionResult r = f.select(false);
        EXPECT_EQ(r.KanwaEdt, c.text) << c.name;
        if (c.selected >= 0) {
            EXPECT_EQ(r.Selected, c.selected) << c.name;
        }
    }
}

TEST(SelectPattern, RelaxationsAccumulateUntilACandidateExists)
{
    Fixture f;
    f.add(29, 1, 1, 0, 0);  // needs both: no rotating sawing and one cm less
    f.add(30, 1, 0, 0, 0);  // would need the squares relaxation as well
    f.patterns->Kanwa[1] = {1, 0};
    f.patterns->Kanwa[4] = {1, 1};
    f.patterns->Kanwa[3] = {1, 2};
    const SelectionResult r = f.select();
    EXPECT_EQ(r.KanwaEdt, " 緩和条件： 回し  径級 ");
    EXPECT_EQ(r.Selected, 0);
}

TEST(SelectPattern, SquarePriorityIgnoresTheFlatBeamStepEvenWhenItWouldHelp)
{
    Fixture f;
    f.joken.YusenZaishu = 0;
    f.joken.Komi = 0;
    f.add(30, 1, 0, 0, 1);
    f.patterns->Kanwa[0] = {1, 0};
    const SelectionResult r = f.select();
    EXPECT_EQ(r.KanwaEdt, " 緩和条件： なし");
    EXPECT_EQ(r.Selected, -1);
}

TEST(SelectPattern, RankingByYield)
{
    Fixture f;
    const int low = f.add(30, 1, 1, 0, 1, 0, 60.0);
    const int a = f.add(30, 1, 1, 0, 1, 1, 72.34);
    const int b = f.add(30, 1, 1, 0, 1, 2, 72.36);
    const SelectionResult r = f.select();
    // Both keys start with 723: the higher index ranks first.
    EXPECT_EQ(r.Candidates, (std::vector<int>{b, a, low}));
    EXPECT_EQ(r.Selected, b);
    EXPECT_TRUE(r.PtnSelEnabled);
    EXPECT_EQ(r.PtnSelMax, 3);
    f.patterns->SelectedNo = 3;
    EXPECT_EQ(f.select().Selected, low);
    // A rank beyond the candidates shows the last one.
    f.patterns->SelectedNo = 7;
    EXPECT_EQ(f.select().Selected, low);
}

TEST(SelectPattern, ByIndexTheHighestIndexIsFirst)
{
    Fixture f;
    int kind = 0;
    for (int i = 0; i < 18; ++i) {
        const bool fits = i == 4 || i == 9 || i == 17;
        if (fits) f.add(30, 1, 1, 0, 1, kind++, 90.0 - i);
        else f.add(28, 1, 1, 0, 1, 0, 0.0);
    }
    for (int rank : {1, 2, 3}) {
        f.patterns->SelectedNo = rank;
        EXPECT_EQ(f.select(false).Selected, (std::array<int, 3>{17, 9, 4})[rank - 1]);
    }
    f.patterns->SelectedNo = 1;
    EXPECT_EQ(f.select(true).Selected, 4) << "the highest yield";
}

TEST(SelectPattern, MoreThanThirtyCandidatesAreAllRanked)
{
    Fixture f;
    for (int i = 0; i < 40; ++i) f.add(30, 1, 1, 0, 1, i % 3, 40.0 + (i == 35 ? 30 : 0) + (i % 3));
    const SelectionResult r = f.select();
    EXPECT_EQ(r.Candidates.size(), 40u);
    EXPECT_EQ(r.PtnSelPnl, "該当パターン数: 40");
}

TEST(EvaluateYield, OfTheDiameterClassAndOfTheMeanEndSection)
{
    TLog log;
    log.Keikyu = 20;
    log.LNum = 1;
    for (int s : {0, 1})
        for (int k = 1; k <= 37; ++k) log.Danmen[s][k] = {100 * std::cos((k - 1) * 10 * Pi / 180), 100 * std::sin((k - 1) * 10 * Pi / 180)};
    TZaishu z;
    z[0].t = 100;
    z[0].b = 100;
    auto patterns = std::make_unique<TPatterns>();
    patterns->Pattern[3].BuzaiNum = 1;
    // 1e4 mm² of a 31416 mm² class circle, and of the 36-gon's 31257 mm².
    EXPECT_EQ(EvaluateYield(log, z, 3, *patterns), " 歩留り: 32 (32)%");
    EXPECT_NEAR(patterns->Pattern[3].Budomari, 1e4 / (400 * Pi / 4 * 100) * 100, 1e-12);
    const YieldPair y = PatternYield(log, z, patterns->Pattern[3]);
    EXPECT_NEAR(y.ofMean, 1e4 / (18 * 1e4 * std::sin(10 * Pi / 180)) * 100, 1e-9);

    log.Keikyu = 0;  // a diameter class of 0 has no area to relate to
    EXPECT_EQ(EvaluateYield(log, z, 3, *patterns), " 歩留り:  0 (32)%");
    EXPECT_EQ(patterns->Pattern[3].Budomari, 0.0);
}

TEST(SelectPattern, RankingTakesYieldsOfAnySizeWithoutLosingAPattern)
{
    // Yields far beyond the key's range, negative ones (negative sizes) and member areas that
    // are not finite once overflowed the key or spilled into its index part.
    Fixture f;
    const int huge = f.add(30, 1, 1, 0, 1, 0, 1e300);
    const int negative = f.add(30, 1, 1, 0, 1, 1, 50);
    f.zaishu[1].t = -1;
    const int overflowing = f.add(30, 1, 1, 0, 1, 2, 0);
    f.zaishu[2].t = 1e308;
    f.zaishu[2].b = 1e308;
    const int ordinary = f.add(30, 1, 1, 0, 1, -1, 60);
    const SelectionResult r = f.select();
    EXPECT_EQ(r.Candidates, (std::vector<int>{huge, ordinary, overflowing, negative}));
    for (const int i : r.Candidates) {
        const YieldPair y = PatternYield(f.log, f.zaishu, f.patterns->Pattern[i]);
        EXPECT_TRUE(std::isfinite(y.ofClass) && std::isfinite(y.ofMean)) << i;
    }
    EXPECT_EQ(PatternYield(f.log, f.zaishu, f.patterns->Pattern[overflowing]).ofClass, 0.0)
        << "an area too large to count gives no meaningful yield";
}
